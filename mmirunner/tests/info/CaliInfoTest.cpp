/*
 * Checks how a calibration reply is cut into items, how words inside it are replaced and how an
 * item gets its mark. Split passes a reply to cali_split with a fixed array and copies the filled
 * entries into strings, so the tests compare plain vectors. replace_all and cali_item_mark are
 * called directly, with no device root or files behind them.
 */
#include "info/cali_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& reply, const char* pattern, const char* replacement)
{
    cali_item items[CALI_LIST_MAX];
    int n = cali_split(reply.c_str(), pattern, replacement, items);
    return std::vector<std::string>(items, items + n);
}

// Text before a colon is dropped, which is why BAND1 leaves no trace in its item. An item with no
// closing BIT runs to the end of the reply, and a BIT with no colon before it yields nothing.
TEST(CaliInfoTest, ItemsRunFromEachColonToTheNextBit)
{
    EXPECT_EQ(Split("GSM850:calibrated Pass BITGSM900:calibrated Not BITBIT", "calibrated", "cali"),
              (std::vector<std::string>{"cali Pass ", "cali Not ", }));
    EXPECT_EQ(Split("BAND1:Pass BITBAND2:Pass BITMMI Test:Pass BIT", "BAND", "WCDMA BAND"),
              (std::vector<std::string>{"Pass ", "Pass ", "Pass "}));
    EXPECT_EQ(Split("x:BAND5 a BAND BIT:no end", "BAND", "WCDMA BAND"),
              (std::vector<std::string>{"WCDMA BAND5 a WCDMA BAND ", "no end"}));
    EXPECT_EQ(Split("no colon BIT", nullptr, nullptr), std::vector<std::string>{});
    EXPECT_EQ(Split("", nullptr, nullptr), std::vector<std::string>{});
}

TEST(CaliInfoTest, ListsAndItemsAreBounded)
{
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "I" + std::to_string(i) + ":Pass BIT";
    std::vector<std::string> items = Split(many, nullptr, nullptr);
    ASSERT_EQ(items.size(), (size_t)CALI_LIST_MAX);
    EXPECT_EQ(items.back(), "Pass ");

    std::string bands;
    for (int i = 0; i < 20; ++i)
        bands += "BAND";
    // Twenty times BAND is 80 characters but grows to 200 once replaced, so the size limit has to
    // hold for the replaced text too.
    items = Split(":" + std::string(100, 'x') + "BIT:" + bands + "BIT", "BAND", "WCDMA BAND");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], std::string(CALI_ITEM_SIZE - 1, 'x'));
    EXPECT_EQ(items[1].size(), (size_t)CALI_ITEM_SIZE - 1);
    EXPECT_EQ(items[1].substr(0, 20), "WCDMA BANDWCDMA BAND");
}

TEST(CaliInfoTest, ReplaceAllCountsAndStaysInsideItsBuffer)
{
    char out[16];
    memset(out, 'z', sizeof out);
    EXPECT_EQ(replace_all(out, 12, "aXbXXc", "X", "--"), 3);
    EXPECT_STREQ(out, "a--b----c");
    memset(out, 'z', sizeof out);
    // The full result would take 32 characters. Size 8 keeps seven and the NUL, yet the return
    // value still counts the matches that did not fit.
    EXPECT_EQ(replace_all(out, 8, "XXXXXXXX", "X", "long"), 8);
    EXPECT_STREQ(out, "longlon");
    EXPECT_EQ(out[8], 'z');
    EXPECT_EQ(replace_all(out, sizeof out, "aaaa", "aa", "b"), 2);  // left to right, no overlap
    EXPECT_STREQ(out, "bb");
    // An empty pattern matches nowhere, and the text is still copied.
    EXPECT_EQ(replace_all(out, sizeof out, "abc", "", "x"), 0);
    EXPECT_STREQ(out, "abc");
}

TEST(CaliInfoTest, NotMarksRedBeforePassMarksGreen)
{
    EXPECT_EQ(cali_item_mark("cali Pass"), CALI_MARK_PASS);
    EXPECT_EQ(cali_item_mark("cali Not Pass"), CALI_MARK_NOT);
    EXPECT_EQ(cali_item_mark("cali"), CALI_MARK_NONE);
}

}  // namespace

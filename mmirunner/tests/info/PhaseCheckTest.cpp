/*
 * Builds production-line records byte by byte, stores them under a temporary device root and
 * checks the serial numbers and station results read back from them. The getters take no record:
 * they answer from what the latest phase_check_load kept, so a test calls Store, then
 * phase_check_load, then the getters. Record must agree with the layout the loader expects, since
 * both work with fixed offsets.
 */
#include "platform/devroot.h"
#include "info/phase_check.h"

#include <android_host/log_capture.h>
#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using android_host::LogCapture;
using android_host::TempDeviceRoot;

namespace {

struct Station {
    std::string name;
    bool notTested;
    bool failed;
};

// A record laid out as the production line stores it.
std::string Record(const std::string& magic, const std::string& sn1, const std::string& sn2,
                   const std::vector<Station>& stations)
{
    // The record starts out as zeros, and each replace swaps equal lengths, so later offsets never
    // shift and a short text is followed by NULs. The magic is at 0, the serial numbers at 4 and
    // 28 with 24 bytes each, and the station names from 56 in slots of 10.
    std::string r(PHASE_CHECK_SIZE, '\0');
    r.replace(0, magic.size(), magic);
    r.replace(4, sn1.size(), sn1);
    r.replace(28, sn2.size(), sn2);
    // Flags take one bit per station, lowest bit first, in two bytes for not tested (252) and two
    // for failed (254). Station 9 that failed sets byte 254 + 9 / 8 = 255, bit 9 % 8 = 1.
    for (size_t i = 0; i < stations.size(); ++i) {
        r.replace(56 + 10 * i, stations[i].name.size(), stations[i].name);
        if (stations[i].notTested)
            r[252 + i / 8] = (char)(r[252 + i / 8] | (1 << (i % 8)));
        if (stations[i].failed)
            r[254 + i / 8] = (char)(r[254 + i / 8] | (1 << (i % 8)));
    }
    return r;
}

class PhaseCheckTest : public ::testing::Test {
protected:
    void SetUp() override { devroot_set(m_root.Root().c_str()); }
    void TearDown() override { devroot_set(""); }
    void Store(const std::string& record) { m_root.Write(PHASE_CHECK_PATH, record); }
    TempDeviceRoot m_root;
};

TEST_F(PhaseCheckTest, MagicDecidesWhetherTheSerialNumbersAreShown)
{
    // The second serial number follows directly in the record, so a copy that relied on a NUL
    // would run on into X2.
    const std::string sn1 = "SN1ABCDEFGHIJKLMNOPQRSTU";  // all 24 bytes used: no NUL in the field
    // The load result depends on the magic alone: with -bad the record is still valid and only the
    // second number is refused, because of its first character.
    struct {
        std::string magic;
        std::string sn2;
        bool valid;
        const char* shown1;
        const char* shown2;
    } const table[] = {
        {"90PS", "X2", true, "SN1ABCDEFGHIJKLMNOPQRSTU", "X2"},
        {"50PS", "X2", true, "SN1ABCDEFGHIJKLMNOPQRSTU", "X2"},
        {"91PS", "X2", false, "Invalid sn1", "Invalid sn2"},
        {"90PT", "X2", false, "Invalid sn1", "Invalid sn2"},
        {"80PS", "X2", false, "Invalid sn1", "Invalid sn2"},
        {"90PS", "-bad", true, "SN1ABCDEFGHIJKLMNOPQRSTU", "Invalid sn2"},
    };
    for (const auto& row : table) {
        Store(Record(row.magic, sn1, row.sn2, {}));
        EXPECT_EQ(phase_check_load(), row.valid ? 1 : 0) << row.magic;
        char out[PHASE_SN_TEXT_SIZE + 8];
        // The filler makes a missing terminator visible as trailing z characters.
        memset(out, 'z', sizeof out);
        getSn1(out);
        EXPECT_STREQ(out, row.shown1) << row.magic;
        getSn2(out);
        EXPECT_STREQ(out, row.shown2) << row.magic;
    }
}

TEST_F(PhaseCheckTest, SerialNumberOutcomesAreLogged)
{
    // Three ways out of getSn1, told apart by the last digit of the message: a wrong magic, a
    // number starting with a space, and an accepted number.
    struct {
        std::string magic;
        std::string sn1;
        const char* log;
    } const table[] = {
        {"91PS", "A1", "getSn1: mmitest out of sn11\n"},
        {"90PS", " A1", "getSn1: mmitest out of sn12\n"},
        {"90PS", "A1", "getSn1: mmitest out of sn13\n"},
    };
    for (const auto& row : table) {
        Store(Record(row.magic, row.sn1, "", {}));
        phase_check_load();
        // Capturing starts after the load, so the single expected line can only come from getSn1.
        LogCapture log;
        char out[PHASE_SN_TEXT_SIZE];
        getSn1(out);
        EXPECT_EQ(log.Texts("FACTORY"), std::vector<std::string>{row.log});
    }
}

TEST_F(PhaseCheckTest, StationsWithTheirFlags)
{
    std::vector<Station> stations;
    // Twelve stations are enough to spill into the second byte of both flag fields.
    for (int i = 0; i < 12; ++i)
        stations.push_back({"ST" + std::to_string(i), false, false});
    stations[0].failed = true;
    stations[3].notTested = true;
    stations[3].failed = true;  // not tested wins
    stations[9].failed = true;  // second flag byte, bit 1
    stations[10].notTested = true;
    stations[11].name = "ABCDEFGHIJ";  // the whole 10 bytes, no NUL
    Store(Record("90PS", "A", "B", stations));
    phase_check_load();
    phase_station out[PHASE_STATION_MAX];
    // An assertion, because the loop below reads twelve entries and a shorter list would leave
    // some of them unset.
    ASSERT_EQ(getTestsAndResult(out), 12);
    std::vector<std::string> shown;
    for (int i = 0; i < 12; ++i)
        shown.push_back(std::string(out[i].name) + " " + phase_station_text(out[i].state));
    EXPECT_EQ(shown, (std::vector<std::string>{"ST0 FAILED", "ST1 PASS", "ST2 PASS", "ST3 NOT TEST", "ST4 PASS",
                                               "ST5 PASS", "ST6 PASS", "ST7 PASS", "ST8 PASS", "ST9 FAILED",
                                               "ST10 NOT TEST", "ABCDEFGHIJ PASS"}));
}

TEST_F(PhaseCheckTest, FifteenStationsAtMostAndNoListWithoutAValidFirstName)
{
    std::vector<Station> full;
    for (int i = 0; i < 15; ++i)
        full.push_back({"STATION" + std::to_string(i), false, false});
    std::string record = Record("50PS", "A", "B", full);
    // Fifteen slots of 10 bytes from 56 end at 206, so a reader that did not stop at fifteen would
    // take this X for a name.
    record[206] = 'X';  // the byte after the last name is no sixteenth station
    Store(record);
    phase_check_load();
    phase_station out[PHASE_STATION_MAX];
    EXPECT_EQ(getTestsAndResult(out), 15);

    // The magic is valid here, but a first name starting with an underscore means there is no
    // station list: the result is -1, not 0.
    Store(Record("50PS", "A", "B", {{"_first", false, false}}));
    phase_check_load();
    EXPECT_EQ(getTestsAndResult(out), -1);

    // Now the name is good and the magic is wrong, which also gives -1.
    Store(Record("59PS", "A", "B", {{"ST0", false, false}}));
    phase_check_load();
    EXPECT_EQ(getTestsAndResult(out), -1);
}

TEST_F(PhaseCheckTest, UnreadableOrShortPartitionIsAnInvalidRecord)
{
    // A failed load must also replace a record kept from an earlier load in the same process, or
    // getSn1 would go on showing the old number.
    EXPECT_EQ(phase_check_load(), 0);  // no partition at all
    char out[PHASE_SN_TEXT_SIZE];
    getSn1(out);
    EXPECT_STREQ(out, "Invalid sn1");
    // The magic alone makes the load succeed. The serial number and the first station name then
    // begin with a zero byte, and each is refused by its own getter.
    Store("90PS");  // magic only; the rest reads as zero
    EXPECT_EQ(phase_check_load(), 1);
    getSn1(out);
    EXPECT_STREQ(out, "Invalid sn1");
    phase_station stations[PHASE_STATION_MAX];
    EXPECT_EQ(getTestsAndResult(stations), -1);
}

}  // namespace

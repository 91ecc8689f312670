/*
 * Pins how version text becomes one comparable number: the major part times 100 plus the minor
 * part read as a whole number, so "1.7" gives 107 and "1.10" gives 110.
 */
#include "core/PdfErrors.h"
#include "core/PdfVersion.h"

#include <gtest/gtest.h>

TEST(VersionTest, ParsesMajorDotMinor)
{
    static const struct {
        const char* text;
        unsigned value;
    } kAccepted[] = {
        {"1.7", 107}, {"1.4", 104}, {"2.0", 200}, {"1.", 100}, {"1.07", 107},
        {"1.10", 110}, {"99.99", 9999}, {"01.5", 105},
    };
    for (const auto& c : kAccepted) {
        CPdfVersion version;
        EXPECT_EQ(version.Parse(c.text), PDF_OK) << c.text;
        EXPECT_EQ(version.GetValue(), c.value) << c.text;
    }
}

TEST(VersionTest, RefusesOtherTextAndKeepsTheValue)
{
    // Among these are a major part of 0 or of three digits, a minor part of three digits, a
    // missing point and stray blanks.
    static const char* const kRefused[] = {
        ".7", "0.5", "1.100", "1.a", "17", "", "100.1", "1.2.3", "a.1", "1. ", " 1.4", "1.-1",
    };
    for (const char* text : kRefused) {
        CPdfVersion version;
        // A known 103 goes in first, so a refused text that still changed the value would show.
        ASSERT_EQ(version.Parse("1.3"), PDF_OK);
        EXPECT_EQ(version.Parse(text), PDF_ERR_INVALID) << '"' << text << '"';
        EXPECT_EQ(version.GetValue(), 103u) << '"' << text << '"';
    }
    CPdfVersion version;
    EXPECT_EQ(version.Parse(nullptr), PDF_ERR_INVALID);
}

TEST(VersionTest, ComparesByValueAndClears)
{
    // These become 109, 110 and 109: 1.10 ranks above 1.9, and the leading zero of 1.09 makes no
    // difference.
    CPdfVersion low, high, same;
    ASSERT_EQ(low.Parse("1.9"), PDF_OK);
    ASSERT_EQ(high.Parse("1.10"), PDF_OK);
    ASSERT_EQ(same.Parse("1.09"), PDF_OK);
    EXPECT_LT(low.Compare(high), 0);
    EXPECT_GT(high.Compare(low), 0);
    EXPECT_EQ(low.Compare(same), 0);
    high.Clear();
    EXPECT_EQ(high.GetValue(), 0u);
    EXPECT_GT(low.Compare(high), 0);
}

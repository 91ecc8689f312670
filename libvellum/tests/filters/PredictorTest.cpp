// The row arithmetic that the PNG vectors cannot reach: packed TIFF samples and first rows.
#include "filters/PdfPredictor.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Row = std::vector<unsigned char>;

TEST(TiffPredictorTest, FourBitSumWrapsWithoutTouchingTheOtherNibble)
{
    // Columns 3, Colors 1: samples F | 1 | 5 (and a spare low nibble 0xA that is no sample).
    Row row = {0xF1, 0x5A};
    ASSERT_EQ(PdfApplyTiffPredictor(row.data(), 3, 1, 4), PDF_OK);
    // F, F+1 = 0 (mod 16), 0+5 = 5; the spare nibble stays.
    EXPECT_EQ(row, Row({0xF0, 0x5A}));
}

TEST(TiffPredictorTest, PackedSamplesUseTheSameComponentOfTheLeftPixel)
{
    // Two-bit samples, Colors 2, Columns 3: pixels (1,2) (3,3) (1,1) as differences.
    Row row = {0x6F, 0x50};
    ASSERT_EQ(PdfApplyTiffPredictor(row.data(), 3, 2, 2), PDF_OK);
    // (1,2), (1+3, 2+3) = (0,1), (0+1, 1+1) = (1,2).
    EXPECT_EQ(row, Row({0x61, 0x60}));
}

TEST(TiffPredictorTest, OneBitSamplesAreExclusiveOr)
{
    Row row = {0xA0};  // 1 0 1 0 0 0 0 0 over 8 columns
    ASSERT_EQ(PdfApplyTiffPredictor(row.data(), 8, 1, 1), PDF_OK);
    EXPECT_EQ(row, Row({0xC0}));  // 1 1 0 0 0 0 0 0
}

TEST(TiffPredictorTest, SixteenBitSamplesCarryIntoTheHighByteAndWrap)
{
    Row row = {0x00, 0xFF, 0x00, 0x01, 0xFF, 0x00};
    ASSERT_EQ(PdfApplyTiffPredictor(row.data(), 3, 1, 16), PDF_OK);
    EXPECT_EQ(row, Row({0x00, 0xFF, 0x01, 0x00, 0x00, 0x00}));
}

TEST(TiffPredictorTest, SingleColumnRowIsUnchanged)
{
    Row row = {0x12, 0x34};
    ASSERT_EQ(PdfApplyTiffPredictor(row.data(), 1, 2, 8), PDF_OK);
    EXPECT_EQ(row, Row({0x12, 0x34}));
}

TEST(PngPredictorTest, FirstRowHasZeroAbove)
{
    // Pixel size 2: bytes within the first pixel have a left neighbour of 0.
    const Row input = {10, 20, 30, 40};
    struct Case {
        unsigned char type;
        Row expected;
    } cases[] = {
        {0, {10, 20, 30, 40}},
        {1, {10, 20, 40, 60}},
        {2, {10, 20, 30, 40}},  // Up without a row above changes nothing
        {3, {10, 20, 35, 50}},  // half the left neighbour
        {4, {10, 20, 40, 60}},  // Paeth picks the left byte
    };
    for (const Case& c : cases) {
        Row row = input;
        ASSERT_EQ(PdfApplyPngPredictor(c.type, row.data(), nullptr, row.size(), 2), PDF_OK);
        EXPECT_EQ(row, c.expected) << int(c.type);
    }
    Row row = input;
    EXPECT_EQ(PdfApplyPngPredictor(5, row.data(), nullptr, row.size(), 2), PDF_ERR_INVALID);
}

}  // namespace

// Bitmap layout, composition, sub-bitmaps, growth and output conversion.
#include "Jbig2TestEncoder.h"
#include "jbig2/Bitmap.h"

#include <gtest/gtest.h>

using namespace jbig2;
using jbig2test::Picture;

namespace {

// Checks packed bitmaps against Picture, the test encoder's own pixel model. Bitmaps made here get
// empty decoder references, since pixels are set directly and nothing is decoded. The composition
// tests turn random Pictures into bitmaps, compose them, apply the same operator to the Picture
// with ComposePicture, and convert the bitmap back to compare. Failures are kept as a state inside
// the bitmap, so tests read CheckError after the call that should fail.
CBitmapRef Make(uint32_t w, uint32_t h, const CBudgetRef& budget = CBudgetRef())
{
    return CBitmapRef::Make(w, h, CArithmeticRef(), CHuffmanRef(), CMMRRef(), budget);
}

CBitmapRef FromPicture(const Picture& p)
{
    CBitmapRef b = Make(p.width, p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            b->SetPixel(x, y, p.Get(x, y));
    return b;
}

// Reads through GetPixel, so a comparison sees pixels only: bit order and unused bits at the end
// of a row have no effect on it.
Picture ToPicture(const CBitmap& b)
{
    Picture p(b.GetWidth(), b.GetHeight());
    for (uint32_t y = 0; y < b.GetHeight(); ++y)
        for (uint32_t x = 0; x < b.GetWidth(); ++x)
            p.Set(x, y, b.GetPixel(x, y));
    return p;
}

TEST(Jbig2BitmapTest, LayoutOfAnOddWidth)
{
    CBitmapRef b = Make(33, 2);
    // The stride is in bits, rounded up to whole bytes: 33 pixels take 5 bytes, or 40 bits. One
    // full 32-bit word leaves one pixel over, hence tail mask 1, and two rows make 10 bytes.
    EXPECT_EQ(b->GetStride(), 40u);
    EXPECT_EQ(b->GetFullWords(), 1u);
    EXPECT_EQ(b->GetTailMask(), 1u);
    uint64_t length = 0;
    b->GetData(&length);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(Make(32, 1)->GetTailMask(), 0u);
    b->SetPixel(32, 1, 1);
    // Pixel 32 is the first one of byte 4, and it appears as 0x01: the leftmost pixel is the least
    // significant bit.
    EXPECT_EQ(b->Row(1)[4], 0x01);
    // The last row's partial word is read within the row (ASan watches the store's end).
    EXPECT_EQ(b->LoadWord(1, 1), 1u);
    // Index 2 is outside both the words (0 and 1) and the rows (0 and 1). Such a read gives zero
    // and sets no error, unlike a write outside.
    EXPECT_EQ(b->LoadWord(2, 0), 0u);
    EXPECT_EQ(b->CheckError(), 0);
}

TEST(Jbig2BitmapTest, ZeroSizeIsInvalidAndComposesNothing)
{
    CBitmapRef empty = Make(0, 5);
    EXPECT_EQ(empty->CheckError(), kStateInvalidBitmap);
    CBitmapRef page = Make(8, 8);
    page->Compose(*empty, 0, 0, 4);
    empty->Compose(*page, 0, 0, 4);
    EXPECT_EQ(ToPicture(*page), Picture(8, 8));
}

TEST(Jbig2BitmapTest, WritesOutsideTheBitmapSetMinusOne)
{
    CBitmapRef b = Make(8, 2);
    b->SetPixel(8, 0, 1);
    EXPECT_EQ(b->CheckError(), kErrIndex);
    // Column 8 is the first one outside. With one byte per row, an unchecked write would land in
    // the first byte of row 1.
    EXPECT_EQ(b->Row(1)[0], 0);
}

// Composition of every operator at aligned, unaligned and negative offsets matches the
// pixel-by-pixel rule, and nothing outside the overlap changes.
TEST(Jbig2BitmapTest, ComposeMatchesThePixelRule)
{
    struct Place {
        int64_t x, y;
        uint32_t w, h;
    };
    // On the 64x20 target, {-16, 0, 10, 10} ends at column -6 and misses it entirely, while {60,
    // 18, 33, 5} keeps only 4 columns and 2 rows.
    const Place places[] = {{8, 0, 40, 7}, {0, 0, 64, 20}, {16, 3, 16, 16}, {3, 2, 45, 9},
                            {-3, -2, 10, 10}, {-16, 0, 10, 10}, {-9, 5, 70, 3}, {60, 18, 33, 5}};
    uint32_t seed = 1;
    for (const Place& pl : places)
        for (int op = 0; op <= 7; ++op) {
            Picture dst = jbig2test::RandomPicture(64, 20, 500, seed++);
            Picture src = jbig2test::RandomPicture(pl.w, pl.h, 500, seed++);
            CBitmapRef d = FromPicture(dst);
            d->Compose(*FromPicture(src), pl.x, pl.y, op);
            jbig2test::ComposePicture(&dst, src, pl.x, pl.y, op);
            EXPECT_EQ(ToPicture(*d), dst) << "at " << pl.x << "," << pl.y << " op " << op;
        }
}

// Many more placements, every shift of the byte grid on both sides.
TEST(Jbig2BitmapTest, ComposeMatchesThePixelRuleAtEveryShift)
{
    uint32_t seed = 99;
    // Steps of 3 have no common factor with 8, so x passes through all eight bit positions.
    for (int64_t x = -41; x <= 70; x += 3)
        for (int op = 0; op <= 4; ++op) {
            // Adding 50 keeps the sum positive before the cast. For x = -41 and op 0, 63 % 57
            // gives a width of 7.
            uint32_t w = 1 + (uint32_t)((x + 50) * 7 + op * 13) % 57;
            uint32_t h = 1 + (uint32_t)(x + 41 + op) % 9;
            // The remainder of a negative x is zero or negative, so y runs from -6 to 2 and also
            // clips the source's top rows.
            int64_t y = (x + op) % 5 - 2;
            Picture dst = jbig2test::RandomPicture(61, 12, 500, seed++);
            Picture src = jbig2test::RandomPicture(w, h, 500, seed++);
            CBitmapRef d = FromPicture(dst);
            d->Compose(*FromPicture(src), x, y, op);
            jbig2test::ComposePicture(&dst, src, x, y, op);
            ASSERT_EQ(ToPicture(*d), dst) << "at " << x << "," << y << " " << w << "x" << h << " op " << op;
        }
}

TEST(Jbig2BitmapTest, XnorOfBlackAndWhite)
{
    CBitmapRef d = Make(3, 1);
    d->SetPixel(0, 0, 1);
    d->SetPixel(1, 0, 1);
    CBitmapRef s = Make(3, 1);
    s->SetPixel(0, 0, 1);
    d->Compose(*s, 0, 0, 3);
    EXPECT_EQ(d->GetPixel(0, 0), 1);  // black on black
    EXPECT_EQ(d->GetPixel(1, 0), 0);  // white on black
    EXPECT_EQ(d->GetPixel(2, 0), 1);  // white on white
}

TEST(Jbig2BitmapTest, SubBitmapReadsZeroOutside)
{
    Picture p = jbig2test::RandomPicture(4, 4, 600, 7);
    // Source rows 2 and 3 become rows 0 and 1; the two rows below the source's end must read as
    // zero.
    CBitmapRef sub = FromPicture(p)->GetSubBitmap(0, 2, 4, 4);
    Picture expected(4, 4);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            expected.Set(x, y, p.Get(x, y + 2));
    EXPECT_EQ(ToPicture(*sub), expected);
}

TEST(Jbig2BitmapTest, HeightGrowthFillsNewRows)
{
    CBitmapRef b = Make(20, 64);
    b->SetPixel(5, 63, 1);
    b->SetHeight(150, 1);
    ASSERT_EQ(b->GetHeight(), 150u);
    EXPECT_EQ(b->GetPixel(5, 63), 1);
    // The neighbour in the last old row stays 0, so the fill of ones starts exactly at row 64.
    EXPECT_EQ(b->GetPixel(4, 63), 0);
    for (uint32_t y = 64; y < 150; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            ASSERT_EQ(b->GetPixel(x, y), 1);
    CBitmapRef w = Make(20, 2);
    w->Fill(1);
    w->SetHeight(4, 0);
    EXPECT_EQ(w->GetPixel(0, 2), 0);
    EXPECT_EQ(w->GetPixel(19, 3), 0);
}

TEST(Jbig2BitmapTest, OutputIsMostSignificantFirstWithWhiteAsOne)
{
    CBitmapRef b = Make(8, 2);
    b->SetPixel(0, 0, 1);
    b->ConvertForOutput();
    uint64_t length = 0;
    const uint8_t* data = b->GetData(&length);
    ASSERT_EQ(length, 2u);
    // Pixel 0 is stored as 0x01; reversing the bits gives 0x80 and inverting gives 0x7F. The blank
    // row becomes 0xFF.
    EXPECT_EQ(data[0], 0x7F);
    EXPECT_EQ(data[1], 0xFF);
}

TEST(Jbig2BitmapTest, HugeSizesFailWithinTheBudget)
{
    CBudgetRef budget = CBudgetRef::Make(1 << 20);
    CBitmapRef b = Make(0xFFFFFFFFu, 0xFFFFFFFFu, budget);
    EXPECT_EQ(b->CheckError(), kErrNoMemory);
    // The refused size, about 2^61 bytes, must leave nothing charged to the budget.
    EXPECT_EQ(budget->Used(), 0u);
    CBitmapRef page = Make(100, 100, budget);
    page->Compose(*b, 0, 0, 0);
    page->SetHeight(0xFFFFFFFFu, 0);
    EXPECT_EQ(page->CheckError(), kErrNoMemory);
    EXPECT_LE(budget->Used(), budget->Limit());
}

}  // namespace

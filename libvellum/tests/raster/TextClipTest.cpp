/*
 * Builds text clips out of glyph coverage bitmaps and checks how they limit later painting. Each
 * text object runs BeginText, SetTextClip, AddTextClipGlyph and EndText in that order, and the
 * resulting clip is read from the graphics state only after EndText. Some tests inspect the clip
 * box and mask directly, while others fill the whole canvas through the clip and look at which
 * pixels changed.
 */
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"

#include <vector>

namespace {

// Counts every nonzero pixel, so a partly covered one weighs as much as an opaque one.
size_t Painted(const SCanvas& canvas)
{
    size_t n = 0;
    for (uint32_t p : canvas.pixels)
        n += p != 0;
    return n;
}

// The unit square covers the canvas only through the scaling added after it. That scaling stays in
// the current state, so a second call in the same state would scale again.
int FillAll(SCanvas& canvas)
{
    EXPECT_EQ(canvas.device.AddUnitSquare(), PDF_OK);
    canvas.device.m_pState->Concat(CPdfMatrix{static_cast<float>(canvas.bitmap.width), 0, 0,
                                              static_cast<float>(canvas.bitmap.height), 0, 0});
    return canvas.Fill(1);
}

}  // namespace

// Two overlapping glyphs of byte 128 clip to their union: 128 + 128 - 64 in the overlap.
TEST(TextClipTest, GlyphsClipToTheirUnion)
{
    SCanvas canvas(20, 10);
    CPdfRasterDevice& device = canvas.device;
    const std::vector<unsigned char> glyph(6 * 4, 128);
    ASSERT_EQ(device.BeginText(), PDF_OK);
    device.SetTextClip();
    ASSERT_EQ(device.AddTextClipGlyph(2, 3, glyph.data(), 6, 6, 4), PDF_OK);
    ASSERT_EQ(device.AddTextClipGlyph(5, 4, glyph.data(), 6, 6, 4), PDF_OK);
    ASSERT_EQ(device.EndText(), PDF_OK);
    const CPdfGraphicsState* s = device.m_pState;
    // The box is kept in 1/256 pixel across and 1/8 pixel down. The right edge is 5 + 6 = 11 and
    // the bottom edge 4 + 4 = 8, both exclusive.
    EXPECT_EQ(s->m_nClipX0, 2 * 256);
    EXPECT_EQ(s->m_nClipX1, 11 * 256);
    EXPECT_EQ(s->m_nClipY0, 3 * 8);
    EXPECT_EQ(s->m_nClipY1, 8 * 8);
    const unsigned char* mask = s->GetClipMask();
    ASSERT_NE(mask, nullptr);
    // The mask is indexed by canvas position with a row length of 20, not relative to the clip
    // box.
    EXPECT_EQ(mask[3 * 20 + 2], 128);
    EXPECT_EQ(mask[4 * 20 + 6], 192);
    EXPECT_EQ(mask[7 * 20 + 10], 128);
    EXPECT_EQ(mask[3 * 20 + 9], 0);  // inside the box, outside both glyphs
}

// A negative stride walks the glyph bottom-up; bytes 0 and 255 clip fully and not at all.
TEST(TextClipTest, GlyphBytesAndStride)
{
    SCanvas canvas(8, 8);
    CPdfRasterDevice& device = canvas.device;
    const unsigned char rows[2][3] = {{0, 255, 0}, {255, 0, 255}};
    ASSERT_EQ(device.BeginText(), PDF_OK);
    device.SetTextClip();
    // Starting at rows[1] with stride -3 puts {255, 0, 255} on canvas row 1 and {0, 255, 0} on row
    // 2, hence three painted pixels.
    ASSERT_EQ(device.AddTextClipGlyph(1, 1, rows[1], -3, 3, 2), PDF_OK);
    ASSERT_EQ(device.EndText(), PDF_OK);
    ASSERT_EQ(FillAll(canvas), PDF_OK);
    EXPECT_EQ(canvas.At(1, 1), 0xFF000000u);
    EXPECT_EQ(canvas.At(2, 1), 0u);
    EXPECT_EQ(canvas.At(2, 2), 0xFF000000u);
    EXPECT_EQ(canvas.At(1, 2), 0u);
    EXPECT_EQ(Painted(canvas), 3u);
}

TEST(TextClipTest, NothingVisibleAfterClippingTextWithoutCoverage)
{
    const std::vector<unsigned char> glyph(16, 255);
    struct {
        const char* name;
        // 2147483640 + 4 still fits an int, but the same position in 1/256 pixel units would not.
        int x, y;
    } const table[] = {{"outside the box", 30, 2}, {"far outside", 2147483640, 2147483640}, {"before it", -20, -20}};
    for (const auto& row : table) {
        SCanvas canvas(16, 16);
        CPdfRasterDevice& device = canvas.device;
        ASSERT_EQ(device.BeginText(), PDF_OK);
        device.SetTextClip();
        ASSERT_EQ(device.AddTextClipGlyph(row.x, row.y, glyph.data(), 4, 4, 4), PDF_OK) << row.name;
        ASSERT_EQ(device.EndText(), PDF_OK);
        ASSERT_EQ(FillAll(canvas), PDF_OK);
        // A clip without coverage must hide everything; treating it as no clip would paint all 256
        // pixels.
        EXPECT_EQ(Painted(canvas), 0u) << row.name;
    }
}

// The second text object sees none of the first one's coverage, and a text object that does
// not clip changes nothing.
TEST(TextClipTest, EachTextObjectStartsClear)
{
    SCanvas canvas(16, 16);
    CPdfRasterDevice& device = canvas.device;
    const std::vector<unsigned char> glyph(16, 255);
    ASSERT_EQ(device.SaveState(), PDF_OK);
    ASSERT_EQ(device.BeginText(), PDF_OK);
    device.SetTextClip();
    ASSERT_EQ(device.AddTextClipGlyph(0, 0, glyph.data(), 4, 4, 4), PDF_OK);
    ASSERT_EQ(device.EndText(), PDF_OK);
    // Restoring drops the first clip. Otherwise the second glyph would be cut to the 2 x 2 pixels
    // both share.
    ASSERT_EQ(device.RestoreState(), PDF_OK);
    ASSERT_EQ(device.BeginText(), PDF_OK);
    ASSERT_EQ(device.EndText(), PDF_OK);
    EXPECT_EQ(device.m_pState->m_nClipX1, 16 * 256);
    ASSERT_EQ(device.BeginText(), PDF_OK);
    device.SetTextClip();
    ASSERT_EQ(device.AddTextClipGlyph(2, 2, glyph.data(), 4, 4, 4), PDF_OK);
    ASSERT_EQ(device.EndText(), PDF_OK);
    const unsigned char* mask = device.m_pState->GetClipMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[2 * 16 + 2], 255);
    ASSERT_EQ(FillAll(canvas), PDF_OK);
    // Only the second 4 x 4 glyph shows; leftover coverage from the first would also paint pixel
    // (1, 1).
    EXPECT_EQ(Painted(canvas), 16u);
    EXPECT_EQ(canvas.At(1, 1), 0u);
}

#include "RasterScript.h"
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"

#include <math.h>
#include <string>
#include <vector>

namespace {

// Runs content on the canvas's device under its own CTM.
int RunText(SCanvas& canvas, const std::string& text)
{
    CRasterScript script(text);
    EXPECT_EQ(script.Status(), PDF_OK) << text;
    return script.Run(&canvas.device);
}

// A circle of four Beziers around (cx, cy).
std::string Circle(float cx, float cy, float r)
{
    const float k = 0.5523f * r;
    char text[400];
    snprintf(text, sizeof text,
             "%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c ", cx + r, cy,
             cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy, cx - r, cy - k,
             cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    return text;
}

// The clip bytes of every pixel (0 outside the box); empty without a mask.
std::vector<unsigned char> Mask(const SCanvas& canvas)
{
    const CPdfGraphicsState* s = canvas.device.m_pState;
    std::vector<unsigned char> mask;
    for (size_t i = 0; s->GetClipMask() && i < canvas.pixels.size(); ++i)
        mask.push_back(static_cast<unsigned char>(ClipByteAt(s, i)));
    return mask;
}

}  // namespace

TEST(ClipTest, RectangleNarrowsTheBoxWithoutAMask)
{
    SCanvas canvas(100, 80);
    ASSERT_EQ(RunText(canvas, "10.3 10.3 50 50 re W n"), PDF_OK);
    const CPdfGraphicsState* s = canvas.device.m_pState;
    EXPECT_EQ(s->m_nClipX0, 10 * 256);
    EXPECT_EQ(s->m_nClipX1, 61 * 256);
    EXPECT_EQ(s->m_nClipY0, 10 * 8);
    EXPECT_EQ(s->m_nClipY1, 61 * 8);
    EXPECT_EQ(s->GetClipMask(), nullptr);
    EXPECT_EQ(canvas.device.m_nPendingClip, 0);
    EXPECT_EQ(canvas.device.m_pFirstNode, nullptr);
    // The box is whole pixels: a fill of everything paints exactly pixels 10..60.
    ASSERT_EQ(RunText(canvas, "0 0 100 80 re f"), PDF_OK);
    EXPECT_EQ(canvas.At(9, 30), 0u);
    EXPECT_EQ(canvas.At(10, 30), 0xFF000000u);
    EXPECT_EQ(canvas.At(60, 60), 0xFF000000u);
    EXPECT_EQ(canvas.At(61, 60), 0u);
    EXPECT_EQ(canvas.At(30, 61), 0u);
}

TEST(ClipTest, EmptyClipsHideEverything)
{
    for (const char* clip : {"10 10 0 50 re W n", "10 10 20 0 re W* n", "0 0 m 0 0 l W n",
                             "1 0 0 1 100000000000 0 cm 0 0 m 5 0 l 0 5 l W n", "0 0 m 100000000000 100000000000 l 5 0 l W n"}) {
        SCanvas canvas(40, 40);
        ASSERT_EQ(RunText(canvas, std::string(clip) + " 0 0 40 40 re f"), PDF_OK) << clip;
        size_t painted = 0;
        for (uint32_t p : canvas.pixels)
            painted += p != 0;
        // The last one clips to a huge triangle: it covers part of the bitmap, so it paints.
        if (std::string(clip).find("0 100000000000 l") != std::string::npos)
            EXPECT_GT(painted, 0u);
        else
            EXPECT_EQ(painted, 0u) << clip;
    }
}

TEST(ClipTest, CircleMaskAndItsRestore)
{
    SCanvas canvas(64, 64);
    ASSERT_EQ(RunText(canvas, Circle(32, 32, 20) + "W n"), PDF_OK);
    const CPdfGraphicsState* first = canvas.device.m_pState;
    ASSERT_NE(first->m_pClipMask, nullptr);
    const std::vector<unsigned char> mask = Mask(canvas);
    EXPECT_EQ(mask[32 * 64 + 32], 255);
    EXPECT_EQ(mask[13 * 64 + 13], 0);  // inside the box, outside the circle
    EXPECT_EQ(mask[32 * 64 + 5], 0);   // outside the box
    EXPECT_GT(mask[32 * 64 + 12], 0);  // the rim
    EXPECT_LT(mask[32 * 64 + 12], 255);
    ASSERT_EQ(RunText(canvas, "q " + Circle(40, 40, 10) + "W n"), PDF_OK);
    EXPECT_NE(canvas.device.m_pState->m_pClipMask, nullptr);
    EXPECT_NE(Mask(canvas), mask);
    EXPECT_EQ(mask[31 * 64 + 31], 255);
    EXPECT_EQ(Mask(canvas)[31 * 64 + 31], 0);
    EXPECT_EQ(Mask(canvas)[40 * 64 + 40], 255);
    ASSERT_EQ(RunText(canvas, "Q"), PDF_OK);
    EXPECT_EQ(canvas.device.m_pState, first);
    EXPECT_EQ(Mask(canvas), mask);
    // Painting through it: inside full, outside untouched, the rim partly.
    ASSERT_EQ(RunText(canvas, "0 0 64 64 re f"), PDF_OK);
    EXPECT_EQ(canvas.At(32, 32), 0xFF000000u);
    EXPECT_EQ(canvas.At(2, 2), 0u);
    EXPECT_EQ(canvas.At(32, 56), 0u);
}

TEST(ClipTest, EvenOddThenNonZeroOnOnePath)
{
    const std::string star = "32 60 m 48 8 l 6 42 l 58 42 l 16 8 l h ";
    SCanvas both(64, 64), sequence(64, 64);
    ASSERT_EQ(RunText(both, star + "W W* n"), PDF_OK);
    ASSERT_EQ(RunText(sequence, star), PDF_OK);
    ASSERT_EQ(sequence.device.Clip(0), PDF_OK);
    ASSERT_EQ(sequence.device.Clip(1), PDF_OK);
    EXPECT_EQ(Mask(both), Mask(sequence));
    // The even-odd rule leaves the star's centre out, so the product does too.
    EXPECT_EQ(Mask(both)[31 * 64 + 32], 0);
    EXPECT_EQ(Mask(both)[50 * 64 + 32], 255);
}

TEST(ClipTest, PaintingAppliesThePendingClipAfterwards)
{
    SCanvas canvas(20, 20);
    ASSERT_EQ(RunText(canvas, "0 0 10 10 re W f 0 0 20 20 re f"), PDF_OK);
    EXPECT_EQ(canvas.At(15, 15), 0u);
    EXPECT_EQ(canvas.At(5, 5), 0xFF000000u);
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    ASSERT_EQ(device.MoveTo(0, 0), PDF_OK);
    ASSERT_EQ(device.LineTo(5, 5), PDF_OK);
    device.m_nPendingClip = 3;
    EXPECT_EQ(device.ApplyPendingClip(), PDF_OK);  // nothing to clip without pixels
    EXPECT_EQ(device.m_nPendingClip, 0);
}

TEST(ClipTest, ResetClipIsTheBitmap)
{
    SCanvas canvas(10, 7);
    CPdfGraphicsState* s = canvas.device.m_pState;
    ASSERT_EQ(RunText(canvas, Circle(5, 3, 2) + "W n"), PDF_OK);
    ASSERT_NE(s->m_pClipMask, nullptr);
    s->ResetClip();
    EXPECT_EQ(s->GetClipMask(), nullptr);
    EXPECT_EQ(s->m_nClipX0, 0);
    EXPECT_EQ(s->m_nClipY0, 0);
    EXPECT_EQ(s->m_nClipX1, 10 * 256);
    EXPECT_EQ(s->m_nClipY1, 7 * 8);
    EXPECT_EQ(canvas.device.m_nMaskBytes, 0u);
}

// Masks are held to a budget per device; popped states give theirs back. A mask holds only its
// clip box: from the box's first pixel to its last, rows a bitmap width apart.
TEST(ClipTest, MaskBytesAreCapped)
{
    const int side = 2048;  // 4 MiB per mask over the whole bitmap
    SCanvas canvas(side, side);
    const size_t perMask = static_cast<size_t>(side) * side;
    const size_t fit = CPdfRasterDevice::kMaxMaskBytes / perMask;
    const std::string clip = "q " + Circle(side / 2, side / 2, side) + "W n";
    int status = PDF_OK;
    size_t n = 0;
    for (; n <= fit && status == PDF_OK; ++n)
        status = RunText(canvas, clip);
    EXPECT_EQ(status, PDF_ERR_NO_MEMORY);
    EXPECT_EQ(n, fit + 1);
    EXPECT_EQ(canvas.device.m_nMaskBytes, fit * perMask);
    for (size_t i = 0; i < n; ++i)
        canvas.device.RestoreState();
    EXPECT_EQ(canvas.device.m_nMaskBytes, 0u);
    // A circle of radius 10 round (30, 30): the box is pixels 20..40 both ways.
    ASSERT_EQ(RunText(canvas, "q " + Circle(30, 30, 10) + "W n"), PDF_OK);
    EXPECT_EQ(canvas.device.m_nMaskBytes, 19u * side + 20u);
    canvas.device.RestoreState();
    EXPECT_EQ(canvas.device.m_nMaskBytes, 0u);
}

// A plain state but for its clip mask paints through the clipped painter, which scales the
// alpha by the clip byte as compositing does: the same pixels as compositing every pixel, for
// fills and strokes under their own alphas, over opaque, translucent and clear backdrops.
TEST(ClipTest, ClippedPlainPaintingEqualsCompositing)
{
    struct {
        bool stroke;
        uint8_t alpha;
    } cases[] = {{false, 255}, {false, 128}, {true, 255}, {true, 200}};
    const int w = 40, h = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stroke ? "stroke" : "fill") + " alpha " + std::to_string(c.alpha));
        SCanvas fast(w, h), reference(w, h);
        for (SCanvas* canvas : {&fast, &reference}) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    canvas->pixels[static_cast<size_t>(y) * w + x] =
                        y < 10 ? 0xFF000000u | static_cast<uint32_t>(x * 0x060503) : (y < 20 ? 0x80405060u : 0);
            CPdfGraphicsState* s = canvas->device.m_pState;
            s->m_nFillAlpha = c.stroke ? 99 : c.alpha;
            s->m_nStrokeAlpha = c.stroke ? c.alpha : 99;
            ClipToCircle(canvas->device, 20, 15, 13.3f);
            canvas->Polygon({{1.3f, 2.2f}, {38.4f, 0.6f}, {36.9f, 28.1f}, {3.6f, 27.5f}});
        }
        ASSERT_TRUE(fast.device.IsClippedPlainState());
        const uint32_t color = 0x3080C0;
        CPdfClippedSolidCursor clipped = {fast.pixels.data(), fast.device.m_pState->GetClipMask(), 0, color, c.alpha};
        ASSERT_EQ(fast.device.PaintPath(clipped, 1), PDF_OK);
        if (c.stroke) {
            CPdfStrokeSolidCursor solid = {&reference.device, reference.pixels.data(), color};
            ASSERT_EQ(reference.device.PaintPath(solid, 1), PDF_OK);
        } else {
            CPdfSolidCursor solid = {&reference.device, reference.pixels.data(), color};
            ASSERT_EQ(reference.device.PaintPath(solid, 1), PDF_OK);
        }
        EXPECT_EQ(fast.pixels, reference.pixels);
        // Inside the clip the painting shows; outside it none.
        EXPECT_EQ(fast.At(1, 28), 0u);
        EXPECT_NE(fast.At(20, 5), 0xFF000000u | static_cast<uint32_t>(20 * 0x060503));
    }
    // The fill entry takes it with the same pixels.
    SCanvas fast(w, h, 0xFF336699u), reference(w, h, 0xFF336699u);
    for (SCanvas* canvas : {&fast, &reference}) {
        ClipToCircle(canvas->device, 20, 15, 10.5f);
        canvas->Polygon({{2.5f, 2.5f}, {37.2f, 4.0f}, {20.0f, 27.7f}});
    }
    ASSERT_EQ(fast.Fill(1, 0x20E040), PDF_OK);
    CPdfSolidCursor solid = {&reference.device, reference.pixels.data(), 0x20E040};
    ASSERT_EQ(reference.device.PaintPath(solid, 1), PDF_OK);
    EXPECT_EQ(fast.pixels, reference.pixels);
    EXPECT_EQ(fast.At(20, 12), 0xFF20E040u);
}

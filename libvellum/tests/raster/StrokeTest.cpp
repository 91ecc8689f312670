// Stroking: the pen's geometry (caps, joins, miter limit, dashes, curves, hairlines), the stroke
// painter's bounds and alpha, and glyph painting in the fill and stroke colours.
#include "RasterScript.h"
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"

#include <algorithm>
#include <math.h>
#include <string>

namespace {

// A script stroked in opaque black onto a transparent canvas under the identity CTM (device y
// grows downwards like user y), so a pixel's alpha is its coverage.
struct SStroked : SCanvas {
    int status;
    SStroked(const std::string& text, int width = 80, int height = 60, const CPdfMatrix& m = kIdentityMatrix)
        : SCanvas(width, height, 0, m)
    {
        CRasterScript script(text);
        EXPECT_EQ(script.Status(), PDF_OK);
        status = script.Run(&device);
    }
    unsigned Alpha(int x, int y) const { return At(x, y) >> 24; }
    size_t Inked() const
    {
        size_t n = 0;
        for (uint32_t p : pixels)
            n += p != 0;
        return n;
    }
};

// 1e30, written out as content syntax has no exponents.
const char kHuge[] = "1000000000000000000000000000000";

}  // namespace

TEST(StrokeTest, SubpathsWithoutLengthDrawNothing)
{
    for (const char* text : {"1 J 10 w 20 20 m 20 20 l S", "1 J 10 w 20 20 m S", "2 J 10 w 20 20 m 20 20 l 20 20 l S",
                             "1 J 1 j 10 w 20 20 m 20 20 20 20 20 20 c S"}) {
        SStroked s(text);
        EXPECT_EQ(s.status, PDF_OK) << text;
        EXPECT_EQ(s.Inked(), 0u) << text;
    }
}

TEST(StrokeTest, ReturningToTheStartJoinsThere)
{
    // Butt caps would leave the outer corner at the start empty; a join fills it like the others.
    for (const char* close : {"10 10 l S", "h S"}) {
        SStroked s(std::string("0 J 0 j 6 w 10 10 m 40 10 l 40 40 l 10 40 l ") + close);
        EXPECT_EQ(s.Alpha(8, 8), 255u) << close;
        EXPECT_EQ(s.Alpha(41, 8), 255u) << close;
        EXPECT_EQ(s.Alpha(8, 41), 255u) << close;
    }
    SStroked open("0 J 0 j 6 w 10 10 m 40 10 l 40 40 l 10 40 l 10 12 l S");
    EXPECT_EQ(open.Alpha(8, 8), 0u);
    EXPECT_EQ(open.Alpha(41, 8), 255u);
}

TEST(StrokeTest, MiterLimitChoosesMiterOrBevel)
{
    struct SCase {
        const char* path;
        const char* limit;
        int x, y;  // a pixel only the miter covers
        bool mitred;
    };
    const SCase cases[] = {
        // A right angle: the miter is sqrt(2) times the width.
        {"20 20 m 50 20 l 50 50 l", "1.5", 54, 15, true},
        {"20 20 m 50 20 l 50 50 l", "1.4", 54, 15, false},
        // About 9 degrees: 12.6 times the width.
        {"10 30 m 60 34 l 10 38 l", "10", 68, 34, false},
        {"10 30 m 60 34 l 10 38 l", "20", 68, 34, true},
    };
    for (const SCase& c : cases) {
        SStroked s(std::string("0 j 10 w ") + c.limit + " M " + c.path + " S");
        EXPECT_EQ(s.Alpha(c.x, c.y) == 255, c.mitred) << c.path << " limit " << c.limit << ": " << s.Alpha(c.x, c.y);
    }
    // Bevel and round joins never reach that far.
    for (const char* join : {"1", "2"}) {
        SStroked s(std::string(join) + " j 10 w 20 M 10 30 m 60 34 l 10 38 l S");
        EXPECT_EQ(s.Alpha(68, 34), 0u) << join;
    }
}

TEST(StrokeTest, DashPhaseAndRestartAtMoveTo)
{
    // [4 2] 1: on 3, off 2, on 4, off 2, ...; butt caps, on whole pixels.
    SStroked s("2 w [4 2] 1 d 10 11 m 40 11 l 10 31 m 40 31 l S");
    const std::string expected = "111001111001111001111001111001";
    for (int y : {10, 30}) {
        std::string row;
        for (int x = 10; x < 40; ++x)
            row += s.Alpha(x, y) == 255 ? '1' : (s.Alpha(x, y) == 0 ? '0' : '?');
        EXPECT_EQ(row, expected) << "row " << y;
    }
}

TEST(StrokeTest, OddDashCountsRepeatOverTwiceTheirLength)
{
    SStroked a("2 w [3] 1 d 10 11 m 60 11 l S"), b("2 w [3] 7 d 10 11 m 60 11 l S"), c("2 w [3] 4 d 10 11 m 60 11 l S");
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, c.pixels);
}

TEST(StrokeTest, DegenerateDashPatternsStrokeSolid)
{
    const SStroked solid("1 J 3 w 10 20 m 70 20 l 70 40 l S");
    ASSERT_GT(solid.Inked(), 0u);
    // Each would hang or draw nothing as a plain walk.
    for (const char* dash : {"[0.000001 0.000001] 0", "[0 0] 0", "[-1 2] 0", "[2 -1] 0", "[4 2] -1", "[] 0"}) {
        SStroked s(std::string("1 J 3 w ") + dash + " d 10 20 m 70 20 l 70 40 l S");
        EXPECT_EQ(s.status, PDF_OK) << dash;
        EXPECT_EQ(s.pixels, solid.pixels) << dash;
    }
    // Non-finite values, which the script syntax cannot write.
    for (float bad : {NAN, INFINITY}) {
        SCanvas canvas(80, 60);
        const float values[2] = {4, bad};
        ASSERT_EQ(canvas.device.m_pState->SetDash(values, 2, 0), PDF_OK);
        CRasterScript script("1 J 3 w 10 20 m 70 20 l 70 40 l S");
        EXPECT_EQ(script.Run(&canvas.device), PDF_OK);
        EXPECT_EQ(canvas.pixels, solid.pixels);
        const float good[2] = {4, 2};
        ASSERT_EQ(canvas.device.m_pState->SetDash(good, 2, bad), PDF_OK);
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        EXPECT_EQ(script.Run(&canvas.device), PDF_OK);
        EXPECT_EQ(canvas.pixels, solid.pixels);
    }
}

TEST(StrokeTest, HugePhasesAndOffPageRunsKeepThePattern)
{
    const std::string huge = kHuge;
    const SStroked near("2 w [4 4] 0 d -8 11 m 70 11 l S");
    // The phase is reduced by whole periods, and the run far outside the bitmap is stepped over
    // arithmetically: both land on the same dashes.
    for (const char* text : {"2 w [4 4] 8000000 d -8 11 m 70 11 l S", "2 w [4 4] 0 d -8000000 11 m 70 11 l S"}) {
        SStroked s(text);
        EXPECT_EQ(s.status, PDF_OK) << text;
        EXPECT_EQ(s.pixels, near.pixels) << text;
    }
    // Some phase within the period, whatever the rounding of so large a number.
    SStroked s("2 w [4 4] " + huge + " d -8 11 m 70 11 l S");
    EXPECT_EQ(s.status, PDF_OK);
    EXPECT_GT(s.Inked(), 0u);
    // Dashes shorter than a position's rounding step far along the segment are still walked
    // from the window's start, so they end and show.
    SStroked far("2 w [0.3 0.3] 0 d -10000000000000000 11 m 70 11 l S");
    EXPECT_EQ(far.status, PDF_OK);
    EXPECT_GT(far.Inked(), 0u);
}

TEST(StrokeTest, AnisotropicPenShapesCaps)
{
    // x scaled by 4: a horizontal line of width 2 is 2 pixels high, its round caps 4 pixels long.
    SStroked s("1 J 2 w 10 20 m 20 20 l S", 120, 40, CPdfMatrix{4, 0, 0, 1, 0, 0});
    EXPECT_EQ(s.Alpha(60, 19), 255u);
    EXPECT_EQ(s.Alpha(60, 20), 255u);
    EXPECT_EQ(s.Alpha(60, 18), 0u);
    EXPECT_EQ(s.Alpha(60, 21), 0u);
    EXPECT_GT(s.Alpha(36, 19), 0u);
    EXPECT_EQ(s.Alpha(35, 19), 0u);
    EXPECT_GT(s.Alpha(83, 19), 0u);
    EXPECT_EQ(s.Alpha(84, 19), 0u);
    SStroked butt("0 J 2 w 10 20 m 20 20 l S", 120, 40, CPdfMatrix{4, 0, 0, 1, 0, 0});
    EXPECT_EQ(butt.Alpha(39, 19), 0u);
    EXPECT_EQ(butt.Alpha(40, 19), 255u);
}

TEST(StrokeTest, WidthZeroIsOneDevicePixel)
{
    // Under a scale of 3 the hairline stays one pixel wide: row 10 holds it whole.
    SStroked s("0 w 1 3.5 m 20 3.5 l S", 80, 30, CPdfMatrix{3, 0, 0, 3, 0, 0});
    EXPECT_EQ(s.Alpha(30, 10), 255u);
    EXPECT_EQ(s.Alpha(30, 9), 0u);
    EXPECT_EQ(s.Alpha(30, 11), 0u);
    // Off the pixel grid its coverage still sums to one pixel per column.
    SStroked t("0 w 1 3.4 m 20 3.4 l S", 80, 30, CPdfMatrix{3, 0, 0, 3, 0, 0});
    unsigned sum = 0;
    for (int y = 0; y < 30; ++y)
        sum += t.Alpha(30, y);
    EXPECT_NEAR(sum, 255, 2);
    // A singular CTM has no pixel to give the pen: nothing, and no failure.
    SStroked flat("0 w 1 3.5 m 20 3.5 l S", 80, 30, CPdfMatrix{3, 0, 0, 0, 0, 5});
    EXPECT_EQ(flat.status, PDF_OK);
    EXPECT_EQ(flat.Inked(), 0u);
}

TEST(StrokeTest, ReversalWithRoundJoinShowsARoundEnd)
{
    SStroked round("0 J 1 j 6 w 10 20 m 40 20 l 20 20 l S"), miter("0 J 0 j 6 w 10 20 m 40 20 l 20 20 l S");
    EXPECT_EQ(round.status, PDF_OK);
    EXPECT_GT(round.Alpha(41, 20), 0u);
    EXPECT_EQ(round.Alpha(44, 20), 0u);
    EXPECT_EQ(miter.Alpha(41, 20), 0u);
    EXPECT_EQ(miter.Alpha(39, 20), 255u);
}

TEST(StrokeTest, CurvesAreCoveredWithoutSeams)
{
    // A thick circle: every pixel well inside the ring is covered exactly once.
    SStroked s("12 w 40 60 m 53.25 60 64 49.25 64 36 c 64 22.75 53.25 12 40 12 c 26.75 12 16 22.75 16 36 c "
               "16 49.25 26.75 60 40 60 c h S",
               80, 80);
    int inner = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const double r = hypot(x + 0.5 - 40, y + 0.5 - 36);
            if (r > 20 && r < 28) {
                ++inner;
                EXPECT_EQ(s.Alpha(x, y), 255u) << x << "," << y;
            }
            if (r < 16 || r > 32.5) {
                EXPECT_EQ(s.Alpha(x, y), 0u) << x << "," << y;
            }
        }
    EXPECT_GT(inner, 1000);
}

TEST(StrokeTest, HugeCoordinatesFinish)
{
    // Curve pieces that cannot reach the clip box are not split further; lines far outside are
    // cut; dashes outside are stepped over.
    const std::string h = kHuge, n = "-" + h;
    const std::string texts[] = {
        "1 J 1 j 2 w 10 10 m " + h + " " + n + " " + n + " " + h + " 70 50 c S",
        "1 J 1 j 2 w " + n + " 30 m " + h + " " + n + " " + n + " " + h + " " + h + " 30 c S",
        // 2^30: the dashes along a line from -10^30 to 10^30 fall where float precision gives
        // out, so this case keeps a distance whose dash phase can still be stepped.
        "2 w [1 1] 0 d -1073741824 30 m 1073741824 30 l S",
        // A pen wider than everything keeps every piece in reach of the clip box.
        "1 j " + h + " w 10 10 m 100000 -100000 -100000 100000 70 50 c S",
        "2 w 10 10 m " + h + "00000000 " + h + "00000000 l " + n + "00000000 " + h + " l S",
    };
    for (const std::string& text : texts) {
        SStroked s(text);
        EXPECT_EQ(s.status, PDF_OK) << text;
        EXPECT_GT(s.Inked(), 0u) << text;
    }
}

TEST(StrokeTest, StrokeBoxGrowsByThePenReach)
{
    struct SCase {
        const char* setup;
        double reach;  // in pixels, under a scale of 2
    };
    const SCase cases[] = {{"0 j", 10}, {"0 j 1 M", 1.4142135}, {"1 j", 1.4142135}, {"2 j", 1.4142135}};
    for (const SCase& c : cases) {
        SStroked s(std::string("1 w ") + c.setup, 200, 200, CPdfMatrix{2, 0, 0, 2, 0, 0});
        ASSERT_EQ(s.device.MoveTo(20, 30), PDF_OK);
        ASSERT_EQ(s.device.LineTo(60, 30), PDF_OK);
        int x0, y0, x1, y1;
        ASSERT_TRUE(s.device.GetStrokeBox(&x0, &y0, &x1, &y1));
        // Half width 0.5 times the reach factor, times the scale 2.
        EXPECT_NEAR(x0 / 256.0, 40 - c.reach, 0.01) << c.setup;
        EXPECT_NEAR(x1 / 256.0, 120 + c.reach, 0.01) << c.setup;
        EXPECT_NEAR(y0 / 8.0, 60 - c.reach, 0.2) << c.setup;
        EXPECT_NEAR(y1 / 8.0, 60 + c.reach, 0.2) << c.setup;
    }
    // A miter limit of 1e30 reaches without bound: the box saturates, the stroke still draws.
    SStroked s(std::string(kHuge) + " M 4 w 10 10 m 50 10 l 50 40 l S");
    EXPECT_EQ(s.status, PDF_OK);
    EXPECT_EQ(s.Alpha(50, 25), 255u);
    ASSERT_EQ(s.device.MoveTo(10, 10), PDF_OK);
    ASSERT_EQ(s.device.LineTo(50, 10), PDF_OK);
    int x0, y0, x1, y1;
    ASSERT_TRUE(s.device.GetStrokeBox(&x0, &y0, &x1, &y1));
    EXPECT_EQ(x0, INT32_MIN);
    EXPECT_EQ(x1, INT32_MAX & ~1);
}

TEST(StrokeTest, StrokesOutsideTheClipDrawNothing)
{
    SStroked s("10 10 20 20 re W n 4 w 50 5 m 70 50 l S 1 j 10 10 m 30 30 l S");
    EXPECT_EQ(s.status, PDF_OK);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            if (x < 10 || x >= 30 || y < 10 || y >= 30) {
                EXPECT_EQ(s.Alpha(x, y), 0u) << x << "," << y;
            }
    EXPECT_EQ(s.Alpha(20, 20), 255u);
}

TEST(StrokeTest, StrokedRectanglesAreAntiAliased)
{
    // Unlike a filled one, a stroked rectangle takes the span painter: its 1-pixel outline on
    // whole coordinates covers two half pixels.
    SStroked s("1 w 10 10 20 20 re S");
    EXPECT_EQ(s.Alpha(20, 9), 127u);
    EXPECT_EQ(s.Alpha(20, 10), 127u);
    EXPECT_EQ(s.Alpha(20, 20), 0u);
}

TEST(StrokeTest, StrokeAlphaAppliesToTheOutlineOnly)
{
    SStroked s("% gs /A << /CA 0.5 >>\n/A gs 1 0 0 rg 0 0 1 RG 4 w 10.5 10.5 30 30 re B");
    EXPECT_EQ(s.status, PDF_OK);
    EXPECT_EQ(s.At(25, 25), 0xFFFF0000u);
    // Over the transparent outside the stroke is half transparent blue.
    EXPECT_EQ(s.At(9, 25), 0x7F0000FFu);
    // Over the red interior: opaque, half blue.
    const uint32_t inner = s.At(11, 25);
    EXPECT_EQ(inner >> 24, 255u);
    EXPECT_NEAR(static_cast<int>((inner >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(inner & 0xFF), 127, 1);
}

TEST(StrokeTest, CompositeStrokePixelTakesTheStrokeAlpha)
{
    SCanvas canvas(1, 1, 0xFFFFFFFFu);
    canvas.device.m_pState->m_nStrokeAlpha = 128;
    canvas.device.CompositeStrokePixel(&canvas.pixels[0], 0xFF0000FFu, 255);
    EXPECT_EQ(canvas.pixels[0], 0xFF7F7FFFu);
    canvas.pixels[0] = 0xFFFFFFFFu;
    canvas.device.CompositePixel(&canvas.pixels[0], 0xFF0000FFu, 255);
    EXPECT_EQ(canvas.pixels[0], 0xFF0000FFu);
}

TEST(StrokeTest, PatternStrokesTakeTheColourAtEachPixel)
{
    for (bool selected : {true, false}) {
        SCanvas canvas(12, 8, 0);
        canvas.device.m_pState->AdoptStrokeColorSpace(new CTestPattern(selected));
        CRasterScript script("4 w 0 4 m 12 4 l S");
        ASSERT_EQ(script.Run(&canvas.device), PDF_OK);
        for (int x = 0; x < 12; ++x) {
            // The checkerboard: half-transparent blue where (x / 2 + y / 2) is even, opaque red elsewhere.
            const uint32_t expected = !selected ? 0u : ((x / 2 + 1) % 2 ? 0xFFFF0000u : 0x800000FFu);
            EXPECT_EQ(canvas.At(x, 3), expected) << x << (selected ? "" : " without a pattern");
            EXPECT_EQ(canvas.At(x, 1), 0u);
        }
    }
}

TEST(StrokeTest, BandedAndWholeStrokesAgree)
{
    const char* text = "1 J 1 j 7 w [9 3] 2 d 10 10 m 70 100 20 -40 70 110 c 20 110 l h S";
    SStroked whole(text, 80, 120);
    SCanvas banded(80, 120);
    banded.device.m_nBandRows = 1;
    ASSERT_EQ(CRasterScript(text).Run(&banded.device), PDF_OK);
    EXPECT_EQ(banded.pixels, whole.pixels);
    EXPECT_GT(whole.Inked(), 500u);
}

// The glyph painters in the fill and the stroke colour.
struct SGlyphCase {
    bool stroke;
};

class GlyphTest : public ::testing::TestWithParam<SGlyphCase> {
protected:
    void Paint(SCanvas& canvas, int x, int y, const unsigned char* bytes, ptrdiff_t stride, int w, int h)
    {
        if (GetParam().stroke)
            canvas.device.StrokeGlyph(x, y, bytes, stride, w, h);
        else
            canvas.device.FillGlyph(x, y, bytes, stride, w, h);
    }
    CPdfGraphicsState* State(SCanvas& canvas) { return canvas.device.m_pState; }
    void SetColour(SCanvas& canvas, float r, float g, float b)
    {
        CPdfGraphicsState* s = State(canvas);
        const bool stroke = GetParam().stroke;
        ASSERT_EQ(stroke ? s->SetStrokeColorSpaceByName("DeviceRGB") : s->SetFillColorSpaceByName("DeviceRGB"), PDF_OK);
        CPdfColorSpace* space = stroke ? s->GetStrokeColorSpace() : s->GetFillColorSpace();
        ASSERT_EQ(space->SetComponent(0, r), PDF_OK);
        ASSERT_EQ(space->SetComponent(1, g), PDF_OK);
        ASSERT_EQ(space->SetComponent(2, b), PDF_OK);
    }
};

TEST_P(GlyphTest, BytesBecomeCoverage)
{
    SCanvas canvas(8, 4, 0xFFFFFFFFu);
    const unsigned char glyph[2][3] = {{0, 255, 128}, {255, 0, 64}};
    Paint(canvas, 2, 1, &glyph[0][0], 3, 3, 2);
    EXPECT_EQ(canvas.At(2, 1), 0xFFFFFFFFu);  // byte 0: untouched
    EXPECT_EQ(canvas.At(3, 1), 0xFF000000u);  // 255 in black: opaque black
    EXPECT_EQ(canvas.At(4, 1), 0xFF7F7F7Fu);
    EXPECT_EQ(canvas.At(2, 2), 0xFF000000u);
    EXPECT_EQ(canvas.At(5, 1), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(1, 1), 0xFFFFFFFFu);
}

TEST_P(GlyphTest, UsesItsOwnColourAndAlpha)
{
    SCanvas canvas(2, 1, 0);
    SetColour(canvas, 0, 0, 1);
    CPdfGraphicsState* s = State(canvas);
    // The other painter's alpha and colour play no part.
    s->m_nFillAlpha = GetParam().stroke ? 10 : 128;
    s->m_nStrokeAlpha = GetParam().stroke ? 128 : 10;
    const unsigned char glyph[1] = {255};
    Paint(canvas, 0, 0, glyph, 1, 1, 1);
    EXPECT_EQ(canvas.At(0, 0), 0x800000FFu);
}

TEST_P(GlyphTest, NegativeStridesAndTheClipBox)
{
    SCanvas canvas(6, 6, 0);
    ASSERT_EQ(canvas.device.MoveTo(0, 0), PDF_OK);
    ASSERT_EQ(canvas.device.LineTo(3, 0), PDF_OK);
    ASSERT_EQ(canvas.device.LineTo(3, 3), PDF_OK);
    ASSERT_EQ(canvas.device.LineTo(0, 3), PDF_OK);
    ASSERT_EQ(canvas.device.ClosePath(), PDF_OK);
    ASSERT_EQ(canvas.device.Clip(1), PDF_OK);
    // Rows stored bottom-up: the last row in memory is the top one.
    const unsigned char rows[3][4] = {{30, 31, 32, 33}, {20, 21, 22, 23}, {10, 11, 12, 13}};
    Paint(canvas, 1, 1, &rows[2][0], -4, 4, 3);
    EXPECT_EQ(canvas.At(1, 1) >> 24, 10u);
    EXPECT_EQ(canvas.At(2, 1) >> 24, 11u);
    EXPECT_EQ(canvas.At(2, 2) >> 24, 21u);
    // Cut at the clip box (pixels 0..2).
    EXPECT_EQ(canvas.At(3, 1), 0u);
    EXPECT_EQ(canvas.At(1, 3), 0u);
}

TEST_P(GlyphTest, FarPositionsAndNoPixelsPaintNothing)
{
    SCanvas canvas(4, 4, 0);
    const unsigned char glyph[4] = {255, 255, 255, 255};
    for (int x : {2147483640, -2147483647 - 1, 16777216})
        Paint(canvas, x, 0, glyph, 2, 2, 2);
    Paint(canvas, 0, 2147483646, glyph, 2, 2, 2);
    Paint(canvas, 0, 0, glyph, 2, 0, 2);
    for (uint32_t p : canvas.pixels)
        EXPECT_EQ(p, 0u);
    CPdfRasterDevice blind(nullptr, nullptr);
    ASSERT_EQ(blind.Begin(kIdentityMatrix), PDF_OK);
    if (GetParam().stroke)
        blind.StrokeGlyph(0, 0, glyph, 2, 2, 2);
    else
        blind.FillGlyph(0, 0, glyph, 2, 2, 2);
}

TEST_P(GlyphTest, PatternAlphaScalesTheColourNotTheShape)
{
    SCanvas canvas(4, 4, 0);
    CPdfGraphicsState* s = State(canvas);
    if (GetParam().stroke)
        s->AdoptStrokeColorSpace(new CTestPattern(true));
    else
        s->AdoptFillColorSpace(new CTestPattern(true));
    const unsigned char glyph[16] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
    Paint(canvas, 0, 0, glyph, 4, 4, 4);
    // The checkerboard: 0x800000FF where (x / 2 + y / 2) is even, opaque red elsewhere.
    EXPECT_EQ(canvas.At(0, 0), (200u * 128 / 255) << 24 | 0xFFu);
    EXPECT_EQ(canvas.At(2, 0), 200u << 24 | 0xFF0000u);
    EXPECT_EQ(canvas.At(3, 3), (200u * 128 / 255) << 24 | 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(FillAndStroke, GlyphTest, ::testing::Values(SGlyphCase{false}, SGlyphCase{true}),
                         [](const ::testing::TestParamInfo<SGlyphCase>& info) {
                             return std::string(info.param.stroke ? "Stroke" : "Fill");
                         });

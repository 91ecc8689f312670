/*
 * Checks how the raster device turns paths into coverage and coverage into pixels, on small
 * canvases whose results can be worked out by hand. Horizontal positions count 256 units to a
 * pixel and vertical ones 8, so a fully covered pixel holds 256 * 8 = 2048. The coverage cases
 * send geometry to a recording cursor and read the sums without any colour; the fill cases go
 * through Fill and compare bitmap pixels; the compositing cases call the pixel formulas directly.
 * The device's coverage row is reused from one paint to the next, so several cases also check that
 * it is zero again afterwards.
 */
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"

#include <math.h>
#include <random>

namespace {

// Passes trivially while no row has been allocated, which is the state of a device that has not
// yet reached the span loop. Otherwise a nonzero entry left here would be added to the coverage of
// the next row or path painted.
void ExpectCoverageRowClear(const CPdfRasterDevice& device)
{
    if (!device.m_pCoverage)
        return;
    const size_t width = static_cast<size_t>(device.m_pBitmap->width);
    // Covers the 2 * width + 2 leading entries and the block words stored behind them in the same
    // allocation, so a stale block mark is caught as well as stale coverage.
    for (size_t i = 0; i < 2 * width + 2 + 2 * CPdfRasterDevice::CoverageBlockWords(width); ++i)
        ASSERT_EQ(device.m_pCoverage[i], 0) << i;
}

// Coverage of the current path through the span loop, whatever its shape.
SCoverageCursor SpanCoverage(CPdfRasterDevice& device, int nRule)
{
    SCoverageCursor cursor(device.m_pBitmap->width, device.m_pBitmap->height);
    float x0, y0, x1, y1;
    device.GetPathBounds(&x0, &y0, &x1, &y1);
    // The bounds become fixed point by truncation: x in 1/256 pixel with the lowest bit cleared, y
    // in 1/256 pixel shifted down to 1/8 pixel rows. For example x = 1.75 gives 448 and y = 1.75
    // gives 448 >> 5 = 14.
    int X0 = static_cast<int>(x0 * 256.0) & ~1, Y0 = static_cast<int>(y0 * 256.0) >> 5;
    int X1 = static_cast<int>(x1 * 256.0) & ~1, Y1 = static_cast<int>(y1 * 256.0) >> 5;
    // The rule is a template argument, so the runtime value has to choose between the two
    // instantiations: 1 is nonzero winding, 0 is even-odd.
    int status = nRule ? device.PaintPathSpans<1>(X0, Y0, X1, Y1, cursor) : device.PaintPathSpans<0>(X0, Y0, X1, Y1, cursor);
    EXPECT_EQ(status, PDF_OK);
    // The cursor must end just past the last pixel. Pixels and rows that no span reaches still
    // have to be stepped over, or the coverage after them would land at the wrong position.
    EXPECT_EQ(cursor.position, cursor.coverage.size());
    ExpectCoverageRowClear(device);
    return cursor;
}

// Five points on a circle, each 4/5 of pi (144 degrees) past the last, so the outline crosses
// itself and winds twice round the centre. The sine is subtracted because y grows downwards, which
// puts the first point at the top.
void Star(CPdfRasterDevice& device, float cx, float cy, float r)
{
    for (int i = 0; i < 5; ++i) {
        double t = M_PI / 2 + i * 4 * M_PI / 5;
        float x = cx + r * static_cast<float>(cos(t)), y = cy - r * static_cast<float>(sin(t));
        if (i == 0)
            device.MoveTo(x, y);
        else
            device.LineTo(x, y);
    }
    device.ClosePath();
}

// The predicate is a plain function pointer, so only lambdas without captures can be passed.
int CountIf(const std::vector<uint32_t>& pixels, bool (*pred)(uint32_t))
{
    int n = 0;
    for (uint32_t p : pixels)
        n += pred(p);
    return n;
}

}  // namespace

// The square runs from 0.25 to 1.75 both ways, so each of the four pixels is covered over 192 of
// 256 columns units and 6 of 8 sub-rows: 192 * 6 = 1152. Pixels outside the path's box keep the
// cursor's -1, which tells "never painted" from a painted coverage of 0.
TEST(CoverageTest, SquareOfQuarterPixelMargins)
{
    for (int rule : {0, 1}) {
        SCanvas canvas(3, 3);
        canvas.Polygon({{0.25f, 0.25f}, {1.75f, 0.25f}, {1.75f, 1.75f}, {0.25f, 1.75f}});
        SCoverageCursor cursor = SpanCoverage(canvas.device, rule);
        EXPECT_EQ(cursor.At(0, 0), 1152);
        EXPECT_EQ(cursor.At(1, 0), 1152);
        EXPECT_EQ(cursor.At(0, 1), 1152);
        EXPECT_EQ(cursor.At(1, 1), 1152);
        EXPECT_EQ(cursor.At(2, 0), -1);
        EXPECT_EQ(cursor.At(0, 2), -1);
    }
}

// Half a pixel over all 8 sub-rows is 128 * 8 = 1024. As alpha that is 1024 * 255 / 2048 = 127.5,
// truncated to 127 (0x7F), not rounded up to 128.
TEST(CoverageTest, HalfWidthColumnIsAlpha127)
{
    SCanvas canvas(12, 8);
    // A second subpath keeps the path off the rectangle fast path.
    canvas.Polygon({{2, 0}, {2.5f, 0}, {2.5f, 8}, {2, 8}});
    canvas.Polygon({{10, 0}, {11, 0}, {11, 8}, {10, 8}});
    SCoverageCursor cursor = SpanCoverage(canvas.device, 1);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(cursor.At(2, y), 1024);
        EXPECT_EQ(cursor.At(10, y), 2048);
        EXPECT_EQ(cursor.At(5, y), 0);  // between the spans of a row
        EXPECT_EQ(cursor.At(1, y), -1);
    }
    EXPECT_EQ(canvas.Fill(1, 0x00FF00), PDF_OK);
    EXPECT_EQ(canvas.At(2, 3), 0x7F00FF00u);
    EXPECT_EQ(canvas.At(10, 3), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(3, 3), 0u);
}

// Pieces of one path far apart in a row: the stretches between them that no span reaches are
// skipped, while every piece, also one across a block boundary and one at the last column,
// keeps its coverage and the coverage row is left clear.
TEST(CoverageTest, SparseRowsPaintOnlyWhatTheirSpansReach)
{
    SCanvas canvas(400, 3);
    canvas.Polygon({{10, 0}, {10.5f, 0}, {10.5f, 3}, {10, 3}});
    // Starts a quarter into column 120, which leaves 192 * 8 = 1536 there, and is long enough to
    // fill whole blocks in between.
    canvas.Polygon({{120.25f, 0}, {200, 0}, {200, 3}, {120.25f, 3}});
    canvas.Polygon({{399.5f, 0}, {400, 0}, {400, 3}, {399.5f, 3}});
    for (int rule : {0, 1}) {
        SCoverageCursor cursor = SpanCoverage(canvas.device, rule);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(cursor.At(10, y), 1024);
            EXPECT_EQ(cursor.At(120, y), 1536);
            EXPECT_EQ(cursor.At(128, y), 2048);
            EXPECT_EQ(cursor.At(199, y), 2048);
            EXPECT_EQ(cursor.At(399, y), 1024);
            // Both 0 and -1 are accepted, since a gap may be painted with no coverage or skipped
            // altogether; only positive coverage would be wrong.
            for (int x : {11, 63, 200, 255, 383})
                EXPECT_LE(cursor.At(x, y), 0) << x;
        }
    }
    EXPECT_EQ(canvas.Fill(1, 0x0000FF), PDF_OK);
    EXPECT_EQ(canvas.At(10, 1), 0x7F0000FFu);
    EXPECT_EQ(canvas.At(150, 1), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(399, 2), 0x7F0000FFu);
    EXPECT_EQ(canvas.At(64, 1), 0u);
    EXPECT_EQ(canvas.At(300, 1), 0u);
}

// The clip's left side lies in the middle of column 3, so that column keeps 128 * 8 = 1024 instead
// of 2048. The right side is exclusive: 6 * 256 ends the spans after column 5, and column 6 is not
// touched.
TEST(CoverageTest, SpansStopAtTheClipColumns)
{
    SCanvas canvas(10, 2);
    CPdfGraphicsState* s = canvas.device.m_pState;
    s->m_nClipX0 = 3 * 256 + 128;
    s->m_nClipX1 = 6 * 256;
    canvas.Polygon({{0, 0}, {10, 0}, {9, 2}, {0, 2}});
    SCoverageCursor cursor = SpanCoverage(canvas.device, 1);
    EXPECT_EQ(cursor.At(2, 0), -1);
    EXPECT_EQ(cursor.At(3, 0), 1024);
    EXPECT_EQ(cursor.At(4, 1), 2048);
    EXPECT_EQ(cursor.At(5, 1), 2048);
    EXPECT_EQ(cursor.At(6, 1), -1);
}

// With an odd number of crossings, even-odd pairs the first two (pixels 1 and 2) and drops the
// third. Nonzero winding never gets back to zero here, yet it must stop at the last crossing, x =
// 5, and not run on to the edge of the bitmap.
TEST(CoverageTest, EvenOddIgnoresAnOddLastCrossing)
{
    SCanvas canvas(8, 1);
    CPdfRasterDevice& device = canvas.device;
    // The table is built by hand and given straight to PaintCoverageRows, so the row it
    // accumulates into has to exist beforehand.
    ASSERT_EQ(device.AllocCoverageRow(), PDF_OK);
    CPdfCrossingTable table;
    table.BeginPath(0, 8, 0, 8 * 256);
    // Three upright edges, not closed: x = 1, 3 and 5 pixels.
    for (int x : {1, 3, 5})
        ASSERT_EQ(table.AddEdge(x * 256, 0, x * 256, 256), PDF_OK);
    // One band of 8 sub-rows, exactly one pixel row. Both rules then paint from the same filled
    // table, so painting must not use up its crossings.
    ASSERT_EQ(table.FillBand(0, 8), PDF_OK);
    SCoverageCursor evenOdd(8, 1);
    device.PaintCoverageRows<0>(&table, evenOdd);
    EXPECT_EQ(evenOdd.coverage, (std::vector<int>{-1, 2048, 2048, -1, -1, -1, -1, -1}));
    SCoverageCursor nonZero(8, 1);
    device.PaintCoverageRows<1>(&table, nonZero);
    EXPECT_EQ(nonZero.coverage, (std::vector<int>{-1, 2048, 2048, 2048, 2048, -1, -1, -1}));
    ExpectCoverageRowClear(device);
}

TEST(FillPainterTest, RectanglesRoundOutToWholePixels)
{
    SCanvas canvas(32, 32);
    canvas.Polygon({{10.5f, 10.5f}, {20.5f, 10.5f}, {20.5f, 20.5f}, {10.5f, 20.5f}});
    ASSERT_EQ(canvas.Fill(1, 0xFF0000), PDF_OK);
    int full = 0, partial = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t p = canvas.At(x, y);
            bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
            EXPECT_EQ(p, inside ? 0xFFFF0000u : 0u) << x << "," << y;
            full += p == 0xFFFF0000u;
            partial += p != 0 && p != 0xFFFF0000u;
        }
    EXPECT_EQ(full, 121);
    EXPECT_EQ(partial, 0);
    // Turned by a few degrees it goes through the span loop and gets soft edges.
    SCanvas turned(32, 32, 0, CPdfMatrix{0.9986295f, 0.0523360f, -0.0523360f, 0.9986295f, 1, -1});
    turned.Polygon({{10.5f, 10.5f}, {20.5f, 10.5f}, {20.5f, 20.5f}, {10.5f, 20.5f}});
    ASSERT_EQ(turned.Fill(1, 0xFF0000), PDF_OK);
    // Only lower bounds are asked for: the rotated outline must give a fair number of partly
    // covered pixels around a solid inside, whatever their exact values.
    EXPECT_GT(CountIf(turned.pixels, [](uint32_t p) { return p != 0 && p >> 24 != 255; }), 20);
    EXPECT_GT(CountIf(turned.pixels, [](uint32_t p) { return p == 0xFFFF0000u; }), 70);
}

// The clip box uses the same units as the path, 1/256 pixel across and 1/8 pixel down, so it
// begins at column 4 and row 2. The 2..8 by 0..5 rectangle is thereby cut to columns 4 to 7 and
// rows 2 to 4, with hard edges.
TEST(FillPainterTest, PixelAlignedRectangleUnderClipBoxIsExact)
{
    SCanvas canvas(16, 16, 0xFFFFFFFFu);
    CPdfGraphicsState* s = canvas.device.m_pState;
    s->m_nClipX0 = 4 * 256;
    s->m_nClipY0 = 2 * 8;
    canvas.Polygon({{2, 0}, {8, 0}, {8, 5}, {2, 5}});
    ASSERT_EQ(canvas.Fill(0, 0x000000), PDF_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas.At(x, y), (x >= 4 && x < 8 && y >= 2 && y < 5) ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
}

// The centre has winding number 2, which is nonzero but even, so rule 1 fills it and rule 0 leaves
// it empty. The points of the star have winding 1 and are filled under both.
TEST(FillPainterTest, StarCentreByRule)
{
    for (int rule : {1, 0}) {
        SCanvas canvas(40, 40);
        Star(canvas.device, 20, 20, 18);
        ASSERT_EQ(canvas.Fill(rule, 0x0000FF), PDF_OK);
        EXPECT_EQ(canvas.At(20, 20), rule == 1 ? 0xFF0000FFu : 0u) << rule;
        EXPECT_EQ(canvas.At(20, 8), 0xFF0000FFu) << rule;  // in the top point
        EXPECT_EQ(canvas.At(1, 1), 0u);
        ExpectCoverageRowClear(canvas.device);
    }
}

// Paths off the canvas, unknown rules and coordinates that are or become non-finite all have to
// return PDF_OK and leave the bitmap as it was. In the overflowing case 1e30 * 1e10 exceeds the
// float range, although both the matrix and the points are finite.
TEST(FillPainterTest, NothingDrawnCases)
{
    struct {
        const char* name;
        int rule;
        CPdfMatrix ctm;
        std::vector<CPdfPoint> points;
    } const table[] = {
        {"outside the clip box", 1, kIdentityMatrix, {{20, 20}, {30, 21}, {25, 30}}},
        {"left of the bitmap", 1, kIdentityMatrix, {{-20, 2}, {-10, 3}, {-15, 6}}},
        {"unknown rule", 2, kIdentityMatrix, {{1, 1}, {7, 2}, {4, 7}}},
        {"NaN point", 1, kIdentityMatrix, {{1, 1}, {NAN, 2}, {4, 7}}},
        {"infinite point", 1, kIdentityMatrix, {{1, 1}, {INFINITY, 2}, {4, 7}}},
        {"infinite CTM", 1, CPdfMatrix{INFINITY, 0, 0, 1, 0, 0}, {{1, 1}, {7, 2}, {4, 7}}},
        {"NaN CTM", 1, CPdfMatrix{1, 0, 0, 1, NAN, 0}, {{1, 1}, {7, 2}, {4, 7}}},
        {"overflowing CTM", 1, CPdfMatrix{1e30f, 0, 0, 1e30f, 0, 0}, {{1e10f, 1}, {7, 2e10f}, {4, 7}}},
    };
    for (const auto& row : table) {
        // A backdrop that is neither blank nor uniform across its bytes makes a stray write of the
        // white fill show up.
        SCanvas canvas(8, 8, 0x01020304u, row.ctm);
        canvas.Polygon(row.points);
        EXPECT_EQ(canvas.Fill(row.rule, 0xFFFFFF), PDF_OK) << row.name;
        for (uint32_t p : canvas.pixels)
            ASSERT_EQ(p, 0x01020304u) << row.name;
        ExpectCoverageRowClear(canvas.device);
    }
}

// The open path has no closing line, so the fill itself must join the last point to the first. The
// check at an inside pixel keeps two empty canvases from counting as a match.
TEST(FillPainterTest, UnclosedTriangleFillsAsClosed)
{
    SCanvas open(16, 16), closed(16, 16);
    open.device.MoveTo(1, 1);
    open.device.LineTo(15, 3);
    open.device.LineTo(6, 14);
    closed.Polygon({{1, 1}, {15, 3}, {6, 14}});
    ASSERT_EQ(open.Fill(1, 0xABCDEF), PDF_OK);
    ASSERT_EQ(closed.Fill(1, 0xABCDEF), PDF_OK);
    EXPECT_EQ(open.pixels, closed.pixels);
    EXPECT_EQ(open.At(7, 6), 0xFFABCDEFu);
}

// The plain span painter is only a faster road: a state with a fully visible clip mask takes
// CompositePixel for every pixel and must give the same picture.
TEST(FillPainterTest, PlainPainterMatchesTheGeneralOne)
{
    std::mt19937 random(5);
    // The range reaches 5 pixels beyond the 64 pixel canvas on each side, so many polygons are
    // also cut by its borders.
    std::uniform_real_distribution<float> coordinate(-5, 69);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFFFFu);
    for (int n = 0; n < 30; ++n) {
        std::vector<CPdfPoint> points(7);
        for (CPdfPoint& p : points)
            p = {coordinate(random), coordinate(random)};
        // Every third round clears the backdrop's alpha but keeps its colour bits, which covers
        // painting on fully transparent pixels. The parity of n selects both rule and alpha: odd
        // rounds use nonzero winding with alpha 255, even rounds even-odd with a random alpha.
        uint32_t backdrop = colour(random) & (n % 3 ? 0xFFFFFFFFu : 0x00FFFFFFu), fill = colour(random) & 0xFFFFFF;
        uint8_t alpha = n % 2 ? 255 : static_cast<uint8_t>(colour(random));
        SCanvas plain(64, 64, backdrop), general(64, 64, backdrop);
        plain.device.m_pState->m_nFillAlpha = general.device.m_pState->m_nFillAlpha = alpha;
        // Creating the mask changes no pixel's visibility, but its presence alone makes
        // IsPlainState false and so forces the general path.
        ASSERT_EQ(general.device.m_pState->EnsureClipMask(), PDF_OK);
        EXPECT_TRUE(plain.device.IsPlainState());
        EXPECT_FALSE(general.device.IsPlainState());
        plain.Polygon(points);
        general.Polygon(points);
        ASSERT_EQ(plain.Fill(n % 2, fill), PDF_OK);
        ASSERT_EQ(general.Fill(n % 2, fill), PDF_OK);
        ASSERT_EQ(plain.pixels, general.pixels) << n;
    }
}

// Source and backdrop are ARGB words. Black over white through a clip byte of 128 leaves 255 - 128
// = 127 in each channel, hence 0x7F7F7F. A clip byte of 0 must keep the backdrop bit for bit, even
// the colour under a zero alpha.
TEST(CompositeTest, PixelCases)
{
    struct {
        const char* name;
        uint32_t backdrop, source;
        unsigned shape;
        uint8_t fillAlpha;
        int clipByte;  // -1: no clip mask
        uint32_t result;
    } const table[] = {
        {"opaque red over opaque", 0xFF00FF00u, 0xFFFF0000u, 255, 255, -1, 0xFFFF0000u},
        {"opaque red over transparent", 0x00123456u, 0xFFFF0000u, 255, 255, -1, 0xFFFF0000u},
        {"half white over transparent black", 0, 0x80FFFFFFu, 128, 255, -1, 0x80FFFFFFu},
        {"fill alpha 128, blue over white", 0xFFFFFFFFu, 0xFF0000FFu, 255, 128, -1, 0xFF7F7FFFu},
        {"clip byte 0 over transparent", 0x00010203u, 0xFFFF0000u, 255, 255, 0, 0x00010203u},
        {"clip byte 0 over opaque", 0xFF010203u, 0xFFFF0000u, 255, 255, 0, 0xFF010203u},
        {"clip byte 128", 0xFFFFFFFFu, 0xFF000000u, 255, 255, 128, 0xFF7F7F7Fu},
    };
    for (const auto& row : table) {
        SCanvas canvas(2, 1, row.backdrop);
        CPdfGraphicsState* s = canvas.device.m_pState;
        s->m_nFillAlpha = row.fillAlpha;
        if (row.clipByte >= 0) {
            ASSERT_EQ(s->EnsureClipMask(), PDF_OK);
            // Only the second pixel's mask byte changes, and that pixel is the one composited; the
            // first serves as a neighbour that must stay untouched.
            s->m_pClipMask[1] = static_cast<unsigned char>(row.clipByte);
        }
        EXPECT_EQ(canvas.device.CompositePixel(&canvas.pixels[1], row.source, row.shape), row.result) << row.name;
        EXPECT_EQ(canvas.pixels[1], row.result) << row.name;
        EXPECT_EQ(canvas.pixels[0], row.backdrop) << row.name;
    }
}

TEST(CompositeTest, WrittenChannelsAreClamped)
{
    SCanvas canvas(1, 1, 0xFF808080u);
    // With both separable functions cleared, the non-separable one supplies the colour. Source and
    // backdrop are opaque, so its out-of-range 5000 and -5000 reach the final store and must
    // become 255 and 0 rather than wrap into other channels.
    canvas.device.m_pState->m_pBitmapBlend = nullptr;
    canvas.device.m_pState->m_pGroupBlend = nullptr;
    canvas.device.m_pState->m_pNonSeparableBlend = [](int, int, int, int, int, int, int* r, int* g, int* b) {
        *r = 5000;
        *g = -5000;
        *b = 128;
    };
    EXPECT_EQ(canvas.device.CompositePixel(&canvas.pixels[0], 0xFF808080u, 255), 0xFFFF0080u);
}

// In the first case the source 200 weighs 128 and the backdrop 100 weighs the remaining 127:
// (25600 + 12700) / 255 = 150.2, so 150. The group variant returns the undivided sum, and its
// backdrop weight is the last argument less the source alpha, so it may be negative: 0 - 128 in
// the last line.
TEST(CompositeTest, NormalBlendPair)
{
    EXPECT_EQ(PdfBlendNormal(200, 128, 100, 255, 255), 150);
    EXPECT_EQ(PdfBlendNormal(0, 255, 255, 0, 255), 0);
    EXPECT_EQ(PdfBlendNormal(10, 1, 250, 9, 3), 170);  // truncates toward zero
    EXPECT_EQ(PdfBlendNormalGroup(200, 128, 100, 255, 255), 255 * 128 * 200 + 127 * 255 * 100);
    EXPECT_EQ(PdfBlendNormalGroup(200, 128, 100, 255, 0), 255 * 128 * 200 - 128 * 255 * 100);
}

// Every (source alpha, backdrop alpha) pair, with sampled channels and fill alphas.
TEST(CompositeTest, PlainFormulaEqualsCompositePixel)
{
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x80FF01, 0x3C7A11};
    const uint32_t backdrops[] = {0x000000, 0xFFFFFF, 0x01FE80, 0xC0307F};
    SCanvas canvas(1, 1);
    for (unsigned k : {255u, 254u, 128u, 1u, 0u}) {
        canvas.device.m_pState->m_nFillAlpha = static_cast<uint8_t>(k);
        for (unsigned sa = 0; sa < 256; ++sa)
            for (unsigned ba = 0; ba < 256; ++ba) {
                uint32_t colour = colours[(sa + ba) % 4], backdrop = ba << 24 | backdrops[(sa * 7 + ba) % 4];
                // CompositePixel overwrites the pixel, so the backdrop has to be put back before
                // each comparison.
                canvas.pixels[0] = backdrop;
                uint32_t expected = canvas.device.CompositePixel(&canvas.pixels[0], sa << 24 | colour, sa);
                ASSERT_EQ(PdfCompositePlain(backdrop, colour, sa, k), expected) << k << " " << sa << " " << ba;
            }
    }
}

TEST(CoverageTest, RectangleCoverageByColumnAndRow)
{
    struct {
        int x0, y0, x1, y1;
        std::vector<int> coverage;  // 5 x 4 pixels, -1 where nothing was painted
    } const table[] = {
        {320, 10, 896, 28,
         {-1, -1, -1, -1, -1,  //
          -1, 1152, 1536, 768, -1, -1, 1536, 2048, 1024, -1, -1, 768, 1024, 512, -1}},
        {300, 8, 400, 16, {-1, -1, -1, -1, -1, -1, 800, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {0, 0, 1280, 32, std::vector<int>(20, 2048)},
        {-5000, -80, 256, 8, {2048, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {512, 8, 512, 32, std::vector<int>(20, -1)},
    };
    for (const auto& row : table) {
        SCanvas canvas(5, 4);
        SCoverageCursor cursor(5, 4);
        canvas.device.PaintRectangle(row.x0, row.y0, row.x1, row.y1, cursor);
        EXPECT_EQ(cursor.coverage, row.coverage) << row.x0 << " " << row.y0;
        // An empty rectangle leaves the cursor where it was; any other ends at the bitmap's end.
        EXPECT_EQ(cursor.position, row.x0 == row.x1 ? 0u : 20u);
    }
}

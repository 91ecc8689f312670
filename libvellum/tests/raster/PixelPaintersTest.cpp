// The painters that write pixels without a colour space: inversion, opaque polygons, pixel
// blocks and shading fills.
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"

#include <math.h>
#include <vector>

namespace {

size_t CountPixels(const std::vector<uint32_t>& pixels, uint32_t value)
{
    size_t n = 0;
    for (uint32_t p : pixels)
        n += p == value;
    return n;
}

// A shading of the test: the colour encodes the user-space point it was asked for.
struct STestShading {
    int calls = 0;
    uint32_t GetColor(float x, float y)
    {
        ++calls;
        return 0xFF000000u | static_cast<uint32_t>(static_cast<int>(x) & 0xFF) << 8 |
               static_cast<uint32_t>(static_cast<int>(y) & 0xFF);
    }
};

}  // namespace

TEST(InvertTest, PixelsBecomeTheirComplement)
{
    struct SCase {
        uint32_t before, after;
    };
    // Opaque white to black, half-transparent red to opaque cyan, transparent to the colour.
    const SCase cases[] = {{0xFFFFFFFFu, 0xFF000000u}, {0x80FF0000u, 0xFF00FFFFu}, {0, 0xFF123456u}, {0x01010203u, 0xFFFEFDFCu}};
    for (const SCase& c : cases) {
        SCanvas canvas(3, 3, c.before);
        canvas.Polygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
        ASSERT_EQ(canvas.device.InvertFill(1, 0xFF123456u), PDF_OK);
        EXPECT_EQ(canvas.At(1, 1), c.after) << std::hex << c.before;
    }
}

TEST(InvertTest, RectanglesRoundOutAndTwiceRestores)
{
    SCanvas canvas(40, 40, 0xFF336699u);
    canvas.Polygon({{10.2f, 10.2f}, {20.2f, 10.2f}, {20.2f, 20.2f}, {10.2f, 20.2f}});
    ASSERT_EQ(canvas.device.InvertFill(0, 0), PDF_OK);
    EXPECT_EQ(CountPixels(canvas.pixels, 0xFFCC9966u), 121u);
    EXPECT_EQ(canvas.At(10, 10), 0xFFCC9966u);
    EXPECT_EQ(canvas.At(20, 20), 0xFFCC9966u);
    EXPECT_EQ(canvas.At(21, 20), 0xFF336699u);
    ASSERT_EQ(canvas.device.InvertFill(1, 0), PDF_OK);
    EXPECT_EQ(CountPixels(canvas.pixels, 0xFF336699u), canvas.pixels.size());
    // An unknown rule inverts nothing.
    ASSERT_EQ(canvas.device.InvertFill(2, 0), PDF_OK);
    EXPECT_EQ(CountPixels(canvas.pixels, 0xFF336699u), canvas.pixels.size());
}

TEST(InvertTest, NoAntiAliasingAlphaOrMasksButTheClipBox)
{
    SCanvas canvas(40, 40, 0xFFFFFFFFu);
    CPdfRasterDevice& device = canvas.device;
    ClipToCircle(device, 20, 20, 15);
    device.m_pState->m_nFillAlpha = 0;
    device.m_pState->m_nStrokeAlpha = 0;
    // A slanted triangle and a stroke: every touched pixel is inverted whole, whatever the
    // clip mask says inside the clip box.
    canvas.Polygon({{0, 0}, {39, 5}, {5, 39}});
    ASSERT_EQ(device.InvertFill(1, 0), PDF_OK);
    device.NewPath();
    ASSERT_EQ(device.MoveTo(0, 38), PDF_OK);
    ASSERT_EQ(device.LineTo(39.5f, 33), PDF_OK);
    ASSERT_EQ(device.m_pState->SetLineWidth(1.5f), PDF_OK);
    ASSERT_EQ(device.InvertStroke(0), PDF_OK);
    size_t inverted = 0;
    for (uint32_t p : canvas.pixels) {
        EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u) << std::hex << p;
        inverted += p == 0xFF000000u;
    }
    EXPECT_GT(inverted, 300u);
    // Corner pixels inside the clip box but outside the circle are inverted too.
    EXPECT_EQ(canvas.At(6, 6), 0xFF000000u);
    // The clip box (5..35) still limits the work.
    EXPECT_EQ(canvas.At(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(3, 37), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(20, 34), 0xFF000000u);
}

TEST(OpaquePolygonTest, WritesOpaqueInsideOnlyEvenUnderTheClipMask)
{
    SCanvas canvas(40, 40, 0x20102030u);
    CPdfRasterDevice& device = canvas.device;
    ClipToCircle(device, 20, 20, 18);
    ASSERT_NE(device.m_pState->GetClipMask(), nullptr);
    ASSERT_EQ(device.m_pState->GetClipMask()[3 * 40 + 3], 0);
    const float triangle[] = {2, 2, 38, 2, 2, 38};
    ASSERT_EQ(device.FillPolygonOpaque(triangle, 3, 0x00AABBCCu), PDF_OK);
    EXPECT_EQ(device.m_pFirstNode, nullptr);
    EXPECT_EQ(canvas.At(3, 3), 0xFFAABBCCu);  // clip byte 0
    EXPECT_EQ(canvas.At(10, 10), 0xFFAABBCCu);
    EXPECT_EQ(canvas.At(30, 30), 0x20102030u);
    EXPECT_EQ(canvas.At(1, 1), 0x20102030u);  // outside the clip box
    for (uint32_t p : canvas.pixels)
        EXPECT_TRUE(p == 0xFFAABBCCu || p == 0x20102030u) << std::hex << p;
    // The points are user space: under a scale of 2 the rectangle covers twice as much.
    SCanvas scaled(40, 40, 0, CPdfMatrix{2, 0, 0, 2, 0, 0});
    const float square[] = {1, 1, 5, 1, 5, 5, 1, 5};
    ASSERT_EQ(scaled.device.FillPolygonOpaque(square, 4, 0xFF0000FFu), PDF_OK);
    EXPECT_EQ(CountPixels(scaled.pixels, 0xFF0000FFu), 64u);
    EXPECT_EQ(scaled.device.FillPolygonOpaque(nullptr, 0, 0), PDF_OK);
}

TEST(PixelBlockTest, CompositesAtItsPlaceWithinTheClipBox)
{
    SCanvas canvas(6, 6, 0xFFFFFFFFu);
    CPdfRasterDevice& device = canvas.device;
    canvas.Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    ASSERT_EQ(device.Clip(1), PDF_OK);
    device.NewPath();
    // Three rows stored bottom-up (a negative stride), the top row last.
    const uint32_t block[3][4] = {{0xFF000003u, 0xFF000013u, 0xFF000023u, 0xFF000033u},
                                  {0xFF000002u, 0xFF000012u, 0xFF000022u, 0xFF000032u},
                                  {0xFF000001u, 0xFF000011u, 0x80000000u, 0xFF000031u}};
    device.DrawPixelBlock(1, 1, &block[2][0], -4, 4, 3, true);
    EXPECT_EQ(canvas.At(1, 1), 0xFF000001u);
    EXPECT_EQ(canvas.At(2, 1), 0xFF000011u);
    EXPECT_EQ(canvas.At(3, 1), 0xFF7F7F7Fu);  // half-transparent black over white
    EXPECT_EQ(canvas.At(1, 3), 0xFF000003u);
    EXPECT_EQ(canvas.At(4, 1), 0xFFFFFFFFu);  // cut at the clip box
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    // The state's fill alpha applies as to any fill.
    SCanvas faded(1, 1, 0);
    faded.device.m_pState->m_nFillAlpha = 128;
    const uint32_t red = 0xFFFF0000u;
    faded.device.DrawPixelBlock(0, 0, &red, 1, 1, 1, false);
    EXPECT_EQ(faded.At(0, 0), 0x80FF0000u);
    // Far away or empty: nothing, without wrapping onto the page.
    for (int x : {2147483647, -2147483647 - 1, 8388608})
        faded.device.DrawPixelBlock(x, 0, &red, 1, 1, 1, false);
    faded.device.DrawPixelBlock(0, 0, &red, 1, 0, 1, false);
    EXPECT_EQ(faded.At(0, 0), 0x80FF0000u);
}

TEST(ShadingFillTest, SamplesTopLeftCornersInUserSpace)
{
    SCanvas canvas(8, 6, 0, CPdfMatrix{0.5f, 0, 0, 0.25f, 1, 2});
    STestShading shading;
    EXPECT_EQ(canvas.device.FillShading(&shading), PDF_OK);
    EXPECT_EQ(shading.calls, 48);
    // Pixel (c, r) is the user point ((c - 1) / 0.5, (r - 2) / 0.25).
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            const int x = static_cast<int>((c - 1) / 0.5f), y = static_cast<int>((r - 2) / 0.25f);
            EXPECT_EQ(canvas.At(c, r), 0xFF000000u | (x & 0xFF) << 8 | (y & 0xFF)) << c << "," << r;
        }
}

TEST(ShadingFillTest, SkipsMaskedPixelsAndSingularMatrices)
{
    SCanvas canvas(40, 40, 0);
    ClipToCircle(canvas.device, 20, 20, 12);
    ASSERT_NE(canvas.device.m_pState->GetClipMask(), nullptr);
    std::vector<uint32_t> mask;
    int visible = 0;
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        mask.push_back(static_cast<uint32_t>(ClipByteAt(canvas.device.m_pState, i)));
        visible += mask.back() != 0;
    }
    STestShading shading;
    EXPECT_EQ(canvas.device.FillShading(&shading), PDF_OK);
    EXPECT_EQ(shading.calls, visible);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        if (!mask[i]) {
            EXPECT_EQ(canvas.pixels[i], 0u) << i;
            continue;
        }
        // Over a transparent pixel the mask byte becomes the alpha.
        EXPECT_EQ(canvas.pixels[i] >> 24, mask[i]) << i;
    }
    for (const CPdfMatrix& m : {CPdfMatrix{0, 0, 0, 0, 0, 0}, CPdfMatrix{1, 1, 1, 1, 0, 0},
                                CPdfMatrix{1e-30f, 0, 0, 1e-30f, 0, 0}, CPdfMatrix{1, 0, 0, 1, NAN, 0}}) {
        SCanvas flat(4, 4, 0, m);
        STestShading none;
        EXPECT_EQ(flat.device.FillShading(&none), PDF_OK);
        EXPECT_EQ(none.calls, 0);
        EXPECT_EQ(CountPixels(flat.pixels, 0), 16u);
    }
}

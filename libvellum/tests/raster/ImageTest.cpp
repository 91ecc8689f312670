#include "RasterScript.h"
#include "RasterTestUtil.h"
#include "TestCorpus.h"
#include "TestImage.h"
#include "TestPeerRender.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <memory>
#include <vector>

namespace {

// The image drawn at one sample per pixel: the CTM [w 0 0 -h 0 h] gives N = identity.
SCanvas* DrawOneToOne(STestImage& image, int status = PDF_OK)
{
    SCanvas* pCanvas = new SCanvas(image.m_nWidth, image.m_nHeight, 0xFF0000FFu);
    pCanvas->device.m_pState->Concat(CPdfMatrix{static_cast<float>(image.m_nWidth), 0, 0,
                                                -static_cast<float>(image.m_nHeight), 0,
                                                static_cast<float>(image.m_nHeight)});
    EXPECT_EQ(pCanvas->device.DrawImage(&image), status);
    return pCanvas;
}

std::vector<uint32_t> Row(const SCanvas& c, int y)
{
    std::vector<uint32_t> row;
    for (int x = 0; x < c.bitmap.width; ++x)
        row.push_back(c.At(x, y));
    return row;
}

const uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF0000FFu;

// A 40 x 40 device of a comparison: fill colour (0, 0.7, 0) at the alpha, clipped to a circle
// of radius 15 in the middle when asked.
void PrepareComparedDevice(CPdfRasterDevice& d, uint8_t alpha, bool circle)
{
    ASSERT_EQ(d.m_pState->SetFillColorSpaceByName("DeviceRGB"), PDF_OK);
    ASSERT_EQ(d.m_pState->GetFillColorSpace()->SetComponent(1, 0.7f), PDF_OK);
    d.m_pState->m_nFillAlpha = alpha;
    if (circle)
        ClipToCircle(d, 20, 20, 15);
}

// Opaque, translucent and clear pixels of varied colours, a backdrop for comparisons.
std::vector<uint32_t> MixedBackdrop(size_t n)
{
    std::vector<uint32_t> backdrop(n);
    const std::vector<uint8_t> noise = NoiseBytes(n * 3, 6);
    const uint32_t alphas[] = {0, 90, 255};
    for (size_t i = 0; i < n; ++i)
        backdrop[i] = alphas[i % 3] << 24 | static_cast<uint32_t>(noise[3 * i]) << 16 |
                      static_cast<uint32_t>(noise[3 * i + 1]) << 8 | noise[3 * i + 2];
    return backdrop;
}

// Pixels of the canvas that differ from the backdrop it started from.
size_t ChangedPixels(const SCanvas& canvas, const std::vector<uint32_t>& backdrop)
{
    size_t changed = 0;
    for (size_t i = 0; i < backdrop.size(); ++i)
        changed += canvas.pixels[i] != backdrop[i];
    return changed;
}

}  // namespace

TEST(ImageTest, SampleGridFollowsTheScale)
{
    struct {
        float L;
        int n;
        bool fine;
    } cases[] = {{0, 1, true},      {0.5f, 1, true},  {1.0f, 1, false}, {1.5f, 2, true},  {2.0f, 2, false},
                 {2.0000002f, 2, false}, {2.001f, 4, true}, {0.99999994f, 1, false},
                 {2.5f, 4, true},   {3.0f, 4, true},  {4.0f, 4, false}, {6.0f, 4, false}, {10.0f, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.L);
        const CPdfImageGrid g = GetImageSampleGrid(CPdfMatrix{c.L, 0, 0, 1, 0, 0});
        EXPECT_EQ(g.nx, c.n);
        EXPECT_EQ(g.bFineX, c.fine);
        EXPECT_EQ(g.ny, 1);
        EXPECT_FALSE(g.bFineY);
        // Rotated by 90 degrees the scale moves to the other axis.
        const CPdfImageGrid r = GetImageSampleGrid(CPdfMatrix{0, 1, c.L, 0, 0, 0});
        EXPECT_EQ(r.ny, c.n);
        EXPECT_EQ(r.bFineY, c.fine);
    }
}

// A page at d dpi times an image matrix seldom comes out exact in floats (2550 samples over
// 612 pt at 150 dpi give a scale of 2.0000002); exact ratios still get their exact grid, and
// their pixels are the samples, or the means of whole 2 x 2 blocks.
TEST(ImageTest, ExactRatiosGiveExactGrids)
{
    auto pageCtm = [](int dpi, float w, float h, float e, float f) {
        const float s = static_cast<float>(dpi) / 72.0f;
        SCanvas canvas(1, 1, 0, CPdfMatrix{s, 0, 0, -s, 0, 792 * s});
        canvas.device.m_pState->Concat(CPdfMatrix{w, 0, 0, h, e, f});
        return canvas.device.m_pState->m_CTM;
    };
    struct {
        int dpi, w, h;
        float wPt, hPt;
        int nx, ny;
    } grids[] = {{150, 2550, 3300, 612, 792, 2, 2}, {300, 2550, 3300, 612, 792, 1, 1},
                 {150, 1000, 1000, 480, 480, 1, 1}, {600, 2550, 3300, 612, 792, 1, 1},
                 {100, 2550, 3300, 612, 792, 4, 4}, {72, 1000, 1000, 480, 480, 4, 4}};
    for (const auto& c : grids) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.w) + " samples");
        CPdfMatrix N;
        CPdfImageSteps steps;
        ASSERT_TRUE(PdfImageWalk(pageCtm(c.dpi, c.wPt, c.hPt, 50, 100), c.w, c.h, &N, &steps));
        const CPdfImageGrid g = GetImageSampleGrid(N);
        EXPECT_EQ(g.nx, c.nx);
        EXPECT_EQ(g.ny, c.ny);
    }
    const int w = 48, h = 40;
    const std::vector<uint8_t> samples = NoiseBytes(static_cast<size_t>(w) * h, 5);
    STestImage image("DeviceGray", w, h, 8, samples);
    auto at = [&](int x, int y) { return static_cast<uint32_t>(samples[static_cast<size_t>(y) * w + x]); };
    for (int dpi : {150, 300})
        for (int k : {1, 2}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, reduced by " + std::to_string(k));
            const float s = static_cast<float>(dpi) / 72.0f;
            const float wPt = static_cast<float>(w / k) * 72 / static_cast<float>(dpi);
            const float hPt = static_cast<float>(h / k) * 72 / static_cast<float>(dpi);
            SCanvas canvas(w / k, h / k, kBlue, CPdfMatrix{s, 0, 0, -s, 0, 792 * s});
            canvas.device.m_pState->Concat(CPdfMatrix{wPt, 0, 0, hPt, 0, 792 - hPt});
            ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
            int wrong = 0;
            for (int y = 0; y < h / k; ++y)
                for (int x = 0; x < w / k; ++x) {
                    uint32_t v = at(x, y);
                    if (k == 2) {
                        const uint32_t top = (at(2 * x, 2 * y) >> 1) + (at(2 * x + 1, 2 * y) >> 1);
                        const uint32_t bottom = (at(2 * x, 2 * y + 1) >> 1) + (at(2 * x + 1, 2 * y + 1) >> 1);
                        v = (top >> 1) + (bottom >> 1);
                    }
                    wrong += canvas.At(x, y) != (0xFF000000u | v << 16 | v << 8 | v);
                }
            EXPECT_EQ(wrong, 0);
        }
}

// Each level halves before it adds: (255, 1) gives 127 and four 1s give 0.
TEST(ImageTest, AveragesRoundDownAtEveryLevel)
{
    uint32_t two[2] = {0xFF0000FFu, 0x01000001u};
    EXPECT_EQ(PdfAverageColors(two, 2) & 0xFFFFFFu, 0x00007Fu);
    uint32_t four[4] = {0x010101u, 0x010101u, 0x010101u, 0x010101u};
    EXPECT_EQ(PdfAverageColors(four, 4) & 0xFFFFFFu, 0u);
    uint32_t masks[4] = {255, 0, 255, 0};
    EXPECT_EQ(PdfAverageValues(masks, 4), 127u);
}

// The walk adds truncated steps: with N.a = 0.1 (step 204, not 204.8) pixel 10 still reads
// column 0.
TEST(ImageTest, TruncatedStepsDrift)
{
    STestImage image("DeviceGray", 2, 1, 8, {0, 255});
    SCanvas canvas(24, 1, kBlue);
    canvas.device.m_pState->Concat(CPdfMatrix{20, 0, 0, 1, 0, 0});
    ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
    EXPECT_EQ(canvas.At(9, 0), kBlack);
    EXPECT_EQ(canvas.At(10, 0), kBlack);
    EXPECT_EQ(canvas.At(11, 0), kWhite);
    EXPECT_EQ(canvas.At(19, 0), kWhite);
    EXPECT_EQ(canvas.At(20, 0), kBlue);
}

// Where the unit square lands and which stored row comes first.
TEST(ImageTest, ImageMatrixPlacesTheFirstRowOnTop)
{
    {
        STestImage image("DeviceRGB", 1, 1, 8, {10, 20, 30});
        SCanvas canvas(120, 120, 0);
        canvas.device.m_pState->Concat(CPdfMatrix{100, 0, 0, 100, 10, 10});
        ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
        size_t n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool inside = x >= 10 && x < 110 && y >= 10 && y < 110;
                n += canvas.At(x, y) == (inside ? 0xFF0A141Eu : 0u);
            }
        EXPECT_EQ(n, 120u * 120u);
    }
    {
        STestImage image("DeviceGray", 1, 2, 8, {0, 255});
        SCanvas canvas(8, 16, kBlue);
        canvas.device.m_pState->Concat(CPdfMatrix{8, 0, 0, -16, 0, 16});
        ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(canvas.At(3, y), y < 8 ? kBlack : kWhite) << y;
    }
}

// Nothing to draw: singular, non-finite or huge matrices; records that cannot be read give
// -999; the current path and state survive every case.
TEST(ImageTest, RefusedImagesLeaveThePathAndState)
{
    struct {
        const char* what;
        CPdfMatrix ctm;
        int bpc;
        size_t bytes;  // of the sample buffer
        bool noSpace;
        int status;
    } cases[] = {
        {"singular", {0, 0, 0, 0, 5, 5}, 8, 4, false, PDF_OK},
        {"NaN", {NAN, 0, 0, 2, 0, 0}, 8, 4, false, PDF_OK},
        {"infinite", {INFINITY, 0, 0, 2, 0, 0}, 8, 4, false, PDF_OK},
        {"steps beyond 32 bits", {1e-9f, 0, 0, 2, 0, 0}, 8, 4, false, PDF_OK},
        {"bpc 3", {2, 0, 0, 2, 0, 0}, 3, 4, false, PDF_ERR_INVALID},
        {"bpc 12", {2, 0, 0, 2, 0, 0}, 12, 8, false, PDF_ERR_INVALID},
        {"bpc 32", {2, 0, 0, 2, 0, 0}, 32, 16, false, PDF_ERR_INVALID},
        {"short data", {2, 0, 0, 2, 0, 0}, 8, 3, false, PDF_ERR_INVALID},
        {"no data", {2, 0, 0, 2, 0, 0}, 8, 0, false, PDF_ERR_INVALID},
        {"no colour space", {2, 0, 0, 2, 0, 0}, 8, 4, true, PDF_ERR_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage image("DeviceGray", 2, 2, c.bpc, std::vector<uint8_t>(c.bytes, 128));
        if (c.bytes == 0)
            image.m_pData = nullptr;
        CPdfColorSpace* pSpace = image.m_pColorSpace;
        if (c.noSpace)
            image.m_pColorSpace = nullptr;
        SCanvas canvas(4, 4, kBlue);
        CPdfRasterDevice& d = canvas.device;
        d.m_pState->Concat(c.ctm);
        ASSERT_EQ(d.MoveTo(1, 1), PDF_OK);
        ASSERT_EQ(d.LineTo(2, 3), PDF_OK);
        CPdfPathNode* pFirst = d.m_pFirstNode;
        CPdfGraphicsState* pState = d.m_pState;
        EXPECT_EQ(d.DrawImage(&image), c.status);
        EXPECT_EQ(d.m_pFirstNode, pFirst);
        EXPECT_EQ(d.m_pFirstNode->pNext, d.m_pLastNode);
        EXPECT_EQ(d.m_pLastNode->x, 2);
        EXPECT_EQ(d.m_pState, pState);
        for (uint32_t p : canvas.pixels)
            EXPECT_EQ(p, kBlue);
        image.m_pColorSpace = pSpace;
    }
}

// Sample layouts at one sample per pixel.
TEST(ImageTest, ReadersOfEveryDepth)
{
    struct {
        const char* what;
        std::string space;
        int w, h, bpc;
        std::vector<uint8_t> data;
        std::vector<float> decode;
        std::vector<uint32_t> row0;
    } cases[] = {
        {"1 bit", "DeviceGray", 8, 1, 1, {0x80}, {}, {kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"1 bit [1 0]", "DeviceGray", 8, 1, 1, {0x80}, {1, 0}, {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
        // Width 3 in 4 bits: a stride of 2, the low half of the second byte never read.
        {"4 bits", "DeviceGray", 3, 2, 4, {0x0F, 0x8A, 0xF0, 0x05}, {}, {0xFF000000u, 0xFFFFFFFFu, 0xFF888888u}},
        // Width 1, 2 bits, 3 components: bits 7-6, 5-4, 3-2.
        {"2 bits RGB", "DeviceRGB", 1, 1, 2, {0xE7}, {}, {0xFFFFAA55u}},
        {"8 bits RGB", "DeviceRGB", 2, 1, 8, {1, 2, 3, 250, 251, 252}, {}, {0xFF010203u, 0xFFFAFBFCu}},
        {"8 bits RGB decoded", "DeviceRGB", 1, 1, 8, {0, 255, 51}, {1, 0, 0, 1, 0, 1}, {0xFFFFFF33u}},
        {"8 bits Indexed", "Indexed 4", 4, 1, 8, {0, 1, 2, 3}, {}, {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, kWhite}},
        {"2 bits Indexed [3 0]", "Indexed 4", 2, 1, 2, {0x30}, {3, 0}, {kWhite, kBlack}},
        // 32768 x 255 / 65535 = 127.5, truncated.
        {"16 bits", "DeviceGray", 2, 1, 16, {0x80, 0x00, 0xFF, 0xFF}, {}, {0xFF7F7F7Fu, kWhite}},
        {"16 bits [1 0]", "DeviceGray", 2, 1, 16, {0x00, 0x00, 0xFF, 0xFF}, {1, 0}, {kWhite, kBlack}},
        {"16 bits RGB", "DeviceRGB", 1, 1, 16, {0xFF, 0xFF, 0, 0, 0x80, 0}, {}, {0xFFFF007Fu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage image(c.space, c.w, c.h, c.bpc, c.data, c.decode);
        ASSERT_EQ(image.status, PDF_OK);
        std::unique_ptr<SCanvas> canvas(DrawOneToOne(image));
        EXPECT_EQ(Row(*canvas, 0), c.row0);
    }
}

// Indices outside the image repeat its edge samples.
TEST(ImageTest, ReadersClampToTheImage)
{
    const std::vector<uint8_t> data = {10, 20, 30, 40, 50, 60};
    STestImage image("DeviceGray", 3, 2, 8, data);
    const CPdfImageRows rows = {image.m_pData, image.m_nRowSize, 3, 2};
    CPdfPackedReader<8> packed{rows, 1, image.m_pDecodeTable, image.m_pColorSpace};
    EXPECT_EQ(packed(-5, 0), 0xFF0A0A0Au);
    EXPECT_EQ(packed(3 + 7, 0), 0xFF1E1E1Eu);
    EXPECT_EQ(packed(1, -3), 0xFF141414u);
    EXPECT_EQ(packed(1, 9), 0xFF323232u);
    const int32_t range[2] = {0, 255};
    const std::vector<uint8_t> wide = {0, 0, 0xFF, 0xFF};
    CPdfMask16Reader mask16{{wide.data(), 4, 2, 1}, {range[0], range[1]}};
    EXPECT_EQ(mask16(-5, 0), 0u);
    EXPECT_EQ(mask16(9, 0), 255u);
}

// A hostile 16-bit decode range maps in 64 bits (as written, 65535 x 2^31 overflowed) and
// saturates; mask tables are clamped to 0..255 where the low byte wrapped (510 became 254).
TEST(ImageTest, HostileDecodeValuesSaturate)
{
    const int32_t huge[2] = {-2000000000, 2000000000};
    EXPECT_EQ(PdfDecode16(65535, huge), 2000000000);
    EXPECT_EQ(PdfDecode16(0, huge), -2000000000);
    EXPECT_EQ(PdfDecode16(32768, huge), 30518);
    STestImage mask("DeviceGray", 2, 1, 8, {255, 0}, {0, 2});
    mask.m_bImageMask = false;
    SCanvas canvas(2, 1, kBlue);
    canvas.device.m_pState->Concat(CPdfMatrix{2, 0, 0, -1, 0, 1});
    ASSERT_EQ(canvas.device.DrawSoftMaskImage(&mask), PDF_OK);
    const unsigned char* soft = canvas.device.m_pState->GetSoftMask();
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft[0], 255);
    EXPECT_EQ(soft[1], 0);
}

// Stencil masks: the fill colour through the mask's values.
TEST(ImageTest, StencilMasksPaintTheFillColour)
{
    struct {
        const char* what;
        int w, h;
        std::vector<uint8_t> data;
        std::vector<float> decode;
        float scale;  // device pixels per sample
        std::vector<std::string> rows;
    } cases[] = {
        {"all 0 paints", 2, 2, {0x00, 0x00}, {}, 2, {"####", "####", "####", "####"}},
        {"all 1 leaves", 2, 2, {0xC0, 0xC0}, {}, 2, {"....", "....", "....", "...."}},
        {"[1 0] paints the 1s", 2, 2, {0xC0, 0xC0}, {1, 0}, 2, {"####", "####", "####", "####"}},
        // Magnified: hard edges between the samples.
        {"2x2 magnified", 2, 2, {0x40, 0x80}, {}, 2, {"##..", "##..", "..##", "..##"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage mask("", c.w, c.h, 1, c.data, c.decode);
        ASSERT_EQ(mask.status, PDF_OK);
        SCanvas canvas(4, 4, 0);
        CPdfRasterDevice& d = canvas.device;
        ASSERT_EQ(d.m_pState->SetFillColorSpaceByName("DeviceRGB"), PDF_OK);
        ASSERT_EQ(d.m_pState->GetFillColorSpace()->SetComponent(0, 1), PDF_OK);
        d.m_pState->Concat(CPdfMatrix{c.w * c.scale, 0, 0, -c.h * c.scale, 0, c.h * c.scale});
        CPdfGraphicsState* pState = d.m_pState;
        ASSERT_EQ(d.DrawImage(&mask), PDF_OK);
        EXPECT_EQ(d.m_pState, pState);
        EXPECT_EQ(d.m_pState->GetClipMask(), nullptr);
        std::vector<std::string> rows;
        for (int y = 0; y < 4; ++y) {
            std::string r;
            for (int x = 0; x < 4; ++x)
                r += canvas.At(x, y) == 0xFFFF0000u ? '#' : (canvas.At(x, y) == 0 ? '.' : '?');
            rows.push_back(r);
        }
        EXPECT_EQ(rows, c.rows);
        // The stencil's clip does not outlive the image.
        ASSERT_EQ(d.AddUnitSquare(), PDF_OK);
        ASSERT_EQ(d.Fill(1), PDF_OK);
        EXPECT_EQ(canvas.At(3, 0), 0xFFFF0000u);
    }
}

// A stencil in a solid colour is painted directly where no soft mask, blend mode or group
// applies; the pixels equal those of the stencil narrowing the clip and the fill painting through
// it, which a soft mask of 255 everywhere (changing nothing) makes the device take. The backdrop
// varies, as the direct route reuses results for repeated backdrop pixels.
TEST(ImageTest, DirectStencilsEqualTheClipAndFill)
{
    struct {
        const char* what;
        CPdfMatrix m;
        uint8_t alpha;
        bool circle;
    } cases[] = {
        {"one sample per pixel", {16, 0, 0, -16, 4, 20}, 255, false},
        {"magnified 3 times off the grid", {48.3f, 0, 0, -47.7f, 0.4f, 40.2f}, 255, false},
        {"reduced", {7, 0, 0, -5, 3.5f, 20.5f}, 255, false},
        {"rotated and skewed", {20, 14, -12, 25, 15, 3}, 255, false},
        {"fill alpha", {30, 0, 0, -30, 5, 35}, 128, false},
        {"under a circle clip", {36, 0, 0, -36, 2, 38}, 255, true},
        {"rotated, translucent and clipped", {25, -10, 10, 25, 8, 12}, 77, true},
    };
    STestImage mask("", 16, 16, 1, NoiseBytes(32, 5));
    ASSERT_EQ(mask.status, PDF_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> backdrop = MixedBackdrop(40 * 40);
        SCanvas direct(40, 40), clipped(40, 40);
        for (SCanvas* canvas : {&direct, &clipped}) {
            canvas->pixels = backdrop;
            CPdfRasterDevice& d = canvas->device;
            PrepareComparedDevice(d, c.alpha, c.circle);
            if (canvas == &clipped) {
                ASSERT_EQ(d.m_pState->AllocSoftMask(), PDF_OK);
                memset(d.m_pState->GetSoftMask(), 255, canvas->pixels.size());
            }
            d.m_pState->Concat(c.m);
            ASSERT_EQ(d.DrawImage(&mask), PDF_OK);
        }
        EXPECT_EQ(direct.pixels, clipped.pixels);
        EXPECT_GT(ChangedPixels(direct, backdrop), 20u);
    }
}

// A stencil's clip mask covers only its own device bounds: with all but a few kilobytes of the
// mask budget spent, an 8 x 8 stencil on a 2000 x 2000 bitmap (a 4 MB page mask) still draws,
// and gives its bytes back. A soft mask (of 255) makes it take the clip.
TEST(ImageTest, StencilClipCostsItsOwnArea)
{
    STestImage mask("", 8, 8, 1, std::vector<uint8_t>(8, 0x0F));
    ASSERT_EQ(mask.status, PDF_OK);
    SCanvas canvas(2000, 2000, 0);
    CPdfRasterDevice& d = canvas.device;
    ASSERT_EQ(d.m_pState->AllocSoftMask(), PDF_OK);
    memset(d.m_pState->GetSoftMask(), 255, canvas.pixels.size());
    const size_t spent = CPdfRasterDevice::kMaxMaskBytes - 8 * 2000;
    ASSERT_TRUE(d.ReserveMaskBytes(spent));
    d.m_pState->Concat(CPdfMatrix{8, 0, 0, -8, 1000, 1508});
    ASSERT_EQ(d.DrawImage(&mask), PDF_OK);
    EXPECT_EQ(d.m_nMaskBytes, spent);
    // Samples 0 paint: the left half of each row.
    EXPECT_EQ(canvas.At(1000, 1500), 0xFF000000u);
    EXPECT_EQ(canvas.At(1003, 1507), 0xFF000000u);
    EXPECT_EQ(canvas.At(1004, 1500), 0u);
    EXPECT_EQ(canvas.At(999, 1500), 0u);
    EXPECT_EQ(canvas.At(1000, 1508), 0u);
    d.ReleaseMaskBytes(spent);
}

// Minified by 8 a stencil takes a 4 x 4 grid, every second sample: where those alternate
// between painted and clear the clip byte becomes 127.
TEST(ImageTest, MinifiedStencilAveragesItsGrid)
{
    STestImage mask("", 8, 8, 1, std::vector<uint8_t>(8, 0x33));
    SCanvas canvas(1, 1, kWhite);
    CPdfRasterDevice& d = canvas.device;
    d.m_pState->Concat(CPdfMatrix{1, 0, 0, -1, 0, 1});
    ASSERT_EQ(d.SaveState(), PDF_OK);
    ASSERT_EQ(d.AddUnitSquare(), PDF_OK);
    CPdfMatrix N;
    CPdfImageSteps steps;
    ASSERT_TRUE(PdfImageWalk(d.m_pState->m_CTM, 8, 8, &N, &steps));
    ASSERT_EQ(d.ClipToImageMask(&mask, N), PDF_OK);
    EXPECT_EQ(d.m_pState->GetClipMask()[0], 127);
}

// Soft-mask images fill the soft mask; where the clip is 0 its bytes are left as they were.
// A soft-mask image writes its values where the clip lets it: an image's own mask stands in
// for the one in force (the state's own, or the one inherited across q, which stays as it was).
TEST(ImageTest, SoftMaskImagesFillTheSoftMask)
{
    enum { kNone, kOwn, kInherited };
    struct {
        const char* what;
        int before;
        std::vector<int> soft;
    } cases[] = {
        {"no mask before: fresh bytes read 0", kNone, {255, 255, 0, 0, 0, 0, 0, 0}},
        {"own mask of 77", kOwn, {255, 255, 0, 0, 77, 77, 77, 77}},
        {"inherited mask of 200", kInherited, {255, 255, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage mask("DeviceGray", 2, 1, 16, {0x00, 0x00, 0xFF, 0xFF}, {1, 0});
        SCanvas canvas(4, 2, kBlue);
        CPdfRasterDevice& d = canvas.device;
        // The clip hides the second row.
        ASSERT_EQ(d.m_pState->EnsureClipMask(), PDF_OK);
        memset(d.m_pState->m_pClipMask + 4, 0, 4);
        d.m_pState->Concat(CPdfMatrix{4, 0, 0, -2, 0, 2});
        if (c.before != kNone) {
            ASSERT_EQ(d.m_pState->AllocSoftMask(), PDF_OK);
            EXPECT_EQ(d.m_pState->GetSoftMask()[7], 0);
            memset(d.m_pState->GetSoftMask(), c.before == kOwn ? 77 : 200, 8);
        }
        if (c.before == kInherited) {
            ASSERT_EQ(d.SaveState(), PDF_OK);
        }
        ASSERT_EQ(d.DrawSoftMaskImage(&mask), PDF_OK);
        const unsigned char* soft = d.m_pState->GetSoftMask();
        EXPECT_EQ(std::vector<int>(soft, soft + 8), c.soft);
        if (c.before == kInherited) {
            d.RestoreState();
            soft = d.m_pState->GetSoftMask();
            EXPECT_EQ(std::vector<int>(soft, soft + 8), std::vector<int>(8, 200));
        }
    }
}

// Colour images under Normal blending without group rules composite inline: with a soft mask
// (an image's own, or one in force from the page), a clip and a fill alpha, over opaque,
// translucent and clear backdrops, their pixels equal those of the device's compositing.
TEST(ImageTest, MaskedImagesCompositeAsTheDeviceDoes)
{
    enum { kNoSoftMask, kOwn, kPage };
    struct {
        const char* what;
        CPdfMatrix m;
        uint8_t alpha;
        bool circle;
        int soft;
    } cases[] = {
        {"one to one, own mask", {16, 0, 0, 12, 4, 6}, 255, false, kOwn},
        {"magnified 3 off the grid, own mask, clipped", {48.3f, 0, 0, 35.7f, 0.4f, 1.2f}, 255, true, kOwn},
        {"reduced, own mask, translucent", {8, 0, 0, 6, 3.5f, 20.5f}, 128, false, kOwn},
        {"rotated, own mask, translucent and clipped", {25, -10, 10, 25, 8, 12}, 200, true, kOwn},
        {"page mask, translucent and clipped", {36, 0, 0, 36, 2, 2}, 128, true, kPage},
        {"clip only", {36, 0, 0, 36, 2, 2}, 255, true, kNoSoftMask},
        {"fill alpha only", {30, 0, 0, 30, 5, 5}, 77, false, kNoSoftMask},
    };
    struct {
        const char* what;
        std::string space;
        int bpc;
    } kinds[] = {{"RGB bytes", "DeviceRGB", 8}, {"16-bit grey", "DeviceGray", 16}};
    const int w = 16, h = 12;
    STestImage mask("DeviceGray", w, h, 8, NoiseBytes(static_cast<size_t>(w) * h, 4));
    const std::vector<uint32_t> backdrop = MixedBackdrop(40 * 40);
    const std::vector<uint8_t> noise = NoiseBytes(backdrop.size(), 6);
    for (const auto& kind : kinds) {
        const int n = kind.space == "DeviceRGB" ? 3 : 1;
        STestImage image(kind.space, w, h, kind.bpc,
                         NoiseBytes(static_cast<size_t>(kind.bpc) * w * n / 8 * h, 8));
        ASSERT_EQ(image.status, PDF_OK);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
            SCanvas drawn(40, 40), composited(40, 40);
            for (SCanvas* canvas : {&drawn, &composited}) {
                canvas->pixels = backdrop;
                CPdfRasterDevice& d = canvas->device;
                PrepareComparedDevice(d, c.alpha, c.circle);
                if (c.soft == kPage) {
                    ASSERT_EQ(d.m_pState->AllocSoftMask(), PDF_OK);
                    memcpy(d.m_pState->GetSoftMask(), noise.data(), backdrop.size());
                    ASSERT_EQ(d.SaveState(), PDF_OK);
                }
                d.m_pState->Concat(c.m);
                if (c.soft == kOwn) {
                    ASSERT_EQ(d.DrawSoftMaskImage(&mask), PDF_OK);
                }
                if (canvas == &drawn) {
                    ASSERT_EQ(d.DrawImage(&image), PDF_OK);
                    continue;
                }
                CPdfMatrix N;
                CPdfImageSteps steps;
                ASSERT_TRUE(PdfImageWalk(d.m_pState->m_CTM, w, h, &N, &steps));
                CPdfUnitSquarePath square(&d);
                ASSERT_EQ(PdfWithColorReader<false>(&image,
                                                    [&](const auto& reader) {
                                                        auto target = PdfColorTargetOf(&d, reader);
                                                        EXPECT_TRUE(target.normal);
                                                        target.normal = false;
                                                        return d.PaintImageTarget(target, N);
                                                    }),
                          PDF_OK);
            }
            EXPECT_EQ(drawn.pixels, composited.pixels);
            EXPECT_GT(ChangedPixels(drawn, backdrop), 40u);
        }
    }
}

// An image's soft mask is 0 outside the image, where nothing drawn through it shows: the state's
// clip box narrows to the image and the mask is held for that box alone (an 8 x 8 mask on a
// 2000 x 2000 bitmap). A whole-bitmap mask asked for afterwards replaces it.
TEST(ImageTest, ImageSoftMasksHoldTheirBox)
{
    STestImage mask("DeviceGray", 8, 8, 8, NoiseBytes(64, 2));
    STestImage image("DeviceGray", 8, 8, 8, std::vector<uint8_t>(64, 0));
    SCanvas canvas(2000, 2000, 0);
    CPdfRasterDevice& d = canvas.device;
    d.m_pState->Concat(CPdfMatrix{8, 0, 0, -8, 1000, 1508});
    ASSERT_EQ(d.DrawSoftMaskImage(&mask), PDF_OK);
    const CPdfGraphicsState* s = d.m_pState;
    EXPECT_EQ(s->m_nClipX0, 1000 * 256);
    EXPECT_EQ(s->m_nClipX1, 1008 * 256);
    EXPECT_EQ(s->m_nClipY0, 1500 * 8);
    EXPECT_EQ(s->m_nClipY1, 1508 * 8);
    const unsigned char* soft = s->GetSoftMask();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(soft[(1500 + y) * 2000 + 1000 + x], mask.m_pData[y * 8 + x]);
    ASSERT_EQ(d.DrawImage(&image), PDF_OK);
    EXPECT_EQ(canvas.At(1001, 1500), static_cast<uint32_t>(mask.m_pData[1]) << 24);
    EXPECT_EQ(canvas.At(999, 1500), 0u);
    ASSERT_EQ(d.m_pState->AllocSoftMask(), PDF_OK);
    EXPECT_EQ(d.m_pState->GetSoftMask()[0], 0);
    memset(d.m_pState->GetSoftMask(), 255, canvas.pixels.size());
}

namespace {

std::string KeyArray(const std::vector<int32_t>& keys)
{
    std::string s = " /Mask [";
    for (int32_t k : keys)
        s += " " + std::to_string(k);
    return s + " ]";
}

}  // namespace

// Images of each depth and family, stencils, and images with /Mask keys (about a third of their
// samples keyed, where the page shows), against mutool's rendering of the same ASCIIHex image
// XObjects: at one sample per pixel and magnified 4 and 8 times on pixel boundaries exactly
// (mutool smooths twofold magnification, so none is compared). Magnified 3 times, reduced and
// rotated, plain images have their interiors within 8 and ink within 1 %. Keyed images are not
// compared reduced (a pixel is the mean of its kept samples at full alpha, where the peer
// weights by the kept share); magnified 3 times and rotated their interiors are within 2 and
// their ink within 3 %: we sample each pixel at its top-left corner, the peer at its centre, so
// where sample edges cut through pixels a pixel can take the neighbouring sample.
TEST(ImageTest, ImagesMatchMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    struct {
        std::string space;
        int bpc;
        std::vector<float> decode;
        std::vector<int32_t> keys;  // /Mask ranges
    } kinds[] = {
        {"DeviceGray", 1, {}, {}},  {"DeviceGray", 2, {}, {}},     {"DeviceGray", 4, {}, {}},
        {"DeviceGray", 8, {}, {}},  {"DeviceGray", 16, {}, {}},    {"DeviceGray", 8, {1, 0}, {}},
        {"DeviceGray", 4, {0, 0.5f}, {}}, {"DeviceRGB", 8, {}, {}}, {"DeviceRGB", 4, {}, {}},
        {"DeviceRGB", 16, {}, {}},  {"DeviceRGB", 8, {1, 0, 0, 1, 0.2f, 0.8f}, {}},
        {"Indexed 4", 2, {}, {}},   {"Indexed 16", 4, {}, {}},     {"Indexed 256", 8, {}, {}},
        {"Indexed 4", 2, {3, 0}, {}}, {"", 1, {}, {}},             {"", 1, {1, 0}, {}},
        {"DeviceGray", 1, {}, {1, 1}}, {"DeviceGray", 2, {}, {0, 0}}, {"DeviceGray", 4, {}, {3, 7}},
        {"DeviceGray", 8, {}, {0, 76}}, {"DeviceGray", 16, {}, {0, 19967}}, {"DeviceGray", 8, {1, 0}, {0, 76}},
        {"DeviceRGB", 4, {}, {0, 15, 4, 15, 0, 9}}, {"DeviceRGB", 8, {}, {0, 255, 0, 255, 0, 90}},
        {"DeviceRGB", 8, {1, 0, 0, 1, 0, 1}, {0, 200, 60, 255, 0, 255}},
        // The peer keys 16-bit samples by their high byte: bounds on its steps mean the same.
        {"DeviceRGB", 16, {}, {0, 65535, 19968, 65535, 0, 40191}}, {"Indexed 2", 1, {}, {0, 0}},
        // The peer compares the keys of palettes under 8 bits with the index scaled to 0..255
        // (index 1 of 2 bits as 85), so only a key of 0 means the same to both.
        {"Indexed 4", 2, {}, {0, 0}}, {"Indexed 16", 4, {}, {0, 0}}, {"Indexed 256", 8, {}, {0, 80}},
    };
    struct {
        const char* what;
        int w, h;  // samples
        const char* matrix;
        bool exact;
        bool plain, keyed;  // which images are compared there
    } placements[] = {
        {"one to one", 16, 12, "16 0 0 12 4 6", true, true, true},
        {"magnified 4", 6, 5, "24 0 0 20 1 2", true, true, true},
        {"magnified 8", 4, 3, "32 0 0 24 3 2", true, true, true},
        // A third is no multiple of 1/2048: the truncated steps put some sample edges one
        // pixel later than the peer's centre sampling does.
        {"magnified 3", 8, 6, "24 0 0 18 2 3", false, true, true},
        {"reduced", 64, 48, "20 0 0 15 3 4", false, true, false},
        {"rotated", 12, 10, "20.78 12 -10 17.32 18 2", false, true, true},
        {"rotated 30 at 4", 6, 5, "20.78 12 -10 17.32 18 2", false, false, true},
    };
    const int kW = 40, kH = 30;
    for (const auto& kind : kinds) {
        const bool bKeyed = !kind.keys.empty();
        for (const auto& place : placements) {
            if (!(bKeyed ? place.keyed : place.plain))
                continue;
            SCOPED_TRACE(kind.space + " " + std::to_string(kind.bpc) + " bits " + std::to_string(kind.decode.size()) +
                         " decode values " + std::to_string(kind.keys.size()) + " keys, " + place.what);
            const int n = kind.space == "DeviceRGB" ? 3 : 1;
            const size_t stride = (static_cast<size_t>(kind.bpc) * place.w * n + 7) / 8;
            const std::vector<uint8_t> samples = NoiseBytes(stride * place.h, kind.bpc * 31 + place.w);
            STestImage image(kind.space, place.w, place.h, kind.bpc, samples, kind.decode);
            ASSERT_EQ(image.status, PDF_OK);
            std::vector<int32_t> keys = kind.keys;
            if (bKeyed)
                image.m_pColorKeyRanges = reinterpret_cast<int32_t(*)[2]>(keys.data());
            std::string dictionary = ImageDictionary(kind.space, place.w, place.h, kind.bpc, kind.decode);
            if (bKeyed)
                dictionary += KeyArray(keys);
            const SImagePagePair pair = DrawImagePageBothWays(image, kW, kH, place.matrix, dictionary, samples);
            ASSERT_EQ(pair.status, PDF_OK);
            const SRgbImage& ours = pair.ours;
            const SRgbImage& peer = pair.peer;
            ASSERT_EQ(peer.width, ours.width);
            // The peer cuts 16-bit samples to their high byte, rounds decoded values where we
            // truncate, and its stencil coverage is off by one in places.
            const int tolerance = kind.bpc == 16 || !kind.decode.empty() || kind.space.empty() ? 1 : 0;
            if (place.exact) {
                EXPECT_LE(MaxChannelDifference(ours, peer), tolerance);
                continue;
            }
            SRasterComparison c = CompareRasters(ours, peer, bKeyed ? 2 : 8);
            if (bKeyed) {
                EXPECT_LE(c.interiorOff, c.interior / 100) << "of " << c.interior;
                EXPECT_LE(fabs(c.inkOurs - c.inkPeer), 0.03 * c.inkPeer) << c.inkOurs << " against " << c.inkPeer;
                continue;
            }
            EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior;
            // At a third the later sample edges move a whole row and column of pixels.
            const double share = std::string(place.what) == "magnified 3" ? 0.03 : (kind.space.empty() ? 0.015 : 0.01);
            EXPECT_LE(fabs(c.inkOurs - c.inkPeer), share * c.inkPeer) << c.inkOurs << " against " << c.inkPeer;
        }
    }
}

// An RGB image through its /SMask, drawn the way an image XObject with a soft mask is: the
// mask becomes the soft mask of a pushed state for that one image. Against mutool, as above.
TEST(ImageTest, SoftMaskedImagesMatchMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    const int kW = 40, kH = 30;
    struct {
        const char* what;
        int w, h;
        const char* matrix;
        bool exact;
    } placements[] = {{"one to one", 16, 12, "16 0 0 12 4 6", true},
                      {"magnified 4", 6, 5, "24 0 0 20 1 2", true},
                      {"rotated", 12, 10, "20.78 12 -10 17.32 18 2", false}};
    for (const auto& place : placements) {
        SCOPED_TRACE(place.what);
        const std::vector<uint8_t> rgb = NoiseBytes(static_cast<size_t>(place.w * place.h * 3), 7);
        const std::vector<uint8_t> alpha = NoiseBytes(static_cast<size_t>(place.w * place.h), 11);
        STestImage image("DeviceRGB", place.w, place.h, 8, rgb);
        STestImage mask("DeviceGray", place.w, place.h, 8, alpha);
        float m[6];
        sscanf(place.matrix, "%f %f %f %f %f %f", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
        int status = -1;
        SRgbImage ours = RenderOnDevice(kW, kH, 72, [&](CPdfRasterDevice* pDevice) {
            int s = CRasterScript("0.2 0.6 0.8 rg 0 0 40 15 re f").Run(pDevice);
            pDevice->m_pState->Concat(CPdfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
            if (s == PDF_OK)
                s = pDevice->SaveState();
            if (s == PDF_OK)
                s = pDevice->DrawSoftMaskImage(&mask);
            if (s == PDF_OK)
                s = pDevice->DrawImage(&image);
            pDevice->RestoreState();
            return s;
        }, &status);
        ASSERT_EQ(status, PDF_OK);
        const std::string data = AsciiHexData(alpha);
        const std::string smask = "<< " + ImageDictionary("DeviceGray", place.w, place.h, 8) +
                                  " /Filter /ASCIIHexDecode /Length " + std::to_string(data.size()) +
                                  " >>\nstream\n" + data + "\nendstream";
        const std::string pdf =
            ImagePagePdf(kW, kH, place.matrix, ImageDictionary("DeviceRGB", place.w, place.h, 8), rgb, smask);
        const std::string path = TempPath("smask.pdf");
        ASSERT_TRUE(WriteWholeFile(path, pdf));
        SRgbImage peer = RenderPdfWithMutool(path, 72);
        unlink(path.c_str());
        ASSERT_EQ(peer.width, ours.width);
        // Translucent samples: we truncate the blend where the peer rounds, within 2.
        SRasterComparison c = CompareRasters(ours, peer, place.exact ? 2 : 8);
        EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior;
        if (place.exact)
            EXPECT_LE(MaxChannelDifference(ours, peer), 2);
        else
            EXPECT_LE(fabs(c.inkOurs - c.inkPeer), 0.01 * c.inkPeer) << c.inkOurs << " against " << c.inkPeer;
    }
}

// Which painter an image goes to: a pixel source wins over the depth; a stencil that also
// has colour keys is a stencil; colour keys otherwise belong to the colour-keyed family.
TEST(ImageTest, DispatchByTheRecord)
{
    STestPixelSource source;
    source.width = 2;
    source.height = 1;
    source.pixels = {0xFF112233u, 0xFF445566u};
    STestImage jpx("DeviceGray", 2, 1, 8, {0, 0});
    jpx.m_pJPXFilter = &source;
    std::unique_ptr<SCanvas> canvas(DrawOneToOne(jpx));
    EXPECT_EQ(Row(*canvas, 0), (std::vector<uint32_t>{0xFF112233u, 0xFF445566u}));
    EXPECT_EQ(source.reads, 2);

    int32_t keys[1][2] = {{0, 10}};
    STestImage stencil("", 2, 1, 1, {0x40});
    stencil.m_pColorKeyRanges = keys;
    canvas.reset(DrawOneToOne(stencil));
    EXPECT_EQ(Row(*canvas, 0), (std::vector<uint32_t>{kBlack, kBlue}));

    STestImage keyed("DeviceGray", 2, 1, 8, {0, 200});
    keyed.m_pColorKeyRanges = keys;
    canvas.reset(DrawOneToOne(keyed));
    EXPECT_EQ(Row(*canvas, 0), (std::vector<uint32_t>{kBlue, 0xFFC8C8C8u}));
}

// Axis-aligned images over the cheap readers find their sample columns and rows once per column
// and row; their pixels are those of the general walk, here through a pixel source holding the
// same samples (colours, or mask values in the red byte), with the same keys applied.
TEST(ImageTest, AlignedImagesEqualTheGeneralWalk)
{
    struct {
        const char* what;
        std::string space;
        int bpc;
        std::vector<int32_t> keys;
    } kinds[] = {
        {"RGB bytes", "DeviceRGB", 8, {}},       {"keyed RGB bytes", "DeviceRGB", 8, {0, 255, 0, 255, 0, 90}},
        {"1-bit grey", "DeviceGray", 1, {}},      {"4-bit palette", "Indexed 16", 4, {}},
        {"8-bit grey", "DeviceGray", 8, {}},      {"stencil", "", 1, {}},
    };
    struct {
        const char* what;
        CPdfMatrix m;
        uint8_t alpha;
        bool circle;
    } placements[] = {
        {"one to one", {16, 0, 0, 12, 4, 6}, 255, false},
        {"magnified 3 off the grid", {48.3f, 0, 0, 35.7f, 0.4f, 1.2f}, 255, false},
        {"halved", {8, 0, 0, 6, 3.5f, 20.5f}, 255, false},
        {"reduced by 3", {5.1f, 0, 0, 3.9f, 2, 2}, 255, false},
        {"mirrored", {-30, 0, 0, 20, 35, 5}, 255, false},
        {"upside down", {30, 0, 0, -20, 5, 30}, 255, false},
        {"past every edge", {60, 0, 0, 50, -15, -8}, 255, false},
        {"translucent under a circle clip", {36, 0, 0, 36, 2, 2}, 128, true},
        {"magnified 4 on the grid", {64, 0, 0, 48, 4, 0}, 255, false},
        {"magnified 2.5 off the grid", {40, 0, 0, 30, 0.3f, 2.6f}, 255, false},
        {"magnified 2 under a circle clip", {32, 0, 0, 24, 3, 9}, 255, true},
        {"mirrored, magnified 3", {-48, 0, 0, 36, 44, 1}, 255, false},
    };
    const int w = 16, h = 12;
    for (const auto& kind : kinds) {
        const int n = kind.space == "DeviceRGB" ? 3 : 1;
        const std::vector<uint8_t> samples = NoiseBytes((static_cast<size_t>(kind.bpc) * w * n + 7) / 8 * h, 9);
        STestImage cheap(kind.space, w, h, kind.bpc, samples), general(kind.space, w, h, kind.bpc, samples);
        ASSERT_EQ(cheap.status, PDF_OK);
        std::vector<int32_t> keys = kind.keys;
        if (!keys.empty())
            cheap.m_pColorKeyRanges = general.m_pColorKeyRanges = reinterpret_cast<int32_t(*)[2]>(keys.data());
        STestPixelSource source;
        source.width = w;
        source.height = h;
        auto copy = [&](const auto& reader) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    source.pixels.push_back(cheap.m_bImageMask ? reader(x, y) << 16 : reader(x, y));
            return PDF_OK;
        };
        if (cheap.m_bImageMask)
            PdfWithMaskReader(&cheap, copy);
        else if (!keys.empty())
            PdfWithColorReader<true>(&cheap, copy);
        else
            PdfWithColorReader<false>(&cheap, copy);
        general.m_pJPXFilter = &source;
        for (const auto& place : placements) {
            SCOPED_TRACE(std::string(kind.what) + ", " + place.what);
            SCanvas aligned(40, 40, 0x80336699u), reference(40, 40, 0x80336699u);
            for (SCanvas* canvas : {&aligned, &reference}) {
                CPdfRasterDevice& d = canvas->device;
                PrepareComparedDevice(d, place.alpha, place.circle);
                d.m_pState->Concat(place.m);
                ASSERT_EQ(d.DrawImage(canvas == &aligned ? &cheap : &general), PDF_OK);
            }
            EXPECT_EQ(aligned.pixels, reference.pixels);
            size_t changed = 0;
            for (uint32_t p : aligned.pixels)
                changed += p != 0x80336699u;
            EXPECT_GT(changed, 15u);
        }
    }
}

#include "RasterTestUtil.h"
#include "TestImage.h"
#include "TestJpx.h"

#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "filters/PdfJPXFilter.h"
#include "raster/PdfImageSampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF0000FFu;

// Colour-key ranges held beside the record, {min, max} per component.
struct SKeys {
    std::vector<int32_t> values;
    int32_t empty[1][2] = {{0, 0}};

    void Attach(STestImage& image)
    {
        image.m_pColorKeyRanges = values.empty() ? empty : reinterpret_cast<int32_t(*)[2]>(values.data());
    }
};

// The CTM that maps the unit square onto the device rectangle (x0, y0) to (x1, y1) with the
// image's first row on top (the canvas has the identity page matrix, y down).
CPdfMatrix Onto(float x0, float y0, float x1, float y1)
{
    return CPdfMatrix{x1 - x0, 0, 0, y0 - y1, x0, y1};
}

// DrawColorKeyedImage the way DrawImage calls it, past the record check.
template <class TImage>
int DrawKeyedDirectly(SCanvas& canvas, TImage& image)
{
    CPdfMatrix N;
    CPdfImageSteps steps;
    if (!PdfImageWalk(canvas.device.m_pState->m_CTM, image.m_nWidth, image.m_nHeight, &N, &steps))
        return PDF_ERR_INVALID;
    CPdfUnitSquarePath square(&canvas.device);
    return square.Status() != PDF_OK ? square.Status() : canvas.device.DrawColorKeyedImage(&image, N);
}

// The keyed family's reader of the record at row 0, one colour per column asked for.
std::vector<uint32_t> KeyedReads(STestImage& image, const std::vector<int>& columns)
{
    std::vector<uint32_t> colours;
    const int status = PdfWithColorReader<true>(&image, [&](const auto& reader) {
        for (int x : columns)
            colours.push_back(reader(x, 0));
        return PDF_OK;
    });
    EXPECT_EQ(status, PDF_OK);
    return colours;
}

bool AllEqual(const SCanvas& canvas, uint32_t value)
{
    for (uint32_t p : canvas.pixels)
        if (p != value)
            return false;
    return true;
}

}  // namespace

// Depths without a reader give -999 and draw nothing; a pixel source is taken whatever the
// depth says (0 included); 0 components take the several-component reader, which keys every
// sample (there is nothing to compare), so nothing is painted.
TEST(ColorKeyTest, FormatByTheRecord)
{
    for (int bpc : {3, 5, 12, 32, 0}) {
        SCOPED_TRACE(bpc);
        STestImage image("DeviceGray", 2, 2, bpc, std::vector<uint8_t>(16, 0x55));
        SKeys keys{{0, 0}};
        keys.Attach(image);
        SCanvas canvas(4, 4, kBlue);
        canvas.device.m_pState->Concat(Onto(0, 0, 4, 4));
        EXPECT_EQ(canvas.device.DrawImage(&image), PDF_ERR_INVALID);
        EXPECT_EQ(DrawKeyedDirectly(canvas, image), PDF_ERR_INVALID);
        EXPECT_TRUE(AllEqual(canvas, kBlue));
    }
    for (int bpc : {8, 0}) {
        SCOPED_TRACE(bpc);
        STestPixelSource source;
        source.width = 2;
        source.height = 1;
        // The source answers 0 for the samples its own key removes.
        source.pixels = {0xFF112233u, 0};
        STestImage image("DeviceRGB", 2, 1, bpc, std::vector<uint8_t>(6, 0));
        image.m_pJPXFilter = &source;
        SKeys keys{{0, 0, 0, 0, 0, 0}};
        keys.Attach(image);
        SCanvas canvas(2, 1, kBlue);
        canvas.device.m_pState->Concat(Onto(0, 0, 2, 1));
        ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
        EXPECT_EQ(canvas.pixels, (std::vector<uint32_t>{0xFF112233u, kBlue}));
        EXPECT_EQ(source.reads, 2);
    }
    STestImage image("DeviceGray", 2, 1, 8, {0, 200});
    SKeys keys{{}};
    keys.Attach(image);
    image.m_nComponents = 0;
    SCanvas none(2, 1, kBlue);
    none.device.m_pState->Concat(Onto(0, 0, 2, 1));
    EXPECT_EQ(DrawKeyedDirectly(none, image), PDF_OK);
    EXPECT_TRUE(AllEqual(none, kBlue));
    // The same record with its one component is painted (the key [0 0] drops only the 0).
    image.m_nComponents = 1;
    SKeys one{{0, 0}};
    one.Attach(image);
    SCanvas painted(2, 1, kBlue);
    painted.device.m_pState->Concat(Onto(0, 0, 2, 1));
    EXPECT_EQ(DrawKeyedDirectly(painted, image), PDF_OK);
    EXPECT_EQ(painted.pixels, (std::vector<uint32_t>{kBlue, 0xFFC8C8C8u}));
}

// An axis-aligned image is painted over whole pixels: edges at 10.3, 20.6 and 5.2, 9.9 give
// columns 10 to 20 and rows 5 to 9, all fully covered. The same bounds on a skewed outline go
// through the area fill, whose first and last rows get 7 of their 8 sub-scanlines (coverage
// 1792, alpha 223). Negative edges round down: from -0.3 the image covers pixel 0 fully.
TEST(ColorKeyTest, AxisAlignedImagesRoundOutToPixels)
{
    STestImage image("DeviceGray", 1, 1, 8, {0});
    SKeys keys{{9, 9}};
    keys.Attach(image);
    SCanvas rect(32, 16, kWhite);
    rect.device.m_pState->Concat(Onto(10.3f, 5.2f, 20.6f, 9.9f));
    ASSERT_EQ(rect.device.DrawImage(&image), PDF_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(rect.At(x, y), x >= 10 && x <= 20 && y >= 5 && y <= 9 ? kBlack : kWhite) << x << "," << y;

    SCanvas area(32, 16, kWhite);
    area.device.m_pState->Concat(CPdfMatrix{10.3f, 0, 0.5f, -4.7f, 10.3f, 9.9f});
    ASSERT_EQ(area.device.DrawImage(&image), PDF_OK);
    EXPECT_EQ(area.At(15, 5), 0xFF202020u);
    EXPECT_EQ(area.At(15, 7), kBlack);
    EXPECT_EQ(area.At(15, 9), 0xFF202020u);
    EXPECT_EQ(area.At(15, 4), kWhite);
    EXPECT_EQ(area.At(15, 10), kWhite);

    SCanvas negative(4, 4, kWhite);
    negative.device.m_pState->Concat(Onto(-0.3f, -0.3f, 1.5f, 1.5f));
    ASSERT_EQ(negative.device.DrawImage(&image), PDF_OK);
    EXPECT_EQ(negative.At(0, 0), kBlack);
    EXPECT_EQ(negative.At(1, 1), kBlack);
    EXPECT_EQ(negative.At(2, 2), kWhite);
}

// A skip of k rows from column 0 lands on column 0 of the row k lower with the row's start
// position; one that ends on the row's end wraps to the next row.
TEST(ColorKeyTest, SamplerSkipsWholeRows)
{
    CPdfImageSampler<CPdfPaletteReader<8>, true, true, false> sampler{};
    sampler.width = 7;
    sampler.steps = CPdfImageSteps{100, 200, 3, 5, 11, 13};
    sampler.rowStartX = sampler.x = 100;
    sampler.rowStartY = sampler.y = 200;
    sampler.Skip(3 * 7);
    EXPECT_EQ(sampler.position, 21u);
    EXPECT_EQ(sampler.column, 0);
    EXPECT_EQ(sampler.x, 100 + 3 * 11);
    EXPECT_EQ(sampler.y, 200 + 3 * 13);
    EXPECT_EQ(sampler.x, sampler.rowStartX);
    sampler.Skip(4);
    EXPECT_EQ(sampler.x, 133 + 4 * 3);
    sampler.Skip(3);
    EXPECT_EQ(sampler.column, 0);
    EXPECT_EQ(sampler.x, 100 + 4 * 11);
    EXPECT_EQ(sampler.y, 200 + 4 * 13);
}

// How the kept samples of a pixel's grid become its colour.
TEST(ColorKeyTest, KeptSamplesAverage)
{
    struct {
        const char* what;
        int w, h;
        std::vector<uint8_t> rgb;
        std::vector<int32_t> keys;
        uint32_t pixel;
    } cases[] = {
        {"one sample per pixel, exact", 1, 1, {0x12, 0x34, 0x57}, {0, 0, 0, 0, 0, 0}, 0xFF123457u},
        {"uniform white halves to 254", 2, 2, std::vector<uint8_t>(12, 255), {0, 0, 0, 0, 0, 0}, 0xFFFEFEFEu},
        // Four copies of (0x11, 0x22, 0x33): odd channels lose their low bit.
        {"one kept of four", 2, 2, {0x11, 0x22, 0x33, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}, 0xFF102232u},
        // s0 s1 s2 s0: red (255, 0, 0, 255) gives 126, green (0, 255, 0, 0) and blue 63.
        {"three kept, the first twice", 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {9, 9, 9, 9, 9, 9},
         0xFF7E3F3Fu},
        {"all keyed", 2, 2, std::vector<uint8_t>(12, 9), {9, 9, 9, 9, 9, 9}, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage image("DeviceRGB", c.w, c.h, 8, c.rgb);
        SKeys keys{c.keys};
        keys.Attach(image);
        SCanvas canvas(1, 1, kBlue);
        canvas.device.m_pState->Concat(Onto(0, 0, 1, 1));
        ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
        EXPECT_EQ(canvas.pixels[0], c.pixel);
    }
}

// The coverage becomes alpha (coverage x 255) >> 11; a black sample over white shows it as
// 255 - alpha. The clip box cuts the pixel to h x v of its 256 x 8.
TEST(ColorKeyTest, CoverageBecomesAlpha)
{
    struct {
        int h, v;
        uint32_t pixel;
    } cases[] = {{256, 8, kBlack},      {128, 8, 0xFF808080u}, {9, 1, 0xFFFEFEFEu}, {8, 1, kWhite},
                 {1, 1, kWhite},        {4, 2, kWhite},        {0, 8, kWhite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h * c.v);
        STestImage image("DeviceGray", 1, 1, 8, {0});
        SKeys keys{{1, 1}};
        keys.Attach(image);
        SCanvas canvas(1, 1, kWhite);
        CPdfGraphicsState* s = canvas.device.m_pState;
        s->m_nClipX1 = c.h;
        s->m_nClipY1 = c.v;
        s->Concat(Onto(0, 0, 1, 1));
        ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
        EXPECT_EQ(canvas.pixels[0], c.pixel);
    }
}

// A clip byte of 0 rejects the pixel before any sample is read; the next pixel still reads
// its own sample.
TEST(ColorKeyTest, ClippedPixelsReadNothing)
{
    STestPixelSource source;
    source.width = 3;
    source.height = 1;
    source.pixels = {0xFF010101u, 0xFF020202u, 0xFF030303u};
    STestImage image("DeviceGray", 3, 1, 8, {0, 0, 0});
    image.m_pJPXFilter = &source;
    SKeys keys{{0, 0}};
    keys.Attach(image);
    SCanvas canvas(3, 1, kBlue);
    CPdfGraphicsState* s = canvas.device.m_pState;
    ASSERT_EQ(s->EnsureClipMask(), PDF_OK);
    s->m_pClipMask[1] = 0;
    s->Concat(Onto(0, 0, 3, 1));
    ASSERT_EQ(canvas.device.DrawImage(&image), PDF_OK);
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(canvas.pixels, (std::vector<uint32_t>{0xFF010101u, kBlue, 0xFF030303u}));
}

// The key compares the stored values, before /Decode, as unsigned numbers, every component
// inside its range for a sample to go; columns outside the image read its edge samples.
TEST(ColorKeyTest, KeysCompareStoredValues)
{
    struct {
        const char* what;
        std::string space;
        int w, bpc;
        std::vector<uint8_t> data;
        std::vector<float> decode;
        std::vector<int32_t> keys;
        std::vector<int> columns;
        std::vector<uint32_t> colours;
    } cases[] = {
        // Sample 9 of a 10-wide row is bit 6 of byte 1.
        {"1 bit, width 10", "DeviceGray", 10, 1, {0x00, 0x40}, {}, {0, 0}, {8, 9, 12, -3}, {0, kWhite, kWhite, 0}},
        {"2 bits", "DeviceGray", 4, 2, {0x1B}, {}, {1, 2}, {0, 1, 2, 3}, {kBlack, 0, 0, kWhite}},
        {"4 bits RGB", "DeviceRGB", 2, 4, {0x12, 0x3F, 0xFF}, {}, {1, 1, 2, 2, 3, 3}, {0, 1}, {0, kWhite}},
        // 0x00FF and 0x0200 stay, 0x0100 and 0x01FF go.
        {"16 bits", "DeviceGray", 4, 16, {0x00, 0xFF, 0x01, 0x00, 0x01, 0xFF, 0x02, 0x00}, {}, {256, 511},
         {0, 1, 2, 3}, {kBlack, 0, 0, 0xFF010101u}},
        {"16 bits [1 0] keeps its raw key", "DeviceGray", 2, 16, {0x00, 0x00, 0xFF, 0xFF}, {1, 0}, {0, 0}, {0, 1},
         {0, kBlack}},
        {"16 bits [1 0]", "DeviceGray", 2, 16, {0x00, 0x00, 0xFF, 0xFF}, {1, 0}, {1, 1}, {0, 1}, {kWhite, kBlack}},
        {"8 bits [1 0] keeps its raw key", "DeviceGray", 2, 8, {50, 200}, {1, 0}, {0, 76}, {0, 1}, {0, 0xFF373737u}},
        {"RGB, one component outside", "DeviceRGB", 2, 8, {5, 5, 5, 5, 5, 11}, {}, {0, 10, 0, 10, 0, 10}, {0, 1},
         {0, 0xFF05050Bu}},
        {"RGB decoded", "DeviceRGB", 2, 8, {5, 5, 5, 5, 5, 11}, {1, 0, 0, 1, 0, 1}, {0, 10, 0, 10, 0, 10}, {0, 1},
         {0, 0xFFFA050Bu}},
        {"16 bits RGB", "DeviceRGB", 1, 16, {1, 0, 1, 0, 1, 0}, {}, {256, 256, 256, 256, 0, 65535}, {0}, {0}},
        {"negative minimum keys nothing", "DeviceGray", 2, 8, {0, 255}, {}, {-1, 255}, {0, 1}, {kBlack, kWhite}},
        {"negative maximum has no upper bound", "DeviceGray", 2, 8, {0, 255}, {}, {0, -1}, {0, 1}, {0, 0}},
        {"reversed range keys nothing", "DeviceGray", 2, 8, {0, 255}, {}, {10, 0}, {0, 1}, {kBlack, kWhite}},
        {"range wider than the depth", "DeviceGray", 2, 4, {0xF0}, {}, {0, 1000}, {0, 1}, {0, 0}},
        {"Indexed, keys on the index", "Indexed 4", 4, 2, {0x1B}, {}, {1, 2}, {0, 1, 2, 3}, {kBlack, 0, 0, kWhite}},
        {"Indexed 8 bits", "Indexed 256", 3, 8, {0, 128, 255}, {}, {128, 128}, {0, 1, 2}, {kBlack, 0, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STestImage image(c.space, c.w, 1, c.bpc, c.data, c.decode);
        ASSERT_EQ(image.status, PDF_OK);
        SKeys keys{c.keys};
        keys.Attach(image);
        EXPECT_EQ(KeyedReads(image, c.columns), c.colours);
    }
}

// With a key that matches no sample, every reader and cache variant paints the plain
// family's picture bit for bit.
TEST(ColorKeyTest, KeyMatchingNothingPaintsThePlainPicture)
{
    struct {
        std::string space;
        int bpc;
        std::vector<float> decode;
    } kinds[] = {
        {"DeviceGray", 1, {}}, {"DeviceGray", 2, {}}, {"DeviceGray", 4, {}}, {"DeviceGray", 8, {}},
        {"DeviceGray", 16, {}}, {"DeviceRGB", 1, {}}, {"DeviceRGB", 2, {}}, {"DeviceRGB", 4, {}},
        {"DeviceRGB", 8, {}}, {"DeviceRGB", 8, {1, 0, 0, 1, 0.2f, 0.8f}}, {"DeviceRGB", 16, {}},
        {"DeviceCMYK", 8, {}}, {"Indexed 16", 4, {}}, {"pixel source", 8, {}},
    };
    const CPdfMatrix placements[] = {
        Onto(2, 3, 14, 11),                    // one to one: no grid, no cache
        Onto(1, 1, 49, 33),                    // magnified 4: both caches
        Onto(0, 0, 6, 4),                      // reduced 2: a 2 x 2 grid
        Onto(0, 0, 8, 5.333f),                 // 1.5 down: finer than the samples
        Onto(0, 0, 48, 4),                     // magnified across, reduced down
        Onto(0, 0, 3, 32),                     // reduced across, magnified down
        CPdfMatrix{20.78f, 12, -10, 17.32f, 18, 2},  // rotated
        CPdfMatrix{24, 0, 9, -16, 4, 20},      // skewed
    };
    for (const auto& kind : kinds) {
        const bool bSource = kind.space == "pixel source";
        const int n = kind.space == "DeviceRGB" || bSource ? 3 : (kind.space == "DeviceCMYK" ? 4 : 1);
        const int w = 12, h = 8;
        const std::vector<uint8_t> data = NoiseBytes((static_cast<size_t>(kind.bpc) * w * n + 7) / 8 * h, kind.bpc + n);
        STestImage image(bSource ? "DeviceRGB" : kind.space, w, h, kind.bpc, data, kind.decode);
        ASSERT_EQ(image.status, PDF_OK);
        STestPixelSource source;
        if (bSource) {
            source.width = w;
            source.height = h;
            for (size_t i = 0; i < static_cast<size_t>(w * h); ++i)
                source.pixels.push_back(0xFF000000u | data[3 * i] << 16 | data[3 * i + 1] << 8 | data[3 * i + 2]);
            image.m_pJPXFilter = &source;
        }
        SKeys keys;
        for (int c = 0; c < image.m_nComponents; ++c)
            keys.values.insert(keys.values.end(), 2, 1 << kind.bpc);
        for (size_t p = 0; p < sizeof placements / sizeof placements[0]; ++p) {
            SCOPED_TRACE(kind.space + " " + std::to_string(kind.bpc) + " bits, placement " + std::to_string(p));
            SCanvas plain(50, 40, kBlue), keyed(50, 40, kBlue);
            plain.device.m_pState->Concat(placements[p]);
            keyed.device.m_pState->Concat(placements[p]);
            image.m_pColorKeyRanges = nullptr;
            ASSERT_EQ(plain.device.DrawImage(&image), PDF_OK);
            keys.Attach(image);
            ASSERT_EQ(keyed.device.DrawImage(&image), PDF_OK);
            EXPECT_EQ(keyed.pixels, plain.pixels);
            EXPECT_FALSE(AllEqual(keyed, kBlue));
        }
    }
}

// The fast path's and the area fill's coverage, through the painters the sampler runs on.
TEST(ColorKeyTest, RectangleCoverage)
{
    struct {
        const char* what;
        int w, h;  // bitmap
        int cx0, cy0, cx1, cy1;  // clip box
        int x0, y0, x1, y1;  // rectangle
        std::vector<int> coverage;  // -1 where no pixel was painted
    } cases[] = {
        {"clip left at 300", 3, 2, 300, 0, 768, 16, 0, 0, 768, 16, {-1, 1696, 2048, -1, 1696, 2048}},
        {"inside one pixel", 3, 3, 300, 10, 310, 12, 0, 0, 768, 24, {-1, -1, -1, -1, 20, -1, -1, -1, -1}},
        {"one column, three rows", 3, 4, 300, 10, 310, 30, 0, 0, 768, 32,
         {-1, -1, -1, -1, 60, -1, -1, 80, -1, -1, 60, -1}},
        {"right and bottom on pixel edges", 3, 3, 0, 0, 768, 24, 256, 8, 512, 16, {-1, -1, -1, -1, 2048, -1, -1, -1, -1}},
        {"touching only", 3, 3, 0, 0, 768, 24, 256, 8, 256, 16, std::vector<int>(9, -1)},
        {"one pixel wide", 1, 3, 0, 0, 256, 24, 0, 4, 256, 20, {1024, 2048, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCanvas canvas(c.w, c.h);
        CPdfGraphicsState* s = canvas.device.m_pState;
        s->m_nClipX0 = c.cx0;
        s->m_nClipY0 = c.cy0;
        s->m_nClipX1 = c.cx1;
        s->m_nClipY1 = c.cy1;
        SCoverageCursor cursor(c.w, c.h);
        canvas.device.PaintRectangle(c.x0, c.y0, c.x1, c.y1, cursor);
        EXPECT_EQ(cursor.coverage, c.coverage);
    }
}

// Span sums of the area fill: within one column, across columns, ending on a pixel edge;
// bands that start or end inside a pixel row.
TEST(ColorKeyTest, AreaCoverage)
{
    struct {
        const char* what;
        int x0, x1;  // the span, 1/256 pixel
        int first, end;  // sub-scanlines
        int w, h;
        std::vector<int> coverage;
    } cases[] = {
        {"within one column", 3 * 256 + 10, 3 * 256 + 200, 0, 1, 5, 1, {-1, -1, -1, 190, -1}},
        {"2.5 to 5.25", 640, 1344, 0, 1, 7, 1, {-1, -1, 128, 256, 256, 64, -1}},
        {"ending at 5.0", 640, 1280, 0, 1, 7, 1, {-1, -1, 128, 256, 256, -1, -1}},
        {"band from 13", 0, 256, 13, 16, 1, 2, {-1, 768}},
        {"band to 42", 0, 256, 40, 42, 1, 6, {-1, -1, -1, -1, -1, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCanvas canvas(c.w, c.h);
        ASSERT_EQ(canvas.device.AllocCoverageRow(), PDF_OK);
        CPdfCrossingTable table;
        table.BeginPath(c.first, c.end, 0, c.w * 256);
        ASSERT_EQ(table.AddEdge(c.x0, c.first * 32, c.x0, c.end * 32), PDF_OK);
        ASSERT_EQ(table.AddEdge(c.x1, c.end * 32, c.x1, c.first * 32), PDF_OK);
        ASSERT_EQ(table.FillBand(c.first, c.end), PDF_OK);
        SCoverageCursor cursor(c.w, c.h);
        cursor.Skip(static_cast<size_t>(c.first >> 3) * static_cast<size_t>(c.w));
        canvas.device.PaintCoverageRows<1>(&table, cursor);
        EXPECT_EQ(cursor.coverage, c.coverage);
        for (int i = 0; i < 2 * c.w + 1; ++i)
            ASSERT_EQ(canvas.device.m_pCoverage[i], 0) << i;
    }
}

namespace {

// The record of a JPX image: its decoder hides the test record's pixel source.
struct SJpxImage : STestImage {
    using STestImage::STestImage;
    CPdfJPXFilter* m_pJPXFilter = nullptr;
};

}  // namespace

// A JPX image's decoder applies the image's keys itself (mutool does not key JPX images, so it
// is no peer here): the picture equals that of the same samples, as opj_decompress decodes them,
// keyed through the 8-bit reader, at one sample per pixel, magnified 4 times and rotated.
TEST(ColorKeyTest, JpxImagesKeyLikeTheirSamples)
{
    if (!OpenJpegToolsAvailable())
        GTEST_SKIP() << "the OpenJPEG tools are not installed";
    const int w = 12, h = 10;
    SPnmImage picture;
    picture.width = w;
    picture.height = h;
    picture.components = 3;
    picture.maxval = 255;
    const std::vector<uint8_t> noise = NoiseBytes(static_cast<size_t>(w * h * 3), 5);
    picture.samples.assign(noise.begin(), noise.end());
    const std::string jp2 = CompressWithOpenJpeg(picture, "jp2", "-n 2");
    ASSERT_FALSE(jp2.empty());
    const SPnmImage decoded = DecompressWithOpenJpeg(jp2, "jp2", 0, picture);
    ASSERT_EQ(decoded.width, w);
    CPdfFilter* pFilter = nullptr;
    ASSERT_EQ(CPdfFilter::Create("JPXDecode", nullptr, nullptr, &pFilter), PDF_OK);
    std::unique_ptr<CPdfFilter, void (*)(CPdfFilter*)> filter(pFilter, [](CPdfFilter* p) { p->Release(); });
    ASSERT_EQ(pFilter->PutData(reinterpret_cast<const unsigned char*>(jp2.data()), jp2.size(), true), PDF_OK);
    CPdfJPXFilter* pJpx = pFilter->AsJPXFilter();
    STestImage samples("DeviceRGB", w, h, 8, std::vector<uint8_t>(decoded.samples.begin(), decoded.samples.end()));
    ASSERT_EQ(pJpx->SetColorSpace(samples.m_pColorSpace, false, false), PDF_OK);
    ASSERT_EQ(pJpx->PrepareImage(CPdfMatrix{1000, 0, 0, 1000, 0, 0}), PDF_OK);
    SKeys keys{{0, 255, 0, 255, 0, 76}};
    ASSERT_EQ(pJpx->SetColorKeyMask(keys.values.data(), 6), PDF_OK);
    keys.Attach(samples);
    SJpxImage jpx("DeviceRGB", w, h, 8, {});
    jpx.m_pJPXFilter = pJpx;
    keys.Attach(jpx);
    for (const CPdfMatrix& m : {Onto(4, 6, 16, 16), Onto(5, 3, 53, 43), CPdfMatrix{20.78f, 12, -10, 17.32f, 30, 2}}) {
        SCOPED_TRACE(m.a);
        SCanvas ours(60, 50, kBlue), expected(60, 50, kBlue);
        ours.device.m_pState->Concat(m);
        expected.device.m_pState->Concat(m);
        ASSERT_EQ(ours.device.DrawImage(&jpx), PDF_OK);
        ASSERT_EQ(expected.device.DrawImage(&samples), PDF_OK);
        EXPECT_EQ(ours.pixels, expected.pixels);
        size_t kept = 0, shown = 0;
        for (uint32_t p : ours.pixels) {
            kept += p != kBlue;
            shown += p == kBlue;
        }
        EXPECT_GT(kept, 0u);
        EXPECT_GT(shown, 0u);
    }
}

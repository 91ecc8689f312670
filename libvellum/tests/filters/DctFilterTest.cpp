// DCT decoding of JPEGs made by cjpeg (and Ghostscript for CMYK), row for row against djpeg or
// libjpeg itself, in every chunking, and the decoder's failure paths.

#include "FaxDctTestUtil.h"
#include "JpegReference.h"
#include "TestCorpus.h"

#include "core/PdfErrors.h"
#include "filters/PdfCDTFilter.h"

#include <android_host/log_capture.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string>

using faxdct::Bytes;
using faxdct::Decoded;

namespace {

// A colour picture with smooth gradients, sharp edges and noise, as a binary PPM.
Bytes MakePpm(int width, int height)
{
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    unsigned seed = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            int noise = (int)((seed >> 16) % 32);
            bool square = ((x / 16) + (y / 16)) % 2 == 0;
            ppm.push_back((unsigned char)((x * 255 / width + noise) & 0xFF));
            ppm.push_back((unsigned char)(square ? 200 : 40));
            ppm.push_back((unsigned char)(127 + 120 * sin((x + y) / 9.0)));
        }
    }
    return ppm;
}

struct JpegFile {
    Bytes jpeg;
    faxdct::Pnm reference;  // djpeg's rows
};

// djpeg's rows of a JPEG (with its options); false when it cannot decode it.
bool Djpeg(const Bytes& jpeg, faxdct::Pnm* rows, const std::string& options = "")
{
    faxdct::TempDir dir;
    faxdct::WriteFile(dir.Path("a.jpg"), jpeg);
    return faxdct::Run("djpeg " + options + " -pnm -outfile '" + dir.Path("a.pnm") + "' '" + dir.Path("a.jpg") + "'") == 0 &&
           faxdct::ParsePnm(faxdct::ReadFile(dir.Path("a.pnm")), rows);
}

// cjpeg with `options` over a picture of the size, and djpeg's decoding of the result.
JpegFile MakeJpeg(const std::string& options, int width, int height)
{
    faxdct::TempDir dir;
    JpegFile file;
    faxdct::WriteFile(dir.Path("in.ppm"), MakePpm(width, height));
    if (faxdct::Run("cjpeg " + options + " -outfile '" + dir.Path("a.jpg") + "' '" + dir.Path("in.ppm") + "'") != 0)
        return file;
    file.jpeg = faxdct::ReadFile(dir.Path("a.jpg"));
    if (!Djpeg(file.jpeg, &file.reference))
        file.jpeg.clear();
    return file;
}

Decoded DecodeDct(const Bytes& data, size_t chunk, const SPdfDctParams& params = SPdfDctParams(),
                  size_t outputLimit = CPdfFilter::kDefaultOutputLimit)
{
    CPdfCDTFilter filter;
    Decoded out;
    out.status = filter.Init(params);
    filter.SetOutputLimit(outputLimit);
    if (out.status == PDF_OK)
        out = faxdct::Feed(filter, data, chunk);
    return out;
}

// What a filter prepared for a drawing hands out, and the scale it chose.
struct ScaledDecode {
    Decoded out;
    int scale = 0;
    int width = 0, height = 0;
};

ScaledDecode DecodeForDrawing(const Bytes& data, size_t chunk, const CPdfMatrix& m, int width, int height,
                              int components)
{
    CPdfCDTFilter filter;
    ScaledDecode r;
    r.out.status = filter.Init(SPdfDctParams());
    filter.PrepareImage(m, width, height, components);
    if (r.out.status == PDF_OK)
        r.out = faxdct::Feed(filter, data, chunk);
    r.scale = filter.GetScale();
    filter.GetOutputSize(&r.width, &r.height);
    return r;
}

bool HasJpegTrace(const android_host::LogCapture& log)
{
    for (const std::string& t : log.Texts("PdfTrace"))
        if (t.rfind("libJpeg: ", 0) == 0)
            return true;
    return false;
}

struct JpegCase {
    const char* name;
    const char* options;
    int width;
    int height;
};

class DctCjpegTest : public ::testing::TestWithParam<JpegCase> {};

TEST_P(DctCjpegTest, RowsEqualDjpegInAnyChunking)
{
    const JpegCase& c = GetParam();
    JpegFile file = MakeJpeg(c.options, c.width, c.height);
    ASSERT_FALSE(file.jpeg.empty()) << "cjpeg or djpeg failed";
    size_t rowBytes = (size_t)c.width * (size_t)file.reference.channels;
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)1000, (size_t)0}) {
        Decoded out = DecodeDct(file.jpeg, chunk);
        ASSERT_EQ(PDF_OK, out.status) << "chunk " << chunk;
        EXPECT_TRUE(file.reference.pixels == out.bytes) << "chunk " << chunk;
        for (size_t piece : out.pieces)
            EXPECT_EQ(0u, piece % rowBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cjpeg, DctCjpegTest,
    ::testing::Values(JpegCase{"Baseline", "-quality 85", 97, 61},
                      JpegCase{"Progressive", "-progressive", 97, 61},
                      JpegCase{"Grey", "-grayscale", 97, 61},
                      JpegCase{"GreyProgressive", "-grayscale -progressive", 50, 33},
                      JpegCase{"RestartEveryRow", "-restart 1", 97, 61},
                      JpegCase{"RestartEveryThreeBlocks", "-restart 3B -sample 1x1", 97, 61},
                      JpegCase{"Optimised", "-optimize -sample 2x1", 97, 61},
                      JpegCase{"Arithmetic", "-arithmetic", 97, 61},
                      // Progressive photos of this size need more than 1,000,000 bytes of
                      // decoder memory.
                      JpegCase{"LargeProgressive", "-progressive -quality 95", 700, 650}),
    [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

TEST(DctFilter, ProgressiveRowsComeOutOnceTheWholeImageHasArrived)
{
    JpegFile file = MakeJpeg("-progressive", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    Decoded out = DecodeDct(file.jpeg, 100);
    ASSERT_EQ(PDF_OK, out.status);
    ASSERT_EQ(1u, out.pieces.size());
    EXPECT_EQ(file.reference.pixels.size(), out.pieces[0]);
}

TEST(DctFilter, TruncatedJpegHandsOutItsCompleteRowsWithoutError)
{
    JpegFile file = MakeJpeg("-quality 90", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    Bytes truncated(file.jpeg.begin(), file.jpeg.begin() + (long)(file.jpeg.size() * 6 / 10));
    for (size_t chunk : {(size_t)1, (size_t)0}) {
        Decoded out = DecodeDct(truncated, chunk);
        ASSERT_EQ(PDF_OK, out.status);
        ASSERT_GT(out.bytes.size(), 0u);
        ASSERT_LT(out.bytes.size(), file.reference.pixels.size());
        EXPECT_EQ(0u, out.bytes.size() % (97 * 3));
        EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), file.reference.pixels.begin()));
    }
}

TEST(DctFilter, DataAfterTheEndOfImageIsIgnored)
{
    JpegFile file = MakeJpeg("-quality 75", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    Bytes padded = file.jpeg;
    for (int i = 0; i < 5000; ++i)
        padded.push_back((unsigned char)(i * 37));
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)1000, (size_t)0}) {
        Decoded out = DecodeDct(padded, chunk);
        ASSERT_EQ(PDF_OK, out.status);
        EXPECT_TRUE(file.reference.pixels == out.bytes);
    }
}

TEST(DctFilter, CorruptDataFailsAndKeepsFailing)
{
    JpegFile file = MakeJpeg("-quality 75", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    Bytes notJpeg = file.jpeg;
    notJpeg[1] = 0x00;  // no start-of-image marker
    Bytes badTable = file.jpeg;
    // The first quantisation table's index byte: 0x1F names table 15 of 16-bit precision.
    for (size_t i = 2; i + 4 < badTable.size(); ++i) {
        if (badTable[i] == 0xFF && badTable[i + 1] == 0xDB) {
            badTable[i + 4] = 0x1F;
            break;
        }
    }
    for (const Bytes& bad : {notJpeg, badTable}) {
        android_host::LogCapture log;
        CPdfCDTFilter filter;
        ASSERT_EQ(PDF_OK, filter.Init(SPdfDctParams()));
        EXPECT_EQ(PDF_ERR_INVALID, faxdct::Feed(filter, bad, 0).status);
        EXPECT_TRUE(HasJpegTrace(log));
        EXPECT_EQ(PDF_ERR_INVALID, filter.PutData(file.jpeg.data(), file.jpeg.size(), true));
    }
}

// A start-of-frame that claims a huge image is refused before libjpeg allocates for it.
TEST(DctFilter, ImagesBeyondTheBudgetOrOutputLimitAreRefused)
{
    JpegFile file = MakeJpeg("-progressive", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    Bytes huge = file.jpeg;
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC2 || huge[i + 1] == 0xC0)) {
            huge[i + 5] = huge[i + 7] = 0xFD;  // 65,000 x 65,000
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    }
    EXPECT_EQ(PDF_ERR_NO_MEMORY, DecodeDct(huge, 0).status);

    // A small budget bounds the decoder no lower than a stream's floor: small images decode,
    // huge ones still fail.
    SPdfDctParams tight;
    tight.nMemoryBudget = 100000;
    EXPECT_EQ(PDF_OK, DecodeDct(file.jpeg, 0, tight).status);
    EXPECT_EQ(PDF_ERR_NO_MEMORY, DecodeDct(huge, 0, tight).status);
    EXPECT_EQ(PDF_ERR_NO_MEMORY, DecodeDct(file.jpeg, 0, SPdfDctParams(), 97 * 61 * 3 - 1).status);
    EXPECT_EQ(PDF_OK, DecodeDct(file.jpeg, 0, SPdfDctParams(), 97 * 61 * 3).status);
}

// libjpeg goes back to the start of a block's data when it runs out, and a run of 0xFF bytes
// inside the entropy-coded data is read as one piece: one longer than the 64 KiB window can only
// be decoded when the window grows instead of handing libjpeg nothing.
TEST(DctFilter, BlockDataLargerThanTheWindowDecodes)
{
    JpegFile file = MakeJpeg("-quality 80", 97, 61);
    ASSERT_FALSE(file.jpeg.empty());
    size_t pos = 2;
    while (pos + 1 < file.jpeg.size() && !(file.jpeg[pos] == 0xFF && file.jpeg[pos + 1] == 0xDA))
        ++pos;
    while (pos + 1 < file.jpeg.size() && !(file.jpeg[pos] == 0xFF && file.jpeg[pos + 1] == 0x00))
        ++pos;
    ASSERT_LT(pos + 1, file.jpeg.size());
    Bytes jpeg = file.jpeg;
    jpeg.insert(jpeg.begin() + (long)pos, 100000, 0xFF);
    faxdct::Pnm reference;
    ASSERT_TRUE(Djpeg(jpeg, &reference));
    for (size_t chunk : {(size_t)1000, (size_t)0}) {
        Decoded out = DecodeDct(jpeg, chunk);
        ASSERT_EQ(PDF_OK, out.status) << "chunk " << chunk;
        EXPECT_TRUE(reference.pixels == out.bytes) << "chunk " << chunk;
    }
}

TEST(DctFilter, EmptyInputGivesNoOutput)
{
    Decoded out = DecodeDct(Bytes(), 0);
    EXPECT_EQ(PDF_OK, out.status);
    EXPECT_TRUE(out.bytes.empty());
}

// Ghostscript writes an Adobe CMYK JPEG; djpeg cannot show its rows, libjpeg itself can.
TEST(DctFilter, CmykJpegHandsOutFourComponentPixels)
{
    const int width = 45, height = 30;
    faxdct::TempDir dir;
    Bytes cmyk;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                cmyk.push_back((unsigned char)((x * 5 + y * 3 + c * 60) & 0xFF));
    faxdct::WriteFile(dir.Path("in.raw"), cmyk);
    std::string program = "/in (" + dir.Path("in.raw") + ") (r) file def\n/out (" + dir.Path("out.jpg") +
                          ") (w) file def\n/enc out << /Columns " + std::to_string(width) + " /Rows " +
                          std::to_string(height) +
                          " /Colors 4 /QFactor 0.1 >> /DCTEncode filter def\n"
                          "/buf 4096 string def\n"
                          "{ in buf readstring exch enc exch writestring not { exit } if } loop\n"
                          "enc closefile out closefile\n";
    faxdct::WriteFile(dir.Path("enc.ps"), Bytes(program.begin(), program.end()));
    ASSERT_EQ(0, faxdct::Run("gs -q -dNOSAFER -dBATCH -dNOPAUSE -dNODISPLAY '" + dir.Path("enc.ps") + "'"));
    Bytes jpeg = faxdct::ReadFile(dir.Path("out.jpg"));
    Bytes reference;
    int components = 0;
    ASSERT_TRUE(faxdct::JpegReferenceDecode(jpeg, &reference, &components));
    ASSERT_EQ(4, components);
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)0}) {
        Decoded out = DecodeDct(jpeg, chunk);
        ASSERT_EQ(PDF_OK, out.status);
        EXPECT_TRUE(reference == out.bytes);
    }
    // Close to what went in (Adobe CMYK JPEGs may store the values inverted).
    long error = 0, inverted = 0;
    for (size_t i = 0; i < cmyk.size(); ++i) {
        error += labs((long)cmyk[i] - reference[i]);
        inverted += labs((long)(255 - cmyk[i]) - reference[i]);
    }
    EXPECT_LT(std::min(error, inverted) / (long)cmyk.size(), 6);
}

// JPEG images of real PDFs from other producers, against djpeg on the same stream bytes.
TEST(DctFilter, CorpusImagesMatchDjpeg)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "djpeg");
    struct {
        const char* file;
        int object;
        size_t bytes;  // width x height x components from the image dictionary
    } images[] = {
        {"003-pdflatex-image/pdflatex-image.pdf", 1, 300 * 200 * 3},
        {"007-imagemagick-images/imagemagick-images.pdf", 56, 16 * 16 * 1},
    };
    for (const auto& image : images) {
        std::string pdf = CorpusPath(image.file);
        faxdct::TempDir dir;
        ASSERT_EQ(0, faxdct::Run("qpdf --show-object=" + std::to_string(image.object) + " --raw-stream-data '" +
                                 pdf + "' > '" + dir.Path("raw") + "'"));
        Bytes jpeg = faxdct::ReadFile(dir.Path("raw"));
        faxdct::Pnm reference;
        ASSERT_TRUE(Djpeg(jpeg, &reference)) << image.file;
        ASSERT_EQ(image.bytes, reference.pixels.size()) << image.file;
        for (size_t chunk : {(size_t)1, (size_t)0}) {
            Decoded out = DecodeDct(jpeg, chunk);
            ASSERT_EQ(PDF_OK, out.status) << image.file;
            EXPECT_TRUE(reference.pixels == out.bytes) << image.file;
        }
    }
}

}  // namespace

namespace {

TEST(DctFilter, ScaleKeepsASamplePerDevicePixelAlongEachEdge)
{
    const float nan = NAN, inf = INFINITY;
    struct {
        const char* name;
        CPdfMatrix m;
        int scale;
    } cases[] = {
        {"the page photo", {1500, 0, 0, 1125, 0, 0}, 2},
        {"exactly half", {2000, 0, 0, 1500, 0, 0}, 2},
        {"a pixel over half", {2001, 0, 0, 1500, 0, 0}, 1},
        {"a quarter", {1000, 0, 0, 750, 0, 0}, 4},
        {"an eighth", {500, 0, 0, 375, 0, 0}, 8},
        {"smaller than an eighth", {40, 0, 0, 30, 0, 0}, 8},
        {"full size", {4000, 0, 0, 3000, 0, 0}, 1},
        {"magnified", {8000, 0, 0, 6000, 0, 0}, 1},
        {"turned a quarter, a quarter of its size", {0, 1000, -750, 0, 0, 0}, 4},
        {"rotated 45 degrees at a quarter", {707.1f, 707.1f, -530.3f, 530.3f, 0, 0}, 4},
        {"narrow but full height", {500, 0, 0, 3000, 0, 0}, 1},
        {"stretched to the width of its height", {3000, 0, 0, 4000, 0, 0}, 1},
        {"not a number", {nan, 0, 0, 375, 0, 0}, 1},
        {"infinite", {500, 0, 0, inf, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scale, CPdfCDTFilter::ScaleFor(4000, 3000, c.m)) << c.name;
}

// The rows of a JPEG drawn minified are libjpeg's own scaled decoding, as djpeg -scale gives it,
// in any chunking; an image other than the one expected keeps its full size.
TEST(DctFilter, MinifiedDrawingsDecodeAtAReducedScale)
{
    const int w = 203, h = 125;
    for (const char* options : {"-quality 85", "-progressive", "-grayscale"}) {
        SCOPED_TRACE(options);
        JpegFile file = MakeJpeg(options, w, h);
        ASSERT_FALSE(file.jpeg.empty());
        const int n = file.reference.channels;
        struct {
            const char* name;
            CPdfMatrix m;
            int expectWidth, expectHeight, expectComponents;
            int scale;
        } cases[] = {
            {"full size", {w, 0, 0, h, 0, 0}, w, h, n, 1},
            {"half", {w / 2.0f, 0, 0, -h / 2.0f, 0, h / 2.0f}, w, h, n, 2},
            {"quarter", {w / 4.0f, 0, 0, h / 4.0f, 0, 0}, w, h, n, 4},
            {"eighth, mirrored", {-w / 8.0f, 0, 0, h / 8.0f, 0, 0}, w, h, n, 8},
            {"another width", {w / 8.0f, 0, 0, h / 8.0f, 0, 0}, w + 1, h, n, 1},
            {"another height", {w / 8.0f, 0, 0, h / 8.0f, 0, 0}, w, h - 1, n, 1},
            {"other components", {w / 8.0f, 0, 0, h / 8.0f, 0, 0}, w, h, 4 - n, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            faxdct::Pnm reference;
            ASSERT_TRUE(Djpeg(file.jpeg, &reference, "-scale 1/" + std::to_string(c.scale)));
            for (size_t chunk : {(size_t)1, (size_t)1000, (size_t)0}) {
                ScaledDecode r = DecodeForDrawing(file.jpeg, chunk, c.m, c.expectWidth, c.expectHeight,
                                                  c.expectComponents);
                ASSERT_EQ(PDF_OK, r.out.status) << "chunk " << chunk;
                EXPECT_EQ(c.scale, r.scale);
                EXPECT_EQ(reference.width, r.width);
                EXPECT_EQ(reference.height, r.height);
                EXPECT_EQ((w + c.scale - 1) / c.scale, r.width);
                EXPECT_TRUE(reference.pixels == r.out.bytes) << "chunk " << chunk;
            }
        }
    }
}

// A reduced scale changes neither what a truncated stream gives (its complete rows, no error)
// nor the refusal of a header that claims a huge image.
TEST(DctFilter, HostileJpegsKeepTheirStatusAtAReducedScale)
{
    const int w = 97, h = 61;
    JpegFile file = MakeJpeg("-quality 90", w, h);
    ASSERT_FALSE(file.jpeg.empty());
    faxdct::Pnm quarter;
    ASSERT_TRUE(Djpeg(file.jpeg, &quarter, "-scale 1/4"));
    const CPdfMatrix small = {w / 4.0f, 0, 0, h / 4.0f, 0, 0};
    Bytes truncated(file.jpeg.begin(), file.jpeg.begin() + (long)(file.jpeg.size() * 6 / 10));
    for (size_t chunk : {(size_t)1, (size_t)0}) {
        ScaledDecode r = DecodeForDrawing(truncated, chunk, small, w, h, 3);
        ASSERT_EQ(PDF_OK, r.out.status);
        EXPECT_EQ(4, r.scale);
        const size_t row = (size_t)quarter.width * 3;
        ASSERT_GT(r.out.bytes.size(), 0u);
        ASSERT_LT(r.out.bytes.size(), quarter.pixels.size());
        EXPECT_EQ(0u, r.out.bytes.size() % row);
        EXPECT_TRUE(std::equal(r.out.bytes.begin(), r.out.bytes.end(), quarter.pixels.begin()));
    }

    Bytes huge = file.jpeg;
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;  // 65,000 x 65,000
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    }
    // Its rows at an eighth would fit the output limit; the image at full size does not.
    const CPdfMatrix tiny = {100, 0, 0, 100, 0, 0};
    for (size_t chunk : {(size_t)1, (size_t)0})
        EXPECT_EQ(PDF_ERR_NO_MEMORY, DecodeForDrawing(huge, chunk, tiny, 65000, 65000, 3).out.status);
}

}  // namespace

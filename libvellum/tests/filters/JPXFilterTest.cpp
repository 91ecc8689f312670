/*
 * Checks the JPEG 2000 filter against the OpenJPEG command-line tools, which both make the input
 * files and decode them a second time for comparison. A synthetic picture is compressed, fed to a
 * filter in chunks, prepared for a drawing matrix that decides how many resolution levels to drop,
 * and then read pixel by pixel. The order matters: data first, then PrepareImage, then pixel
 * reads. The tests are skipped where the tools are not installed.
 */
#include "TestCorpus.h"
#include "TestJpx.h"
#include "TestPdfBuilder.h"
#include "TestPnm.h"

#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "filters/PdfJPXFilter.h"
#include "graphics/PdfColorSpace.h"

#include <gtest/gtest.h>

#include <openjpeg.h>

#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Smooth gradients with some edges: every resolution level has detail to lose.
SPnmImage MakePicture(int w, int h, int components, int maxval)
{
    // Samples are stored interleaved, row by row. At width 75 and maxval 255, x = 10, y = 0, c = 0
    // gives 10 * 255 / 75 = 34. The 8 x 8 block at the origin is inverted for c = 0, so its first
    // sample is 255 instead of 0.
    SPnmImage p;
    p.width = w;
    p.height = h;
    p.components = components;
    p.maxval = maxval;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                // The modulus keeps a sample within 0..maxval, since the two ramps together, and
                // the steeper ones of later components, run past maxval.
                long v = (static_cast<long>(x) * (c + 1) * maxval / w + static_cast<long>(y) * maxval / h) % (maxval + 1);
                if (((x / 8) + (y / 8) + c) % 3 == 0)
                    v = maxval - v;
                p.samples.push_back(static_cast<int>(v));
            }
    return p;
}

// Owns one filter and feeds it a whole file on construction. A test reads status first: it holds
// the result of Create or of the last PutData, and feeding stops at the first failure.
struct SFilter {
    CPdfFilter* pFilter = nullptr;
    // Another view of pFilter, valid only as long as that is; it is not released separately.
    CPdfJPXFilter* jpx = nullptr;
    int status = -1;
    explicit SFilter(const std::string& bytes, size_t nChunk = 1000)
    {
        status = CPdfFilter::Create("JPXDecode", nullptr, nullptr, &pFilter);
        if (status != PDF_OK)
            return;
        jpx = pFilter->AsJPXFilter();
        for (size_t i = 0; i < bytes.size() && status == PDF_OK; i += nChunk) {
            size_t n = bytes.size() - i < nChunk ? bytes.size() - i : nChunk;
            // The last argument tells the filter that the data ends here. 2500 bytes go in as
            // 1000, 1000 and 500, and only the third call has i + n reach the size.
            status = pFilter->PutData(reinterpret_cast<const unsigned char*>(bytes.data() + i), n,
                                      i + n >= bytes.size());
        }
    }
    ~SFilter()
    {
        if (pFilter)
            pFilter->Release();
    }
};

// The matrix that draws a w x h image at 1 / 2^f of its size.
CPdfMatrix Scaled(int w, int h, int f)
{
    // For 75 x 51 and f = 1 this is 37.5 x 25.5. The division is done in float, so an odd size
    // still gives an exact ratio of 2 and not one slightly above it.
    return {static_cast<float>(w) / (1 << f), 0, 0, static_cast<float>(h) / (1 << f), 0, 0};
}

}  // namespace

// Compares colours, not raw samples: the peer's components go through the filter's own colour
// space, so a difference points to the decoding or to the choice of factor.
TEST(JPXFilterTest, PixelsMatchOpenJpegAtEachReduceFactor)
{
    if (!OpenJpegToolsAvailable())
        GTEST_SKIP() << "opj_compress and opj_decompress are not installed";
    struct SCase {
        const char* name;
        int components, maxval;
        const char* extension;
        const char* options;
        // The largest factor is one less than the resolutions given by -n, as the last one cannot
        // be dropped: -n 6 allows 5, and -n 1 only 0.
        std::vector<int> factors;
        // The largest difference per 8-bit channel. Only the 16-bit case allows 1, because
        // reducing to 8 bits can round either way.
        int tolerance;
        int subsampling;
    };
    const std::vector<SCase> cases = {
        {"gray JP2", 1, 255, "jp2", "-n 3", {0, 1, 2}, 0, 1},
        {"RGB JP2", 3, 255, "jp2", "-n 6", {0, 2, 5}, 0, 1},
        {"RGB bare codestream", 3, 255, "j2k", "-n 4", {0, 1, 3}, 0, 1},
        {"four components", 4, 255, "jp2", "-n 2", {0, 1}, 0, 1},
        {"one resolution", 3, 255, "jp2", "-n 1", {0}, 0, 1},
        {"lossy RGB", 3, 255, "jp2", "-n 5 -r 20", {0, 2}, 0, 1},
        {"16-bit gray", 1, 65535, "jp2", "-n 3", {0, 1}, 1, 1},
        {"subsampled", 3, 255, "jp2", "-n 3 -s 2,2", {0, 1}, 0, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SPnmImage picture = MakePicture(75, 51, c.components, c.maxval);
        const std::string codestream = CompressWithOpenJpeg(picture, c.extension, c.options);
        ASSERT_FALSE(codestream.empty());
        for (int f : c.factors) {
            SCOPED_TRACE("factor " + std::to_string(f));
            SFilter filter(codestream);
            ASSERT_EQ(filter.status, PDF_OK);
            const int w = filter.jpx->GetWidth(), h = filter.jpx->GetHeight();
            ASSERT_EQ(filter.jpx->PrepareImage(Scaled(w, h, f)), PDF_OK);
            // Without this check a filter that decoded at another factor would be compared with
            // the wrong peer image.
            ASSERT_EQ(filter.jpx->GetDecodedFactor(), f);
            const SPnmImage peer = DecompressWithOpenJpeg(codestream, c.extension, f, picture);
            ASSERT_GT(peer.width, 0);
            CPdfColorSpace* pSpace = filter.jpx->GetColorSpaceInUse();
            ASSERT_NE(pSpace, nullptr);
            // An sRGB file of four components is drawn from its first three.
            const int nUsed = pSpace->GetComponentCount();
            ASSERT_EQ(nUsed, c.components == 4 ? 3 : c.components);
            int nOff = 0;
            // GetPixel takes full-size coordinates whatever the factor, while the peer image is
            // already reduced. At factor 2 without subsampling the step is 4, so peer column 18 is
            // read at x = 72; subsampling by 2 doubles the step.
            const int step = c.subsampling << f;
            for (int y = 0; y < peer.height; ++y)
                for (int x = 0; x < peer.width; ++x) {
                    // The expected colour: the peer's components through the same space.
                    for (int k = 0; k < nUsed; ++k) {
                        int v = peer.At(x, y, k);
                        // 16-bit samples are scaled down with truncation: 32768 * 255 / 65535
                        // gives 127.
                        pSpace->SetComponentByte(k, c.maxval > 255 ? static_cast<int>(int64_t(v) * 255 / 65535) : v);
                    }
                    const uint32_t expected = pSpace->GetARGB();
                    const uint32_t ours = filter.jpx->GetPixel(x * step, y * step);
                    for (int shift : {16, 8, 0}) {
                        int d = static_cast<int>((ours >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
                        if (d > c.tolerance || d < -c.tolerance) {
                            ++nOff;
                            // A pixel counts once, however many of its channels are off.
                            break;
                        }
                    }
                }
            EXPECT_EQ(nOff, 0);
        }
    }
}

// Covers the choice of the factor alone first, then what a filter already decoded at a factor
// answers for other sizes.
TEST(JPXFilterTest, ReduceFactorFollowsTheDrawnSize)
{
    if (!OpenJpegToolsAvailable())
        GTEST_SKIP() << "opj_compress is not installed";
    const std::string three = CompressWithOpenJpeg(MakePicture(256, 128, 1, 255), "jp2", "-n 3");
    const std::string six = CompressWithOpenJpeg(MakePicture(256, 128, 1, 255), "jp2", "-n 6");
    ASSERT_FALSE(three.empty());
    ASSERT_FALSE(six.empty());
    struct SCase {
        const char* name;
        const std::string* codestream;
        CPdfMatrix matrix;
        int factor;
    };
    // The expected factors fit the image's long side over the longer drawn side, rounded down to a
    // power of two: 256 / 200 stays at 0, and 256 / 64 = 4 gives 2. "stretched" gives 1 from 256 /
    // 128, although its other side shrinks eightfold. The number of levels is the cap: a sixteenth
    // would be 4, but three levels allow 2, and the singular matrix gets the 5 of six levels.
    const std::vector<SCase> cases = {
        {"full size", &six, {256, 0, 0, 128, 0, 0}, 0},
        {"larger", &six, {1024, 0, 0, 512, 0, 0}, 0},
        {"a little smaller", &six, {200, 0, 0, 100, 0, 0}, 0},
        {"half", &six, {128, 0, 0, 64, 0, 0}, 1},
        {"quarter", &six, {64, 0, 0, 32, 0, 0}, 2},
        {"quarter, flipped", &six, {64, 0, 0, -32, 0, 32}, 2},
        {"sixteenth with three levels", &three, {16, 0, 0, 8, 0, 0}, 2},
        // Turned by a quarter: the long side is drawn along the second axis.
        {"quarter turn", &six, {0, 32, -64, 0, 64, 0}, 2},
        {"stretched", &six, {0, 128, -16, 0, 16, 0}, 1},
        {"singular", &six, {0, 0, 0, 0, 0, 0}, 5},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SFilter filter(*c.codestream);
        ASSERT_EQ(filter.status, PDF_OK);
        EXPECT_EQ(filter.jpx->GetReduceFactor(c.matrix), c.factor);
    }
    SFilter filter(six);
    ASSERT_EQ(filter.jpx->PrepareImage({64, 0, 0, 32, 0, 0}), PDF_OK);
    EXPECT_FALSE(filter.jpx->NeedsRedecode({64, 0, 0, 32, 0, 0}));
    // A sixteenth would ask for factor 4, but the factor 2 held has more detail than that, so it
    // still serves. Only a finer factor than the one held, as on the next line, needs a new
    // decode.
    EXPECT_FALSE(filter.jpx->NeedsRedecode({16, 0, 0, 8, 0, 0}));
    EXPECT_TRUE(filter.jpx->NeedsRedecode({256, 0, 0, 128, 0, 0}));
    // The codestream is gone once decoded; what is held is the factor-2 components.
    EXPECT_EQ(filter.jpx->GetMemorySize(), 36u + 52u + 64u * 32u * 4u);
}

TEST(JPXFilterTest, ColorSpacesKeysAndRefusals)
{
    if (!OpenJpegToolsAvailable())
        GTEST_SKIP() << "opj_compress is not installed";
    const std::string rgb = CompressWithOpenJpeg(MakePicture(32, 16, 3, 255), "jp2", "-n 2");
    ASSERT_FALSE(rgb.empty());
    const CPdfMatrix full = {32, 0, 0, 16, 0, 0};
    {
        // A one-component /ColorSpace for three components: the image's own space.
        SFilter filter(rgb);
        CPdfColorSpace* pGray = nullptr;
        ASSERT_EQ(CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, "DeviceGray", &pGray), PDF_OK);
        // The mismatch is no error here: the call succeeds, and the space is passed over when the
        // image is prepared.
        ASSERT_EQ(filter.jpx->SetColorSpace(pGray, false, false), PDF_OK);
        ASSERT_EQ(filter.jpx->PrepareImage(full), PDF_OK);
        EXPECT_EQ(filter.jpx->GetColorSpaceInUse()->GetComponentCount(), 3);
        // The test still owns the colour space after handing it over, and frees it before the
        // filter goes.
        delete pGray;
    }
    {
        // Colour keys: a range around one sample's values leaves that sample out.
        SFilter filter(rgb);
        ASSERT_EQ(filter.jpx->PrepareImage(full), PDF_OK);
        const uint32_t c = filter.jpx->GetPixel(5, 3);
        // A masked pixel reads as 0, so the sample must not be 0 to begin with or the check below
        // would prove nothing.
        ASSERT_NE(c, 0u);
        // A minimum and a maximum for each component, here equal, so that just this one colour is
        // masked. Three components need six values, which is why a count of 4 is refused.
        const int32_t keys[6] = {int32_t((c >> 16) & 0xFF), int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF),
                                 int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF),         int32_t(c & 0xFF)};
        EXPECT_EQ(filter.jpx->SetColorKeyMask(keys, 4), PDF_ERR_INVALID);
        ASSERT_EQ(filter.jpx->SetColorKeyMask(keys, 6), PDF_OK);
        EXPECT_EQ(filter.jpx->GetPixel(5, 3), 0u);
        // No keys removes the mask, and the pixel has its colour again without another
        // PrepareImage.
        EXPECT_EQ(filter.jpx->SetColorKeyMask(nullptr, 0), PDF_OK);
        EXPECT_EQ(filter.jpx->GetPixel(5, 3), c);
        // Coordinates outside the image read its edge.
        EXPECT_EQ(filter.jpx->GetPixel(-7, -7), filter.jpx->GetPixel(0, 0));
        EXPECT_EQ(filter.jpx->GetPixel(1000, 1000), filter.jpx->GetPixel(31, 15));
        const unsigned char* pOut = nullptr;
        // Starts at 1 so that the 0 expected below must have been written by the refused call.
        size_t nOut = 1;
        EXPECT_EQ(filter.pFilter->GetOutput(&pOut, &nOut), PDF_ERR_INVALID);
        EXPECT_EQ(nOut, 0u);
    }
    {
        // Keys need a header first.
        CPdfFilter* pFilter = nullptr;
        ASSERT_EQ(CPdfFilter::Create("JPXDecode", nullptr, nullptr, &pFilter), PDF_OK);
        const int32_t keys[2] = {0, 0};
        EXPECT_EQ(pFilter->AsJPXFilter()->SetColorKeyMask(keys, 2), PDF_ERR_INVALID);
        EXPECT_EQ(pFilter->AsJPXFilter()->PrepareImage(full), PDF_ERR_INVALID);
        pFilter->Release();
    }
    // Truncated files fail cleanly (decoding is strict).
    for (size_t nKeep : {size_t(20), size_t(100), rgb.size() / 2, rgb.size() - 10}) {
        SCOPED_TRACE(nKeep);
        SFilter filter(rgb.substr(0, nKeep));
        if (filter.status == PDF_OK) {
            int status = filter.jpx->PrepareImage(full);
            if (status == PDF_OK)
                filter.jpx->GetPixel(31, 15);
            else
                EXPECT_EQ(status, PDF_ERR_FORMAT);
        } else {
            EXPECT_EQ(filter.status, PDF_ERR_FORMAT);
        }
    }
    SFilter garbage(std::string(300, 'x'));
    EXPECT_EQ(garbage.status, PDF_ERR_FORMAT);
}

TEST(JPXFilterTest, SyccBecomesRgb)
{
    if (!OpenJpegToolsAvailable())
        GTEST_SKIP() << "opj_compress and opj_decompress are not installed";
    // Luma at full size, chroma at half size both ways: opj_compress marks such a file sYCC.
    const int w = 40, h = 24;
    // Planar input: 960 luma bytes, then two planes of 20 x 12 = 240. Luma rises from 0 to 234
    // along a row. The first chroma plane falls from 152 to 108 down the rows while the second
    // rises from 104 to 148, so swapped planes would change the colours.
    std::string yuv;
    for (int i = 0; i < w * h; ++i)
        yuv += static_cast<char>((i % w) * 6);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < (w / 2) * (h / 2); ++i)
            yuv += static_cast<char>(128 + (k ? 1 : -1) * ((i / (w / 2)) * 4 - 24));
    const std::string input = TempPath("jpx-in.yuv"), output = TempPath("jpx-out.jp2");
    WriteWholeFile(input, yuv);
    int exitCode = -1;
    RunCommand("opj_compress -i '" + input + "' -o '" + output + "' -F 40,24,3,8,u@1x1:2x2:2x2 -n 2 >/dev/null 2>&1",
               &exitCode);
    const std::string codestream = ReadWholeFile(output);
    // Removed before the first assertion, which would leave the function and the files behind.
    unlink(input.c_str());
    unlink(output.c_str());
    ASSERT_EQ(exitCode, 0);
    SFilter filter(codestream);
    ASSERT_EQ(filter.status, PDF_OK);
    ASSERT_EQ(filter.jpx->PrepareImage(Scaled(w, h, 0)), PDF_OK);
    // PrepareImage converts the samples and relabels the image, so later readers see plain RGB.
    EXPECT_EQ(filter.jpx->GetImage()->color_space, OPJ_CLRSPC_SRGB);
    ASSERT_EQ(filter.jpx->GetColorSpaceInUse()->GetComponentCount(), 3);
    SPnmImage full;
    full.width = w;
    full.height = h;
    full.components = 3;
    const SPnmImage peer = DecompressWithOpenJpeg(codestream, "jp2", 0, full);
    ASSERT_EQ(peer.width, w);
    ASSERT_EQ(peer.components, 3);
    int nWorst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t ours = filter.jpx->GetPixel(x, y);
            for (int k = 0; k < 3; ++k) {
                const int d = abs(static_cast<int>((ours >> (16 - 8 * k)) & 0xFF) - peer.At(x, y, k));
                nWorst = d > nWorst ? d : nWorst;
            }
        }
    // Both sides convert from sYCC on their own, so a channel may differ by a little rounding.
    EXPECT_LE(nWorst, 2);
}

#include "RasterScript.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestHex.h"
#include "TestImage.h"
#include "TestPageRender.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestPnm.h"
#include "TestRevisions.h"
#include "TestEditSession.h"
#include "TestTool.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfXObjectCache.h"
#include "graphics/PdfXObjectImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The sample grid of every drawn test image.
const int kW = 7, kH = 5;

std::string Noise(size_t n, unsigned seed)
{
    const std::vector<uint8_t> bytes = NoiseBytes(n, seed);
    return std::string(bytes.begin(), bytes.end());
}

// Sample bytes for kW x kH samples of n components at bpc bits.
std::string Samples(int bpc, int n, unsigned seed)
{
    return Noise((static_cast<size_t>(bpc) * kW * n + 7) / 8 * kH, seed);
}

std::string ImageObject(const std::string& entries, const std::string& samples)
{
    return StreamObject(FlateEncode(samples), "/Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                                                  " /Height " + std::to_string(kH) + " /Filter /FlateDecode " + entries);
}

// A page of kW x kH blocks of s x s points: half of it green, then a red fill colour (for
// stencils) and the image /Im (object 5) over the whole page, or the inline image given.
// Further objects from 6 on.
std::string ImagePage(int s, const std::string& image, const std::vector<std::string>& extra,
                      const std::string& inlineImage = "")
{
    const std::string w = std::to_string(kW * s), h = std::to_string(kH * s);
    const std::string draw = inlineImage.empty() ? "/Im Do" : inlineImage;
    std::vector<std::string> objects = {
        StreamObject("0.2 0.7 0.3 rg 0 0 " + w + " " + std::to_string(kH * s / 2) + " re f 0.8 0.2 0.4 rg q " + w +
                     " 0 0 " + h + " 0 0 cm " + draw + " Q"),
        image.empty() ? "null" : image};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return OnePagePdf("/MediaBox [0 0 " + w + " " + h + "] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
                      objects);
}

struct SDrawCase {
    std::string name;
    std::string pdf;        // at the scale of the case
    int tolerance;          // per channel, in block interiors
    std::string reference = "";  // drawn by us as the peer's picture; mutool draws pdf when empty
};

// Our page and the peer's at 72 dpi: every block interior within the tolerance.
void ExpectLikePeer(const SDrawCase& c)
{
    SCOPED_TRACE(c.name);
    SRasterComparison cmp;
    if (c.reference.empty()) {
        cmp = ComparePageWithMutool(c.pdf, 72, c.tolerance);
    } else {
        int status = -1, referenceStatus = -1;
        SRgbImage ours = RenderPdfPage(c.pdf, 72, &status), peer = RenderPdfPage(c.reference, 72, &referenceStatus);
        ASSERT_EQ(status, PDF_OK);
        ASSERT_EQ(referenceStatus, PDF_OK);
        ASSERT_EQ(ours.width, peer.width);
        ASSERT_EQ(ours.height, peer.height);
        cmp = CompareRasters(ours, peer, c.tolerance);
    }
    // A fifth of each block is interior at 4 pixels a sample, more above.
    EXPECT_GE(cmp.interior, kW * kH * 4);
    EXPECT_EQ(cmp.interiorOff, 0);
}

// The page of ImagePage with the image's samples painted as s x s squares by the colour
// operator ("k", or "sc" in the space /CS0 of the resources), the operands of a sample from
// its bytes.
std::string SquaresPage(int s, const std::string& samples, int n, const std::string& op, const std::string& resources,
                        const std::function<std::string(const unsigned char*)>& operands)
{
    std::string content = "0.2 0.7 0.3 rg 0 0 " + std::to_string(kW * s) + " " + std::to_string(kH * s / 2) + " re f ";
    if (op == "sc")
        content += "/CS0 cs ";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const unsigned char* v = reinterpret_cast<const unsigned char*>(samples.data()) + (y * kW + x) * n;
            content += operands(v) + " " + op + " " + std::to_string(x * s) + " " + std::to_string((kH - 1 - y) * s) +
                       " " + std::to_string(s) + " " + std::to_string(s) + " re f ";
        }
    return OnePagePdf("/MediaBox [0 0 " + std::to_string(kW * s) + " " + std::to_string(kH * s) +
                          "] /Contents 4 0 R /Resources << " + resources + " >>",
                      {StreamObject(content)});
}

std::string Fraction(int v)
{
    return std::to_string(v / 255.0);
}

// A Lab sample on its component's range as the image's decode table holds it: in whole
// units.
std::string LabValue(int v, int low, int high)
{
    return std::to_string(v * (high - low) / 255 + low);
}

std::string Palette(int nEntries, unsigned seed)
{
    return "[/Indexed /DeviceRGB " + std::to_string(nEntries - 1) + " <" + LowerHex(Noise(3 * nEntries, seed)) + ">]";
}

// Samples per block of the JPEG pictures drawn minified: whole 16 x 16 blocks of the coder, so
// that each block of the picture decodes flat.
const int kJpegBlock = 64;

// cjpeg's JPEG of kW x kH flat blocks of kJpegBlock samples, in RGB or grey; empty when it fails.
std::string BlockJpeg(bool bGray)
{
    const int w = kW * kJpegBlock, h = kH * kJpegBlock;
    std::string pnm = std::string(bGray ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = x / kJpegBlock, by = y / kJpegBlock;
            if (bGray) {
                pnm += static_cast<char>(40 + bx * 25 + by * 12);
                continue;
            }
            pnm += static_cast<char>(bx * 36);
            pnm += static_cast<char>(by * 60);
            pnm += static_cast<char>(200 - bx * 20);
        }
    const std::string input = WriteTempFile("image-draw-blocks.pnm", pnm);
    const std::string jpeg = TempPath("image-draw-blocks.jpg");
    int exitCode = -1;
    RunCommand("cjpeg -quality 95 " + std::string(bGray ? "-grayscale " : "") + "-outfile '" + jpeg + "' '" + input + "'",
               &exitCode);
    const std::string bytes = exitCode == 0 ? ReadWholeFile(jpeg) : std::string();
    unlink(input.c_str());
    unlink(jpeg.c_str());
    return bytes;
}

std::string BlockJpegObject(const std::string& jpeg, const std::string& entries)
{
    return StreamObject(jpeg, "/Type /XObject /Subtype /Image /Width " + std::to_string(kW * kJpegBlock) +
                                  " /Height " + std::to_string(kH * kJpegBlock) +
                                  " /BitsPerComponent 8 /Filter /DCTDecode " + entries);
}

}  // namespace

TEST(XObjectImageDrawTest, ImagesMatchMutoolAtIntegerScales)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    struct SImageCase {
        const char* name;
        std::string entries;
        int bpc, components;
        std::vector<std::string> extra;
        int tolerance;
    };
    const std::string smask = ImageObject("/BitsPerComponent 8 /ColorSpace /DeviceGray", Samples(8, 1, 77));
    const std::string stencil = ImageObject("/ImageMask true", Samples(1, 1, 78));
    const std::vector<SImageCase> images = {
        {"gray 1", "/BitsPerComponent 1 /ColorSpace /DeviceGray", 1, 1, {}, 1},
        {"gray 2", "/BitsPerComponent 2 /ColorSpace /DeviceGray", 2, 1, {}, 1},
        {"gray 4", "/BitsPerComponent 4 /ColorSpace /DeviceGray", 4, 1, {}, 1},
        {"gray 8", "/BitsPerComponent 8 /ColorSpace /DeviceGray", 8, 1, {}, 1},
        {"gray 16", "/BitsPerComponent 16 /ColorSpace /DeviceGray", 16, 1, {}, 1},
        {"gray 4 inverted", "/BitsPerComponent 4 /ColorSpace /DeviceGray /Decode [1 0]", 4, 1, {}, 1},
        {"RGB 4 with Decode", "/BitsPerComponent 4 /ColorSpace /DeviceRGB /Decode [1 0 0 1 0.2 0.8]", 4, 3, {}, 1},
        {"RGB 8", "/BitsPerComponent 8 /ColorSpace /DeviceRGB", 8, 3, {}, 1},
        {"RGB 16", "/BitsPerComponent 16 /ColorSpace /DeviceRGB", 16, 3, {}, 1},
        {"palette 2", "/BitsPerComponent 2 /ColorSpace " + Palette(4, 5), 2, 1, {}, 1},
        {"palette 8", "/BitsPerComponent 8 /ColorSpace " + Palette(256, 6), 8, 1, {}, 1},
        {"stencil", "/ImageMask true", 1, 1, {}, 1},
        {"stencil inverted", "/ImageMask true /Decode [1 0]", 1, 1, {}, 1},
        {"RGB through a soft mask", "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", 8, 3, {smask}, 2},
        {"RGB through a stencil mask", "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 6 0 R", 8, 3, {stencil}, 1},
    };
    for (int s : {4, 8}) {
        for (size_t i = 0; i < images.size(); ++i) {
            const SImageCase& c = images[i];
            const std::string image = ImageObject(c.entries, Samples(c.bpc, c.components, static_cast<unsigned>(i)));
            ExpectLikePeer({std::string(c.name) + " at " + std::to_string(s) + "x", ImagePage(s, image, c.extra),
                              c.tolerance});
        }
        // Inline images, with abbreviations and hexadecimal data.
        const std::string rgb = "BI /W 7 /H 5 /BPC 8 /CS /RGB /F /AHx ID " + LowerHex(Samples(8, 3, 90)) + "> EI";
        const std::string mask = "BI /W 7 /H 5 /IM true /F /AHx ID " + LowerHex(Samples(1, 1, 91)) + "> EI";
        const std::string indexed = "BI /W 7 /H 5 /BPC 4 /CS [/I /RGB 15 <" + LowerHex(Noise(48, 92)) +
                                    ">] /F [/AHx /Fl] ID " + LowerHex(FlateEncode(Samples(4, 1, 93))) + "> EI";
        ExpectLikePeer({"inline RGB", ImagePage(s, "", {}, rgb), 1});
        ExpectLikePeer({"inline stencil", ImagePage(s, "", {}, mask), 1});
        ExpectLikePeer({"inline palette through Flate", ImagePage(s, "", {}, indexed), 1});
    }
}

TEST(XObjectImageDrawTest, CalibratedImagesMatchTheirSamplesAsFills)
{
    // Converted as fill colours are (which their own tests compare with peers that convert
    // as we do); mutool leaves these spaces uncalibrated.
    const std::string lab = "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]";
    for (int s : {4, 8}) {
        const std::string cmyk = Samples(8, 4, 40), labSamples = Samples(8, 3, 41);
        ExpectLikePeer({"CMYK at " + std::to_string(s),
                        ImagePage(s, ImageObject("/BitsPerComponent 8 /ColorSpace /DeviceCMYK", cmyk), {}), 1,
                        SquaresPage(s, cmyk, 4, "k", "", [](const unsigned char* v) {
                            return Fraction(v[0]) + " " + Fraction(v[1]) + " " + Fraction(v[2]) + " " + Fraction(v[3]);
                        })});
        ExpectLikePeer({"Lab at " + std::to_string(s),
                        ImagePage(s, ImageObject("/BitsPerComponent 8 /ColorSpace " + lab, labSamples), {}), 1,
                        SquaresPage(s, labSamples, 3, "sc", "/ColorSpace << /CS0 " + lab + " >>",
                                    [](const unsigned char* v) {
                                        return LabValue(v[0], 0, 100) + " " + LabValue(v[1], -100, 100) + " " +
                                               LabValue(v[2], -100, 100);
                                    })});
    }
}


TEST(XObjectImageDrawTest, CompressedImagesMatchTheirPeers)
{
    SKIP_WITHOUT_TOOLS("mutool", "cjpeg", "opj_compress", "opj_decompress");
    // A smooth picture, so that the lossy coders keep its blocks apart.
    std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            ppm += static_cast<char>(x * 36);
            ppm += static_cast<char>(y * 60);
            ppm += static_cast<char>(200 - x * 20);
        }
    const std::string input = WriteTempFile("image-draw.ppm", ppm);
    const std::string jpeg = TempPath("image-draw.jpg"), jp2 = TempPath("image-draw.jp2");
    const std::string decoded = TempPath("image-draw-jp2.ppm");
    int exitJpeg = -1, exitJp2 = -1, exitDecoded = -1;
    RunCommand("cjpeg -quality 95 -outfile '" + jpeg + "' '" + input + "'", &exitJpeg);
    RunCommand("opj_compress -i '" + input + "' -o '" + jp2 + "' -n 2 -r 20 >/dev/null 2>&1", &exitJp2);
    RunCommand("opj_decompress -i '" + jp2 + "' -o '" + decoded + "' >/dev/null 2>&1", &exitDecoded);
    const std::string dct = ReadWholeFile(jpeg), jpx = ReadWholeFile(jp2);
    const SPnmImage samples = ReadPnm(ReadWholeFile(decoded));
    for (const std::string& file : {input, jpeg, jp2, decoded})
        unlink(file.c_str());
    ASSERT_EQ(exitJpeg, 0);
    ASSERT_EQ(exitJp2, 0);
    ASSERT_EQ(exitDecoded, 0);
    ASSERT_EQ(samples.width, kW);
    ASSERT_EQ(samples.components, 3);
    const std::string size = "/Type /XObject /Subtype /Image /Width 7 /Height 5 ";
    const std::string raw(samples.samples.begin(), samples.samples.end());
    for (int s : {4, 8}) {
        const std::string scale = " at " + std::to_string(s);
        ExpectLikePeer({"DCT" + scale,
                        ImagePage(s, StreamObject(dct, size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode"), {}),
                        1});
        // mutool smooths JPEG 2000 images: the peer is OpenJPEG's own decode, drawn as samples.
        ExpectLikePeer({"JPX" + scale, ImagePage(s, StreamObject(jpx, size + "/Filter /JPXDecode"), {}), 0,
                        ImagePage(s, ImageObject("/BitsPerComponent 8 /ColorSpace /DeviceRGB", raw), {})});
    }
}

// JPEGs drawn at an eighth, a quarter and half their size (decoded at those scales) and at full
// size look as mutool draws them, alone and through a JPEG soft mask.
TEST(XObjectImageDrawTest, MinifiedJpegsMatchMutool)
{
    SKIP_WITHOUT_TOOLS("mutool", "cjpeg");
    const std::string rgb = BlockJpeg(false), gray = BlockJpeg(true);
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(gray.empty());
    for (int s : {kJpegBlock / 8, kJpegBlock / 4, kJpegBlock / 2, kJpegBlock}) {
        const std::string scale = " at 1/" + std::to_string(kJpegBlock / s);
        ExpectLikePeer({"RGB" + scale, ImagePage(s, BlockJpegObject(rgb, "/ColorSpace /DeviceRGB"), {}), 1});
        ExpectLikePeer({"gray" + scale, ImagePage(s, BlockJpegObject(gray, "/ColorSpace /DeviceGray"), {}), 1});
        ExpectLikePeer({"RGB through a JPEG soft mask" + scale,
                        ImagePage(s, BlockJpegObject(rgb, "/ColorSpace /DeviceRGB /SMask 6 0 R"),
                                  {BlockJpegObject(gray, "/ColorSpace /DeviceGray")}),
                        2});
    }
}

// A JPEG is decoded at the scale its drawing needs and again, finer, when a later drawing needs
// more samples; a coarser drawing draws what is held.
TEST(XObjectImageDrawTest, MinifiedJpegsAreDecodedAtTheScaleTheDrawingNeeds)
{
    SKIP_WITHOUT_TOOLS("cjpeg");
    const std::string rgb = BlockJpeg(false);
    ASSERT_FALSE(rgb.empty());
    // The page's kW x kH points go onto a square bitmap: the image's 448 x 320 samples onto
    // size x size pixels.
    const std::string pdf = ImagePage(1, BlockJpegObject(rgb, "/ColorSpace /DeviceRGB"), {});
    CTestEditSession session(pdf, "image-jpeg-scale");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfXObjectCache* pCache = session.Document()->GetXObjectCache();
    struct SCase {
        int size;
        int scale, width, height;  // of the samples held after the drawing
    } cases[] = {
        {40, 8, 56, 40}, {160, 2, 224, 160}, {40, 2, 224, 160}, {80, 2, 224, 160}, {200, 1, 448, 320}, {40, 1, 448, 320},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("drawn " + std::to_string(c.size));
        SPageRender r = RenderTestPage(session.Document(), 0, 1, false, c.size, 0xFFFFFFFF);
        ASSERT_EQ(r.status, PDF_OK);
        EXPECT_TRUE(r.warnings.empty());
        CPdfXObjectStream::CDataHandler* pHandler = pCache->Find(5, 0);
        ASSERT_NE(pHandler, nullptr);
        ASSERT_TRUE(pHandler->IsImage());
        const CPdfXObjectImageBase* pImage = static_cast<CPdfXObjectImageBase*>(pHandler);
        EXPECT_EQ(pImage->m_nScale, c.scale);
        EXPECT_EQ(pImage->m_nWidth, c.width);
        EXPECT_EQ(pImage->m_nHeight, c.height);
        EXPECT_EQ(pImage->GetMemorySize(), uint64_t(c.width) * c.height * 3);
        // The top-left block's colour at every scale.
        EXPECT_EQ(r.At(c.size / 14, c.size / 10) & 0xFFFFFF, 0x0000C8u);
        pCache->Release(pHandler);
    }
}

TEST(XObjectImageDrawTest, CacheKeepsDecodedImagesUntilTheDocumentChanges)
{
    // Pages 1 and 2 draw image 7; image 8 on page 1 and image 9 on page 2 share the soft
    // mask 10.
    const std::string red("\xFF\x00\x00", 3), green("\x00\xFF\x00", 3);
    auto rgb = [](const std::string& entries, const std::string& data) {
        return StreamObject(data, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB " + entries);
    };
    const std::string resources = "/Resources << /XObject << /A 7 0 R /B 8 0 R /C 9 0 R >> >>";
    const std::string pdf = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R " + resources + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R " + resources + " >>",
        StreamObject("q 5 0 0 10 0 0 cm /A Do Q q 5 0 0 10 5 0 cm /B Do Q"),
        StreamObject("q 5 0 0 10 0 0 cm /A Do Q q 5 0 0 10 5 0 cm /C Do Q"),
        rgb("", red),
        rgb("/SMask 10 0 R", std::string("\x00\x00\xFF", 3)),
        rgb("/SMask 10 0 R", green),
        StreamObject("\xFF", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray"),
    });
    CTestEditSession session(pdf, "image-cache");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDocument* pDocument = session.Document();
    CPdfXObjectCache* pCache = pDocument->GetXObjectCache();
    SPageRender first = RenderTestPage(pDocument, 0, 1, false, 10, 0xFFFFFFFF);
    ASSERT_EQ(first.status, PDF_OK);
    EXPECT_EQ(first.At(2, 5), 0xFFFF0000u);
    EXPECT_EQ(first.At(7, 5), 0xFF0000FFu);
    // Held, so that a new decode could not reuse their memory.
    CPdfXObjectStream::CDataHandler* pImage = pCache->Find(7, 0);
    CPdfXObjectStream::CDataHandler* pMask = pCache->Find(10, 0);
    ASSERT_NE(pImage, nullptr);
    ASSERT_NE(pMask, nullptr);
    EXPECT_TRUE(pMask->IsMask());
    SPageRender second = RenderTestPage(pDocument, 1, 1, false, 10, 0xFFFFFFFF);
    ASSERT_EQ(second.status, PDF_OK);
    EXPECT_EQ(second.At(2, 5), 0xFFFF0000u);
    EXPECT_EQ(second.At(7, 5), 0xFF00FF00u);
    // Page 2 drew what page 1 decoded.
    CPdfXObjectStream::CDataHandler* pAgain = pCache->Find(7, 0);
    EXPECT_EQ(pAgain, pImage);
    pCache->Release(pAgain);
    pAgain = pCache->Find(10, 0);
    EXPECT_EQ(pAgain, pMask);
    pCache->Release(pAgain);
    pCache->Release(pImage);
    pCache->Release(pMask);

    // The edited image keeps its number and is drawn as it is now.
    ASSERT_EQ(WriteStreamText(session.Update(), 7,
                              "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB >>",
                              green),
              PDF_OK);
    SPageRender edited = RenderTestPage(pDocument, 0, 1, false, 10, 0xFFFFFFFF);
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(edited.At(2, 5), 0xFF00FF00u);
}

TEST(XObjectImageDrawTest, UndrawableImagesLeaveThePageIncomplete)
{
    const std::string entries = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
    const std::string blue = std::string("\x00\x00\xFF\x00\x00\xFF", 6);
    struct SCase {
        const char* name;
        std::vector<std::string> objects;  // from 5 on; /Im is 5
        std::vector<int> warnings;
        uint32_t pixel;  // the middle of the page, which the image covers
    };
    const std::vector<SCase> cases = {
        {"drawn", {StreamObject(blue, entries)}, {}, 0xFF0000FF},
        {"no data", {StreamObject("", entries)}, {PDF_ERR_NOT_IMPLEMENTED}, 0xFFFFFFFF},
        {"short data are zeros", {StreamObject(std::string("\x00\x00\xFF", 3), entries)}, {}, 0xFF000000},
        {"mask not an image", {StreamObject(blue, entries + "/SMask 6 0 R"), StreamObject("x", "/Subtype /Form")},
         {PDF_ERR_NOT_IMPLEMENTED}, 0xFFFFFFFF},
        {"missing mask object", {StreamObject(blue, entries + "/SMask 9 0 R")}, {PDF_ERR_NOT_IMPLEMENTED}, 0xFFFFFFFF},
        {"corrupt Flate", {StreamObject("xxxxxx", entries + "/Filter /FlateDecode")}, {PDF_ERR_NOT_IMPLEMENTED},
         0xFFFFFFFF},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {StreamObject("q 10 0 0 10 0 0 cm /Im Do Q")};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        SPageRender r = RenderTestPage(
            OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>", objects), 1,
            true, 10, 0xFFFFFFFF);
        EXPECT_EQ(r.status, PDF_OK);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.At(7, 5), c.pixel);
    }
}

TEST(XObjectImageDrawTest, CorpusInlineImageLikeMutool)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool");
    const std::string path = CorpusPath("008-reportlab-inline-image/inline-image.pdf");
    SToolRun run;
    SRgbImage ours = RenderPdfWithTool(path, "--dpi 72 --no-annots", &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SRgbImage peer = RenderPdfWithMutool(path, 72);
    ASSERT_EQ(ours.height, peer.height);
    ASSERT_GE(ours.width, 200);
    ASSERT_GE(peer.width, 200);
    // The image: 16 x 16 samples over 100 points at (100, 100).
    auto crop = [](const SRgbImage& page) { return CropImage(page, 100, page.height - 200, 100, 100); };
    SRasterComparison cmp = CompareRasters(crop(ours), crop(peer), 1);
    EXPECT_GT(cmp.interior, 100 * 100 / 2);
    // 6.25 pixels a sample: where a sample's edge falls the two may take the neighbour.
    EXPECT_LE(cmp.interiorOff, cmp.interior / 50) << cmp.interior;
    EXPECT_LT(cmp.inkPeer * 0.99, cmp.inkOurs);
    EXPECT_LT(cmp.inkOurs, cmp.inkPeer * 1.01);
}

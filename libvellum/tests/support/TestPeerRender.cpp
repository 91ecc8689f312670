/*
 * Draws the same page with this library and with other renderers, and checks that the pictures
 * agree. The peer functions build a command line, and RenderWithPeer runs it and reads the PPM it
 * leaves; a failed run gives an empty picture, which the size checks catch.
 * ExpectSmoothPartsLikePeer judges areas away from edges, where renderers should agree, since
 * antialiasing differs between them. DrawImagePageBothWays compares drawing on a device directly
 * with a peer's drawing of an equivalent PDF.
 */
#include "TestPeerRender.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

SRgbImage RenderWithPeer(const std::string& command, const std::string& out)
{
    int exitCode = -1;
    // The tool's messages are captured and dropped, so they do not mix with the test output.
    RunCommand(command + " 2>&1", &exitCode);
    SRgbImage image = exitCode == 0 ? ReadPpm(ReadWholeFile(out)) : SRgbImage();
    unlink(out.c_str());
    return image;
}

} // namespace

SRgbImage RenderPdfWithTool(const std::string& pdf, const std::string& options, SToolRun* pRun)
{
    std::string out = TempPath("render.ppm");
    SToolRun run = RunVellumTool("render " + QuoteArgument(pdf) + " 0 " + QuoteArgument(out) + " " + options);
    // The picture is read whatever the exit code was; the caller learns of a failure through pRun.
    SRgbImage image = ReadPpm(ReadWholeFile(out));
    unlink(out.c_str());
    if (pRun)
        *pRun = run;
    return image;
}

SRgbImage RenderPdfWithMutool(const std::string& pdf, int nDpi)
{
    std::string out = TempPath("mutool.ppm");
    // Pages count from 1 here. -N turns off ICC colour handling and -A 8 sets the antialiasing
    // level.
    return RenderWithPeer("mutool draw -q -r " + std::to_string(nDpi) + " -A 8 -N -o " + QuoteArgument(out) + " " +
                              QuoteArgument(pdf) + " 1",
                          out);
}

SRasterComparison ComparePageWithMutool(const std::string& pdf, int nDpi, int nInterior)
{
    int status = -1;
    SRgbImage ours = RenderPdfPage(pdf, nDpi, &status);
    EXPECT_EQ(status, PDF_OK);
    // pdf holds the file's bytes here, while RenderPdfWithMutool wants a path.
    const std::string path = WriteTempFile("mutool-page.pdf", pdf);
    SRgbImage peer = RenderPdfWithMutool(path, nDpi);
    unlink(path.c_str());
    EXPECT_EQ(ours.width, peer.width);
    EXPECT_EQ(ours.height, peer.height);
    // The pixel comparison needs equal sizes; the failure is already recorded above, so a default
    // result is enough.
    if (status != PDF_OK || ours.width != peer.width || ours.height != peer.height)
        return SRasterComparison();
    return CompareRasters(ours, peer, nInterior);
}

SRgbImage RenderPdfWithPdftoppm(const std::string& pdf, int nDpi, bool bAnnotations)
{
    std::string root = TempPath("pdftoppm");
    // With -singlefile pdftoppm adds the extension to the root without a page number, hence root +
    // ".ppm" below.
    return RenderWithPeer("pdftoppm -r " + std::to_string(nDpi) + " -cropbox " +
                              (bAnnotations ? "" : "-hide-annotations ") + "-singlefile " +
                              QuoteArgument(pdf) + " " + QuoteArgument(root),
                          root + ".ppm");
}

SRgbImage RenderPdfWithGs(const std::string& pdf, int nDpi)
{
    std::string out = TempPath("gs.ppm");
    return RenderWithPeer("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dGraphicsAlphaBits=4 -dFirstPage=1 "
                          "-dLastPage=1 -r" +
                              std::to_string(nDpi) + " -sOutputFile=" + QuoteArgument(out) + " " + QuoteArgument(pdf),
                          out);
}

void ExpectSmoothPartsLikePeer(const SRgbImage& ours, const SRgbImage& peer, const char* pPeer, int nPerMille,
                               int nFarPer10000)
{
    SCOPED_TRACE(pPeer);
    // A fatal assertion returns at once, so the loops below do not read past the smaller picture.
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    int nSmooth = 0, nOff = 0, nFar = 0;
    // The outermost pixels are left out so that the 3 x 3 neighbourhood stays inside the picture.
    for (int y = 1; y + 1 < peer.height; ++y) {
        for (int x = 1; x + 1 < peer.width; ++x) {
            const uint8_t* p = peer.At(x, y);
            // Smoothness is judged on the peer's picture alone: a pixel counts when its neighbours
            // are within 12 on all three channels, so 100 beside 113 is an edge.
            bool bSmooth = true;
            for (int dy = -1; dy <= 1 && bSmooth; ++dy)
                for (int dx = -1; dx <= 1 && bSmooth; ++dx)
                    for (int k = 0; k < 3; ++k)
                        bSmooth = bSmooth && abs(p[k] - peer.At(x + dx, y + dy)[k]) <= 12;
            if (!bSmooth)
                continue;
            ++nSmooth;
            const uint8_t* o = ours.At(x, y);
            // The worst channel decides. A difference of 12 counts as off and as far, one of 5 as
            // off alone.
            const int d = std::max({abs(o[0] - p[0]), abs(o[1] - p[1]), abs(o[2] - p[2])});
            nOff += d > 3;
            nFar += d > 10;
        }
    }
    // Without this a page made mostly of edges would pass with hardly a pixel compared.
    EXPECT_GT(nSmooth, peer.width * peer.height / 2);
    // The division comes first and rounds down: 45678 smooth pixels at 5 per mille allow 45 * 5 =
    // 225, and fewer than 1000 allow none.
    EXPECT_LE(nOff, nSmooth / 1000 * nPerMille) << "of " << nSmooth << " smooth pixels";
    EXPECT_LE(nFar, nSmooth / 10000 * nFarPer10000);
}

SImagePagePair DrawImagePageBothWays(const std::function<int(CPdfRasterDevice*)>& draw, int w, int h,
                                     const std::string& matrix, const std::string& dictionary,
                                     const std::vector<uint8_t>& samples, const std::string& filters)
{
    SImagePagePair pair;
    float m[6] = {};
    sscanf(matrix.c_str(), "%f %f %f %f %f %f", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    char background[96];
    // Has to stay the same as the start of the content in ImagePagePdf, or the two backgrounds
    // differ.
    snprintf(background, sizeof background, "0.2 0.6 0.8 rg 0 0 %d %d re f 1 0 0 rg", w, h / 2);
    // At 72 dpi a point is one pixel, so both pictures are w x h.
    pair.ours = RenderOnDevice(w, h, 72, [&](CPdfRasterDevice* pDevice) {
        int s = CRasterScript(background).Run(pDevice);
        // The matrix is applied after the background, as cm follows the rectangle in the PDF page.
        // If the script fails, its status is returned and nothing more is drawn.
        pDevice->m_pState->Concat(CPdfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
        return s == PDF_OK ? draw(pDevice) : s;
    }, &pair.status);
    const std::string path = TempPath("image-page.pdf");
    // If the file cannot be written the peer's picture stays empty.
    if (WriteWholeFile(path, ImagePagePdf(w, h, matrix, dictionary, samples, "", filters)))
        pair.peer = RenderPdfWithMutool(path, 72);
    unlink(path.c_str());
    return pair;
}

SImagePagePair DrawImagePageBothWays(STestImage& image, int w, int h, const std::string& matrix,
                                     const std::string& dictionary, const std::vector<uint8_t>& samples)
{
    // Capturing the image by reference is fine because the drawing is done before this call
    // returns.
    return DrawImagePageBothWays([&](CPdfRasterDevice* pDevice) { return pDevice->DrawImage(&image); }, w, h, matrix,
                                 dictionary, samples);
}

void ExpectRenderLikePeers(const std::string& pdf, int nMutoolPerMille, int nGsPerMille)
{
    SToolRun run;
    const SRgbImage ours = RenderPdfWithTool(pdf, "--dpi 150", &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Messages on the error stream fail the test even when the exit code is 0.
    EXPECT_EQ(run.err, "");
    // A negative limit leaves this peer out, so a test can skip one whose result is known to
    // differ.
    if (nMutoolPerMille >= 0)
        ExpectSmoothPartsLikePeer(ours, RenderPdfWithMutool(pdf, 150), "mutool", nMutoolPerMille);
    if (nGsPerMille >= 0)
        ExpectSmoothPartsLikePeer(ours, RenderPdfWithGs(pdf, 150), "gs", nGsPerMille);
}

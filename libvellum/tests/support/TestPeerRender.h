#ifndef VELLUM_TESTS_SUPPORT_TESTPEERRENDER_H
#define VELLUM_TESTS_SUPPORT_TESTPEERRENDER_H

#include "RasterScript.h"
#include "TestImage.h"
#include "TestTool.h"

#include <functional>
#include <string>

// Page 0 of a PDF file drawn by vellum-tool render (options appended), read back from its PPM;
// the run in *pRun.
SRgbImage RenderPdfWithTool(const std::string& pdf, const std::string& options, SToolRun* pRun = nullptr);
// Page 1 of the file drawn by a peer at the resolution; empty when the peer fails.
// mutool: 8 bits of anti-aliasing, no colour management.
SRgbImage RenderPdfWithMutool(const std::string& pdf, int nDpi);
// Page 1 of the bytes drawn by our page renderer and by mutool at the resolution, compared
// (CompareRasters with the interior tolerance). A failing render, or pictures of different
// sizes, fail the test and give an empty comparison.
SRasterComparison ComparePageWithMutool(const std::string& pdf, int nDpi, int nInterior);
// pdftoppm over the crop box, without annotations unless asked for.
SRgbImage RenderPdfWithPdftoppm(const std::string& pdf, int nDpi, bool bAnnotations = false);
// Ghostscript's 24-bit device with 4 bits of graphics anti-aliasing.
SRgbImage RenderPdfWithGs(const std::string& pdf, int nDpi);

// One image on the page ImagePagePdf makes (w x h points), drawn at 72 dpi by our device through
// draw (under the image's matrix) and by mutool from the dictionary, samples and filters; status
// is our drawing's.
struct SImagePagePair {
    SRgbImage ours;
    SRgbImage peer;
    int status = -1;
};
SImagePagePair DrawImagePageBothWays(const std::function<int(CPdfRasterDevice*)>& draw, int w, int h,
                                     const std::string& matrix, const std::string& dictionary,
                                     const std::vector<uint8_t>& samples, const std::string& filters = "/ASCIIHexDecode");
// The same for an image record drawn by DrawImage.
SImagePagePair DrawImagePageBothWays(STestImage& image, int w, int h, const std::string& matrix,
                                     const std::string& dictionary, const std::vector<uint8_t>& samples);
// Our picture against a peer's of the same size, as gtest expectations. Pixels where the
// peer's picture is smooth (no neighbour more than 12 apart in any channel) must be within 3 of
// it per channel, but for nPerMille of them, and hardly any (nFarPer10000) more than 10 off:
// tables and cells of smooth shading band differently from renderer to renderer. Edges (a
// shading's Domain, a circle's rim, a tile's shapes) are where renderers sample differently
// and are left out.
void ExpectSmoothPartsLikePeer(const SRgbImage& ours, const SRgbImage& peer, const char* pPeer, int nPerMille,
                               int nFarPer10000 = 1);
// The file drawn by vellum-tool at 150 dpi without a warning, its smooth parts compared with
// mutool's and Ghostscript's pictures as above (a per-mille below 0 leaves that peer out).
void ExpectRenderLikePeers(const std::string& pdf, int nMutoolPerMille, int nGsPerMille);

#endif

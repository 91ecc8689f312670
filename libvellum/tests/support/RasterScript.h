#ifndef VELLUM_TESTS_SUPPORT_RASTERSCRIPT_H
#define VELLUM_TESTS_SUPPORT_RASTERSCRIPT_H

#include "raster/PdfRasterDevice.h"

#include <stdint.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A content text for the raster tests, run straight onto a drawing device: q Q cm w J j M d m l
// c v y h re n f F f* S s B B* b b* g G rg RG k K W W*, gs with /ca, /CA and /BM, and text: BT
// ET Td Tm Tr Tj and Tf, whose name is a standard font's (/Helvetica, /Times-Bold, ...), not
// embedded, so that the engine and the peers alike draw it with their base fonts. Lines
// "% gs /NAME <<...>>" give the ExtGState resources that gs names; to PDF they are comments.
class CRasterScript {
public:
    // Tokenised once through the engine's parser; Status() tells whether that worked.
    explicit CRasterScript(const std::string& text);

    int Status() const { return m_nStatus; }
    size_t OperatorCount() const { return m_ops.size(); }
    // Runs the operators on a begun device; the first failing operator's status, -997 for an
    // operator outside the list, -999 for missing operands or an unknown ExtGState.
    int Run(CPdfRasterDevice* pDevice) const;
    // A one-page PDF of the text with its ExtGState resources, MediaBox 0 0 width height.
    std::string Pdf(int nWidthPt, int nHeightPt) const;
    const std::string& Text() const { return m_text; }
    // The entries of its /ExtGState resource dictionary ("/NAME <<...>> ...").
    std::string ExtGStates() const;

private:
    struct SOperator {
        int code;  // index in the operator table, -1 for one outside it
        std::vector<float> numbers;
        std::string operand;  // the last name operand
        std::string text;  // the last string operand
    };
    struct SExtGState {
        std::string name;
        std::string dictionary;
        float ca;  // NaN when absent
        float CA;
        std::string blendMode;  // empty when absent
    };

    // The document of Pdf() that text loads its fonts from.
    struct SFonts;

    int RunOne(CPdfRasterDevice* pDevice, const SOperator& op) const;
    int RunText(CPdfRasterDevice* pDevice, const SOperator& op) const;
    // The /Font resource entries, one per name that Tf uses.
    std::string FontResources() const;

    std::string m_text;
    std::vector<SOperator> m_ops;
    std::vector<SExtGState> m_extGStates;
    std::vector<std::string> m_fontNames;
    // Opened with the script when it uses a font; shared by copies.
    std::shared_ptr<SFonts> m_pFonts;
    int m_nStatus = 0;
};

// An 8-bit RGB picture, rows top to bottom.
struct SRgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A page drawn by the callback on our device (page matrix [s 0 0 -s 0 H s], s = dpi / 72,
// inside BeginContent and EndContent), composited over white; empty with the callback's
// status in *pStatus on failure.
SRgbImage RenderOnDevice(int nWidthPt, int nHeightPt, int nDpi, const std::function<int(CPdfRasterDevice*)>& draw,
                         int* pStatus);
// The page of a script drawn by our device at dpi (page matrix [s 0 0 -s 0 H s], s = dpi /
// 72) and composited over white; empty with the run's status in *pStatus on failure.
SRgbImage RenderRasterScript(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pStatus);
// The same page drawn by mutool (8 bits of anti-aliasing, no colour management); empty when
// mutool is missing or fails (*pExit gets its exit status).
SRgbImage RenderWithMutool(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pExit = nullptr);
bool MutoolAvailable();
// Page 1 of the bytes drawn by our page renderer (content only, no annotations) at dpi over
// white; empty with the failing status in *pStatus.
SRgbImage RenderPdfPage(const std::string& pdf, int nDpi, int* pStatus);
// ARGB pixels composited over white.
SRgbImage OverWhite(const std::vector<uint32_t>& pixels, int nWidth, int nHeight);
// The w x h pixels of the picture from (x, y), which must lie inside it.
SRgbImage CropImage(const SRgbImage& image, int x, int y, int w, int h);
// The same page drawn by pdftoppm (its default anti-aliasing).
SRgbImage RenderWithPdftoppm(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pExit = nullptr);
bool PdftoppmAvailable();
// Our picture against a peer's of the same size. Interior pixels are those whose 3x3
// neighbourhood is uniform in the peer's picture; they may differ by nInterior per channel.
struct SRasterComparison {
    int interior = 0, interiorOff = 0, edge = 0, edgeOver32 = 0, edgeOver64 = 0, edgeOver128 = 0, differing = 0;
    double inkOurs = 0, inkPeer = 0;
};
SRasterComparison CompareRasters(const SRgbImage& ours, const SRgbImage& peer, int nInterior);

// A binary PPM (P6, maxval 255); empty when the bytes are not one.
SRgbImage ReadPpm(const std::string& bytes);

#endif

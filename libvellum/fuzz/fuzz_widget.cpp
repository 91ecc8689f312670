// Widget and field dictionaries from a small grammar driven by the input: objects 5 to 7 are
// widgets on the one page, 8 to 10 fields they may hang under, and each byte picks the next
// entry (/FT, /Ff, /MK with /BC /BG /R, /H, /Q, /DA, /Parent, /Opt, /V, /MaxLen, /Border, zero,
// inverted and huge rectangles). The page loads and synchronises its widgets; every widget is
// drawn at 20 dpi in modes 0 to 2, its scrollable content takes sizes and offsets from the
// input (NaN and infinities among them), scrolls to an option and draws on its own; then the
// widgets are written into the pending update and the page loads again from it.
#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfPage.h"
#include "raster/PdfBitmap.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBudget = 16u << 20;
const int kFirstWidget = 5;
const int kWidgets = 3;
const int kFields = 3;
// 200 x 200 points at 20 dpi.
const int kPixels = 56;

void Check(int status)
{
    if (status > 0)
        abort();
}

class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

std::string Ref(uint8_t byte)
{
    return std::to_string(kFirstWidget + byte % (kWidgets + kFields + 1)) + " 0 R ";
}

std::string Colour(CInput& in)
{
    static const char* const kColours[] = {"[]", "[0.5]", "[1 0 0]", "[0 0 0 1]", "[1 (x)]", "[0.2 0.4]", "7"};
    return kColours[in.Next() % 7];
}

// One entry of a widget or field dictionary from the next bytes.
std::string Entry(CInput& in)
{
    static const char* const kTypes[] = {"/Tx", "/Ch", "/Btn", "/Sig", "/Bogus"};
    static const char* const kHighlights[] = {"/N", "/I", "/O", "/P", "/T", "/X", "3"};
    static const char* const kAppearances[] = {"(/Helv 0 Tf 0 g)", "(/Helv 12 Tf 1 0 0 rg)", "(/Helv 1e30 Tf)",
                                               "(/ZaDb 9 Tf 0 0 0 1 k)", "(garbage Tf)", "()", "(/Helv -4 Tf 0 g)",
                                               "5"};
    static const char* const kValues[] = {"(a)", "(a\\nb c d e f g h i j k l)", "<FEFF00620063>", "/Yes", "/Off",
                                          "[(a) (c)]", "7", "()"};
    static const char* const kRects[] = {"[0 0 0 0]", "[10 10 110 30]", "[100 100 0 0]", "[-1e30 -1e30 1e30 1e30]",
                                         "[0 0 3 1e9]", "[20 150 180 190]", "[1 2 3]"};
    switch (in.Next() % 14) {
    case 0:
        return std::string("/FT ") + kTypes[in.Next() % 5] + " ";
    case 1: {
        // Up to the comb bit and beyond what a signed 32-bit /Ff holds.
        const unsigned nBits = in.Next();
        return "/Ff " + std::to_string(nBits << (in.Next() % 26)) + " ";
    }
    case 2: {
        std::string mk = "/MK << /BC " + Colour(in);
        mk += " /BG " + Colour(in);
        const int nTurn = static_cast<int>(in.Next()) - 128;
        return mk + " /R " + std::to_string(nTurn * (in.Next() % 2 ? 90 : 7)) + " >> ";
    }
    case 3:
        return std::string("/H ") + kHighlights[in.Next() % 7] + " ";
    case 4:
        return "/Q " + std::to_string(static_cast<int>(static_cast<int8_t>(in.Next()))) + " ";
    case 5:
        return std::string("/DA ") + kAppearances[in.Next() % 8] + " ";
    case 6:
        return "/Parent " + Ref(in.Next());
    case 7:
        return std::string("/Opt ") + (in.Next() % 2 ? "[(a) [(b) (B)] (c) (d) (e)] " : "[(a) [(b)] 4] ");
    case 8:
        return std::string("/V ") + kValues[in.Next() % 8] + " ";
    case 9:
        return "/MaxLen " + std::to_string(in.Next() % 12) + " ";
    case 10:
        return "/Border [0 0 " + std::to_string(in.Next() % 8) + "] ";
    case 11:
        return std::string("/Rect ") + kRects[in.Next() % 7] + " ";
    case 12:
        return "/I [" + std::to_string(in.Next() % 6) + "] ";
    default:
        return "/AS /Yes /AP << /N << /Yes 11 0 R /Off 11 0 R >> /D 11 0 R >> ";
    }
}

std::string WidgetPdf(CInput& in)
{
    std::string annots, fields;
    for (int i = 0; i < kWidgets; ++i) {
        annots += std::to_string(kFirstWidget + i) + " 0 R ";
        fields += std::to_string(kFirstWidget + i) + " 0 R ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>", "<< >>"};
    for (int n = 0; n < kWidgets + kFields; ++n) {
        std::string text = n < kWidgets ? "<< /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /T (w" +
                                              std::to_string(n) + ") "
                                        : "<< /T (f" + std::to_string(n) + ") ";
        const unsigned nEntries = in.Next() % 8;
        for (unsigned e = 0; e < nEntries; ++e)
            text += Entry(in);
        objects.push_back(text + ">>");
    }
    objects.push_back(StreamObject("0 0 1 rg 0 0 9 9 re f", "/BBox [0 0 9 9] /Subtype /Form"));
    return ::BuildPdf(objects);
}

// A size or offset from a byte: NaN, the infinities, zero, negative and large values.
float Measure(uint8_t byte)
{
    switch (byte % 8) {
    case 0:
        return NAN;
    case 1:
        return INFINITY;
    case 2:
        return -INFINITY;
    case 3:
        return 0;
    case 4:
        return 1e30f;
    default:
        return FuzzReal(byte) * 200;
    }
}

void Scroll(CPdfPage* pPage, CPdfWidgetAnnotation* pWidget, CInput& in)
{
    CPdfWidgetScrollableContent* pContent = pWidget->GetScrollableContent();
    if (!pContent)
        return;
    pContent->SetVisibleWidth(Measure(in.Next()));
    pContent->SetVisibleHeight(Measure(in.Next()));
    pContent->SetScrollX(Measure(in.Next()));
    pContent->SetScrollY(Measure(in.Next()));
    if (!isfinite(pContent->GetScrollX()) || !isfinite(pContent->GetScrollY()) ||
        !(pContent->GetVisibleWidth() >= 0) || !(pContent->GetVisibleHeight() >= 0))
        abort();
    const int nShown = pContent->ShowChoiceOption(static_cast<int>(in.Next() % 12) - 2);
    if (nShown > 1)
        abort();
    std::vector<uint32_t> pixels(kPixels * kPixels, 0);
    CPdfBitmap bitmap = {pixels.data(), kPixels, kPixels};
    const CPdfPoint origin = {FuzzReal(in.Next()) * 100, FuzzReal(in.Next()) * 100};
    const CPdfMatrix m = {20.0f / 72, 0, 0, -20.0f / 72, 0, kPixels};
    Check(pPage->LoadWidgetScrollableContent(pWidget, m, &bitmap, 0xFF808080u, in.Next() % 2 ? &origin : nullptr,
                                           nullptr));
}

void Run(CPdfDocument& document, CInput& in)
{
    PagePtr page(new CPdfPage());
    if (page->Open(&document, 0) != PDF_OK)
        return;
    Check(page->SyncWidgets(false));
    CPdfMatrix m;
    if (page->MakeTransformMappingContentToRect(&m, 0, 0, kPixels, kPixels) != PDF_OK)
        return;
    for (unsigned i = 0; CPdfAnnotation* pAnnotation = page->GetAnnotation(i); ++i) {
        if (pAnnotation->GetType() != PDF_ANNOT_WIDGET)
            continue;
        CPdfWidgetAnnotation* pWidget = static_cast<CPdfWidgetAnnotation*>(pAnnotation);
        // Changed widgets draw the text they generate, unchanged ones their stored appearance.
        pWidget->SetModified(in.Next() % 2 != 0);
        for (int nMode = 0; nMode <= 2; ++nMode) {
            std::vector<uint32_t> pixels(kPixels * kPixels, 0);
            CPdfBitmap bitmap = {pixels.data(), kPixels, kPixels};
            Check(page->LoadAnnotationContent(pWidget, m, &bitmap, nMode, nullptr));
        }
        Scroll(page.get(), pWidget, in);
        pWidget->SetModified(true);
    }
    Check(page->SyncWidgets(true));
    // What was written loads again.
    PagePtr again(new CPdfPage());
    if (again->Open(&document, 0) == PDF_OK)
        Check(again->SyncWidgets(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bReady = (FuzzSilenceLog(), true);
    static const std::string s_cachePath = TempPath("fuzz-widget.cache");
    (void)s_bReady;
    remove(s_cachePath.c_str());
    CInput in(data, size);
    CTestBufferFile* pFile = CTestBufferFile::Create(WidgetPdf(in));
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CPdfDocument document(&resources, nullptr, kBudget);
        if (document.Open(pFile, 0) == PDF_OK)
            Run(document, in);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}

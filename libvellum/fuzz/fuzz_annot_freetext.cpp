// Free text annotation dictionaries from the input, split at 0x01 bytes: the values of /DA
// /Contents /RC /Q /RD /CL /IT /LE /Rect /DS in that order (an empty piece leaves the key out;
// object 5 is a stream /RC may refer to), then a text whose byte pairs are UTF-16 units. The
// annotation is loaded, drawn on 64 x 64 at the four rotations, measured, given a font size
// and the text, saved with embedded fonts, loaded again and saved again: both saved
// dictionaries must be the same but for /M and /AP.
#include "FuzzAnnotSave.h"
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfFreeTextAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBudget = 16u << 20;
const char* const kKeys[] = {"DA", "Contents", "RC", "Q", "RD", "CL", "IT", "LE", "Rect", "DS"};
const size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

std::vector<std::string> Pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= kKeyCount; ++i) {
        if (data[i] == 0x01)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

std::string BuildAnnotation(const std::vector<std::string>& pieces)
{
    std::string text = "<< /Type /Annot /Subtype /FreeText /P 3 0 R";
    if (pieces.size() <= 8 || pieces[8].empty())
        text += " /Rect [20 20 180 120]";
    for (size_t i = 0; i < kKeyCount && i < pieces.size(); ++i)
        if (!pieces[i].empty())
            text += std::string(" /") + kKeys[i] + " " + pieces[i];
    return text + " >>";
}

void Draw(CPdfAnnotation* a, int nRotation)
{
    std::vector<uint32_t> pixels(64 * 64, 0);
    CPdfBitmap bitmap = {pixels.data(), 64, 64};
    CPdfRasterDevice device(&bitmap, nullptr);
    if (device.Begin({0.32f, 0, 0, -0.32f, 0, 64}) == PDF_OK && device.BeginContent() == PDF_OK) {
        CPdfGraphicsState* pBase = device.m_pState;
        Check(a->DrawAppearance(&device, 0, nRotation));
        if (device.m_pState != pBase)
            abort();
        device.EndContent();
    }
}

void Edit(CPdfFreeTextAnnotation* a, const std::string& text)
{
    float w = 0, h = 0;
    if (a->GetTextDimensions(&w, &h) == PDF_OK && (isnan(w) || isnan(h)))
        abort();
    if (a->SetFontSize(-1) != PDF_ERR_WRONG_TYPE)
        abort();
    Check(a->SetFontSize(static_cast<int>(text.size() % 40)));
    std::vector<PdfAnnotationChar> units;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const PdfAnnotationChar c = static_cast<PdfAnnotationChar>(static_cast<uint8_t>(text[i]) << 8 |
                                                                   static_cast<uint8_t>(text[i + 1]));
        if (c)
            units.push_back(c);
    }
    units.push_back(0);
    Check(a->SetContents(units.data()));
    Check(a->SetCalloutLine({10, 10}, {static_cast<float>(text.size()), 40}));
    Check(a->GetTextDimensions(&w, &h));
}

void Run(CPdfDocument& document, const std::string& text)
{
    CPdfAnnotation* a = nullptr;
    if (CPdfAnnotation::CreateFromObject(&document, 4, 0, &a) != PDF_OK)
        return;
    if (a->GetType() != PDF_ANNOT_FREETEXT)
        abort();
    for (int rotation : {0, 90, 180, 270})
        Draw(a, rotation);
    Edit(static_cast<CPdfFreeTextAnnotation*>(a), text);
    for (int rotation : {0, 90, 180, 270})
        Draw(a, rotation);
    SaveTwiceAlike(document, a, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bReady = (FuzzSilenceLog(), true);
    static const std::string s_cachePath = TempPath("fuzz-annot-freetext.cache");
    (void)s_bReady;
    remove(s_cachePath.c_str());
    const std::vector<std::string> pieces = Pieces(data, size);
    const std::string text = pieces.size() > kKeyCount ? pieces[kKeyCount] : std::string();
    CTestBufferFile* pFile = CTestBufferFile::Create(
        OnePagePdf("/MediaBox [0 0 200 200] /Annots [4 0 R]",
                   {BuildAnnotation(pieces), StreamObject("<body><p>rich \xD8\xB3</p></body>")}));
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CPdfDocument document(&resources, nullptr, kBudget);
        if (document.Open(pFile, 0) == PDF_OK)
            Run(document, text);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}

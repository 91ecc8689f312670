// Markup and link annotation dictionaries from the input: the first byte picks the subtype (line,
// square, circle, polygon, polyline, highlight, underline, strike-out, ink, text, link, stamp,
// sound, file attachment), the rest, split at 0x01 bytes, gives the values of /Rect /C /IC /CA /BS
// /Border /L /LE /Vertices /InkList /QuadPoints /Name /State /StateModel /A /Dest /FS /AP /Sound
// in that order (an empty piece leaves the key out). Object 5 is a stream and object 6 a file
// specification the values may refer to. The annotation is loaded, hit-tested at points of the
// last piece, drawn on 64 x 64 at rotations 0 and 90, edited, saved into the edit state, loaded
// again and saved again: both saved dictionaries must be the same but for /M and /AP.
#include "FuzzAnnotSave.h"
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfInkAnnotation.h"
#include "annotations/PdfTextMarkupAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBudget = 16u << 20;
const char* const kSubtypes[] = {"Line",      "Square", "Circle", "Polygon", "PolyLine",      "Highlight",     "Underline",
                                 "StrikeOut", "Ink",    "Text",   "Link",    "Stamp",         "Sound",         "FileAttachment"};
const char* const kKeys[] = {"Rect", "C",          "IC",        "CA",   "BS", "Border", "L",  "LE",   "Vertices", "InkList",
                             "QuadPoints", "Name", "State", "StateModel", "A",  "Dest",   "FS", "AP",   "Sound"};
const int kSubtypeCount = sizeof(kSubtypes) / sizeof(kSubtypes[0]);
const size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

std::vector<std::string> Pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size && pieces.size() <= kKeyCount; ++i) {
        if (data[i] == 0x01)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

std::string BuildAnnotation(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces = Pieces(data, size);
    pieces.resize(kKeyCount);
    std::string text = std::string("<< /Subtype /") + kSubtypes[size ? data[0] % kSubtypeCount : 0];
    for (size_t i = 0; i < kKeyCount; ++i)
        if (!pieces[i].empty())
            text += std::string(" /") + kKeys[i] + " " + pieces[i];
    return text + " >>";
}

void Draw(CPdfAnnotation* a, int nRotation)
{
    std::vector<uint32_t> pixels(64 * 64, 0);
    CPdfBitmap bitmap = {pixels.data(), 64, 64};
    CPdfRasterDevice device(&bitmap, nullptr);
    CPdfMatrix m = {0.32f, 0, 0, -0.32f, 0, 64};
    if (nRotation == 90)
        m = {0, 0.32f, 0.32f, 0, 0, 0};
    if (device.Begin(m) == PDF_OK && device.BeginContent() == PDF_OK) {
        Check(a->DrawAppearance(&device, 0, nRotation));
        CPdfGraphicsState* pBase = device.m_pState;
        if (a->GetType() == PDF_ANNOT_INK)
            Check(static_cast<CPdfInkAnnotation*>(a)->DrawPointsBackwards(&device, 3, 1, nullptr));
        if (device.m_pState != pBase)
            abort();
        device.EndContent();
    }
}

void Edit(CPdfAnnotation* a)
{
    const CPdfRect r = a->GetRect();
    Check(a->SetRect(r.x1 - 1, r.y1 - 1, r.x2 * 2, r.y2 + 3));
    Check(a->SetBorder(0, 0, 2.5f));
    if (a->GetType() == PDF_ANNOT_INK) {
        CPdfInkAnnotation* pInk = static_cast<CPdfInkAnnotation*>(a);
        if (pInk->AddPoint({r.x1, r.y2}) == PDF_ERR_INVALID)
            Check(pInk->MoveTo({r.x1, r.y2}));
    }
    Check(a->SetColorRGB(200, 10, 10));
}

// Points from the bytes of the piece after the keys', hit-tested at every rotation.
void HitTest(CPdfAnnotation* a, const std::string& points)
{
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        for (int rotation : {0, 90, 180, 270})
            a->HitTest({static_cast<float>(static_cast<uint8_t>(points[i])),
                        static_cast<float>(static_cast<uint8_t>(points[i + 1]))},
                       static_cast<float>(i % 3), rotation);
}

void Run(CPdfDocument& document, const std::string& points)
{
    CPdfAnnotation* a = nullptr;
    if (CPdfAnnotation::CreateFromObject(&document, 4, 0, &a) != PDF_OK)
        return;
    HitTest(a, points);
    for (int rotation : {0, 90})
        Draw(a, rotation);
    Edit(a);
    for (int rotation : {0, 90})
        Draw(a, rotation);
    SaveTwiceAlike(document, a, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bReady = (FuzzSilenceLog(), true);
    static const std::string s_cachePath = TempPath("fuzz-annot-markup.cache");
    (void)s_bReady;
    remove(s_cachePath.c_str());
    std::vector<std::string> pieces = Pieces(data, size);
    const std::string points = pieces.size() > kKeyCount ? pieces[kKeyCount] : std::string();
    CTestBufferFile* pFile = CTestBufferFile::Create(OnePagePdf(
        "/MediaBox [0 0 200 200] /Annots [4 0 R]",
        {BuildAnnotation(data, size), StreamObject("0 0 1 rg 0 0 9 9 re f", "/BBox [0 0 9 9] /Type /EmbeddedFile"),
         "<< /Type /Filespec /F (a.txt) /UF (b.txt) /EF << /F 5 0 R >> >>"}));
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CPdfDocument document(&resources, nullptr, kBudget);
        if (document.Open(pFile, 0) == PDF_OK)
            Run(document, points);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}

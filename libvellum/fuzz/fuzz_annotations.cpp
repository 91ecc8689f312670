// Annotation dictionaries and appearance forms from the input on one page: the input holds up to
// six pieces split at 0x01 bytes (the page's /Rotate from the first byte): objects 4 to 6 are the
// annotations /Annots lists, objects 7 and 8 streams whose dictionary entries and data are the
// next pieces. Each annotation is loaded, its geometry read at every rotation, the page drawn at
// 32 x 32, the annotations edited through the setters, saved, reloaded, flattened, and the file
// saved into memory, which must open again. Every step must end with a status.
#include "FuzzFeed.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfPage.h"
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

void Check(int status)
{
    if (status > 0)
        abort();
}

// The base class for the rows the fuzzer saves, so that writing runs.
class CFuzzAnnotation : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;
};

CPdfAnnotation* CreateFuzzAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CFuzzAnnotation(nType, pDocument, nNumber, nGeneration);
}

class CGoOnPage : public CPdfPage {
public:
    bool OnWarning(int) override { return true; }
};

std::string BuildFile(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = size ? 1 : 0; i < size && pieces.size() <= 6; ++i) {
        if (data[i] == 0x01)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    pieces.resize(7);
    const int rotation = size ? (data[0] % 5) * 90 : 0;
    return OnePagePdf("/MediaBox [0 0 200 200] /Rotate " + std::to_string(rotation) +
                          " /Contents 9 0 R /Annots [4 0 R 5 0 R 6 0 R]",
                      {"<<" + pieces[0] + ">>", "<<" + pieces[1] + ">>", "<<" + pieces[2] + ">>",
                       StreamObject(pieces[4], pieces[3]), StreamObject(pieces[6], pieces[5]),
                       StreamObject("0 0 1 rg 0 0 10 10 re f")});
}

void Geometry(CPdfAnnotation* a)
{
    for (int rotation : {0, 90, 180, 270}) {
        CPdfPoint ll, ur;
        a->GetBoundingBox(rotation, &ll, &ur);
        a->HitTest({(ll.x + ur.x) / 2, (ll.y + ur.y) / 2}, 1, rotation);
        CPdfMatrix m = {1, 0, 0, 1, 0, 0};
        int n = 0, g = 0;
        CPdfObject* pEntry = a->GetAppearanceEntry(rotation / 90 % 3);
        if (pEntry && a->ResolveAppearanceStream(pEntry, &n, &g) == PDF_OK && n != 0)
            Check(a->GetAppearanceMatrix(n, g, rotation, &m));
    }
}

void Draw(CPdfPage* pPage)
{
    std::vector<uint32_t> pixels(32 * 32, 0);
    CPdfBitmap bitmap = {pixels.data(), 32, 32};
    CPdfMatrix m;
    if (pPage->MakeTransformMappingContentToRect(&m, 0, 0, 32, 32) == PDF_OK)
        Check(pPage->LoadContent(m, &bitmap, nullptr, 7));
}

void Edit(CPdfAnnotation* a)
{
    const CPdfRect r = a->GetRect();
    a->SetHidden(false);
    Check(a->SetColorRGB(10, 20, 30));
    Check(a->SetBorder(1, 1, 2));
    Check(a->SetRect(r.x2, r.y2, r.x1 + 1, r.y1 + 1));
    Check(a->SetBoundingBox(90, {r.x1, r.y1}, {r.x2, r.y2}));
    static const PdfAnnotationChar kText[] = {'f', 0x20AC, 0};
    Check(a->SetContents(kText));
    Check(a->SetAppearanceState("Off"));
}

void Run(CPdfDocument& document)
{
    CPdfPage* pPage = new CGoOnPage();
    if (pPage->Open(&document, 0) == PDF_OK) {
        for (unsigned i = 0; i < pPage->GetAnnotationCount(); ++i)
            Geometry(pPage->GetAnnotation(i));
        Draw(pPage);
        for (unsigned i = 0; i < pPage->GetAnnotationCount(); ++i) {
            CPdfAnnotation* a = pPage->GetAnnotation(i);
            // The stored appearance of every second one is flattened later.
            if (i % 2)
                continue;
            Edit(a);
            Check(a->Serialize());
            Check(a->Reload());
        }
        Check(pPage->EmbedAnnotations(0, nullptr, 0));
        Check(pPage->Serialize());
        Draw(pPage);
        CPdfFileMem* pTarget = CPdfFileMem::Create();
        if (pTarget && document.Save(pTarget, nullptr, nullptr) == PDF_OK) {
            std::string bytes;
            uint64_t nSize = 0;
            if (pTarget->SeekToEnd() == PDF_OK && pTarget->Tell(&nSize) == PDF_OK && pTarget->Seek(0) == PDF_OK) {
                bytes.resize(static_cast<size_t>(nSize));
                size_t nRead = 0;
                if (nSize && pTarget->Read(&bytes[0], bytes.size(), &nRead) != PDF_OK)
                    bytes.clear();
            }
            CTestBufferFile* pSaved = CTestBufferFile::Create(bytes);
            CPdfDocument reopened(nullptr, nullptr, kBudget);
            if (!pSaved || reopened.Open(pSaved, 0) != PDF_OK)
                abort();
            pSaved->Release();
        }
        if (pTarget)
            pTarget->Release();
    }
    pPage->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bReady = (FuzzSilenceLog(), CPdfAnnotation::InstallCreator(PDF_ANNOT_TEXT, CreateFuzzAnnotation, nullptr),
                            CPdfAnnotation::InstallCreator(PDF_ANNOT_SQUARE, CreateFuzzAnnotation, nullptr), true);
    static const std::string s_cachePath = TempPath("fuzz-annotations.cache");
    (void)s_bReady;
    remove(s_cachePath.c_str());
    CTestBufferFile* pFile = CTestBufferFile::Create(BuildFile(data, size));
    if (!pFile)
        return 0;
    {
        CTestResourceManager resources(s_cachePath);
        CTestLock lock;
        CPdfDocument document(&resources, &lock, kBudget);
        if (document.Open(pFile, 0) == PDF_OK)
            Run(document);
    }
    pFile->Release();
    remove(s_cachePath.c_str());
    return 0;
}

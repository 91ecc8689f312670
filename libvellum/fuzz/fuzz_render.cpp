// Random bytes as a document whose first page is rendered at 20 dpi with its annotations,
// once with a warning hook that stops at the first error and once with one that goes on.
// Damaged pages, content and appearances must end with a status, never hang or crash.
#include "TestBufferFile.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfPage.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

class CGoOnPage : public CPdfPage {
public:
    bool OnWarning(int) override { return true; }
};

// Pixels per side at most: the picture is what is tried, not its size.
const float kMaxSide = 200;

void RenderFirstPage(CPdfDocument& document, CPdfPage* page)
{
    if (page->Open(&document, 0) != PDF_OK)
        return;
    float w = 0, h = 0;
    Check(page->GetContentSize(&w, &h) == PDF_OK);
    int width = static_cast<int>(fminf(ceilf(w * 20 / 72), kMaxSide));
    int height = static_cast<int>(fminf(ceilf(h * 20 / 72), kMaxSide));
    if (!(width > 0 && height > 0))
        return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfMatrix m;
    if (page->MakeTransformMappingContentToRect(&m, 0, 0, static_cast<float>(width), static_cast<float>(height)) != PDF_OK)
        return;
    Check(page->LoadContent(m, &bitmap, nullptr, 7) <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTestBufferFile* pFile = CTestBufferFile::Create(data, size);
    if (!pFile)
        return 0;
    {
        CPdfDocument document(nullptr, nullptr, 16u << 20);
        if (document.Open(pFile, 0) == PDF_OK) {
            CPdfPage* strict = new CPdfPage();
            RenderFirstPage(document, strict);
            strict->Release();
            CPdfPage* lenient = new CGoOnPage();
            RenderFirstPage(document, lenient);
            lenient->Release();
        }
    }
    pFile->Release();
    return 0;
}

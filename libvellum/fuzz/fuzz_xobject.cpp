// Random form and group XObjects: the input's fields are the dictionary entries and contents
// of two forms that may draw each other, painted by the page at two places. Every input ends
// with a status, within the render budget, and leaves the device as it found it.
#include "FuzzFields.h"
#include "TestBufferFile.h"
#include "TestContent.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields = FuzzFields(data, size);
    fields.resize(4);
    const std::string resources = " /Resources << /XObject << /F0 5 0 R /F1 6 0 R >> >>";
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 32 32] /Resources 4 0 R",
        {"<< /XObject << /F0 5 0 R /F1 6 0 R >> >>",
         StreamObject(fields[1], "/Type /XObject /Subtype /Form " + fields[0] + resources),
         StreamObject(fields[3], "/Type /XObject /Subtype /Form " + fields[2])});
    CTestBufferFile* pFile = CTestBufferFile::Create(pdf);
    if (!pFile)
        return 0;
    CPdfDocument document(nullptr, nullptr, 16u << 20);
    if (document.Open(pFile, 0) == PDF_OK) {
        CPdfIndirectObject object(&document);
        Check(document.LoadObject(4, 0, &object) == PDF_OK);
        std::vector<uint32_t> pixels(32 * 32, 0);
        CPdfBitmap bitmap = {pixels.data(), 32, 32};
        CPdfRasterDevice device(&bitmap, nullptr);
        Check(device.Begin({1, 0, 0, -1, 0, 32}) == PDF_OK);
        CPdfGraphicsState* pBase = device.m_pState;
        Check(device.BeginContent() == PDF_OK);
        {
            CPdfOperatorExecutor executor(&document, &device);
            executor.SetResources(static_cast<CPdfDictionary*>(object.GetObject()));
            static const char kContent[] = "/F0 Do q 0.5 0 0 0.5 8 8 cm /F1 Do Q 1 0 0 rg /F0 Do";
            Check(executor.ProcessData(kContent, sizeof(kContent) - 1, true) <= 0);
            CPdfGraphicsState* pTop = device.m_pState;
            Check(pTop && pTop->m_pPrevious == pBase);
        }
        device.EndContent();
        Check(device.m_pState == pBase);
    }
    pFile->Release();
    return 0;
}

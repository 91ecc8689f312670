// Random inline images: "BI" and the input run as page content on a 32x32 bitmap, so the
// dictionary, the ID data with their filters and the EI search all see hostile bytes. Every
// input ends with a status and leaves the device as it found it.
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

struct SResources {
    CPdfDocument* pDocument = nullptr;
    CPdfDictionary* pResources = nullptr;

    SResources()
    {
        const std::string pdf =
            OnePagePdf("/MediaBox [0 0 32 32] /Resources 4 0 R",
                       {"<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 /DeviceCMYK >> >>"});
        CTestBufferFile* pFile = CTestBufferFile::Create(pdf);
        pDocument = new CPdfDocument(nullptr, nullptr, 16u << 20);
        Check(pDocument->Open(pFile, 0) == PDF_OK);
        CPdfIndirectObject object(pDocument);
        Check(pDocument->LoadObject(4, 0, &object) == PDF_OK);
        pResources = static_cast<CPdfDictionary*>(object.GetObject());
        pResources->Retain();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SResources resources;
    std::vector<uint32_t> pixels(32 * 32, 0);
    CPdfBitmap bitmap = {pixels.data(), 32, 32};
    CPdfRasterDevice device(&bitmap, nullptr);
    Check(device.Begin({32, 0, 0, -32, 0, 32}) == PDF_OK);
    CPdfGraphicsState* pBase = device.m_pState;
    Check(device.BeginContent() == PDF_OK);
    {
        CPdfOperatorExecutor executor(resources.pDocument, &device);
        executor.SetResources(resources.pResources);
        static const char kBegin[] = "BI ";
        int status = executor.ProcessData(kBegin, 3, false);
        size_t cut = size / 2;
        if (status == PDF_OK)
            status = executor.ProcessData(data, cut, false);
        if (status == PDF_OK)
            status = executor.ProcessData(data + cut, size - cut, true);
        Check(status <= 0);
    }
    device.EndContent();
    Check(device.m_pState == pBase && device.m_nIncomplete == 0);
    return 0;
}

// Random image XObjects drawn by Do on a 32x32 bitmap: the input's first field is the image
// dictionary's entries, the second its data, the third the entries of an object 6 that
// /SMask or /Mask may name. The image is drawn twice, so the second draw comes from the
// XObject cache. Every input ends with a status and leaves the device as it found it.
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
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 32 32] /Resources 4 0 R",
        {"<< /XObject << /Im0 5 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>",
         StreamObject(fields[1], "/Type /XObject /Subtype /Image " + fields[0]),
         StreamObject(fields[3], "/Type /XObject /Subtype /Image " + fields[2])});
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
            static const char kContent[] = "q 32 0 0 32 0 0 cm /Im0 Do Q q 0 16 -16 0 24 4 cm /Im0 Do Q";
            Check(executor.ProcessData(kContent, sizeof(kContent) - 1, true) <= 0);
        }
        device.EndContent();
        Check(device.m_pState == pBase);
    }
    pFile->Release();
    return 0;
}

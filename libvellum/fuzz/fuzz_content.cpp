// Random bytes as page content, run by the operator executor on a 32x32 bitmap with a fixed
// set of resources (a colour space, an ExtGState, a form, an image, a pattern, a shading, a
// font). Every input ends with a status, within the render budget, and leaves the device
// as it found it once the content bracket is closed.
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"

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
    CTestBufferFile* pFile = nullptr;
    CPdfDocument* pDocument = nullptr;
    CPdfDictionary* pResources = nullptr;

    SResources()
    {
        const std::string pdf = OnePagePdf(
            "/MediaBox [0 0 32 32] /Resources 4 0 R",
            {"<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 [/Pattern /DeviceRGB] >>"
             " /ExtGState << /GS0 << /CA 0.5 /ca 0.5 /LW 2 /BM /Multiply >> >>"
             " /XObject << /Fm0 5 0 R /Im0 6 0 R >> /Pattern << /P0 7 0 R >>"
             " /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 32 32]"
             " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"
             " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
             StreamObject("0 0 1 rg 0 0 8 8 re f /Fm0 Do", "/Type /XObject /Subtype /Form /BBox [0 0 16 16]"),
             StreamObject("\xFF\x00\x00\x00\xFF\x00", "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                                      "/ColorSpace /DeviceRGB /BitsPerComponent 8"),
             StreamObject("0 0 2 2 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                                          "/YStep 4 /Resources << >>")});
        pFile = CTestBufferFile::Create(pdf);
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
    Check(device.Begin({1, 0, 0, -1, 0, 32}) == PDF_OK);
    CPdfGraphicsState* pBase = device.m_pState;
    Check(device.BeginContent() == PDF_OK);
    {
        CPdfOperatorExecutor executor(resources.pDocument, &device);
        executor.SetResources(resources.pResources);
        // Two chunks: tokens and operands must carry over a chunk boundary.
        size_t cut = size / 3;
        int status = executor.ProcessData(data, cut, false);
        if (status == PDF_OK)
            status = executor.ProcessData(data + cut, size - cut, true);
        Check(status <= 0);
        Check(executor.GetCompatibilityDepth() >= 0);
    }
    device.EndContent();
    Check(device.m_pState == pBase && device.m_nIncomplete == 0);
    return 0;
}

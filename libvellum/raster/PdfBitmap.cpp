/*
 * Stores a painted picture in a PDF document as an image XObject. The ARGB pixels are flattened
 * over white into a temporary RGB buffer, which goes into the document's pending update together
 * with a freshly built image dictionary. The picture itself is only read, and the stored image has
 * no alpha.
 */
#include "raster/PdfBitmap.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"
#include "raster/PdfBlend.h"

#include <stdlib.h>

namespace {

// The image dictionary of an 8-bit RGB picture.
int MakeImageDictionary(int nWidth, int nHeight, CPdfDictionary** ppDict)
{
    CPdfDictionary* pDict = CPdfDictionary::Create();
    if (!pDict)
        return PDF_ERR_NO_MEMORY;
    int status = pDict->SetName("Type", "XObject");
    if (status == PDF_OK)
        status = pDict->SetName("Subtype", "Image");
    if (status == PDF_OK)
        status = pDict->SetInteger("BitsPerComponent", 8);
    if (status == PDF_OK)
        status = pDict->SetInteger("Width", nWidth);
    if (status == PDF_OK)
        status = pDict->SetInteger("Height", nHeight);
    if (status == PDF_OK)
        status = pDict->SetName("ColorSpace", "DeviceRGB");
    // One check serves the whole chain, since the first failing entry skips the rest. *ppDict is
    // set only on success.
    if (status != PDF_OK) {
        pDict->Release();
        return status;
    }
    *ppDict = pDict;
    return PDF_OK;
}

}  // namespace

// What the rendering left untouched (alpha 0) is paper.
void CPdfBitmap::ToRGBOverWhite(unsigned char* pRGB) const
{
    // Each factor is widened before multiplying, so a large picture does not overflow int.
    const size_t nPixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < nPixels; ++i) {
        const uint32_t p = pixels[i];
        const int a = static_cast<int>(p >> 24);
        // White is the backdrop and the result is opaque, so this is 255 + (c - 255) x a / 255.
        // Alpha 0 gives 255, alpha 255 gives c, and black at alpha 128 gives 127.
        pRGB[3 * i] = static_cast<unsigned char>(PdfBlendNormal((p >> 16) & 0xFF, a, 255, 0, 255));
        pRGB[3 * i + 1] = static_cast<unsigned char>(PdfBlendNormal((p >> 8) & 0xFF, a, 255, 0, 255));
        pRGB[3 * i + 2] = static_cast<unsigned char>(PdfBlendNormal(p & 0xFF, a, 255, 0, 255));
    }
}

int CPdfBitmap::WriteImageXObject(CPdfDocument* pDocument, uint32_t* pNumber, uint32_t* pGeneration) const
{
    CPdfUpdate* pUpdate = nullptr;
    int status = pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    const size_t nPixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The extra byte keeps the request above zero for an empty picture, where malloc(0) could
    // return null and look like a lack of memory.
    unsigned char* pRGB = static_cast<unsigned char*>(malloc(nPixels * 3 + 1));
    if (!pRGB)
        return PDF_ERR_NO_MEMORY;
    ToRGBOverWhite(pRGB);
    CPdfDictionaryHolder dict;
    status = MakeImageDictionary(width, height, dict.Out());
    if (status == PDF_OK)
        status = pUpdate->AddStream(dict.Get(), pRGB, nPixels * 3, pNumber, pGeneration, true);
    free(pRGB);
    return status;
}

/*
 * Draws and saves the named icons of markup annotations, taken from the document's system XObjects
 * and tinted through a parameter dictionary. Drawing first lets the base class use a stored
 * appearance and loads an icon only when there is none in use. Saving collects the icon in a
 * buffered stream, adds that as a new object and makes it the normal appearance. Both release the
 * parameter dictionary themselves once the icon is loaded.
 */
#include "annotations/PdfMarkupAnnotation.h"
#include "annotations/PdfSystemXObjectStream.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <string.h>

namespace {

// {"ColorRGB": the /C colour as a signed 0xAARRGGBB integer}; null without memory.
CPdfDictionary* IconParameters(uint32_t nColor)
{
    // The caller owns the result and must release it. Colours with the top bit set become
    // negative: 0xFFFF0000 is stored as -65536.
    CPdfDictionary* pParameters = CPdfDictionary::Create();
    if (pParameters && pParameters->SetInteger("ColorRGB", static_cast<int>(nColor)) != PDF_OK) {
        pParameters->Release();
        return nullptr;
    }
    return pParameters;
}

}  // namespace

// The icon turns with the page about the rectangle's upper-left corner.
int CPdfMarkupAnnotation::DrawIconAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation, const char* pName,
                                             const char* pDefault)
{
    // The base class draws the stored appearance if it is in use; going on after that would paint
    // the icon over it.
    int status = CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    if (status != PDF_OK || UsesOriginalAppearance())
        return status;
    const CPdfRect& r = GetRect();
    // The pivot is given in the icon's own space, where the lower-left corner is the origin, and
    // the shift is added after the turn. For rectangle (100, 200, 120, 220) the pivot (0, 20)
    // therefore lands on (100, 220) at every rotation.
    CPdfMatrix placement = CPdfMatrix::MakeRotationAbout(nRotation, 0, r.y2 - r.y1);
    placement.e += r.x1;
    placement.f += r.y1;
    CPdfDictionary* pParameters = IconParameters(GetColorRGB());
    if (!pParameters)
        return PDF_ERR_NO_MEMORY;
    status = pDevice->SaveState();
    if (status != PDF_OK) {
        pParameters->Release();
        return status;
    }
    pDevice->m_pState->m_CTM = CPdfMatrix::Multiply(placement, pDevice->m_pState->m_CTM);
    const char* pIcon = pName ? pName : pDefault;
    // Two tries are enough: the requested name, then the default. With a null pName the first try
    // is already the default, so strcmp ends the loop at once. Each try gets a fresh executor and
    // stream, while pParameters must outlive both.
    for (int nTry = 0; nTry < 2; ++nTry) {
        CPdfOperatorExecutor executor(m_pDocument, pDevice);
        CPdfSystemXObjectStream stream(&executor, pDevice);
        status = m_pDocument->LoadSystemXObject(pIcon, pParameters, &stream);
        // An icon the resource manager does not know is drawn as the default.
        if (status != PDF_ERR_NOT_FOUND || strcmp(pIcon, pDefault) == 0)
            break;
        pIcon = pDefault;
    }
    pParameters->Release();
    // The state comes back on failure too.
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}

// Unlike drawing, saving does not retry with pDefault when the requested name is unknown; it
// removes /AP instead. Other load errors leave the dictionary's /AP alone.
int CPdfMarkupAnnotation::StoreIconAppearance(CPdfDictionary* pDictionary, const char* pName, const char* pDefault)
{
    CPdfDictionary* pParameters = IconParameters(GetColorRGB());
    if (!pParameters)
        return PDF_ERR_NO_MEMORY;
    CPdfBufferedStream form(nullptr);
    int status = m_pDocument->LoadSystemXObject(pName ? pName : pDefault, pParameters, &form);
    pParameters->Release();
    // Without the icon the annotation is saved without an appearance, not with a stale one.
    if (status == PDF_ERR_NOT_FOUND)
        return pDictionary->RemoveValue("AP");
    if (status != PDF_OK)
        return status;
    if (!form.GetDictionary())
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    // The stream must be added first, because the normal appearance refers to it by the object
    // number returned here.
    status = AddAppearanceStream(form.GetDictionary(), form.Data(), form.Length(), &nNumber, &nGeneration);
    return status == PDF_OK ? WriteNormalAppearance(pDictionary, nNumber, nGeneration) : status;
}

// A /Name that is absent or cannot be read as a name yields pDefault, which must not be null
// because its length is taken below.
int CPdfMarkupAnnotation::LoadIconName(CPdfDictionary* pDictionary, const char* pDefault,
                                       CPdfAsciiStringBuffer* pIconName) const
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* pName = nullptr;
    if (pDictionary->GetName("Name", &pName, &resolver) != PDF_OK)
        pName = pDefault;
    return pIconName->Assign(pName, static_cast<unsigned>(strlen(pName)));
}

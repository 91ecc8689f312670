/*
 * Creates an ICC-based colour space by wrapping another space that does the colour work. Load
 * reads the component count from the stream dictionary, then picks the /Alternate or a device
 * space as the inner space, which the new object owns. The current colour lives in the inner
 * space, so Clone has to copy that as well.
 */
#include "graphics/PdfICCBasedColorSpace.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

namespace {

const char* DeviceName(int nComponents)
{
    // Other counts have no device space, so they load only with an /Alternate of the same count.
    return nComponents == 1 ? "DeviceGray" : nComponents == 3 ? "DeviceRGB" : nComponents == 4 ? "DeviceCMYK" : nullptr;
}

}  // namespace

int CPdfICCBasedColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix*,
                                 CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    if (pArray->Size() != 2)
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    int status = pArray->GetReference(1, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    if (!pDocument)
        return PDF_ERR_INVALID;
    // A plain load ends at "stream": the stream dictionary is all that is used.
    CPdfIndirectObject object(pDocument);
    status = pDocument->LoadObject(nNumber, nGeneration, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(pValue);
    int nComponents = 0;
    status = pDict->GetInteger("N", &nComponents);
    if (status != PDF_OK)
        return status;
    CPdfColorSpace* pInner = nullptr;
    CPdfObject* pAlternate = pDict->Find("Alternate");
    if (pAlternate) {
        // An /Alternate that cannot be created fails the load; the device space replaces only a
        // missing one or one whose count differs from /N.
        status = Create(pDocument, pResources, nullptr, pAlternate, &pInner);
        if (status != PDF_OK)
            return status;
        // Image rows have /N components: an alternate with another count would misread them.
        if (pInner->GetComponentCount() != nComponents) {
            delete pInner;
            pInner = nullptr;
        }
    }
    if (!pInner) {
        const char* name = DeviceName(nComponents);
        if (!name)
            return PDF_ERR_WRONG_TYPE;
        status = CreateByName(pDocument, pResources, nullptr, name, &pInner);
        if (status != PDF_OK)
            return status;
    }
    CPdfICCBasedColorSpace* pSpace = new (std::nothrow) CPdfICCBasedColorSpace(pInner);
    if (!pSpace) {
        // The wrapper was not made, so the inner space still belongs to this method.
        delete pInner;
        return PDF_ERR_NO_MEMORY;
    }
    pSpace->SetInitialColor();
    *ppSpace = pSpace;
    return PDF_OK;
}

void CPdfICCBasedColorSpace::SetInitialColor()
{
    // Components are set to 0 one by one instead of asking the inner space for its own initial
    // colour, so a four-component space starts at 0 0 0 0.
    for (int i = 0; i < m_pInner->GetComponentCount(); ++i)
        m_pInner->SetComponent(i, 0.0f);
}

CPdfColorSpace* CPdfICCBasedColorSpace::Clone()
{
    // A shared inner space would let a colour set on one copy show up in the other, and both
    // destructors would delete it.
    CPdfColorSpace* pInner = m_pInner->Clone();
    if (!pInner)
        return nullptr;
    CPdfICCBasedColorSpace* pSpace = new (std::nothrow) CPdfICCBasedColorSpace(pInner);
    if (!pSpace)
        delete pInner;
    return pSpace;
}

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfFunction.h"
#include "graphics/PdfOperatorHandlers.h"
#include "graphics/PdfSoftMask.h"
#include "graphics/PdfXObjectTGSMaskStream.h"
#include "raster/PdfRasterDevice.h"

#include <string.h>

namespace {

// A value that may be a reference: the loaded object (kept by the resolver), else the value.
int Resolve(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    *ppValue = pValue;
    if (pValue->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    if (!pDocument)
        return PDF_ERR_NOT_FOUND;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
    int status = pDocument->LoadObject(nNumber, nGeneration, pResolver);
    if (status != PDF_OK)
        return status;
    *ppValue = pResolver->GetObject();
    return *ppValue ? PDF_OK : PDF_ERR_NOT_FOUND;
}

// A constant alpha: below 0 none, above 1 full, else 255 x value truncated.
uint8_t AlphaByte(float v)
{
    if (!(v >= 0))
        return 0;
    return v > 1 ? 255 : static_cast<uint8_t>(v * 255);
}

// /BM: a name, or an array whose first name the state accepts (names rejected on the way
// write their warning and leave Normal); anything else changes nothing.
int ReadBlendMode(CPdfDocument* pDocument, CPdfGraphicsState* pState, CPdfObject* pValue)
{
    CPdfIndirectObject resolver(pDocument);
    int status = Resolve(pDocument, pValue, &resolver, &pValue);
    if (status != PDF_OK)
        return status;
    const char* pName = nullptr;
    if (pValue->GetType() == PDF_TYPE_NAME && static_cast<CPdfSimpleObject*>(pValue)->GetName(&pName) == PDF_OK) {
        pState->SetBlendMode(pName);
    } else if (pValue->GetType() == PDF_TYPE_ARRAY) {
        for (CPdfArray::Node* node = static_cast<CPdfArray*>(pValue)->Head(); node; node = node->next) {
            CPdfObject* pElement = node->value;
            if (pElement && pElement->GetType() == PDF_TYPE_NAME &&
                static_cast<CPdfSimpleObject*>(pElement)->GetName(&pName) == PDF_OK && pState->SetBlendMode(pName))
                break;
        }
    }
    return PDF_OK;
}

// /TR of a mask: a function by reference or a direct dictionary; anything else (/Identity,
// absent) is none.
int ReadTransfer(CPdfDocument* pDocument, CPdfDictionary* pMask, CPdfFunction** ppFunction)
{
    *ppFunction = nullptr;
    CPdfObject* pValue = pMask->Find("TR");
    if (!pValue || (pValue->GetType() != PDF_TYPE_REFERENCE && pValue->GetType() != PDF_TYPE_DICTIONARY))
        return PDF_OK;
    return CPdfFunction::CreateFromValue(pDocument, pValue, ppFunction);
}

// A mask dictionary: its /G group is rendered now, under the CTM and clip in force, into the
// soft mask of the current state.
int ApplyMaskDictionary(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, CPdfDictionary* pMask)
{
    const char* pKind = nullptr;
    int status = pMask->GetName("S", &pKind);
    if (status != PDF_OK)
        return status;
    const bool bAlpha = strcmp(pKind, "Alpha") == 0;
    if (!bAlpha && strcmp(pKind, "Luminosity") != 0)
        return PDF_ERR_INVALID;
    CPdfDocument* pDocument = pExecutor->GetDocument();
    CPdfFunction* pTransfer = nullptr;
    status = ReadTransfer(pDocument, pMask, &pTransfer);
    if (status != PDF_OK)
        return status;
    CPdfSoftMask mask(bAlpha);
    mask.SetTransfer(pTransfer);
    delete pTransfer;
    CPdfIndirectObject backdropResolver(pDocument);
    CPdfObject* pBackdrop = pMask->Find("BC");
    if (pBackdrop)
        status = Resolve(pDocument, pBackdrop, &backdropResolver, &pBackdrop);
    if (status != PDF_OK)
        return status;
    CPdfArray* pComponents = pBackdrop && pBackdrop->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(pBackdrop)
                                                                                 : nullptr;
    CPdfObject* pGroup = pMask->Find("G");
    if (!pGroup)
        return PDF_ERR_NOT_FOUND;
    if (pGroup->GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_WRONG_TYPE;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pGroup)->GetReference(&nNumber, &nGeneration);
    CPdfXObjectTGSMaskStream stream(pExecutor, pDevice, mask, pComponents);
    status = CPdfXObjectTGSMaskStream::Load(nNumber, nGeneration, &stream);
    // A group beyond the render's private-buffer limits leaves the mask out: the page is then
    // not completely drawn, but goes on.
    if (status == PDF_ERR_OVERFLOW) {
        pDevice->m_nIncomplete = 1;
        return PDF_OK;
    }
    return status;
}

// /SMask: /None removes the soft mask, a dictionary makes one.
int ReadSoftMask(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, CPdfObject* pValue)
{
    CPdfIndirectObject resolver(pExecutor->GetDocument());
    int status = Resolve(pExecutor->GetDocument(), pValue, &resolver, &pValue);
    if (status != PDF_OK)
        return status;
    const char* pName = nullptr;
    switch (pValue->GetType()) {
    case PDF_TYPE_NAME:
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&pName);
        if (strcmp(pName, "None") != 0)
            return PDF_ERR_INVALID;
        pDevice->m_pState->FreeSoftMask();
        return PDF_OK;
    case PDF_TYPE_DICTIONARY:
        return ApplyMaskDictionary(pExecutor, pDevice, static_cast<CPdfDictionary*>(pValue));
    default:
        return PDF_ERR_INVALID;
    }
}

// Applies the parameters the engine acts on, in a fixed order; settings made before a failing
// step stay. Device-dependent keys (overprint, transfer, halftones, ...) and /D, /RI and /Font
// are not read.
int ApplyExtGState(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, CPdfDictionary* pDict)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    const char* pType = nullptr;
    if (pDict->GetName("Type", &pType) == PDF_OK && strcmp(pType, "ExtGState") != 0)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(pExecutor->GetDocument());
    unsigned char bAlphaIsShape = 0;
    if (pDict->GetBoolean("AIS", &bAlphaIsShape, &resolver) == PDF_OK)
        pState->m_bAlphaIsShape = bAlphaIsShape != 0;
    float v = 0;
    if (pDict->GetReal("CA", &v) == PDF_OK)
        pState->m_nStrokeAlpha = AlphaByte(v);
    if (pDict->GetReal("ca", &v) == PDF_OK)
        pState->m_nFillAlpha = AlphaByte(v);
    if (pDict->GetReal("LW", &v) == PDF_OK && v >= 0)
        pState->SetLineWidth(v);
    int n = 0;
    if (pDict->GetInteger("LC", &n) == PDF_OK)
        pState->m_nLineCap = n;
    if (pDict->GetInteger("LJ", &n) == PDF_OK)
        pState->m_nLineJoin = n;
    if (pDict->GetReal("ML", &v) == PDF_OK)
        pState->SetMiterLimit(v >= 1 ? v : 1);
    CPdfObject* pSoftMask = pDict->Find("SMask");
    if (pSoftMask) {
        int status = ReadSoftMask(pExecutor, pDevice, pSoftMask);
        if (status != PDF_OK)
            return status;
    }
    CPdfObject* pBlend = pDict->Find("BM");
    return pBlend ? ReadBlendMode(pExecutor->GetDocument(), pState, pBlend) : PDF_OK;
}

} // namespace

VELLUM_OPERATOR(PdfOpExtGState)
{
    const char* pStateName = nullptr;
    if (!PdfOperandName(ops, 0, &pStateName))
        return PDF_ERR_INVALID;
    CPdfObject* pValue = nullptr;
    int status = pExecutor->GetResource("ExtGState", pStateName, &pValue);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pExecutor->GetDocument());
    CPdfObject* pDict = pValue;
    if (pValue->GetType() == PDF_TYPE_ARRAY)
        status = PDF_ERR_INVALID;
    else if (pValue->GetType() == PDF_TYPE_REFERENCE)
        status = Resolve(pExecutor->GetDocument(), pValue, &resolver, &pDict);
    if (status == PDF_OK && pDict->GetType() != PDF_TYPE_DICTIONARY)
        status = pValue->GetType() == PDF_TYPE_REFERENCE ? PDF_ERR_INVALID : PDF_ERR_WRONG_TYPE;
    if (status == PDF_OK)
        status = ApplyExtGState(pExecutor, pDevice, static_cast<CPdfDictionary*>(pDict));
    pValue->Release();
    return status;
}

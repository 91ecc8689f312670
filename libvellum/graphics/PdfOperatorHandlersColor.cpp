#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfPatternColorSpace.h"
#include "graphics/PdfShading.h"
#include "graphics/PdfShadingStream.h"
#include "graphics/PdfOperatorHandlers.h"
#include "raster/PdfRasterDevice.h"

namespace {

// Lower-case operators set the fill colour, upper-case ones the stroke colour.
bool IsFill(const char* pName)
{
    return pName[0] >= 'a' && pName[0] <= 'z';
}

int SetSpace(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, bool bFill, const char* pSpaceName)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    CPdfDocument* pDocument = pExecutor->GetDocument();
    CPdfDictionary* pResources = pExecutor->GetResources();
    CPdfColorSpaceCache* pCache = pExecutor->GetColorSpaceCache();
    const CPdfMatrix* pMatrix = &pExecutor->GetPatternMatrix();
    if (bFill)
        return pState->SetFillColorSpace(pDocument, pResources, pCache, pMatrix, pSpaceName);
    return pState->SetStrokeColorSpace(pDocument, pResources, pCache, pMatrix, pSpaceName);
}

// The current state's own space, made from the inherited one when it has none, so that a
// colour set here never changes a saved state's colour.
CPdfColorSpace* OwnSpace(CPdfRasterDevice* pDevice, bool bFill)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    CPdfColorSpace* pOwn = bFill ? pState->m_pFillColorSpace : pState->m_pStrokeColorSpace;
    if (pOwn)
        return pOwn;
    CPdfColorSpace* pInherited = bFill ? pState->GetFillColorSpace() : pState->GetStrokeColorSpace();
    pOwn = pInherited ? pInherited->Clone() : nullptr;
    if (!pOwn)
        return nullptr;
    if (bFill)
        pState->AdoptFillColorSpace(pOwn);
    else
        pState->AdoptStrokeColorSpace(pOwn);
    return pOwn;
}

// Components from operand 0 on, in order; the earlier ones stay set when a later one fails.
int SetComponents(CPdfColorSpace* pSpace, const CPdfOperatorExecutor::COperands& ops, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        float v = 0;
        if (!PdfOperandNumber(ops, i, &v))
            return PDF_ERR_INVALID;
        int status = pSpace->SetComponent(static_cast<int>(i), v);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// A device space named by the operator, then n components.
int SetDeviceColor(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, const char* pName,
                   const char* pSpaceName, const CPdfOperatorExecutor::COperands& ops, unsigned n)
{
    bool bFill = IsFill(pName);
    int status = SetSpace(pExecutor, pDevice, bFill, pSpaceName);
    if (status != PDF_OK)
        return status;
    CPdfColorSpace* pSpace = OwnSpace(pDevice, bFill);
    return pSpace ? SetComponents(pSpace, ops, n) : PDF_ERR_NO_MEMORY;
}

// scn and SCN with a pattern name: a pattern the executor has loaded already is selected
// again; one that cannot paint (a shading pattern over a mesh) leaves the page incomplete.
int SelectPattern(CPdfOperatorExecutor* pExecutor, CPdfColorSpace* pSpace, const char* pPatternName)
{
    if (!pSpace->IsPattern())
        return pSpace->SetPattern(pPatternName);
    CPdfPatternColorSpace* pPatternSpace = static_cast<CPdfPatternColorSpace*>(pSpace);
    CPdfPatternCache* pCache = pExecutor->GetPatternCache();
    CPdfPattern* pPattern = pCache->Find(pPatternName);
    if (pPattern) {
        pPatternSpace->SelectPattern(pPattern);
    } else {
        int status = pPatternSpace->SetPattern(pPatternName);
        if (status != PDF_OK)
            return status;
        pPattern = pPatternSpace->GetPattern();
        pPattern->Retain();
        status = pCache->Insert(pPatternName, pPattern);
        if (status != PDF_OK) {
            pPattern->Release();
            return status;
        }
    }
    if (!pPattern->PaintsColors())
        pExecutor->MarkIncomplete();
    return PDF_OK;
}

}  // namespace

VELLUM_OPERATOR(PdfOpColorSpace)
{
    const char* pSpaceName = nullptr;
    if (!PdfOperandName(ops, 0, &pSpaceName))
        return PDF_ERR_INVALID;
    return SetSpace(pExecutor, pDevice, IsFill(pName), pSpaceName);
}

VELLUM_OPERATOR(PdfOpColor)
{
    CPdfColorSpace* pSpace = OwnSpace(pDevice, IsFill(pName));
    if (!pSpace)
        return PDF_ERR_NO_MEMORY;
    int n = pSpace->GetComponentCount();
    if (n < 0 || ops.Size() != static_cast<unsigned>(n))
        return PDF_ERR_INVALID;
    return SetComponents(pSpace, ops, ops.Size());
}

VELLUM_OPERATOR(PdfOpColorN)
{
    bool bFill = IsFill(pName);
    CPdfColorSpace* pSpace = OwnSpace(pDevice, bFill);
    if (!pSpace)
        return PDF_ERR_NO_MEMORY;
    const char* pPattern = nullptr;
    // scn takes a lone pattern name whatever the space's component count.
    if (bFill && ops.Size() == 1 && PdfOperandName(ops, 0, &pPattern))
        return SelectPattern(pExecutor, pSpace, pPattern);
    int n = pSpace->GetComponentCount();
    if (n < 0 || ops.Size() < static_cast<unsigned>(n))
        return PDF_ERR_INVALID;
    unsigned nComponents = static_cast<unsigned>(n);
    int status = SetComponents(pSpace, ops, nComponents);
    if (status != PDF_OK)
        return status;
    if (ops.Size() == nComponents)
        return PDF_OK;
    if (ops.Size() == nComponents + 1 && PdfOperandName(ops, nComponents, &pPattern))
        return SelectPattern(pExecutor, pSpace, pPattern);
    return PDF_ERR_INVALID;
}

VELLUM_OPERATOR(PdfOpGray)
{
    if (ops.Size() != 1)
        return PDF_ERR_INVALID;
    bool bFill = IsFill(pName);
    int status = SetSpace(pExecutor, pDevice, bFill, "DeviceGray");
    if (status != PDF_OK)
        return status;
    float v = 0;
    if (!PdfOperandNumber(ops, 0, &v))
        return PDF_ERR_INVALID;
    CPdfColorSpace* pSpace = OwnSpace(pDevice, bFill);
    return pSpace ? pSpace->SetComponent(0, PdfClampUnit(v)) : PDF_ERR_NO_MEMORY;
}

VELLUM_OPERATOR(PdfOpRGB)
{
    if (ops.Size() != 3)
        return PDF_ERR_INVALID;
    return SetDeviceColor(pExecutor, pDevice, pName, "DeviceRGB", ops, 3);
}

// Unlike RG, K ignores operands after the fourth, and changes the space before checking.
VELLUM_OPERATOR(PdfOpCMYK)
{
    return SetDeviceColor(pExecutor, pDevice, pName, "DeviceCMYK", ops, 4);
}

namespace {

// A Shading resource value: a dictionary, or a reference loaded with its stream data.
int CreateShading(CPdfDocument* pDocument, CPdfObject* pValue, CPdfShading** ppShading)
{
    switch (pValue->GetType()) {
    case PDF_TYPE_DICTIONARY:
        return CPdfShading::Create(pDocument, static_cast<CPdfDictionary*>(pValue), ppShading);
    case PDF_TYPE_REFERENCE: {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        return CPdfShadingStream::Load(pDocument, nNumber, nGeneration, ppShading);
    }
    default:
        return PDF_ERR_INVALID;
    }
}

}  // namespace

VELLUM_OPERATOR(PdfOpShading)
{
    const char* pShadingName = nullptr;
    if (!PdfOperandName(ops, 0, &pShadingName))
        return PDF_ERR_INVALID;
    const CPdfBitmap* pBitmap = pDevice->m_pBitmap;
    if (!pBitmap || !pBitmap->pixels || pBitmap->width <= 0 || pBitmap->height <= 0)
        return PDF_OK;
    CPdfShadingCache* pCache = pExecutor->GetShadingCache();
    CPdfShading* pShading = pCache->Find(pShadingName);
    if (!pShading) {
        CPdfObject* pValue = nullptr;
        int status = pExecutor->GetResource("Shading", pShadingName, &pValue);
        if (status != PDF_OK)
            return status;
        status = CreateShading(pExecutor->GetDocument(), pValue, &pShading);
        pValue->Release();
        // Mesh types that are not drawn leave the page incomplete; the content goes on.
        if (status == PDF_ERR_NOT_IMPLEMENTED) {
            pExecutor->MarkIncomplete();
            return PDF_OK;
        }
        if (status != PDF_OK)
            return status;
        status = pCache->Insert(pShadingName, pShading);
        if (status != PDF_OK) {
            delete pShading;
            return status;
        }
    }
    int status = pShading->Paint(pDevice);
    // Per-pixel functions that spent the render budget left the rest undrawn.
    if (pExecutor->GetRenderScope()->IsSpent())
        pExecutor->MarkIncomplete();
    return status;
}

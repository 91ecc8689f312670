#include "graphics/PdfXObjectTransparencyGroupMask.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"

#include <new>
#include <stdlib.h>

int CPdfXObjectTransparencyGroupMask::Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice,
                                             CPdfDictionary* pDictionary, const CPdfSoftMask& mask,
                                             CPdfArray* pBackdrop, CPdfXObjectForm** ppForm)
{
    *ppForm = nullptr;
    CPdfXObjectTransparencyGroupMask* pGroup =
        new (std::nothrow) CPdfXObjectTransparencyGroupMask(pPainter->GetDocument(), pDevice, mask);
    if (!pGroup)
        return PDF_ERR_NO_MEMORY;
    int status = pGroup->Setup(pPainter, pDictionary);
    if (status == PDF_OK)
        status = pGroup->ReadGroup(pDictionary);
    if (status == PDF_OK)
        status = pGroup->StartGroup(pBackdrop);
    if (status != PDF_OK) {
        pGroup->Release();
        return status;
    }
    *ppForm = pGroup;
    return PDF_OK;
}

CPdfXObjectTransparencyGroupMask::~CPdfXObjectTransparencyGroupMask()
{
    EndGroupDevice();
    delete m_pColorSpace;
}

int CPdfXObjectTransparencyGroupMask::OnClip()
{
    m_pDevice->GetClipBox(&m_nX0, &m_nY0, &m_nX1, &m_nY1);
    return PDF_OK;
}

// Real files omit /Group on mask forms: then a plain non-isolated group.
int CPdfXObjectTransparencyGroupMask::ReadGroup(CPdfDictionary* pDictionary)
{
    if (!pDictionary->Find("Group"))
        return PDF_OK;
    CPdfIndirectObject resolver(GetExecutor()->GetDocument());
    CPdfObject* pValue = nullptr;
    int status = pDictionary->GetResolvedValue("Group", &resolver, &pValue);
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    if (status != PDF_OK || !pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pGroup = static_cast<CPdfDictionary*>(pValue);
    CPdfIndirectObject flagResolver(GetExecutor()->GetDocument());
    unsigned char b = 0;
    if (pGroup->GetBoolean("I", &b, &flagResolver) == PDF_OK)
        m_bIsolated = b != 0;
    b = 0;
    if (pGroup->GetBoolean("K", &b, &flagResolver) == PDF_OK)
        m_bKnockout = b != 0;
    CPdfObject* pSpace = pGroup->Find("CS");
    if (!pSpace)
        return PDF_OK;
    return CPdfColorSpace::Create(GetExecutor()->GetDocument(), GetExecutor()->GetResources(),
                                  &GetExecutor()->GetPatternMatrix(), pSpace, &m_pColorSpace);
}

int CPdfXObjectTransparencyGroupMask::StartGroup(CPdfArray* pBackdrop)
{
    if (pBackdrop && !m_mask.IsAlpha()) {
        if (!m_pColorSpace)
            return PDF_ERR_INVALID;
        int status = m_mask.SetBackdrop(pBackdrop, m_pColorSpace);
        if (status != PDF_OK)
            return status;
    }
    // Without area the content draws inside the empty clip and the mask is the outside value.
    if (m_nX0 >= m_nX1 || m_nY0 >= m_nY1)
        return PDF_OK;
    const int w = m_nX1 - m_nX0, h = m_nY1 - m_nY0;
    const uint64_t nPixels = uint64_t(w) * uint64_t(h);
    CPdfDocument* pDocument = GetExecutor()->GetDocument();
    if (!GetExecutor()->GetRenderScope()->ReservePixelBuffer(nPixels * 4, pDocument ? pDocument->GetMemoryBudget() : 0))
        return PDF_ERR_OVERFLOW;
    m_nReserved = nPixels * 4;
    m_bitmap.pixels = static_cast<uint32_t*>(malloc(size_t(nPixels) * sizeof(uint32_t)));
    if (!m_bitmap.pixels)
        return PDF_ERR_NO_MEMORY;
    m_bitmap.width = w;
    m_bitmap.height = h;
    // A non-isolated group starts from the backdrop colour, without alpha.
    const uint32_t nBackdrop = m_bIsolated ? 0 : m_mask.GetBackdrop();
    for (uint64_t i = 0; i < nPixels; ++i)
        m_bitmap.pixels[i] = nBackdrop & 0xFFFFFFu;
    m_pGroupDevice = new (std::nothrow) CPdfRasterDevice(&m_bitmap, nullptr);
    if (!m_pGroupDevice)
        return PDF_ERR_NO_MEMORY;
    int status =
        m_pGroupDevice->BeginGroup(m_pDevice->m_pState, m_nX0, m_nY0, nBackdrop, nullptr, 0, 0, m_bKnockout, nullptr);
    if (status != PDF_OK)
        return status;
    // The mask's content starts from the initial alpha and blend mode, whatever gs set with it.
    CPdfGraphicsState* pState = m_pGroupDevice->m_pState;
    pState->SetBlendMode("Normal");
    pState->m_nFillAlpha = pState->m_nStrokeAlpha = 255;
    pState->m_bAlphaIsShape = false;
    GetExecutor()->SetDevice(m_pGroupDevice);
    GetExecutor()->SetPatternMatrix(pState->m_CTM);
    return PDF_OK;
}

void CPdfXObjectTransparencyGroupMask::EndGroupDevice()
{
    if (m_pGroupDevice && m_pGroupDevice->m_nIncomplete)
        m_pDevice->m_nIncomplete = 1;
    GetExecutor()->SetDevice(m_pDevice);
    delete m_pGroupDevice;
    m_pGroupDevice = nullptr;
    free(m_bitmap.pixels);
    m_bitmap = {nullptr, 0, 0};
    if (m_nReserved)
        GetExecutor()->GetRenderScope()->ReleasePixelBuffer(m_nReserved);
    m_nReserved = 0;
}

// The state gs ran in receives the mask; without memory for it the mask is left out.
int CPdfXObjectTransparencyGroupMask::OnEnd()
{
    RestoreDevice();
    CPdfGraphicsState* pState = m_pDevice->m_pState;
    const CPdfBitmap* pBitmap = m_pDevice->m_pBitmap;
    if (pState && pBitmap && pState->AllocSoftMask() == PDF_OK)
        m_mask.Write(pState->m_pSoftMask, pBitmap->width, pBitmap->height, m_pGroupDevice, m_nX0, m_nY0);
    EndGroupDevice();
    return PDF_OK;
}

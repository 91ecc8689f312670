#include "graphics/PdfXObjectTransparencyGroupMask.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <new>

int CPdfXObjectTransparencyGroupMask::Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice,
                                             CPdfDictionary* pDictionary, const CPdfSoftMask& mask,
                                             CPdfArray* pBackdrop, CPdfXObjectForm** ppForm)
{
    *ppForm = nullptr;
    CPdfXObjectTransparencyGroupMask* pGroup =
        new (std::nothrow) CPdfXObjectTransparencyGroupMask(pPainter->GetDocument(), pDevice, mask, pBackdrop);
    if (!pGroup)
        return PDF_ERR_NO_MEMORY;
    int status = pGroup->Init(pPainter, pDictionary);
    // Over an empty clip the group was not started; its backdrop still gives the mask.
    if (status == PDF_OK)
        status = pGroup->ReadBackdrop();
    if (status != PDF_OK) {
        pGroup->Release();
        return status;
    }
    *ppForm = pGroup;
    return PDF_OK;
}

int CPdfXObjectTransparencyGroupMask::ReadBackdrop()
{
    if (m_bBackdropRead || !m_pBackdrop || m_mask.IsAlpha())
        return PDF_OK;
    m_bBackdropRead = true;
    return m_pColorSpace ? m_mask.SetBackdrop(m_pBackdrop, m_pColorSpace) : PDF_ERR_INVALID;
}

int CPdfXObjectTransparencyGroupMask::StartGroup()
{
    int status = ReadBackdrop();
    if (status != PDF_OK)
        return status;
    // A non-isolated group starts from the backdrop colour, without alpha.
    const uint32_t nBackdrop = m_bIsolated ? 0 : m_mask.GetBackdrop();
    const size_t nPixels = size_t(m_bitmap.width) * size_t(m_bitmap.height);
    for (size_t i = 0; i < nPixels; ++i)
        m_bitmap.pixels[i] = nBackdrop & 0xFFFFFFu;
    status =
        m_pGroupDevice->BeginGroup(m_pDevice->m_pState, m_nX0, m_nY0, nBackdrop, nullptr, 0, 0, m_bKnockout, nullptr);
    if (status != PDF_OK)
        return status;
    // The mask's content starts from the initial alpha and blend mode, whatever gs set with it.
    CPdfGraphicsState* pState = m_pGroupDevice->m_pState;
    pState->SetBlendMode("Normal");
    pState->m_nFillAlpha = pState->m_nStrokeAlpha = 255;
    pState->m_bAlphaIsShape = false;
    return PDF_OK;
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

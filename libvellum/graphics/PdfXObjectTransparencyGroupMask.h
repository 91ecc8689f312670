#ifndef VELLUM_GRAPHICS_PDFXOBJECTTRANSPARENCYGROUPMASK_H
#define VELLUM_GRAPHICS_PDFXOBJECTTRANSPARENCYGROUPMASK_H

#include "graphics/PdfSoftMask.h"
#include "graphics/PdfXObjectForm.h"
#include "raster/PdfBitmap.h"

#include <stdint.h>

class CPdfArray;
class CPdfColorSpace;

// The group of a soft-mask dictionary: its content draws into a private device over the
// group's clipped area, under the CTM and clip in force at gs; at the end the pixels become the
// soft mask of the state that was current, instead of being composited.
class CPdfXObjectTransparencyGroupMask : public CPdfXObjectForm {
public:
    // pBackdrop is /BC (or null), read in the group's /CS; a form without /Group is taken as a
    // non-isolated, non-knockout group without a colour space. -1001 when the private buffer
    // is beyond the render's limits.
    static int Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary,
                      const CPdfSoftMask& mask, CPdfArray* pBackdrop, CPdfXObjectForm** ppForm);
    ~CPdfXObjectTransparencyGroupMask() override;

protected:
    int OnClip() override;
    int OnEnd() override;

private:
    CPdfXObjectTransparencyGroupMask(CPdfDocument* pDocument, CPdfRasterDevice* pDevice, const CPdfSoftMask& mask)
        : CPdfXObjectForm(pDocument, pDevice), m_mask(mask)
    {
    }
    int ReadGroup(CPdfDictionary* pDictionary);
    int StartGroup(CPdfArray* pBackdrop);
    void EndGroupDevice();

    CPdfSoftMask m_mask;
    // The device's clip box after the /BBox clip.
    int m_nX0 = 0, m_nY0 = 0, m_nX1 = 0, m_nY1 = 0;
    CPdfBitmap m_bitmap = {nullptr, 0, 0};
    CPdfRasterDevice* m_pGroupDevice = nullptr;
    CPdfColorSpace* m_pColorSpace = nullptr;
    bool m_bIsolated = false;
    bool m_bKnockout = false;
    uint64_t m_nReserved = 0;
};

#endif

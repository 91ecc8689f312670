#ifndef VELLUM_GRAPHICS_PDFXOBJECTTRANSPARENCYGROUPMASK_H
#define VELLUM_GRAPHICS_PDFXOBJECTTRANSPARENCYGROUPMASK_H

#include "graphics/PdfSoftMask.h"
#include "graphics/PdfXObjectForm.h"

class CPdfArray;

// The group of a soft-mask dictionary: its content draws into the private device under the
// CTM and clip in force at gs; at the end its pixels become the soft mask of the state that
// was current, instead of being composited.
class CPdfXObjectTransparencyGroupMask : public CPdfXObjectTransparencyGroup {
public:
    // pBackdrop is /BC (or null, not owned), read in the group's /CS; a form without /Group is
    // a non-isolated, non-knockout group without a colour space. -1001 when the private buffer
    // is beyond the render's limits.
    static int Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary,
                      const CPdfSoftMask& mask, CPdfArray* pBackdrop, CPdfXObjectForm** ppForm);

protected:
    // Fills the private bitmap with the backdrop colour (isolated: cleared) and begins the
    // private device with it, at the initial alpha and blend mode.
    int StartGroup() override;
    // Restores the painting state and writes the mask into it.
    int OnEnd() override;

private:
    CPdfXObjectTransparencyGroupMask(CPdfDocument* pDocument, CPdfRasterDevice* pDevice, const CPdfSoftMask& mask,
                                     CPdfArray* pBackdrop)
        : CPdfXObjectTransparencyGroup(pDocument, pDevice), m_mask(mask), m_pBackdrop(pBackdrop)
    {
    }
    // /BC in the group's colour space: -999 without one.
    int ReadBackdrop();

    CPdfSoftMask m_mask;
    CPdfArray* m_pBackdrop;
    bool m_bBackdropRead = false;
};

#endif

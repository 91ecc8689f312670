#ifndef VELLUM_GRAPHICS_PDFXOBJECTFORM_H
#define VELLUM_GRAPHICS_PDFXOBJECTFORM_H

#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectStream.h"
#include "raster/PdfBitmap.h"

#include <stdint.h>

class CPdfColorSpace;
class CPdfGraphicsState;

// A form XObject: its content runs with an executor of its own on the painting device, inside
// a saved graphics state under the form's /Matrix and /BBox clip. Q in the content cannot pop
// below that state, and the state is restored however the form ends (its data failing, or
// the stream never delivering its end).
class CPdfXObjectForm : public CPdfXObjectStream::CDataHandler {
public:
    // The form of a stream dictionary painted by pPainter's content on pDevice; without
    // /Resources of its own it uses the painter's. A failed set-up leaves the device as it was.
    static int Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary,
                      CPdfXObjectForm** ppForm);
    ~CPdfXObjectForm() override;

    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    CPdfOperatorExecutor* GetExecutor() { return &m_executor; }

protected:
    CPdfXObjectForm(CPdfDocument* pDocument, CPdfRasterDevice* pDevice);
    int Setup(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary);
    // After the /BBox clip (also without one); nothing for a plain form.
    virtual int OnClip() { return PDF_OK; }
    // After the content's last chunk: back to the painting state.
    virtual int OnEnd();
    // Pops what the content left and the form's own state; idempotent.
    void RestoreDevice();

    CPdfRasterDevice* m_pDevice;

private:
    int ConcatMatrix(CPdfDictionary* pDictionary);
    int ClipToBBox(CPdfDictionary* pDictionary);
    int SetResources(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary);

    // Released after the executor that uses it.
    struct SHeld {
        CPdfObject* pObject = nullptr;
        ~SHeld();
    } m_resources;
    CPdfOperatorExecutor m_executor;
    // The form's saved state and the content base it replaced; null state once restored.
    CPdfGraphicsState* m_pSaved = nullptr;
    CPdfGraphicsState* m_pOuterContentBase = nullptr;
};

// A form with /Group: its content draws into a private device over the clipped area, which
// is composited back through the painting state (blend mode, alpha, soft mask) at the end.
// Soft-mask groups derive from it and replace StartGroup and OnEnd.
class CPdfXObjectTransparencyGroup : public CPdfXObjectForm {
public:
    static int Create(CPdfOperatorExecutor* pPainter, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary,
                      CPdfXObjectForm** ppForm);
    ~CPdfXObjectTransparencyGroup() override;

    bool IsIsolated() const { return m_bIsolated; }
    bool IsKnockout() const { return m_bKnockout; }
    // The private device, null when the clip was empty (the content then draws on the device).
    CPdfRasterDevice* GetGroupDevice() const { return m_pGroupDevice; }

protected:
    CPdfXObjectTransparencyGroup(CPdfDocument* pDocument, CPdfRasterDevice* pDevice) : CPdfXObjectForm(pDocument, pDevice)
    {
    }
    // The form set-up, /Group, and over a clip that is not empty the private device, begun by
    // StartGroup and made the content's device.
    int Init(CPdfOperatorExecutor* pPainter, CPdfDictionary* pDictionary);
    // Fills the private bitmap with the backdrop and begins the private device.
    virtual int StartGroup();
    int OnClip() override;
    // Composites the private device back, then restores the painting state.
    int OnEnd() override;
    // Back to the painting device; the private device's undrawn content counts for the page.
    void EndGroupDevice();

    // The clip box after the /BBox clip, in the painting device's pixels.
    int m_nX0 = 0, m_nY0 = 0, m_nX1 = 0, m_nY1 = 0;
    CPdfBitmap m_bitmap = {nullptr, 0, 0};
    CPdfRasterDevice* m_pGroupDevice = nullptr;
    CPdfColorSpace* m_pColorSpace = nullptr;
    bool m_bIsolated = false;
    bool m_bKnockout = false;

private:
    int ReadGroup(CPdfDictionary* pDictionary);
    // The bitmap over the clip box, counted against the render's private buffers, and the
    // private device over it.
    int MakeGroupDevice();
    // The painting device's pixels (alpha 0) as the backdrop of a non-isolated group.
    void CopyBackdrop(const CPdfRasterDevice* pSource, int x, int y);

    unsigned char* m_pShape = nullptr;
    uint64_t m_nReserved = 0;
};

#endif

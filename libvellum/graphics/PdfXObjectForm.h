#ifndef VELLUM_GRAPHICS_PDFXOBJECTFORM_H
#define VELLUM_GRAPHICS_PDFXOBJECTFORM_H

#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectStream.h"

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

#endif

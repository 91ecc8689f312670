#ifndef VELLUM_ANNOTATIONS_PDFMARKUPANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFMARKUPANNOTATION_H

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfAppearanceStream.h"
#include "core/PdfString.h"

class CPdfGraphicsState;

// The entries every markup annotation adds: constant opacity, popup link, author and subject.
// New markup annotations print; the opacity goes into generated appearances and device drawing.
class CPdfMarkupAnnotation : public CPdfAnnotation {
public:
    CPdfMarkupAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
        : CPdfAnnotation(nType, pDocument, nNumber, nGeneration)
    {
    }

    void Clear() override;
    // -996 for a /CA outside 0..1.
    int OnLoad(CPdfDictionary* pDictionary) override;
    // The base's rectangle, and the Print flag.
    int InitFromPoints(const CPdfPoint& a, const CPdfPoint& b) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    CPdfMarkupAnnotation* AsMarkup() override { return this; }

    // Keeps the low byte; marks modified when it differs from the stored opacity.
    void SetOpacity(unsigned nValue);
    // -1 when unset, else 0..255.
    int GetOpacity() const { return m_nOpacity; }
    // As the Java side sees it: an unset opacity is opaque.
    unsigned GetShownOpacity() const { return m_nOpacity < 0 ? 255u : static_cast<unsigned>(m_nOpacity); }
    const PdfAnnotationChar* GetTitle() const { return m_pTitle; }
    int SetTitle(const PdfAnnotationChar* pText) { return AssignText(pText, &m_pTitle); }
    const PdfAnnotationChar* GetSubject() const { return m_pSubject; }
    int GetPopupNumber() const { return m_nPopupNumber; }
    int GetPopupGeneration() const { return m_nPopupGeneration; }

    // Blend mode Normal and the opacity, when one is set.
    void ApplyOpacity(CPdfAppearanceStream::CExtGState* pRecord) const;
    // Normal with the opacity as the fill or stroke alpha; an unset opacity keeps the alpha,
    // and with bMultiplyWhenUnset blends by Multiply instead.
    void ApplyDeviceOpacity(CPdfGraphicsState* pState, bool bFill, bool bMultiplyWhenUnset) const;

protected:
    ~CPdfMarkupAnnotation() override;

    // A generated appearance over /Rect: BBox the rectangle, Matrix [1 0 0 1 -x1 -y1], the
    // record as GS0 and "/GS0 gs"; failures stay in the writer's status.
    void BeginAppearance(CPdfAppearanceStream* pStream, const CPdfAppearanceStream::CExtGState& record) const;
    // The writer's status; when it is 0, the form as a new stream, /AP /N and /AP.
    int StoreAppearance(CPdfDictionary* pDictionary, CPdfAppearanceStream* pStream);
    // A built-in icon (pName, or pDefault when null) on the device, turned with the page about
    // the rectangle's upper-left corner; an icon the resource manager lacks is drawn as pDefault.
    int DrawIconAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation, const char* pName,
                           const char* pDefault);
    // The icon form stored as /AP /N; without it (-998) no /AP is written.
    int StoreIconAppearance(CPdfDictionary* pDictionary, const char* pName, const char* pDefault);
    // /Name as a name into *pIconName; pDefault when absent or not a name.
    int LoadIconName(CPdfDictionary* pDictionary, const char* pDefault, CPdfAsciiStringBuffer* pIconName) const;
    // Runs a written appearance's content on the device in page space, under the form's
    // resources; the device state comes back as it was.
    int DrawAppearanceStream(CPdfRasterDevice* pDevice, CPdfAppearanceStream* pStream);

    // /C as the current fill or stroke colour of the device state; -999 without a usable /C.
    int SetDeviceColor(CPdfGraphicsState* pState, bool bFill) const;
    bool HasColor() const;

private:
    void FreeTexts();

    int m_nOpacity = -1;
    int m_nPopupNumber = 0;
    int m_nPopupGeneration = 0;
    PdfAnnotationChar* m_pTitle = nullptr;
    PdfAnnotationChar* m_pSubject = nullptr;
};

#endif

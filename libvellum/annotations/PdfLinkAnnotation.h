#ifndef VELLUM_ANNOTATIONS_PDFLINKANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFLINKANNOTATION_H

#include "annotations/PdfAnnotation.h"

class CPdfAction;

// A hyperlink area: the action a tap triggers (/A, else a GoTo built from /Dest) and the
// quadrilaterals that narrow the active area inside /Rect. /A, /Dest and /AP are saved as loaded.
class CPdfLinkAnnotation : public CPdfAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfAnnotation::CPdfAnnotation;

    void Clear() override;
    // An action type without a class leaves the link without action; -996 for a /QuadPoints
    // entry that is not a number.
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    // Inside one of the quadrilaterals (the box without them); the tolerance is not used.
    bool HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const override;

    // Null when the link has none.
    const CPdfAction* GetAction() const { return m_pAction; }
    const CPdfVector<CPdfQuadrilateral, 10>& GetQuadrilaterals() const { return m_quads; }

protected:
    ~CPdfLinkAnnotation() override;

private:
    int LoadAction(CPdfDictionary* pDictionary);

    CPdfVector<CPdfQuadrilateral, 10> m_quads;
    CPdfAction* m_pAction = nullptr;
};

#endif

/*
 * Declares the popup annotation, which holds its parent by object and generation number rather
 * than by pointer, so neither keeps the other alive.
 */
#ifndef VELLUM_ANNOTATIONS_PDFPOPUPANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFPOPUPANNOTATION_H

#include "annotations/PdfAnnotation.h"

// The window that shows a markup annotation's text: its parent and whether it is open.
class CPdfPopupAnnotation : public CPdfAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfAnnotation::CPdfAnnotation;

    void Clear() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;

    int GetParentNumber() const { return m_nParentNumber; }
    int GetParentGeneration() const { return m_nParentGeneration; }
    bool IsOpen() const { return m_bOpen; }

protected:
    // Protected, so code outside the class hierarchy cannot delete a popup directly or place one
    // on the stack.
    ~CPdfPopupAnnotation() override = default;

private:
    // 0 means no parent; the generation counts only beside a nonzero number.
    int m_nParentNumber = 0;
    int m_nParentGeneration = 0;
    bool m_bOpen = false;
};

#endif

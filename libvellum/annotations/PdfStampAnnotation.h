#ifndef VELLUM_ANNOTATIONS_PDFSTAMPANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFSTAMPANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"
#include "core/PdfString.h"

// A picture stamped on the page: its stored appearance, or once the user has drawn one, the
// appearance content. Recolouring does not replace the picture.
class CPdfStampAnnotation : public CPdfMarkupAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    void Clear() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    // The picture keeps its place in the box: nothing to lay out again.
    int OnBoxChanged(const CPdfPoint&, const CPdfPoint&) override { return 0; }
    // The stored appearance while no content replaces it, modified or not.
    bool UsesOriginalAppearance() const override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    // /Name as text; a name object reads as its bytes.
    const CPdfStringBuffer& GetStampName() const { return m_stampName; }
    // Marks modified, also for the same text; saved as a text string.
    int SetStampName(const PdfAnnotationChar* pText, unsigned nLength);

protected:
    ~CPdfStampAnnotation() override = default;

private:
    CPdfStringBuffer m_stampName;
    // /Name as a name object, written back as one until SetStampName replaces it.
    CPdfAsciiStringBuffer m_nameObject;
};

#endif

#ifndef VELLUM_ANNOTATIONS_PDFUNSUPPORTEDANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFUNSUPPORTEDANNOTATION_H

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"

// An annotation of a subtype the engine has no class for: it is listed, hit-tested and drawn
// from its stored appearance, but cannot be written.
class CPdfUnsupportedAnnotation : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;

    int OnSerialize(CPdfDictionary*) override { return PDF_ERR_NOT_IMPLEMENTED; }

protected:
    ~CPdfUnsupportedAnnotation() override = default;
};

#endif

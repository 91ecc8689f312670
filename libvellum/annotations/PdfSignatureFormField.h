#ifndef VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H
#define VELLUM_ANNOTATIONS_PDFSIGNATUREFORMFIELD_H

#include "annotations/PdfFormField.h"

// A signature field (/FT /Sig). It does not read its signature yet: it answers as any other
// terminal field, so it permits every modification and locks no field.
class CPdfSignatureFormField : public CPdfFormField {
public:
    CPdfSignatureFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);

protected:
    ~CPdfSignatureFormField() override = default;
};

#endif

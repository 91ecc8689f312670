#include "annotations/PdfSignatureFormField.h"

CPdfSignatureFormField::CPdfSignatureFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_SIGNATURE, pDocument, id, pParent)
{
}

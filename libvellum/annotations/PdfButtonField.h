#ifndef VELLUM_ANNOTATIONS_PDFBUTTONFIELD_H
#define VELLUM_ANNOTATIONS_PDFBUTTONFIELD_H

#include "annotations/PdfFormField.h"

// Check boxes, radio buttons and push buttons (/FT /Btn). The value is the name of the "on"
// appearance state, or "Off".
class CPdfButtonField : public CPdfFormField {
public:
    CPdfButtonField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);

    void Clear() override;
    int Reset() override;
    int GetValueObject(CPdfObject** ppValue) const override;
    // Stores a copy of the zero-terminated name; without memory the field has no value (-1000).
    int SetValue(const char* pValue, bool bMarkModified);
    // The name bytes, or null.
    const char* GetValue() const { return m_pValue; }

protected:
    ~CPdfButtonField() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int LoadValue(CPdfDocument* pDocument, CPdfObject* pValue) override;

private:
    char* m_pValue = nullptr;
};

#endif

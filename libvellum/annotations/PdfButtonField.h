#ifndef VELLUM_ANNOTATIONS_PDFBUTTONFIELD_H
#define VELLUM_ANNOTATIONS_PDFBUTTONFIELD_H

#include "annotations/PdfFormField.h"

class CPdfPage;

// Widget ids a Toggle changed.
typedef CPdfVector<SPdfObjectId, 10> CPdfWidgetIdList;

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
    // The user touched the widget: the value and every widget's /AS of the field on that page
    // follow the button rules; the widgets whose /AS changed are listed. -999 for an id of the
    // page that is no widget; widgets on other pages follow at their next synchronisation.
    int Toggle(CPdfPage* pPage, int nNumber, int nGeneration, CPdfWidgetIdList* pChanged);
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

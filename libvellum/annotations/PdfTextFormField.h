#ifndef VELLUM_ANNOTATIONS_PDFTEXTFORMFIELD_H
#define VELLUM_ANNOTATIONS_PDFTEXTFORMFIELD_H

#include "annotations/PdfFormField.h"

// A text field (/FT /Tx): a UTF-16 value limited to /MaxLen units, and the formatted text a
// Format event gives it for display.
class CPdfTextFormField : public CPdfFormField {
public:
    CPdfTextFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);

    void Clear() override;
    int Reset() override;
    // The value as /V; none for a password field, whose typed text is never written.
    int GetValueObject(CPdfObject** ppValue) const override;
    // Takes at most /MaxLen units, never half of a surrogate pair; the formatted value goes.
    int SetValue(const CPdfStringT<unsigned short>& text);
    int SetFormattedValue(const CPdfStringT<unsigned short>& text);

    const CPdfStringBuffer& GetValue() const { return m_value; }
    // Null when no Format event has set one since the last change.
    const CPdfStringBuffer* GetFormattedValue() const { return m_pFormatted; }
    int GetMaxLen() const { return m_nMaxLen; }

protected:
    ~CPdfTextFormField() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int LoadValue(CPdfDocument* pDocument, CPdfObject* pValue) override;

private:
    void DeleteFormatted();

    CPdfStringBuffer m_value;
    CPdfStringBuffer* m_pFormatted = nullptr;
    int m_nMaxLen = 0;
};

#endif

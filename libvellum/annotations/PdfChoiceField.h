#ifndef VELLUM_ANNOTATIONS_PDFCHOICEFIELD_H
#define VELLUM_ANNOTATIONS_PDFCHOICEFIELD_H

#include "annotations/PdfFormField.h"
#include "core/PdfObject.h"

// List boxes and combo boxes (/FT /Ch): the options of /Opt, the selection as option indices,
// the text of a combo box and the formatted text a Format event gives it. Callers speak display
// texts; /V holds the options' export values. Accessors by index answer null or -1 outside the
// range: the index comes from Java.
class CPdfChoiceField : public CPdfFormField {
public:
    CPdfChoiceField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);

    void Clear() override;
    int GetValueObject(CPdfObject** ppValue) const override;

    // The first option whose display text equals the text, or -1.
    int FindOption(const CPdfStringT<unsigned short>& text) const;
    int SelectValue(int nIndex);
    int SelectMultipleValues(const int* pIndices, unsigned nCount);
    int ToggleValue(int nIndex);
    int SetEditableValue(const CPdfStringT<unsigned short>& text);
    int SetFormattedValue(const CPdfStringT<unsigned short>& text);

    // Both Combo and Edit.
    bool IsEditable() const;
    const CPdfStringBuffer& GetEditableValue() const { return m_editable; }
    const CPdfStringBuffer* GetFormattedValue() const { return m_pFormatted; }
    unsigned GetOptionCount() const { return m_options.Size(); }
    const CPdfStringBuffer* GetOptionExportValue(int nIndex) const;
    const CPdfStringBuffer* GetOptionText(int nIndex) const;
    unsigned GetSelectionCount() const { return m_selection.Size(); }
    // The option index at a place of the selection, or -1.
    int GetSelection(int nPosition) const;

protected:
    ~CPdfChoiceField() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int LoadValue(CPdfDocument* pDocument, CPdfObject* pValue) override;

private:
    struct SOption {
        CPdfStringBuffer exportValue;
        CPdfStringBuffer text;
    };

    // The option a stored /V names: by export value, else by display text, as files written
    // by older versions have it; -1 when none.
    int FindStoredValue(const CPdfStringT<unsigned short>& value) const;
    // An editable combo box whose text is that of its one selected option.
    bool ShowsSelectedOption() const;
    int LoadOptions(CPdfDictionary* pDictionary);
    // A new option from an /Opt element; -999 for a malformed one.
    int MakeOption(CPdfArray* pOptions, CPdfArray::Node* pNode, SOption** ppOption);
    void FreeOptions();
    void DeleteFormatted();
    bool IsValidIndex(int nIndex) const { return nIndex >= 0 && static_cast<unsigned>(nIndex) < m_options.Size(); }

    CPdfVector<SOption*, 10> m_options;
    CPdfVector<int, 10> m_selection;
    CPdfStringBuffer m_editable;
    CPdfStringBuffer* m_pFormatted = nullptr;
};

#endif

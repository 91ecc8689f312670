#ifndef VELLUM_ANNOTATIONS_PDFFORM_H
#define VELLUM_ANNOTATIONS_PDFFORM_H

#include "annotations/PdfFormField.h"
#include "core/PdfMap.h"
#include "core/PdfSerializable.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfDocument;
class CPdfPage;
class CPdfWidgetAnnotation;

// The document's interactive form: the catalog's /AcroForm with the tree of top-level fields,
// the signature flags, the default appearance and the calculation order. The document owns it.
class CPdfForm : public CPdfFormFieldContainer, public CPdfSerializable {
public:
    explicit CPdfForm(CPdfDocument* pDocument);

    void Clear() override;
    // Rebuilds everything from the catalog, reusing the field objects still listed (Java holds
    // them); on failure what loaded before it stays.
    int Reload() override;
    // Writes the form (its top-level fields first) when it is modified.
    int Serialize() override;
    // /Fields from the top-level fields, and /SigFlags when not 0.
    int WriteDictionary(CPdfDictionary* pDictionary) const;
    // Sets or clears one bit; a real change marks the form modified.
    void SetSigFlags(int nBits, bool bOn);
    int AddField(CPdfFormField* pField);
    // A new top-level field of the type with one hidden, empty widget on the page; both are
    // handed out without a reference of the caller's. -993 when the document does not permit it.
    int AddInvisibleField(CPdfPage* pPage, int nFieldType, CPdfFormField** ppField, CPdfWidgetAnnotation** ppWidget);
    // A new partial name for a field of the type: the resource manager's prefix and the
    // lowest number from 1 on that no field of the tree uses after it.
    int GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) const;
    // Through an index of the widgets, built on first use after a change of the tree.
    CPdfFormField* GetFieldByWidget(int nNumber, int nGeneration) const override;
    // A field's widgets or subtree changed: the widget index is built again.
    void OnFieldsChanged();
    // Cuts the fields off the closing document; Java peers may outlive it.
    void Detach();

    int GetSigFlags() const { return m_nSigFlags; }
    // Null when the form has not read one.
    const CPdfAsciiStringBuffer* GetDefaultAppearance() const { return m_bHasDA ? &m_defaultAppearance : nullptr; }
    unsigned GetCalculationOrderCount() const { return m_calculationOrder.Size(); }
    // The field, or null for an entry that names none.
    CPdfFormField* GetCalculationOrder(unsigned index) const
    {
        return index < m_calculationOrder.Size() ? m_calculationOrder[index] : nullptr;
    }
    CPdfDictionary* GetDictionary() const { return m_pDictionary; }
    SPdfObjectId GetId() const { return m_id; }

protected:
    ~CPdfForm() override;

private:
    typedef CPdfMap<int64_t, CPdfFormField*, CPdfFormField::SIdOrder> WidgetIndex;

    int LoadDictionary();
    int LoadFields(const CPdfFormFieldList& previous);
    int LoadField(SPdfObjectId id, const CPdfFormFieldList& previous, CPdfFormField::SLoad* pLoad);
    int LoadCalculationOrder();
    int IndexWidgets(const CPdfFormFieldContainer* pContainer) const;
    void ClearIndex() const;

    CPdfDocument* m_pDocument;
    SPdfObjectId m_id = {0, 0};
    CPdfDictionary* m_pDictionary = nullptr;
    int m_nSigFlags = 0;
    CPdfAsciiStringBuffer m_defaultAppearance;
    bool m_bHasDA = false;
    CPdfVector<CPdfFormField*, 10> m_calculationOrder;
    mutable WidgetIndex m_widgetIndex;
    mutable bool m_bIndexValid = false;
};

#endif

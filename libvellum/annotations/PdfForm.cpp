/*
 * Keeps a document's interactive form in step with the catalog's /AcroForm: reads the dictionary,
 * builds the field tree and writes both back through the document's update. Reload has a fixed
 * order: dictionary, fields, triggers, then entries such as /CO that need the finished tree. A
 * change of the tree drops the index from widget ids to fields, which holds plain pointers and
 * must not outlive them. Saving writes the fields first, because the form refers to them by object
 * number. After Detach the document pointer is null, and Reload returns PDF_ERR_INVALID.
 */
#include "annotations/PdfForm.h"

#include "annotations/PdfFormField.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "core/PdfResourceManager.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfSignatureIndirectObject.h"

#include <stdio.h>

namespace {

// Numbers that follow the prefix in partial names of the tree ("Text3" gives 3 for "Text").
int CollectNameNumbers(const CPdfFormFieldContainer* pContainer, const CPdfStringT<unsigned short>& prefix,
                       CPdfSet<int64_t, CPdfFormField::SIdOrder>* pNumbers);

}  // namespace

CPdfForm::CPdfForm(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

CPdfForm::~CPdfForm()
{
    // Named with its class because a virtual call from a destructor would not reach a subclass
    // anyway.
    CPdfForm::Clear();
}

void CPdfForm::Clear()
{
    // Number 0 stands for a form without an object of its own; Serialize then adds one and links
    // it from the catalog.
    m_id = SPdfObjectId{0, 0};
    if (m_pDictionary)
        m_pDictionary->Release();
    m_pDictionary = nullptr;
    m_nSigFlags = 0;
    m_defaultAppearance.Empty();
    m_bHasDA = false;
    // Holds plain pointers into the tree, so it is emptied before the base class lets the fields
    // go.
    m_calculationOrder.Clear();
    SetModified(false);
    ClearIndex();
    CPdfFormFieldContainer::Clear();
}

void CPdfForm::Detach()
{
    // Each field passes this on to its own children, so Reload on a field that Java still holds
    // returns PDF_ERR_INVALID instead of reaching a closed document.
    for (unsigned i = 0; i < m_children.Count(); ++i)
        m_children.Get(i)->Detach();
    m_pDocument = nullptr;
}

// ---- loading ----

int CPdfForm::Reload()
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    // Copied before Clear empties the tree: LoadField looks up the old objects here by id, so that
    // a field still listed keeps its identity.
    CPdfFormFieldList previous;
    int status = previous.CopyFrom(m_children);
    if (status != PDF_OK)
        return status;
    Clear();
    status = LoadDictionary();
    if (status == PDF_OK && !m_pDictionary) {
        // A document without a form gets an empty one, written at the first save after a change.
        m_pDictionary = CPdfDictionary::Create();
        if (!m_pDictionary)
            status = PDF_ERR_NO_MEMORY;
    }
    if (status == PDF_OK)
        status = LoadFields(previous);
    // Form actions name fields anywhere in the tree: their triggers come once it is whole,
    // for the fields loaded even when a later one failed.
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        int nTriggers = m_children.Get(i)->LoadTreeTriggers(0);
        if (status == PDF_OK)
            status = nTriggers;
    }
    int nSigFlags = 0;
    if (status == PDF_OK && m_pDictionary->GetInteger("SigFlags", &nSigFlags) == PDF_OK)
        m_nSigFlags = nSigFlags;
    // pData is borrowed, and an indirect /DA is loaded into the resolver, so the resolver has to
    // live until Assign has copied the bytes.
    CPdfIndirectObject resolver(m_pDocument);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (status == PDF_OK && m_pDictionary->GetString("DA", &pData, &nLength, &resolver) == PDF_OK) {
        status = m_defaultAppearance.Assign(pData, nLength);
        m_bHasDA = status == PDF_OK;
    }
    // Comes after the fields, as the entries of /CO are looked up in the tree by id.
    if (status == PDF_OK)
        status = LoadCalculationOrder();
    ClearIndex();
    return status;
}

// Leaves m_pDictionary null with PDF_OK when the catalog has no /AcroForm or its reference leads
// to no object; Reload then starts an empty form.
int CPdfForm::LoadDictionary()
{
    CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
    CPdfDictionary* pCatalogDictionary = pCatalog ? pCatalog->GetDictionary() : nullptr;
    CPdfObject* pEntry = pCatalogDictionary ? pCatalogDictionary->Find("AcroForm") : nullptr;
    if (!pEntry)
        return PDF_OK;
    // An inline dictionary is cloned, so edits do not touch the catalog's own copy. m_id stays 0,
    // and the next save of a changed form gives it an object and points /AcroForm there.
    if (pEntry->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfObject* pCopy = nullptr;
        int status = pEntry->Clone(&pCopy);
        m_pDictionary = static_cast<CPdfDictionary*>(pCopy);
        return status;
    }
    SPdfObjectId id = {0, 0};
    if (static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&id.nNumber, &id.nGeneration) != PDF_OK)
        return PDF_ERR_INVALID;
    CPdfSignatureIndirectObject object(m_pDocument, false, false);
    int status = m_pDocument->LoadObject(id.nNumber, id.nGeneration, &object);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status == PDF_OK)
        status = PdfTakeDictionary(&object, &m_pDictionary);
    // Set only once the dictionary is in hand, so a nonzero m_id means that the form can be
    // rewritten under the same number.
    if (status == PDF_OK)
        m_id = id;
    return status;
}

int CPdfForm::LoadFields(const CPdfFormFieldList& previous)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pFields = nullptr;
    if (m_pDictionary->GetArray("Fields", &pFields, &resolver) != PDF_OK)
        return PDF_OK;
    // One load for the whole tree: a field listed twice, or in two places, is malformed.
    CPdfFormField::SLoad load;
    for (CPdfArray::Node* pNode = pFields->Head(); pNode; pNode = pNode->next) {
        if (!pNode->value)
            continue;  // a PDF null
        SPdfObjectId id = {0, 0};
        // Fields must be indirect objects, because their ids drive both the check for duplicates
        // and the reuse of old field objects. An inline dictionary in /Fields ends the load with
        // an error.
        if (pFields->GetNodeReference(pNode, &id.nNumber, &id.nGeneration) != PDF_OK)
            return PDF_ERR_INVALID;
        int status = LoadField(id, previous, &load);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfForm::LoadField(SPdfObjectId id, const CPdfFormFieldList& previous, CPdfFormField::SLoad* pLoad)
{
    CPdfSignatureIndirectObject object(m_pDocument, false, false);
    int status = m_pDocument->LoadObject(id.nNumber, id.nGeneration, &object);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;  // a missing field is a PDF null
    CPdfDictionary* pDictionary = nullptr;
    if (status == PDF_OK)
        status = PdfTakeDictionary(&object, &pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfFormField* pField = previous.FindById(id.nNumber, id.nGeneration);
    // Both branches leave one reference in pField: Retain takes it for an old object that is
    // loaded again in place, and CreateFromDictionary hands out a new object with its own. The
    // tree holds another after AddField, so the Release below balances either case, and failures
    // too.
    if (pField) {
        pField->Retain();
        status = pField->Load(pLoad, 0, pDictionary);
    } else {
        status = CPdfFormField::CreateFromDictionary(m_pDocument, nullptr, pDictionary, id, pLoad, 0, &pField);
    }
    pDictionary->Release();
    if (status == PDF_OK)
        status = AddField(pField);
    if (pField)
        pField->Release();
    return status;
}

int CPdfForm::LoadCalculationOrder()
{
    m_calculationOrder.Clear();
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pOrder = nullptr;
    if (m_pDictionary->GetArray("CO", &pOrder, &resolver) != PDF_OK)
        return PDF_OK;
    // A PDF null gets a slot as well, so indexes match positions in the array: for [5 0 R null 7 0
    // R] the count is 3 and index 1 is null.
    for (CPdfArray::Node* pNode = pOrder->Head(); pNode; pNode = pNode->next) {
        CPdfFormField* pField = nullptr;
        int nNumber = 0, nGeneration = 0;
        if (pNode->value) {
            int status = pOrder->GetNodeReference(pNode, &nNumber, &nGeneration);
            if (status != PDF_OK)
                return status;
            pField = GetFieldById(nNumber, nGeneration);
        }
        int status = m_calculationOrder.Append(pField);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// ---- changes ----

int CPdfForm::AddField(CPdfFormField* pField)
{
    // Does not mark the form modified, since loading comes through here too; code that adds a new
    // field has to do that itself, as AddInvisibleField does.
    int status = m_children.Add(pField);
    ClearIndex();
    return status;
}

// Builds the pair step by step: the widget on the page, the field, its place in the form, then the
// links both ways, AddWidget from the field to the widget and SetField back. The out pointers are
// filled at the very end, so they are null after any failure.
int CPdfForm::AddInvisibleField(CPdfPage* pPage, int nFieldType, CPdfFormField** ppField,
                                CPdfWidgetAnnotation** ppWidget)
{
    *ppField = nullptr;
    *ppWidget = nullptr;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    // Signature fields go by a permission bit of their own, so a document that forbids other new
    // fields can still allow one of these.
    const uint64_t nNeeded = nFieldType == PDF_FIELD_SIGNATURE ? PDF_MOD_SIGN_FIELDS : PDF_MOD_FORM_ADD;
    if (!(m_pDocument->GetPermissions() & nNeeded))
        return PDF_ERR_ACCESS_DENIED;
    CPdfAnnotation* pAnnotation = nullptr;
    int status = pPage->AddAnnotation(PDF_ANNOT_WIDGET, {0, 0}, {0, 0}, &pAnnotation);
    if (status != PDF_OK)
        return status;
    CPdfWidgetAnnotation* pWidget = static_cast<CPdfWidgetAnnotation*>(pAnnotation);
    pWidget->SetFlags(PDF_ANNOT_FLAG_INVISIBLE | PDF_ANNOT_FLAG_HIDDEN | PDF_ANNOT_FLAG_LOCKED);
    CPdfFormField* pField = nullptr;
    status = CPdfFormField::CreateNew(m_pDocument, nullptr, nFieldType, &pField);
    if (status != PDF_OK)
        return status;
    status = AddField(pField);
    // After a successful AddField the tree has its own reference, which keeps pField valid for the
    // calls below and for the caller.
    pField->Release();
    if (status != PDF_OK)
        return status;
    SetSigFlags(0x1, true);
    SetModified(true);
    status = pField->AddWidget(pWidget->GetObjectNumber(), pWidget->GetGeneration());
    if (status == PDF_OK)
        status = pWidget->SetField(pField);
    if (status != PDF_OK)
        return status;
    *ppField = pField;
    *ppWidget = pWidget;
    return PDF_OK;
}

void CPdfForm::SetSigFlags(int nBits, bool bOn)
{
    int nFlags = bOn ? m_nSigFlags | nBits : m_nSigFlags & ~nBits;
    // Comparing first keeps a call without effect from forcing a save. With flags 3, clearing bit
    // value 1 gives 3 & ~1 = 2, a change; clearing it again gives 2, and nothing happens.
    if (nFlags == m_nSigFlags)
        return;
    m_nSigFlags = nFlags;
    SetModified(true);
}

int CPdfForm::GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) const
{
    IPdfResourceManager* pResources = m_pDocument ? m_pDocument->GetResourceManager() : nullptr;
    if (!pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    int status = pResources->GetDefaultFieldName(nFieldType, pName);
    if (status != PDF_OK)
        return status;
    if (pName->Length() == 0)
        return PDF_ERR_INVALID;
    CPdfSet<int64_t, CPdfFormField::SIdOrder> numbers;
    status = CollectNameNumbers(this, *pName, &numbers);
    long long n = 1;
    // Relies on the set giving its numbers in ascending order, and moves n past each one in use.
    // For 1, 2 and 5, n goes from 1 to 2 to 3, and the walk stops at 5, so the prefix "Text"
    // becomes "Text3".
    for (auto* pNode = numbers.First(); pNode && pNode->key <= n; pNode = decltype(numbers)::Next(pNode))
        if (pNode->key == n)
            ++n;
    // Room for the longest 64-bit value, 20 characters with its sign, and the terminator.
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", n);
    // If collecting the numbers failed, no digit is added and the error is returned, with the bare
    // prefix left in pName.
    for (const char* p = digits; *p && status == PDF_OK; ++p)
        status = pName->AppendChar(static_cast<unsigned short>(*p));
    return status;
}

// ---- saving ----

int CPdfForm::WriteDictionary(CPdfDictionary* pDictionary) const
{
    CPdfArray* pFields = CPdfArray::Create();
    if (!pFields)
        return PDF_ERR_NO_MEMORY;
    int status = AddChildReferences(pFields);
    if (status == PDF_OK)
        status = pDictionary->SetValue("Fields", pFields);
    pFields->Release();
    if (status == PDF_OK && m_nSigFlags != 0)
        status = pDictionary->SetInteger("SigFlags", m_nSigFlags);
    return status;
}

int CPdfForm::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    // A Reload stopped by a malformed /AcroForm left nothing that could be written.
    if (!m_pDocument || !m_pDictionary)
        return PDF_ERR_INVALID;
    // Comes first: a field without an object number gets one in CPdfFormField::Write, and /Fields
    // can list it only after that.
    int status = SerializeFields();
    if (status == PDF_OK)
        status = WriteDictionary(m_pDictionary);
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    // A form with an object of its own is rewritten under the same number, so the catalog need not
    // change.
    if (m_id.nNumber != 0) {
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_id.nNumber), static_cast<uint32_t>(m_id.nGeneration),
                                      m_pDictionary, false);
    } else {
        // First save of a form that was inline or absent: the new object has to be linked from the
        // catalog, which is written as well.
        uint32_t nNumber = 0, nGeneration = 0;
        status = pUpdate->AddObject(m_pDictionary, &nNumber, &nGeneration, false);
        CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
        if (status == PDF_OK && !pCatalog)
            status = PDF_ERR_INVALID;
        if (status == PDF_OK) {
            m_id = SPdfObjectId{static_cast<int>(nNumber), static_cast<int>(nGeneration)};
            status = pCatalog->SetAcroForm(m_id.nNumber, m_id.nGeneration);
        }
        if (status == PDF_OK)
            status = pCatalog->Serialize();
    }
    // Cleared only when every write has succeeded, so after a failure the next Serialize tries
    // again.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

// ---- widget index ----

CPdfFormField* CPdfForm::GetFieldByWidget(int nNumber, int nGeneration) const
{
    // The index is mutable and built on demand, even from this const method. A failed build must
    // not leave a partial index, which would report listed widgets as unknown, so it is dropped
    // and the search of the base class answers instead.
    if (!m_bIndexValid) {
        ClearIndex();
        if (IndexWidgets(this) != PDF_OK) {
            ClearIndex();
            return CPdfFormFieldContainer::GetFieldByWidget(nNumber, nGeneration);
        }
        m_bIndexValid = true;
    }
    WidgetIndex::Node* pNode =
        m_widgetIndex.Find(CPdfFormField::IdKey(SPdfObjectId{nNumber, nGeneration}));
    return pNode ? pNode->value : nullptr;
}

int CPdfForm::IndexWidgets(const CPdfFormFieldContainer* pContainer) const
{
    // Depth first, so that the first field listing a widget is the one found.
    for (unsigned i = 0; i < pContainer->GetChildCount(); ++i) {
        CPdfFormField* pField = pContainer->GetChild(i);
        // The field's own widgets go in before those of its children. Where an id comes up again,
        // Find sees it and the earlier entry stays.
        for (unsigned w = 0; w < pField->GetWidgetCount(); ++w) {
            SPdfObjectId id = pField->GetWidgetId(w);
            int64_t nKey = CPdfFormField::IdKey(id);
            if (!m_widgetIndex.Find(nKey)) {
                int status = m_widgetIndex.Insert(nKey, pField);
                if (status != PDF_OK)
                    return status;
            }
        }
        int status = IndexWidgets(pField);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

void CPdfForm::ClearIndex() const
{
    // The callback frees nothing, because the index only borrows its fields.
    m_widgetIndex.Clear([](WidgetIndex::Node*) {});
    m_bIndexValid = false;
}

void CPdfForm::OnFieldsChanged()
{
    ClearIndex();
}

namespace {

int CollectNameNumbers(const CPdfFormFieldContainer* pContainer, const CPdfStringT<unsigned short>& prefix,
                       CPdfSet<int64_t, CPdfFormField::SIdOrder>* pNumbers)
{
    const unsigned nPrefix = prefix.Length();
    for (unsigned i = 0; i < pContainer->GetChildCount(); ++i) {
        CPdfFormField* pField = pContainer->GetChild(i);
        const CPdfStringBuffer& name = pField->GetName();
        if (name.Length() == 0)
            continue;
        // The length test comes first so that name[nPrefix] exists. With the prefix "Text", the
        // names "Text" and "TextA" are passed over, while "Text12b" counts as 12, since the run of
        // digits ends at the first other character.
        if (name.Length() > nPrefix && name.CompareN(prefix, nPrefix) == 0 && name[nPrefix] >= '0' &&
            name[nPrefix] <= '9') {
            // The run saturates: anything above the largest int is not collected.
            int64_t nValue = 0;
            // Saturation keeps the product well inside 64 bits: the largest value still multiplied
            // is 2147483647, which gives at most 21474836479 and is then left as it is.
            for (unsigned k = nPrefix; k < name.Length() && name[k] >= '0' && name[k] <= '9'; ++k)
                nValue = nValue > 0x7FFFFFFF ? nValue : nValue * 10 + (name[k] - '0');
            // Zero is dropped because numbering starts at 1, and Find keeps a number used by two
            // fields from being inserted twice.
            if (nValue > 0 && nValue <= 0x7FFFFFFF && !pNumbers->Find(nValue)) {
                int status = pNumbers->Insert(nValue);
                if (status != PDF_OK)
                    return status;
            }
        }
        // A terminal field has no child fields, so there is nothing below it to search.
        if (!pField->IsTerminal()) {
            int status = CollectNameNumbers(pField, prefix, pNumbers);
            if (status != PDF_OK)
                return status;
        }
    }
    return PDF_OK;
}

}  // namespace

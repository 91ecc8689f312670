/*
 * Holds the options of a choice field and the selection as indices into them. Loading reads the
 * options first and then matches the stored value against them; the selection methods change the
 * indices, and GetValueObject turns them back into export values. An editable combo box also has
 * free text in m_editable, which becomes the value when it differs from the selected option's
 * text. The field owns the option objects and the formatted text, and frees them in Clear and in
 * the destructor.
 */
#include "annotations/PdfChoiceField.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>

namespace {

// Option texts are shown on one line.
void FlattenLines(CPdfStringBuffer& text)
{
    // Each unit is replaced in place and the length stays the same, so a CR LF pair becomes two
    // spaces.
    unsigned short* p = const_cast<unsigned short*>(text.Data());
    for (unsigned i = 0; i < text.Length(); ++i)
        if (p[i] == 13 || p[i] == 10)
            p[i] = 32;
}

}  // namespace

CPdfChoiceField::CPdfChoiceField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_CHOICE, pDocument, id, pParent)
{
}

CPdfChoiceField::~CPdfChoiceField()
{
    FreeOptions();
    DeleteFormatted();
}

// The list holds plain pointers, so the options are deleted before it is cleared. Selected indices
// are not touched and may then be out of range, which is why GetValueObject and
// ShowsSelectedOption check them.
void CPdfChoiceField::FreeOptions()
{
    for (unsigned i = 0; i < m_options.Size(); ++i)
        delete m_options[i];
    m_options.Clear();
}

void CPdfChoiceField::DeleteFormatted()
{
    delete m_pFormatted;
    m_pFormatted = nullptr;
}

void CPdfChoiceField::Clear()
{
    CPdfFormField::Clear();
    FreeOptions();
    m_selection.Clear();
    m_editable.Empty();
    DeleteFormatted();
}

// Both flags are required; the edit flag without the combo flag does not make the field editable.
bool CPdfChoiceField::IsEditable() const
{
    return (GetFlags() & (PDF_FIELD_COMBO | PDF_FIELD_EDIT)) == (PDF_FIELD_COMBO | PDF_FIELD_EDIT);
}

int CPdfChoiceField::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfFormField::OnLoad(pDictionary);
    // Options come before the value, because LoadValue turns the value into indices into them.
    if (status == PDF_OK)
        status = LoadOptions(pDictionary);
    return status == PDF_OK ? LoadInheritedValue(pDictionary) : status;
}

// Accepts a text, which serves as both shown text and export value, or an array of exactly two
// texts with the export value first: [(DE) (Germany)] is shown as Germany and stored as DE. The
// caller owns the option returned; on failure it gets null.
int CPdfChoiceField::MakeOption(CPdfArray* pOptions, CPdfArray::Node* pNode, SOption** ppOption)
{
    *ppOption = nullptr;
    SOption* pOption = new (std::nothrow) SOption;
    if (!pOption)
        return PDF_ERR_NO_MEMORY;
    CPdfIndirectObject resolver(GetDocument());
    CPdfIndirectObject pairResolver(GetDocument());
    CPdfArray* pPair = nullptr;
    int status = pOptions->GetNodeText(pNode, pOption->text, &resolver);
    if (status == PDF_OK) {
        status = pOption->exportValue.Assign(pOption->text.Data(), pOption->text.Length());
    } else if (pOptions->GetNodeArray(pNode, &pPair, &pairResolver) == PDF_OK && pPair->Size() == 2) {
        CPdfIndirectObject first(GetDocument());
        CPdfIndirectObject second(GetDocument());
        status = pPair->GetText(0, pOption->exportValue, &first);
        if (status == PDF_OK)
            status = pPair->GetText(1, pOption->text, &second);
        if (status != PDF_OK && status != PDF_ERR_NO_MEMORY)
            status = PDF_ERR_INVALID;
    } else {
        status = PDF_ERR_INVALID;
    }
    if (status != PDF_OK) {
        delete pOption;
        return status;
    }
    // Done after the export value has been taken, and only to the shown text, so line breaks in
    // the export value survive for matching and saving.
    FlattenLines(pOption->text);
    *ppOption = pOption;
    return PDF_OK;
}

int CPdfChoiceField::LoadOptions(CPdfDictionary* pDictionary)
{
    FreeOptions();
    CPdfIndirectObject resolver(GetDocument());
    CPdfArray* pOptions = nullptr;
    // A field without an options array is valid and simply has no options.
    if (!pDictionary || pDictionary->GetArray("Opt", &pOptions, &resolver) != PDF_OK)
        return PDF_OK;
    for (CPdfArray::Node* pNode = pOptions->Head(); pNode; pNode = pNode->next) {
        SOption* pOption = nullptr;
        int status = MakeOption(pOptions, pNode, &pOption);
        if (status == PDF_OK)
            status = m_options.Append(pOption);
        if (status != PDF_OK) {
            // Frees an option that could not be appended; after a failed MakeOption the pointer is
            // null and this does nothing. Options appended earlier stay in the list.
            delete pOption;
            return status;
        }
    }
    return PDF_OK;
}

// An array selects several options, a single value at most one and also sets the editable text. A
// null or dictionary value changes nothing.
int CPdfChoiceField::LoadValue(CPdfDocument* pDocument, CPdfObject* pValue)
{
    if (!pValue || pValue->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_OK;
    if (pValue->GetType() == PDF_TYPE_ARRAY) {
        CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
        m_selection.Clear();
        for (CPdfArray::Node* pNode = pArray->Head(); pNode; pNode = pNode->next) {
            CPdfIndirectObject resolver(pDocument);
            CPdfStringBuffer text;
            // Elements that are not readable as text or match no option are skipped, so the
            // selection can be shorter than the array.
            if (pArray->GetNodeText(pNode, text, &resolver) != PDF_OK)
                continue;
            int nIndex = FindStoredValue(text);
            int status = nIndex >= 0 ? m_selection.Append(nIndex) : PDF_OK;
            if (status != PDF_OK)
                return status;
        }
        return PDF_OK;
    }
    CPdfStringBuffer text;
    // Read before the selection is cleared, so an unreadable value leaves the old selection in
    // place.
    if (static_cast<CPdfSimpleObject*>(pValue)->GetText(text) != PDF_OK)
        return PDF_OK;
    m_selection.Clear();
    int nIndex = FindStoredValue(text);
    int status = nIndex >= 0 ? m_selection.Append(nIndex) : PDF_OK;
    // A combo box shows the option's text, not its export value.
    const CPdfStringBuffer& shown = nIndex >= 0 ? m_options[nIndex]->text : text;
    if (status == PDF_OK)
        status = m_editable.Assign(shown.Data(), shown.Length());
    return status;
}

// All export values are tried before any shown text. With the options (export 1, text 2) and
// (export 2, text x), the value 2 therefore finds index 1, not 0.
int CPdfChoiceField::FindStoredValue(const CPdfStringT<unsigned short>& value) const
{
    for (unsigned i = 0; i < m_options.Size(); ++i)
        if (m_options[i]->exportValue.Compare(value) == 0)
            return static_cast<int>(i);
    return FindOption(value);
}

bool CPdfChoiceField::ShowsSelectedOption() const
{
    return m_selection.Size() == 1 && IsValidIndex(m_selection[0]) &&
           m_options[m_selection[0]]->text.Compare(m_editable) == 0;
}

int CPdfChoiceField::GetValueObject(CPdfObject** ppValue) const
{
    *ppValue = nullptr;
    // Typed text is the value unless it is exactly the text of the one selected option; in that
    // case the export value is written below.
    if (IsEditable() && !ShowsSelectedOption()) {
        *ppValue = CPdfSimpleObject::CreateText(m_editable);
        return *ppValue ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    // All indices are checked before anything is built, so the code below can use them directly.
    // An empty selection then gives a null object with PDF_OK.
    for (unsigned i = 0; i < m_selection.Size(); ++i)
        if (!IsValidIndex(m_selection[i]))
            return PDF_ERR_INVALID;
    if (m_selection.Size() == 0)
        return PDF_OK;
    if (m_selection.Size() == 1) {
        *ppValue = CPdfSimpleObject::CreateText(m_options[m_selection[0]]->exportValue);
        return *ppValue ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    CPdfArray* pArray = CPdfArray::Create();
    if (!pArray)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; i < m_selection.Size(); ++i) {
        int status = pArray->AddText(m_options[m_selection[i]]->exportValue);
        if (status != PDF_OK) {
            pArray->Release();
            return status;
        }
    }
    *ppValue = pArray;
    return PDF_OK;
}

// The comparison covers the whole text, and among options with equal texts the first one wins.
int CPdfChoiceField::FindOption(const CPdfStringT<unsigned short>& text) const
{
    for (unsigned i = 0; i < m_options.Size(); ++i)
        if (m_options[i]->text.Compare(text) == 0)
            return static_cast<int>(i);
    return -1;
}

// The old selection goes even when the index is invalid; in that case the field is not marked
// modified here and the editable text stays.
int CPdfChoiceField::SelectValue(int nIndex)
{
    m_selection.Clear();
    if (!IsValidIndex(nIndex))
        return PDF_ERR_WRONG_TYPE;
    int status = m_selection.Append(nIndex);
    if (status != PDF_OK)
        return status;
    SetModified(true);
    const CPdfStringBuffer& text = m_options[nIndex]->text;
    return m_editable.Assign(text.Data(), text.Length());
}

int CPdfChoiceField::SelectMultipleValues(const int* pIndices, unsigned nCount)
{
    m_selection.Clear();
    SetModified(true);
    if (nCount == 0)
        return PDF_OK;
    // Without multi-select the last index wins: {2, 5} selects 5.
    if (!(GetFlags() & PDF_FIELD_MULTI_SELECT))
        return SelectValue(pIndices[nCount - 1]);
    // Checked as a whole before storing, so one bad index leaves the selection empty rather than
    // partly filled.
    for (unsigned i = 0; i < nCount; ++i)
        if (!IsValidIndex(pIndices[i]))
            return PDF_ERR_WRONG_TYPE;
    int status = m_selection.Append(pIndices, nCount);
    if (status != PDF_OK)
        m_selection.Clear();
    return status;
}

// With multi-select an index already selected is removed and a new one goes to the end, so the
// selection keeps the order of choosing, not that of the options.
int CPdfChoiceField::ToggleValue(int nIndex)
{
    if (!(GetFlags() & PDF_FIELD_MULTI_SELECT))
        return SelectValue(nIndex);
    if (!IsValidIndex(nIndex))
        return PDF_ERR_WRONG_TYPE;
    SetModified(true);
    for (unsigned i = 0; i < m_selection.Size(); ++i) {
        if (m_selection[i] != nIndex)
            continue;
        // Closes the gap: removing 7 from {4, 7, 9} moves 3 - 1 - 1 = 1 element and leaves {4, 9}.
        // For the last element nothing is moved.
        memmove(&m_selection[i], &m_selection[i] + 1, sizeof(int) * (m_selection.Size() - i - 1));
        m_selection.SetSize(m_selection.Size() - 1);
        return PDF_OK;
    }
    return m_selection.Append(nIndex);
}

// Text equal to an option's shown text selects that option. Other text clears the selection and is
// kept only if the field is editable; otherwise the editable text is emptied too.
int CPdfChoiceField::SetEditableValue(const CPdfStringT<unsigned short>& text)
{
    SetModified(true);
    int nIndex = FindOption(text);
    if (nIndex >= 0)
        return SelectValue(nIndex);
    m_selection.Clear();
    if (!IsEditable()) {
        m_editable.Empty();
        return PDF_OK;
    }
    return m_editable.Assign(text.Data(), text.Length());
}

// The formatted text is held apart from the value: GetValueObject does not read it.
int CPdfChoiceField::SetFormattedValue(const CPdfStringT<unsigned short>& text)
{
    return SetOptionalText(&m_pFormatted, text);
}

const CPdfStringBuffer* CPdfChoiceField::GetOptionExportValue(int nIndex) const
{
    return IsValidIndex(nIndex) ? &m_options[nIndex]->exportValue : nullptr;
}

const CPdfStringBuffer* CPdfChoiceField::GetOptionText(int nIndex) const
{
    return IsValidIndex(nIndex) ? &m_options[nIndex]->text : nullptr;
}

// Returns -1 outside the selection, so a caller can count positions up from 0 until it appears.
int CPdfChoiceField::GetSelection(int nPosition) const
{
    return nPosition >= 0 && static_cast<unsigned>(nPosition) < m_selection.Size() ? m_selection[nPosition] : -1;
}

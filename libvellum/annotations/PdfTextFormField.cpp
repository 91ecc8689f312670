/*
 * Holds a text field's value and the formatted text shown for it, and converts the value from and
 * to /V. Reset and SetValue discard the formatted text because it belongs to the previous value,
 * so SetFormattedValue has to be called after them.
 */
#include "annotations/PdfTextFormField.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>

CPdfTextFormField::CPdfTextFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_TEXT, pDocument, id, pParent)
{
}

CPdfTextFormField::~CPdfTextFormField()
{
    DeleteFormatted();
}

void CPdfTextFormField::DeleteFormatted()
{
    delete m_pFormatted;
    m_pFormatted = nullptr;
}

void CPdfTextFormField::Clear()
{
    CPdfFormField::Clear();
    m_value.Empty();
    DeleteFormatted();
}

int CPdfTextFormField::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfFormField::OnLoad(pDictionary);
    if (status != PDF_OK || !pDictionary)
        return status;
    // Unlike buttons and choices, a text field does not take its parent's value.
    CPdfIndirectObject resolver(GetDocument());
    CPdfObject* pValue = nullptr;
    if (pDictionary->GetResolvedValue("V", &resolver, &pValue) == PDF_OK && pValue)
        status = LoadValue(GetDocument(), pValue);
    CPdfIndirectObject lengthResolver(GetDocument());
    int nMaxLen = 0;
    // Stays unchanged when /MaxLen cannot be read; SetValue takes 0 or less as no limit.
    if (status == PDF_OK && pDictionary->GetInteger("MaxLen", &nMaxLen, &lengthResolver) == PDF_OK)
        m_nMaxLen = nMaxLen;
    return status;
}

int CPdfTextFormField::LoadValue(CPdfDocument*, CPdfObject* pValue)
{
    // The cast below holds only for simple objects, so containers are turned away first and leave
    // the value as it is.
    if (!pValue || pValue->IsContainer())
        return PDF_OK;
    int status = static_cast<CPdfSimpleObject*>(pValue)->GetText(m_value);
    return status == PDF_ERR_WRONG_TYPE ? PDF_OK : status;
}

int CPdfTextFormField::GetValueObject(CPdfObject** ppValue) const
{
    *ppValue = nullptr;
    // PDF_OK with a null object means there is nothing to write, as distinct from running out of
    // memory.
    if (GetFlags() & PDF_FIELD_PASSWORD)
        return PDF_OK;
    *ppValue = CPdfSimpleObject::CreateText(m_value);
    return *ppValue ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfTextFormField::Reset()
{
    DeleteFormatted();
    // The base class restores a default value; without one the field is emptied here.
    if (GetDefaultValue())
        return CPdfFormField::Reset();
    m_value.Empty();
    SetModified(true);
    return PDF_OK;
}

int CPdfTextFormField::SetValue(const CPdfStringT<unsigned short>& text)
{
    DeleteFormatted();
    unsigned nLength = text.Length();
    // With a limit of 3, "ab" plus a surrogate pair has 4 units: the cut falls inside the pair, so
    // only 2 are kept. Reading text[nLength] stays in range because the text is longer than the
    // limit here.
    if (m_nMaxLen > 0 && nLength > static_cast<unsigned>(m_nMaxLen)) {
        nLength = static_cast<unsigned>(m_nMaxLen);
        // A pair cut in two would leave a lone high surrogate.
        if (text[nLength - 1] >= 0xD800 && text[nLength - 1] <= 0xDBFF && text[nLength] >= 0xDC00 &&
            text[nLength] <= 0xDFFF)
            --nLength;
    }
    int status = m_value.Assign(text.Data(), nLength);
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

int CPdfTextFormField::SetFormattedValue(const CPdfStringT<unsigned short>& text)
{
    // Does not call SetModified, unlike SetValue.
    return SetOptionalText(&m_pFormatted, text);
}

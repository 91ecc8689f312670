#include "annotations/PdfButtonField.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <stdlib.h>
#include <string.h>

CPdfButtonField::CPdfButtonField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_BUTTON, pDocument, id, pParent)
{
}

CPdfButtonField::~CPdfButtonField()
{
    free(m_pValue);
}

void CPdfButtonField::Clear()
{
    CPdfFormField::Clear();
    free(m_pValue);
    m_pValue = nullptr;
}

int CPdfButtonField::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfFormField::OnLoad(pDictionary);
    return status == PDF_OK ? LoadInheritedValue(pDictionary) : status;
}

int CPdfButtonField::LoadValue(CPdfDocument*, CPdfObject* pValue)
{
    const char* pName = nullptr;
    if (!pValue || pValue->GetType() != PDF_TYPE_NAME || static_cast<CPdfSimpleObject*>(pValue)->GetName(&pName) != PDF_OK)
        return PDF_OK;
    return SetValue(pName, false);
}

int CPdfButtonField::GetValueObject(CPdfObject** ppValue) const
{
    *ppValue = nullptr;
    if (!m_pValue)
        return PDF_OK;
    *ppValue = CPdfSimpleObject::CreateName(m_pValue);
    return *ppValue ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfButtonField::SetValue(const char* pValue, bool bMarkModified)
{
    // Copied before the old value goes: the caller may pass GetValue().
    char* pCopy = strdup(pValue);
    free(m_pValue);
    m_pValue = pCopy;
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    if (bMarkModified)
        SetModified(true);
    return PDF_OK;
}

int CPdfButtonField::Reset()
{
    if (GetDefaultValue())
        return CPdfFormField::Reset();
    return SetValue("Off", true);
}

#include "core/PdfCatalog.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

CPdfCatalog::CPdfCatalog(CPdfDocument* pDocument, int nNumber, int nGeneration)
    : m_pDocument(pDocument), m_nNumber(nNumber), m_nGeneration(nGeneration)
{
}

CPdfCatalog::~CPdfCatalog()
{
    Clear();
}

void CPdfCatalog::Clear()
{
    SetModified(false);
    if (m_pDictionary)
        m_pDictionary->Release();
    m_pDictionary = nullptr;
}

int CPdfCatalog::Serialize()
{
    return IsModified() ? PDF_ERR_NOT_IMPLEMENTED : PDF_OK;
}

int CPdfCatalog::Reload()
{
    Clear();
    if (m_nNumber == 0 && m_nGeneration == 0) {
        m_pDictionary = CPdfDictionary::Create();
        return m_pDictionary ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    CPdfIndirectObject object(m_pDocument);
    int status = m_pDocument->LoadObject(m_nNumber, m_nGeneration, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    pValue->Retain();
    m_pDictionary = static_cast<CPdfDictionary*>(pValue);
    return PDF_OK;
}

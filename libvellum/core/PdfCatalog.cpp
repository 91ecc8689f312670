#include "core/PdfCatalog.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"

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
    return PdfLoadDictionary(m_pDocument, m_nNumber, m_nGeneration, &m_pDictionary);
}

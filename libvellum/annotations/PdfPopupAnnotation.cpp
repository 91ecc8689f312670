/*
 * Loads and writes a popup's link to its parent annotation and its open flag, around the base
 * class's own entries; the parent is kept as an object number, with 0 for none, and is not loaded
 * here.
 */
#include "annotations/PdfPopupAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <new>

CPdfAnnotation* CPdfPopupAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfPopupAnnotation(nType, pDocument, nNumber, nGeneration);
}

void CPdfPopupAnnotation::Clear()
{
    CPdfAnnotation::Clear();
    m_nParentNumber = 0;
    m_nParentGeneration = 0;
    m_bOpen = false;
}

// Mistyped entries are passed over: a popup is only a window of its parent.
int CPdfPopupAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    // A failed read sets both numbers to 0, the value OnSerialize takes as no parent.
    if (pDictionary->GetReference("Parent", &m_nParentNumber, &m_nParentGeneration) != PDF_OK)
        m_nParentNumber = m_nParentGeneration = 0;
    CPdfIndirectObject resolver(m_pDocument);
    unsigned char bOpen = 0;
    if (pDictionary->GetBoolean("Open", &bOpen, &resolver) == PDF_OK)
        m_bOpen = bOpen != 0;
    return PDF_OK;
}

int CPdfPopupAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfAnnotation::OnSerialize(pDictionary);
    // Without a parent the key is removed, so that an entry already in the dictionary does not
    // outlive the link.
    if (status == PDF_OK)
        status = m_nParentNumber != 0 ? pDictionary->SetReference("Parent", m_nParentNumber, m_nParentGeneration)
                                      : pDictionary->RemoveValue("Parent");
    return status == PDF_OK ? pDictionary->SetBoolean("Open", m_bOpen) : status;
}

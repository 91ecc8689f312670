/*
 * Turns one side's stored value into the object that is compared. A direct value passes through as
 * it is; for a reference, the context picks a loader, the document fills it, and its object
 * becomes the value. This class owns the loader and does not retain the value it took from it, so
 * callers should use the value only while this object lives.
 */
#include "signatures/PdfCompareLoader.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfIndirectObjectStream.h"
#include "signatures/PdfSignatureIndirectObject.h"

#include <new>

CPdfCompareLoader::~CPdfCompareLoader()
{
    delete m_pLoader;
}

int CPdfCompareLoader::Load(CPdfDocument* pDocument, CPdfObject* pStored, int nContext, bool bDigest)
{
    m_pValue = pStored;
    if (!pStored || pStored->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    static_cast<CPdfSimpleObject*>(pStored)->GetReference(&m_id.nNumber, &m_id.nGeneration);
    switch (nContext) {
    case PDF_CC_PLAIN:
        if (bDigest)
            m_pLoader = m_pStream = new (std::nothrow) CPdfIndirectObjectStream(pDocument);
        else
            m_pLoader = new (std::nothrow) CPdfIndirectObject(pDocument);
        break;
    case PDF_CC_SIGNATURE_CONTENTS:
    case PDF_CC_DIGEST_VALUE:
        // Read from this side's revision, but nothing in it is decrypted.
        m_pLoader = new (std::nothrow) CPdfSignatureIndirectObject(nullptr, false, false);
        break;
    default:
        m_pLoader = new (std::nothrow)
            CPdfSignatureIndirectObject(pDocument, nContext == PDF_CC_SIGNATURE, nContext == PDF_CC_REFERENCE);
        break;
    }
    if (!m_pLoader)
        return PDF_ERR_NO_MEMORY;
    int status = pDocument->LoadObject(m_id.nNumber, m_id.nGeneration, m_pLoader);
    if (status != PDF_OK)
        return status;
    m_pValue = m_pLoader->GetObject();
    // The loader was chosen before the object's type was known. For a non-stream only this second
    // pointer is cleared; m_pLoader still owns the loader.
    if (m_pStream && !m_pStream->IsStream())
        m_pStream = nullptr;
    return PDF_OK;
}

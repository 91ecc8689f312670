/*
 * Keeps the document's root dictionary in memory, lets callers change it and writes it back
 * through the pending update. Reload fills m_pDictionary, the setters change it and raise the
 * modified flag, and Serialize writes only while that flag is up. Without a dictionary, before
 * Reload or after Clear, the setters answer PDF_ERR_INVALID. The object number comes from the
 * constructor and later follows the update's root or the number a new object is given.
 */
#include "core/PdfCatalog.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"
#include "core/PdfVersion.h"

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
    // The flag goes down with the dictionary: left up, it would make the next Serialize fail with
    // PDF_ERR_INVALID for want of anything to write.
    SetModified(false);
    if (m_pDictionary)
        m_pDictionary->Release();
    m_pDictionary = nullptr;
}

int CPdfCatalog::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    if (!m_pDictionary)
        return PDF_ERR_INVALID;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    uint32_t nNumber = static_cast<uint32_t>(m_nNumber);
    uint32_t nGeneration = static_cast<uint32_t>(m_nGeneration);
    if (m_nNumber != 0) {
        status = pUpdate->WriteObject(nNumber, nGeneration, m_pDictionary, false);
    } else {
        // A document without /Root: the catalog becomes a new object.
        status = pUpdate->AddObject(m_pDictionary, &nNumber, &nGeneration, false);
        if (status == PDF_OK) {
            // Kept so that a second Serialize rewrites this object instead of adding another
            // catalog.
            m_nNumber = static_cast<int>(nNumber);
            m_nGeneration = static_cast<int>(nGeneration);
        }
    }
    if (status == PDF_OK)
        status = pUpdate->SetRoot(nNumber, nGeneration);
    // Lowered only after both the write and SetRoot succeeded, so a later call tries a failed one
    // again.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

int CPdfCatalog::Reload()
{
    Clear();
    // The catalog is the one the pending update names: an edit or a replayed edit state may
    // have given the document another one.
    CPdfUpdate* pUpdate = m_pDocument->FindUpdate();
    uint32_t nNumber = 0, nGeneration = 0;
    if (pUpdate)
        pUpdate->GetRoot(&nNumber, &nGeneration);
    // Zero means that the update names no root; the numbers held so far then stay in use.
    if (nNumber != 0) {
        m_nNumber = static_cast<int>(nNumber);
        m_nGeneration = static_cast<int>(nGeneration);
    }
    if (m_nNumber == 0 && m_nGeneration == 0) {
        m_pDictionary = CPdfDictionary::Create();
        return m_pDictionary ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    return PdfLoadDictionary(m_pDocument, m_nNumber, m_nGeneration, &m_pDictionary);
}

int CPdfCatalog::SetReference(const char* pKey, int nNumber, int nGeneration)
{
    if (!m_pDictionary)
        return PDF_ERR_INVALID;
    int status = m_pDictionary->SetReference(pKey, nNumber, nGeneration);
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

int CPdfCatalog::AddDeveloperExtension(const char* pPrefix, const char* pBaseVersion, int nLevel)
{
    if (!m_pDictionary)
        return PDF_ERR_INVALID;
    CPdfObject* pStored = m_pDictionary->Find("Extensions");
    if (pStored && pStored->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    // A dictionary created here is owned by this method until the end; a stored one belongs to the
    // catalog and is not released.
    CPdfDictionary* pExtensions = pStored ? static_cast<CPdfDictionary*>(pStored) : CPdfDictionary::Create();
    if (!pExtensions)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    CPdfObject* pEntry = pExtensions->Find(pPrefix);
    if (pEntry && pEntry->GetType() != PDF_TYPE_DICTIONARY) {
        status = PDF_ERR_INVALID;
    } else if (pEntry) {
        status = UpdateExtension(static_cast<CPdfDictionary*>(pEntry), pBaseVersion, nLevel);
    } else {
        CPdfDictionary* pNew = CPdfDictionary::Create();
        status = pNew ? PDF_OK : PDF_ERR_NO_MEMORY;
        if (status == PDF_OK)
            status = pNew->SetName("BaseVersion", pBaseVersion);
        if (status == PDF_OK)
            status = pNew->SetInteger("ExtensionLevel", nLevel);
        if (status == PDF_OK)
            status = pExtensions->SetValue(pPrefix, pNew);
        if (pNew)
            pNew->Release();
        // Linked in only once its entry is complete, so a failure leaves no half-built /Extensions
        // in the catalog.
        if (status == PDF_OK && !pStored)
            status = m_pDictionary->SetValue("Extensions", pExtensions);
    }
    if (!pStored)
        pExtensions->Release();
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

int CPdfCatalog::UpdateExtension(CPdfDictionary* pExtension, const char* pBaseVersion, int nLevel)
{
    const char* pStoredVersion = nullptr;
    int status = pExtension->GetName("BaseVersion", &pStoredVersion);
    CPdfVersion stored, wanted;
    if (status == PDF_OK)
        status = stored.Parse(pStoredVersion);
    if (status == PDF_OK)
        status = wanted.Parse(pBaseVersion);
    if (status != PDF_OK || stored.GetValue() > wanted.GetValue())
        return status;
    // A newer version brings its own level, even a lower one: 1.7 at level 8 followed by 2.0 at
    // level 1 is recorded as 2.0 at level 1. Levels are compared only between equal versions.
    if (stored.GetValue() < wanted.GetValue()) {
        status = pExtension->SetName("BaseVersion", pBaseVersion);
        return status == PDF_OK ? pExtension->SetInteger("ExtensionLevel", nLevel) : status;
    }
    int nStoredLevel = 0;
    status = pExtension->GetInteger("ExtensionLevel", &nStoredLevel);
    if (status == PDF_OK && nStoredLevel < nLevel)
        status = pExtension->SetInteger("ExtensionLevel", nLevel);
    return status;
}

/*
 * Reads the catalog's /Perms into at most two signatures, combines what they permit, and writes
 * /Perms back after a new certification is recorded. Reload starts from an empty state and loads
 * /DocMDP before /UR3; each looks in the document's signature cache first and creates a signature
 * when none is found there. SetDocMDP stores object numbers and sets the modified flag, without
 * which Serialize writes nothing. Object number 0 stands for none throughout.
 */
#include "signatures/PdfPermissionHandlers.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureIndirectObject.h"

namespace {

void ReleaseSignature(CPdfSignature** ppSignature)
{
    if (*ppSignature)
        (*ppSignature)->Release();
    *ppSignature = nullptr;
}

}  // namespace

// Also run by the destructor. It drops a certification recorded by SetDocMDP but not yet written,
// along with the modified flag.
void CPdfPermissionHandlers::Clear()
{
    SetModified(false);
    m_nPermsNumber = m_nPermsGeneration = 0;
    m_nDocMDPNumber = m_nDocMDPGeneration = 0;
    m_nUR3Number = m_nUR3Generation = 0;
    ReleaseSignature(&m_pDocMDP);
    ReleaseSignature(&m_pUR3);
    if (m_pUR3Dictionary)
        m_pUR3Dictionary->Release();
    m_pUR3Dictionary = nullptr;
}

int CPdfPermissionHandlers::Reload()
{
    Clear();
    CPdfCatalog* pCatalog = m_pDocument ? m_pDocument->GetCatalog() : nullptr;
    CPdfDictionary* pCatalogDictionary = pCatalog ? pCatalog->GetDictionary() : nullptr;
    if (!pCatalogDictionary)
        return PDF_OK;
    CPdfSignatureIndirectObject resolver(m_pDocument, false, false);
    CPdfDictionary* pPerms = nullptr;
    if (pCatalogDictionary->GetDictionary("Perms", &pPerms, &resolver) != PDF_OK)
        return PDF_OK;
    // A number other than 0 lets Serialize rewrite this same object; with 0 it adds a new one and
    // points the catalog at it.
    m_nPermsNumber = resolver.GetObjectNumber();
    m_nPermsGeneration = resolver.GetGeneration();
    int status = LoadDocMDP(pPerms);
    return status == PDF_OK ? LoadUR3(pPerms) : status;
}

int CPdfPermissionHandlers::LoadDocMDPSignature(int nNumber, int nGeneration)
{
    CPdfSignatureCache* pCache = m_pDocument->GetSignatureCache();
    if (!pCache)
        return PDF_ERR_INVALID;
    CPdfSignatureIndirectObject object(m_pDocument, true, false);
    int status = m_pDocument->LoadObject(nNumber, nGeneration, &object);
    // Lack of memory says nothing about the signature, so it must not be recorded as an invalid
    // one.
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    // An object that does not load is an invalid signature like one that is no dictionary.
    return CPdfSignature::Create(m_pDocument, pCache, status == PDF_OK ? object.GetObject() : nullptr, nNumber,
                                 nGeneration, 0, 0, &m_pDocMDP);
}

int CPdfPermissionHandlers::LoadDocMDP(CPdfDictionary* pPerms)
{
    int nNumber = 0, nGeneration = 0;
    // Only a reference names a certification: a direct dictionary is ignored.
    if (pPerms->GetReference("DocMDP", &nNumber, &nGeneration) != PDF_OK || nNumber == 0)
        return PDF_OK;
    // Recorded before the signature is loaded, so a certification that turns out broken still
    // blocks SetDocMDP and is still written by Serialize.
    m_nDocMDPNumber = nNumber;
    m_nDocMDPGeneration = nGeneration;
    CPdfSignatureCache* pCache = m_pDocument->GetSignatureCache();
    CPdfSignature* pFound = pCache ? pCache->FindByDictionary(nNumber, nGeneration) : nullptr;
    if (pFound) {
        // Clear releases m_pDocMDP however it was obtained, so a signature taken from the cache
        // needs a reference of its own.
        pFound->Retain();
        m_pDocMDP = pFound;
        return PDF_OK;
    }
    return LoadDocMDPSignature(nNumber, nGeneration);
}

int CPdfPermissionHandlers::LoadUR3(CPdfDictionary* pPerms)
{
    CPdfObject* pEntry = pPerms->Find("UR3");
    if (!pEntry)
        return PDF_OK;
    // Kept as stored, so that writing /Perms again keeps it.
    if (pEntry->GetType() == PDF_TYPE_REFERENCE) {
        static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&m_nUR3Number, &m_nUR3Generation);
    } else if (pEntry->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfObject* pCopy = nullptr;
        // The copy belongs to this object and is released by Clear; WriteUR3 turns it into an
        // indirect object later.
        int status = pEntry->Clone(&pCopy);
        if (status != PDF_OK)
            return status;
        m_pUR3Dictionary = static_cast<CPdfDictionary*>(pCopy);
    } else {
        // Usage rights that cannot be read restrict nothing.
        PdfTrace("WARNING: /Perms /UR3 is no dictionary\n");
        return PDF_OK;
    }
    CPdfSignatureCache* pCache = m_pDocument->GetSignatureCache();
    if (!pCache)
        return PDF_ERR_INVALID;
    CPdfSignature* pFound = pCache->FindByType(PDF_SIGTYPE_USAGE_RIGHTS);
    if (pFound) {
        pFound->Retain();
        m_pUR3 = pFound;
        return PDF_OK;
    }
    if (m_pUR3Dictionary)
        return CPdfSignature::Create(m_pDocument, pCache, m_pUR3Dictionary, 0, 0, 0, 0, &m_pUR3);
    CPdfSignatureIndirectObject object(m_pDocument, true, false);
    int status = m_pDocument->LoadObject(m_nUR3Number, m_nUR3Generation, &object);
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    // Unlike a broken certification, which becomes an invalid signature, a broken /UR3 leaves
    // m_pUR3 null and so restricts nothing. The reference is kept and written again.
    if (status != PDF_OK || !object.GetObject() || object.GetObject()->GetType() != PDF_TYPE_DICTIONARY) {
        PdfTrace("WARNING: /Perms /UR3 is no dictionary\n");
        return PDF_OK;
    }
    return CPdfSignature::Create(m_pDocument, pCache, object.GetObject(), 0, 0, 0, 0, &m_pUR3);
}

// A bit survives when both signatures permit it: 0x07802140 and 0x1780A94F give 0x07802140. A
// missing signature leaves the mask as it is.
PdfModificationMask CPdfPermissionHandlers::GetPermissions() const
{
    PdfModificationMask nMask = kPdfFullModificationMask;
    if (m_pDocMDP)
        nMask &= m_pDocMDP->GetPermissions();
    if (m_pUR3)
        nMask &= m_pUR3->GetPermissions();
    return nMask;
}

// Stores the numbers alone: m_pDocMDP is not loaded here, so GetPermissions does not count the new
// certification until a Reload that follows Serialize.
int CPdfPermissionHandlers::SetDocMDP(int nNumber, int nGeneration)
{
    if (m_nDocMDPNumber != 0)
        return PDF_ERR_INVALID;
    m_nDocMDPNumber = nNumber;
    m_nDocMDPGeneration = nGeneration;
    SetModified(true);
    return PDF_OK;
}

int CPdfPermissionHandlers::WriteUR3(CPdfDictionary* pPerms)
{
    if (m_nUR3Number == 0 && m_pUR3Dictionary) {
        CPdfUpdate* pUpdate = m_pDocument->FindUpdate();
        uint32_t nNumber = 0, nGeneration = 0;
        // Its own object, written as a signature: /Contents stays as stored.
        int status = pUpdate->AddObject(m_pUR3Dictionary, &nNumber, &nGeneration, true);
        if (status != PDF_OK)
            return status;
        // From now on the copy has a number, so a Serialize repeated after a failure refers to
        // this object and does not add a second one.
        m_nUR3Number = static_cast<int>(nNumber);
        m_nUR3Generation = static_cast<int>(nGeneration);
    }
    return m_nUR3Number != 0 ? pPerms->SetReference("UR3", m_nUR3Number, m_nUR3Generation) : PDF_OK;
}

int CPdfPermissionHandlers::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument ? m_pDocument->GetUpdate(&pUpdate) : PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pPerms = CPdfDictionary::Create();
    if (!pPerms)
        return PDF_ERR_NO_MEMORY;
    if (m_nDocMDPNumber != 0)
        status = pPerms->SetReference("DocMDP", m_nDocMDPNumber, m_nDocMDPGeneration);
    if (status == PDF_OK)
        status = WriteUR3(pPerms);
    // Rewriting the object under its old number leaves the catalog's reference good; a new object
    // also needs the catalog changed and written.
    if (status == PDF_OK && m_nPermsNumber != 0) {
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_nPermsNumber), static_cast<uint32_t>(m_nPermsGeneration),
                                      pPerms, false);
    } else if (status == PDF_OK) {
        uint32_t nNumber = 0, nGeneration = 0;
        status = pUpdate->AddObject(pPerms, &nNumber, &nGeneration, false);
        CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
        if (status == PDF_OK) {
            m_nPermsNumber = static_cast<int>(nNumber);
            m_nPermsGeneration = static_cast<int>(nGeneration);
            status = pCatalog ? pCatalog->SetPerms(m_nPermsNumber, m_nPermsGeneration) : PDF_ERR_INVALID;
        }
        if (status == PDF_OK)
            status = pCatalog->Serialize();
    }
    pPerms->Release();
    // After a failure the flag stays set, so that the next Serialize tries again.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

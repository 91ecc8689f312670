/*
 * Keeps the document's /DSS in memory as streams, lists of streams and VRI entries, and writes it
 * back through the document's update. Reload builds the tree from the catalog but leaves stream
 * bytes in the file until GetData asks for them. Serialize works from the leaves up, because a
 * parent can refer to a child only once the child has an object number: streams, then arrays, VRI
 * dictionaries, /VRI, the DSS and last the catalog. Number 0 means "no object of its own yet"
 * throughout, and the modified flags decide what is written again.
 */
#include "signatures/PdfDocumentSecurityStore.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "graphics/PdfBufferedStream.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfHash.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

// The new object under the remembered number, or as a new object whose number is remembered.
int WriteOrAdd(CPdfUpdate* pUpdate, const CPdfObject* pObject, int* pNumber, int* pGeneration)
{
    // Rewriting under a known number keeps the references to that object valid. For a new object
    // the number is stored only on success, so after a failure the owner still counts as
    // unwritten.
    if (*pNumber != 0)
        return pUpdate->WriteObject(static_cast<uint32_t>(*pNumber), static_cast<uint32_t>(*pGeneration), pObject,
                                    false);
    uint32_t nNumber = 0, nGeneration = 0;
    int status = pUpdate->AddObject(pObject, &nNumber, &nGeneration, false);
    if (status == PDF_OK) {
        *pNumber = static_cast<int>(nNumber);
        *pGeneration = static_cast<int>(nGeneration);
    }
    return status;
}

// Adds the stream to one of the owner's lists and marks the owner modified.
int AddModifying(CPdfSerializable* pOwner, CPdfDSSStreamList& list, CPdfDSSStream* pStream)
{
    int status = list.Add(pStream);
    if (status == PDF_OK)
        pOwner->SetModified(true);
    return status;
}

} // namespace

// ---- Streams ----

CPdfDSSStream::CPdfDSSStream(CPdfDocument* pDocument, int nNumber, int nGeneration)
    : m_pDocument(pDocument), m_nNumber(nNumber), m_nGeneration(nGeneration), m_nLoadedNumber(nNumber),
      m_nLoadedGeneration(nGeneration)
{
}

CPdfDSSStream* CreateDSSStream(CPdfDocument* pDocument, const unsigned char* pData, unsigned nLength)
{
    CPdfDSSStream* pStream = new (std::nothrow) CPdfDSSStream(pDocument, 0, 0);
    // SetData also marks the stream modified. If it fails, the release gives up the only
    // reference.
    if (pStream && pStream->SetData(pData, nLength) != PDF_OK) {
        pStream->Release();
        return nullptr;
    }
    return pStream;
}

// Nothing is read here. With m_data empty, the next GetData loads the object under the restored
// number.
int CPdfDSSStream::Reload()
{
    SetModified(false);
    m_nNumber = m_nLoadedNumber;
    m_nGeneration = m_nLoadedGeneration;
    m_data.Clear();
    return PDF_OK;
}

int CPdfDSSStream::SetData(const unsigned char* pData, unsigned nLength)
{
    // The old bytes go before the new ones are copied, so pData must not point into this stream's
    // own data.
    m_data.Clear();
    int status = m_data.Append(pData, nLength);
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

int CPdfDSSStream::GetData(CPdfByteVector& out) const
{
    out.Clear();
    // Bytes in memory win over the object in the file. They also stay after Serialize, so a stream
    // just written is not read back.
    if (m_data.Size() > 0)
        return out.Append(m_data.Data(), m_data.Size());
    if (m_nNumber == 0)
        return PDF_ERR_INVALID;
    // The buffered stream stops at the document's stream output limit, so a stream bomb in a
    // file cannot take all memory.
    CPdfBufferedStream stream(m_pDocument);
    int status = m_pDocument->LoadObject(m_nNumber, m_nGeneration, &stream);
    if (status != PDF_OK)
        return status;
    // The length is narrowed to unsigned below. The limit is 4294967280, 16 short of 2^32, so a
    // length that passes loses nothing in the cast.
    if (stream.Length() > 0xFFFFFFF0u)
        return PDF_ERR_NO_MEMORY;
    return out.Append(stream.Data(), static_cast<unsigned>(stream.Length()));
}

int CPdfDSSStream::Serialize()
{
    // A stream without a number is written even when it is not marked modified. A stream held by
    // several lists is written by the first one that serializes it; the later calls return here.
    if (m_nNumber != 0 && !IsModified())
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    // A changed stream keeps its number, so arrays that already name it stay correct. A new one
    // gets its number here, and the list reads that number right after this call.
    if (m_nNumber != 0) {
        status = pUpdate->WriteStream(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                      pDictionary, m_data.Data(), m_data.Size(), true);
    } else {
        uint32_t nNumber = 0, nGeneration = 0;
        status = pUpdate->AddStream(pDictionary, m_data.Data(), m_data.Size(), &nNumber, &nGeneration, true);
        if (status == PDF_OK) {
            m_nNumber = static_cast<int>(nNumber);
            m_nGeneration = static_cast<int>(nGeneration);
        }
    }
    pDictionary->Release();
    // The flag is cleared only on success, so a failed write is tried again by the next Serialize.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

// ---- Stream lists ----

int CPdfDSSStreamList::Add(CPdfDSSStream* pStream)
{
    // The reference is taken only once the entry is in the list. The caller keeps its own
    // reference in both cases and must release it.
    int status = m_streams.Append(pStream);
    if (status == PDF_OK)
        pStream->Retain();
    return status;
}

void CPdfDSSStreamList::Clear()
{
    for (unsigned i = 0; i < m_streams.Size(); ++i)
        m_streams[i]->Release();
    m_streams.Clear();
    // The array's number belongs to the old contents. If it stayed, a refilled list would be
    // written over that object.
    m_nArrayNumber = m_nArrayGeneration = 0;
}

int CPdfDSSStreamList::Find(const unsigned char* pData, unsigned nLength, CPdfDSSStream** ppStream) const
{
    *ppStream = nullptr;
    // One buffer serves all rounds, since GetData empties it first. A stream whose bytes are not
    // in memory is loaded from the document on every search, so the cost grows with the list.
    CPdfByteVector bytes;
    for (unsigned i = 0; i < m_streams.Size(); ++i) {
        int status = m_streams[i]->GetData(bytes);
        if (status != PDF_OK)
            return status;
        // Sizes are compared first, so memcmp never reads past the shorter one. The test for
        // length 0 keeps memcmp from being called with pointers that may be null.
        if (bytes.Size() == nLength && (nLength == 0 || memcmp(bytes.Data(), pData, nLength) == 0)) {
            *ppStream = m_streams[i];
            return PDF_OK;
        }
    }
    return PDF_OK;
}

int CPdfDSSStreamList::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const char* pKey)
{
    Clear();
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pArray = nullptr;
    if (!pDictionary || pDictionary->GetArray(pKey, &pArray, &resolver) != PDF_OK || !pArray)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    // Only an indirect array has a number to remember. A direct one leaves 0, and Write then gives
    // the array an object of its own.
    if (pDictionary->GetReference(pKey, &nNumber, &nGeneration) == PDF_OK) {
        m_nArrayNumber = nNumber;
        m_nArrayGeneration = nGeneration;
    }
    for (unsigned i = 0; i < pArray->Size(); ++i) {
        int status = pArray->GetReference(i, &nNumber, &nGeneration);
        if (status != PDF_OK)
            return status;
        CPdfDSSStream* pStream = new (std::nothrow) CPdfDSSStream(pDocument, nNumber, nGeneration);
        if (!pStream)
            return PDF_ERR_NO_MEMORY;
        status = Add(pStream);
        // The list now holds its own reference, which keeps pStream usable for the Reload below.
        // If Add failed, this release frees the stream.
        pStream->Release();
        if (status != PDF_OK)
            return status;
        status = pStream->Reload();
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfDSSStreamList::Write(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const char* pKey)
{
    // The key is then left unset, so an empty list leaves no entry in the dictionary being built.
    if (m_streams.Size() == 0)
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfArray* pArray = CPdfArray::Create();
    if (!pArray)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; status == PDF_OK && i < m_streams.Size(); ++i) {
        // This must come before AddReference: a new stream has number 0 until it is serialized,
        // and the array would otherwise name object 0.
        status = m_streams[i]->Serialize();
        if (status == PDF_OK)
            status = pArray->AddReference(m_streams[i]->GetObjectNumber(), m_streams[i]->GetGeneration());
    }
    if (status == PDF_OK)
        status = WriteOrAdd(pUpdate, pArray, &m_nArrayNumber, &m_nArrayGeneration);
    if (status == PDF_OK)
        status = pDictionary->SetReference(pKey, m_nArrayNumber, m_nArrayGeneration);
    pArray->Release();
    return status;
}

// ---- VRI ----

CPdfVRI::CPdfVRI(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfDictionary* pDirect)
    : m_pDocument(pDocument), m_nNumber(nNumber), m_nGeneration(nGeneration), m_pDirect(pDirect)
{
    // LoadVRIs passes a dictionary found through a resolver local to it, so the VRI needs its own
    // reference to read the dictionary again in a later Reload.
    if (m_pDirect)
        m_pDirect->Retain();
}

CPdfVRI::~CPdfVRI()
{
    if (m_pDirect)
        m_pDirect->Release();
}

// The key, the object number and the direct dictionary stay, because Reload calls this first and
// then needs them to read the entry again.
void CPdfVRI::Clear()
{
    m_certs.Clear();
    m_crls.Clear();
    m_ocsps.Clear();
    SetModified(false);
}

int CPdfVRI::Reload()
{
    Clear();
    CPdfIndirectObject object(m_pDocument);
    // Number 0 is treated like a missing object, so both cases fall back to the direct dictionary
    // in the next branch.
    int status = m_nNumber != 0 ? m_pDocument->LoadObject(m_nNumber, m_nGeneration, &object) : PDF_ERR_NOT_FOUND;
    CPdfDictionary* pDictionary = nullptr;
    if (status == PDF_ERR_NOT_FOUND) {
        // With the number dropped, Serialize adds a new object instead of writing under a number
        // that was not found.
        m_nNumber = m_nGeneration = 0;
        pDictionary = m_pDirect;
    } else if (status != PDF_OK) {
        return status;
    } else if (object.GetObject() && object.GetObject()->GetType() == PDF_TYPE_DICTIONARY) {
        pDictionary = static_cast<CPdfDictionary*>(object.GetObject());
    }
    // Reached with null when there is no direct dictionary or the loaded object is of another
    // type. The entry then stays empty, which is not an error.
    if (!pDictionary)
        return PDF_OK;
    status = m_certs.Load(m_pDocument, pDictionary, "Cert");
    if (status == PDF_OK)
        status = m_crls.Load(m_pDocument, pDictionary, "CRL");
    if (status == PDF_OK)
        status = m_ocsps.Load(m_pDocument, pDictionary, "OCSP");
    return status;
}

int CPdfVRI::AddCert(CPdfDSSStream* pStream)
{
    return AddModifying(this, m_certs, pStream);
}

int CPdfVRI::AddCRL(CPdfDSSStream* pStream)
{
    return AddModifying(this, m_crls, pStream);
}

int CPdfVRI::Serialize()
{
    // An entry read from a direct dictionary has number 0, so it is written as an object even when
    // unchanged: the /VRI dictionary names its entries by reference only.
    if (m_nNumber != 0 && !IsModified())
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    status = m_certs.Write(m_pDocument, pDictionary, "Cert");
    if (status == PDF_OK)
        status = m_crls.Write(m_pDocument, pDictionary, "CRL");
    if (status == PDF_OK)
        status = m_ocsps.Write(m_pDocument, pDictionary, "OCSP");
    // The dictionary goes out last, after the three lists have set their array references in it.
    if (status == PDF_OK)
        status = WriteOrAdd(pUpdate, pDictionary, &m_nNumber, &m_nGeneration);
    pDictionary->Release();
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

// ---- The store ----

CPdfDocumentSecurityStore::CPdfDocumentSecurityStore(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

CPdfDocumentSecurityStore::~CPdfDocumentSecurityStore()
{
    Clear();
}

void CPdfDocumentSecurityStore::Clear()
{
    // Unlike the clearing of a VRI, this forgets the object numbers too, since Reload finds them
    // again from the catalog.
    m_nNumber = m_nGeneration = 0;
    m_nVriNumber = m_nVriGeneration = 0;
    m_certs.Clear();
    m_crls.Clear();
    m_ocsps.Clear();
    for (unsigned i = 0; i < m_vris.Size(); ++i)
        m_vris[i]->Release();
    m_vris.Clear();
    SetModified(false);
}

int CPdfDocumentSecurityStore::Reload()
{
    Clear();
    CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
    CPdfDictionary* pCatalogDictionary = pCatalog ? pCatalog->GetDictionary() : nullptr;
    if (!pCatalogDictionary)
        return PDF_ERR_INVALID;
    // The resolver lives only for this call, so pDss must not be kept. What stays are object
    // numbers, streams, and direct VRI dictionaries that are retained.
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pDss = nullptr;
    if (pCatalogDictionary->GetDictionary("DSS", &pDss, &resolver) != PDF_OK || !pDss)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    // A DSS stored directly in the catalog leaves the number at 0. Serialize then treats it as new
    // and points the catalog at the object it writes.
    if (pCatalogDictionary->GetReference("DSS", &nNumber, &nGeneration) == PDF_OK) {
        m_nNumber = nNumber;
        m_nGeneration = nGeneration;
    }
    int status = m_certs.Load(m_pDocument, pDss, "Certs");
    if (status == PDF_OK)
        status = m_crls.Load(m_pDocument, pDss, "CRLs");
    if (status == PDF_OK)
        status = m_ocsps.Load(m_pDocument, pDss, "OCSPs");
    if (status == PDF_OK)
        status = LoadVRIs(pDss);
    return status;
}

int CPdfDocumentSecurityStore::LoadVRIs(CPdfDictionary* pDss)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pVri = nullptr;
    if (pDss->GetDictionary("VRI", &pVri, &resolver) != PDF_OK || !pVri)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    if (pDss->GetReference("VRI", &nNumber, &nGeneration) == PDF_OK) {
        m_nVriNumber = nNumber;
        m_nVriGeneration = nGeneration;
    }
    for (CPdfDictionary::Entry* pEntry = pVri->First(); pEntry; pEntry = CPdfDictionary::Next(pEntry)) {
        CPdfObject* pValue = pEntry->value;
        // Reset in each round. Otherwise a direct dictionary that follows a reference to object 12
        // would be loaded from object 12 as well.
        nNumber = nGeneration = 0;
        CPdfDictionary* pDirect = nullptr;
        if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE) {
            int status = static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
            if (status != PDF_OK)
                return status;
        } else if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY) {
            pDirect = static_cast<CPdfDictionary*>(pValue);
        }
        int status = AddVRIEntry(nNumber, nGeneration, pDirect, pEntry->key);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfDocumentSecurityStore::AddVRIEntry(int nNumber, int nGeneration, CPdfDictionary* pDirect, const char* pKey)
{
    CPdfVRI* pVri = new (std::nothrow) CPdfVRI(m_pDocument, nNumber, nGeneration, pDirect);
    if (!pVri)
        return PDF_ERR_NO_MEMORY;
    // On success the list takes over the reference from creation. A failure further down therefore
    // releases nothing here; Clear does that later.
    if (m_vris.Append(pVri) != PDF_OK) {
        pVri->Release();
        return PDF_ERR_NO_MEMORY;
    }
    // The key can be set after this, because reloading a VRI does not touch its key.
    int status = pVri->Reload();
    if (status != PDF_OK)
        return status;
    return pVri->SetKey(pKey, static_cast<unsigned>(strlen(pKey))) == PDF_OK ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfDocumentSecurityStore::AddCert(CPdfDSSStream* pStream)
{
    return AddModifying(this, m_certs, pStream);
}

int CPdfDocumentSecurityStore::AddCRL(CPdfDSSStream* pStream)
{
    return AddModifying(this, m_crls, pStream);
}

int CPdfDocumentSecurityStore::ShareStream(CPdfDSSStreamList& list, const CPdfByteVector& bytes, CPdfVRI* pVri,
                                           bool bCert)
{
    // The list and bCert must agree: the search uses the list, but a new stream is added through
    // bCert. With m_crls and true, a new CRL would end up among the certificates.
    CPdfDSSStream* pStream = nullptr;
    int status = list.Find(bytes.Data(), bytes.Size(), &pStream);
    if (status != PDF_OK)
        return status;
    if (pStream) {
        // After this branch one local reference is held whether the stream was found or created,
        // so the single Release at the end fits both.
        pStream->Retain();
    } else {
        pStream = CreateDSSStream(m_pDocument, bytes.Data(), bytes.Size());
        if (!pStream)
            return PDF_ERR_NO_MEMORY;
        status = bCert ? AddCert(pStream) : AddCRL(pStream);
    }
    if (status == PDF_OK)
        status = bCert ? pVri->AddCert(pStream) : pVri->AddCRL(pStream);
    pStream->Release();
    return status;
}

int CPdfDocumentSecurityStore::AddVRI(const CPdfHash& hash, CPdfCertificate* pCertificate)
{
    if (!pCertificate)
        return PDF_ERR_INVALID;
    CPdfVRI* pVri = new (std::nothrow) CPdfVRI(m_pDocument, 0, 0, nullptr);
    if (!pVri)
        return PDF_ERR_NO_MEMORY;
    if (m_vris.Append(pVri) != PDF_OK) {
        pVri->Release();
        return PDF_ERR_NO_MEMORY;
    }
    // Set here because the new entry is itself a change. When the store already has every
    // certificate and CRL, ShareStream adds nothing to its lists and would not mark it.
    SetModified(true);
    CPdfAsciiStringBuffer key;
    // Two digits per byte and one place for the terminator: a 20-byte hash reserves 41.
    int status = key.Reserve(hash.Size() * 2 + 1);
    for (unsigned i = 0; status == PDF_OK && i < hash.Size(); ++i) {
        char digits[3];
        // Padded to two digits, so a byte of 10 gives "0A" and not "A", and keys of equally long
        // hashes have equal length. The third place in the buffer is for the terminator, which is
        // not appended.
        snprintf(digits, sizeof(digits), "%2.2X", hash[i]);
        status = key.Append(digits, 2);
    }
    if (status == PDF_OK)
        status = pVri->SetKey(key.CStr(), key.Length());
    CPdfByteVector bytes;
    // Follows the issuers from the given certificate until there is none. Two signatures under the
    // same issuer thus share its stream, since ShareStream compares the bytes.
    for (CPdfCertificate* pCert = pCertificate; status == PDF_OK && pCert; pCert = pCert->GetIssuerCert()) {
        status = pCert->GetEncoded(bytes);
        if (status == PDF_OK)
            status = ShareStream(m_certs, bytes, pVri, true);
    }
    // CRLs are taken from the given certificate alone, not from each issuer in the chain.
    for (int i = 0; status == PDF_OK && i < pCertificate->GetCRLCount(); ++i) {
        status = pCertificate->GetCRL(i, bytes);
        if (status == PDF_OK)
            status = ShareStream(m_crls, bytes, pVri, false);
    }
    return status;
}

int CPdfDocumentSecurityStore::FillDictionary(CPdfDictionary* pDss)
{
    int status = m_certs.Write(m_pDocument, pDss, "Certs");
    if (status == PDF_OK)
        status = m_crls.Write(m_pDocument, pDss, "CRLs");
    if (status == PDF_OK)
        status = m_ocsps.Write(m_pDocument, pDss, "OCSPs");
    if (status != PDF_OK)
        return status;
    CPdfUpdate* pUpdate = nullptr;
    status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pVri = CPdfDictionary::Create();
    if (!pVri)
        return PDF_ERR_NO_MEMORY;
    // The VRIs must have been serialized before this, as Serialize does; a new one would still
    // have number 0 here.
    for (unsigned i = 0; status == PDF_OK && i < m_vris.Size(); ++i)
        status = pVri->SetReference(m_vris[i]->GetKey().CStr(), m_vris[i]->GetObjectNumber(),
                                    m_vris[i]->GetGeneration());
    // Unlike an empty stream list, /VRI is written even when it has no entries.
    if (status == PDF_OK)
        status = WriteOrAdd(pUpdate, pVri, &m_nVriNumber, &m_nVriGeneration);
    if (status == PDF_OK)
        status = pDss->SetReference("VRI", m_nVriNumber, m_nVriGeneration);
    pVri->Release();
    return status;
}

int CPdfDocumentSecurityStore::Serialize()
{
    // Here number 0 alone is no reason to write, unlike for streams and VRIs. A document without a
    // DSS does not get an empty one just because the store is serialized.
    if (!IsModified())
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    // Entries go first so that they have numbers for FillDictionary. Streams they share with the
    // store's own lists are written on the way and skipped when those lists are written.
    for (unsigned i = 0; i < m_vris.Size(); ++i) {
        status = m_vris[i]->Serialize();
        if (status != PDF_OK)
            return status;
    }
    CPdfDictionary* pDss = CPdfDictionary::Create();
    if (!pDss)
        return PDF_ERR_NO_MEMORY;
    status = FillDictionary(pDss);
    // Must be read before WriteOrAdd, which fills in the number of a new DSS.
    bool bNew = m_nNumber == 0;
    if (status == PDF_OK)
        status = WriteOrAdd(pUpdate, pDss, &m_nNumber, &m_nGeneration);
    pDss->Release();
    // A DSS that already had a number is rewritten under it, so the catalog's reference still
    // holds and the catalog is left alone.
    if (status == PDF_OK && bNew) {
        CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
        status = pCatalog ? pCatalog->SetDSS(m_nNumber, m_nGeneration) : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pCatalog->AddDeveloperExtension("ADBE", "1.7", 8);
        if (status == PDF_OK)
            status = pCatalog->Serialize();
    }
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

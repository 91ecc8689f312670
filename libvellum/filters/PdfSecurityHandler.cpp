/*
 * Turns a document's /Encrypt dictionary into settings and a file key, and hands out the filter
 * that encrypts or decrypts one object's data. Create picks the handler class and calls Load,
 * which resets the object, reads the version and key length and, from version 4 on, the crypt
 * filters of /CF. The file key comes later through SetFileKey; until then CreateDecryptor gives
 * identity filters, so data passes through unchanged. CreateStreamDecryptor sorts a stream into a
 * kind, CreateDecryptor maps the kind to a crypt filter name, and CreateCryptFilter builds the
 * cipher. Write puts the same settings into a new dictionary.
 */
#include "filters/PdfSecurityHandler.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfObjectSource.h"
#include "filters/PdfAESFilter.h"
#include "filters/PdfIdentityFilter.h"
#include "filters/PdfRC4Filter.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "filters/PdfWipe.h"

#include <new>
#include <string.h>

namespace {

int CreateIdentity(CPdfFilter** ppFilter)
{
    *ppFilter = new (std::nothrow) CPdfIdentityFilter;
    return *ppFilter ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int AssignName(CPdfAsciiStringBuffer& target, const char* pName)
{
    return target.Assign(pName, static_cast<unsigned>(strlen(pName)));
}

// A name entry, or the default when it is absent.
int ReadName(CPdfDictionary* pDict, const char* pKey, const char* pDefault, CPdfIndirectObject* pResolver,
             CPdfAsciiStringBuffer& target)
{
    const char* pName = nullptr;
    int status = pDict->GetName(pKey, &pName, pResolver);
    // Absence alone selects the default. Another failure is passed on, so a damaged entry is not
    // taken for Identity, which would leave the data undecrypted.
    if (status == PDF_ERR_NOT_FOUND)
        pName = pDefault;
    else if (status != PDF_OK)
        return status;
    return AssignName(target, pName);
}

}  // namespace

// The member initialisers in the class give the state of an unencrypted document. Both pointers
// are borrowed and must outlive the handler.
CPdfSecurityHandler::CPdfSecurityHandler(IPdfObjectSource* pDocument, IPdfResourceManager* pResources)
    : m_pDocument(pDocument), m_pResources(pResources)
{
}

CPdfSecurityHandler::~CPdfSecurityHandler()
{
    WipeFileKey();
    if (m_pCF)
        m_pCF->Release();
}

// The caller gets either a fully loaded handler or null with an error code. A password is not
// checked here, so an encrypted document still needs Authenticate before its data can be
// decrypted.
int CPdfSecurityHandler::Create(IPdfObjectSource* pDocument, IPdfResourceManager* pResources,
                                const unsigned char* pFirstId, unsigned nFirstIdLength, CPdfSecurityHandler** ppHandler)
{
    *ppHandler = nullptr;
    CPdfDictionary* pEncrypt = pDocument ? pDocument->GetEncryptDictionary() : nullptr;
    int nType = kPlain;
    if (pEncrypt) {
        const char* pFilter = nullptr;
        CPdfIndirectObject resolver(pDocument);
        // The encryption dictionary is itself stored unencrypted, and there is no key yet, so
        // objects reached through it must be read as they are.
        resolver.SetNoDecryption(true);
        int status = pEncrypt->GetName("Filter", &pFilter, &resolver);
        if (status != PDF_OK)
            return status;
        if (strcmp(pFilter, "Standard") != 0)
            return PDF_ERR_UNSUPPORTED_SECURITY;
        nType = kStandard;
    }
    CPdfSecurityHandler* pHandler = nullptr;
    int status = CreateNew(pDocument, pResources, pFirstId, nFirstIdLength, nType, &pHandler);
    // CreateNew has already loaded the defaults. This second, virtual Load replaces them with the
    // dictionary's entries, in the standard handler too.
    if (status == PDF_OK && pEncrypt)
        status = pHandler->Load(pEncrypt);
    if (status != PDF_OK) {
        if (pHandler)
            pHandler->Release();
        return status;
    }
    *ppHandler = pHandler;
    return PDF_OK;
}

int CPdfSecurityHandler::CreateNew(IPdfObjectSource* pDocument, IPdfResourceManager* pResources,
                                   const unsigned char* pFirstId, unsigned nFirstIdLength, int nType,
                                   CPdfSecurityHandler** ppHandler)
{
    *ppHandler = nullptr;
    CPdfSecurityHandler* pHandler = nullptr;
    if (nType == kPlain)
        pHandler = new (std::nothrow) CPdfSecurityHandler(pDocument, pResources);
    else if (nType == kStandard)
        pHandler = new (std::nothrow) CPdfStandardSecurityHandler(pDocument, pResources);
    else
        return PDF_ERR_NOT_IMPLEMENTED;
    if (!pHandler)
        return PDF_ERR_NO_MEMORY;
    // The ID goes in before loading and survives it, because Reset leaves m_firstId alone. The
    // same holds for a later Load or SetEncryption on this handler.
    int status = pHandler->SetDocumentId(pFirstId, nFirstIdLength);
    if (status == PDF_OK)
        status = pHandler->Load(nullptr);
    if (status != PDF_OK) {
        pHandler->Release();
        return status;
    }
    *ppHandler = pHandler;
    return PDF_OK;
}

// Replaces the stored ID, and null leaves it empty. A file key derived earlier is not recomputed,
// so the ID has to be set before authenticating or setting up encryption.
int CPdfSecurityHandler::SetDocumentId(const unsigned char* pId, unsigned nLength)
{
    m_firstId.Clear();
    return pId ? m_firstId.Append(pId, nLength) : PDF_OK;
}

// The key is copied, so the caller can wipe its own buffer afterwards. nLength must be at most 32,
// the size of m_fileKey, and pKey must not point into m_fileKey, which is cleared first.
void CPdfSecurityHandler::SetFileKey(const unsigned char* pKey, unsigned nLength)
{
    WipeFileKey();
    memcpy(m_fileKey, pKey, nLength);
    m_nFileKeyLength = nLength;
}

void CPdfSecurityHandler::WipeFileKey()
{
    // The whole buffer is wiped, whatever length was in use, so nothing of a longer earlier key
    // stays behind a shorter one.
    PdfWipe(m_fileKey, sizeof m_fileKey);
    m_nFileKeyLength = 0;
}

void CPdfSecurityHandler::Reset()
{
    WipeFileKey();
    m_stmF.Empty();
    m_strF.Empty();
    m_eff.Empty();
    m_nV = 0;
    m_nLength = 0;
    if (m_pCF)
        m_pCF->Release();
    // Cleared after the release so that a second Reset, or the destructor, does not release the
    // dictionary again.
    m_pCF = nullptr;
    m_bEncryptMetadata = false;
    m_nCryptMethod = PDF_CRYPT_NONE;
}

int CPdfSecurityHandler::Load(CPdfDictionary* pEncrypt)
{
    // A virtual call: for a derived handler it also restores that class's defaults, so a derived
    // Load need not reset again. Running it before the null check is what makes a null dictionary
    // mean defaults.
    Reset();
    if (!pEncrypt)
        return PDF_OK;
    CPdfIndirectObject resolver(m_pDocument);
    resolver.SetNoDecryption(true);
    // Version 0 is refused like a missing one, because 0 stands for no encryption in this class
    // and Write leaves out /V for it.
    if (pEncrypt->GetInteger("V", &m_nV, &resolver) != PDF_OK || m_nV == 0) {
        m_nV = 0;
        return PDF_ERR_INVALID;
    }
    m_nCryptMethod = PDF_CRYPT_RC4;
    // Version 1 has a fixed 40-bit key, so a /Length entry is not even read.
    if (m_nV == 1) {
        m_nLength = 40;
        return PDF_OK;
    }
    int status = pEncrypt->GetInteger("Length", &m_nLength, &resolver);
    // Remembered because from version 4 on a missing length may be taken from the crypt filters,
    // while a given one is kept.
    bool bLengthGiven = status == PDF_OK;
    if (!bLengthGiven)
        m_nLength = 40;
    // Whole bytes from 5 to 32, the last being the size of m_fileKey. 128 passes as 16 bytes; 44
    // is refused because it is not a multiple of 8.
    if (m_nLength < 40 || m_nLength > 256 || m_nLength % 8 != 0)
        return PDF_ERR_INVALID;
    if (m_nV < 4)
        return PDF_OK;
    return LoadCryptFilters(pEncrypt, bLengthGiven);
}

// Runs from Load after m_nCryptMethod was set to RC4 and m_nLength to the given length or 40; both
// may be raised or replaced here.
int CPdfSecurityHandler::LoadCryptFilters(CPdfDictionary* pEncrypt, bool bLengthGiven)
{
    CPdfIndirectObject resolver(m_pDocument);
    resolver.SetNoDecryption(true);
    int status = ReadName(pEncrypt, "StmF", "Identity", &resolver, m_stmF);
    if (status == PDF_OK)
        status = ReadName(pEncrypt, "StrF", "Identity", &resolver, m_strF);
    // Embedded files fall back to the stream filter, so /StmF must be read before /EFF.
    if (status == PDF_OK)
        status = ReadName(pEncrypt, "EFF", m_stmF.CStr(), &resolver, m_eff);
    if (status != PDF_OK)
        return status;

    CPdfObject* pCF = pEncrypt->Find("CF");
    if (pCF && pCF->GetType() == PDF_TYPE_REFERENCE) {
        CPdfDictionary* pLoaded = nullptr;
        if (pEncrypt->GetDictionary("CF", &pLoaded, &resolver) != PDF_OK)
            return PDF_ERR_INVALID;
        // The dictionary belongs to the referenced object. The handler takes its own reference
        // because m_pCF is used long after this resolver is gone.
        pLoaded->Retain();
        m_pCF = pLoaded;
    } else if (pCF && pCF->GetType() == PDF_TYPE_DICTIONARY) {
        // A direct /CF is part of the encryption dictionary, so the handler keeps a copy that does
        // not depend on that dictionary's life or later changes.
        CPdfObject* pCopy = nullptr;
        status = pCF->Clone(&pCopy);
        if (status != PDF_OK)
            return status;
        m_pCF = static_cast<CPdfDictionary*>(pCopy);
    }

    // Every filter the document names is checked now, so an unsupported one fails at loading and
    // not at the first object that uses it.
    const char* const names[] = {m_stmF.CStr(), m_strF.CStr(), m_eff.CStr()};
    int nLongest = 0;
    for (const char* pName : names) {
        int nMethod = PDF_CRYPT_NONE;
        int nKeyLength = 0;
        status = LoadCryptFilter(pName, &nMethod, &nKeyLength);
        if (status != PDF_OK)
            return status;
        // The method constants rise from none to AESV3, so the largest is the strongest. The
        // search starts at RC4: one AESV2 filter beside Identity reports AESV2.
        if (nMethod > m_nCryptMethod)
            m_nCryptMethod = nMethod;
        // Byte lengths here, bits in m_nLength: with no /Length given, an AESV3 filter yields 32
        // and so 256 bits instead of the default 40.
        if (nKeyLength > nLongest)
            nLongest = nKeyLength;
    }
    // Some writers give the key length only in the crypt filter.
    if (!bLengthGiven && nLongest > 0)
        m_nLength = nLongest * 8;
    return PDF_OK;
}

int CPdfSecurityHandler::LoadCryptFilter(const char* pName, int* pMethod, int* pKeyLength)
{
    *pMethod = PDF_CRYPT_NONE;
    *pKeyLength = 0;
    if (!m_pCF)
        return PDF_ERR_INVALID;
    if (strcmp(pName, "Identity") == 0)
        return PDF_OK;
    CPdfIndirectObject resolver(m_pDocument);
    resolver.SetNoDecryption(true);
    CPdfDictionary* pFilter = nullptr;
    int status = m_pCF->GetDictionary(pName, &pFilter, &resolver);
    const char* pCFM = nullptr;
    if (status == PDF_OK)
        status = pFilter->GetName("CFM", &pCFM, &resolver);
    if (status != PDF_OK)
        return status;
    int nLength = 0;
    // An absent or unreadable length becomes 0, which selects the method's default below. With the
    // conversion, 16 stays 16 and 128 becomes 16.
    if (pFilter->GetInteger("Length", &nLength, &resolver) != PDF_OK)
        nLength = 0;
    // The length is meant in bytes, but some writers give bits (40 to 256).
    if (nLength > 32 && nLength % 8 == 0)
        nLength /= 8;
    if (strcmp(pCFM, "None") == 0)
        return PDF_OK;
    // RC4 alone takes its key length from the entry, with 5 bytes as the default. The AES methods
    // have fixed sizes, so a wrong /Length does no harm there.
    if (strcmp(pCFM, "V2") == 0) {
        *pMethod = PDF_CRYPT_RC4;
        *pKeyLength = nLength ? nLength : 5;
    } else if (strcmp(pCFM, "AESV2") == 0) {
        *pMethod = PDF_CRYPT_AESV2;
        *pKeyLength = 16;
    } else if (strcmp(pCFM, "AESV3") == 0) {
        *pMethod = PDF_CRYPT_AESV3;
        *pKeyLength = 32;
    } else {
        return PDF_ERR_UNSUPPORTED;
    }
    return PDF_OK;
}

// All bits set, so a test for any permission succeeds. A handler that restricts access overrides
// this.
uint64_t CPdfSecurityHandler::GetPermissions() const
{
    return ~uint64_t(0);
}

uint64_t CPdfSecurityHandler::GetFullAccessMask() const
{
    return ~uint64_t(0);
}

bool CPdfSecurityHandler::IsEncrypted() const
{
    return false;
}

bool CPdfSecurityHandler::RequiresPassword() const
{
    return false;
}

// Without encryption there is nothing to open, so a password is an error here and not a match.
int CPdfSecurityHandler::Authenticate(const char*)
{
    return PDF_ERR_INVALID;
}

const char* CPdfSecurityHandler::GetPassword() const
{
    return nullptr;
}

bool CPdfSecurityHandler::GetEncryptMetadata() const
{
    return m_bEncryptMetadata;
}

int CPdfSecurityHandler::GetCryptMethod() const
{
    return m_nCryptMethod;
}

int CPdfSecurityHandler::GetKeyLength() const
{
    return m_nLength;
}

int CPdfSecurityHandler::CreateDecryptor(int nKind, int nDirection, int nNumber, int nGeneration,
                                         CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    // Covers both the plain handler and an encrypted one that is not authenticated yet. The second
    // case is no error: the caller receives the data still encrypted.
    if (m_nFileKeyLength == 0)
        return CreateIdentity(ppFilter);
    const CPdfAsciiStringBuffer* pName = nKind == PDF_DATA_STREAM   ? &m_stmF
                                         : nKind == PDF_DATA_STRING ? &m_strF
                                         : nKind == PDF_DATA_EMBEDDED_FILE ? &m_eff
                                                                           : nullptr;
    if (!pName)
        return PDF_ERR_INVALID;
    // The names are filled in from version 4 on. Below that they are empty and RC4 with the
    // document-wide key length applies to every kind.
    if (pName->Length() > 0)
        return CreateCryptFilter(pName->CStr(), nDirection, nNumber, nGeneration, ppFilter);
    // The filter reads nKeyLength bytes of the file key. Revision 2 has a 5-byte key, so a /Length
    // of 128 there asks for 16 bytes and is refused.
    unsigned nKeyLength = static_cast<unsigned>(m_nLength / 8);
    if (nKeyLength > m_nFileKeyLength)
        return PDF_ERR_INVALID;
    return CPdfRC4Filter::Create(m_fileKey, nKeyLength, nNumber, nGeneration, ppFilter);
}

int CPdfSecurityHandler::CreateCryptFilter(const char* pName, int nDirection, int nNumber, int nGeneration,
                                           CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (m_nFileKeyLength == 0 || strcmp(pName, "Identity") == 0)
        return CreateIdentity(ppFilter);
    int nMethod = PDF_CRYPT_NONE;
    int nKeyLength = 0;
    // Looked up again for each filter, since one document may name different methods for streams,
    // strings and embedded files.
    int status = LoadCryptFilter(pName, &nMethod, &nKeyLength);
    if (status != PDF_OK)
        return status;
    switch (nMethod) {
    case PDF_CRYPT_NONE:
        return CreateIdentity(ppFilter);
    case PDF_CRYPT_RC4:
        // Never more key than the file key holds.
        if (nKeyLength < 5 || nKeyLength > 16 || static_cast<unsigned>(nKeyLength) > m_nFileKeyLength)
            return PDF_ERR_INVALID;
        return CPdfRC4Filter::Create(m_fileKey, static_cast<unsigned>(nKeyLength), nNumber, nGeneration, ppFilter);
    case PDF_CRYPT_AESV2:
    case PDF_CRYPT_AESV3:
        // An AES-256 filter over a 16-byte file key (revisions 2 to 4) would read past it.
        if (static_cast<unsigned>(nKeyLength) > m_nFileKeyLength)
            return PDF_ERR_WRONG_TYPE;
        return CPdfAESFilter::Create(m_pResources, m_fileKey, static_cast<unsigned>(nKeyLength), nNumber,
                                     nGeneration, nDirection == PDF_CRYPT_ENCRYPT, ppFilter);
    default:
        return PDF_ERR_UNSUPPORTED_SECURITY;
    }
}

// Decides on the stream's own dictionary before the kind is passed on, since some streams must not
// go through the document's filter at all.
int CPdfSecurityHandler::CreateStreamDecryptor(CPdfDictionary* pStream, int nDirection, int nNumber,
                                               int nGeneration, CPdfFilter** ppFilter)
{
    const char* pType = nullptr;
    bool bClear = false;
    int nKind = PDF_DATA_STREAM;
    if (pStream->GetName("Type", &pType) == PDF_OK) {
        // A cross-reference stream has to be readable before the encryption settings can be found,
        // so it is never encrypted.
        bClear = strcmp(pType, "XRef") == 0 || (strcmp(pType, "Metadata") == 0 && !GetEncryptMetadata());
        if (strcmp(pType, "EmbeddedFile") == 0)
            nKind = PDF_DATA_EMBEDDED_FILE;
    }
    // /Filter may be one name or an array of names. Only the first matters here, as it is the
    // first one applied to the stored bytes.
    CPdfObject* pFilter = pStream->Find("Filter");
    const char* pFirst = nullptr;
    if (pFilter && pFilter->GetType() == PDF_TYPE_NAME)
        static_cast<CPdfSimpleObject*>(pFilter)->GetName(&pFirst);
    else if (pFilter && pFilter->GetType() == PDF_TYPE_ARRAY)
        static_cast<CPdfArray*>(pFilter)->GetName(0, &pFirst);
    if (pFirst && strcmp(pFirst, "Crypt") == 0)
        bClear = true;
    // Identity avoids decrypting twice when a /Crypt filter in the chain does the work.
    if (bClear)
        return CreateIdentity(ppFilter);
    return CreateDecryptor(nKind, nDirection, nNumber, nGeneration, ppFilter);
}

// Leaves out what Load would assume anyway, so reading the result gives the same settings. Each
// step runs only if those before it succeeded; on failure the dictionary may be partly filled.
int CPdfSecurityHandler::Write(CPdfDictionary* pEncrypt)
{
    int status = PDF_OK;
    if (m_stmF.Length() > 0 && strcmp(m_stmF.CStr(), "Identity") != 0)
        status = pEncrypt->SetName("StmF", m_stmF.CStr());
    if (status == PDF_OK && m_strF.Length() > 0 && strcmp(m_strF.CStr(), "Identity") != 0)
        status = pEncrypt->SetName("StrF", m_strF.CStr());
    // Compared with the stream filter and not with Identity, because that is the default on
    // reading. Identity for embedded files is therefore written when streams are encrypted.
    if (status == PDF_OK && m_eff.Length() > 0 && strcmp(m_eff.CStr(), m_stmF.CStr()) != 0)
        status = pEncrypt->SetName("EFF", m_eff.CStr());
    if (status == PDF_OK && m_nV > 0)
        status = pEncrypt->SetInteger("V", m_nV);
    // Version 1 implies 40 bits, so its length is not written.
    if (status == PDF_OK && m_nV > 1 && m_nLength > 0)
        status = pEncrypt->SetInteger("Length", m_nLength);
    if (status == PDF_OK && m_pCF)
        status = pEncrypt->SetValue("CF", m_pCF);
    return status;
}

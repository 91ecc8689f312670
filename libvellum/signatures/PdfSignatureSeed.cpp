/*
 * Turns the seed value and lock dictionaries of a signature field into plain members that the
 * getters hand out. Load is the entry: it clears the old state, stores the document the helpers
 * resolve references with, reads the seed value, and goes on to the lock only when that succeeded.
 * The helpers copy texts into owned lists and combine names into flag masks. A missing optional
 * entry keeps its default, while a malformed one can end the load with an error.
 */
#include "signatures/PdfSignatureSeed.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfDocEncoding.h"
#include "signatures/PdfCertificateSeed.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureReference.h"

#include <new>
#include <string.h>

CPdfSignatureSeed::~CPdfSignatureSeed()
{
    Clear();
}

// The vector holds bare pointers, so the texts are deleted before the list is emptied; emptying it
// first would leak them.
void CPdfSignatureSeed::ClearTexts(CTextList* pList)
{
    for (unsigned i = 0; i < pList->Size(); ++i)
        delete (*pList)[i];
    pList->Clear();
}

// Leaves only the document and the load status alone, which Load sets itself. The masks become 0
// rather than kAny, so after a Load without a seed value GetFilters gives 0.
void CPdfSignatureSeed::Clear()
{
    for (bool& bRequired : m_required)
        bRequired = false;
    ClearTexts(&m_reasons);
    ClearTexts(&m_legalAttestations);
    ClearTexts(&m_lockFields);
    m_nFilters = 0;
    m_nSubFilters = 0;
    m_nDigests = 0;
    m_fV = 0;
    m_nMDPType = 0;
    m_nMDPLevel = 0;
    m_timeStampUrl.Empty();
    m_bTimeStampRequired = false;
    m_bAddRevInfo = false;
    // Resetting the pointer keeps the destructor or the next Load from deleting the same object
    // twice.
    delete m_pCertificateSeed;
    m_pCertificateSeed = nullptr;
    m_nLockAction = PDF_FIELD_LOCK_NONE;
}

int CPdfSignatureSeed::Load(CPdfDocument* pDocument, CPdfDictionary* pSeedValue, CPdfDictionary* pLock)
{
    Clear();
    // Must precede the loaders, since they build their resolvers from this member.
    m_pDocument = pDocument;
    int status = pSeedValue ? LoadSeedValue(pSeedValue) : PDF_OK;
    // After a seed value error the lock stays unread, and GetLockAction gives PDF_FIELD_LOCK_NONE
    // whatever the lock dictionary holds.
    if (status == PDF_OK && pLock)
        status = LoadLock(pLock);
    m_nLoadStatus = status;
    return status;
}

int CPdfSignatureSeed::LoadTexts(CPdfArray* pArray, CTextList* pList)
{
    CPdfIndirectObject resolver(m_pDocument);
    for (CPdfArray::Node* pNode = pArray->Head(); pNode; pNode = pNode->next) {
        CPdfStringBuffer* pText = new (std::nothrow) CPdfStringBuffer();
        if (!pText)
            return PDF_ERR_NO_MEMORY;
        int status = pArray->GetNodeText(pNode, *pText, &resolver);
        // The list owns the text once Append succeeds. Until then it belongs to this loop, which
        // deletes it on a failed read or append.
        if (status == PDF_OK && pList->Append(pText) != PDF_OK)
            status = PDF_ERR_NO_MEMORY;
        if (status != PDF_OK) {
            delete pText;
            return status;
        }
    }
    return PDF_OK;
}

// An absent array and an empty one differ: the first allows everything with kAny, the second
// leaves the mask at 0. An element that is no name ends the loop, with the flags gathered so far
// still in the mask.
int CPdfSignatureSeed::LoadNameFlags(CPdfDictionary* pSeedValue, const char* key, int (*toFlag)(const char*),
                                     int* pFlags)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pNames = nullptr;
    *pFlags = kAny;
    if (pSeedValue->GetArray(key, &pNames, &resolver) != PDF_OK)
        return PDF_OK;
    *pFlags = 0;
    // The elements get their own resolver, so the one that fetched the array is left untouched
    // while the array is walked.
    CPdfIndirectObject elementResolver(m_pDocument);
    for (CPdfArray::Node* pNode = pNames->Head(); pNode; pNode = pNode->next) {
        const char* name = nullptr;
        int status = pNames->GetNodeName(pNode, &name, &elementResolver);
        if (status != PDF_OK)
            return status;
        *pFlags |= toFlag(name);
    }
    return PDF_OK;
}

int CPdfSignatureSeed::LoadSeedValue(CPdfDictionary* pSeedValue)
{
    CPdfIndirectObject resolver(m_pDocument);
    int nRequired = 0;
    if (pSeedValue->GetInteger("Ff", &nRequired, &resolver) == PDF_OK) {
        // Bit i of the integer belongs to constraint i of the enum. With 5, binary 101,
        // kRequireFilter and kRequireV become true and the others false; higher bits are ignored.
        for (int i = 0; i < kRequiredCount; ++i)
            m_required[i] = (nRequired >> i) & 1;
    }
    double dV = 0;
    // This has to follow the flags, because the refusal depends on kRequireV. The margin of 0.001
    // lets 2.0005 pass as version 2, while a required 2.1 is refused.
    bool bHasV = pSeedValue->GetReal("V", &dV, &resolver) == PDF_OK;
    // A newer seed version is refused only when the seed requires its version.
    if (bHasV && dV - 2.0 > 0.001 && m_required[kRequireV])
        return PDF_ERR_NOT_IMPLEMENTED;
    CPdfArray* pReasons = nullptr;
    if (pSeedValue->GetArray("Reasons", &pReasons, &resolver) == PDF_OK) {
        int status = LoadTexts(pReasons, &m_reasons);
        if (status != PDF_OK)
            return status;
    }
    const char* filter = nullptr;
    m_nFilters = pSeedValue->GetName("Filter", &filter, &resolver) == PDF_OK ? GetFilterFlag(filter) : kAny;
    int status = LoadNameFlags(pSeedValue, "SubFilter", GetSubFilterFlag, &m_nSubFilters);
    if (status == PDF_OK)
        status = LoadNameFlags(pSeedValue, "DigestAlgorithm", GetDigestAlgorithmFlag, &m_nDigests);
    if (status != PDF_OK)
        return status;
    // Stored only after the masks were read, so an error before this point leaves GetV at 0.
    if (bHasV)
        m_fV = static_cast<float>(dV);
    status = LoadMDP(pSeedValue);
    if (status == PDF_OK)
        status = LoadTimeStamp(pSeedValue);
    CPdfArray* pLegal = nullptr;
    if (status == PDF_OK && pSeedValue->GetArray("LegalAttestation", &pLegal, &resolver) == PDF_OK)
        status = LoadTexts(pLegal, &m_legalAttestations);
    if (status != PDF_OK)
        return status;
    unsigned char bAddRevInfo = 0;
    if (pSeedValue->GetBoolean("AddRevInfo", &bAddRevInfo, &resolver) == PDF_OK)
        m_bAddRevInfo = bAddRevInfo != 0;
    CPdfDictionary* pCert = nullptr;
    if (pSeedValue->GetDictionary("Cert", &pCert, &resolver) != PDF_OK)
        return PDF_OK;
    // Kept in the member before it is loaded, so Clear frees it even when its own Load fails.
    m_pCertificateSeed = new (std::nothrow) CPdfCertificateSeed();
    if (!m_pCertificateSeed)
        return PDF_ERR_NO_MEMORY;
    return m_pCertificateSeed->Load(m_pDocument, pCert);
}

// A missing dictionary or level is no error and leaves type and level at 0. A level outside 0 to 3
// fails before either member changes.
int CPdfSignatureSeed::LoadMDP(CPdfDictionary* pSeedValue)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pMDP = nullptr;
    CPdfIndirectObject levelResolver(m_pDocument);
    int nLevel = 0;
    if (pSeedValue->GetDictionary("MDP", &pMDP, &resolver) != PDF_OK ||
        pMDP->GetInteger("P", &nLevel, &levelResolver) != PDF_OK)
        return PDF_OK;
    if (nLevel < 0 || nLevel > 3)
        return PDF_ERR_INVALID;
    // Level 0 means an approval signature, type 2; levels 1 to 3 mean a certification, type 1,
    // with that level of permitted changes.
    m_nMDPType = nLevel == 0 ? 2 : 1;
    m_nMDPLevel = nLevel;
    return PDF_OK;
}

int CPdfSignatureSeed::LoadTimeStamp(CPdfDictionary* pSeedValue)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pStamp = nullptr;
    if (pSeedValue->GetDictionary("TimeStamp", &pStamp, &resolver) != PDF_OK)
        return PDF_OK;
    CPdfIndirectObject urlResolver(m_pDocument);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (pStamp->GetString("URL", &pData, &nLength, &urlResolver) == PDF_OK) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
        // A leading FE FF marks big-endian UTF-16; other strings are converted byte by byte from
        // PDFDocEncoding. The bytes FE FF 00 41 give the single unit 0x0041.
        bool bUtf16 = nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF;
        int status = PDF_OK;
        if (bUtf16) {
            // An odd last byte is no unit.
            for (unsigned i = 2; i + 1 < nLength && status == PDF_OK; i += 2)
                status = m_timeStampUrl.AppendChar(static_cast<unsigned short>(p[i] << 8 | p[i + 1]));
        } else {
            for (unsigned i = 0; i < nLength && status == PDF_OK; ++i)
                status = m_timeStampUrl.AppendChar(static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, p[i])));
        }
        if (status != PDF_OK)
            return status;
    }
    int nRequired = 0;
    // The URL has been copied by now, so its resolver can be used again.
    if (pStamp->GetInteger("Ff", &nRequired, &urlResolver) == PDF_OK)
        m_bTimeStampRequired = nRequired != 0;
    return PDF_OK;
}

int CPdfSignatureSeed::LoadLock(CPdfDictionary* pLock)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* action = nullptr;
    if (pLock->GetName("Action", &action, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    if (strcmp(action, "All") == 0) {
        m_nLockAction = PDF_FIELD_LOCK_ALL;
        return PDF_OK;
    }
    int nAction = strcmp(action, "Include") == 0   ? PDF_FIELD_LOCK_INCLUDE
                  : strcmp(action, "Exclude") == 0 ? PDF_FIELD_LOCK_EXCLUDE
                                                   : PDF_FIELD_LOCK_NONE;
    // An unknown action locks nothing.
    if (nAction == PDF_FIELD_LOCK_NONE)
        return PDF_OK;
    // Set before the fields are read, so a missing or broken list returns an error with the
    // Include or Exclude action already in place.
    m_nLockAction = nAction;
    CPdfIndirectObject fieldsResolver(m_pDocument);
    CPdfArray* pFields = nullptr;
    if (pLock->GetArray("Fields", &pFields, &fieldsResolver) != PDF_OK)
        return PDF_ERR_INVALID;
    return LoadTexts(pFields, &m_lockFields);
}

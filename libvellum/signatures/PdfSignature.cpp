/*
 * Loads a signature dictionary into its type, references, value and byte range, and later judges
 * whether the signature holds. Create keeps even a signature that fails to load, marked invalid,
 * and puts it in the cache. Verify then runs three steps in order: the byte range against the
 * file, the signature value, and the changes made after signing. Return codes tell whether a check
 * could be carried out, while the verdicts go to m_nStatus and m_nMDStatus. The signed revision is
 * opened when first needed and stays open for later calls.
 */
#include "signatures/PdfSignature.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureIndirectObject.h"
#include "signatures/PdfSignatureReference.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

#include <new>

CPdfSignature::CPdfSignature(CPdfDocument* pDocument, int nDictionaryNumber, int nDictionaryGeneration,
                             int nFieldNumber, int nFieldGeneration)
    : m_pDocument(pDocument),
      m_nDictionaryNumber(nDictionaryNumber),
      m_nDictionaryGeneration(nDictionaryGeneration),
      m_nFieldNumber(nFieldNumber),
      m_nFieldGeneration(nFieldGeneration)
{
}

CPdfSignature::~CPdfSignature()
{
    ReleaseVerification();
    if (m_pValue)
        m_pValue->Release();
    for (unsigned i = 0; i < m_references.Size(); ++i)
        m_references[i]->Release();
}

// Fails for a missing cache, lack of memory or a cache that does not take the signature. A null
// value or one that is no dictionary still gives a signature, with status invalid. The caller gets
// a reference to release.
int CPdfSignature::Create(CPdfDocument* pDocument, CPdfSignatureCache* pCache, CPdfObject* pValue,
                          int nDictionaryNumber, int nDictionaryGeneration, int nFieldNumber, int nFieldGeneration,
                          CPdfSignature** ppSignature)
{
    *ppSignature = nullptr;
    if (!pCache)
        return PDF_ERR_INVALID;
    CPdfSignature* pSignature = new (std::nothrow)
        CPdfSignature(pDocument, nDictionaryNumber, nDictionaryGeneration, nFieldNumber, nFieldGeneration);
    if (!pSignature)
        return PDF_ERR_NO_MEMORY;
    int status = pValue && pValue->GetType() == PDF_TYPE_DICTIONARY
                     ? pSignature->Load(static_cast<CPdfDictionary*>(pValue))
                     : pSignature->MarkUnloadable(PDF_ERR_INVALID);
    // A broken signature is kept, invalid, so that the document's status says so.
    if (status != PDF_OK && status != PDF_ERR_NO_MEMORY) {
        PdfTrace("WARNING: signature load: %d\n", status);
        status = PDF_OK;
    }
    if (status == PDF_OK)
        status = pCache->Add(pSignature);
    if (status != PDF_OK) {
        pSignature->Release();
        return status;
    }
    *ppSignature = pSignature;
    return PDF_OK;
}

// The error is remembered as well as the status, so ResetVerification can restore the invalid
// state. It is handed back to let callers return it directly.
int CPdfSignature::MarkUnloadable(int nError)
{
    m_nLoadError = nError;
    m_nStatus = PDF_SIGSTATUS_INVALID;
    return nError;
}

// Null means there is no signature value at all, which is unsigned and not an error; a dictionary
// that fails to load is invalid.
int CPdfSignature::Load(CPdfDictionary* pDictionary)
{
    m_nLoadError = 0;
    if (!pDictionary) {
        m_bUnsigned = true;
        m_nStatus = PDF_SIGSTATUS_UNSIGNED;
        return PDF_OK;
    }
    int status = LoadDictionary(pDictionary);
    return status == PDF_OK ? PDF_OK : MarkUnloadable(status);
}

// The order matters: the subfilter decides how LoadContents builds the value, and the type has to
// be settled before a default reference can be chosen for it.
int CPdfSignature::LoadDictionary(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    int nVersion = 0;
    // A missing or unreadable /V passes, as do versions 0 and 1.
    if (pDictionary->GetInteger("V", &nVersion, &resolver) == PDF_OK && nVersion >= 2)
        return PDF_ERR_NOT_IMPLEMENTED;
    const char* subFilter = nullptr;
    if (pDictionary->GetName("SubFilter", &subFilter, &resolver) != PDF_OK)
        return PDF_ERR_UNSUPPORTED;
    m_nSubFilter = GetSubFilterFlag(subFilter);
    int status = PDF_OK;
    if (m_nSubFilter == PDF_SUBFILTER_RFC3161) {
        m_nType = PDF_SIGTYPE_TIMESTAMP;
    } else {
        LoadTexts(pDictionary);
        // 0 means undecided: AddReference sets the type from the first DocMDP or UR reference, and
        // a signature with neither is an approval.
        m_nType = 0;
        status = LoadReferences(pDictionary);
        if (m_nType == 0)
            m_nType = PDF_SIGTYPE_APPROVAL;
    }
    // CheckModifications accepts later changes unseen when there is no reference, so a signature
    // without a usable /Reference gets one that matches its type.
    if (status == PDF_OK && m_references.Size() == 0) {
        int nReferenceType = m_nType == PDF_SIGTYPE_CERTIFICATION ? PDF_REFERENCE_DOCMDP
                             : m_nType == PDF_SIGTYPE_APPROVAL || m_nType == PDF_SIGTYPE_TIMESTAMP
                                 ? PDF_REFERENCE_FIELDMDP
                             : m_nType == PDF_SIGTYPE_USAGE_RIGHTS ? PDF_REFERENCE_UR
                                                                   : PDF_REFERENCE_PLAIN;
        CPdfSignatureReference* pReference = nullptr;
        status = CPdfSignatureReference::CreateByType(m_pDocument, nReferenceType, &pReference);
        // AddReference takes the reference over even when it fails, so the release below is just
        // for one that came with an error status.
        if (pReference && status == PDF_OK)
            status = AddReference(pReference);
        else if (pReference)
            pReference->Release();
    }
    if (status == PDF_OK)
        status = LoadContents(pDictionary);
    if (status == PDF_OK)
        status = LoadByteRange(pDictionary);
    return status;
}

// These entries are optional: one that is missing or unreadable is emptied and does not make the
// signature invalid.
void CPdfSignature::LoadTexts(CPdfDictionary* pDictionary)
{
    const struct {
        const char* key;
        CPdfStringBuffer* pText;
    } kTexts[] = {{"Name", &m_signerName}, {"ContactInfo", &m_contactInfo}, {"Location", &m_location},
                  {"Reason", &m_reason}};
    for (const auto& entry : kTexts) {
        CPdfIndirectObject resolver(m_pDocument);
        if (pDictionary->GetText(entry.key, *entry.pText, &resolver) != PDF_OK)
            entry.pText->Empty();
    }
    CPdfIndirectObject resolver(m_pDocument);
    if (pDictionary->GetDateTime("M", m_signingTime, &resolver) != PDF_OK)
        m_signingTime.Clear();
}

// Takes ownership in both outcomes; a reference that cannot be stored is released here and the
// caller must not touch it again.
int CPdfSignature::AddReference(CPdfSignatureReference* pReference)
{
    if (m_references.Append(pReference) != PDF_OK) {
        pReference->Release();
        return PDF_ERR_NO_MEMORY;
    }
    // The first deciding reference wins, as the type is no longer 0 afterwards. A time stamp has
    // its type before it gets here and keeps it.
    if (m_nType == 0 && pReference->GetType() == PDF_REFERENCE_DOCMDP)
        m_nType = PDF_SIGTYPE_CERTIFICATION;
    else if (m_nType == 0 && pReference->GetType() == PDF_REFERENCE_UR)
        m_nType = PDF_SIGTYPE_USAGE_RIGHTS;
    return PDF_OK;
}

// No /Reference array is no error, and elements that are not dictionaries are skipped. Of the
// failures here, lack of room in the list is what ends the load.
int CPdfSignature::LoadReferences(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pReferences = nullptr;
    if (pDictionary->GetArray("Reference", &pReferences, &resolver) != PDF_OK)
        return PDF_OK;
    for (CPdfArray::Node* pNode = pReferences->Head(); pNode; pNode = pNode->next) {
        CPdfSignatureIndirectObject element(m_pDocument, false, true);
        CPdfObject* pElement = nullptr;
        if (pReferences->GetNodeResolvedValue(pNode, &element, &pElement) != PDF_OK || !pElement ||
            pElement->GetType() != PDF_TYPE_DICTIONARY)
            continue;
        // A reference that loads with an error keeps the mask it reached: a malformed
        // certification must not turn into a looser approval.
        CPdfSignatureReference* pReference = nullptr;
        CPdfSignatureReference::Create(m_pDocument, static_cast<CPdfDictionary*>(pElement), &pReference);
        if (!pReference)
            continue;
        int status = AddReference(pReference);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfSignature::LoadContents(CPdfDictionary* pDictionary)
{
    // Signature values are never encrypted.
    CPdfSignatureIndirectObject resolver(m_pDocument, true, false);
    resolver.SetNoDecryption(true);
    const char* pData = nullptr;
    unsigned nLength = 0;
    int status = pDictionary->GetString("Contents", &pData, &nLength, &resolver);
    // Cleared even when reading failed, so no earlier bytes remain. CheckByteRange later compares
    // this copy with the digits in the file.
    m_contents.Clear();
    if (status == PDF_OK)
        status = m_contents.Append(reinterpret_cast<const unsigned char*>(pData), nLength);
    if (status == PDF_OK)
        status = CreateSignatureValue(m_nSubFilter, m_contents.Data(), static_cast<long>(nLength), &m_pValue);
    return status;
}

// Reads the offset and length pairs and keeps the furthest end as the signed size: [0 840 960 240]
// ends at 840 and 1200, so m_nSignedSize is 1200. The shape of the range is judged later, in
// CheckByteRange.
int CPdfSignature::LoadByteRange(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pRanges = nullptr;
    int status = pDictionary->GetArray("ByteRange", &pRanges, &resolver);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject elementResolver(m_pDocument);
    for (unsigned i = 0; i < pRanges->Size(); i += 2) {
        int nOffset = 0, nLength = 0;
        status = pRanges->GetInteger(i, &nOffset, &elementResolver);
        if (status == PDF_OK)
            status = pRanges->GetInteger(i + 1, &nLength, &elementResolver);
        if (status != PDF_OK)
            return status;
        // Two non-negative ints always end within 32 bits.
        if (nOffset < 0 || nLength < 0)
            return PDF_ERR_INVALID;
        status = m_byteRange.Append(nOffset);
        if (status == PDF_OK)
            status = m_byteRange.Append(nLength);
        if (status != PDF_OK)
            return status;
        uint32_t nEnd = static_cast<uint32_t>(nOffset) + static_cast<uint32_t>(nLength);
        if (nEnd > m_nSignedSize)
            m_nSignedSize = nEnd;
    }
    return PDF_OK;
}

// An unsigned field restricts nothing. Otherwise a bit must be set in each reference's mask, and
// this holds for an invalid or unverified signature too.
PdfModificationMask CPdfSignature::GetPermissions() const
{
    PdfModificationMask nMask = kPdfFullModificationMask;
    if (m_nStatus == PDF_SIGSTATUS_UNSIGNED)
        return nMask;
    for (unsigned i = 0; i < m_references.Size(); ++i)
        nMask &= m_references[i]->GetPermissions();
    return nMask;
}

bool CPdfSignature::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    for (unsigned i = 0; i < m_references.Size(); ++i) {
        if (m_references[i]->IsFieldLocked(fullName))
            return true;
    }
    return false;
}

// Goes back to the state after loading: the status follows from the facts found by then, not from
// an earlier verdict. An opened signed revision is kept.
void CPdfSignature::ResetVerification()
{
    m_nStatus = m_bUnsigned ? PDF_SIGSTATUS_UNSIGNED : m_nLoadError ? PDF_SIGSTATUS_INVALID : PDF_SIGSTATUS_NOT_VERIFIED;
    m_nMDStatus = PDF_SIGMD_NOT_CHECKED;
    m_detector.Reset();
    if (m_pValue)
        m_pValue->ResetStatus();
}

// The security store was built on the revision's document, so it has to go before the revision.
void CPdfSignature::ReleaseVerification()
{
    if (m_pRevisionDSS)
        m_pRevisionDSS->Release();
    m_pRevisionDSS = nullptr;
    delete m_pRevision;
    m_pRevision = nullptr;
}

// PDF_OK means that the check ran, not that the signature is valid; m_nStatus holds the verdict.
// An error met before a verdict leaves the status at not verified, so a later call tries again
// without bForce.
int CPdfSignature::Verify(CPdfSignatureCache* pCache, bool bForce, CPdfCancellationSignal* pCancel)
{
    if (m_nStatus != PDF_SIGSTATUS_NOT_VERIFIED && !bForce)
        return PDF_OK;
    const bool bNothingToVerify = m_bUnsigned || m_nLoadError != 0 || !m_pValue;
    // A signature cut off its closed document keeps what it last found.
    if (!bNothingToVerify && (!m_pDocument || !m_pDocument->GetFile()))
        return PDF_ERR_INVALID;
    PdfTrace("Start signature verification\n");
    ResetVerification();
    // Unsigned stays unsigned, unloadable stays invalid.
    if (bNothingToVerify) {
        // Also covers a signature that loaded without error but has no value object.
        if (!m_bUnsigned)
            m_nStatus = PDF_SIGSTATUS_INVALID;
        PdfTrace("End signature verification\n");
        return PDF_OK;
    }
    bool bSound = false;
    int status = CheckByteRange(&bSound);
    if (status != PDF_OK)
        return status;
    // The value is not verified over a bad range, but CheckModifications still runs, so that
    // m_nMDStatus is filled in as well.
    if (!bSound) {
        PdfTrace("WARNING: signature byte range is not [0 a b c] around its /Contents\n");
        m_nStatus = PDF_SIGSTATUS_INVALID;
    } else {
        status = m_pValue->Verify(m_pDocument->GetFile(), m_byteRange.Data(), m_byteRange.Size(), pCache, pCancel);
        if (status != PDF_OK)
            return status;
        JudgeValue();
    }
    status = CheckModifications(pCancel);
    if (status != PDF_OK)
        return status;
    // Validity is reached by elimination: JudgeValue and the range check can only lower the
    // status, so one still at not verified met no objection. A modification status other than OK
    // overrides the rest.
    if (m_nMDStatus != PDF_SIGMD_OK)
        m_nStatus = PDF_SIGSTATUS_INVALID;
    else if (m_nStatus == PDF_SIGSTATUS_NOT_VERIFIED)
        m_nStatus = PDF_SIGSTATUS_VALID;
    PdfTrace("End signature verification\n");
    return PDF_OK;
}

// Changes the status just when something is wrong. The signer's certificate and the time stamp are
// judged if present; their absence is not counted against the signature here.
void CPdfSignature::JudgeValue()
{
    CPdfCertificateImpl* pSigner = m_pValue->GetSignerCertificate();
    CPdfTimeStamp* pStamp = m_pValue->GetTimeStamp();
    if (m_pValue->GetStatus() != PDF_SIGVALUE_VALID || (pSigner && pSigner->GetChainStatus() != PDF_CERT_VALID) ||
        (pStamp && pStamp->GetStatus() != PDF_TS_VALID))
        m_nStatus = PDF_SIGSTATUS_INVALID;
}

namespace {

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Makes sure that the gap between the two signed ranges holds the /Contents string and nothing
// else, since bytes in the gap are not covered by the signature. Failing to clone the file is
// returned as an error; a mismatch or a failed read gives PDF_OK with *pbSound false.
int CPdfSignature::CheckByteRange(bool* pbSound)
{
    *pbSound = false;
    // Four numbers starting at 0, with a gap between the ranges. LoadByteRange has refused
    // negative values, so the casts below keep them unchanged.
    if (m_byteRange.Size() != 4 || m_byteRange[0] != 0 || m_byteRange[1] >= m_byteRange[2])
        return PDF_OK;
    const uint64_t nStart = static_cast<uint64_t>(m_byteRange[1]);
    const uint64_t nEnd = static_cast<uint64_t>(m_byteRange[2]);
    // "<", two digits per stored byte (an odd last digit counts for one), ">".
    const uint64_t nDigits = nEnd - nStart - 1 - (nEnd - nStart >= 2 ? 1 : 0);
    // A gap of 840 to 960 has 118 digits and needs 59 stored bytes; "<3A7>" is 5 long, with 3
    // digits and 2 bytes. A gap of 1 has no room for both brackets and is refused. This match also
    // keeps the index into m_contents within bounds.
    if (nEnd - nStart < 2 || (nDigits + 1) / 2 != m_contents.Size())
        return PDF_OK;
    CPdfFile* pClone = nullptr;
    int status = m_pDocument->GetFile()->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    status = pClone->Seek(nStart);
    unsigned char buffer[4096];
    uint64_t nPosition = nStart;
    bool bSound = status == PDF_OK;
    while (bSound && nPosition < nEnd) {
        size_t nWant = nEnd - nPosition < sizeof(buffer) ? static_cast<size_t>(nEnd - nPosition) : sizeof(buffer);
        size_t nRead = 0;
        // The gap must be readable in full: a file that ends inside it makes the range unsound.
        if (pClone->Read(buffer, nWant, &nRead) != PDF_OK || nRead == 0) {
            bSound = false;
            break;
        }
        for (size_t i = 0; i < nRead && bSound; ++i, ++nPosition) {
            unsigned char c = buffer[i];
            if (nPosition == nStart) {
                bSound = c == '<';
            } else if (nPosition == nEnd - 1) {
                bSound = c == '>';
            } else {
                int nDigit = HexValue(c);
                uint64_t nIndex = nPosition - nStart - 1;
                unsigned char stored = m_contents[static_cast<unsigned>(nIndex / 2)];
                // An even index is the high half of a byte and an odd one the low half, so 0x3A
                // matches "3" and then "A" or "a". HexValue gives -1 for other characters, so
                // blanks among the digits fail.
                bSound = nDigit >= 0 && (nIndex % 2 == 0 ? stored >> 4 : stored & 15) == nDigit;
            }
        }
    }
    // An odd count of digits leaves the last byte's low half 0.
    if (bSound && nDigits % 2 == 1)
        bSound = (m_contents[m_contents.Size() - 1] & 15) == 0;
    pClone->Release();
    *pbSound = bSound;
    return PDF_OK;
}

// Compares the file's size with the signed size. Equal means that nothing was added, smaller that
// signed bytes are gone, and larger that the signed revision must be opened and compared with the
// document through each reference.
int CPdfSignature::CheckModifications(CPdfCancellationSignal* pCancel)
{
    m_detector.Reset();
    if (m_references.Size() == 0) {
        m_nMDStatus = PDF_SIGMD_OK;
        m_detector.Evaluate();
        return PDF_OK;
    }
    PdfTrace("Start modification verification\n");
    if (!m_pDocument || !m_pDocument->GetFile())
        return PDF_ERR_INVALID;
    uint64_t nSize = 0;
    int status = m_pDocument->GetFile()->GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    if (nSize == m_nSignedSize) {
        m_nMDStatus = PDF_SIGMD_OK;
        m_detector.Evaluate();
        PdfTrace("MD Check OK\n");
        return PDF_OK;
    }
    if (nSize < m_nSignedSize) {
        m_nMDStatus = PDF_SIGMD_TRUNCATED;
        PdfTrace("MD Check Failure\n");
        return PDF_OK;
    }
    // A signed revision that does not open is a verdict, not a check left undone.
    status = OpenSignedRevision();
    if (status != PDF_OK) {
        m_nMDStatus = PDF_SIGMD_TRUNCATED;
        PdfTrace("MD Check Failure: revision open %d\n", status);
        // Lack of memory and cancelling are handed up, and Verify then returns before it turns
        // m_nMDStatus into a verdict. Other failures count as a finished check.
        return status == PDF_ERR_NO_MEMORY || status == PDF_ERR_CANCELLED ? status : PDF_OK;
    }
    m_nMDStatus = PDF_SIGMD_OK;
    m_detector.Evaluate();
    for (unsigned i = 0; i < m_references.Size(); ++i) {
        CPdfSignatureReference* pReference = m_references[i];
        status = pReference->DetectModifications(m_pRevision->GetDocument(), m_pDocument, pCancel);
        // Merged before the outcome is looked at, so m_detector also holds the findings of the
        // reference that fails below.
        if (status == PDF_OK)
            status = m_detector.Merge(pReference->GetDetector());
        if (status != PDF_OK) {
            // Cancelling is no finding, so the status goes back to not checked; other failures are
            // recorded as an error.
            m_nMDStatus = status == PDF_ERR_CANCELLED ? PDF_SIGMD_NOT_CHECKED : PDF_SIGMD_ERROR;
            return status;
        }
        int nOutcome = pReference->GetDetector().GetStatus();
        // One reference that objects is enough, and those after it are not compared.
        if (nOutcome != PDF_MD_NO_CHANGE && nOutcome != PDF_MD_PERMITTED) {
            m_nMDStatus = PDF_SIGMD_NOT_PERMITTED;
            PdfTrace("MD Check Failure\n");
            return PDF_OK;
        }
    }
    PdfTrace("MD Check OK\n");
    return PDF_OK;
}

// Opened once and then reused until ReleaseVerification. It gets no memory update file, so it
// cannot be edited, and after a failure m_pRevision is null and the next call tries again.
int CPdfSignature::OpenSignedRevision()
{
    if (m_pRevision)
        return PDF_OK;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    return OpenRevision(m_pDocument, m_nSignedSize, false, &m_pRevision);
}

// Does not open anything: null until a check or GetRevisionDSS has opened the revision.
CPdfDocument* CPdfSignature::GetSignedRevision() const
{
    return m_pRevision ? m_pRevision->GetDocument() : nullptr;
}

// The store stays owned by the signature and no reference is added for the caller, so the pointer
// must not be released and ends with ReleaseVerification.
int CPdfSignature::GetRevisionDSS(CPdfDocumentSecurityStore** ppStore)
{
    *ppStore = nullptr;
    if (!m_pRevisionDSS) {
        int status = OpenSignedRevision();
        if (status != PDF_OK)
            return status;
        CPdfDocumentSecurityStore* pStore = new (std::nothrow) CPdfDocumentSecurityStore(m_pRevision->GetDocument());
        if (!pStore)
            return PDF_ERR_NO_MEMORY;
        status = pStore->Reload();
        if (status != PDF_OK) {
            pStore->Release();
            return status;
        }
        // Stored only after a successful Reload, so a store that failed to load is not handed out
        // later.
        m_pRevisionDSS = pStore;
    }
    *ppStore = m_pRevisionDSS;
    return PDF_OK;
}

// Folds the statuses of several signatures into one. Not verified outweighs the rest, even
// invalid; next comes invalid, then valid. Unsigned is neutral and makes a good starting value:
// unsigned with valid gives valid, and valid with invalid gives invalid in either order.
int CombineSignatureStatus(int a, int b)
{
    if (a == PDF_SIGSTATUS_NOT_VERIFIED || b == PDF_SIGSTATUS_NOT_VERIFIED)
        return PDF_SIGSTATUS_NOT_VERIFIED;
    if (a == PDF_SIGSTATUS_UNSIGNED || b == PDF_SIGSTATUS_INVALID)
        return b;
    return a;
}

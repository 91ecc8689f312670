/*
 * Signs a document in two passes around a save. CreateDictionary first builds a signature
 * dictionary whose byte range and contents are placeholders. Once that dictionary is in the output
 * file, WriteSignature finds it there, checks that the placeholders are untouched, overwrites the
 * byte range, digests everything outside the contents and writes the signature into the gap as hex
 * digits. The overwritten spans keep their width, so no offset in the file moves. A timestamp held
 * by the signer can then lead to a further update with validation data.
 */
#include "signatures/PdfSignatureSigner.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "core/PdfParser.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "core/PdfWriter.h"
#include "core/PdfXRefTable.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfByteRangeDigest.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignatureDictionaryLoaderOffsets.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSigningInfo.h"
#include "signatures/PdfTimeStamp.h"

#include <initializer_list>
#include <new>
#include <string.h>

namespace {

// The /ByteRange placeholder: the widest numbers the array can be given later.
const int kRangePlaceholder = 2147483647;
// A /Contents string larger than this is no signature.
const uint64_t kMaxPlaceholder = 16u << 20;
// Counts bytes of data, not characters: WriteHex needs twice this size for its digits.
const unsigned kReadChunk = 4096;

// The same numbers as PDF_REFERENCE_DOCMDP and PDF_REFERENCE_FIELDMDP.
enum { kReferenceDocMDP = 1, kReferenceFieldMDP = 2 };

// The index is the action less one, so the order of the names must follow PdfFieldLockAction. Null
// for a value outside 1 to 3, which CreateReference turns into an error.
const char* LockActionName(int nAction)
{
    static const char* const kNames[] = {"All", "Include", "Exclude"};
    return nAction >= 1 && nAction <= 3 ? kNames[nAction - 1] : nullptr;
}

// Fills the whole buffer or fails. A short read counts as a malformed file, and PDF_ERR_NOT_FOUND
// is turned into PDF_ERR_INVALID, so callers see one error for a file that ends too early.
int ReadExactly(CPdfFile* pFile, uint64_t nOffset, void* pBuffer, size_t nLength)
{
    int status = pFile->Seek(nOffset);
    size_t nCount = 0;
    if (status == PDF_OK)
        status = pFile->Read(pBuffer, nLength, &nCount);
    if (status == PDF_OK && nCount != nLength)
        status = PDF_ERR_INVALID;
    return status == PDF_ERR_NOT_FOUND ? PDF_ERR_INVALID : status;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The text between "[" and "]" must be the four placeholder integers and blanks only: these
// bytes are the signer's own, and anything else there is not ours to overwrite.
int CheckRangePlaceholder(CPdfFile* pFile, int64_t nStart, int64_t nEnd)
{
    if (nEnd - nStart < 2 || nEnd - nStart > 256)
        return PDF_ERR_INVALID;
    // One byte more than the widest span allowed above, so the text stays terminated by a zero.
    char text[257] = {};
    size_t nWidth = static_cast<size_t>(nEnd - nStart);
    int status = ReadExactly(pFile, static_cast<uint64_t>(nStart), text, nWidth);
    if (status != PDF_OK)
        return status;
    if (text[0] != '[' || text[nWidth - 1] != ']')
        return PDF_ERR_INVALID;
    // Must match what CreateDictionary puts into the array: a 0 and three times kRangePlaceholder.
    // With single blanks the whole text is 36 characters wide.
    static const char* const kNumbers[] = {"0", "2147483647", "2147483647", "2147483647"};
    size_t nAt = 1;
    for (const char* pNumber : kNumbers) {
        size_t nBlanks = 0;
        while (nAt < nWidth - 1 && IsBlank(text[nAt]))
            ++nAt, ++nBlanks;
        size_t n = strlen(pNumber);
        // A blank is required before each number but the first, so digits that run together are
        // refused. The length test comes before memcmp and keeps the comparison from reaching the
        // closing bracket.
        if ((pNumber != kNumbers[0] && nBlanks == 0) || nAt + n > nWidth - 1 || memcmp(text + nAt, pNumber, n) != 0)
            return PDF_ERR_INVALID;
        nAt += n;
    }
    while (nAt < nWidth - 1 && IsBlank(text[nAt]))
        ++nAt;
    // Anything but blanks after the last number, such as a fifth number or an extra digit, stops
    // the scan early and fails here.
    return nAt == nWidth - 1 ? PDF_OK : PDF_ERR_INVALID;
}

// The /Contents placeholder must be "<", an even number of "0" digits, ">".
int CheckContentsPlaceholder(CPdfFile* pFile, int64_t nStart, int64_t nEnd)
{
    uint64_t nLength = static_cast<uint64_t>(nEnd - nStart);
    // The limit is kMaxPlaceholder bytes at two digits each, plus the two angle brackets. An even
    // total leaves an even number of digits, so each signature byte has its pair.
    if (nEnd <= nStart || nLength < 2 || nLength % 2 != 0 || nLength > 2 * kMaxPlaceholder + 2)
        return PDF_ERR_INVALID;
    unsigned char chunk[kReadChunk];
    for (uint64_t nDone = 0; nDone < nLength;) {
        size_t n = static_cast<size_t>(nLength - nDone < kReadChunk ? nLength - nDone : kReadChunk);
        int status = ReadExactly(pFile, static_cast<uint64_t>(nStart) + nDone, chunk, n);
        if (status != PDF_OK)
            return status;
        for (size_t i = 0; i < n; ++i) {
            // The position within the whole span, not within the chunk, decides which character is
            // expected, so the brackets are checked correctly however the span is split.
            uint64_t nAt = nDone + i;
            char expected = nAt == 0 ? '<' : nAt == nLength - 1 ? '>' : '0';
            if (chunk[i] != static_cast<unsigned char>(expected))
                return PDF_ERR_INVALID;
        }
        nDone += n;
    }
    return PDF_OK;
}

// Overwrites two digits for each byte from the given position, high half first: 0xA3 becomes "A3".
// No terminator or bracket is written, and an empty vector writes nothing.
int WriteHex(CPdfFile* pFile, int64_t nAt, const CPdfByteVector& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    int status = pFile->Seek(static_cast<uint64_t>(nAt));
    char chunk[2 * kReadChunk];
    for (unsigned i = 0; status == PDF_OK && i < bytes.Size();) {
        unsigned n = 0;
        for (; n < kReadChunk && i < bytes.Size(); ++n, ++i) {
            chunk[2 * n] = kDigits[bytes[i] >> 4];
            chunk[2 * n + 1] = kDigits[bytes[i] & 15];
        }
        status = pFile->Write(chunk, 2 * n);
    }
    return status;
}

// Leaves the file at the signature dictionary: a plain entry's offset, past "n g obj".
int FindSignatureObject(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration)
{
    CPdfVersion version;
    int status = pFile->ReadHeader(&version);
    CPdfXRefTable xref;
    // The offsets are about to be used for overwriting bytes, so the table has to load as it
    // stands.
    xref.DisallowRepair();
    if (status == PDF_OK)
        status = xref.Load(pFile, 0, 0);
    if (status != PDF_OK)
        return status;
    const CPdfXRefTable::Node* pNode = xref.Find(nNumber, nGeneration);
    uint64_t nPosition = 0;
    // An object inside a compressed stream has no bytes of its own in the file that could be
    // patched in place.
    if (!pNode || pNode->value.bCompressed || pFile->GetFilePosition(pNode->value.nValue, &nPosition) != PDF_OK)
        return PDF_ERR_INVALID;
    CPdfSignatureDictionaryIndirectObject header;
    status = pFile->Seek(nPosition);
    if (status == PDF_OK)
        status = ParseFromFile(pFile, &header);
    // Confirms that the offset really leads to the wanted object, before any byte near it is
    // trusted as the signature dictionary.
    if (status == PDF_OK && (header.GetObjectNumber() != static_cast<int>(nNumber) ||
                             header.GetGeneration() != static_cast<int>(nGeneration)))
        status = PDF_ERR_INVALID;
    // The byte that ended "obj" may be the dictionary's first "<".
    if (status == PDF_OK)
        status = pFile->Tell(&nPosition);
    // In "5 0 obj<<" the parser has already consumed the first "<", so one step back restores it.
    // In "5 0 obj" followed by a line break the step lands on the break, which is only white space
    // before the dictionary.
    return status == PDF_OK ? pFile->Seek(nPosition - 1) : status;
}

}  // namespace

// Writes the array over a span of fixed width and fills the rest with blanks after the bracket.
// The ranges 0, 1000, 3000 and 500 in a span of 36 give "[0 1000 3000 500 ]", 18 characters,
// followed by 18 blanks. Nothing is written when a number is negative or the text does not fit.
int WriteByteRange(CPdfFile* pFile, int64_t nStart, int64_t nEnd, const int* pRanges, unsigned nCount)
{
    char text[256];
    if (nStart < 0 || nEnd - nStart < 2 || nEnd - nStart > static_cast<int64_t>(sizeof(text)))
        return PDF_ERR_INVALID;
    size_t nWidth = static_cast<size_t>(nEnd - nStart);
    memset(text, ' ', sizeof(text));
    size_t nAt = 0;
    text[nAt++] = '[';
    for (unsigned i = 0; i < nCount; ++i) {
        char number[21];
        if (pRanges[i] < 0 || PdfUIntToStr(static_cast<uint32_t>(pRanges[i]), number, sizeof(number)) != PDF_OK)
            return PDF_ERR_INVALID;
        size_t n = strlen(number);
        // Leaves room for the blank after the number and for the closing bracket, which would
        // otherwise land outside the span.
        if (nAt + n + 1 >= nWidth)
            return PDF_ERR_INVALID;
        memcpy(text + nAt, number, n);
        // Skips one position that memset has already made a blank, which separates this number
        // from the next or from the bracket.
        nAt += n + 1;
    }
    text[nAt] = ']';
    int status = pFile->Seek(static_cast<uint64_t>(nStart));
    return status == PDF_OK ? pFile->Write(text, nWidth) : status;
}

// Ends parsing at the "obj" of the object header, so that only the two numbers are read and the
// dictionary is left for the offset loader. Other keywords keep the behaviour of the base class.
void CPdfSignatureDictionaryIndirectObject::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nState == kObj && strcmp(pKeyword, "obj") == 0)
        pParser->Stop(PDF_OK);
    else
        CPdfIndirectObject::OnKeyword(pParser, pKeyword);
}

// The subfilter alone selects the class. The output is null after a failure, and
// PDF_ERR_NOT_IMPLEMENTED tells an unsupported subfilter from a failed allocation.
int CreateSignatureSigner(CPdfDocument* pDocument, CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings,
                          CPdfSignatureSigner** ppSigner)
{
    *ppSigner = nullptr;
    if (pSettings->GetSubFilter() == PDF_SUBFILTER_PKCS7_DETACHED)
        *ppSigner = new (std::nothrow) CPdfSignatureSignerImplPKCS7(pDocument, pKey, pSettings);
    else if (pSettings->GetSubFilter() == PDF_SUBFILTER_RFC3161)
        *ppSigner = new (std::nothrow) CPdfSignatureSignerImplRFC3161(pDocument, pKey, pSettings);
    else
        return PDF_ERR_NOT_IMPLEMENTED;
    return *ppSigner ? PDF_OK : PDF_ERR_NO_MEMORY;
}

CPdfSignatureSignerImpl::~CPdfSignatureSignerImpl()
{
    if (m_pTimeStamp)
        m_pTimeStamp->Release();
}

int CPdfSignatureSignerImpl::RenewTimeStamp()
{
    if (m_pTimeStamp)
        m_pTimeStamp->Release();
    // Overwrites the released pointer even when creation fails, so the destructor finds null and
    // does not release the old timestamp again.
    m_pTimeStamp = CreateTimeStamp();
    return m_pTimeStamp ? PDF_OK : PDF_ERR_NO_MEMORY;
}

// The size is in signature bytes, half the number of hex digits in the file. Beyond
// kMaxPlaceholder it is refused, because CheckContentsPlaceholder would reject such a span later.
int CPdfSignatureSignerImpl::SizePlaceholder(CPdfByteVector* pBuffer, uint64_t nSize)
{
    if (nSize > kMaxPlaceholder) {
        PdfTrace("CPdfSignature::Sign: placeholder of %llu bytes refused\n", static_cast<unsigned long long>(nSize));
        return PDF_ERR_INVALID;
    }
    unsigned n = static_cast<unsigned>(nSize);
    // Rounds the capacity up to the next ten above the size, so 25 bytes reserve 30. It has to
    // happen before SetSize, which is given no way to report a failed allocation.
    if (pBuffer->Capacity() < n && pBuffer->Reserve((n / 10 + 1) * 10) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    pBuffer->SetSize(n);
    // Zero bytes are what CheckContentsPlaceholder later expects as "0" digits. The test avoids
    // passing the data pointer of an empty vector to memset.
    if (n > 0)
        memset(pBuffer->Data(), 0, n);
    return PDF_OK;
}

// Fails for a flag without an OpenSSL identifier and also for an identifier whose digest the
// linked library does not provide.
int CPdfSignatureSignerImpl::DigestNid(int* pNid) const
{
    *pNid = DigestFlagToNid(m_pSettings->GetDigestAlgorithm());
    return *pNid != 0 && EVP_get_digestbynid(*pNid) ? PDF_OK : PDF_ERR_INVALID;
}

int CPdfSignatureSignerImpl::CreateDictionary(CPdfDictionary** ppDictionary)
{
    *ppDictionary = nullptr;
    CPdfOwned<CPdfDictionary> dictionary(CPdfDictionary::Create());
    CPdfOwned<CPdfArray> ranges(CPdfArray::Create());
    if (!dictionary.p || !ranges.p)
        return PDF_ERR_NO_MEMORY;
    // The first range starts at offset 0 in the finished signature too. The other three values are
    // unknown until the file is written, so they hold the widest number an int can take.
    int status = ranges.p->AddInteger(0);
    for (int i = 0; i < 3 && status == PDF_OK; ++i)
        status = ranges.p->AddInteger(kRangePlaceholder);
    if (status == PDF_OK)
        status = dictionary.p->SetValue("ByteRange", ranges.p);
    CPdfByteVector placeholder;
    // The size of this buffer fixes the room for the signature: PatchFile later derives its own
    // buffer from the width found in the file.
    if (status == PDF_OK)
        status = Prepare(&placeholder);
    if (status == PDF_OK)
        status = dictionary.p->SetString("Contents", placeholder.Data(), placeholder.Size());
    const char* pFilter = GetFilterName(m_pSettings->GetFilter());
    const char* pSubFilter = GetSubFilterName(m_pSettings->GetSubFilter());
    if (status == PDF_OK && (!pFilter || !pSubFilter))
        status = PDF_ERR_INVALID;
    if (status == PDF_OK)
        status = dictionary.p->SetName("Filter", pFilter);
    if (status == PDF_OK)
        status = dictionary.p->SetName("SubFilter", pSubFilter);
    int nVersion = 0;
    // A document timestamp gets neither signer texts nor references, and its version stays 0.
    if (status == PDF_OK && m_pSettings->GetSubFilter() == PDF_SUBFILTER_RFC3161) {
        status = dictionary.p->SetName("Type", "DocTimeStamp");
    } else if (status == PDF_OK) {
        status = dictionary.p->SetName("Type", "Sig");
        if (status == PDF_OK)
            status = AddTexts(dictionary.p);
        if (status == PDF_OK)
            status = AddReferences(dictionary.p, &nVersion);
    }
    if (status == PDF_OK)
        status = dictionary.p->SetInteger("V", nVersion);
    // Created only while all is well, so an earlier error is not replaced by an allocation error.
    CPdfOwned<CPdfDictionary> build(status == PDF_OK ? CPdfDictionary::Create() : nullptr);
    if (status == PDF_OK && !build.p)
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = m_pSettings->BuildProperties().Serialize(build.p);
    if (status == PDF_OK && build.p->Size() > 0)
        status = dictionary.p->SetValue("Prop_Build", build.p);
    if (status != PDF_OK)
        return status;
    *ppDictionary = dictionary.p;
    // Hands the reference over to the caller; without this the owner would release the dictionary
    // on return.
    dictionary.p = nullptr;
    return PDF_OK;
}

// Empty settings are left out instead of being written as empty strings. The first failure stops
// the remaining entries.
int CPdfSignatureSignerImpl::AddTexts(CPdfDictionary* pDictionary)
{
    int status = PDF_OK;
    if (m_pSettings->SignerName().Length() > 0)
        status = pDictionary->SetText("Name", m_pSettings->SignerName());
    if (status == PDF_OK && !m_pSettings->SigningTime().IsEmpty())
        status = pDictionary->SetDateTime("M", m_pSettings->SigningTime());
    if (status == PDF_OK && m_pSettings->Location().Length() > 0)
        status = pDictionary->SetText("Location", m_pSettings->Location());
    if (status == PDF_OK && m_pSettings->Reason().Length() > 0)
        status = pDictionary->SetText("Reason", m_pSettings->Reason());
    if (status == PDF_OK && m_pSettings->ContactInfo().Length() > 0)
        status = pDictionary->SetText("ContactInfo", m_pSettings->ContactInfo());
    return status;
}

int CPdfSignatureSignerImpl::AddReferences(CPdfDictionary* pDictionary, int* pVersion)
{
    CPdfOwned<CPdfArray> references(CPdfArray::Create());
    if (!references.p)
        return PDF_ERR_NO_MEMORY;
    // Only a certification gets a DocMDP reference. FieldMDP is independent of it, so a
    // certification that also locks fields gets both, DocMDP first.
    bool bCertify = m_pSettings->GetType() == PDF_SIGTYPE_CERTIFICATION;
    bool bFieldMDP = m_pSettings->GetFieldLockAction() != 0 || (!bCertify && m_pSettings->GetMdpPermissions() != 0);
    int status = PDF_OK;
    for (int nType : {kReferenceDocMDP, kReferenceFieldMDP}) {
        if (status != PDF_OK || (nType == kReferenceDocMDP ? !bCertify : !bFieldMDP))
            continue;
        CPdfDictionary* pReference = nullptr;
        status = CreateReference(nType, &pReference);
        if (status == PDF_OK) {
            status = references.p->AddValue(pReference);
            // The array keeps its own hold on the value, so the reference from CreateReference is
            // given up whether or not adding it worked.
            pReference->Release();
        }
    }
    *pVersion = references.p->Size() > 0 ? 1 : 0;
    if (status == PDF_OK && references.p->Size() > 0)
        status = pDictionary->SetValue("Reference", references.p);
    return status;
}

// Builds one signature reference with its transform parameters. The caller gets a reference to
// release on success; on failure the two owners clean up.
int CPdfSignatureSignerImpl::CreateReference(int nType, CPdfDictionary** ppReference)
{
    if (nType != kReferenceDocMDP && nType != kReferenceFieldMDP)
        return PDF_ERR_UNSUPPORTED;
    CPdfOwned<CPdfDictionary> reference(CPdfDictionary::Create());
    CPdfOwned<CPdfDictionary> params(CPdfDictionary::Create());
    if (!reference.p || !params.p)
        return PDF_ERR_NO_MEMORY;
    int nLevel = m_pSettings->GetMdpPermissions();
    bool bLevel = nLevel >= 1 && nLevel <= 3;
    int status = reference.p->SetName("Type", "SigRef");
    if (status == PDF_OK)
        status = reference.p->SetName("TransformMethod", nType == kReferenceDocMDP ? "DocMDP" : "FieldMDP");
    if (status == PDF_OK)
        status = reference.p->SetName("V", "1.2");
    if (status == PDF_OK && nType == kReferenceFieldMDP) {
        uint32_t nRoot = 0, nRootGeneration = 0;
        // The data entry of a field lock names the document's root object, which is looked up
        // through the current update. Without an update, or with root number 0, the reference
        // cannot be built.
        CPdfUpdate* pUpdate = m_pDocument->FindUpdate();
        if (pUpdate)
            pUpdate->GetRoot(&nRoot, &nRootGeneration);
        status = nRoot != 0 ? reference.p->SetReference("Data", static_cast<int>(nRoot), static_cast<int>(nRootGeneration))
                            : PDF_ERR_INVALID;
    }
    if (status == PDF_OK)
        status = params.p->SetName("Type", "TransformParams");
    if (status == PDF_OK)
        status = params.p->SetName("V", "1.2");
    // DocMDP cannot do without a level from 1 to 3, while FieldMDP simply leaves the entry out
    // when the level is outside that range.
    if (status == PDF_OK && nType == kReferenceDocMDP)
        status = bLevel ? params.p->SetInteger("P", nLevel) : PDF_ERR_INVALID;
    if (status == PDF_OK && nType == kReferenceFieldMDP) {
        if (bLevel)
            status = params.p->SetInteger("P", nLevel);
        int nAction = m_pSettings->GetFieldLockAction();
        const char* pAction = LockActionName(nAction);
        if (status == PDF_OK)
            status = pAction ? params.p->SetName("Action", pAction) : PDF_ERR_INVALID;
        // Action 1 locks every field and needs no list. Include and Exclude always get one, even
        // when it is empty, because LoadLock and similar readers expect the array with these
        // actions.
        if (status == PDF_OK && nAction != 1) {
            CPdfOwned<CPdfArray> fields(CPdfArray::Create());
            status = fields.p ? PDF_OK : PDF_ERR_NO_MEMORY;
            for (unsigned i = 0; status == PDF_OK && i < m_pSettings->GetLockFieldCount(); ++i)
                status = fields.p->AddText(m_pSettings->GetLockField(i));
            if (status == PDF_OK)
                status = params.p->SetValue("Fields", fields.p);
        }
    }
    if (status == PDF_OK)
        status = reference.p->SetValue("TransformParams", params.p);
    if (status != PDF_OK)
        return status;
    *ppReference = reference.p;
    reference.p = nullptr;
    return PDF_OK;
}

// A failure while patching empties the output, so no half-signed file remains. A failure while
// adding revocation information is returned as well, but the file, already signed by then, is
// kept.
int CPdfSignatureSignerImpl::WriteSignature(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                                            CPdfCancellationSignal* pCancel)
{
    int status = PatchFile(pFile, nNumber, nGeneration, pCancel);
    if (status != PDF_OK) {
        int nCut = pFile->Truncate(0);
        if (nCut != PDF_OK)
            PdfTrace("CPdfSignature::Sign: the unsigned output could not be emptied (%d)\n", nCut);
        return status;
    }
    return m_pSettings->GetAddRevInfo() ? AddRevocationInfo(pFile) : PDF_OK;
}

int CPdfSignatureSignerImpl::PatchFile(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration,
                                       CPdfCancellationSignal* pCancel)
{
    int status = FindSignatureObject(pFile, nNumber, nGeneration);
    CPdfSignatureDictionaryLoaderOffsets loader(pFile);
    if (status == PDF_OK)
        status = ParseFromFile(pFile, &loader);
    // Only the offsets recorded by the loader are wanted. The parsed object is released before the
    // status is checked, so a failed parse does not leak it.
    CPdfObject* pLoaded = loader.TakeObject();
    if (pLoaded)
        pLoaded->Release();
    if (status != PDF_OK)
        return status;
    int64_t nContentsStart = 0, nContentsEnd = 0, nRangeStart = 0, nRangeEnd = 0;
    loader.GetContentsOffsets(&nContentsStart, &nContentsEnd);
    PdfTrace("CPdfSignature::Sign: Contents Offsets (start, end): %d, %d\n", static_cast<int>(nContentsStart),
             static_cast<int>(nContentsEnd));
    loader.GetByteRangeOffsets(&nRangeStart, &nRangeEnd);
    PdfTrace("CPdfSignature::Sign: ByteRange Offsets (start, end): %d, %d\n", static_cast<int>(nRangeStart),
             static_cast<int>(nRangeEnd));
    // An offset of 0 means that the loader did not find the entry; a PDF file has its header
    // there, so it cannot be a real position.
    if (nContentsStart == 0 || nContentsEnd == 0 || nRangeStart == 0 || nRangeEnd == 0)
        return PDF_ERR_INVALID;
    uint64_t nSize = 0;
    if ((status = pFile->GetSize(&nSize)) != PDF_OK)
        return status;
    // The byte range is held as int, so a file above 2147483647 bytes cannot be described by it.
    if (nSize > 0x7FFFFFFFu || static_cast<uint64_t>(nContentsEnd) > nSize)
        return PDF_ERR_INVALID;
    // Nothing is written unless both spans hold exactly what the signer put there.
    if ((status = CheckRangePlaceholder(pFile, nRangeStart, nRangeEnd)) != PDF_OK ||
        (status = CheckContentsPlaceholder(pFile, nContentsStart, nContentsEnd)) != PDF_OK)
        return status;
    // Two pairs of offset and length around the contents, brackets included in the gap. For a file
    // of 10000 bytes with contents from 2000 up to 6000 they are 0, 2000, 6000 and 4000.
    int ranges[4] = {0, static_cast<int>(nContentsStart), static_cast<int>(nContentsEnd),
                     static_cast<int>(nSize - static_cast<uint64_t>(nContentsEnd))};
    // The byte range lies in the digested part of the file, so it has to hold its final numbers
    // before the digest is taken. Writing it afterwards would invalidate the signature.
    if ((status = WriteByteRange(pFile, nRangeStart, nRangeEnd, ranges, 4)) != PDF_OK)
        return status;
    int nNid = 0;
    if ((status = DigestNid(&nNid)) != PDF_OK)
        return status;
    BIO* pDigest = nullptr;
    if ((status = DigestByteRanges(pFile, ranges, 4, nNid, &pDigest, pCancel)) != PDF_OK)
        return status;
    CPdfByteVector placeholder;
    // Takes off the two brackets and halves the digits: a span of 4000 characters leaves room for
    // 1999 bytes.
    status = SizePlaceholder(&placeholder, static_cast<uint64_t>(nContentsEnd - nContentsStart - 2) / 2);
    if (status == PDF_OK)
        status = SignAndEmbed(&placeholder, pDigest, pCancel);
    // Frees the whole chain whether or not signing succeeded.
    BIO_free_all(pDigest);
    // Starts behind the "<" and touches only the gap that the digest left out, so the signature
    // stays valid.
    if (status == PDF_OK)
        status = WriteHex(pFile, nContentsStart + 1, placeholder);
    return status == PDF_OK ? pFile->Flush() : status;
}

// Stores validation data for the timestamp's certificate in the signed file. Without a timestamp
// there is nothing to add and the flush is the only effect.
int CPdfSignatureSignerImpl::AddRevocationInfo(CPdfFile* pFile)
{
    int status = pFile->Flush();
    if (status != PDF_OK || !m_pTimeStamp)
        return status;
    CPdfByteVector token;
    status = m_pTimeStamp->GetEncoded(token);
    CPdfHash hash;
    // Entries for validation data in a security store are identified by a SHA-1 digest, here taken
    // over the encoded token, independently of the digest used for signing.
    hash.SetDigestAlgorithm(PDF_DIGEST_SHA1);
    if (status == PDF_OK)
        status = hash.Compute(token.Data(), static_cast<int>(token.Size()));
    CPdfFile* pClone = nullptr;
    if (status == PDF_OK)
        status = pFile->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    {
        // The signed file's own edit states stay in memory, apart from the document's.
        CPdfRevisionResources resources(m_pDocument->GetResourceManager(), true);
        CPdfDocument signedFile(&resources, nullptr, 0);
        status = signedFile.Open(pClone, 0);
        // The output is protected like its source, so the password of the open document is used
        // for it.
        if (status == PDF_OK && signedFile.RequiresPassword())
            status = signedFile.SetPassword(m_pDocument->GetPassword());
        CPdfDocumentSecurityStore* pStore =
            status == PDF_OK ? new (std::nothrow) CPdfDocumentSecurityStore(&signedFile) : nullptr;
        if (status == PDF_OK && !pStore)
            status = PDF_ERR_NO_MEMORY;
        // The existing store is read before the new entry is added, and Serialize has to run
        // before the update is saved, or the entry would be missing from it.
        if (status == PDF_OK)
            status = pStore->Reload();
        if (status == PDF_OK)
            status = pStore->AddVRI(hash, m_pTimeStamp->GetTimeStampCertificate());
        if (status == PDF_OK)
            status = pStore->Serialize();
        CPdfUpdate* pUpdate = nullptr;
        if (status == PDF_OK)
            status = signedFile.GetUpdate(&pUpdate);
        if (status == PDF_OK)
            status = pUpdate->SaveForSigning();
        if (status == PDF_OK)
            pUpdate->OnSaveSuccess();
        // The store was built on signedFile, so it is released while that document is still open.
        if (pStore)
            pStore->Release();
        signedFile.Close(true);
    }
    // Comes after the inner block, so the document and its resources are gone before the file they
    // used is released.
    pClone->Release();
    return status;
}

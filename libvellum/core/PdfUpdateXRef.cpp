// Cross-reference output of a save: the /Encrypt object, classic tables and cross-reference
// streams with their trailer entries, and the /ID pair.

#include "core/PdfUpdate.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfResourceManager.h"
#include "core/PdfStreamWriter.h"
#include "core/PdfWrittenObjectSet.h"
#include "filters/PdfSecurityHandler.h"

#include <stdint.h>

namespace {

// Closes a saved file by listing where its objects lie, either as a classic table with a trailer
// or as a stream object whose dictionary doubles as the trailer. Both writers walk the same
// CPdfWrittenObjectSet, settle the encryption reference first, then build the ID pair and fill the
// trailer values through shared helpers. Objects written on the way, the encryption dictionary and
// the cross-reference stream itself, are added to the set so that the section lists them too. New
// numbers and the Size come from the set's highest number, so the order of these steps matters. A
// status code runs through each writer; the first failure skips the later writes, while bytes
// already written stay in the target.
const uint64_t kMaxNumber = 0x7FFFFFFF;
// A classic entry holds a five-digit generation.
const uint32_t kMaxTableGeneration = 65535;

// Array integers are passed as int, so a value above 2,147,483,647 is refused here instead of
// turning negative in the cast.
int AddInteger(CPdfArray* pArray, uint64_t nValue)
{
    return nValue > kMaxNumber ? PDF_ERR_UNSUPPORTED : pArray->AddInteger(static_cast<int>(nValue));
}

// Offsets and sizes arrive as 64-bit or unsigned values; one past the int range, such as a Prev of
// 3,000,000,000, gives PDF_ERR_UNSUPPORTED and leaves the key unset.
int SetInteger(CPdfDictionary* pDict, const char* pKey, uint64_t nValue)
{
    return nValue > kMaxNumber ? PDF_ERR_UNSUPPORTED : pDict->SetInteger(pKey, static_cast<int>(nValue));
}

// The next entry with another object number than the node's: a section holds one entry per
// number, the first the set gives.
CPdfWrittenObjectSet::Node* NextNumber(CPdfWrittenObjectSet::Node* pNode)
{
    // Kept before the walk because the loop compares each following node with the starting number.
    // Skipping duplicates this way relies on the set giving equal numbers next to each other.
    uint32_t nNumber = pNode->value.nNumber;
    do
        pNode = CPdfWrittenObjectSet::Next(pNode);
    while (pNode && pNode->value.nNumber == nNumber);
    return pNode;
}

// The end of the run of consecutive numbers that starts at pFirst, and its length.
CPdfWrittenObjectSet::Node* RunEnd(CPdfWrittenObjectSet::Node* pFirst, uint32_t* pCount)
{
    // For the numbers 3, 4, 4, 5, 9 starting at 3, the duplicate 4 is stepped over, the count
    // becomes 3 and the node of 9 is returned. A null return means the run reaches the end of the
    // set.
    uint32_t nCount = 1;
    CPdfWrittenObjectSet::Node* pNode = NextNumber(pFirst);
    while (pNode && pNode->value.nNumber == pFirst->value.nNumber + nCount) {
        ++nCount;
        pNode = NextNumber(pNode);
    }
    *pCount = nCount;
    return pNode;
}

// Bytes a big-endian field needs for the value.
unsigned FieldWidth(uint64_t nValue)
{
    // Starts at 1 so that zero still gets a byte: 255 needs 1, 256 needs 2. The bound of 8 is
    // tested first, since shifting a 64-bit value by 64 bits is undefined.
    unsigned nWidth = 1;
    while (nWidth < 8 && (nValue >> (8 * nWidth)) != 0)
        ++nWidth;
    return nWidth;
}

// Writes the most significant byte first: 0x012345 in width 3 becomes 01 23 45. Higher bytes are
// dropped without an error when the width is too small, so the width must come from the largest
// value in the column.
void PutField(unsigned char* pOut, uint64_t nValue, unsigned nWidth)
{
    for (unsigned i = 0; i < nWidth; ++i)
        pOut[i] = static_cast<unsigned char>(nValue >> (8 * (nWidth - 1 - i)));
}

// The three fields of an object's cross-reference stream row.
void RowFields(const SPdfWrittenObject& object, unsigned* pType, uint64_t* pSecond, uint64_t* pThird)
{
    // For a compressed object the second field is the number of its object stream and the third
    // its index there, so its generation is not stored. Otherwise nValue goes into the second
    // field, which for an object in use is its offset.
    if (object.bInObjectStream) {
        *pType = 2;
        *pSecond = object.nStream;
        *pThird = object.nValue;
    } else {
        *pType = object.IsFree() ? 0 : 1;
        *pSecond = object.nValue;
        *pThird = object.nGeneration;
    }
}

// The rows of every entry, PNG-Up encoded: each row is the filter byte 2 and the byte-wise
// differences to the row before (the first row to zeros).
int EncodeRows(CPdfWrittenObjectSet* pWritten, unsigned nSecond, unsigned nThird, CPdfByteVector* pRows)
{
    const unsigned nColumns = 1 + nSecond + nThird;
    // Seventeen bytes are one for the type plus two fields of at most eight, the upper limit of
    // FieldWidth. The zeros serve as the row before the first.
    unsigned char previous[17] = {};
    unsigned char row[17];
    for (CPdfWrittenObjectSet::Node* pNode = pWritten->First(); pNode; pNode = NextNumber(pNode)) {
        unsigned nType = 0;
        uint64_t nSecondValue = 0, nThirdValue = 0;
        RowFields(pNode->value, &nType, &nSecondValue, &nThirdValue);
        row[0] = static_cast<unsigned char>(nType);
        PutField(row + 1, nSecondValue, nSecond);
        PutField(row + 1 + nSecond, nThirdValue, nThird);
        int status = pRows->Append(2);
        // The cast wraps modulo 256, which the decoder's addition undoes: 0x05 below 0x10 is
        // stored as 0xF5, and 0x10 + 0xF5 gives 0x05 again.
        for (unsigned i = 0; i < nColumns && status == PDF_OK; ++i)
            status = pRows->Append(static_cast<unsigned char>(row[i] - previous[i]));
        if (status != PDF_OK)
            return status;
        // The raw row is kept, not the differences, because Up prediction refers to the decoded
        // bytes of the row above.
        for (unsigned i = 0; i < nColumns; ++i)
            previous[i] = row[i];
    }
    return PDF_OK;
}

// The number after every object the update and the set know of.
int NumberAfter(uint32_t nNextFree, const CPdfWrittenObjectSet* pWritten, uint32_t* pNumber)
{
    // Zero is tested first because subtracting 1 from it would wrap. With a next free number of 12
    // and a highest written number of 14 the result is 15; with 20 and 14 it is 20.
    uint64_t nLast = nNextFree > 0 ? nNextFree - 1 : 0;
    if (pWritten->HighestNumber() > nLast)
        nLast = pWritten->HighestNumber();
    if (nLast + 1 > kMaxNumber)
        return PDF_ERR_UNSUPPORTED;
    *pNumber = static_cast<uint32_t>(nLast + 1);
    return PDF_OK;
}

}  // namespace

// Writes the dictionary as a new indirect object with generation 0 and enters it in the set, so
// the next NumberAfter call yields a higher number. The reference is filled in only on success.
int CPdfUpdate::WriteEncryptDictionary(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten,
                                       CPdfSecurityHandler* pSecurity, SPdfObjectRef* pReference)
{
    uint32_t nNumber = 0;
    int status = NumberAfter(m_nNextObjectNumber, pWritten, &nNumber);
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder encrypt;
    encrypt.Reset(CPdfDictionary::Create());
    if (!encrypt.Get())
        return PDF_ERR_NO_MEMORY;
    status = pSecurity->Write(encrypt.Get());
    // The position must be taken before BeginObject writes anything; the entry's offset is this
    // position plus the frame's lead bytes.
    uint64_t nPosition = 0;
    if (status == PDF_OK)
        status = pTarget->Tell(&nPosition);
    if (status == PDF_OK)
        status = BeginObject(pTarget, nNumber, 0);
    // The dictionary that carries the keys is never encrypted itself.
    if (status == PDF_OK)
        status = WriteValue(pTarget, nNumber, 0, encrypt.Get(), nullptr, false);
    if (status == PDF_OK)
        status = EndObject(pTarget);
    if (status == PDF_OK)
        status = pWritten->AddAtOffset(nNumber, 0, nPosition + kPdfObjectFrameLead);
    if (status == PDF_OK)
        *pReference = SPdfObjectRef{nNumber, 0};
    return status;
}

int CPdfUpdate::ChooseEncryptReference(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten,
                                       CPdfSecurityHandler* pSecurity, const SPdfObjectRef* pExisting,
                                       SPdfObjectRef* pReference, bool* pPresent)
{
    *pPresent = false;
    // An encryption dictionary that already exists is referred to again, whatever the security
    // handler says, and no object is written.
    if (pExisting) {
        *pReference = *pExisting;
        *pPresent = true;
        return PDF_OK;
    }
    // An unencrypted save is a success with bPresent false, which makes FillTrailer leave out the
    // Encrypt key.
    if (!pSecurity || !pSecurity->IsEncrypted())
        return PDF_OK;
    int status = WriteEncryptDictionary(pTarget, pWritten, pSecurity, pReference);
    *pPresent = status == PDF_OK;
    return status;
}

namespace {

// The /Encrypt reference a section names.
struct SEncryptChoice {
    SPdfObjectRef reference = {0, 0};
    bool bPresent = false;
};

// Root, Size, Prev, ID, Encrypt and Info of a new section.
struct STrailerValues {
    uint32_t nRootNumber;
    uint32_t nRootGeneration;
    uint32_t nSize;
    uint64_t nPrevious;
    CPdfArray* pId;
    const SEncryptChoice* pEncrypt;
    CPdfDictionary* pDocumentTrailer;
};

int FillTrailer(CPdfDictionary* pTrailer, const STrailerValues& values)
{
    int status = pTrailer->SetReference("Root", static_cast<int>(values.nRootNumber),
                                        static_cast<int>(values.nRootGeneration));
    if (status == PDF_OK)
        status = SetInteger(pTrailer, "Size", values.nSize);
    if (status == PDF_OK && values.nPrevious != 0)
        status = SetInteger(pTrailer, "Prev", values.nPrevious);
    if (status == PDF_OK)
        status = pTrailer->SetValue("ID", values.pId);
    if (status == PDF_OK && values.pEncrypt->bPresent)
        status = pTrailer->SetReference("Encrypt", static_cast<int>(values.pEncrypt->reference.nNumber),
                                        static_cast<int>(values.pEncrypt->reference.nGeneration));
    // Info is taken over from the document's trailer when there is one. A clone is stored, so the
    // new trailer does not share the object with the document, and the local reference is released
    // whether or not SetValue succeeds.
    CPdfObject* pInfo = values.pDocumentTrailer ? values.pDocumentTrailer->Find("Info") : nullptr;
    if (status == PDF_OK && pInfo) {
        CPdfObject* pCopy = nullptr;
        status = pInfo->Clone(&pCopy);
        if (status == PDF_OK) {
            status = pTrailer->SetValue("Info", pCopy);
            pCopy->Release();
        }
    }
    return status;
}

}  // namespace

int CPdfUpdate::WriteXRefTable(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, uint64_t nPrevious,
                               CPdfSecurityHandler* pSecurity, const SPdfObjectRef* pExistingEncrypt)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    int status = WriteNewLine(pTarget);
    // The encryption object may be written here, so this has to come before the offset is taken
    // and before the entries are listed. Otherwise the start offset would point at that object
    // instead of the table, or the table would lack its entry.
    SEncryptChoice encrypt;
    if (status == PDF_OK)
        status = ChooseEncryptReference(pTarget, pWritten, pSecurity, pExistingEncrypt, &encrypt.reference,
                                        &encrypt.bPresent);
    uint64_t nXRefOffset = 0;
    if (status == PDF_OK)
        status = pTarget->Tell(&nXRefOffset);
    if (status == PDF_OK)
        status = WriteXRefHeader(pTarget);

    // Object 0 is the header's free entry; other free entries have no place in a table.
    CPdfWrittenObjectSet::Node* pNode = pWritten->First();
    while (status == PDF_OK && pNode) {
        if (pNode->value.nNumber == 0 || pNode->value.IsFree()) {
            pNode = NextNumber(pNode);
            continue;
        }
        // The subsection header states its count ahead of the entries, so RunEnd counts with the
        // same NextNumber steps that the loop below uses to write them.
        uint32_t nCount = 0;
        CPdfWrittenObjectSet::Node* pEnd = RunEnd(pNode, &nCount);
        status = WriteXRefSubsection(pTarget, pNode->value.nNumber, nCount);
        for (; status == PDF_OK && pNode != pEnd; pNode = NextNumber(pNode)) {
            // A classic entry has no form for an object inside an object stream, so a set holding
            // one fails here and needs the stream form.
            if (pNode->value.IsFree() || pNode->value.bInObjectStream ||
                pNode->value.nGeneration > kMaxTableGeneration)
                status = PDF_ERR_INVALID;
            else
                status = WriteXRefEntry(pTarget, pNode->value.nValue, pNode->value.nGeneration);
        }
    }

    // Size is one more than the highest number in use, counted after the encryption object has
    // joined the set.
    uint32_t nSize = 0;
    if (status == PDF_OK)
        status = NumberAfter(m_nNextObjectNumber, pWritten, &nSize);
    CPdfArray* pId = nullptr;
    if (status == PDF_OK)
        status = BuildFileId(&pId);
    CPdfDictionaryHolder trailer;
    trailer.Reset(CPdfDictionary::Create());
    if (status == PDF_OK && !trailer.Get())
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = FillTrailer(trailer.Get(), STrailerValues{m_nRootNumber, m_nRootGeneration, nSize, nPrevious, pId,
                                                           &encrypt, m_pDocument->GetTrailer()});
    // The local reference can go before the trailer is written, because the dictionary holds its
    // own. It is released on the failure path as well.
    if (pId)
        pId->Release();
    if (status == PDF_OK)
        status = WriteTrailerKeyword(pTarget);
    if (status == PDF_OK)
        status = WriteValue(pTarget, 0, 0, trailer.Get(), nullptr, true);
    if (status == PDF_OK)
        status = WriteStartXRef(pTarget, pWritten->OffsetOf(nXRefOffset));
    // Recorded only after the whole section has been written, so a failed save leaves the earlier
    // value.
    if (status == PDF_OK)
        m_nWrittenSize = nSize;
    return status;
}

int CPdfUpdate::WriteXRefStream(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, uint64_t nPrevious,
                                CPdfSecurityHandler* pSecurity, const SPdfObjectRef* pExistingEncrypt)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    // A section with no predecessor must also list object 0, the head of the free list. With
    // objects 1 to 5 and the stream as 6, Index then becomes one run, 0 and 7.
    int status = PDF_OK;
    if (nPrevious == 0)
        status = pWritten->AddFree(0, 0);
    SEncryptChoice encrypt;
    if (status == PDF_OK)
        status = ChooseEncryptReference(pTarget, pWritten, pSecurity, pExistingEncrypt, &encrypt.reference,
                                        &encrypt.bPresent);
    // Nothing may be written to the target between this point and the writer's Begin, or the
    // offset entered for the stream would be wrong.
    uint64_t nPosition = 0;
    if (status == PDF_OK)
        status = pTarget->Tell(&nPosition);
    const uint64_t nXRefOffset = nPosition + kPdfObjectFrameLead;
    // The stream takes its number after any encryption object, and enters its own row before
    // widths and rows are computed, so it describes itself as well.
    uint32_t nStream = 0;
    if (status == PDF_OK)
        status = NumberAfter(m_nNextObjectNumber, pWritten, &nStream);
    if (status == PDF_OK)
        status = pWritten->AddAtOffset(nStream, 0, nXRefOffset);
    // Returning directly is possible here because no array has been created yet; from pIndex on,
    // failures run through to the releases below.
    if (status != PDF_OK)
        return status;

    // The fields are as wide as their largest value needs: a generation above 255 or an
    // offset above 16,777,215 must not be cut.
    uint64_t nMaxSecond = 0, nMaxThird = 0;
    uint64_t nRows = 0;
    CPdfArray* pIndex = CPdfArray::Create();
    if (!pIndex)
        return PDF_ERR_NO_MEMORY;
    // One pass builds Index as pairs of first number and count, finds the largest value of each
    // field and counts the rows. EncodeRows walks the set in the same order, so its rows match
    // these pairs.
    for (CPdfWrittenObjectSet::Node* pNode = pWritten->First(); pNode && status == PDF_OK;) {
        uint32_t nCount = 0;
        CPdfWrittenObjectSet::Node* pEnd = RunEnd(pNode, &nCount);
        status = AddInteger(pIndex, pNode->value.nNumber);
        if (status == PDF_OK)
            status = AddInteger(pIndex, nCount);
        for (; pNode != pEnd; pNode = NextNumber(pNode), ++nRows) {
            unsigned nType = 0;
            uint64_t nSecond = 0, nThird = 0;
            RowFields(pNode->value, &nType, &nSecond, &nThird);
            nMaxSecond = nSecond > nMaxSecond ? nSecond : nMaxSecond;
            nMaxThird = nThird > nMaxThird ? nThird : nMaxThird;
        }
    }
    const unsigned nSecondWidth = FieldWidth(nMaxSecond);
    const unsigned nThirdWidth = FieldWidth(nMaxThird);

    // Room for every row at once: the vector alone would grow ten bytes at a time.
    CPdfByteVector rows;
    // Each row takes a filter byte, a type byte and the two fields: widths 3 and 1 make 6 bytes,
    // so 1,000 rows need 6,000.
    const uint64_t nRowBytes = nRows * (2 + nSecondWidth + nThirdWidth);
    if (status == PDF_OK)
        status = nRowBytes > 0xFFFFFFFFu ? PDF_ERR_NO_MEMORY : rows.Reserve(static_cast<unsigned>(nRowBytes));
    if (status == PDF_OK)
        status = EncodeRows(pWritten, nSecondWidth, nThirdWidth, &rows);
    CPdfArray* pWidths = status == PDF_OK ? CPdfArray::Create() : nullptr;
    if (status == PDF_OK && !pWidths)
        status = PDF_ERR_NO_MEMORY;
    // W must state the same widths that EncodeRows used. A largest offset of 0x012345 with
    // generations up to 255 gives 1, 3, 1.
    if (status == PDF_OK)
        status = pWidths->AddInteger(1);
    if (status == PDF_OK)
        status = pWidths->AddInteger(static_cast<int>(nSecondWidth));
    if (status == PDF_OK)
        status = pWidths->AddInteger(static_cast<int>(nThirdWidth));

    CPdfArray* pId = nullptr;
    if (status == PDF_OK)
        status = BuildFileId(&pId);
    CPdfDictionaryHolder dictionary;
    dictionary.Reset(CPdfDictionary::Create());
    if (status == PDF_OK && !dictionary.Get())
        status = PDF_ERR_NO_MEMORY;
    // Size counts the stream's own number. If nStream is already 2,147,483,647, adding 1 passes
    // the limit and SetInteger refuses it.
    if (status == PDF_OK)
        status = FillTrailer(dictionary.Get(), STrailerValues{m_nRootNumber, m_nRootGeneration, nStream + 1, nPrevious,
                                                              pId, &encrypt, m_pDocument->GetTrailer()});
    if (status == PDF_OK)
        status = dictionary.Get()->SetName("Type", "XRef");
    if (status == PDF_OK)
        status = dictionary.Get()->SetValue("Index", pIndex);
    if (status == PDF_OK)
        status = dictionary.Get()->SetValue("W", pWidths);
    if (pId)
        pId->Release();
    if (pWidths)
        pWidths->Release();
    pIndex->Release();

    // Neither the rows nor the strings of the dictionary of a cross-reference stream are
    // ever encrypted, so the writer gets no security handler at all.
    const SPdfPredictorParams predictor = {12, 0, 0, static_cast<int>(1 + nSecondWidth + nThirdWidth)};
    CPdfStreamWriter* pWriter = nullptr;
    if (status == PDF_OK)
        status = CPdfStreamWriter::Create(pTarget, nStream, 0, true, &predictor, nullptr, true, &pWriter);
    if (status == PDF_OK)
        status = pWriter->Begin(dictionary.Get());
    if (status == PDF_OK)
        status = pWriter->Write(rows.Data(), rows.Size(), true);
    if (status == PDF_OK)
        status = pWriter->End();
    if (pWriter)
        pWriter->Release();
    if (status == PDF_OK)
        status = WriteStartXRef(pTarget, pWritten->OffsetOf(nXRefOffset));
    if (status == PDF_OK)
        m_nWrittenSize = nStream + 1;
    return status;
}

// The first string is the document's existing first ID and the second is newly generated for this
// save. On success the caller owns the array and must release it; on failure *ppId is left
// untouched, so callers start it at null.
int CPdfUpdate::BuildFileId(CPdfArray** ppId)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    IPdfResourceManager* pResources = m_pDocument->GetResourceManager();
    if (!pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    CPdfByteVector second;
    int status = pResources->GenerateDocId(m_pDocument, &second);
    if (status != PDF_OK)
        return status;
    CPdfArray* pId = CPdfArray::Create();
    if (!pId)
        return PDF_ERR_NO_MEMORY;
    const CPdfByteVector& first = m_pDocument->GetFirstId();
    status = pId->AddString(first.Data(), first.Size());
    if (status == PDF_OK)
        status = pId->AddString(second.Data(), second.Size());
    if (status != PDF_OK) {
        pId->Release();
        return status;
    }
    *ppId = pId;
    return PDF_OK;
}

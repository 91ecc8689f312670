// The edit-state cache file: a version line, then records chained by 20-digit link fields,
// with object bodies and private data dictionaries between them. Only the link fields are
// ever rewritten. Everything read from it is treated as hostile.

#include "core/PdfUpdate.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"
#include "core/PdfXRefTable.h"

namespace {

const unsigned kScanChunk = 256;
const uint64_t kLinkDigits = 20;

bool FitsUInt32(uint64_t nValue)
{
    return nValue <= 0xFFFFFFFFu;
}

// Reads a number that must fit 32 bits.
int ReadUInt32(CPdfFile* pFile, uint32_t* pValue)
{
    uint64_t nValue = 0;
    int status = PdfReadUInt(pFile, &nValue);
    if (status != PDF_OK)
        return status;
    if (!FitsUInt32(nValue))
        return PDF_ERR_FORMAT;
    *pValue = static_cast<uint32_t>(nValue);
    return PDF_OK;
}

// True when a digit follows the position: something that should have been a record.
int HasDigitFrom(CPdfFile* pFile, uint64_t nPosition, bool* pDigit)
{
    *pDigit = false;
    int status = pFile->Seek(nPosition);
    unsigned char buffer[kScanChunk];
    while (status == PDF_OK) {
        size_t nCount = 0;
        status = pFile->Read(buffer, sizeof(buffer), &nCount);
        for (size_t i = 0; i < nCount; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                *pDigit = true;
                return PDF_OK;
            }
        }
        if (status == PDF_ERR_NOT_FOUND)
            return PDF_OK;
        if (nCount == 0)
            break;
    }
    return status;
}

// A record that a replay may act on: its object lies inside the file and its link points
// forward inside the file, so the chain always ends.
bool IsSoundRecord(const SPdfCacheRecord& record, uint64_t nNextField, uint64_t nSize)
{
    if (record.nNumber > CPdfXRefTable::kMaxObjectNumber)
        return false;
    if (record.nNumber != 0 && record.nOffset != 0 &&
        (record.nOffset >= nSize || record.nLength == 0 || record.nLength > nSize - record.nOffset))
        return false;
    return record.nNext == 0 || (record.nNext > nNextField && record.nNext < nSize);
}

}  // namespace

int PdfReadUInt(CPdfFile* pFile, uint64_t* pValue)
{
    uint64_t nValue = 0;
    bool bDigits = false;
    for (;;) {
        unsigned char c = 0;
        size_t nCount = 0;
        int status = pFile->Read(&c, 1, &nCount);
        if (status == PDF_ERR_NOT_FOUND && nCount == 0) {
            if (!bDigits)
                return PDF_ERR_FORMAT;
            break;
        }
        if (status != PDF_OK)
            return status;
        if (c < '0' || c > '9') {
            if (bDigits)
                break;
            continue;
        }
        unsigned nDigit = static_cast<unsigned>(c - '0');
        if (nValue > (UINT64_MAX - nDigit) / 10)
            return PDF_ERR_FORMAT;
        nValue = nValue * 10 + nDigit;
        bDigits = true;
    }
    *pValue = nValue;
    return PDF_OK;
}

int CPdfUpdate::WriteCacheHeader(CPdfFile* pFile)
{
    int status = pFile->SeekToEnd();
    if (status == PDF_OK)
        status = pFile->Printf("%u\r\n", m_nCacheVersion);
    if (status == PDF_OK)
        status = pFile->Flush();
    return status;
}

int CPdfUpdate::ReadCacheVersion(CPdfFile* pFile, uint32_t* pVersion)
{
    int status = pFile->Seek(0);
    uint32_t nVersion = 0;
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &nVersion);
    if (status != PDF_OK)
        return PDF_ERR_NOT_FOUND;
    // Only the layouts this engine knows can be read.
    if (nVersion != 1 && nVersion != 2)
        return PDF_ERR_NOT_FOUND;
    *pVersion = nVersion;
    return PDF_OK;
}

int CPdfUpdate::WriteRecord(CPdfFile* pFile, const SPdfChangeEntry* pEntry, uint32_t nOperation)
{
    if (m_bReplaying)
        return PDF_OK;
    if (!pFile)
        return PDF_ERR_ACCESS_DENIED;
    SPdfCacheRecord record = {};
    if (pEntry) {
        record.nNumber = pEntry->nNumber;
        record.nGeneration = pEntry->nGeneration;
        record.nOffset = pEntry->nOffset;
        record.nLength = pEntry->nLength;
    }
    record.nRootNumber = m_nRootNumber;
    record.nRootGeneration = m_nRootGeneration;
    record.nPrivateDataOffset = m_nPrivateDataOffset;
    record.bModified = m_bModified;
    record.nOperation = nOperation;
    uint64_t nStart = 0, nNextField = 0;
    int status = pFile->SeekToEnd();
    if (status == PDF_OK)
        status = pFile->Tell(&nStart);
    if (status == PDF_OK)
        status = WriteRecordFields(pFile, m_nCacheVersion, record, &nNextField);
    // The record is complete on disk before anything links to it; until the link is patched
    // a reader never reaches it.
    if (status == PDF_OK)
        status = pFile->Flush();
    // The first record is found by its place after the header, not by a link: a partial one
    // would stand in the way of the next attempt.
    if (status != PDF_OK && m_nLinkPosition == 0 && nStart != 0)
        pFile->Truncate(nStart);
    if (status == PDF_OK && m_nLinkPosition != 0) {
        status = pFile->Seek(m_nLinkPosition);
        if (status == PDF_OK)
            status = pFile->Printf("%020llu", static_cast<unsigned long long>(nStart));
        // Once the link went to the file the record belongs to the chain: a flush that fails
        // now cannot take it back, so memory keeps it too (the file reports the failure again
        // on its next write).
        if (status == PDF_OK && pFile->Flush() != PDF_OK)
            PdfTrace("WARNING: PdfUpdate: cache file link not flushed\n");
    }
    if (status == PDF_OK)
        m_nLinkPosition = nNextField;
    return status;
}

int CPdfUpdate::WriteRecordFields(CPdfFile* pFile, uint32_t nVersion, const SPdfCacheRecord& record,
                                  uint64_t* pNextField)
{
    int status = pFile->Printf("%u %u %llu %llu %u %u", record.nNumber, record.nGeneration,
                               static_cast<unsigned long long>(record.nOffset),
                               static_cast<unsigned long long>(record.nLength), record.nRootNumber,
                               record.nRootGeneration);
    if (status == PDF_OK && nVersion > 1)
        status = pFile->Printf(" %llu", static_cast<unsigned long long>(record.nPrivateDataOffset));
    if (status == PDF_OK)
        status = pFile->Printf(" %u %u ", record.bModified ? 1u : 0u, record.nOperation);
    if (status == PDF_OK)
        status = pFile->Tell(pNextField);
    if (status == PDF_OK)
        status = pFile->Printf("%020llu\r\n", static_cast<unsigned long long>(record.nNext));
    return status;
}

int CPdfUpdate::ReadRecord(CPdfFile* pFile, uint32_t nVersion, SPdfCacheRecord* pRecord, uint64_t* pNextField)
{
    SPdfCacheRecord record = {};
    uint32_t nModified = 0;
    int status = ReadUInt32(pFile, &record.nNumber);
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &record.nGeneration);
    if (status == PDF_OK)
        status = PdfReadUInt(pFile, &record.nOffset);
    if (status == PDF_OK)
        status = PdfReadUInt(pFile, &record.nLength);
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &record.nRootNumber);
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &record.nRootGeneration);
    if (status == PDF_OK && nVersion > 1)
        status = PdfReadUInt(pFile, &record.nPrivateDataOffset);
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &nModified);
    if (status == PDF_OK)
        status = ReadUInt32(pFile, &record.nOperation);
    if (status == PDF_OK)
        status = pFile->Tell(pNextField);
    if (status == PDF_OK)
        status = PdfReadUInt(pFile, &record.nNext);
    if (status != PDF_OK)
        return status;
    record.bModified = nModified != 0;
    *pRecord = record;
    return PDF_OK;
}

int CPdfUpdate::WritePrivateData(CPdfFile* pFile, uint64_t* pOffset)
{
    if (!pFile)
        return PDF_OK;
    int status = pFile->SeekToEnd();
    if (status == PDF_OK)
        status = pFile->Tell(pOffset);
    if (status == PDF_OK)
        status = BeginObject(pFile, 1, 0);
    if (status == PDF_OK)
        status = WriteValue(pFile, 1, 0, m_pPrivateData, nullptr, false);
    if (status == PDF_OK)
        status = EndObject(pFile);
    return status;
}

int CPdfUpdate::ReadPrivateDataAt(uint64_t nOffset, CPdfDictionary** ppDictionary)
{
    *ppDictionary = nullptr;
    CPdfIndirectObject object(m_pDocument);
    // Stored without encryption, whatever the document's.
    object.SetNoDecryption(true);
    int status = ReadObjectAt(nOffset, &object);
    return status == PDF_OK ? PdfTakeDictionary(&object, ppDictionary) : status;
}

int CPdfUpdate::LoadPrivateData()
{
    CPdfDictionary* pDictionary = nullptr;
    int status = ReadPrivateDataAt(m_nPrivateDataOffset, &pDictionary);
    ReplacePrivateData(pDictionary);
    return status == PDF_OK ? PDF_OK : PDF_ERR_INVALID;
}

int CPdfUpdate::ReadChain(CPdfFile* pFile, uint64_t nFirst, CPdfVector<SPdfCacheRecord, 10>* pRecords,
                          CPdfVector<uint64_t, 10>* pNextFields, bool* pBroken)
{
    *pBroken = false;
    uint64_t nSize = 0;
    int status = pFile->GetSize(&nSize);
    for (uint64_t nPosition = nFirst; status == PDF_OK;) {
        status = pFile->Seek(nPosition);
        SPdfCacheRecord record = {};
        uint64_t nNextField = 0;
        if (status == PDF_OK)
            status = ReadRecord(pFile, m_nCacheVersion, &record, &nNextField);
        // The link is patched in place: it must be the full 20 digits with its line end after
        // it, or a patch would run into whatever follows.
        uint64_t nAfter = 0;
        if (status == PDF_OK && (status = pFile->Tell(&nAfter)) == PDF_OK && nAfter != nNextField + kLinkDigits + 1)
            status = PDF_ERR_FORMAT;
        if (status == PDF_ERR_FORMAT || (status == PDF_OK && !IsSoundRecord(record, nNextField, nSize))) {
            *pBroken = true;
            return PDF_OK;
        }
        if (status == PDF_OK)
            status = pRecords->Append(record);
        if (status == PDF_OK)
            status = pNextFields->Append(nNextField);
        if (status != PDF_OK || record.nNext == 0)
            break;
        nPosition = record.nNext;
    }
    return status;
}

int CPdfUpdate::RestoreFromCache(CPdfFile* pFile)
{
    uint32_t nVersion = 0;
    if (ReadCacheVersion(pFile, &nVersion) != PDF_OK)
        return PDF_OK;
    m_nCacheVersion = nVersion;
    uint64_t nFirst = 0;
    int status = pFile->Tell(&nFirst);
    if (status != PDF_OK)
        return status;
    CPdfVector<SPdfCacheRecord, 10> records;
    CPdfVector<uint64_t, 10> nextFields;
    bool bBroken = false;
    status = ReadChain(pFile, nFirst, &records, &nextFields, &bBroken);
    if (status != PDF_OK)
        return status;
    if (records.Size() == 0) {
        bool bDigit = false;
        status = HasDigitFrom(pFile, nFirst, &bDigit);
        if (status != PDF_OK)
            return status;
        // Only the header line: a cache file without history, filled in when opening ends.
        if (!bDigit)
            return PDF_OK;
        PdfTrace("WARNING: PdfUpdate: first record of the cache file cannot be read\n");
        return PDF_ERR_FORMAT;
    }
    if (bBroken)
        PdfTrace("WARNING: PdfUpdate: cache file records end after %u readable ones\n", records.Size());
    // Changes after the last state operation are dropped. Without any, the first record
    // still starts the chain, so it is kept and new records link from it.
    unsigned nLast = 0;
    for (unsigned i = 0; i < records.Size(); ++i)
        if (records[i].nOperation >= PDF_CACHE_OP_PUSH && records[i].nOperation <= PDF_CACHE_OP_UNDO)
            nLast = i;
    m_bReplaying = true;
    for (unsigned i = 0; i <= nLast && status == PDF_OK; ++i)
        status = ReplayRecord(pFile, records[i], nextFields[i]);
    m_bReplaying = false;
    if (status == PDF_OK) {
        m_nStableLinkPosition = m_nLinkPosition;
        uint32_t nOperation = records[nLast].nOperation;
        if (nOperation == PDF_CACHE_OP_POP_APPLY || nOperation == PDF_CACHE_OP_POP) {
            CPdfUpdate* pStable = nullptr;
            status = TakeSnapshot(&pStable);
            if (status == PDF_OK) {
                SetStableState(pStable);
                pStable->Release();
            }
        }
    } else if (m_nCurrStateIndex < 0) {
        return PDF_ERR_NOT_FOUND;
    } else {
        // Back to the last state that replayed cleanly; new records link from its record.
        PdfTrace("WARNING: PdfUpdate: cache record %u cannot be replayed (%d)\n", nLast, status);
        status = RestoreState(m_nCurrStateIndex);
        if (status == PDF_OK)
            m_nLinkPosition = m_nStableLinkPosition;
    }
    if (status == PDF_OK && m_nPrivateDataOffset != 0)
        status = LoadPrivateData();
    return status;
}

int CPdfUpdate::ReplayRecord(CPdfFile*, const SPdfCacheRecord& record, uint64_t nNextField)
{
    int status = PDF_OK;
    if (record.nNumber != 0 && record.nOffset != 0)
        status = RecordObject(record.nNumber, record.nGeneration, record.nOffset, record.nLength);
    else if (record.nNumber != 0 && RemoveObject(record.nNumber, record.nGeneration) == PDF_ERR_NOT_FOUND)
        status = PDF_OK;
    if (status == PDF_OK)
        status = SetRoot(record.nRootNumber, record.nRootGeneration);
    if (status != PDF_OK)
        return status;
    m_nPrivateDataOffset = record.nPrivateDataOffset;
    m_bModified = record.bModified;
    m_nLinkPosition = nNextField;
    switch (record.nOperation) {
    case PDF_CACHE_OP_PUSH:
        status = PushSnapshot();
        if (status == PDF_OK)
            m_nStableLinkPosition = m_nLinkPosition;
        return status;
    case PDF_CACHE_OP_POP_APPLY:
    case PDF_CACHE_OP_POP:
        status = CheckPop();
        if (status == PDF_OK && record.nOperation == PDF_CACHE_OP_POP_APPLY)
            status = ApplyState(GetState(GetStateCount() - 1));
        if (status == PDF_OK) {
            DeleteLastState();
            m_nCurrStateIndex = static_cast<int>(GetStateCount()) - 1;
            m_nStableLinkPosition = m_nLinkPosition;
        }
        return status;
    case PDF_CACHE_OP_REDO:
    case PDF_CACHE_OP_UNDO:
        status = record.nOperation == PDF_CACHE_OP_REDO ? CPdfStateHandler<CPdfUpdate>::Redo()
                                                        : CPdfStateHandler<CPdfUpdate>::Undo();
        if (status == PDF_OK)
            m_nStableLinkPosition = m_nLinkPosition;
        return status;
    case PDF_CACHE_OP_SECURITY_SET:
        // The handler itself was never stored: a save must be told again how to encrypt.
        m_bOutputSecurityLost = true;
        return PDF_OK;
    case PDF_CACHE_OP_SECURITY_CLEARED:
        m_bOutputSecurityLost = false;
        return PDF_OK;
    default:
        return PDF_OK;
    }
}

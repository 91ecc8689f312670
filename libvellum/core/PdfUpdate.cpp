// The pending update: object versions written to the edit-state cache file, the change list
// that points at them, and the edit states on top.

#include "core/PdfUpdate.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfInputStream.h"
#include "core/PdfObject.h"
#include "core/PdfResourceManager.h"
#include "core/PdfSerializable.h"
#include "core/PdfStreamWriter.h"
#include "core/PdfTrace.h"
#include "core/PdfXRefTable.h"
#include "filters/PdfSecurityHandler.h"

#include <new>

namespace {

// The engine permission without which no security handler for saving may be set.
const uint64_t kChangeSecurityPermission = 0x80000000u;
// Bytes taken from an input stream per round in StoreStream, where a buffer of this size lives on
// the stack.
const size_t kInputChunk = 1000;

// Holds the writer lock (kind 1) of an object write.
class CWriterLock {
public:
    // A constructor cannot return the failure, so the user of this class must ask Status() before
    // touching shared state. Without a document nothing is locked and the status stays PDF_OK.
    explicit CWriterLock(CPdfDocument* pDocument) : m_pDocument(pDocument)
    {
        if (m_pDocument)
            m_status = m_pDocument->TryLockWriter();
    }
    ~CWriterLock()
    {
        // A refused lock was never held, so it must not be given back; both conditions are needed
        // because the status is PDF_OK without a document too.
        if (m_pDocument && m_status == PDF_OK)
            m_pDocument->UnlockWriter();
    }
    int Status() const { return m_status; }

private:
    CPdfDocument* m_pDocument;
    int m_status = PDF_OK;
};

// Holds the document lock (kind 0).
class CDocumentLock {
public:
    // Taking this lock reports no failure, so unlike CWriterLock there is no status to ask for.
    explicit CDocumentLock(CPdfDocument* pDocument) : m_pDocument(pDocument)
    {
        if (m_pDocument)
            m_pDocument->Lock();
    }
    ~CDocumentLock()
    {
        if (m_pDocument)
            m_pDocument->Unlock();
    }

private:
    CPdfDocument* m_pDocument;
};

bool IsObjectNumber(uint32_t nNumber)
{
    // 0 is kept out because StoreVersion reads it as "choose the next free number".
    return nNumber > 0 && nNumber <= CPdfXRefTable::kMaxObjectNumber;
}

// The trailer's /Size; a trailer without a usable one (a damaged file) gets the number after
// the highest in the table rather than refusing every edit.
uint32_t FirstFreeNumber(CPdfDocument* pDocument)
{
    // /Size is one more than the highest object number in use, so a /Size of 50 makes 50 the first
    // free number.
    int nSize = 0;
    if (pDocument->GetTrailer()->GetInteger("Size", &nSize) == PDF_OK && nSize > 0)
        return static_cast<uint32_t>(nSize);
    // An empty table gives 1, since 0 is no usable number; a table whose highest number is 12
    // gives 13. The loop does not depend on the order of the nodes.
    uint32_t nNext = 1;
    const CPdfXRefTable& table = pDocument->GetXRefTable();
    for (const CPdfXRefTable::Node* pNode = table.First(); pNode; pNode = CPdfXRefTable::Next(pNode))
        if (CPdfXRefTable::Number(pNode) >= nNext)
            nNext = CPdfXRefTable::Number(pNode) + 1;
    return nNext;
}

}  // namespace

CPdfUpdate::CPdfUpdate(CPdfDocument* pDocument) : m_pDocument(pDocument)
{
}

CPdfUpdate::~CPdfUpdate()
{
    if (m_pCacheFile)
        m_pCacheFile->Release();
    // Passing null to the Replace and Set helpers just gives up the reference held, so the
    // destructor needs no release code of its own for them.
    ReplaceOutputSecurity(nullptr);
    if (m_pSavedSnapshot)
        m_pSavedSnapshot->Release();
    ReplacePrivateData(nullptr);
    SetStableState(nullptr);
    ClearListeners();
}

// ---- life cycle ----

int CPdfUpdate::Init()
{
    m_outputVersion.SetValue(kOutputVersion);
    CPdfFile* pFile = m_pDocument->GetFile();
    uint64_t nSize = 0;
    // A document without a file is refused here, before the file is asked for its end limit.
    int status = pFile ? pFile->GetSize(&nSize) : PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    // A document opened at an earlier revision of its file keeps no edits.
    if (pFile->GetEndLimit() == 0 || pFile->GetEndLimit() == nSize) {
        // When the condition above does not hold, m_pCacheFile stays null, and that null is what
        // later makes the write methods answer PDF_ERR_ACCESS_DENIED.
        status = m_pDocument->GetResourceManager()
                     ? m_pDocument->GetResourceManager()->OpenUpdateFile(m_pDocument, &m_pCacheFile)
                     : PDF_ERR_ACCESS_DENIED;
        // Being denied a cache file is no reason to refuse the document: it opens, but takes no
        // edits. Other errors do stop the opening.
        if (status == PDF_ERR_ACCESS_DENIED) {
            m_pCacheFile = nullptr;
            status = PDF_OK;
        }
        if (status != PDF_OK)
            return status;
    }
    bool bEmpty = true;
    if (m_pCacheFile && (status = m_pCacheFile->IsEmpty(&bEmpty)) != PDF_OK)
        return status;
    CPdfDictionary* pTrailer = m_pDocument->GetTrailer();
    if (!pTrailer) {
        // Stored edits need a trailer to build on; with an empty cache, or none, a missing trailer
        // is let through.
        if (!bEmpty)
            return PDF_ERR_INVALID;
    } else {
        int nRoot = 0, nRootGeneration = 0;
        status = pTrailer->GetReference("Root", &nRoot, &nRootGeneration);
        if (status != PDF_OK)
            return status;
        m_nRootNumber = static_cast<uint32_t>(nRoot);
        m_nRootGeneration = static_cast<uint32_t>(nRootGeneration);
        // The file's own root and first free number are set before a restore, so they are the
        // starting values when there is nothing to restore.
        m_nNextObjectNumber = FirstFreeNumber(m_pDocument);
        if (m_pCacheFile && !bEmpty) {
            PdfTrace("PdfUpdate: Cache file not empty, restore states.\n");
            uint32_t nVersion = 0;
            if (ReadCacheVersion(m_pCacheFile, &nVersion) != PDF_OK) {
                // The file is released and the pointer cleared together, so the destructor does
                // not release it a second time.
                m_pCacheFile->Release();
                m_pCacheFile = nullptr;
                PdfTrace("PdfUpdate: File version not found. Restoring of states not possible\n");
                return PDF_ERR_INVALID;
            }
            status = RestoreFromCache(m_pCacheFile);
            if (status != PDF_OK)
                return status;
            // A restored update counts as modified when it holds changed objects or when its root
            // differs from the trailer's. The root needs its own test because SetRoot can change
            // it without an entry in m_changes.
            m_bModified = m_changes.Count() > 0 || m_nRootNumber != static_cast<uint32_t>(nRoot) ||
                          m_nRootGeneration != static_cast<uint32_t>(nRootGeneration);
            m_bStableModified = m_bModified;
        }
    }
    PdfTrace("PdfUpdate: Init finished, XRef size=%d Modified=%d\n", static_cast<int>(m_nNextObjectNumber),
             m_bModified ? 1 : 0);
    // Init records nothing itself. This flag lets the first OnOpenComplete write the initial state
    // and makes later calls return at once.
    m_bOpening = true;
    return PDF_OK;
}

int CPdfUpdate::OnOpenComplete()
{
    PdfTrace("CPdfUpdate::OnOpenComplete, m_bOpening=%d\n", m_bOpening ? 1 : 0);
    if (!m_bOpening)
        return PDF_OK;
    m_bOpening = false;
    // RecordInitialState calls PushState, which enters BeginStateChange again, so both locks have
    // to allow nesting in one thread.
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    status = RecordInitialState();
    EndStateChange();
    return status;
}

int CPdfUpdate::RecordInitialState()
{
    CPdfDictionary* pTrailer = m_pDocument->GetTrailer();
    int nSize = 0;
    // The trailer of a repaired document is read once more, and the counter is only ever raised
    // here: lowering it could hand out a number already in use.
    if (m_pDocument->IsRepaired() && pTrailer) {
        if (pTrailer->GetInteger("Size", &nSize) == PDF_OK && nSize > 0 &&
            static_cast<uint32_t>(nSize) > m_nNextObjectNumber)
            m_nNextObjectNumber = static_cast<uint32_t>(nSize);
        // Setting the flag also keeps the first state from being marked as saved further down, so
        // going back to that state still counts as modified.
        m_bModified = true;
    }
    // With a dictionary in place, even an empty one, the first PushState has private data to
    // write.
    if (!m_pPrivateData) {
        m_pPrivateData = CPdfDictionary::Create();
        if (!m_pPrivateData)
            return PDF_ERR_NO_MEMORY;
    }
    // Without a cache file there is nowhere to record states, so the state list stays empty.
    if (!m_pCacheFile)
        return PDF_OK;
    int status = PDF_OK;
    // No record yet (an empty cache file, or one holding only its header line): the chain
    // starts with a checkpoint of the opened document.
    if (m_nLinkPosition == 0) {
        PdfTrace("PdfUpdate: Cache file empty, record initial state.\n");
        bool bEmpty = false;
        status = m_pCacheFile->IsEmpty(&bEmpty);
        // The header is written only into an empty file; a file that already has its header line
        // just gets a line end before the first record.
        if (status == PDF_OK && bEmpty) {
            m_nCacheVersion = kCacheVersion;
            status = WriteCacheHeader(m_pCacheFile);
        } else if (status == PDF_OK) {
            // A header line cut before its line end must not run into the first record.
            status = m_pCacheFile->SeekToEnd();
            if (status == PDF_OK)
                status = WriteNewLine(m_pCacheFile);
        }
        if (status == PDF_OK)
            status = WriteRecord(m_pCacheFile, nullptr, PDF_CACHE_OP_NONE);
    }
    // An offset of 0 stands for "no private data stored yet". The dictionary is written first and
    // a second record follows, so that a record exists after the offset is known; if that record
    // fails, the offset goes back to 0.
    if (status == PDF_OK && m_nPrivateDataOffset == 0) {
        uint64_t nOffset = 0;
        status = WritePrivateData(m_pCacheFile, &nOffset);
        if (status == PDF_OK) {
            m_nPrivateDataOffset = nOffset;
            status = WriteRecord(m_pCacheFile, nullptr, PDF_CACHE_OP_NONE);
            if (status != PDF_OK)
                m_nPrivateDataOffset = 0;
        }
    }
    // The opened document becomes state 0, which gives the first undo something to return to. A
    // restore that brought states back skips this.
    if (status == PDF_OK && GetStateCount() == 0) {
        status = PushState();
        // With one state in the list this gives index 0: the document as opened equals what is in
        // its file.
        if (status == PDF_OK && !m_bModified)
            m_nLastSavedState = static_cast<int>(GetStateCount()) - 1;
    }
    return status;
}

int CPdfUpdate::AddListener(CPdfSerializable* pListener)
{
    // The reference is taken only after the append succeeded, so a failure leaves the listener's
    // count as it was.
    int status = m_listeners.Append(pListener);
    if (status == PDF_OK)
        pListener->Retain();
    return status;
}

void CPdfUpdate::RemoveListener(CPdfSerializable* pListener)
{
    // Kept listeners move down over removed ones in their old order. Each matching slot gives back
    // one reference: removing A from A, B, A releases A twice and leaves B in slot 0.
    unsigned nKept = 0;
    for (unsigned i = 0; i < m_listeners.Size(); ++i) {
        if (m_listeners[i] == pListener)
            pListener->Release();
        else
            m_listeners[nKept++] = m_listeners[i];
    }
    m_listeners.SetSize(nKept);
}

void CPdfUpdate::ClearListeners()
{
    for (unsigned i = 0; i < m_listeners.Size(); ++i)
        m_listeners[i]->Release();
    m_listeners.Clear();
}

int CPdfUpdate::ReloadListeners()
{
    // The first failure ends the round, with earlier listeners already reloaded. SwitchToState
    // answers this by applying its backup and reloading again.
    for (unsigned i = 0; i < m_listeners.Size(); ++i) {
        int status = m_listeners[i]->Reload();
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

void CPdfUpdate::NotifyDocument(bool bRootChanged)
{
    // Snapshots are built without a document, so changes to them notify nobody.
    if (m_pDocument)
        m_pDocument->OnUpdateChanged(bRootChanged);
}

// ---- writing ----

int PdfReserveObjectNumber(CPdfDocument* pDocument, uint32_t* pNumber, uint32_t* pGeneration)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = pDocument->GetUpdate(&pUpdate);
    return status == PDF_OK ? pUpdate->ReserveObjectNumber(pNumber, pGeneration) : status;
}

int CPdfUpdate::ReserveObjectNumber(uint32_t* pNumber, uint32_t* pGeneration)
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    CWriterLock lock(m_pDocument);
    if (lock.Status() != PDF_OK)
        return lock.Status();
    // The counter may stand one past the highest number allowed; from then on new objects are
    // refused, while existing numbers can still be rewritten.
    if (!IsObjectNumber(m_nNextObjectNumber))
        return PDF_ERR_OVERFLOW;
    *pNumber = m_nNextObjectNumber++;
    *pGeneration = 0;
    // No record is written for a reservation. The counter has moved only in memory, and applying
    // another state replaces it with that state's value.
    return PDF_OK;
}

int CPdfUpdate::WriteObject(uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pObject, bool bSignature)
{
    // The null third member, the stream dictionary, is what makes StoreVersion take the object
    // branch.
    SVersion version = {pObject, bSignature, nullptr, nullptr, 0, nullptr, false};
    // The number is checked before StoreVersion sees it, because a 0 passed on would be replaced
    // by a new number instead of being refused.
    return IsObjectNumber(nNumber) ? StoreVersion(&nNumber, nGeneration, version) : Refuse(PDF_ERR_INVALID);
}

int CPdfUpdate::AddObject(const CPdfObject* pObject, uint32_t* pNumber, uint32_t* pGeneration, bool bSignature)
{
    SVersion version = {pObject, bSignature, nullptr, nullptr, 0, nullptr, false};
    return AddVersion(pNumber, pGeneration, version);
}

int CPdfUpdate::WriteStream(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary,
                            const void* pData, size_t nLength, bool bCompress)
{
    SVersion version = {nullptr, false, pDictionary, pData, nLength, nullptr, bCompress};
    return IsObjectNumber(nNumber) ? StoreVersion(&nNumber, nGeneration, version) : Refuse(PDF_ERR_INVALID);
}

int CPdfUpdate::AddStream(const CPdfDictionary* pDictionary, const void* pData, size_t nLength, uint32_t* pNumber,
                          uint32_t* pGeneration, bool bCompress)
{
    SVersion version = {nullptr, false, pDictionary, pData, nLength, nullptr, bCompress};
    return AddVersion(pNumber, pGeneration, version);
}

int CPdfUpdate::WriteStreamFromInput(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary,
                                     IPdfInputStream* pInput, bool bCompress)
{
    SVersion version = {nullptr, false, pDictionary, nullptr, 0, pInput, bCompress};
    // Both arguments are checked here, since StoreVersion would take a null input as "use pData".
    return IsObjectNumber(nNumber) && pInput ? StoreVersion(&nNumber, nGeneration, version) : Refuse(PDF_ERR_INVALID);
}

int CPdfUpdate::AddStreamFromInput(const CPdfDictionary* pDictionary, IPdfInputStream* pInput, uint32_t* pNumber,
                                   uint32_t* pGeneration, bool bCompress)
{
    SVersion version = {nullptr, false, pDictionary, nullptr, 0, pInput, bCompress};
    return pInput ? AddVersion(pNumber, pGeneration, version) : Refuse(PDF_ERR_INVALID);
}

int CPdfUpdate::Refuse(int status) const
{
    // A missing cache file outranks a bad argument, so callers get the same "no edits" answer
    // whatever they passed.
    return m_pCacheFile ? status : PDF_ERR_ACCESS_DENIED;
}

int CPdfUpdate::AddVersion(uint32_t* pNumber, uint32_t* pGeneration, const SVersion& version)
{
    uint32_t nNumber = 0;
    // The 0 asks StoreVersion to choose the number. The caller's outputs are set only on success,
    // and a new object has generation 0.
    int status = StoreVersion(&nNumber, 0, version);
    if (status == PDF_OK) {
        *pNumber = nNumber;
        *pGeneration = 0;
    }
    return status;
}

int CPdfUpdate::StoreVersion(uint32_t* pNumber, uint32_t nGeneration, const SVersion& version)
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    // The writer lock is held from choosing the number to recording the entry, so two writers
    // cannot pick the same number or mix their bytes at the end of the cache file.
    CWriterLock lock(m_pDocument);
    if (lock.Status() != PDF_OK)
        return lock.Status();
    // A signature dictionary is refused as long as a separate security handler is set for saving.
    if (version.bSignature && m_pOutputSecurity)
        return PDF_ERR_ACCESS_DENIED;
    // The counter is not moved yet. RecordObject does that once the object is stored, so a failed
    // write does not use up a number.
    if (*pNumber == 0) {
        if (!IsObjectNumber(m_nNextObjectNumber))
            return PDF_ERR_OVERFLOW;
        *pNumber = m_nNextObjectNumber;
    }
    // The stream dictionary decides between the two forms; pObject and bSignature matter only
    // without it.
    if (!version.pStream)
        return StoreObject(*pNumber, nGeneration, version.pObject, version.bSignature);
    return StoreStream(*pNumber, nGeneration, version.pStream, version.pData, version.nLength, version.pInput,
                       version.bCompress);
}

CPdfSecurityHandler* CPdfUpdate::ObjectSecurity(uint32_t nNumber, uint32_t nGeneration) const
{
    // A null handler means that the object is written unencrypted: there is no document, or the
    // document names this object as one stored in clear.
    if (!m_pDocument || m_pDocument->IsStoredInClear(nNumber, nGeneration))
        return nullptr;
    return m_pDocument->GetSecurityHandler();
}

int CPdfUpdate::StoreObject(uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pObject, bool bSignature)
{
    CPdfSecurityHandler* pSecurity = ObjectSecurity(nNumber, nGeneration);
    uint64_t nStart = 0, nEnd = 0;
    // Versions are appended and never overwritten, so entries in older edit states keep pointing
    // at valid bytes. This is what undo relies on.
    int status = m_pCacheFile->SeekToEnd();
    if (status == PDF_OK)
        status = m_pCacheFile->Tell(&nStart);
    if (status == PDF_OK)
        status = BeginObject(m_pCacheFile, nNumber, nGeneration);
    if (status == PDF_OK) {
        // The type is checked after the object header has gone out. That does no harm, as bytes
        // without an entry in the change list are not found by FindObject.
        if (!bSignature)
            status = WriteValue(m_pCacheFile, nNumber, nGeneration, pObject, pSecurity, false);
        else if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY)
            status = PDF_ERR_INVALID;
        else
            status = WriteSignatureDictionary(m_pCacheFile, nNumber, nGeneration,
                                              static_cast<const CPdfDictionary*>(pObject), pSecurity);
    }
    if (status == PDF_OK)
        status = EndObject(m_pCacheFile);
    if (status == PDF_OK)
        status = m_pCacheFile->Tell(&nEnd);
    // The entry spans from the object header to the end of the object. It is recorded only after
    // the last byte is written, so a failure leaves the earlier version in force.
    return status == PDF_OK ? RecordObject(nNumber, nGeneration, nStart, nEnd - nStart) : status;
}

int CPdfUpdate::StoreStream(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary,
                            const void* pData, size_t nLength, IPdfInputStream* pInput, bool bCompress)
{
    CPdfSecurityHandler* pSecurity = ObjectSecurity(nNumber, nGeneration);
    uint64_t nStart = 0, nEnd = 0;
    int status = m_pCacheFile->SeekToEnd();
    if (status == PDF_OK)
        status = m_pCacheFile->Tell(&nStart);
    CPdfStreamWriter* pWriter = nullptr;
    // No predictor is passed, and the false marks this as an ordinary stream, whose data is
    // encrypted when pSecurity asks for it.
    if (status == PDF_OK)
        status = CPdfStreamWriter::Create(m_pCacheFile, nNumber, nGeneration, bCompress, nullptr, pSecurity, false,
                                          &pWriter);
    if (status == PDF_OK)
        status = pWriter->Begin(pDictionary);
    // Data in memory goes out in one call, which is both the first and the last chunk.
    if (status == PDF_OK && !pInput)
        status = pWriter->Write(pData, nLength, true);
    if (status == PDF_OK && pInput) {
        unsigned char buffer[kInputChunk];
        // The end shows only as a read of 0 bytes, and that round makes the one Write with bLast
        // true. With full reads, 2500 bytes give chunks of 1000, 1000 and 500, then an empty last
        // one; an empty input gives just the last one.
        for (;;) {
            size_t nCount = 0;
            status = pInput->Read(buffer, sizeof(buffer), &nCount);
            if (status == PDF_OK)
                status = pWriter->Write(buffer, nCount, nCount == 0);
            if (status != PDF_OK || nCount == 0)
                break;
        }
    }
    // End patches the length and closes the object, so it runs only when everything before it
    // succeeded. Release follows either way, if the writer was created.
    if (status == PDF_OK)
        status = pWriter->End();
    if (pWriter)
        pWriter->Release();
    if (status == PDF_OK)
        status = m_pCacheFile->Tell(&nEnd);
    return status == PDF_OK ? RecordObject(nNumber, nGeneration, nStart, nEnd - nStart) : status;
}

int CPdfUpdate::RecordObject(uint32_t nNumber, uint32_t nGeneration, uint64_t nOffset, uint64_t nLength)
{
    // The writer lock is already held here by StoreVersion. Taking the document lock second is the
    // same order as in BeginStateChange, and it keeps FindObject from reading a list that is being
    // changed.
    CDocumentLock lock(m_pDocument);
    const SPdfChangeEntry* pOld = m_changes.Find(nNumber);
    // The list holds one generation per number; a write under another generation is refused
    // instead of replacing the entry.
    if (pOld && pOld->nGeneration != nGeneration)
        return PDF_ERR_WRONG_TYPE;
    SPdfChangeEntry entry = {nNumber, nGeneration, nOffset, nLength};
    // The old entry is copied because pOld points into the list, which Set is about to change.
    // Without an old entry the copy is just a filler that bHadEntry keeps from being used.
    SPdfChangeEntry previous = pOld ? *pOld : entry;
    bool bHadEntry = pOld != nullptr;
    uint32_t nOldNext = m_nNextObjectNumber;
    bool bOldModified = m_bModified;
    int status = m_changes.Set(entry);
    if (status != PDF_OK)
        return status;
    // A number chosen by the caller can lie beyond the counter: writing object 12 when the next is
    // 10 moves the counter to 13, and 10 and 11 are not handed out.
    if (nNumber >= m_nNextObjectNumber)
        m_nNextObjectNumber = nNumber + 1;
    // During a replay the record is already in the cache file, so writing it again would make the
    // chain grow with each opening.
    if (!m_bReplaying) {
        // The record carries the flag as it is after the write, as a replay would set it.
        m_bModified = true;
        status = WriteRecord(m_pCacheFile, &entry, PDF_CACHE_OP_NONE);
        if (status != PDF_OK) {
            // Memory stays what the cache file says.
            if (bHadEntry)
                m_changes.Set(previous);
            else
                m_changes.Remove(nNumber, nGeneration);
            m_nNextObjectNumber = nOldNext;
            m_bModified = bOldModified;
            return status;
        }
    }
    // The document is told only after list and cache file agree.
    NotifyDocument(false);
    return PDF_OK;
}

int CPdfUpdate::RemoveObject(uint32_t nNumber, uint32_t nGeneration)
{
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    const SPdfChangeEntry* pOld = m_changes.Find(nNumber);
    // The generation must match too; a number that was never changed in this update cannot be
    // removed either.
    if (!pOld || pOld->nGeneration != nGeneration) {
        EndStateChange();
        return PDF_ERR_NOT_FOUND;
    }
    // Copied by value, since the entry pOld points at goes away with Remove.
    SPdfChangeEntry previous = *pOld;
    m_changes.Remove(nNumber, nGeneration);
    if (!m_bReplaying) {
        // A removal is recorded as an entry with offset 0 and length 0, which no stored version
        // has, as it holds at least its object header. The bytes stay in the cache file for older
        // states, and the counter is not lowered.
        SPdfChangeEntry removed = {nNumber, nGeneration, 0, 0};
        status = WriteRecord(m_pCacheFile, &removed, PDF_CACHE_OP_NONE);
        // Removing made room: putting the entry back needs no memory.
        if (status != PDF_OK)
            m_changes.Set(previous);
    }
    if (status == PDF_OK)
        NotifyDocument(false);
    EndStateChange();
    return status;
}

int CPdfUpdate::SetRoot(uint32_t nNumber, uint32_t nGeneration)
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    CWriterLock lock(m_pDocument);
    if (lock.Status() != PDF_OK)
        return lock.Status();
    uint32_t nOldNumber = m_nRootNumber, nOldGeneration = m_nRootGeneration;
    bool bOldModified = m_bModified;
    // The new root is in place before the record is written; the old values are kept aside to be
    // put back if writing fails.
    m_nRootNumber = nNumber;
    m_nRootGeneration = nGeneration;
    m_bModified = true;
    if (!m_bReplaying) {
        int status = WriteRecord(m_pCacheFile, nullptr, PDF_CACHE_OP_NONE);
        if (status != PDF_OK) {
            m_nRootNumber = nOldNumber;
            m_nRootGeneration = nOldGeneration;
            m_bModified = bOldModified;
            return status;
        }
    }
    // Setting the same root again is still recorded and still marks the update modified, but the
    // document is spared the notice.
    if (nOldNumber != nNumber || nOldGeneration != nGeneration)
        NotifyDocument(true);
    return PDF_OK;
}

int CPdfUpdate::SetOutputSecurityHandler(CPdfSecurityHandler* pHandler)
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    if (m_pDocument) {
        // State 0 triggers the load, and the test below then sees its result: only state 1
        // together with the permission lets the handler be changed.
        if (m_pDocument->GetSignatureState() == 0)
            m_pDocument->LoadSignatureState();
        if (!(m_pDocument->GetPermissions() & kChangeSecurityPermission) || m_pDocument->GetSignatureState() != 1)
            return PDF_ERR_ACCESS_DENIED;
    }
    CWriterLock lock(m_pDocument);
    if (lock.Status() != PDF_OK)
        return lock.Status();
    CPdfSecurityHandler* pOld = m_pOutputSecurity;
    // ReplaceOutputSecurity drops the member's reference, which may be the last one; this extra
    // one keeps the old handler alive for the way back.
    if (pOld)
        pOld->Retain();
    bool bOldModified = m_bModified, bOldLost = m_bOutputSecurityLost;
    ReplaceOutputSecurity(pHandler);
    m_bModified = true;
    // A call with a handler or with null is a fresh decision by the caller, so the mark that an
    // earlier handler was lost no longer applies.
    m_bOutputSecurityLost = false;
    // The handler holds keys and is never stored; the record keeps only the fact, so that a
    // reopened document does not quietly save without it.
    int status = WriteRecord(m_pCacheFile, nullptr, pHandler ? PDF_CACHE_OP_SECURITY_SET : PDF_CACHE_OP_SECURITY_CLEARED);
    if (status != PDF_OK) {
        // This takes a reference of its own for the member, so the release below is still due
        // after a failure.
        ReplaceOutputSecurity(pOld);
        m_bModified = bOldModified;
        m_bOutputSecurityLost = bOldLost;
    }
    if (pOld)
        pOld->Release();
    return status;
}

void CPdfUpdate::ReplaceOutputSecurity(CPdfSecurityHandler* pHandler)
{
    // The new handler is retained before the old one is released: when both are the same object,
    // the other order could destroy it in between.
    if (pHandler)
        pHandler->Retain();
    if (m_pOutputSecurity)
        m_pOutputSecurity->Release();
    m_pOutputSecurity = pHandler;
}

void CPdfUpdate::ReplacePrivateData(CPdfDictionary* pDictionary)
{
    // Unlike ReplaceOutputSecurity, this takes over the caller's reference and adds none, so a
    // newly created dictionary can be passed straight in.
    if (m_pPrivateData)
        m_pPrivateData->Release();
    m_pPrivateData = pDictionary;
}

// ---- reading ----

bool CPdfUpdate::FindObject(uint32_t nNumber, uint32_t nGeneration, uint64_t* pOffset) const
{
    CDocumentLock lock(m_pDocument);
    const SPdfChangeEntry* pEntry = m_changes.Find(nNumber);
    // An entry with another generation counts as not found, and the offset is then left unset.
    if (!pEntry || pEntry->nGeneration != nGeneration)
        return false;
    if (pOffset)
        *pOffset = pEntry->nOffset;
    return true;
}

bool CPdfUpdate::HasObject(uint32_t nNumber, uint32_t nGeneration) const
{
    return FindObject(nNumber, nGeneration, nullptr);
}

int CPdfUpdate::LoadObject(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget)
{
    uint64_t nOffset = 0;
    // The document lock is held only for the lookup, not while reading. The offset stays good
    // meanwhile because stored versions are not overwritten.
    if (!FindObject(nNumber, nGeneration, &nOffset))
        return PDF_ERR_NOT_FOUND;
    int status = ReadObjectAt(nOffset, pTarget);
    // A cache file that says something else at that place is damaged.
    if (status == PDF_OK && (static_cast<uint32_t>(pTarget->GetObjectNumber()) != nNumber ||
                             static_cast<uint32_t>(pTarget->GetGeneration()) != nGeneration))
        status = PDF_ERR_INVALID;
    return status;
}

int CPdfUpdate::ReadObjectAt(uint64_t nOffset, CPdfIndirectObject* pTarget)
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    CPdfFile* pClone = nullptr;
    // Reading seeks on a clone, so the cache file object that writers append through is not
    // repositioned here.
    int status = m_pCacheFile->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    // The clone starts at the cache file's own beginning: no header offset applies.
    status = pClone->Seek(nOffset);
    if (status == PDF_OK) {
        // The target is emptied only after the seek worked, so that a reused object keeps nothing
        // from an earlier load.
        pTarget->Clear();
        pTarget->SetKnownLength(0);
        status = pClone->Parse(pTarget);
    }
    pClone->Release();
    return status;
}

void CPdfUpdate::GetRoot(uint32_t* pNumber, uint32_t* pGeneration) const
{
    *pNumber = m_nRootNumber;
    *pGeneration = m_nRootGeneration;
}

// ---- edit states ----

int CPdfUpdate::BeginStateChange()
{
    if (!m_pDocument)
        return PDF_OK;
    // The writer lock comes first and the document lock second. If the first is refused nothing is
    // held, and EndStateChange must not be called.
    int status = m_pDocument->TryLockWriter();
    if (status != PDF_OK)
        return status;
    m_pDocument->Lock();
    return PDF_OK;
}

void CPdfUpdate::EndStateChange()
{
    if (!m_pDocument)
        return;
    // Released in the reverse order of BeginStateChange.
    m_pDocument->Unlock();
    m_pDocument->UnlockWriter();
}

int CPdfUpdate::TakeSnapshot(CPdfUpdate** ppSnapshot)
{
    CPdfUpdate* pSnapshot = new (std::nothrow) CPdfUpdate();
    if (!pSnapshot)
        return PDF_ERR_NO_MEMORY;
    // A snapshot is an update of its own filled through ApplyState. It takes the private data's
    // offset but not the dictionary, which is why PushState writes the dictionary out first.
    int status = pSnapshot->ApplyState(this);
    if (status != PDF_OK) {
        pSnapshot->Release();
        return status;
    }
    *ppSnapshot = pSnapshot;
    return PDF_OK;
}

void CPdfUpdate::SetStableState(CPdfUpdate* pState)
{
    // Retaining first allows the state already held to be set again.
    if (pState)
        pState->Retain();
    if (m_pStableState)
        m_pStableState->Release();
    m_pStableState = pState;
}

int CPdfUpdate::WriteStateRecord(uint32_t nOperation)
{
    // A replayed operation is in the cache file already.
    if (m_bReplaying)
        return PDF_OK;
    int status = WriteRecord(m_pCacheFile, nullptr, nOperation);
    // Remembers the record of the last state operation. RestoreLastStableState goes back to it, so
    // that records of later edits drop out of the chain.
    if (status == PDF_OK)
        m_nStableLinkPosition = m_nLinkPosition;
    return status;
}

int CPdfUpdate::SwitchToState(CPdfUpdate* pState, int nIndex, bool bRecord, uint32_t nOperation)
{
    // ApplyState overwrites the live values, so they are saved first; if even that fails, nothing
    // has changed yet.
    CPdfUpdate* pBackup = nullptr;
    int status = TakeSnapshot(&pBackup);
    if (status != PDF_OK)
        return status;
    int nOldIndex = m_nCurrStateIndex;
    status = ApplyState(pState);
    if (status == PDF_OK) {
        // ApplyState leaves the index alone. It is set before the listeners reload, so they
        // already see the new position.
        m_nCurrStateIndex = nIndex;
        status = ReloadListeners();
    }
    // The private data of the state must be readable before the step is recorded.
    if (status == PDF_OK && m_nPrivateDataOffset != 0) {
        CPdfDictionary* pPrivate = nullptr;
        // This is a trial read whose result is thrown away. The real load comes later in
        // OnRestoreStateSuccess, after the step is recorded, when a failure could no longer be
        // undone here.
        status = ReadPrivateDataAt(m_nPrivateDataOffset, &pPrivate);
        if (pPrivate)
            pPrivate->Release();
    }
    if (status == PDF_OK && bRecord)
        status = WriteStateRecord(nOperation);
    if (status != PDF_OK) {
        // Applying the backup brings back the values but not the index, which is reset by hand;
        // the listeners then reload to match.
        ApplyState(pBackup);
        m_nCurrStateIndex = nOldIndex;
        ReloadListeners();
    }
    pBackup->Release();
    return status;
}

int CPdfUpdate::PushState()
{
    if (!m_pCacheFile)
        return PDF_ERR_ACCESS_DENIED;
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    uint64_t nOldOffset = m_nPrivateDataOffset;
    // The private data is written before the snapshot is prepared, so the snapshot carries the new
    // offset and a later undo finds this version of the dictionary.
    if (m_pPrivateData) {
        uint64_t nOffset = 0;
        status = WritePrivateData(m_pCacheFile, &nOffset);
        if (status == PDF_OK)
            m_nPrivateDataOffset = nOffset;
    }
    CPdfUpdate* pSnapshot = nullptr;
    if (status == PDF_OK)
        status = PrepareSnapshot(&pSnapshot);
    // The record goes out before the state joins the list: if writing fails, the prepared snapshot
    // is simply released and the list is as it was.
    if (status == PDF_OK)
        status = WriteStateRecord(PDF_CACHE_OP_PUSH);
    if (status == PDF_OK) {
        CommitSnapshot(pSnapshot);
        // The state just pushed is now the stable one, so no separate copy is needed.
        SetStableState(nullptr);
    } else {
        if (pSnapshot)
            pSnapshot->Release();
        // The dictionary already written stays in the cache file, but the live update points at
        // the old one again.
        m_nPrivateDataOffset = nOldOffset;
    }
    EndStateChange();
    return status;
}

int CPdfUpdate::PopState(bool bApply)
{
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    status = CheckPop();
    int nLast = static_cast<int>(GetStateCount()) - 1;
    CPdfUpdate* pStable = nullptr;
    if (status == PDF_OK && bApply) {
        pStable = GetState(static_cast<unsigned>(nLast));
        // DeleteLastState below gives up the list's hold on this state, yet it is still needed as
        // the stable state.
        pStable->Retain();
        status = SwitchToState(pStable, nLast, true, PDF_CACHE_OP_POP_APPLY);
    } else if (status == PDF_OK) {
        // The live values stay; they are what a replay of the pop gives.
        status = TakeSnapshot(&pStable);
        if (status == PDF_OK)
            status = WriteStateRecord(PDF_CACHE_OP_POP);
    }
    if (status == PDF_OK) {
        DeleteLastState();
        // With states 0, 1 and 2, popping removes 2 and leaves 1 as the current index.
        m_nCurrStateIndex = static_cast<int>(GetStateCount()) - 1;
        if (bApply)
            OnRestoreStateSuccess();
        // After a pop the live values need not equal those of the current state, so they are kept
        // apart, along with the modified flag, for RestoreLastStableState.
        SetStableState(pStable);
        m_bStableModified = m_bModified;
    }
    if (pStable)
        pStable->Release();
    EndStateChange();
    return status;
}

int CPdfUpdate::RestoreState(int nIndex)
{
    // The index is checked before any lock is taken.
    if (nIndex < 0 || nIndex >= static_cast<int>(GetStateCount()))
        return PDF_ERR_INVALID;
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    CPdfUpdate* pState = GetState(static_cast<unsigned>(nIndex));
    // Unlike undo and redo, this jump is not recorded.
    status = SwitchToState(pState, nIndex, false, PDF_CACHE_OP_NONE);
    if (status == PDF_OK) {
        SetStableState(nullptr);
        OnRestoreStateSuccess();
    }
    EndStateChange();
    return status;
}

int CPdfUpdate::Undo()
{
    return Step(-1, PDF_CACHE_OP_UNDO);
}

int CPdfUpdate::Redo()
{
    return Step(1, PDF_CACHE_OP_REDO);
}

int CPdfUpdate::Step(int nStep, uint32_t nOperation)
{
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    // At either end of the list the step is refused with the locks given back and nothing changed.
    if (nStep < 0 ? !CanUndo() : !CanRedo()) {
        EndStateChange();
        return PDF_ERR_OVERFLOW;
    }
    int nIndex = m_nCurrStateIndex + nStep;
    // From index 2, undo goes to 1 and redo to 3. The operation is recorded as part of the switch.
    status = SwitchToState(GetState(static_cast<unsigned>(nIndex)), nIndex, true, nOperation);
    if (status == PDF_OK) {
        SetStableState(nullptr);
        status = OnRestoreStateSuccess();
    }
    EndStateChange();
    return status;
}

int CPdfUpdate::ApplyState(CPdfUpdate* pState)
{
    if (pState == this)
        return PDF_OK;
    // Copying the change list is the one step here that can fail, so it comes before the other
    // fields are touched.
    int status = m_changes.CopyFrom(pState->m_changes);
    if (status != PDF_OK)
        return status;
    // Must be worked out before the assignments below, which make both roots equal.
    bool bRootChanged = m_nRootNumber != pState->m_nRootNumber || m_nRootGeneration != pState->m_nRootGeneration;
    m_nNextObjectNumber = pState->m_nNextObjectNumber;
    m_nRootNumber = pState->m_nRootNumber;
    m_nRootGeneration = pState->m_nRootGeneration;
    m_bModified = pState->m_bModified;
    m_nPrivateDataOffset = pState->m_nPrivateDataOffset;
    ReplaceOutputSecurity(pState->m_pOutputSecurity);
    m_bOutputSecurityLost = pState->m_bOutputSecurityLost;
    NotifyDocument(bRootChanged);
    // The state index, the saved-state index and the loaded private dictionary are not touched;
    // the callers bring those into line.
    return PDF_OK;
}

bool CPdfUpdate::CompareState(CPdfUpdate* pState)
{
    CDocumentLock lock(m_pDocument);
    // The modified flag is left out, since it tells how the values relate to the saved file and is
    // not part of them. Security handlers are compared by identity, not by content.
    return m_nNextObjectNumber == pState->m_nNextObjectNumber && m_nRootNumber == pState->m_nRootNumber &&
           m_nRootGeneration == pState->m_nRootGeneration && m_nPrivateDataOffset == pState->m_nPrivateDataOffset &&
           m_changes.Equals(pState->m_changes) && m_pOutputSecurity == pState->m_pOutputSecurity &&
           m_bOutputSecurityLost == pState->m_bOutputSecurityLost;
}

int CPdfUpdate::DeleteLastState()
{
    // With three states and the saved one at index 2, deleting the last forgets it and stores -1;
    // a saved index of 1 stays valid.
    if (m_nLastSavedState >= static_cast<int>(GetStateCount()) - 1)
        m_nLastSavedState = -1;
    return CPdfStateHandler<CPdfUpdate>::DeleteLastState();
}

void CPdfUpdate::OnOldestStateDropped()
{
    // The saved state moved down with the others, or is gone.
    if (m_nLastSavedState >= 0)
        --m_nLastSavedState;
}

int CPdfUpdate::RestoreLastStableState()
{
    // Without a current state there is nothing to go back to.
    if (m_nCurrStateIndex < 0)
        return PDF_ERR_NOT_FOUND;
    int status = BeginStateChange();
    if (status != PDF_OK)
        return status;
    // The values in force since the last state operation, which a replay ends with: those
    // of the current state, or after a pop those the pop left.
    CPdfUpdate* pStable = m_pStableState ? m_pStableState : GetState(static_cast<unsigned>(m_nCurrStateIndex));
    pStable->Retain();
    // No record is written: the point returned to is the one the cache file already describes.
    status = SwitchToState(pStable, m_nCurrStateIndex, false, PDF_CACHE_OP_NONE);
    if (status == PDF_OK) {
        bool bPopped = m_pStableState != nullptr;
        OnRestoreStateSuccess();
        // OnRestoreStateSuccess judges by the state index alone, which does not fit values left by
        // a pop, so the flag kept at the pop replaces its answer.
        if (bPopped)
            m_bModified = m_bStableModified;
        // The next record links to the last state operation, which leaves the abandoned edits out
        // of the chain although their bytes stay in the file.
        m_nLinkPosition = m_nStableLinkPosition;
    }
    pStable->Release();
    EndStateChange();
    return status;
}

int CPdfUpdate::OnRestoreStateSuccess()
{
    PdfTrace("CPdfUpdate::OnRestoreStateSuccess, m_nLastSavedState = %d, m_nCurrStateIndex = %d\n",
             m_nLastSavedState, m_nCurrStateIndex);
    // Being at the saved state means unmodified. With -1, when no state matches the saved file, a
    // valid index counts as modified.
    m_bModified = m_nCurrStateIndex != m_nLastSavedState;
    return m_nPrivateDataOffset != 0 ? LoadPrivateData() : PDF_OK;
}

void CPdfUpdate::OnSaveSuccess()
{
    // The earlier saved index refers to the previous save and is void, even if no state matches
    // the new one.
    m_nLastSavedState = -1;
    if (m_pSavedSnapshot) {
        CPdfUpdate* pCurrent = m_nCurrStateIndex >= 0 ? GetState(static_cast<unsigned>(m_nCurrStateIndex)) : nullptr;
        // The current state is marked as saved only if it equals the snapshot. Edits made after
        // the last push leave no matching state, and returning to any state then counts as
        // modified.
        if (pCurrent && m_pSavedSnapshot->CompareState(pCurrent))
            m_nLastSavedState = m_nCurrStateIndex;
        m_pSavedSnapshot->Release();
        m_pSavedSnapshot = nullptr;
    }
    // Both flags are cleared, so that a later RestoreLastStableState after a pop does not bring
    // back a modified mark from before the save.
    m_bModified = false;
    m_bStableModified = false;
    PdfTrace("CPdfUpdate::OnSaveSuccess, m_nLastSavedState = %d, m_nCurrStateIndex = %d\n", m_nLastSavedState,
             m_nCurrStateIndex);
}

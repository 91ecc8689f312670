#ifndef VELLUM_CORE_PDFUPDATE_H
#define VELLUM_CORE_PDFUPDATE_H

#include "core/PdfChangeList.h"
#include "core/PdfStateHandler.h"
#include "core/PdfVector.h"
#include "core/PdfVersion.h"
#include "core/PdfWriter.h"

#include <stddef.h>
#include <stdint.h>

class CPdfArray;
class CPdfCancellationSignal;
class CPdfDictionary;
class CPdfDocument;
class CPdfFile;
class CPdfIndirectObject;
class CPdfObject;
class CPdfObjectStreamBuilder;
class CPdfProgressListener;
class CPdfSecurityHandler;
class CPdfSerializable;
class CPdfWrittenObjectSet;
class IPdfInputStream;

struct SPdfObjectRef {
    uint32_t nNumber;
    uint32_t nGeneration;
};

// One record of the edit-state cache file.
struct SPdfCacheRecord {
    uint32_t nNumber;
    uint32_t nGeneration;
    uint64_t nOffset;
    uint64_t nLength;
    uint32_t nRootNumber;
    uint32_t nRootGeneration;
    uint64_t nPrivateDataOffset;
    bool bModified;
    uint32_t nOperation;
    uint64_t nNext;
};

// Operations of cache-file records.
enum : uint32_t {
    PDF_CACHE_OP_NONE = 0,
    PDF_CACHE_OP_PUSH = 1,
    PDF_CACHE_OP_POP_APPLY = 2,
    PDF_CACHE_OP_POP = 3,
    PDF_CACHE_OP_REDO = 4,
    PDF_CACHE_OP_UNDO = 5,
    // A security handler for saving was set (the handler itself is never stored: it holds
    // keys) or cleared.
    PDF_CACHE_OP_SECURITY_SET = 6,
    PDF_CACHE_OP_SECURITY_CLEARED = 7,
};

// Reads one decimal number from the file's position, skipping bytes before the first digit and
// consuming the byte after the last; 64-bit with overflow refused. 0, or -995 when there is no
// number (end of data or overflow), or a read error.
int PdfReadUInt(CPdfFile* pFile, uint64_t* pValue);

// A new object number from the document's pending update (-993 without an edit state).
int PdfReserveObjectNumber(CPdfDocument* pDocument, uint32_t* pNumber, uint32_t* pGeneration);

// The document's pending update: every change becomes a new object version in the edit-state
// cache file at once, the change list says where the current version of each changed object
// lies, and the history of edit states gives undo and redo. The file the document was opened
// from is never touched; saves turn the change list into an incremental section or a rewritten
// file. A document without a cache file is read-only: every write gives -993.
//
// State snapshots are further CPdfUpdate objects made without a document.
class CPdfUpdate : public CPdfWriter, public CPdfStateHandler<CPdfUpdate> {
public:
    explicit CPdfUpdate(CPdfDocument* pDocument = nullptr);

    // ---- Life cycle (the document calls these) ----
    // Opens the cache file through the resource manager (none for a document opened at an
    // earlier revision) and replays it when it is not empty.
    int Init();
    // The document has finished opening: records the initial state in an empty cache file.
    int OnOpenComplete();
    int AddListener(CPdfSerializable* pListener);
    void RemoveListener(CPdfSerializable* pListener);
    void ClearListeners();

    // ---- Writing ----
    int ReserveObjectNumber(uint32_t* pNumber, uint32_t* pGeneration);
    // A new version of the object. bSignature: the object is a signature dictionary whose
    // /Contents is written in hexadecimal (refused with -993 while a security handler for
    // saving is set).
    int WriteObject(uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pObject, bool bSignature);
    int AddObject(const CPdfObject* pObject, uint32_t* pNumber, uint32_t* pGeneration, bool bSignature);
    int WriteStream(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary, const void* pData,
                    size_t nLength, bool bCompress);
    int AddStream(const CPdfDictionary* pDictionary, const void* pData, size_t nLength, uint32_t* pNumber,
                  uint32_t* pGeneration, bool bCompress);
    int WriteStreamFromInput(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary,
                             IPdfInputStream* pInput, bool bCompress);
    int AddStreamFromInput(const CPdfDictionary* pDictionary, IPdfInputStream* pInput, uint32_t* pNumber,
                           uint32_t* pGeneration, bool bCompress);
    int SetRoot(uint32_t nNumber, uint32_t nGeneration);
    int SetOutputSecurityHandler(CPdfSecurityHandler* pHandler);
    CPdfSecurityHandler* GetOutputSecurityHandler() const { return m_pOutputSecurity; }
    // A security handler for saving was set before the document was reopened and has not been
    // given again: a save must not silently go out unencrypted.
    bool IsOutputSecurityLost() const { return m_bOutputSecurityLost; }
    // The Java side's dictionary kept with the document; stored with the next push.
    CPdfDictionary* GetPrivateData() const { return m_pPrivateData; }

    // ---- Reading (the document's object look-up) ----
    bool FindObject(uint32_t nNumber, uint32_t nGeneration, uint64_t* pOffset) const;
    bool HasObject(uint32_t nNumber, uint32_t nGeneration) const;
    // -998 when the change list does not hold the object.
    int LoadObject(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget);
    int ReadObjectAt(uint64_t nOffset, CPdfIndirectObject* pTarget);
    void GetRoot(uint32_t* pNumber, uint32_t* pGeneration) const;
    bool IsModified() const { return m_bModified; }
    bool HasCacheFile() const { return m_pCacheFile != nullptr; }
    uint32_t GetNextObjectNumber() const { return m_nNextObjectNumber; }
    const CPdfChangeList& GetChangeList() const { return m_changes; }
    int GetLastSavedState() const { return m_nLastSavedState; }

    // ---- Edit states ----
    int PushState() override;
    int PopState(bool bApply) override;
    int RestoreState(int nIndex) override;
    int Undo() override;
    int Redo() override;
    int ApplyState(CPdfUpdate* pState) override;
    bool CompareState(CPdfUpdate* pState) override;
    // A saved state that is dropped is no longer the saved one.
    int DeleteLastState() override;
    // Back to the values of the last state operation (the current state, or after a pop what
    // the pop left), dropping every object version written since (also from the cache file's
    // record chain), so that memory is what a reopen would give. -998 without a state.
    int RestoreLastStableState();
    // After a successful save: the state the save wrote becomes the last saved one.
    void OnSaveSuccess();

    // ---- Saving ----
    // Writes the document to an empty target: an incremental copy of the opened file with a
    // new section, or a full rewrite when the document was repaired or a security handler for
    // saving is set. -994 while the document lock is held.
    int Save(CPdfFile* pTarget, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress);
    // Appends an incremental section to the document's own file (after signing); a failure
    // cuts the file back to its old size.
    int SaveForSigning();

    // The output version: 1.7.
    static const unsigned kOutputVersion = 107;
    static const unsigned kCacheVersion = 2;

protected:
    ~CPdfUpdate() override;
    void OnOldestStateDropped() override;

private:
    // Pending update (PdfUpdate.cpp).
    int BeginStateChange();
    // The body of OnOpenComplete, under the state locks.
    int RecordInitialState();
    void EndStateChange();
    int ReloadListeners();
    int OnRestoreStateSuccess();
    int RecordObject(uint32_t nNumber, uint32_t nGeneration, uint64_t nOffset, uint64_t nLength);
    int RemoveObject(uint32_t nNumber, uint32_t nGeneration);
    // What one write stores: an object, or (pStream set) a stream from data or an input.
    struct SVersion {
        const CPdfObject* pObject;
        bool bSignature;
        const CPdfDictionary* pStream;
        const void* pData;
        size_t nLength;
        IPdfInputStream* pInput;
        bool bCompress;
    };
    // The checks and the writer lock of every write; *pNumber 0 takes the next free number.
    int StoreVersion(uint32_t* pNumber, uint32_t nGeneration, const SVersion& version);
    int AddVersion(uint32_t* pNumber, uint32_t* pGeneration, const SVersion& version);
    // A refused argument: -993 without cache file (every write of a read-only document), else the status.
    int Refuse(int status) const;
    // Undo (-1) or redo (1).
    int Step(int nStep, uint32_t nOperation);
    // The document's own security handler, or none for the objects it keeps in the clear.
    CPdfSecurityHandler* ObjectSecurity(uint32_t nNumber, uint32_t nGeneration) const;
    // Writes one object body at the end of the cache file and records it.
    int StoreObject(uint32_t nNumber, uint32_t nGeneration, const CPdfObject* pObject, bool bSignature);
    int StoreStream(uint32_t nNumber, uint32_t nGeneration, const CPdfDictionary* pDictionary, const void* pData,
                    size_t nLength, IPdfInputStream* pInput, bool bCompress);
    void ReplaceOutputSecurity(CPdfSecurityHandler* pHandler);
    void ReplacePrivateData(CPdfDictionary* pDictionary);
    // A new snapshot of the live values.
    int TakeSnapshot(CPdfUpdate** ppSnapshot);
    // Makes the state's values live and nIndex current, reloads the listeners and, when
    // bRecord, writes the record of nOperation; on failure the values, the index and the
    // listeners are as before.
    int SwitchToState(CPdfUpdate* pState, int nIndex, bool bRecord, uint32_t nOperation);
    // The record of a state operation; the stable link follows it.
    int WriteStateRecord(uint32_t nOperation);
    // The values in force since the last state operation (what a replay ends with).
    void SetStableState(CPdfUpdate* pState);
    // Tells the document that objects (and maybe the catalog reference) changed.
    void NotifyDocument(bool bRootChanged);

    // Edit-state cache file (PdfUpdateCache.cpp).
    int WriteCacheHeader(CPdfFile* pFile);
    int ReadCacheVersion(CPdfFile* pFile, uint32_t* pVersion);
    // Appends a record (entry null: no object) and links it from the previous one, after it
    // has been written and flushed. While replaying nothing is written.
    int WriteRecord(CPdfFile* pFile, const SPdfChangeEntry* pEntry, uint32_t nOperation);
    int WriteRecordFields(CPdfFile* pFile, uint32_t nVersion, const SPdfCacheRecord& record, uint64_t* pNextField);
    int ReadRecord(CPdfFile* pFile, uint32_t nVersion, SPdfCacheRecord* pRecord, uint64_t* pNextField);
    int WritePrivateData(CPdfFile* pFile, uint64_t* pOffset);
    int RestoreFromCache(CPdfFile* pFile);
    int ReplayRecord(CPdfFile* pFile, const SPdfCacheRecord& record, uint64_t nNextField);
    int LoadPrivateData();
    // The private data dictionary stored at the offset, retained for the caller.
    int ReadPrivateDataAt(uint64_t nOffset, CPdfDictionary** ppDictionary);
    // Reads the record chain from nFirst; stops at the first record that cannot be read or
    // whose link is not forward inside the file (*pBroken is then set).
    int ReadChain(CPdfFile* pFile, uint64_t nFirst, CPdfVector<SPdfCacheRecord, 10>* pRecords,
                  CPdfVector<uint64_t, 10>* pNextFields, bool* pBroken);

    // Saving (PdfUpdateSave.cpp).
    int BeginSave();
    void EndSave();
    int TakeSavedSnapshot();
    int WriteIncremental(CPdfFile* pSource, CPdfFile* pTarget, bool bAppend, CPdfCancellationSignal* pCancel,
                         CPdfProgressListener* pProgress);
    int WriteFullRewrite(CPdfFile* pTarget, CPdfSecurityHandler* pSecurity, CPdfCancellationSignal* pCancel,
                         CPdfProgressListener* pProgress);
    int CopyObject(uint32_t nNumber, uint32_t nGeneration, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                   CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, int nMode,
                   CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress, bool bFollowReferences);
    int CopyReferences(const CPdfObject* pValue, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                       CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, int nMode,
                       bool bSkipLength, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress);
    int UpdateCatalogVersion();
    // The numbers below nSize are taken in the document's own file (a section appended in
    // place): no state hands them out again, as none would after a reopen, whose trailer's
    // /Size covers them.
    void MarkNumbersUsed(uint32_t nSize);

    // Cross-reference output (PdfUpdateXRef.cpp).
    int WriteEncryptDictionary(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, CPdfSecurityHandler* pSecurity,
                               SPdfObjectRef* pReference);
    // The /Encrypt reference of a new section: the existing one, a new object for a handler
    // that encrypts, or none (*pPresent false).
    int ChooseEncryptReference(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, CPdfSecurityHandler* pSecurity,
                               const SPdfObjectRef* pExisting, SPdfObjectRef* pReference, bool* pPresent);
    int WriteXRefTable(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, uint64_t nPrevious,
                       CPdfSecurityHandler* pSecurity, const SPdfObjectRef* pExistingEncrypt);
    int WriteXRefStream(CPdfFile* pTarget, CPdfWrittenObjectSet* pWritten, uint64_t nPrevious,
                        CPdfSecurityHandler* pSecurity, const SPdfObjectRef* pExistingEncrypt);
    int BuildFileId(CPdfArray** ppId);

    CPdfDocument* m_pDocument;
    CPdfFile* m_pCacheFile = nullptr;
    uint32_t m_nCacheVersion = kCacheVersion;
    uint32_t m_nNextObjectNumber = 1;
    uint32_t m_nRootNumber = 0;
    uint32_t m_nRootGeneration = 0;
    bool m_bModified = false;
    CPdfVector<CPdfSerializable*, 10> m_listeners;
    uint64_t m_nLinkPosition = 0;
    uint64_t m_nStableLinkPosition = 0;
    bool m_bReplaying = false;
    CPdfVersion m_outputVersion;
    CPdfSecurityHandler* m_pOutputSecurity = nullptr;
    CPdfUpdate* m_pSavedSnapshot = nullptr;
    CPdfDictionary* m_pPrivateData = nullptr;
    uint64_t m_nPrivateDataOffset = 0;
    int m_nLastSavedState = -1;
    bool m_bOpening = false;
    CPdfChangeList m_changes;
    bool m_bOutputSecurityLost = false;
    // Null: the current state. After a pop, the values it left (not a state of the list).
    CPdfUpdate* m_pStableState = nullptr;
    bool m_bStableModified = false;
    // The /Size of the last section or file a save wrote (0 before one).
    uint32_t m_nWrittenSize = 0;
};

#endif

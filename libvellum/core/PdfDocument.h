#ifndef VELLUM_CORE_PDFDOCUMENT_H
#define VELLUM_CORE_PDFDOCUMENT_H

#include "core/PdfObjectSource.h"
#include "core/PdfPageRefCache.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "core/PdfVersion.h"
#include "core/PdfXRefTable.h"
#include "fonts/PdfFontCache.h"
#include "graphics/PdfXObjectCache.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

class CPdfCancellationSignal;
class CPdfCatalog;
class CPdfDictionary;
class CPdfFile;
class CPdfForm;
class CPdfPageCount;
class CPdfPermissionHandlers;
class CPdfGenericCMap;
class CPdfJSEventQueue;
class CPdfObject;
class CPdfObjectStream;
class CPdfProgressListener;
class CPdfUpdate;
class CPdfSecurityHandler;
class CPdfSerializable;
class CPdfSignatureCache;
class IPdfLock;
class IPdfResourceManager;
struct FT_FaceRec_;
struct FT_LibraryRec_;

// The root of an open document: the file, the cross-reference table with the trailer, the
// encryption dictionary, and the resolution of indirect objects by number and generation for
// everybody. Resource and lock requests go to the interfaces its creator gives it.
class CPdfDocument : public IPdfObjectSource {
public:
    // Either interface may be null; both must outlive the document. nMemoryBudget 0: none given.
    CPdfDocument(IPdfResourceManager* pResources, IPdfLock* pLock, uint32_t nMemoryBudget);
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;
    virtual ~CPdfDocument();

    // Releases what the open document holds and returns it to its new state, so that it can
    // be opened again (with the repair scan possible again). The file is forgotten, not released.
    virtual void Close(bool bDropXObjectCache);
    virtual int GetSystemFontPath(const char* fontName, const char* collection, int nFlags, int nWeight,
                                  int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace);
    virtual int LoadSystemCMap(const char* name, CPdfGenericCMap* pCMap);
    virtual int LoadSystemXObject(const char* iconName, CPdfDictionary* pParameters, CPdfIndirectObject* pTarget);
    virtual int Lock();
    virtual int Unlock();
    virtual int TryLock();
    virtual int HasLock();
    virtual int LockWriter();
    virtual int UnlockWriter();
    virtual int TryLockWriter();
    virtual int HasWriterLock();

    // Reads the header and the cross-reference data of the file (not owned), repairing it
    // when it is damaged. nEndLimit 0: the whole file. -983 when the file is not a PDF file.
    int Open(CPdfFile* pFile, uint64_t nEndLimit);
    // Makes a new document with no pages on an empty file (not owned) open for writing: an
    // empty page tree and a catalog written through the pending update. -994 when a file is
    // attached already.
    int CreateNew(CPdfFile* pFile);

    // True when the document needs a password and the empty one does not open it.
    bool RequiresPassword();
    // Authenticates (-993 for a wrong password) and finishes opening.
    int SetPassword(const char* password);
    const char* GetPassword() const;
    CPdfSecurityHandler* GetSecurityHandler() const { return m_pSecurity; }

    int LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget) override;
    CPdfDictionary* GetEncryptDictionary() override { return m_pEncrypt; }
    // Under the document lock: a decrypting filter of kind 0 (stream), 1 (string) or 2
    // (embedded file) from the security handler.
    int CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter) override;
    int CreateStreamDecryptor(CPdfDictionary* pStream, int nNumber, int nGeneration, CPdfFilter** ppFilter) override;
    int CreateCryptFilter(const char* name, int nNumber, int nGeneration, CPdfFilter** ppFilter) override;
    uint32_t GetMemoryBudget() override { return m_nMemoryBudget; }
    // The entry named name of a category ("Font", "ColorSpace", ...) of a resource dictionary,
    // handed out retained (a reference stays a reference). -998 when the category or the name
    // is absent, -999 for a category that is not a dictionary.
    int GetResource(CPdfDictionary* pResources, const char* category, const char* name, CPdfObject** ppValue);

    CPdfFile* GetFile() const { return m_pFile; }
    const CPdfVersion& GetVersion() const { return m_version; }
    const CPdfXRefTable& GetXRefTable() const { return m_xref; }
    CPdfDictionary* GetTrailer() const { return m_xref.GetTrailer(); }
    bool IsRepaired() const { return m_xref.IsRepaired(); }
    IPdfResourceManager* GetResourceManager() const { return m_pResources; }

    // The pending update, created on first use (under the document lock); every change of the
    // document goes through it.
    int GetUpdate(CPdfUpdate** ppUpdate);
    CPdfUpdate* FindUpdate() const { return m_pUpdate; }
    // The pending update's modified flag; false without one.
    bool IsModified() const;
    // Saves to an empty target (the pending update's save) and, on success, marks the state
    // saved.
    int Save(CPdfFile* pTarget, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress);
    // The encryption dictionary and cross-reference streams: read, and so written, unencrypted.
    bool IsStoredInClear(uint32_t nNumber, uint32_t nGeneration) const
    {
        return IsClearObject(static_cast<int>(nNumber), static_cast<int>(nGeneration));
    }
    // The pending update changed objects (and, with bRootChanged, the catalog reference):
    // what the document keeps from objects is read again.
    void OnUpdateChanged(bool bRootChanged);

    // Catalog and page tree (PdfPageTree.cpp). The catalog exists once the document is open.
    int LoadCatalog();
    CPdfCatalog* GetCatalog() const { return m_pCatalog; }
    int InitPageCount();
    // -1 until the page count has been read.
    int GetPageCount() const;
    int GetPageIndex(int nNumber, int nGeneration, int* pIndex);
    // The page at a 0-based position of the page tree: -998 beyond /Count, -999 for a tree
    // that does not hold it.
    int FindPage(int nIndex, int* pNumber, int* pGeneration);
    // Page-tree node n g without its /Kids, as inherited attributes read it: loaded once until
    // the next change, shared (read only), handed out retained.
    int LoadPageTreeNode(int nNumber, int nGeneration, CPdfDictionary** ppNode);
    // A new empty page with /MediaBox [x1 y1 x2 y2] and /UserUnit before the page at nIndex
    // (the page count appends).
    int InsertPage(int nIndex, float x1, float y1, float x2, float y2, float fUserUnit);
    // Removes nCount pages from nFirst on, inside one edit state: all or nothing.
    int RemovePages(int nFirst, int nCount);

    // Document-wide answers (PdfDocumentInfo.cpp).
    int LoadDocumentIds();
    const CPdfByteVector& GetFirstId() const { return m_firstId; }
    const CPdfByteVector& GetSecondId() const { return m_secondId; }
    int ComputePermissions();
    // 0 not yet examined, 1 no signature present, 2 signatures present. Loads /Perms and the
    // form, which fill the signature cache; a broken part is traced and the rest goes on.
    int LoadSignatureState();
    int GetSignatureState() const { return m_nSignatureState; }
    bool IsCertifyAllowed() const { return m_bCertifyAllowed; }
    uint64_t GetPermissions() const { return m_nPermissions; }
    uint64_t GetFullAccessPermissions() const { return m_nFullAccessPermissions; }
    // The interactive form, made and loaded on first use; a failed first load is returned and
    // the form stays with what it loaded.
    int LoadForm();
    CPdfForm* GetForm() const { return m_pForm; }
    // The catalog's /Perms handlers, made and loaded on first use.
    int LoadPermissionHandlers();
    CPdfPermissionHandlers* GetPermissionHandlers() const { return m_pPermissionHandlers; }
    // Every signature the document has loaded; made by Open and CreateNew.
    CPdfSignatureCache* GetSignatureCache() const { return m_pSignatureCache; }
    // Verifies every signature (again with bReset) after loading the signature state; 0 and
    // nothing done for a document without signatures. The combined status is kept.
    int VerifyAllSignatures(bool bReset, CPdfProgressListener* pProgress, CPdfCancellationSignal* pCancel);
    // The combined status of the last VerifyAllSignatures (0 before one).
    int GetSignaturesStatus() const { return m_nSignaturesStatus; }
    // Whether a signature's field lock covers the field; false before the form is loaded.
    bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const;
    // Queues a Doc/Open event for each script of the /Names /JavaScript tree, in key order;
    // the first failure ends the walk and is returned.
    int RunDocumentScripts(CPdfJSEventQueue* pQueue);
    // The shared CMYK-to-sRGB Little CMS transform, or null when the device gives no profile.
    void* GetCMYKTransform();
    // Decoded images shared by the pages, within the memory budget.
    CPdfXObjectCache* GetXObjectCache() { return &m_xobjects; }
    CPdfDocumentFontCache* GetFontCache() { return &m_fonts; }

    // Nested loads deeper than this (an indirect /Length inside an object stream inside ...)
    // are refused with -999; no real file comes near it.
    static const unsigned kMaxLoadDepth = 32;
    // Object streams kept decoded at once.
    static const unsigned kObjectStreamCacheSize = 4;

private:
    bool IsClearObject(int nNumber, int nGeneration) const;
    int LoadFromTable(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget);
    int LoadUncompressed(const SPdfXRefEntry& entry, CPdfIndirectObject* pTarget);
    int LoadCompressed(const SPdfXRefEntry& entry, CPdfIndirectObject* pTarget);
    // The decoded object stream, from the cache or loaded into it; the cache lock is held on
    // success and released by the caller.
    int GetObjectStream(uint32_t nNumber, CPdfObjectStream** ppStream);
    void ClearObjectStreams();
    int RunRepair();
    // Entries for the objects inside the object streams the repair scan found.
    int AddObjectStreamEntries();
    // AddObjectStreamEntries after a repair, once the object streams can be decrypted.
    int AddPendingObjectStreamEntries();
    // A trailer for a repaired file that had none: /Root the newest catalog of its object streams.
    int MakeTrailer();
    int LoadEncryptDictionary();
    // The security handler for /Encrypt (a plain one without it).
    int CreateSecurityHandler();
    // The last steps of opening, once a password (if one is needed) has been given.
    int FinishOpening();
    int LoadRoot();
    // The pending update's version of the object, else the file's.
    int LoadVersion(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget);
    // Registers a newly made part with the pending update (when there is one), so that it
    // reloads after undo and redo.
    int RegisterPart(CPdfSerializable* pPart);
    void ReleaseUpdate();
    // The catalog, page count and identifiers; with bFinal the CMYK transform too.
    void ReleaseParts(bool bFinal);
    void DeleteCMYKTransform();
    // Cuts the form's fields off the document (Java may still hold them) and releases it.
    void ReleaseForm();
    // The /Perms handlers and the signature cache, after the form.
    void ReleaseSignatures();
    int CreateSignatureCache();

    IPdfResourceManager* m_pResources;
    IPdfLock* m_pLock;
    uint32_t m_nMemoryBudget;
    CPdfFile* m_pFile = nullptr;
    uint64_t m_nEndLimit = 0;
    CPdfXRefTable m_xref;
    CPdfDictionary* m_pEncrypt = nullptr;
    CPdfSecurityHandler* m_pSecurity = nullptr;
    CPdfVersion m_version;
    // A repair scan's object streams still wait for their entries.
    bool m_bObjectStreamsPending = false;
    // The security handler is authenticated: encrypted objects can be read.
    bool m_bDecryptionReady = false;

    pthread_mutex_t m_cacheMutex;
    struct SCachedStream {
        uint32_t nNumber;
        CPdfObjectStream* pStream;
    };
    SCachedStream m_cache[kObjectStreamCacheSize] = {};
    unsigned m_nNextSlot = 0;

    CPdfCatalog* m_pCatalog = nullptr;
    CPdfPageCount* m_pPageCount = nullptr;
    CPdfPageRefCache m_pageRefs;
    CPdfXObjectCache m_xobjects{this, m_nMemoryBudget};
    CPdfDocumentFontCache m_fonts;
    CPdfByteVector m_firstId;
    CPdfByteVector m_secondId;
    uint64_t m_nPermissions = ~0ull;
    uint64_t m_nFullAccessPermissions = ~0ull;
    int m_nSignatureState = 0;
    bool m_bCertifyAllowed = true;
    CPdfUpdate* m_pUpdate = nullptr;
    CPdfForm* m_pForm = nullptr;
    CPdfPermissionHandlers* m_pPermissionHandlers = nullptr;
    CPdfSignatureCache* m_pSignatureCache = nullptr;
    int m_nSignaturesStatus = 0;
    void* m_pCMYKTransform = nullptr;
    bool m_bCMYKFailed = false;
};

#endif

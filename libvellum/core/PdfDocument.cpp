/*
 * Opens a PDF file or sets up a new one, loads its objects and ties together the cross-reference
 * table, the security handler and the pending update. Open stops early when a password is needed,
 * and SetPassword then goes on to FinishOpening. LoadObject prefers the update's version of an
 * object to the file's and, as long as repair is allowed, may have the table rebuilt and try
 * again. Decoded object streams sit in a small cache; GetObjectStream returns with m_cacheMutex
 * held on success, and its caller must unlock it.
 */
#include "core/PdfDocument.h"

#include "annotations/PdfForm.h"
#include "core/PdfCatalog.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfLock.h"
#include "core/PdfObject.h"
#include "core/PdfObjectStream.h"
#include "core/PdfPageCount.h"
#include "core/PdfPageTree.h"
#include "core/PdfResourceManager.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "filters/PdfFilter.h"
#include "filters/PdfSecurityHandler.h"
#include "signatures/PdfPermissionHandlers.h"

#include <new>
#include <string.h>

namespace {

// Tells the failures that a rebuilt table might cure from those it cannot, such as a lack of
// memory, which go straight back to the caller.
bool IsDamage(int status)
{
    return status == PDF_ERR_INVALID || status == PDF_ERR_NOT_FOUND || status == PDF_ERR_FORMAT;
}

// The loads in progress on this thread: a load of an object already being loaded (an object
// stream inside itself, a /Length that is its own object) is a cycle.
struct SLoadFrame {
    // Part of the comparison, because one thread may be loading from two documents that use the
    // same object numbers.
    const CPdfDocument* pDocument;
    uint64_t nKey;
};
// One stack per thread, so two threads that load the same object at the same time are not mistaken
// for a cycle.
thread_local SLoadFrame t_loads[CPdfDocument::kMaxLoadDepth];
thread_local unsigned t_nLoads = 0;

class CLoadGuard {
public:
    // Does not enter when the object is already on the stack or when the stack is full. The caller
    // has to ask Entered, since a constructor returns no status.
    CLoadGuard(const CPdfDocument* pDocument, uint64_t nKey)
    {
        for (unsigned i = 0; i < t_nLoads; ++i)
            if (t_loads[i].pDocument == pDocument && t_loads[i].nKey == nKey)
                return;
        if (t_nLoads == CPdfDocument::kMaxLoadDepth)
            return;
        t_loads[t_nLoads++] = {pDocument, nKey};
        m_bEntered = true;
    }
    ~CLoadGuard()
    {
        // Guards live in nested scopes, so the top frame is the one this guard pushed. A guard
        // that did not enter must leave the count alone, or it would remove the frame of an outer
        // load.
        if (m_bEntered)
            --t_nLoads;
    }
    bool Entered() const { return m_bEntered; }

private:
    bool m_bEntered = false;
};

// Holds the mutex for one scope. GetObjectStream cannot use it, because there the lock has to
// outlive the method and pass to the caller.
class CCacheLock {
public:
    explicit CCacheLock(pthread_mutex_t* pMutex) : m_pMutex(pMutex) { pthread_mutex_lock(m_pMutex); }
    ~CCacheLock() { pthread_mutex_unlock(m_pMutex); }

private:
    pthread_mutex_t* m_pMutex;
};

}  // namespace

CPdfDocument::CPdfDocument(IPdfResourceManager* pResources, IPdfLock* pLock, uint32_t nMemoryBudget)
    : m_pResources(pResources), m_pLock(pLock), m_nMemoryBudget(nMemoryBudget)
{
    pthread_mutex_init(&m_cacheMutex, nullptr);
}

CPdfDocument::~CPdfDocument()
{
    // No lock calls during tear-down.
    m_pLock = nullptr;
    Close(true);
    ReleaseParts(true);
    m_xref.Clear();
    // Destroyed last, because Close still takes this mutex in ClearObjectStreams.
    pthread_mutex_destroy(&m_cacheMutex);
}

void CPdfDocument::Close(bool bDropXObjectCache)
{
    if (bDropXObjectCache)
        m_xobjects.Clear();
    m_fonts.Clear();
    // The update holds the parts as listeners: it goes first.
    ReleaseUpdate();
    ReleaseParts(false);
    ReleaseSignatures();
    m_nSignatureState = 0;
    m_bCertifyAllowed = true;
    if (m_pSecurity)
        m_pSecurity->Release();
    m_pSecurity = nullptr;
    if (m_pEncrypt)
        m_pEncrypt->Release();
    m_pEncrypt = nullptr;
    ClearObjectStreams();
    m_xref.Reset();
    // FinishOpening and CreateNew switch repair off when they succeed; the next file must be able
    // to use it again.
    m_xref.AllowRepair();
    m_bObjectStreamsPending = false;
    m_bDecryptionReady = false;
    m_version.Clear();
    // Only the pointer is forgotten, the file is not released here. With it null, Open accepts a
    // file again.
    m_pFile = nullptr;
    m_nEndLimit = 0;
}

int CPdfDocument::GetSystemFontPath(const char* fontName, const char* collection, int nFlags, int nWeight,
                                    int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace)
{
    // Without a resource manager the answer is PDF_ERR_NOT_IMPLEMENTED, here and in the two
    // loaders below.
    if (!m_pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    return m_pResources->GetSystemFontPath(this, fontName, collection, nFlags, nWeight, nCandidate, pLibrary, ppFace);
}

int CPdfDocument::LoadSystemCMap(const char* name, CPdfGenericCMap* pCMap)
{
    if (!m_pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    return m_pResources->LoadSystemCMap(this, name, pCMap);
}

int CPdfDocument::LoadSystemXObject(const char* iconName, CPdfDictionary* pParameters, CPdfIndirectObject* pTarget)
{
    if (!m_pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    return m_pResources->LoadSystemXObject(this, iconName, pParameters, pTarget);
}

int CPdfDocument::Lock()
{
    // The argument 0 selects the document lock and 1 the writer lock. A document without a lock
    // object treats locking as done and reports success.
    return m_pLock ? m_pLock->Lock(0) : PDF_OK;
}

int CPdfDocument::Unlock()
{
    return m_pLock ? m_pLock->Unlock(0) : PDF_OK;
}

int CPdfDocument::TryLock()
{
    return PdfTryLock(m_pLock, 0);
}

int CPdfDocument::HasLock()
{
    // Without a lock object the answer is 0, even after Lock has returned PDF_OK.
    return m_pLock ? m_pLock->HasLock(0) : 0;
}

int CPdfDocument::LockWriter()
{
    return m_pLock ? m_pLock->Lock(1) : PDF_OK;
}

int CPdfDocument::UnlockWriter()
{
    return m_pLock ? m_pLock->Unlock(1) : PDF_OK;
}

int CPdfDocument::TryLockWriter()
{
    return PdfTryLock(m_pLock, 1);
}

int CPdfDocument::HasWriterLock()
{
    return m_pLock ? m_pLock->HasLock(1) : 0;
}

int CPdfDocument::Open(CPdfFile* pFile, uint64_t nEndLimit)
{
    if (m_pFile)
        return PDF_ERR_BUSY;
    if (!pFile)
        return PDF_ERR_INVALID;
    int nCache = CreateSignatureCache();
    if (nCache != PDF_OK)
        return nCache;
    // Set before the table is read, because LoadObject refuses to work without a file. It stays
    // set when a later step fails, so another Open answers PDF_ERR_BUSY until Close is called.
    m_pFile = pFile;
    m_nEndLimit = nEndLimit;
    if (pFile->ReadHeader(&m_version) != PDF_OK)
        return PDF_ERR_NOT_PDF;
    int status = m_xref.Load(pFile, 0, nEndLimit);
    // A table rebuilt by scanning still lacks the objects inside object streams. They are added by
    // AddPendingObjectStreamEntries, which waits until decryption is ready.
    m_bObjectStreamsPending = m_xref.IsRepaired();
    // A repair that found no trailer: nothing is encrypted, and the object streams must be
    // read now for the catalog.
    if (status == PDF_OK && !m_xref.GetTrailer()) {
        m_bDecryptionReady = true;
        status = AddPendingObjectStreamEntries();
    }
    if (status == PDF_OK)
        status = LoadEncryptDictionary();
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = GetUpdate(&pUpdate);
    // Without a resource manager an identifier cannot be made: the document opens without.
    if (status == PDF_OK && (status = LoadDocumentIds()) == PDF_ERR_NOT_IMPLEMENTED)
        status = PDF_OK;
    // Comes after the identifiers, since the handler is given the first /ID string of the trailer.
    if (status == PDF_OK)
        status = CreateSecurityHandler();
    // PDF_OK can therefore mean a document that is only half open: no catalog is loaded yet, and
    // the caller has to ask RequiresPassword and then call SetPassword.
    if (status != PDF_OK || RequiresPassword())
        return status;
    return FinishOpening();
}

// The second half of opening, reached from Open when no password is missing and from SetPassword
// once one was accepted.
int CPdfDocument::FinishOpening()
{
    // Must come first, as AddPendingObjectStreamEntries does nothing until this is set.
    m_bDecryptionReady = true;
    int status = AddPendingObjectStreamEntries();
    // The catalog must load; while opening, its failure may still start the repair scan.
    if (status == PDF_OK)
        status = LoadRoot();
    if (status == PDF_OK)
        status = LoadCatalog();
    if (status == PDF_OK)
        status = ComputePermissions();
    if (status == PDF_OK && m_pUpdate)
        status = m_pUpdate->OnOpenComplete();
    // From here on a damaged object fails only its own load; a new scan would replace the table
    // under a document already in use.
    if (status == PDF_OK)
        m_xref.DisallowRepair();
    return status;
}

int CPdfDocument::CreateNew(CPdfFile* pFile)
{
    // Refuses a document that has a file or a catalog dictionary already, as its contents would be
    // mixed with the new ones.
    if (m_pFile || (m_pCatalog && m_pCatalog->GetDictionary()))
        return PDF_ERR_BUSY;
    if (!pFile)
        return PDF_ERR_INVALID;
    int status = CreateSignatureCache();
    if (status != PDF_OK)
        return status;
    m_pFile = pFile;
    // Nothing in an empty file is encrypted.
    m_bDecryptionReady = true;
    CPdfUpdate* pUpdate = nullptr;
    status = GetUpdate(&pUpdate);
    if (status == PDF_OK)
        status = LoadCatalog();
    CPdfDictionaryHolder pages;
    pages.Reset(CPdfDictionary::Create());
    CPdfArray* pKids = CPdfArray::Create();
    if (status == PDF_OK && (!pages.Get() || !pKids))
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pages.Get()->SetName("Type", "Pages");
    if (status == PDF_OK)
        status = pages.Get()->SetInteger("Count", 0);
    if (status == PDF_OK)
        status = pages.Get()->SetValue("Kids", pKids);
    // The page tree keeps the array through its own count, so the local one is given up whether or
    // not the steps above succeeded.
    if (pKids)
        pKids->Release();
    uint32_t nNumber = 0, nGeneration = 0;
    // The page tree gets its object number first, because the catalog's /Pages has to refer to it.
    if (status == PDF_OK)
        status = pUpdate->AddObject(pages.Get(), &nNumber, &nGeneration, false);
    if (status == PDF_OK)
        status = m_pCatalog->GetDictionary()->SetName("Type", "Catalog");
    if (status == PDF_OK)
        status = m_pCatalog->SetPages(static_cast<int>(nNumber), static_cast<int>(nGeneration));
    // Writes the catalog with its type and /Pages reference and names it as the root in the
    // update.
    if (status == PDF_OK)
        status = m_pCatalog->Serialize();
    if (status == PDF_OK)
        status = LoadDocumentIds();
    if (status == PDF_OK)
        status = CreateSecurityHandler();
    if (status == PDF_OK)
        status = ComputePermissions();
    if (status == PDF_OK)
        status = InitPageCount();
    if (status == PDF_OK)
        status = pUpdate->OnOpenComplete();
    if (status == PDF_OK)
        m_xref.DisallowRepair();
    return status;
}

// Makes the update on first use and afterwards hands out the same one. The document owns it, so
// callers do not release it; ReleaseUpdate does.
int CPdfDocument::GetUpdate(CPdfUpdate** ppUpdate)
{
    if (m_pUpdate) {
        *ppUpdate = m_pUpdate;
        return PDF_OK;
    }
    *ppUpdate = nullptr;
    Lock();
    CPdfUpdate* pUpdate = new (std::nothrow) CPdfUpdate(this);
    int status = pUpdate ? pUpdate->Init() : PDF_ERR_NO_MEMORY;
    // Parts that exist by now join here, those made later join through RegisterPart. Both ways are
    // needed, since either the part or the update may come first.
    if (status == PDF_OK && m_pCatalog)
        status = pUpdate->AddListener(m_pCatalog);
    if (status == PDF_OK && m_pPageCount)
        status = pUpdate->AddListener(m_pPageCount);
    if (status == PDF_OK && m_pPermissionHandlers)
        status = pUpdate->AddListener(m_pPermissionHandlers);
    if (status == PDF_OK && m_pForm)
        status = pUpdate->AddListener(m_pForm);
    if (status == PDF_OK) {
        // Stored only when all parts have joined, so after a failure m_pUpdate stays null and the
        // next call starts afresh.
        m_pUpdate = pUpdate;
        *ppUpdate = pUpdate;
    } else if (pUpdate) {
        pUpdate->Release();
    }
    Unlock();
    return status;
}

void CPdfDocument::ReleaseUpdate()
{
    if (!m_pUpdate)
        return;
    // Release gives up only this document's count, so the list of listeners is emptied first and
    // cannot outlast the parts in it.
    m_pUpdate->ClearListeners();
    m_pUpdate->Release();
    m_pUpdate = nullptr;
}

int CPdfDocument::RegisterPart(CPdfSerializable* pPart)
{
    // With no update there is nothing to join yet, which is no error: GetUpdate adds the catalog,
    // page count, permission handlers and form when it makes one.
    return m_pUpdate ? m_pUpdate->AddListener(pPart) : PDF_OK;
}

bool CPdfDocument::IsModified() const
{
    return m_pUpdate && m_pUpdate->IsModified();
}

int CPdfDocument::Save(CPdfFile* pTarget, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = GetUpdate(&pUpdate);
    if (status == PDF_OK)
        status = pUpdate->Save(pTarget, pCancel, pProgress);
    // Reached only after a complete save, so a failed or cancelled one is not reported to the
    // update as a success.
    if (status == PDF_OK)
        pUpdate->OnSaveSuccess();
    return status;
}

void CPdfDocument::OnUpdateChanged(bool bRootChanged)
{
    // The kids of the tree may have changed without its root or count.
    m_pageRefs.Clear();
    // A changed image keeps its number and generation: what was decoded from it is stale.
    m_xobjects.Clear();
    m_fonts.Clear();
    if (!bRootChanged || !m_pCatalog || !m_pUpdate)
        return;
    uint32_t nNumber = 0, nGeneration = 0;
    m_pUpdate->GetRoot(&nNumber, &nGeneration);
    // CPdfCatalog::Serialize stores a new object number before it calls SetRoot, so after the
    // catalog's own write the numbers agree here and its dictionary is not reloaded.
    if (static_cast<uint32_t>(m_pCatalog->GetObjectNumber()) != nNumber ||
        static_cast<uint32_t>(m_pCatalog->GetGeneration()) != nGeneration) {
        int status = m_pCatalog->Reload();
        // The method returns nothing, so the failure is only traced. Reload has dropped the old
        // dictionary by then.
        if (status != PDF_OK)
            PdfTrace("WARNING: catalog %u %u cannot be read (%d)\n", nNumber, nGeneration, status);
    }
}

bool CPdfDocument::RequiresPassword()
{
    if (!m_pSecurity || !m_pSecurity->RequiresPassword())
        return false;
    // More than a question: the empty password is really tried, and when it fits, the handler is
    // authenticated and the document opens without asking the user.
    return m_pSecurity->Authenticate("") != PDF_OK;
}

int CPdfDocument::SetPassword(const char* password)
{
    if (!m_pSecurity)
        return PDF_ERR_INVALID;
    // Null counts as the empty password. A wrong one leaves the opening where it was, so the
    // caller may try again with another.
    int status = m_pSecurity->Authenticate(password ? password : "");
    return status == PDF_OK ? FinishOpening() : status;
}

const char* CPdfDocument::GetPassword() const
{
    return m_pSecurity ? m_pSecurity->GetPassword() : nullptr;
}

int CPdfDocument::LoadEncryptDictionary()
{
    CPdfDictionary* pTrailer = m_xref.GetTrailer();
    CPdfObject* pValue = pTrailer ? pTrailer->Find("Encrypt") : nullptr;
    // A file without /Encrypt is not an error; m_pEncrypt simply stays null.
    if (!pValue)
        return PDF_OK;
    if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        // The encryption dictionary's own strings are never encrypted.
        CPdfIndirectObject resolver(this);
        resolver.SetNoDecryption(true);
        int status = LoadObject(nNumber, nGeneration, &resolver);
        return status == PDF_OK ? PdfTakeDictionary(&resolver, &m_pEncrypt) : status;
    }
    if (pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfObject* pCopy = nullptr;
    // A direct dictionary is copied, so that m_pEncrypt does not depend on a trailer that may be
    // replaced.
    int status = pValue->Clone(&pCopy);
    if (status == PDF_OK)
        m_pEncrypt = static_cast<CPdfDictionary*>(pCopy);
    return status;
}

int CPdfDocument::CreateSecurityHandler()
{
    // The file key depends on the first /ID string as stored.
    const char* pId = nullptr;
    unsigned nId = 0;
    CPdfDictionary* pTrailer = m_xref.GetTrailer();
    CPdfObject* pIds = pTrailer ? pTrailer->Find("ID") : nullptr;
    // A first element that is not a string is treated like a missing /ID: null and length 0, and
    // the handler is still created.
    if (pIds && pIds->GetType() == PDF_TYPE_ARRAY && static_cast<CPdfArray*>(pIds)->GetString(0, &pId, &nId) != PDF_OK) {
        pId = nullptr;
        nId = 0;
    }
    return CPdfSecurityHandler::Create(this, m_pResources, reinterpret_cast<const unsigned char*>(pId), nId,
                                       &m_pSecurity);
}

int CPdfDocument::CreateDecryptor(int nKind, int nNumber, int nGeneration, CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (nKind < 0 || nKind > 2)
        return PDF_ERR_INVALID;
    if (!m_pSecurity)
        return PDF_ERR_UNSUPPORTED_SECURITY;
    // The handler is called under the document lock, here and in the two methods below. The lock
    // is given back before the status is returned, so a failure does not leave it held.
    Lock();
    int status = m_pSecurity->CreateDecryptor(nKind, PDF_CRYPT_DECRYPT, nNumber, nGeneration, ppFilter);
    Unlock();
    return status;
}

int CPdfDocument::CreateStreamDecryptor(CPdfDictionary* pStream, int nNumber, int nGeneration, CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (!m_pSecurity || !pStream)
        return PDF_ERR_UNSUPPORTED_SECURITY;
    Lock();
    int status = m_pSecurity->CreateStreamDecryptor(pStream, PDF_CRYPT_DECRYPT, nNumber, nGeneration, ppFilter);
    Unlock();
    return status;
}

int CPdfDocument::CreateCryptFilter(const char* name, int nNumber, int nGeneration, CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (!m_pSecurity)
        return PDF_ERR_UNSUPPORTED_SECURITY;
    Lock();
    int status = m_pSecurity->CreateCryptFilter(name, PDF_CRYPT_DECRYPT, nNumber, nGeneration, ppFilter);
    Unlock();
    return status;
}

// Looks up a named resource in two steps, first the category and then the name. The caller
// receives a count of its own and must release the value, which may itself be a reference that is
// not followed here.
int CPdfDocument::GetResource(CPdfDictionary* pResources, const char* category, const char* name,
                              CPdfObject** ppValue)
{
    *ppValue = nullptr;
    CPdfObject* pCategory = pResources ? pResources->Find(category) : nullptr;
    if (!pCategory)
        return PDF_ERR_NOT_FOUND;
    // Has to be ruled out before the cast below, since an array is not a CPdfSimpleObject.
    if (pCategory->GetType() == PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    // Declared out here because it owns a category loaded by reference, which must last until the
    // name has been looked up in it.
    CPdfIndirectObject resolver(this);
    if (pCategory->GetType() != PDF_TYPE_DICTIONARY) {
        int nNumber = 0, nGeneration = 0;
        int status = static_cast<CPdfSimpleObject*>(pCategory)->GetReference(&nNumber, &nGeneration);
        if (status == PDF_OK)
            status = LoadObject(nNumber, nGeneration, &resolver);
        if (status != PDF_OK)
            return status;
        pCategory = resolver.GetObject();
        if (!pCategory || pCategory->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_INVALID;
    }
    CPdfObject* pValue = static_cast<CPdfDictionary*>(pCategory)->Find(name);
    if (!pValue)
        return PDF_ERR_NOT_FOUND;
    // The value outlives the loaded category dictionary through its own count.
    pValue->Retain();
    *ppValue = pValue;
    return PDF_OK;
}

int CPdfDocument::LoadRoot()
{
    int nNumber = 0, nGeneration = 0;
    CPdfDictionary* pTrailer = m_xref.GetTrailer();
    int status = pTrailer ? pTrailer->GetReference("Root", &nNumber, &nGeneration) : PDF_ERR_NOT_FOUND;
    if (status != PDF_OK)
        return status;
    // The edited catalog, when a replay or an edit gave another one.
    if (m_pUpdate) {
        uint32_t n = 0, g = 0;
        m_pUpdate->GetRoot(&n, &g);
        nNumber = static_cast<int>(n);
        nGeneration = static_cast<int>(g);
    }
    // The dictionary is dropped at once: this load only proves that the root can be read or, if it
    // cannot, gives the repair its chance.
    CPdfDictionaryHolder root;
    return PdfLoadDictionary(this, nNumber, nGeneration, root.Out());
}

int CPdfDocument::LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget)
{
    if (!m_pFile)
        return PDF_ERR_INVALID;
    // Numbers that no object can have end here and do not start a repair.
    if (nNumber <= 0 || nGeneration < 0)
        return PDF_ERR_NOT_FOUND;
    uint32_t n = static_cast<uint32_t>(nNumber), g = static_cast<uint32_t>(nGeneration);
    CLoadGuard guard(this, CPdfXRefTable::Key(n, g));
    // A cycle reports PDF_ERR_INVALID, which IsDamage counts as damage, so an outer load that
    // passes it on may lead to a repair.
    if (!guard.Entered())
        return PDF_ERR_INVALID;
    if (!IsClearObject(nNumber, nGeneration))
        return LoadVersion(n, g, pTarget);
    // The encryption dictionary's and the xref streams' strings are never encrypted, whoever
    // loads them.
    bool bNoDecryption = pTarget->GetNoDecryption();
    pTarget->SetNoDecryption(true);
    int status = LoadVersion(n, g, pTarget);
    // The caller's setting is put back, because the same target may be used next for an object
    // whose strings are encrypted.
    pTarget->SetNoDecryption(bNoDecryption);
    return status;
}

int CPdfDocument::LoadVersion(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget)
{
    // Changed objects always win over the file, even over a damaged entry.
    if (m_pUpdate && m_pUpdate->HasObject(nNumber, nGeneration))
        return m_pUpdate->LoadObject(nNumber, nGeneration, pTarget);
    return LoadFromTable(nNumber, nGeneration, pTarget);
}

bool CPdfDocument::IsClearObject(int nNumber, int nGeneration) const
{
    if (m_xref.IsXRefStream(static_cast<uint32_t>(nNumber), static_cast<uint32_t>(nGeneration)))
        return true;
    CPdfDictionary* pTrailer = m_xref.GetTrailer();
    int n = 0, g = 0;
    // An /Encrypt that is a direct dictionary has no number to match, so GetReference fails and
    // the answer is false.
    return pTrailer && pTrailer->GetReference("Encrypt", &n, &g) == PDF_OK && n == nNumber && g == nGeneration;
}

// Loads by the table in at most two rounds: first as the table stands, then once more after a
// repair. Within a round, an uncompressed object that fails may also be tried again with a stream
// length measured in the file.
int CPdfDocument::LoadFromTable(uint32_t nNumber, uint32_t nGeneration, CPdfIndirectObject* pTarget)
{
    for (int nAttempt = 0;; ++nAttempt) {
        const CPdfXRefTable::Node* node = m_xref.Find(nNumber, nGeneration);
        int status = PDF_ERR_NOT_FOUND;
        if (node) {
            // Copied, because nAux is changed below and a nested load may rebuild the table that
            // holds the node.
            SPdfXRefEntry entry = node->value;
            pTarget->Clear();
            status = entry.bCompressed ? LoadCompressed(entry, pTarget) : LoadUncompressed(entry, pTarget);
            // The object found must be the one asked for; an entry that leads to another object is
            // handled as damage.
            if (status == PDF_OK && (static_cast<uint32_t>(pTarget->GetObjectNumber()) != nNumber ||
                                     static_cast<uint32_t>(pTarget->GetGeneration()) != nGeneration))
                status = PDF_ERR_INVALID;
            // A /Length that lies: the data ends at "endstream", and the length found is kept.
            uint32_t nMeasured = 0;
            uint64_t nPosition = 0;
            // For an uncompressed entry nAux is the stream length found earlier, and 0 means none.
            // A length that was already measured is not measured again.
            if ((IsDamage(status) || status == PDF_ERR_WRONG_TYPE) && !entry.bCompressed && entry.nAux == 0 &&
                m_pFile->GetFilePosition(entry.nValue, &nPosition) == PDF_OK) {
                CPdfFile* pClone = nullptr;
                // Measured on a clone, so that the reading position of the shared m_pFile is left
                // alone.
                if (m_pFile->Clone(&pClone) == PDF_OK) {
                    int nMeasure = CPdfXRefTable::MeasureStreamLength(pClone, nPosition, &nMeasured);
                    pClone->Release();
                    if (nMeasure == PDF_OK) {
                        entry.nAux = nMeasured;
                        pTarget->Clear();
                        status = LoadUncompressed(entry, pTarget);
                        if (status == PDF_OK &&
                            (static_cast<uint32_t>(pTarget->GetObjectNumber()) != nNumber ||
                             static_cast<uint32_t>(pTarget->GetGeneration()) != nGeneration))
                            status = PDF_ERR_INVALID;
                        // Remembered only when the object really loaded with the measured length;
                        // later loads then use it from the start.
                        if (status == PDF_OK)
                            m_xref.SetKnownLength(nNumber, nGeneration, nMeasured);
                    }
                }
            }
        }
        // The second round always ends here, whatever its result, so the loop cannot go on
        // repairing.
        if (status == PDF_OK || !IsDamage(status) || nAttempt > 0 || !m_xref.IsRepairAllowed())
            return status;
        status = RunRepair();
        if (status != PDF_OK)
            return status;
    }
}

int CPdfDocument::RunRepair()
{
    // The cached streams were decoded by the old table and may no longer match the rebuilt one.
    ClearObjectStreams();
    int status = m_xref.Repair(m_pFile, 0, m_nEndLimit);
    // If decryption is not ready, the flag stays up and FinishOpening does the work once the
    // password is known.
    m_bObjectStreamsPending = status == PDF_OK;
    return status == PDF_OK ? AddPendingObjectStreamEntries() : status;
}

int CPdfDocument::AddPendingObjectStreamEntries()
{
    // An encrypted object stream can only be decoded once the password has been given.
    if (!m_bObjectStreamsPending || !m_bDecryptionReady)
        return PDF_OK;
    // Lowered before the work, so that the pass is not repeated for the same repair even when it
    // fails.
    m_bObjectStreamsPending = false;
    int status = AddObjectStreamEntries();
    // Only now, because MakeTrailer looks for the catalog among the compressed entries just added.
    if (status == PDF_OK && !m_xref.GetTrailer())
        status = MakeTrailer();
    // New objects must not take the numbers of those found inside the streams.
    return status == PDF_OK ? m_xref.UpdateSize() : status;
}

int CPdfDocument::MakeTrailer()
{
    // The newest catalog: the last one in the last object stream of the file that has one.
    const CPdfVector<uint32_t, 16>& streams = m_xref.RepairedObjectStreams();
    int nRoot = 0;
    uint64_t nNewest = 0;
    for (const CPdfXRefTable::Node* node = m_xref.First(); node; node = CPdfXRefTable::Next(node)) {
        if (!node->value.bCompressed || CPdfXRefTable::Generation(node) != 0)
            continue;
        // For a compressed entry nAux is the number of its object stream and nValue the index
        // inside it.
        unsigned nStream = 0;
        while (nStream < streams.Size() && streams[nStream] != node->value.nAux)
            ++nStream;
        // Stream position and index become one comparable number: index 5 in the second stream
        // gives (2 << 32) | 5 = 8589934597, above anything in the first. The + 1 keeps index 0 of
        // the first stream above the starting value 0.
        uint64_t nPlace = (uint64_t(nStream + 1) << 32) | node->value.nValue;
        // Tested before loading, so an object that could not win any more is not read at all.
        if (nStream == streams.Size() || nPlace <= nNewest)
            continue;
        CPdfIndirectObject object(this);
        const char* type = nullptr;
        int nNumber = static_cast<int>(CPdfXRefTable::Number(node));
        if (LoadObject(nNumber, 0, &object) == PDF_OK && object.GetObject() &&
            object.GetObject()->GetType() == PDF_TYPE_DICTIONARY &&
            static_cast<CPdfDictionary*>(object.GetObject())->GetName("Type", &type) == PDF_OK &&
            strcmp(type, "Catalog") == 0) {
            nRoot = nNumber;
            nNewest = nPlace;
        }
    }
    // Just the objects inside object streams were searched; with no catalog among them the opening
    // fails.
    if (nRoot == 0)
        return PDF_ERR_NOT_FOUND;
    CPdfDictionary* pTrailer = CPdfDictionary::Create();
    int status = pTrailer ? pTrailer->SetReference("Root", nRoot, 0) : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        m_xref.SetTrailer(pTrailer);
    if (pTrailer)
        pTrailer->Release();
    return status;
}

int CPdfDocument::AddObjectStreamEntries()
{
    const CPdfVector<uint32_t, 16>& streams = m_xref.RepairedObjectStreams();
    for (unsigned i = 0; i < streams.Size(); ++i) {
        const CPdfXRefTable::Node* pStreamEntry = m_xref.Find(streams[i], 0);
        if (!pStreamEntry || pStreamEntry->value.bCompressed)
            continue;
        // Read before GetObjectStream, whose load may change the table and with it the node.
        uint32_t nStreamOffset = pStreamEntry->value.nValue;
        CPdfObjectStream* pStream = nullptr;
        // An unreadable stream is passed over, and the others still give their objects. There is
        // nothing to unlock, as the mutex is held only after success.
        if (GetObjectStream(streams[i], &pStream) != PDF_OK)
            continue;
        int status = PDF_OK;
        for (unsigned k = 0; k < pStream->Count() && status == PDF_OK; ++k) {
            uint32_t nNumber = pStream->ObjectNumber(k);
            if (nNumber == 0 || nNumber > CPdfXRefTable::kMaxObjectNumber)
                continue;
            // A deleted object stays deleted, unless the scan found a body for it.
            if (m_xref.IsFreed(nNumber) && !m_xref.Find(nNumber, 0))
                continue;
            // A direct definition later in the file is newer; so is an object stream itself.
            const CPdfXRefTable::Node* pOld = m_xref.Find(nNumber, 0);
            // With the stream at offset 5000, a direct body at 9000 keeps its entry, while one at
            // 3000 does not stop the stream's object from being entered.
            if (pOld && !pOld->value.bCompressed && pOld->value.nValue > nStreamOffset)
                continue;
            bool bIsStream = false;
            // The number of an object stream keeps its direct entry; otherwise a stream could be
            // looked for inside another one, or inside itself.
            for (unsigned j = 0; j < streams.Size(); ++j)
                bIsStream = bIsStream || streams[j] == nNumber;
            if (!bIsStream)
                status = m_xref.InsertEntry(nNumber, 0, true, streams[i], k, true);
        }
        // Gives back the lock taken by GetObjectStream. The inner loop has no return, so this line
        // is reached in each case, and the next GetObjectStream can lock again.
        pthread_mutex_unlock(&m_cacheMutex);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfDocument::LoadUncompressed(const SPdfXRefEntry& entry, CPdfIndirectObject* pTarget)
{
    // Each load reads through its own clone, because parsing may load further objects, such as an
    // indirect /Length, while this one is still being read.
    CPdfFile* pClone = nullptr;
    int status = m_pFile->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    uint64_t nPosition = 0;
    // Table offsets are not used as file positions directly; the file converts them first.
    status = pClone->GetFilePosition(entry.nValue, &nPosition);
    if (status == PDF_OK)
        status = pClone->Seek(nPosition);
    if (status == PDF_OK) {
        // Always set, so a reused target never keeps the length of an earlier object.
        pTarget->SetKnownLength(static_cast<int>(entry.nAux));
        status = pClone->Parse(pTarget);
    }
    pClone->Release();
    return status;
}

int CPdfDocument::LoadCompressed(const SPdfXRefEntry& entry, CPdfIndirectObject* pTarget)
{
    CPdfObjectStream* pStream = nullptr;
    int status = GetObjectStream(entry.nAux, &pStream);
    if (status != PDF_OK)
        return status;
    // In PDF an object stream is encrypted as a whole and the strings inside it not once more, so
    // the target has to know where the object came from.
    pTarget->SetFromObjectStream(true);
    pTarget->SetKnownLength(0);
    // Runs with the mutex still held, which keeps another thread from replacing and deleting the
    // stream meanwhile.
    status = pStream->LoadObject(entry.nValue, pTarget);
    pthread_mutex_unlock(&m_cacheMutex);
    return status;
}

// Finds the stream in the cache or loads and decodes it. On success it returns with m_cacheMutex
// locked, so that the stream stays alive until the caller unlocks; on failure the mutex is free.
int CPdfDocument::GetObjectStream(uint32_t nNumber, CPdfObjectStream** ppStream)
{
    pthread_mutex_lock(&m_cacheMutex);
    for (unsigned i = 0; i < kObjectStreamCacheSize; ++i) {
        if (m_cache[i].pStream && m_cache[i].nNumber == nNumber) {
            *ppStream = m_cache[i].pStream;
            return PDF_OK;
        }
    }
    // Not held during the load, because loading may need another object stream and so come back to
    // this method, which would then wait for its own lock.
    pthread_mutex_unlock(&m_cacheMutex);
    size_t nLimit = CPdfFilter::StreamLimit(m_nMemoryBudget);
    CPdfObjectStream* pStream = new (std::nothrow) CPdfObjectStream(this, nLimit);
    if (!pStream)
        return PDF_ERR_NO_MEMORY;
    // The range is tested before the cast to int. Object streams have generation 0, so the number
    // alone identifies one.
    int status = nNumber > 0 && nNumber <= CPdfXRefTable::kMaxObjectNumber
                     ? LoadObject(static_cast<int>(nNumber), 0, pStream)
                     : PDF_ERR_INVALID;
    if (status == PDF_OK)
        status = pStream->ReadHeader();
    if (status != PDF_OK) {
        delete pStream;
        return status;
    }
    pthread_mutex_lock(&m_cacheMutex);
    for (unsigned i = 0; i < kObjectStreamCacheSize; ++i) {
        // Another thread decoded the same stream meanwhile: use that one.
        if (m_cache[i].pStream && m_cache[i].nNumber == nNumber) {
            delete pStream;
            *ppStream = m_cache[i].pStream;
            return PDF_OK;
        }
    }
    // Slots are replaced in turn, starting again at 0 after the last. The old stream can be
    // deleted here, since whoever uses a cached stream holds the mutex that this thread now has.
    SCachedStream& slot = m_cache[m_nNextSlot];
    m_nNextSlot = (m_nNextSlot + 1) % kObjectStreamCacheSize;
    delete slot.pStream;
    slot = {nNumber, pStream};
    *ppStream = pStream;
    return PDF_OK;
}

void CPdfDocument::ClearObjectStreams()
{
    // The caller must not hold the mutex already, as this takes it again.
    CCacheLock lock(&m_cacheMutex);
    for (unsigned i = 0; i < kObjectStreamCacheSize; ++i) {
        delete m_cache[i].pStream;
        m_cache[i] = {0, nullptr};
    }
    m_nNextSlot = 0;
}

// Document-wide answers: identifiers, permissions, signature state and the shared CMYK
// transform.

#include "core/PdfDocument.h"
#include "annotations/PdfActionTypes.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfJSEventQueue.h"
#include "filters/PdfSecurityHandler.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfCatalog.h"
#include "core/PdfMap.h"
#include "core/PdfNameTree.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfResourceManager.h"
#include "core/PdfUpdate.h"
#include "core/PdfTrace.h"
#include "signatures/PdfPermissionHandlers.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureFlags.h"

#include <lcms2.h>
#include <new>
#include <string.h>

namespace {

// Without an edit-state cache file edits cannot be kept: only these operations remain.
const uint64_t kReadOnlyPermissions = 0x7802140;

// An entry that is missing or is not a string leaves the target as it was, which is empty because
// the caller cleared it. When the append fails the target is emptied instead of keeping part of an
// identifier, and no error reaches the caller.
void CopyId(CPdfArray* pIds, unsigned nIndex, CPdfIndirectObject* pResolver, CPdfByteVector* pId)
{
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (pIds->GetString(nIndex, &pData, &nLength, pResolver) == PDF_OK && pId->Append(
            reinterpret_cast<const unsigned char*>(pData), nLength) != PDF_OK)
        pId->Clear();
}

}  // namespace

// There are three outcomes: a stored array is copied, an encrypted file without one keeps both
// identifiers empty, and otherwise one identifier is generated and used for both. An array holding
// a single string fills the first, leaves the second empty and still gives PDF_OK.
int CPdfDocument::LoadDocumentIds()
{
    m_firstId.Clear();
    m_secondId.Clear();
    CPdfDictionary* pTrailer = GetTrailer();
    if (pTrailer) {
        // The identifiers are taken as stored: they are never encrypted.
        CPdfIndirectObject resolver(this);
        resolver.SetNoDecryption(true);
        CPdfArray* pIds = nullptr;
        if (pTrailer->GetArray("ID", &pIds, &resolver) == PDF_OK) {
            pIds->Retain();
            // The elements get a resolver of their own, so resolving an indirect string does not
            // reuse the one through which the array was obtained.
            CPdfIndirectObject element(this);
            element.SetNoDecryption(true);
            CopyId(pIds, 0, &element, &m_firstId);
            CopyId(pIds, 1, &element, &m_secondId);
            pIds->Release();
            return PDF_OK;
        }
        // An encrypted file must not be given an invented identifier: the standard security
        // handler can mix the first one into the key, so a made-up value would lead to a wrong
        // key.
        if (pTrailer->Find("Encrypt"))
            return PDF_OK;
    }
    if (!m_pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    int status = m_pResources->GenerateDocId(this, &m_firstId);
    if (status == PDF_OK)
        status = m_secondId.Append(m_firstId.Data(), m_firstId.Size());
    // The second append may fail after the first identifier was filled; clearing both means
    // callers do not see half a pair.
    if (status != PDF_OK) {
        m_firstId.Clear();
        m_secondId.Clear();
    }
    return status;
}

// Both masks start with every bit set and are only ever narrowed by AND, so a later source can
// take a permission away but cannot give one back. With no edit-state cache file, for example, a
// mask of 0x1FF ends as 0x140.
int CPdfDocument::ComputePermissions()
{
    m_nPermissions = ~0ull;
    m_nFullAccessPermissions = ~0ull;
    if (m_pSecurity) {
        m_nPermissions &= m_pSecurity->GetPermissions();
        m_nFullAccessPermissions &= m_pSecurity->GetFullAccessMask();
    }
    // This has to come before the masks below, because it is what creates the permission handlers
    // and the form they are read from.
    int status = m_nSignatureState == 0 ? LoadSignatureState() : PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    // Certification and usage rights, then signed fields, limit what may change.
    if (m_pPermissionHandlers) {
        uint64_t nPermsMask = m_pPermissionHandlers->GetPermissions();
        m_nPermissions &= nPermsMask;
        m_nFullAccessPermissions &= nPermsMask;
    }
    if (m_pForm) {
        uint64_t nFormMask = m_pForm->GetPermissions();
        m_nPermissions &= nFormMask;
        m_nFullAccessPermissions &= nFormMask;
    }
    // Edits that cannot be kept are not offered.
    if (!pUpdate->HasCacheFile()) {
        m_nPermissions &= kReadOnlyPermissions;
        m_nFullAccessPermissions &= kReadOnlyPermissions;
    }
    return PDF_OK;
}

// The form stays in m_pForm even when its reload fails, so a later call returns PDF_OK without
// trying again. Registration takes place in either case, and a reload error takes precedence over
// a registration error.
int CPdfDocument::LoadForm()
{
    if (m_pForm)
        return PDF_OK;
    m_pForm = new (std::nothrow) CPdfForm(this);
    if (!m_pForm)
        return PDF_ERR_NO_MEMORY;
    int status = m_pForm->Reload();
    int nRegistered = RegisterPart(m_pForm);
    return status != PDF_OK ? status : nRegistered;
}

namespace {

// One value of the /JavaScript tree as an action: queued when it has script text, skipped
// without; anything but a JavaScript action is -999.
int QueueDocumentScript(CPdfDocument* pDocument, CPdfObject* pValue, CPdfJSEventQueue* pQueue)
{
    // Declared at function scope because pValue may point into the object loaded here until the
    // action has been created.
    CPdfIndirectObject object(pDocument);
    // An array gives -999, while a null value or another wrong type, such as a number, gives -996
    // below.
    if (pValue && pValue->GetType() == PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY) {
        int nNumber = 0, nGeneration = 0;
        if (!pValue || pValue->GetType() != PDF_TYPE_REFERENCE)
            return PDF_ERR_WRONG_TYPE;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        int status = pDocument->LoadObject(nNumber, nGeneration, &object);
        if (status != PDF_OK)
            return status;
        // Only one reference is followed: if it leads to anything but a dictionary, another
        // reference included, the result is -999.
        pValue = object.GetObject();
        if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_INVALID;
    }
    CPdfAction* pAction = nullptr;
    int status = CPdfAction::Create(pDocument, static_cast<CPdfDictionary*>(pValue), &pAction);
    if (status != PDF_OK)
        return status;
    if (pAction->GetType() != PDF_ACTION_JAVASCRIPT)
        status = PDF_ERR_INVALID;
    // The whole text: a script may hold a NUL unit.
    else if (static_cast<CPdfActionJS*>(pAction)->GetScript().Length() != 0)
        status = pQueue->DocOpen(static_cast<CPdfActionJS*>(pAction)->GetScript());
    // Reached on success and on failure alike, so the action is freed whichever branch was taken
    // above.
    delete pAction;
    return status;
}

}  // namespace

// A document without a names dictionary or script tree is a success with nothing queued. The first
// bad entry ends the walk, but scripts before it stay queued: if the second of three is not
// JavaScript, the first is queued, the third is not reached and -999 is returned.
int CPdfDocument::RunDocumentScripts(CPdfJSEventQueue* pQueue)
{
    int status = LoadCatalog();
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pCatalog = m_pCatalog->GetDictionary();
    // Each level has its own resolver, and both live until the walk ends because the tree is read
    // through pRoot.
    CPdfIndirectObject namesResolver(this);
    CPdfIndirectObject treeResolver(this);
    CPdfDictionary* pNames = nullptr;
    CPdfDictionary* pRoot = nullptr;
    if (!pCatalog || pCatalog->GetDictionary("Names", &pNames, &namesResolver) != PDF_OK ||
        pNames->GetDictionary("JavaScript", &pRoot, &treeResolver) != PDF_OK)
        return PDF_OK;
    CPdfNameTree tree(this, pRoot);
    CPdfNameTreeIterator it(&tree);
    for (status = it.LoadNode(); status == PDF_OK && !it.IsEnd(); status = it.Next()) {
        // A failure must return from inside the body, since the loop's Next call would overwrite
        // status.
        status = QueueDocumentScript(this, it.GetValue(), pQueue);
        if (status != PDF_OK)
            return status;
    }
    return status;
}

// This does not load the form; until LoadForm has run, the answer is false.
bool CPdfDocument::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    return m_pForm && m_pForm->IsFieldLocked(fullName);
}

void CPdfDocument::ReleaseForm()
{
    if (!m_pForm)
        return;
    // Detach needs the form while this reference still holds it, so it precedes Release. Clearing
    // the member then makes a repeated call harmless and lets LoadForm build a new form.
    m_pForm->Detach();
    m_pForm->Release();
    m_pForm = nullptr;
}

// As in LoadForm, the object is kept after a failed reload, so ComputePermissions still applies
// its mask.
int CPdfDocument::LoadPermissionHandlers()
{
    if (m_pPermissionHandlers)
        return PDF_OK;
    m_pPermissionHandlers = new (std::nothrow) CPdfPermissionHandlers(this);
    if (!m_pPermissionHandlers)
        return PDF_ERR_NO_MEMORY;
    int status = m_pPermissionHandlers->Reload();
    int nRegistered = RegisterPart(m_pPermissionHandlers);
    return status != PDF_OK ? status : nRegistered;
}

int CPdfDocument::CreateSignatureCache()
{
    if (m_pSignatureCache)
        return PDF_OK;
    m_pSignatureCache = new (std::nothrow) CPdfSignatureCache(this);
    return m_pSignatureCache ? PDF_OK : PDF_ERR_NO_MEMORY;
}

void CPdfDocument::ReleaseSignatures()
{
    if (m_pPermissionHandlers)
        m_pPermissionHandlers->Release();
    m_pPermissionHandlers = nullptr;
    if (m_pSignatureCache)
        m_pSignatureCache->Release();
    m_pSignatureCache = nullptr;
    // The overall result was read from the cache just released, so it is dropped with it.
    m_nSignaturesStatus = 0;
}

// The state is 0 while undetermined, 1 without signatures and 2 with at least one. A catalog error
// or lack of memory leaves it at 0, so the next call tries again; other load errors are only
// traced.
int CPdfDocument::LoadSignatureState()
{
    if (m_nSignatureState != 0)
        return PDF_OK;
    int status = LoadCatalog();
    if (status != PDF_OK)
        return status;
    // Broken /Perms or a broken form must not keep the document from opening; each keeps
    // what it loaded, and a signature that did not load counts as invalid.
    status = LoadPermissionHandlers();
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    if (status != PDF_OK)
        PdfTrace("WARNING: permission handlers reload: %d\n", status);
    status = LoadForm();
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    if (status != PDF_OK)
        PdfTrace("WARNING: form reload: %d\n", status);
    m_nSignatureState = 1;
    m_bCertifyAllowed = true;
    if (m_pSignatureCache && m_pSignatureCache->GetCount() > 0) {
        m_nSignatureState = 2;
        // A certification must come first: after an approval or another certification a new
        // one would void what was signed. A signature of no known type (its dictionary did not
        // load) may be either.
        if (m_pSignatureCache->FindByType(PDF_SIGTYPE_CERTIFICATION) ||
            m_pSignatureCache->FindByType(PDF_SIGTYPE_APPROVAL) || m_pSignatureCache->FindByType(0))
            m_bCertifyAllowed = false;
    }
    return PDF_OK;
}

// An unsigned document returns PDF_OK without touching the stored result. For a signed one the
// overall status is taken over even when VerifyAll reports an error.
int CPdfDocument::VerifyAllSignatures(bool bReset, CPdfProgressListener* pProgress, CPdfCancellationSignal* pCancel)
{
    int status = m_nSignatureState == 0 ? LoadSignatureState() : PDF_OK;
    if (status != PDF_OK || m_nSignatureState != 2)
        return status;
    status = m_pSignatureCache->VerifyAll(bReset, pCancel, pProgress);
    m_nSignaturesStatus = m_pSignatureCache->GetOverallStatus();
    return status;
}

// Builds the transform on first need and hands out the same pointer afterwards. Null means there
// are no resources or the build failed; a failure is remembered, so the profile is not loaded
// again until DeleteCMYKTransform resets the flag.
void* CPdfDocument::GetCMYKTransform()
{
    if (m_pCMYKTransform || !m_pResources || m_bCMYKFailed)
        return m_pCMYKTransform;
    Lock();
    // Checked again under the lock, as another thread may have built the transform or failed while
    // this one waited.
    if (!m_pCMYKTransform && !m_bCMYKFailed) {
        void* pProfile = nullptr;
        if (m_pResources->LoadSystemCMYKProfile(&pProfile) != PDF_OK || !pProfile) {
            m_bCMYKFailed = true;
        } else {
            cmsHPROFILE hSRGB = cmsCreate_sRGBProfile();
            // Pixels go from four 8-bit components to three. The flag turns off the one-pixel
            // cache of lcms, so callers sharing the transform do not share that state.
            cmsHTRANSFORM hTransform = hSRGB ? cmsCreateTransform(pProfile, TYPE_CMYK_8, hSRGB, TYPE_RGB_8,
                                                                  INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                                             : nullptr;
            // An lcms transform does not need its profiles once created, so both are closed here
            // whether or not creation worked.
            cmsCloseProfile(pProfile);
            if (hSRGB)
                cmsCloseProfile(hSRGB);
            m_pCMYKTransform = hTransform;
            m_bCMYKFailed = !hTransform;
        }
    }
    Unlock();
    return m_pCMYKTransform;
}

// Pointers handed out earlier by GetCMYKTransform are dead after this call. No lock is taken, so
// the caller must make sure nobody is still using them.
void CPdfDocument::DeleteCMYKTransform()
{
    if (m_pCMYKTransform)
        cmsDeleteTransform(m_pCMYKTransform);
    m_pCMYKTransform = nullptr;
    m_bCMYKFailed = false;
}

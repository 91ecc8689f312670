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

#include <lcms2.h>
#include <new>
#include <string.h>

namespace {

// Without an edit-state cache file edits cannot be kept: only these operations remain.
const uint64_t kReadOnlyPermissions = 0x7802140;

void CopyId(CPdfArray* pIds, unsigned nIndex, CPdfIndirectObject* pResolver, CPdfByteVector* pId)
{
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (pIds->GetString(nIndex, &pData, &nLength, pResolver) == PDF_OK && pId->Append(
            reinterpret_cast<const unsigned char*>(pData), nLength) != PDF_OK)
        pId->Clear();
}

}  // namespace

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
            CPdfIndirectObject element(this);
            element.SetNoDecryption(true);
            CopyId(pIds, 0, &element, &m_firstId);
            CopyId(pIds, 1, &element, &m_secondId);
            pIds->Release();
            return PDF_OK;
        }
        if (pTrailer->Find("Encrypt"))
            return PDF_OK;
    }
    if (!m_pResources)
        return PDF_ERR_NOT_IMPLEMENTED;
    int status = m_pResources->GenerateDocId(this, &m_firstId);
    if (status == PDF_OK)
        status = m_secondId.Append(m_firstId.Data(), m_firstId.Size());
    if (status != PDF_OK) {
        m_firstId.Clear();
        m_secondId.Clear();
    }
    return status;
}

int CPdfDocument::ComputePermissions()
{
    m_nPermissions = ~0ull;
    m_nFullAccessPermissions = ~0ull;
    if (m_pSecurity) {
        m_nPermissions &= m_pSecurity->GetPermissions();
        m_nFullAccessPermissions &= m_pSecurity->GetFullAccessMask();
    }
    int status = m_nSignatureState == 0 ? LoadSignatureState() : PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    // Signed fields limit what may change.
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

namespace {

// Field trees deeper than this are malformed.
const unsigned kMaxFieldDepth = 64;

struct SFieldWalk {
    CPdfDocument* pDocument;
    CPdfSet<int, CPdfIntOrder> visited;
    bool bSigned = false;
};

bool IsSignatureType(CPdfDictionary* pField, bool bInherited)
{
    const char* pType = nullptr;
    if (pField->GetName("FT", &pType) != PDF_OK)
        return bInherited;
    return strcmp(pType, "Sig") == 0;
}

// Walks the fields of an array of field references; unreadable entries are skipped.
void WalkFields(SFieldWalk* pWalk, CPdfArray* pFields, bool bSignatureType, unsigned nDepth)
{
    if (nDepth >= kMaxFieldDepth)
        return;
    for (CPdfArray::Node* pNode = pFields->Head(); pNode && !pWalk->bSigned; pNode = pNode->next) {
        int nNumber = 0, nGeneration = 0;
        CPdfDictionaryHolder field;
        if (pFields->GetNodeReference(pNode, &nNumber, &nGeneration) != PDF_OK || pWalk->visited.Find(nNumber) ||
            pWalk->visited.Insert(nNumber) != PDF_OK ||
            PdfLoadDictionary(pWalk->pDocument, nNumber, nGeneration, field.Out()) != PDF_OK)
            continue;
        bool bSignature = IsSignatureType(field.Get(), bSignatureType);
        CPdfObject* pValue = field.Get()->Find("V");
        if (bSignature && pValue) {
            pWalk->bSigned = true;
            return;
        }
        CPdfIndirectObject resolver(pWalk->pDocument);
        CPdfArray* pKids = nullptr;
        if (field.Get()->GetArray("Kids", &pKids, &resolver) == PDF_OK)
            WalkFields(pWalk, pKids, bSignature, nDepth + 1);
    }
}

}  // namespace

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
    CPdfIndirectObject object(pDocument);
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
    delete pAction;
    return status;
}

}  // namespace

int CPdfDocument::RunDocumentScripts(CPdfJSEventQueue* pQueue)
{
    int status = LoadCatalog();
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pCatalog = m_pCatalog->GetDictionary();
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
        status = QueueDocumentScript(this, it.GetValue(), pQueue);
        if (status != PDF_OK)
            return status;
    }
    return status;
}

bool CPdfDocument::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    return m_pForm && m_pForm->IsFieldLocked(fullName);
}

void CPdfDocument::ReleaseForm()
{
    if (!m_pForm)
        return;
    m_pForm->Detach();
    m_pForm->Release();
    m_pForm = nullptr;
}

int CPdfDocument::LoadSignatureState()
{
    if (m_nSignatureState != 0)
        return PDF_OK;
    int status = LoadCatalog();
    if (status != PDF_OK)
        return status;
    // A broken form must not keep the document from opening; it keeps what it loaded.
    status = LoadForm();
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    if (status != PDF_OK)
        PdfTrace("WARNING: form reload: %d\n", status);
    m_nSignatureState = 1;
    m_bCertifyAllowed = true;
    CPdfDictionary* pCatalog = m_pCatalog->GetDictionary();
    CPdfIndirectObject formResolver(this);
    CPdfIndirectObject fieldsResolver(this);
    CPdfDictionary* pForm = nullptr;
    CPdfArray* pFields = nullptr;
    if (!pCatalog || pCatalog->GetDictionary("AcroForm", &pForm, &formResolver) != PDF_OK ||
        pForm->GetArray("Fields", &pFields, &fieldsResolver) != PDF_OK)
        return PDF_OK;
    SFieldWalk walk;
    walk.pDocument = this;
    WalkFields(&walk, pFields, false, 0);
    // Any signature present, certifying or not, rules out certifying afterwards.
    if (walk.bSigned) {
        m_nSignatureState = 2;
        m_bCertifyAllowed = false;
    }
    return PDF_OK;
}

void* CPdfDocument::GetCMYKTransform()
{
    if (m_pCMYKTransform || !m_pResources || m_bCMYKFailed)
        return m_pCMYKTransform;
    Lock();
    if (!m_pCMYKTransform && !m_bCMYKFailed) {
        void* pProfile = nullptr;
        if (m_pResources->LoadSystemCMYKProfile(&pProfile) != PDF_OK || !pProfile) {
            m_bCMYKFailed = true;
        } else {
            cmsHPROFILE hSRGB = cmsCreate_sRGBProfile();
            cmsHTRANSFORM hTransform = hSRGB ? cmsCreateTransform(pProfile, TYPE_CMYK_8, hSRGB, TYPE_RGB_8,
                                                                  INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                                             : nullptr;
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

void CPdfDocument::DeleteCMYKTransform()
{
    if (m_pCMYKTransform)
        cmsDeleteTransform(m_pCMYKTransform);
    m_pCMYKTransform = nullptr;
    m_bCMYKFailed = false;
}

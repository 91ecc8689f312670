// Document-wide answers: identifiers, permissions and the shared CMYK transform.

#include "core/PdfDocument.h"
#include "filters/PdfSecurityHandler.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfResourceManager.h"

#include <lcms2.h>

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
    // Documents do not keep edits yet (no edit-state cache file): what a read-only document
    // allows. Encryption, signature and form-field restrictions only narrow this further.
    m_nPermissions = kReadOnlyPermissions;
    m_nFullAccessPermissions = kReadOnlyPermissions;
    if (m_pSecurity) {
        m_nPermissions &= m_pSecurity->GetPermissions();
        m_nFullAccessPermissions &= m_pSecurity->GetFullAccessMask();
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

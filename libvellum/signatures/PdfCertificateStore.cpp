#include "signatures/PdfCertificateStore.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfDateTime.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "signatures/PdfAsnText.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfCertificateExtension.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctype.h>
#include <pthread.h>
#include <string.h>

#include <initializer_list>

namespace {

pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
CPdfCertificateStore* s_pStore = nullptr;
int s_nPurposeId = -1;

pthread_once_t s_methodOnce = PTHREAD_ONCE_INIT;
X509_LOOKUP_METHOD* s_pMethod = nullptr;

const int kSigningPurpose = 10;

bool IsCancelled(CPdfCancellationSignal* pCancel)
{
    return pCancel && pCancel->IsCancelled();
}

// The store's own copy of what was just added to it (a copy that was there already when the
// same object came twice), or null.
X509* StoredCertificate(X509_STORE* pStore, const X509* pCert)
{
    STACK_OF(X509_OBJECT)* pObjects = X509_STORE_get0_objects(pStore);
    for (int i = 0; i < sk_X509_OBJECT_num(pObjects); ++i) {
        X509* pStored = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(pObjects, i));
        if (pStored && X509_cmp(pStored, pCert) == 0)
            return pStored;
    }
    return nullptr;
}

X509_CRL* StoredCRL(X509_STORE* pStore, const X509_CRL* pCrl)
{
    STACK_OF(X509_OBJECT)* pObjects = X509_STORE_get0_objects(pStore);
    for (int i = 0; i < sk_X509_OBJECT_num(pObjects); ++i) {
        X509_CRL* pStored = X509_OBJECT_get0_X509_CRL(sk_X509_OBJECT_value(pObjects, i));
        if (pStored && X509_CRL_match(pStored, pCrl) == 0)
            return pStored;
    }
    return nullptr;
}

// The answer names an object the store holds. The library takes its own reference from the
// answer and never frees the one that setting it took, so that one is given back here;
// otherwise every lookup would leak what it found.
int SetResult(X509_OBJECT* pResult, X509* pStored)
{
    if (!X509_OBJECT_set1_X509(pResult, pStored))
        return 0;
    X509_free(pStored);
    return 1;
}

int SetResult(X509_OBJECT* pResult, X509_CRL* pStored)
{
    if (!X509_OBJECT_set1_X509_CRL(pResult, pStored))
        return 0;
    X509_CRL_free(pStored);
    return 1;
}

// Trust settings on a certificate the store returned: e-mail, time-stamp and any-purpose trust
// (the last one is what checks for any purpose ask), trusted or rejected. A certificate the
// store does not trust is rejected only when it could end a chain (self-signed): one issued by
// another stays without settings, so that it links a signer to a trusted root as an
// intermediate, and a chain that stops at it lacks its issuer.
bool AddTrustSettings(X509* pX509, bool bTrusted)
{
    if (!bTrusted && X509_self_signed(pX509, 0) == 0)
        return true;
    for (int nNid : {NID_email_protect, NID_time_stamp, NID_anyExtendedKeyUsage}) {
        const ASN1_OBJECT* pObject = OBJ_nid2obj(nNid);
        if (!pObject)
            return false;
        if (!(bTrusted ? X509_add1_trust_object(pX509, pObject) : X509_add1_reject_object(pX509, pObject)))
            return false;
    }
    return true;
}

int LookupCertificate(X509_LOOKUP* pLookup, const X509_NAME* pName, X509_OBJECT* pResult,
                      CPdfCertificateStore* pStore, CPdfCancellationSignal* pCancel)
{
    X509_NAME* pCopy = X509_NAME_dup(pName);
    if (!pCopy)
        return 0;
    CPdfCertificateName name(pCopy);
    CPdfCertificateImpl* pCert = CreateCertificate();
    if (!pCert)
        return 0;
    int nFound = 0;
    int status = pStore->FindBySubject(name, pCert, pCancel);
    X509* pX509 = pCert->GetX509();
    if (status != PDF_OK) {
        PdfTrace("Lookup CERT: Error returned by FindCertificateBySubject=%d\n", status);
    } else if (!pX509) {
        // Not found.
    } else if (!AddTrustSettings(pX509, pCert->IsTrusted())) {
        PdfTrace("Lookup CERT: Could not add trust settings \n");
    } else if (!X509_STORE_add_cert(X509_LOOKUP_get_store(pLookup), pX509)) {
        PdfTrace("Lookup CERT: Could not add certificate to cache \n");
    } else if (X509* pStored = StoredCertificate(X509_LOOKUP_get_store(pLookup), pX509)) {
        nFound = SetResult(pResult, pStored);
    }
    pCert->Release();
    return nFound;
}

// The certificate whose CRL is looked for may send the device to the URIs it names only when
// its signature is genuine: the library checks revocation before it checks signatures.
bool SignedByNextInChain(X509_STORE_CTX* pContext, X509* pCert)
{
    STACK_OF(X509)* pChain = X509_STORE_CTX_get0_chain(pContext);
    int nCount = pChain ? sk_X509_num(pChain) : 0;
    for (int i = 0; i < nCount; ++i) {
        if (sk_X509_value(pChain, i) != pCert)
            continue;
        X509* pIssuer = i + 1 < nCount ? sk_X509_value(pChain, i + 1) : pCert;
        EVP_PKEY* pKey = X509_get0_pubkey(pIssuer);
        return pKey && X509_verify(pCert, pKey) == 1;
    }
    return false;
}

bool IsFetchableUri(const CPdfStringBuffer& uri)
{
    static const char* const kSchemes[] = {"http://", "https://", "ldap://"};
    for (const char* pScheme : kSchemes) {
        unsigned n = static_cast<unsigned>(strlen(pScheme));
        if (uri.Length() < n)
            continue;
        unsigned i = 0;
        while (i < n && uri.CStr()[i] < 0x80 && tolower(uri.CStr()[i]) == pScheme[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// One URI of a distribution point: the CRL fetched and added to the store; the store's CRL, or
// null when none was added.
X509_CRL* FetchCRL(X509_LOOKUP* pLookup, const CPdfStringBuffer& uri, CPdfCertificateStore* pStore,
                   CPdfCancellationSignal* pCancel)
{
    CPdfByteVector der;
    int status = pStore->GetCRLByUri(uri, der, pCancel);
    if (status != PDF_OK) {
        PdfTrace("Lookup CRL: Error during CRL lookup = %d\n", status);
        return nullptr;
    }
    const unsigned char* p = der.Data();
    X509_CRL* pCrl = der.Size() > 0 ? d2i_X509_CRL(nullptr, &p, static_cast<long>(der.Size())) : nullptr;
    if (!pCrl) {
        PdfTrace("Lookup CRL: Could not convert DER to internal\n");
        return nullptr;
    }
    X509_STORE* pX509Store = X509_LOOKUP_get_store(pLookup);
    X509_CRL* pStored = nullptr;
    if (!X509_STORE_add_crl(pX509Store, pCrl))
        PdfTrace("Lookup CERT: Could not add CRL to cache \n");
    else
        pStored = StoredCRL(pX509Store, pCrl);
    X509_CRL_free(pCrl);
    return pStored;
}

int LookupCRL(X509_LOOKUP* pLookup, const X509_NAME* pName, X509_OBJECT* pResult, CPdfCertificateStore* pStore,
              SPdfLookupData* pData)
{
    X509* pCert = pData && pData->pContext ? X509_STORE_CTX_get_current_cert(pData->pContext) : nullptr;
    if (!pCert || X509_NAME_cmp(X509_get_issuer_name(pCert), pName) != 0) {
        PdfTrace("Lookup CRL: name mismatch\n");
        return 0;
    }
    if (!SignedByNextInChain(pData->pContext, pCert)) {
        PdfTrace("Lookup CRL: certificate signature not verified, distribution points not used\n");
        return 0;
    }
    CPdfCancellationSignal* pCancel = pData->pCancel;
    STACK_OF(DIST_POINT)* pPoints =
        static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(pCert, NID_crl_distribution_points, nullptr, nullptr));
    X509_CRL* pLast = nullptr;
    int nAsked = 0;
    CPdfStringBuffer uri;
    for (int i = 0; i < sk_DIST_POINT_num(pPoints) && !IsCancelled(pCancel); ++i) {
        DIST_POINT_NAME* pPointName = sk_DIST_POINT_value(pPoints, i)->distpoint;
        if (!pPointName)
            continue;
        if (pPointName->type != 0) {
            PdfTrace("Lookup CRL: Relative names are not supprted\n");
            continue;
        }
        GENERAL_NAMES* pNames = pPointName->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(pNames) && !IsCancelled(pCancel); ++j) {
            const GENERAL_NAME* pGeneral = sk_GENERAL_NAME_value(pNames, j);
            if (pGeneral->type != GEN_URI) {
                PdfTrace("Lookup CRL: General name type %d not supported\n", pGeneral->type);
            } else if (GeneralNameToText(pGeneral, uri) != PDF_OK) {
                PdfTrace("Lookup CRL: Could not get the dist point name\n");
            } else if (!IsFetchableUri(uri)) {
                PdfTrace("Lookup CRL: URI scheme not supported\n");
            } else if (nAsked >= kMaxCRLUrisPerLookup) {
                PdfTrace("Lookup CRL: more than %d URIs, the rest not used\n", kMaxCRLUrisPerLookup);
            } else {
                ++nAsked;
                if (X509_CRL* pStored = FetchCRL(pLookup, uri, pStore, pCancel))
                    pLast = pStored;
            }
        }
    }
    sk_DIST_POINT_pop_free(pPoints, DIST_POINT_free);
    // Set once: setting the answer again would free what the first setting held.
    return pLast ? SetResult(pResult, pLast) : 0;
}

int CertificateLookupBySubject(X509_LOOKUP* pLookup, X509_LOOKUP_TYPE nType, const X509_NAME* pName,
                               X509_OBJECT* pResult)
{
    CPdfCertificateStore* pStore = GetCertificateStore();
    if (!pStore)
        return 0;
    SPdfLookupData* pData = static_cast<SPdfLookupData*>(X509_LOOKUP_get_method_data(pLookup));
    if (nType == X509_LU_X509)
        return LookupCertificate(pLookup, pName, pResult, pStore, pData ? pData->pCancel : nullptr);
    if (nType == X509_LU_CRL)
        return LookupCRL(pLookup, pName, pResult, pStore, pData);
    return 0;
}

void MakeLookupMethod()
{
    s_pMethod = X509_LOOKUP_meth_new("Lookup certificates through platform specific callback interface");
    if (s_pMethod && !X509_LOOKUP_meth_set_get_by_subject(s_pMethod, CertificateLookupBySubject)) {
        X509_LOOKUP_meth_free(s_pMethod);
        s_pMethod = nullptr;
    }
}

} // namespace

int SigningPurposeCheck(const X509_PURPOSE*, const X509* pCert, int bCA)
{
    // Both calls only read the extension data cached when the certificate loaded.
    X509* pMutable = const_cast<X509*>(pCert);
    if (bCA)
        return X509_check_ca(pMutable);
    uint32_t nUsage = X509_get_key_usage(pMutable);
    if (nUsage == UINT32_MAX)
        return 1;
    return (nUsage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) ? 1 : 0;
}

void InitCertificateStore(CPdfCertificateStore* pStore)
{
    pthread_mutex_lock(&s_mutex);
    s_pStore = pStore;
    // Id 10 is free in the library's table up to 3.0; later versions use it themselves.
    int nId = kSigningPurpose;
    if (X509_PURPOSE_get_by_id(nId) != -1) {
        nId = X509_PURPOSE_MAX + 1;
        while (X509_PURPOSE_get_by_id(nId) != -1)
            ++nId;
    }
    if (s_nPurposeId == -1 &&
        X509_PURPOSE_add(nId, X509_TRUST_EMAIL, 0, SigningPurposeCheck, "General signing", "gensign", nullptr))
        s_nPurposeId = nId;
    pthread_mutex_unlock(&s_mutex);
    CreateExtensionObjects();
}

void CleanupCertificateStore()
{
    FreeExtensionObjects();
    pthread_mutex_lock(&s_mutex);
    X509_PURPOSE_cleanup();
    s_nPurposeId = -1;
    s_pStore = nullptr;
    pthread_mutex_unlock(&s_mutex);
}

bool CleanupCertificateStoreOf(CPdfCertificateStore* pStore)
{
    pthread_mutex_lock(&s_mutex);
    bool bInstalled = pStore && s_pStore == pStore;
    if (bInstalled) {
        X509_PURPOSE_cleanup();
        s_nPurposeId = -1;
        s_pStore = nullptr;
    }
    pthread_mutex_unlock(&s_mutex);
    if (bInstalled)
        FreeExtensionObjects();
    return bInstalled;
}

CPdfCertificateStore* GetCertificateStore()
{
    pthread_mutex_lock(&s_mutex);
    CPdfCertificateStore* pStore = s_pStore;
    pthread_mutex_unlock(&s_mutex);
    return pStore;
}

int GetSigningPurposeId()
{
    pthread_mutex_lock(&s_mutex);
    int nId = s_nPurposeId;
    pthread_mutex_unlock(&s_mutex);
    return nId;
}

X509_STORE* CreateVerificationStore(SPdfLookupData* pData, const CPdfDateTime* pTime)
{
    pthread_once(&s_methodOnce, MakeLookupMethod);
    X509_STORE* pStore = X509_STORE_new();
    if (!pStore)
        return nullptr;
    unsigned long nFlags = 0;
    if (pTime && !pTime->IsEmpty()) {
        X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(pStore), static_cast<time_t>(pTime->ToTime()));
        nFlags = X509_V_FLAG_USE_CHECK_TIME;
    }
    X509_LOOKUP* pLookup = s_pMethod ? X509_STORE_add_lookup(pStore, s_pMethod) : nullptr;
    if (!pLookup || (pData && !X509_LOOKUP_set_method_data(pLookup, pData)) ||
        !X509_VERIFY_PARAM_set_flags(X509_STORE_get0_param(pStore), nFlags)) {
        X509_STORE_free(pStore);
        return nullptr;
    }
    return pStore;
}

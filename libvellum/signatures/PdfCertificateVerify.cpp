// Chain verification of a certificate through the crypto library with the engine's own lookup.
#include "signatures/PdfCertificate.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "signatures/PdfCertificateStore.h"
#include "signatures/PdfDocumentSecurityStore.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <new>

namespace {

// Verification error -> certificate status; errors beyond the table are "invalid".
int MapVerifyError(int nError)
{
    static const int kStatus[] = {
        PDF_CERT_VALID,               // 0 ok
        PDF_CERT_INVALID,             // 1 unspecified
        PDF_CERT_ISSUER_PROBLEM,      // 2 unable to get issuer certificate
        PDF_CERT_REVOCATION_UNUSABLE, // 3 unable to get CRL
        PDF_CERT_UNDECODABLE,         // 4 unable to decrypt certificate signature
        PDF_CERT_REVOCATION_UNUSABLE, // 5 unable to decrypt CRL signature
        PDF_CERT_UNDECODABLE,         // 6 unable to decode issuer public key
        PDF_CERT_BAD_SIGNATURE,       // 7 certificate signature failure
        PDF_CERT_REVOCATION_UNUSABLE, // 8 CRL signature failure
        PDF_CERT_OUTSIDE_VALIDITY,    // 9 not yet valid
        PDF_CERT_OUTSIDE_VALIDITY,    // 10 expired
        PDF_CERT_REVOCATION_UNUSABLE, // 11 CRL not yet valid
        PDF_CERT_REVOCATION_UNUSABLE, // 12 CRL expired
        PDF_CERT_UNDECODABLE,         // 13 bad notBefore
        PDF_CERT_UNDECODABLE,         // 14 bad notAfter
        PDF_CERT_REVOCATION_UNUSABLE, // 15 bad CRL lastUpdate
        PDF_CERT_REVOCATION_UNUSABLE, // 16 bad CRL nextUpdate
        PDF_CERT_INVALID,             // 17 out of memory, handled apart
        PDF_CERT_ISSUER_PROBLEM,      // 18 depth-zero self-signed
        PDF_CERT_UNTRUSTED,           // 19 self-signed in chain
        PDF_CERT_ISSUER_PROBLEM,      // 20 unable to get issuer locally
        PDF_CERT_ISSUER_PROBLEM,      // 21 unable to verify leaf signature
        PDF_CERT_ISSUER_PROBLEM,      // 22 chain too long
        PDF_CERT_REVOKED,             // 23 revoked
        PDF_CERT_ISSUER_PROBLEM,      // 24 invalid CA
        PDF_CERT_ISSUER_PROBLEM,      // 25 path length exceeded
        PDF_CERT_WRONG_PURPOSE,       // 26 invalid purpose
        PDF_CERT_UNTRUSTED,           // 27 untrusted
        PDF_CERT_UNTRUSTED,           // 28 rejected
    };
    if (nError < 0 || nError >= static_cast<int>(sizeof(kStatus) / sizeof(kStatus[0])))
        return PDF_CERT_INVALID;
    return kStatus[nError];
}

bool IsRevocationError(int nError)
{
    switch (nError) {
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        return true;
    default:
        return false;
    }
}

// The trust anchor (the chain's top, taken from the store as trusted) is trusted as it is: its
// own revocation is not checked. An intermediate the store trusts becomes the anchor, and the
// list that could revoke it is signed by a certificate beyond the chain.
int SkipAnchorRevocation(int nOk, X509_STORE_CTX* pContext)
{
    if (nOk || !IsRevocationError(X509_STORE_CTX_get_error(pContext)))
        return nOk;
    int nCount = sk_X509_num(X509_STORE_CTX_get0_chain(pContext));
    int nDepth = X509_STORE_CTX_get_error_depth(pContext);
    if (nDepth != nCount - 1 || nDepth < X509_STORE_CTX_get_num_untrusted(pContext))
        return nOk;
    X509_STORE_CTX_set_error(pContext, X509_V_OK);
    return 1;
}

bool IsCancelled(CPdfCancellationSignal* pCancel)
{
    return pCancel && pCancel->IsCancelled();
}

int PurposeId(int nPurpose)
{
    if (nPurpose == PDF_CERT_PURPOSE_SIGNING)
        return GetSigningPurposeId();
    if (nPurpose == PDF_CERT_PURPOSE_TIME_STAMPING)
        return X509_PURPOSE_TIMESTAMP_SIGN;
    return X509_PURPOSE_ANY;
}

// The library's error queue, each entry traced; -1000 when one was an allocation failure.
int DrainErrors()
{
    int status = PDF_OK;
    char text[1000];
    for (unsigned long nError = ERR_get_error(); nError != 0; nError = ERR_get_error()) {
        ERR_error_string_n(nError, text, sizeof(text));
        PdfTrace("OpenSSL Error: %s\n", text);
        if (ERR_GET_REASON(nError) == ERR_R_MALLOC_FAILURE)
            status = PDF_ERR_NO_MEMORY;
    }
    ERR_clear_error();
    return status;
}

} // namespace

int CollectCertificates(CPdfDocumentSecurityStore* pDss, STACK_OF(X509) * pExtra, STACK_OF(X509) * *ppList)
{
    STACK_OF(X509)* pList = sk_X509_new_null();
    if (!pList)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    for (int i = 0; status == PDF_OK && i < sk_X509_num(pExtra); ++i) {
        X509* pCert = sk_X509_value(pExtra, i);
        if (!X509_up_ref(pCert) || !sk_X509_push(pList, pCert)) {
            X509_free(pCert);
            status = PDF_ERR_NO_MEMORY;
        }
    }
    CPdfByteVector bytes;
    for (unsigned i = 0; status == PDF_OK && pDss && i < pDss->GetCerts().Size(); ++i) {
        status = pDss->GetCerts()[i]->GetData(bytes);
        if (status != PDF_OK)
            break;
        const unsigned char* p = bytes.Data();
        X509* pCert = d2i_X509(nullptr, &p, static_cast<long>(bytes.Size()));
        if (!pCert)
            status = PDF_ERR_INVALID;
        else if (!sk_X509_push(pList, pCert)) {
            X509_free(pCert);
            status = PDF_ERR_NO_MEMORY;
        }
    }
    if (status != PDF_OK) {
        sk_X509_pop_free(pList, X509_free);
        return status;
    }
    *ppList = pList;
    return PDF_OK;
}

int CPdfCertificateImpl::Verify(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                                bool bCheckRevocation, CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel)
{
    return VerifyChain(nPurpose, pTime, pAccuracy, bCheckRevocation, pDss, nullptr, nullptr, pCancel);
}

// The certificate's CRL list: the extra CRLs, then the DSS's. A CRL that cannot be had leaves
// no list at all, which never fails the verification.
int CPdfCertificateImpl::CollectCRLs(CPdfDocumentSecurityStore* pDss, STACK_OF(X509_CRL) * pExtra)
{
    m_pCrls = sk_X509_CRL_new_null();
    if (!m_pCrls)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    for (int i = 0; status == PDF_OK && i < sk_X509_CRL_num(pExtra); ++i)
        status = AddCRL(sk_X509_CRL_value(pExtra, i));
    CPdfByteVector bytes;
    for (unsigned i = 0; status == PDF_OK && pDss && i < pDss->GetCRLs().Size(); ++i) {
        status = pDss->GetCRLs()[i]->GetData(bytes);
        const unsigned char* p = bytes.Data();
        X509_CRL* pCrl = status == PDF_OK ? d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.Size())) : nullptr;
        if (!pCrl) {
            status = status == PDF_OK ? PDF_ERR_INVALID : status;
            break;
        }
        status = AddCRL(pCrl);
        X509_CRL_free(pCrl);
    }
    if (status != PDF_OK) {
        sk_X509_CRL_pop_free(m_pCrls, X509_CRL_free);
        m_pCrls = nullptr;
    }
    return status;
}

int CPdfCertificateImpl::VerifyChain(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                                     bool bCheckRevocation, CPdfDocumentSecurityStore* pDss,
                                     STACK_OF(X509) * pExtraCerts, STACK_OF(X509_CRL) * pExtraCrls,
                                     CPdfCancellationSignal* pCancel)
{
    char subject[200] = "";
    if (m_pCert)
        X509_NAME_oneline(X509_get_subject_name(m_pCert), subject, sizeof(subject));
    PdfTrace("Verify certificate with subject: %s\n", subject);
    ResetVerification();
    if (!m_pCert)
        return PDF_ERR_INVALID;
    STACK_OF(X509)* pUntrusted = nullptr;
    int status = CollectCertificates(pDss, pExtraCerts, &pUntrusted);
    if (status != PDF_OK)
        return status;
    CollectCRLs(pDss, pExtraCrls);
    // Without revocation data to check at the signing time, only the present moment can be
    // checked, with CRLs fetched now.
    if (bCheckRevocation && m_pCrls && sk_X509_CRL_num(m_pCrls) == 0) {
        pTime = nullptr;
        pAccuracy = nullptr;
    }
    status = RunVerification(nPurpose, pTime, pAccuracy, bCheckRevocation, pUntrusted, pCancel);
    sk_X509_pop_free(pUntrusted, X509_free);
    return status;
}

int CPdfCertificateImpl::RunVerification(int nPurpose, const CPdfDateTime* pTime,
                                         const SPdfTimeStampAccuracy* pAccuracy, bool bCheckRevocation,
                                         STACK_OF(X509) * pUntrusted, CPdfCancellationSignal* pCancel)
{
    if (IsCancelled(pCancel))
        return PDF_ERR_CANCELLED;
    m_validationTime.SetCurrentTime();
    m_validationTimeStamp.Clear();
    if (pTime) {
        m_validationTime.Assign(*pTime);
        m_validationTimeStamp.Assign(*pTime);
        if (pAccuracy)
            m_validationTime.SubtractAccuracy(pAccuracy->nSeconds, pAccuracy->nMilliseconds, pAccuracy->nMicroseconds);
    }
    X509_STORE_CTX* pContext = X509_STORE_CTX_new();
    SPdfLookupData data = {pCancel, pContext};
    X509_STORE* pStore = pContext ? CreateVerificationStore(&data, &m_validationTime) : nullptr;
    int status = pStore ? PDF_OK : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK && (!X509_STORE_CTX_init(pContext, pStore, m_pCert, pUntrusted) ||
                             !X509_STORE_CTX_set_purpose(pContext, PurposeId(nPurpose))))
        status = PDF_ERR_INVALID;
    if (status == PDF_OK) {
        unsigned long nFlags = X509_VERIFY_PARAM_get_flags(X509_STORE_CTX_get0_param(pContext));
        if (bCheckRevocation) {
            X509_STORE_CTX_set0_crls(pContext, m_pCrls);
            X509_STORE_CTX_set_verify_cb(pContext, SkipAnchorRevocation);
            nFlags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL | X509_V_FLAG_EXTENDED_CRL_SUPPORT;
        }
        X509_STORE_CTX_set_flags(pContext, nFlags);
        int nVerified = X509_verify_cert(pContext);
        if (IsCancelled(pCancel)) {
            status = PDF_ERR_CANCELLED;
        } else {
            PdfTrace(nVerified > 0 ? "Certificate OK\n" : "Certificate Not OK\n");
            if (nVerified <= 0)
                status = DrainErrors();
        }
    }
    if (status == PDF_OK)
        status = CheckChain(pContext);
    int nMapped = status == PDF_OK ? MapVerifyError(X509_STORE_CTX_get_error(pContext)) : PDF_CERT_INVALID;
    if (pContext)
        X509_STORE_CTX_set0_crls(pContext, nullptr);
    if (status == PDF_OK)
        status = CheckLTV(pStore, pUntrusted, nMapped);
    X509_STORE_CTX_free(pContext);
    X509_STORE_free(pStore);
    if (status != PDF_OK && m_nStatus == PDF_CERT_VALID)
        m_nStatus = PDF_CERT_INVALID;
    PdfTrace("End certificate verification\n");
    return status;
}

// The statuses along the chain the verification built.
int CPdfCertificateImpl::CheckChain(X509_STORE_CTX* pContext)
{
    int nError = X509_STORE_CTX_get_error(pContext);
    if (nError == X509_V_ERR_OUT_OF_MEM)
        return PDF_ERR_NO_MEMORY;
    STACK_OF(X509)* pChain = X509_STORE_CTX_get0_chain(pContext);
    if (!pChain)
        return PDF_ERR_INVALID;
    int nMapped = MapVerifyError(nError);
    int nDepth = -1;
    if (nError != X509_V_OK) {
        nDepth = X509_STORE_CTX_get_error_depth(pContext);
        if (nDepth >= sk_X509_num(pChain))
            return PDF_ERR_INVALID;
    }
    m_nStatus = nDepth <= 0 ? nMapped : PDF_CERT_VALID;
    return LinkChain(pChain, nMapped, nDepth);
}

// Every chain member above the certificate becomes the issuer of the one below it.
int CPdfCertificateImpl::LinkChain(STACK_OF(X509) * pChain, int nMapped, int nFailingDepth)
{
    CPdfCertificateImpl* pPrevious = this;
    for (int i = 1; i < sk_X509_num(pChain); ++i) {
        CPdfCertificateImpl* pIssuer = CreateCertificate();
        if (!pIssuer)
            return PDF_ERR_NO_MEMORY;
        int status = pIssuer->LoadX509(sk_X509_value(pChain, i));
        if (status != PDF_OK) {
            pIssuer->Release();
            return status;
        }
        if (nFailingDepth < 0 || i < nFailingDepth)
            pIssuer->SetStatus(PDF_CERT_VALID);
        else if (i == nFailingDepth)
            pIssuer->SetStatus(nMapped);
        pPrevious->SetIssuerCert(pIssuer);
        pIssuer->Release();
        pPrevious = pIssuer;
    }
    return PDF_OK;
}

// LTV: a complete success that needed no CRL and no certificate beyond those the caller gave.
// Lookups put into the store only what they fetched; the CRLs among it join the list.
int CPdfCertificateImpl::CheckLTV(X509_STORE* pStore, STACK_OF(X509) * pUntrusted, int nMapped)
{
    m_bLTV = nMapped == PDF_CERT_VALID;
    STACK_OF(X509_OBJECT)* pObjects = X509_STORE_get0_objects(pStore);
    for (int i = 0; i < sk_X509_OBJECT_num(pObjects); ++i) {
        X509_OBJECT* pObject = sk_X509_OBJECT_value(pObjects, i);
        if (X509_CRL* pCrl = X509_OBJECT_get0_X509_CRL(pObject)) {
            bool bKnown = false;
            for (int j = 0; !bKnown && j < GetCRLCount(); ++j)
                bKnown = X509_CRL_match(sk_X509_CRL_value(m_pCrls, j), pCrl) == 0;
            if (bKnown)
                continue;
            if (AddCRL(pCrl) != PDF_OK)
                return PDF_ERR_NO_MEMORY;
            m_bLTV = false;
        } else if (X509* pCert = X509_OBJECT_get0_X509(pObject)) {
            // An absent list counts as empty: a certificate the store had to give breaks LTV.
            bool bKnown = false;
            for (int j = 0; !bKnown && j < sk_X509_num(pUntrusted); ++j)
                bKnown = X509_cmp(sk_X509_value(pUntrusted, j), pCert) == 0;
            if (!bKnown)
                m_bLTV = false;
        }
    }
    return PDF_OK;
}

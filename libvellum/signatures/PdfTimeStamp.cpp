#include "signatures/PdfTimeStamp.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfAsnText.h"
#include "signatures/PdfCertificateStore.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureValue.h"

#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/rand.h>
#include <openssl/tserr.h>

#include <limits.h>
#include <pthread.h>
#include <string.h>

#include <new>

namespace {

pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
CPdfTimeStampServer* s_pServer = nullptr;

bool IsCancelled(CPdfCancellationSignal* pCancel)
{
    return pCancel && pCancel->IsCancelled();
}

// Reason of the time-stamp library -> status; reasons without a row are "invalid".
int StatusOfReason(int nReason)
{
    switch (nReason) {
    case TS_R_CERTIFICATE_VERIFY_ERROR:
    case TS_R_ESS_SIGNING_CERTIFICATE_ERROR:
    case TS_R_INVALID_SIGNER_CERTIFICATE_PURPOSE:
    case TS_R_PRIVATE_KEY_DOES_NOT_MATCH_CERTIFICATE:
        return PDF_TS_TSA_CERTIFICATE;
    case TS_R_SIGNATURE_FAILURE:
    case TS_R_TS_DATASIGN:
        return PDF_TS_BAD_SIGNATURE;
    case TS_R_MESSAGE_IMPRINT_MISMATCH:
        return PDF_TS_IMPRINT_MISMATCH;
    case TS_R_NONCE_MISMATCH:
    case TS_R_NONCE_NOT_RETURNED:
    case TS_R_NO_CONTENT:
    case TS_R_NO_TIME_STAMP_TOKEN:
    case TS_R_POLICY_MISMATCH:
    case TS_R_PKCS7_TO_TS_TST_INFO_FAILED:
    case TS_R_TOKEN_NOT_PRESENT:
    case TS_R_TOKEN_PRESENT:
        return PDF_TS_TOKEN_MISMATCH;
    case TS_R_TSA_NAME_MISMATCH:
    case TS_R_TSA_UNTRUSTED:
        return PDF_TS_TSA_NAME;
    default:
        return PDF_TS_INVALID;
    }
}

// One part of an accuracy: a negative, oversized or unreadable value is 0, so that it can
// never move a check time forward.
int AccuracyPart(const ASN1_INTEGER* pValue)
{
    int64_t nValue = 0;
    if (!pValue || !ASN1_INTEGER_get_int64(&nValue, pValue) || nValue < 0 || nValue > INT_MAX)
        return 0;
    return static_cast<int>(nValue);
}

// The signing-certificate attributes of the token's signer bind its signature to this chain
// (leaf first).
bool BindsSigningCertificate(PKCS7* pToken, STACK_OF(X509) * pChain)
{
    PKCS7_SIGNER_INFO* pSigner = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(pToken), 0);
    if (!pSigner)
        return false;
    ESS_SIGNING_CERT* pV1 = nullptr;
    ESS_SIGNING_CERT_V2* pV2 = nullptr;
    ASN1_TYPE* pAttribute = PKCS7_get_signed_attribute(pSigner, NID_id_smime_aa_signingCertificate);
    if (pAttribute && pAttribute->type == V_ASN1_SEQUENCE) {
        const unsigned char* p = pAttribute->value.sequence->data;
        pV1 = d2i_ESS_SIGNING_CERT(nullptr, &p, pAttribute->value.sequence->length);
    }
    pAttribute = PKCS7_get_signed_attribute(pSigner, NID_id_smime_aa_signingCertificateV2);
    if (pAttribute && pAttribute->type == V_ASN1_SEQUENCE) {
        const unsigned char* p = pAttribute->value.sequence->data;
        pV2 = d2i_ESS_SIGNING_CERT_V2(nullptr, &p, pAttribute->value.sequence->length);
    }
    bool bBound = (pV1 || pV2) && OSSL_ESS_check_signing_certs(pV1, pV2, pChain, 1) == 1;
    ESS_SIGNING_CERT_free(pV1);
    ESS_SIGNING_CERT_V2_free(pV2);
    return bBound;
}

} // namespace

void SetTimeStampServer(CPdfTimeStampServer* pServer)
{
    pthread_mutex_lock(&s_mutex);
    s_pServer = pServer;
    pthread_mutex_unlock(&s_mutex);
}

bool ClearTimeStampServerOf(CPdfTimeStampServer* pServer)
{
    pthread_mutex_lock(&s_mutex);
    bool bInstalled = pServer && s_pServer == pServer;
    if (bInstalled)
        s_pServer = nullptr;
    pthread_mutex_unlock(&s_mutex);
    return bInstalled;
}

CPdfTimeStampServer* GetTimeStampServer()
{
    pthread_mutex_lock(&s_mutex);
    CPdfTimeStampServer* pServer = s_pServer;
    pthread_mutex_unlock(&s_mutex);
    return pServer;
}

int TimeStampStatusFromErrors(int* pStatus, int* pReason)
{
    int nStatus = PDF_TS_INVALID;
    int nReason = 0;
    char text[1000];
    const char* pData = nullptr;
    int nFlags = 0;
    for (unsigned long nError = ERR_get_error_all(nullptr, nullptr, nullptr, &pData, &nFlags); nError != 0;
         nError = ERR_get_error_all(nullptr, nullptr, nullptr, &pData, &nFlags)) {
        ERR_error_string_n(nError, text, sizeof(text));
        PdfTrace("OpenSSL Error: %s\n", text);
        if (pData && *pData && (nFlags & ERR_TXT_STRING))
            PdfTrace("OpenSSL Error Data: %s\n", pData);
        if (ERR_GET_REASON(nError) == ERR_R_MALLOC_FAILURE) {
            ERR_clear_error();
            return PDF_ERR_NO_MEMORY;
        }
        // Newer libraries queue RSA and provider errors before the time-stamp library's own.
        if (nReason == 0 && ERR_GET_LIB(nError) == ERR_LIB_TS) {
            nReason = ERR_GET_REASON(nError);
            nStatus = StatusOfReason(nReason);
        }
    }
    ERR_clear_error();
    *pStatus = nStatus;
    if (pReason)
        *pReason = nReason;
    return PDF_OK;
}

ASN1_INTEGER* CreateNonce(int nBits)
{
    if (nBits <= 0)
        return nullptr;
    int nBytes = (nBits - 1) / 8 + 1;
    unsigned char bytes[20];
    if (nBytes > static_cast<int>(sizeof(bytes)) || RAND_bytes(bytes, nBytes) != 1)
        return nullptr;
    int nFirst = 0;
    while (nFirst < nBytes && bytes[nFirst] == 0)
        ++nFirst;
    ASN1_INTEGER* pNonce = ASN1_INTEGER_new();
    if (pNonce && !ASN1_STRING_set(pNonce, bytes + nFirst, nBytes - nFirst)) {
        ASN1_INTEGER_free(pNonce);
        return nullptr;
    }
    return pNonce;
}

// ---- The time stamp's information ----

CPdfTimeStamp::~CPdfTimeStamp()
{
    if (m_pTsaCert)
        m_pTsaCert->Release();
}

int64_t CPdfTimeStamp::GetSigningTimeAccuracy() const
{
    return static_cast<int64_t>(m_accuracy.nSeconds) * 1000000 + static_cast<int64_t>(m_accuracy.nMilliseconds) * 1000 +
           m_accuracy.nMicroseconds;
}

void CPdfTimeStamp::Clear()
{
    m_signingTime.Clear();
    m_accuracy = {0, 0, 0};
    m_signerName.Empty();
    if (m_pTsaCert)
        m_pTsaCert->Release();
    m_pTsaCert = nullptr;
    m_nSigningDigest = 0;
    m_nSigningEncrypt = 0;
    ResetStatus();
}

// ---- The implementation ----

CPdfTimeStampImpl* CreateTimeStamp()
{
    return new (std::nothrow) CPdfTimeStampImpl();
}

CPdfTimeStampImpl::~CPdfTimeStampImpl()
{
    PKCS7_free(m_pToken);
}

int CPdfTimeStampImpl::SetData(const unsigned char* pData, unsigned nLength)
{
    m_data.Clear();
    return m_data.Append(pData, nLength);
}

int CPdfTimeStampImpl::SetMessageImprint(const unsigned char* pData, unsigned nLength)
{
    m_imprint.Clear();
    return m_imprint.Append(pData, nLength);
}

void CPdfTimeStampImpl::ResetStatus()
{
    m_nStatus = PDF_TS_NOT_VERIFIED;
    m_nFirstReason = 0;
    if (m_pTsaCert)
        m_pTsaCert->ResetVerification();
}

int CPdfTimeStampImpl::GetEncoded(CPdfByteVector& out)
{
    out.Clear();
    unsigned char* pDer = nullptr;
    int nLength = m_pToken ? i2d_PKCS7(m_pToken, &pDer) : 0;
    if (nLength <= 0)
        return PDF_ERR_INVALID;
    int status = out.Append(pDer, static_cast<unsigned>(nLength));
    OPENSSL_free(pDer);
    return status;
}

int CPdfTimeStampImpl::CreateRequest(TS_REQ** ppRequest)
{
    *ppRequest = nullptr;
    if (m_data.Size() == 0 && m_imprint.Size() == 0)
        return PDF_ERR_WRONG_TYPE;
    CPdfHash digest;
    if (m_data.Size() > 0) {
        digest.SetDigestAlgorithm(m_nImprintAlgorithm);
        int status = digest.Compute(m_data.Data(), static_cast<int>(m_data.Size()));
        if (status != PDF_OK)
            return status;
    } else if (digest.SetData(m_imprint.Data(), static_cast<int>(m_imprint.Size())) != PDF_OK) {
        return PDF_ERR_NO_MEMORY;
    }
    TS_REQ* pRequest = TS_REQ_new();
    TS_MSG_IMPRINT* pImprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* pAlgorithm = X509_ALGOR_new();
    ASN1_OBJECT* pObject = OBJ_nid2obj(DigestFlagToNid(m_nImprintAlgorithm));
    ASN1_INTEGER* pNonce = nullptr;
    int status = PDF_OK;
    if (!pRequest || !pImprint || !pAlgorithm || !TS_REQ_set_version(pRequest, 1) ||
        !TS_REQ_set_cert_req(pRequest, 1) || !pObject ||
        !X509_ALGOR_set0(pAlgorithm, OBJ_dup(pObject), V_ASN1_NULL, nullptr) ||
        !TS_MSG_IMPRINT_set_algo(pImprint, pAlgorithm))
        status = PDF_ERR_NO_MEMORY;
    else if (!TS_MSG_IMPRINT_set_msg(pImprint, digest.Data(), static_cast<int>(digest.Size())))
        status = PDF_ERR_INVALID;
    else if (!TS_REQ_set_msg_imprint(pRequest, pImprint))
        status = PDF_ERR_NO_MEMORY;
    else if (!(pNonce = CreateNonce(64)))
        status = PDF_ERR_INVALID;
    else if (!TS_REQ_set_nonce(pRequest, pNonce))
        status = PDF_ERR_NO_MEMORY;
    ASN1_INTEGER_free(pNonce);
    X509_ALGOR_free(pAlgorithm);
    TS_MSG_IMPRINT_free(pImprint);
    if (status != PDF_OK) {
        TS_REQ_free(pRequest);
        return status;
    }
    *ppRequest = pRequest;
    return PDF_OK;
}

int CPdfTimeStampImpl::Request(const CPdfStringT<unsigned short>& address, CPdfCancellationSignal* pCancel)
{
    CPdfTimeStampServer* pServer = GetTimeStampServer();
    if (!pServer)
        return PDF_ERR_WRONG_TYPE;
    TS_REQ* pRequest = nullptr;
    int status = CreateRequest(&pRequest);
    if (status != PDF_OK)
        return status;
    unsigned char* pDer = nullptr;
    int nDer = i2d_TS_REQ(pRequest, &pDer);
    CPdfByteVector request, response;
    status = nDer > 0 ? request.Append(pDer, static_cast<unsigned>(nDer)) : PDF_ERR_INVALID;
    OPENSSL_free(pDer);
    if (status == PDF_OK)
        status = pServer->RequestTimeStamp(address, request, response, pCancel);
    TS_RESP* pResponse = nullptr;
    if (status == PDF_OK) {
        const unsigned char* p = response.Data();
        pResponse = response.Size() > 0 ? d2i_TS_RESP(nullptr, &p, static_cast<long>(response.Size())) : nullptr;
        if (!pResponse) {
            ERR_clear_error();
            m_nStatus = PDF_TS_TOKEN_MISMATCH;
            status = PDF_ERR_TIMESTAMP;
        }
    }
    if (status == PDF_OK)
        status = ProcessResponse(pRequest, pResponse, pCancel);
    if (status == PDF_OK) {
        PKCS7* pToken = TS_RESP_get_token(pResponse);
        PKCS7_free(m_pToken);
        m_pToken = pToken ? PKCS7_dup(pToken) : nullptr;
        if (!m_pToken)
            status = pToken ? PDF_ERR_NO_MEMORY : PDF_ERR_TIMESTAMP;
    }
    TS_RESP_free(pResponse);
    TS_REQ_free(pRequest);
    return status;
}

int CPdfTimeStampImpl::ProcessResponse(TS_REQ* pRequest, TS_RESP* pResponse, CPdfCancellationSignal* pCancel)
{
    Clear();
    TS_VERIFY_CTX* pContext = TS_REQ_to_TS_VERIFY_CTX(pRequest, nullptr);
    if (!pContext)
        return PDF_ERR_NO_MEMORY;
    TS_VERIFY_CTX_add_flags(pContext, TS_VFY_SIGNATURE);
    SPdfLookupData data = {pCancel, nullptr};
    X509_STORE* pStore = CreateVerificationStore(&data, nullptr);
    if (!pStore) {
        TS_VERIFY_CTX_free(pContext);
        return PDF_ERR_NO_MEMORY;
    }
    TS_VERIFY_CTX_set_store(pContext, pStore);
    // The queue is to tell this check's errors only.
    ERR_clear_error();
    int status = TakeCheckResult(TS_RESP_verify_response(pContext, pResponse), pCancel);
    if (status == PDF_OK && m_nStatus == PDF_TS_VALID) {
        status = ReadTokenInfo(TS_RESP_get_token(pResponse));
        if (status == PDF_OK)
            status = VerifyTSACertificate(nullptr, nullptr, nullptr, pCancel);
    } else if (status != PDF_ERR_CANCELLED) {
        if (ReadTokenInfo(TS_RESP_get_token(pResponse)) == PDF_OK)
            VerifyTSACertificate(nullptr, nullptr, nullptr, pCancel);
        if (status == PDF_OK)
            status = PDF_ERR_TIMESTAMP;
    }
    TS_VERIFY_CTX_free(pContext);
    if (status != PDF_OK && m_nStatus == PDF_TS_VALID)
        m_nStatus = PDF_TS_INVALID;
    return status;
}

int CPdfTimeStampImpl::LoadToken(const unsigned char* pData, long nLength, long* pConsumed)
{
    PKCS7_free(m_pToken);
    m_pToken = nullptr;
    Clear();
    long nConsumed = 0;
    // A failed decoding leaves nothing queued that a later check could take for its own error.
    if (DecodePKCS7Contents(pData, nLength, &m_pToken, &nConsumed) != PDF_OK) {
        ERR_clear_error();
        return PDF_ERR_FORMAT;
    }
    if (pConsumed)
        *pConsumed = nConsumed;
    TS_TST_INFO* pInfo = PKCS7_to_TS_TST_INFO(m_pToken);
    if (!pInfo) {
        ERR_clear_error();
        return PDF_ERR_INVALID;
    }
    const X509_ALGOR* pAlgorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(pInfo));
    m_nImprintAlgorithm = pAlgorithm ? NidToDigestFlag(OBJ_obj2nid(pAlgorithm->algorithm)) : 0;
    TS_TST_INFO_free(pInfo);
    return ReadTokenInfo(m_pToken);
}

int CPdfTimeStampImpl::ReadTokenInfo(PKCS7* pToken)
{
    TS_TST_INFO* pInfo = pToken ? PKCS7_to_TS_TST_INFO(pToken) : nullptr;
    if (!pInfo) {
        ERR_clear_error();
        return PDF_ERR_INVALID;
    }
    int status = PDF_OK;
    if (AsnTimeToDate(TS_TST_INFO_get_time(pInfo), &m_signingTime) == PDF_OK) {
        if (TS_ACCURACY* pAccuracy = TS_TST_INFO_get_accuracy(pInfo))
            m_accuracy = {AccuracyPart(TS_ACCURACY_get_seconds(pAccuracy)),
                          AccuracyPart(TS_ACCURACY_get_millis(pAccuracy)),
                          AccuracyPart(TS_ACCURACY_get_micros(pAccuracy))};
        if (GENERAL_NAME* pName = TS_TST_INFO_get_tsa(pInfo))
            GeneralNameToText(pName, m_signerName);
        int nDigest = 0, nSignatureDigest = 0;
        status = GetPKCS7Algorithms(pToken, 0, &nDigest, &nSignatureDigest, &m_nSigningEncrypt);
        m_nSigningDigest = nDigest;
        // Only the token's own certificates count; a token without its signer has none.
        ERR_set_mark();
        STACK_OF(X509)* pSigners = status == PDF_OK ? PKCS7_get0_signers(pToken, nullptr, 0) : nullptr;
        ERR_pop_to_mark();
        if (X509* pSigner = sk_X509_value(pSigners, 0)) {
            if (m_pTsaCert)
                m_pTsaCert->Release();
            m_pTsaCert = CreateCertificate();
            if (!m_pTsaCert)
                status = PDF_ERR_NO_MEMORY;
            else
                m_pTsaCert->LoadX509(pSigner);
        }
        sk_X509_free(pSigners);
    }
    TS_TST_INFO_free(pInfo);
    return status;
}

int CPdfTimeStampImpl::TakeCheckResult(int nVerified, CPdfCancellationSignal* pCancel)
{
    if (IsCancelled(pCancel)) {
        ERR_clear_error();
        return PDF_ERR_CANCELLED;
    }
    if (nVerified == 1) {
        PdfTrace("Time Stamp OK\n");
        m_nStatus = PDF_TS_VALID;
        return PDF_OK;
    }
    PdfTrace("Time Stamp Not OK\n");
    return TimeStampStatusFromErrors(&m_nStatus, &m_nFirstReason);
}

TS_VERIFY_CTX* CPdfTimeStampImpl::ContextForContent(int nFlags) const
{
    if (m_data.Size() == 0 && m_imprint.Size() == 0)
        return nullptr;
    TS_VERIFY_CTX* pContext = TS_VERIFY_CTX_new();
    if (!pContext)
        return nullptr;
    if (m_data.Size() > 0) {
        BIO* pBio = BIO_new_mem_buf(m_data.Data(), static_cast<int>(m_data.Size()));
        TS_VERIFY_CTX_set_data(pContext, pBio);
        TS_VERIFY_CTX_set_flags(pContext, nFlags | TS_VFY_DATA);
        if (pBio)
            return pContext;
    } else if (unsigned char* pCopy = static_cast<unsigned char*>(OPENSSL_memdup(m_imprint.Data(), m_imprint.Size()))) {
        TS_VERIFY_CTX_set_imprint(pContext, pCopy, static_cast<long>(m_imprint.Size()));
        TS_VERIFY_CTX_set_flags(pContext, nFlags | TS_VFY_IMPRINT);
        return pContext;
    }
    TS_VERIFY_CTX_free(pContext);
    return nullptr;
}

int CPdfTimeStampImpl::VerifyTokenAt(const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                                     CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel)
{
    PdfTrace("Start timestamp token verification\n");
    ResetStatus();
    if (m_data.Size() == 0 && m_imprint.Size() == 0)
        return PDF_ERR_WRONG_TYPE;
    if (!m_pToken)
        return PDF_ERR_INVALID;
    TS_VERIFY_CTX* pContext = ContextForContent(TS_VFY_SIGNATURE | TS_VFY_SIGNER);
    if (!pContext)
        return PDF_ERR_NO_MEMORY;
    CPdfDateTime checkTime;
    if (pTime) {
        checkTime.Assign(*pTime);
        if (pAccuracy)
            checkTime.SubtractAccuracy(pAccuracy->nSeconds, pAccuracy->nMilliseconds, pAccuracy->nMicroseconds);
    }
    SPdfLookupData data = {pCancel, nullptr};
    X509_STORE* pStore = CreateVerificationStore(&data, pTime ? &checkTime : nullptr);
    int status = pStore ? PDF_OK : PDF_ERR_NO_MEMORY;
    if (pStore)
        TS_VERIFY_CTX_set_store(pContext, pStore);
    if (status == PDF_OK && pDss) {
        STACK_OF(X509)* pUntrusted = nullptr;
        status = CollectCertificates(pDss, nullptr, &pUntrusted);
        if (status == PDF_OK)
            TS_VERIFY_CTX_set_certs(pContext, pUntrusted);
    }
    if (status == PDF_OK) {
        ERR_clear_error();
        status = TakeCheckResult(TS_RESP_verify_token(pContext, m_pToken), pCancel);
    }
    if (status == PDF_OK) {
        int nCertificate = VerifyTSACertificate(pTime, pAccuracy, pDss, pCancel);
        if (nCertificate == PDF_ERR_CANCELLED)
            status = nCertificate;
        else if (nCertificate != PDF_OK)
            m_nStatus = PDF_TS_TSA_CERTIFICATE;
    }
    TS_VERIFY_CTX_free(pContext);
    if (status != PDF_OK && m_nStatus == PDF_TS_VALID)
        m_nStatus = PDF_TS_INVALID;
    PdfTrace("End timestamp token verification\n");
    return status;
}

int CPdfTimeStampImpl::VerifyToken(CPdfSignatureCache* pCache, const CPdfHash& hash, CPdfCancellationSignal* pCancel)
{
    // A value checked outside a document has no later time stamps.
    if (!pCache)
        return VerifyTokenAt(nullptr, nullptr, nullptr, pCancel);
    CPdfSignature* pOwn = pCache->FindByHash(hash);
    if (!pOwn)
        return PDF_ERR_INVALID;
    // The walk takes at most as many steps as the cache has signatures.
    CPdfSignature* pLater = pCache->FindNextTimeStamped(pOwn);
    for (unsigned nSteps = 0; pLater && nSteps < pCache->GetCount(); ++nSteps) {
        CPdfDocumentSecurityStore* pDss = nullptr;
        int status = pLater->GetRevisionDSS(&pDss);
        if (status != PDF_OK)
            return status;
        const CPdfTimeStamp* pStamp = pLater->GetValue()->GetTimeStamp();
        status = VerifyTokenAt(&pStamp->GetSigningTime(), &pStamp->GetAccuracy(), pDss, pCancel);
        if (status != PDF_OK || m_nStatus != PDF_TS_TSA_CERTIFICATE)
            return status;
        pLater = pCache->FindNextTimeStamped(pLater);
    }
    return VerifyTokenAt(nullptr, nullptr, nullptr, pCancel);
}

int CPdfTimeStampImpl::VerifyTSACertificate(const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                                            CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel)
{
    // Without its own certificate a token has nothing the engine could check it with.
    if (!m_pTsaCert)
        return PDF_OK;
    int status = m_pTsaCert->Verify(PDF_CERT_PURPOSE_TIME_STAMPING, pTime, pAccuracy, true, pDss, pCancel);
    bool bChainValid = status == PDF_OK && m_pTsaCert->GetChainStatus() == PDF_CERT_VALID;
    if (m_nStatus == PDF_TS_VALID) {
        if (!bChainValid)
            m_nStatus = PDF_TS_TSA_CERTIFICATE;
        return status;
    }
    // Only a failure of the library's own path check can be overruled, and only when the
    // token holds with the certificate the engine verified: on such a failure the library
    // checks neither signature nor imprint.
    if (m_nStatus == PDF_TS_TSA_CERTIFICATE && m_nFirstReason == TS_R_CERTIFICATE_VERIFY_ERROR && bChainValid &&
        HoldsWithVerifiedCertificate())
        m_nStatus = PDF_TS_VALID;
    return status;
}

bool CPdfTimeStampImpl::HoldsWithVerifiedCertificate()
{
    X509* pTsa = m_pTsaCert->GetX509();
    STACK_OF(X509)* pChain = sk_X509_new_null();
    bool bHolds = pTsa && pChain;
    for (CPdfCertificate* p = m_pTsaCert; bHolds && p; p = p->GetIssuerCert())
        bHolds = sk_X509_push(pChain, static_cast<CPdfCertificateImpl*>(p)->GetX509()) > 0;
    STACK_OF(X509)* pSigner = sk_X509_new_null();
    bHolds = bHolds && pSigner && sk_X509_push(pSigner, pTsa) > 0 &&
             PKCS7_verify(m_pToken, pSigner, nullptr, nullptr, nullptr, PKCS7_NOVERIFY | PKCS7_NOINTERN) == 1 &&
             BindsSigningCertificate(m_pToken, pChain);
    sk_X509_free(pSigner);
    sk_X509_free(pChain);
    if (bHolds) {
        TS_VERIFY_CTX* pContext = ContextForContent(TS_VFY_VERSION);
        bHolds = pContext && TS_RESP_verify_token(pContext, m_pToken) == 1;
        TS_VERIFY_CTX_free(pContext);
    }
    ERR_clear_error();
    return bHolds;
}

/*
 * Loads the /Contents of a signature and checks it against the file and its certificates.
 * CreateSignatureValue picks the class by SubFilter and loads the bytes, which sets up the time
 * stamp, the signer certificate and a hash; Verify then runs VerifySignature and, if that call
 * succeeds, VerifyCertificates. Two results are kept apart: the returned int tells whether a check
 * could be carried out, while m_nStatus holds the verdict on the signature. A bad signature thus
 * returns PDF_OK with a failing m_nStatus. The hash made at load time is the key by which the
 * certificate check finds the signature in the cache.
 */
#include "signatures/PdfSignatureValue.h"

#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfTrace.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfByteRangeDigest.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"
#include "signatures/PdfRevocationArchive.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <new>

namespace {

// The PKCS#7 library's reasons of a failed signature check; each is "invalid" unless below.
const int kPkcs7Reasons[] = {117, 144, 116, 118, 152, 130, 100, 119, 101, 149, 150, 120, 121, 131,
                             143, 132, 133, 134, 103, 122, 135, 151, 154, 136, 137, 115, 146, 123,
                             142, 138, 104, 124, 153, 126, 125, 145, 139, 140, 127, 105, 128, 147,
                             148, 141, 129, 106, 107, 108, 109, 110, 111, 112, 113, 114};

// The status of an error of the queue, 0 for one without a row.
int StatusOfError(unsigned long nError)
{
    // Errors of other libraries give 0 and so do not decide the verdict, though
    // DrainSignatureErrors still traces them.
    if (ERR_GET_LIB(nError) != ERR_LIB_PKCS7)
        return 0;
    const int nReason = ERR_GET_REASON(nError);
    bool bKnown = false;
    for (int nKey : kPkcs7Reasons)
        bKnown = bKnown || nKey == nReason;
    if (!bKnown)
        return 0;
    switch (nReason) {
    case PKCS7_R_DIGEST_FAILURE:
        return PDF_SIGVALUE_DIGEST_MISMATCH;
    case PKCS7_R_SIGNATURE_FAILURE:
        return PDF_SIGVALUE_SIGNATURE_FAILURE;
    case PKCS7_R_UNABLE_TO_FIND_CERTIFICATE:
    case PKCS7_R_PRIVATE_KEY_DOES_NOT_MATCH_CERTIFICATE:
    case PKCS7_R_SIGNER_CERTIFICATE_NOT_FOUND:
        return PDF_SIGVALUE_SIGNER_MISMATCH;
    case PKCS7_R_UNSUPPORTED_CIPHER_TYPE:
    case PKCS7_R_UNSUPPORTED_CONTENT_TYPE:
        return PDF_SIGVALUE_NOT_SUPPORTED;
    default:
        return PDF_SIGVALUE_INVALID;
    }
}

// Empties the error queue, tracing each entry; *pStatus gets the first mapped status (3 when
// none mapped). -1000 when an entry reports an allocation failure.
int DrainSignatureErrors(int* pStatus)
{
    int nStatus = 0;
    char text[1000];
    // ERR_get_error removes the oldest entry each time, and the first one with a mapping wins. An
    // RSA padding error followed by PKCS7_R_SIGNATURE_FAILURE first gives 0 and then
    // PDF_SIGVALUE_SIGNATURE_FAILURE, which later entries no longer change. On an allocation
    // failure *pStatus keeps its old value.
    for (unsigned long nError = ERR_get_error(); nError != 0; nError = ERR_get_error()) {
        if (ERR_GET_REASON(nError) == ERR_R_MALLOC_FAILURE) {
            ERR_clear_error();
            return PDF_ERR_NO_MEMORY;
        }
        if (nStatus == 0)
            nStatus = StatusOfError(nError);
        ERR_error_string_n(nError, text, sizeof(text));
        PdfTrace("OpenSSL Error: %s\n", text);
    }
    ERR_clear_error();
    *pStatus = nStatus != 0 ? nStatus : PDF_SIGVALUE_INVALID;
    return PDF_OK;
}

// A digest of the byte ranges of a clone of the file (the document's own file keeps its
// position); *pbOutside tells a range past the end of the file, which is a result, not an error.
int DigestRanges(CPdfFile* pFile, const int* pRanges, unsigned nRanges, int nNid, CPdfCancellationSignal* pCancel,
                 BIO** ppBio, bool* pbOutside)
{
    *ppBio = nullptr;
    *pbOutside = false;
    if (!pFile)
        return PDF_ERR_INVALID;
    CPdfFile* pClone = nullptr;
    int status = pFile->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    status = DigestByteRanges(pClone, pRanges, nRanges, nNid, ppBio, pCancel);
    pClone->Release();
    if (status == PDF_ERR_NOT_FOUND) {
        *pbOutside = true;
        return PDF_OK;
    }
    return status;
}

const ASN1_OBJECT* RevocationArchiveObject()
{
    // Created on the first call and shared by later ones, so callers must not free it.
    static ASN1_OBJECT* s_pObject = OBJ_txt2obj("1.2.840.113583.1.1.8", 1);
    return s_pObject;
}

} // namespace

// ---- The plain value ----

CPdfSignatureValue::~CPdfSignatureValue()
{
    SetTimeStamp(nullptr);
    SetSignerCertificate(nullptr);
}

CPdfTimeStamp* CPdfSignatureValue::GetTimeStamp() const
{
    return m_pTimeStamp;
}

void CPdfSignatureValue::SetTimeStamp(CPdfTimeStampImpl* pStamp)
{
    // Retains the new object before releasing the old one, so setting the stamp that is already
    // held cannot destroy it in between. Null just drops the held one. SetSignerCertificate keeps
    // the same order.
    if (pStamp)
        pStamp->Retain();
    if (m_pTimeStamp)
        m_pTimeStamp->Release();
    m_pTimeStamp = pStamp;
}

void CPdfSignatureValue::SetSignerCertificate(CPdfCertificateImpl* pSigner)
{
    if (pSigner)
        pSigner->Retain();
    if (m_pSigner)
        m_pSigner->Release();
    m_pSigner = pSigner;
}

int CPdfSignatureValue::HashBytes(const unsigned char* pData, long nLength)
{
    // This SHA-1 value identifies the signature for cache lookups; it plays no part in checking
    // the signed bytes, whose digest algorithm comes from the signature itself.
    m_hash.SetDigestAlgorithm(PDF_DIGEST_SHA1);
    return m_hash.Compute(pData, static_cast<int>(nLength));
}

int CPdfSignatureValue::Verify(CPdfFile* pFile, const int* pRanges, unsigned nRanges, CPdfSignatureCache* pCache,
                               CPdfCancellationSignal* pCancel)
{
    ResetStatus();
    // The certificate check also runs when the signature was found bad, since that is a verdict
    // and not a failed call. Only an error return skips it.
    int status = VerifySignature(pFile, pRanges, nRanges, pCache, pCancel);
    return status == PDF_OK ? VerifyCertificates(pCache, pCancel) : status;
}

void CPdfSignatureValue::ResetStatus()
{
    m_nStatus = PDF_SIGVALUE_NOT_VERIFIED;
    // The held objects carry verdicts of their own, which must not survive from an earlier run
    // into a new one.
    if (m_pTimeStamp)
        m_pTimeStamp->ResetStatus();
    if (m_pSigner)
        m_pSigner->ResetVerification();
}

int CPdfSignatureValue::LoadContents(const unsigned char*, long)
{
    Clear();
    return PDF_OK;
}

void CPdfSignatureValue::Clear()
{
    // The time stamp and the certificate are dropped before ResetStatus, so only this object's own
    // status is left to reset.
    m_nContentDigest = m_nSigningDigest = m_nSigningEncrypt = 0;
    SetTimeStamp(nullptr);
    SetSignerCertificate(nullptr);
    ResetStatus();
}

int CPdfSignatureValue::VerifySignature(CPdfFile*, const int*, unsigned, CPdfSignatureCache*, CPdfCancellationSignal*)
{
    ResetStatus();
    // The base class stands for SubFilters without an implementation. Its verdict is "not
    // supported" with a PDF_OK return, so Verify on such a signature completes without an error.
    m_nStatus = PDF_SIGVALUE_NOT_SUPPORTED;
    return PDF_OK;
}

int CPdfSignatureValue::VerifyCertificates(CPdfSignatureCache*, CPdfCancellationSignal*)
{
    return PDF_OK;
}

int CreateSignatureValue(int nSubFilter, const unsigned char* pData, long nLength, CPdfSignatureValue** ppValue)
{
    *ppValue = nullptr;
    // Any SubFilter other than the two named gets the plain base class, so creation succeeds for
    // it too and the verdict is left to VerifySignature.
    CPdfSignatureValue* pValue = nSubFilter == PDF_SUBFILTER_PKCS7_DETACHED ? new (std::nothrow) CPdfSignatureValuePKCS7()
                                 : nSubFilter == PDF_SUBFILTER_RFC3161
                                     ? new (std::nothrow) CPdfSignatureValueRFC3161()
                                     : new (std::nothrow) CPdfSignatureValue();
    if (!pValue)
        return PDF_ERR_NO_MEMORY;
    // On failure the half-loaded object is released and *ppValue stays null; on success the caller
    // takes over the reference.
    int status = pValue->LoadContents(pData, nLength);
    if (status != PDF_OK) {
        pValue->Release();
        return status;
    }
    *ppValue = pValue;
    return PDF_OK;
}

// ---- PKCS#7 ----

CPdfSignatureValuePKCS7::~CPdfSignatureValuePKCS7()
{
    PKCS7_free(m_pPkcs7);
}

void CPdfSignatureValuePKCS7::Clear()
{
    PKCS7_free(m_pPkcs7);
    m_pPkcs7 = nullptr;
}

int CPdfSignatureValuePKCS7::LoadContents(const unsigned char* pData, long nLength)
{
    // This class's Clear frees just the PKCS#7 structure, so the base version is called as well to
    // drop the time stamp, certificate and algorithms of an earlier load.
    Clear();
    CPdfSignatureValue::Clear();
    long nUsed = 0;
    if (DecodePKCS7Contents(pData, nLength, &m_pPkcs7, &nUsed) != PDF_OK) {
        ERR_clear_error();
        return PDF_ERR_FORMAT;
    }
    // Hashes the nUsed bytes the decoder reported rather than all nLength. With 7000 bytes used of
    // a 20000-byte /Contents, the remaining 13000 do not enter the hash.
    int status = HashBytes(pData, nUsed);
    if (status == PDF_OK)
        status = GetPKCS7Algorithms(m_pPkcs7, 0, &m_nContentDigest, &m_nSigningDigest, &m_nSigningEncrypt);
    PKCS7_SIGNER_INFO* pSigner =
        status == PDF_OK ? sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(m_pPkcs7), 0) : nullptr;
    if (status == PDF_OK && !pSigner)
        status = PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    // PKCS7_get_attribute searches the unsigned attributes, where a token over the signature value
    // has to be. A missing attribute or one that is no SEQUENCE means a signature without a time
    // stamp, not an error.
    ASN1_TYPE* pToken = PKCS7_get_attribute(pSigner, NID_id_smime_aa_timeStampToken);
    if (pToken && pToken->type == V_ASN1_SEQUENCE) {
        CPdfTimeStampImpl* pStamp = CreateTimeStamp();
        if (!pStamp)
            return PDF_ERR_NO_MEMORY;
        // SetTimeStamp took a reference of its own, so the one from creation is given back; the
        // object lives on through m_pTimeStamp. The signer certificate below is handed over in the
        // same way.
        SetTimeStamp(pStamp);
        pStamp->Release();
        // The token stamps the signature value itself.
        status = m_pTimeStamp->SetData(ASN1_STRING_get0_data(pSigner->enc_digest),
                                       static_cast<unsigned>(ASN1_STRING_length(pSigner->enc_digest)));
        if (status == PDF_OK)
            status = m_pTimeStamp->LoadToken(pToken->value.sequence->data, pToken->value.sequence->length, nullptr);
        if (status != PDF_OK)
            return status;
    }
    STACK_OF(X509)* pCerts = PKCS7_type_is_signed(m_pPkcs7) ? m_pPkcs7->d.sign->cert : nullptr;
    // The signer info names its certificate by issuer and serial number. If the structure does not
    // carry that certificate, loading fails with PDF_ERR_NOT_FOUND and CreateSignatureValue
    // returns no object.
    X509* pX509 = pCerts ? X509_find_by_issuer_and_serial(pCerts, pSigner->issuer_and_serial->issuer,
                                                         pSigner->issuer_and_serial->serial)
                         : nullptr;
    if (!pX509)
        return PDF_ERR_NOT_FOUND;
    CPdfCertificateImpl* pCert = CreateCertificate();
    if (!pCert)
        return PDF_ERR_NO_MEMORY;
    SetSignerCertificate(pCert);
    pCert->Release();
    return pCert->LoadX509(pX509);
}

int CPdfSignatureValuePKCS7::VerifySignature(CPdfFile* pFile, const int* pRanges, unsigned nRanges,
                                             CPdfSignatureCache* pCache, CPdfCancellationSignal* pCancel)
{
    ResetStatus();
    PdfTrace("Start PKCS7 signing verification\n");
    if (!m_pPkcs7) {
        m_nStatus = PDF_SIGVALUE_SIGNATURE_FAILURE;
        return PDF_OK;
    }
    PKCS7_SIGNER_INFO* pSigner = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(m_pPkcs7), 0);
    int nNid = pSigner ? OBJ_obj2nid(pSigner->digest_alg->algorithm) : NID_undef;
    int status = PDF_OK;
    BIO* pDigest = nullptr;
    bool bOutside = false;
    // An unknown digest leaves pDigest null, so the branches below are passed over and this
    // verdict stands. A structure without a signer ends here too, through NID_undef.
    if (nNid == NID_undef || !EVP_get_digestbynid(nNid))
        m_nStatus = PDF_SIGVALUE_SIGNATURE_FAILURE;
    else
        status = DigestRanges(pFile, pRanges, nRanges, nNid, pCancel, &pDigest, &bOutside);
    if (status == PDF_OK && bOutside) {
        m_nStatus = PDF_SIGVALUE_DIGEST_MISMATCH;
    } else if (status == PDF_OK && pDigest && !GetSignerCertificate()) {
        m_nStatus = PDF_SIGVALUE_SIGNATURE_FAILURE;
    } else if (status == PDF_OK && pDigest) {
        // The queue is to tell this check's errors only.
        ERR_clear_error();
        // Compares the digest in the BIO with the one in the signed attributes, then checks the
        // signature over those attributes with the signer's public key. The reason of a failure is
        // found in the error queue alone, which is why it is drained into m_nStatus.
        if (PKCS7_signatureVerify(pDigest, m_pPkcs7, pSigner, GetSignerCertificate()->GetX509()) == 1) {
            PdfTrace("Signature OK\n");
            m_nStatus = PDF_SIGVALUE_VALID;
        } else {
            PdfTrace("Signature Not OK\n");
            status = DrainSignatureErrors(&m_nStatus);
        }
        // The embedded token stamps the signature value.
        if (status == PDF_OK && m_pTimeStamp) {
            PdfTrace("Start PKCS7 timestamp verification\n");
            // Runs for a bad signature as well. The stamp keeps its own verdict, so an invalid
            // stamp leaves m_nStatus alone; just a failed call matters below.
            status = m_pTimeStamp->VerifyToken(pCache, GetHash(), pCancel);
            if (status == PDF_OK)
                PdfTrace("End PKCS7 timestamp verification\n");
        }
    }
    BIO_free_all(pDigest);
    // A signature may not stay valid when a later step of the check failed to run, for example the
    // time stamp's.
    if (status != PDF_OK && m_nStatus == PDF_SIGVALUE_VALID)
        m_nStatus = PDF_SIGVALUE_INVALID;
    PdfTrace("End PKCS7 signing verification\n");
    return status;
}

int CPdfSignatureValuePKCS7::VerifyCertificates(CPdfSignatureCache* pCache, CPdfCancellationSignal* pCancel)
{
    CPdfCertificateImpl* pSigner = GetSignerCertificate();
    if (!pSigner || !m_pPkcs7)
        return PDF_ERR_INVALID;
    PdfTrace("Start PKCS7 certificate verification\n");
    // The cache entry supplies the document revision and the later signatures, so without one the
    // chain cannot be dated and the call fails.
    CPdfSignature* pOwn = pCache ? pCache->FindByHash(GetHash()) : nullptr;
    if (!pOwn)
        return PDF_ERR_INVALID;
    // The own time stamp dates the check only when it holds, not merely its authority's chain.
    CPdfCertificateImpl* pAuthority = m_pTimeStamp ? m_pTimeStamp->GetTimeStampCertificate() : nullptr;
    // All parts must hold: a stamp, its valid verdict, its authority's certificate and that
    // certificate's valid chain. Otherwise the walk begins at the next time-stamped signature
    // after this one, or at the present moment if there is none.
    bool bOwnTime = m_pTimeStamp && m_pTimeStamp->GetStatus() == PDF_TS_VALID && pAuthority &&
                    pAuthority->GetChainStatus() == PDF_CERT_VALID;
    CPdfSignature* pAt = bOwnTime ? pOwn : pCache->FindNextTimeStamped(pOwn);
    STACK_OF(X509)* pCarried = PKCS7_type_is_signed(m_pPkcs7) ? m_pPkcs7->d.sign->cert : nullptr;
    STACK_OF(X509_CRL)* pArchived = sk_X509_CRL_new_null();
    if (!pArchived)
        return PDF_ERR_NO_MEMORY;
    int status = GetArchivedCRLs(sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(m_pPkcs7), 0), pArchived);
    // A signature without archived CRLs is normal and leaves the list empty; other failures skip
    // the loop.
    if (status == PDF_ERR_NOT_FOUND)
        status = PDF_OK;
    // Each later valid time stamp dates one pass, the present moment the last; the walk takes
    // at most as many steps as the cache has signatures.
    for (unsigned nSteps = 0; status == PDF_OK; ++nSteps) {
        CPdfDocumentSecurityStore* pDss = nullptr;
        CPdfTimeStamp* pStamp = pAt ? pAt->GetValue()->GetTimeStamp() : nullptr;
        if (pAt)
            status = pAt->GetRevisionDSS(&pDss);
        if (status != PDF_OK)
            break;
        // With pAt set, the chain is judged at that stamp's time, with the security store of that
        // revision and the archived CRLs. In the last pass pAt is null: no time, store or archived
        // CRLs are given.
        status = pSigner->VerifyChain(PDF_CERT_PURPOSE_SIGNING, pStamp ? &pStamp->GetSigningTime() : nullptr,
                                      pStamp ? &pStamp->GetAccuracy() : nullptr, true, pDss, pCarried,
                                      pAt ? pArchived : nullptr, pCancel);
        // A chain that is not valid is no error, so the next date gets its turn; the first valid
        // pass ends the walk. With three signatures in the cache, steps 0 and 1 may move on to a
        // later stamp, step 2 computes 3 < 3 and sets pAt to null, and step 3 is the pass for the
        // present moment.
        if (status != PDF_OK || pSigner->GetChainStatus() == PDF_CERT_VALID || !pAt)
            break;
        pAt = nSteps + 1 < pCache->GetCount() ? pCache->FindNextTimeStamped(pAt) : nullptr;
    }
    sk_X509_CRL_pop_free(pArchived, X509_CRL_free);
    PdfTrace("End PKCS7 certificate verification\n");
    return status;
}

int GetArchivedCRLs(PKCS7_SIGNER_INFO* pSigner, STACK_OF(X509_CRL) * pList)
{
    const ASN1_OBJECT* pType = RevocationArchiveObject();
    if (!pType)
        return PDF_ERR_NO_MEMORY;
    bool bTaken = false;
    STACK_OF(X509_ATTRIBUTE)* pAttributes = pSigner ? pSigner->auth_attr : nullptr;
    // sk_X509_ATTRIBUTE_num gives -1 for a null list, so a missing signer or no signed attributes
    // skip the loop and end in PDF_ERR_NOT_FOUND.
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(pAttributes); ++i) {
        X509_ATTRIBUTE* pAttribute = sk_X509_ATTRIBUTE_value(pAttributes, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(pAttribute), pType) != 0)
            continue;
        for (int j = 0; j < X509_ATTRIBUTE_count(pAttribute); ++j) {
            ASN1_TYPE* pValue = X509_ATTRIBUTE_get0_type(pAttribute, j);
            if (!pValue || pValue->type != V_ASN1_SEQUENCE)
                return PDF_ERR_INVALID;
            const unsigned char* p = pValue->value.sequence->data;
            ADBE_REVOCATION_INFO_ARCHIVAL* pArchive =
                d2i_ADBE_REVOCATION_INFO_ARCHIVAL(nullptr, &p, pValue->value.sequence->length);
            if (!pArchive) {
                ERR_clear_error();
                return PDF_ERR_FORMAT;
            }
            int status = PDF_OK;
            for (int k = 0; status == PDF_OK && k < sk_X509_CRL_num(pArchive->crls); ++k) {
                X509_CRL* pCrl = sk_X509_CRL_value(pArchive->crls, k);
                // The list gets its own reference, so the CRL outlives the archive freed below.
                // The caller releases them with sk_X509_CRL_pop_free, also after an error, since
                // CRLs added before it stay in the list.
                if (!X509_CRL_up_ref(pCrl))
                    status = PDF_ERR_NO_MEMORY;
                else if (!sk_X509_CRL_push(pList, pCrl)) {
                    X509_CRL_free(pCrl);
                    status = PDF_ERR_NO_MEMORY;
                } else {
                    bTaken = true;
                }
            }
            ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
            if (status != PDF_OK)
                return status;
        }
    }
    // An archive that is present but holds no CRL counts as not found too.
    return bTaken ? PDF_OK : PDF_ERR_NOT_FOUND;
}

// ---- Document time stamps ----

int CPdfSignatureValueRFC3161::LoadContents(const unsigned char* pData, long nLength)
{
    CPdfSignatureValue::Clear();
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (!pStamp)
        return PDF_ERR_NO_MEMORY;
    SetTimeStamp(pStamp);
    pStamp->Release();
    long nUsed = 0;
    int status = m_pTimeStamp->LoadToken(pData, nLength, &nUsed);
    if (status == PDF_OK)
        status = HashBytes(pData, nUsed);
    // A document time stamp is signed by its authority, so the certificate of the token serves as
    // the signer's.
    if (status == PDF_OK)
        SetSignerCertificate(m_pTimeStamp->GetTimeStampCertificate());
    return status;
}

int CPdfSignatureValueRFC3161::VerifySignature(CPdfFile* pFile, const int* pRanges, unsigned nRanges,
                                               CPdfSignatureCache* pCache, CPdfCancellationSignal* pCancel)
{
    if (!m_pTimeStamp)
        return PDF_ERR_INVALID;
    PdfTrace("Start RFC3161 signing verification\n");
    ResetStatus();
    BIO* pDigest = nullptr;
    bool bOutside = false;
    // The token names the algorithm of its imprint, and the file must be hashed with that same one
    // for the two digests to be comparable.
    int status = DigestRanges(pFile, pRanges, nRanges, DigestFlagToNid(m_pTimeStamp->GetMessageImprintAlgorithm()),
                              pCancel, &pDigest, &bOutside);
    if (status == PDF_OK && bOutside) {
        m_nStatus = PDF_SIGVALUE_DIGEST_MISMATCH;
    } else if (status == PDF_OK) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned nDigest = 0;
        status = ReadBioDigest(pDigest, digest, &nDigest);
        if (status == PDF_OK)
            status = m_pTimeStamp->SetMessageImprint(digest, nDigest);
        if (status == PDF_OK)
            status = m_pTimeStamp->VerifyToken(pCache, GetHash(), pCancel);
        if (status == PDF_OK) {
            // Translates the time stamp's status, used as an index, into a signature status: 1
            // gives PDF_SIGVALUE_VALID, 5 gives PDF_SIGVALUE_DIGEST_MISMATCH, and both 2 and 6
            // give PDF_SIGVALUE_INVALID. The eight entries cover 0 to 7; a value outside gives 0.
            // New time stamp statuses need an entry at their own index.
            static const int kStatus[] = {0, PDF_SIGVALUE_VALID, PDF_SIGVALUE_INVALID, PDF_SIGVALUE_SIGNER_MISMATCH,
                                          PDF_SIGVALUE_SIGNATURE_FAILURE, PDF_SIGVALUE_DIGEST_MISMATCH,
                                          PDF_SIGVALUE_INVALID, PDF_SIGVALUE_SIGNER_MISMATCH};
            int nStamp = m_pTimeStamp->GetStatus();
            m_nStatus = nStamp >= 0 && nStamp < static_cast<int>(sizeof(kStatus) / sizeof(kStatus[0])) ? kStatus[nStamp] : 0;
            m_nContentDigest = m_pTimeStamp->GetMessageImprintAlgorithm();
            m_nSigningDigest = m_pTimeStamp->GetSigningDigestAlgorithm();
            m_nSigningEncrypt = m_pTimeStamp->GetSigningEncryptAlgorithm();
        }
    }
    BIO_free_all(pDigest);
    // After an error above, the status is still the one from ResetStatus. It becomes invalid, so a
    // check that was attempted does not look as if it had not run.
    if (m_nStatus == PDF_SIGVALUE_NOT_VERIFIED)
        m_nStatus = PDF_SIGVALUE_INVALID;
    PdfTrace("End RFC3161 signing verification\n");
    return status;
}

// ---- Process-wide set-up ----

void InitCryptoDigests()
{
    // The library registers its digests (and most of the old aliases) itself; MD4 lives in the
    // legacy provider and stays unavailable.
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    static const struct {
        const char* alias;
        const char* name;
    } kAliases[] = {{"ssl2-md5", "MD5"},          {"ssl3-md5", "MD5"},       {"ssl3-sha1", "SHA1"},
                    {"RSA-SHA1-2", "RSA-SHA1"},   {"ripemd", "RIPEMD160"},   {"rmd160", "RIPEMD160"}};
    // An alias is added just where the lookup fails, so names the library already knows keep their
    // meaning and a second call changes nothing. If "ssl3-sha1" is unknown, for instance, it then
    // resolves to SHA1.
    for (const auto& a : kAliases)
        if (!EVP_get_digestbyname(a.alias))
            EVP_add_digest_alias(a.name, a.alias);
}

void CleanupCrypto()
{
    // These are no-ops since the library cleans up at exit; OPENSSL_cleanup is final and other
    // subsystems still digest after the certificate store goes.
    ERR_free_strings();
    EVP_cleanup();
    CRYPTO_cleanup_all_ex_data();
}

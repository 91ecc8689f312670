/*
 * Makes the bytes that fill the signature dictionary's /Contents: a detached PKCS#7 structure, or
 * a bare RFC 3161 token for a document time stamp. The work has two phases that share m_pPkcs7 or
 * m_pTimeStamp, so Prepare must succeed before SignAndEmbed. Prepare builds what is known before
 * the file is hashed and sizes the placeholder; SignAndEmbed takes the digest of the signed bytes,
 * obtains the signature or token and writes it over the placeholder. For PKCS#7 the order is
 * fixed: the signed attributes must be complete before the key signs them, and the time stamp
 * comes last.
 */
#include "signatures/PdfSignatureSigner.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfByteRangeDigest.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfPrivateKey.h"
#include "signatures/PdfRevocationArchive.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSigningInfo.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string.h>

namespace {

// The object identifier of archived revocation information.
const char kRevocationInfoOid[] = "1.2.840.113583.1.1.8";

// The pointer is borrowed from the key's certificate and is not freed here. It is null without a
// key or certificate, which Prepare turns into PDF_ERR_INVALID.
X509* SignerX509(CPdfPrivateKey* pKey)
{
    CPdfCertificate* pCert = pKey ? pKey->GetCertificate() : nullptr;
    return pCert ? static_cast<CPdfCertificateImpl*>(pCert)->GetX509() : nullptr;
}

// A value of DER bytes as an attribute of type SEQUENCE.
X509_ATTRIBUTE* SequenceAttribute(ASN1_OBJECT* pType, const unsigned char* pDer, int nLength)
{
    // The attribute gets its own copies of the type and the DER bytes, so callers may free both
    // afterwards.
    return pType ? X509_ATTRIBUTE_create_by_OBJ(nullptr, pType, V_ASN1_SEQUENCE, pDer, nLength) : nullptr;
}

// Takes ownership of pAttribute whatever the outcome: the list holds it on success, and it is
// freed when it cannot be added. A null attribute counts as a failed allocation, so callers can
// pass the result of SequenceAttribute unchecked.
int PushAttribute(STACK_OF(X509_ATTRIBUTE) * *ppList, X509_ATTRIBUTE* pAttribute)
{
    if (!pAttribute)
        return PDF_ERR_NO_MEMORY;
    if (!*ppList)
        *ppList = sk_X509_ATTRIBUTE_new_null();
    if (!*ppList || sk_X509_ATTRIBUTE_push(*ppList, pAttribute) <= 0) {
        X509_ATTRIBUTE_free(pAttribute);
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

// A key that signs with another key than its certificate's would give a file nobody can
// verify.
int CheckKeySignature(X509* pCert, int nNid, const unsigned char* pData, int nLength, const CPdfHash& signature)
{
    EVP_PKEY* pPublic = X509_get0_pubkey(pCert);
    const EVP_MD* pMd = EVP_get_digestbynid(nNid);
    EVP_MD_CTX* pContext = EVP_MD_CTX_new();
    // Starts at a failure value, so a missing public key, an unknown digest or a failed set-up is
    // refused just like a signature that does not match.
    int nVerified = -1;
    if (pPublic && pMd && pContext && EVP_DigestVerifyInit(pContext, nullptr, pMd, nullptr, pPublic) == 1)
        nVerified = EVP_DigestVerify(pContext, signature.Data(), signature.Size(), pData, static_cast<size_t>(nLength));
    EVP_MD_CTX_free(pContext);
    if (nVerified != 1) {
        PdfTrace("CPdfSignature::Sign: the key's signature does not verify with its certificate\n");
        ERR_clear_error();
        return PDF_ERR_SIGNER;
    }
    return PDF_OK;
}

// What the key answers for the signed attributes: a signature of the data, or, when it can
// sign only digests, of their digest made here.
int SignWithKey(CPdfPrivateKey* pKey, int nDigest, int nNid, const unsigned char* pData, int nLength,
                CPdfHash* pSignature, CPdfCancellationSignal* pCancel)
{
    int status = pKey->Sign(pData, static_cast<unsigned>(nLength), nDigest, pSignature, pCancel);
    if (status != PDF_ERR_NOT_IMPLEMENTED)
        return status;
    BIO* pBio = nullptr;
    status = CreateDigestBio(nNid, &pBio);
    if (status == PDF_OK)
        status = BioWriteAll(pBio, pData, nLength);
    CPdfHash digest;
    // The hash first gets room for the longest digest, EVP_MAX_MD_SIZE or 64 bytes, and is cut to
    // the real length below: SHA-256 writes 32 bytes, so the size drops from 64 to 32. Without the
    // cut the key would sign trailing bytes that are no digest.
    if (status == PDF_OK)
        status = digest.SetData(nullptr, EVP_MAX_MD_SIZE);
    unsigned nDigestLength = 0;
    if (status == PDF_OK)
        status = ReadBioDigest(pBio, digest.Data(), &nDigestLength);
    BIO_free_all(pBio);
    if (status != PDF_OK)
        return status;
    digest.SetSize(nDigestLength);
    digest.SetDigestAlgorithm(nDigest);
    return pKey->SignDigest(digest, pSignature, pCancel);
}

// The signature algorithm of the digest and the key; RSA algorithms carry NULL parameters, the
// others none. The encoding needs it before the signature exists.
int SetSignatureAlgorithm(PKCS7_SIGNER_INFO* pInfo, int nNid, CPdfPrivateKey* pKey)
{
    int nKeyNid = EncryptFlagToNid(pKey->GetKeyAlgorithm());
    int nSignatureNid = 0;
    // The lookup joins digest and key type into one identifier: SHA-256 with an RSA key gives
    // sha256WithRSAEncryption. A pair without one ends the signing here.
    if (!OBJ_find_sigid_by_algs(&nSignatureNid, nNid, nKeyNid))
        return PDF_ERR_INVALID;
    int nParameterType = nKeyNid == EVP_PKEY_RSA ? V_ASN1_NULL : V_ASN1_UNDEF;
    return X509_ALGOR_set0(pInfo->digest_enc_alg, OBJ_nid2obj(nSignatureNid), nParameterType, nullptr)
               ? PDF_OK
               : PDF_ERR_INVALID;
}

}  // namespace

int AddRevocationInfoAttribute(CPdfPrivateKey* pKey, PKCS7_SIGNER_INFO* pInfo)
{
    CPdfCertificate* pCert = pKey->GetCertificate();
    STACK_OF(X509_CRL)* pCrls = pCert ? static_cast<CPdfCertificateImpl*>(pCert)->GetCRLs() : nullptr;
    // Nothing to archive is no reason to stop the signing.
    if (!pCrls || sk_X509_CRL_num(pCrls) == 0)
        return PDF_OK;
    ADBE_REVOCATION_INFO_ARCHIVAL* pArchive = ADBE_REVOCATION_INFO_ARCHIVAL_new();
    int status = pArchive && (pArchive->crls = sk_X509_CRL_new_null()) ? PDF_OK : PDF_ERR_NO_MEMORY;
    // Freeing the archive also frees the CRLs in its list, so each gets an extra reference first
    // and the certificate keeps its own. If the push fails, that reference has no holder and is
    // dropped at once.
    for (int i = 0; status == PDF_OK && i < sk_X509_CRL_num(pCrls); ++i) {
        X509_CRL* pCrl = sk_X509_CRL_value(pCrls, i);
        if (!X509_CRL_up_ref(pCrl)) {
            status = PDF_ERR_NO_MEMORY;
        } else if (sk_X509_CRL_push(pArchive->crls, pCrl) <= 0) {
            X509_CRL_free(pCrl);
            status = PDF_ERR_NO_MEMORY;
        }
    }
    unsigned char* pDer = nullptr;
    int nLength = status == PDF_OK ? i2d_ADBE_REVOCATION_INFO_ARCHIVAL(pArchive, &pDer) : 0;
    if (status == PDF_OK && nLength <= 0)
        status = PDF_ERR_NO_MEMORY;
    ASN1_OBJECT* pType = status == PDF_OK ? OBJ_txt2obj(kRevocationInfoOid, 1) : nullptr;
    // Goes among the signed attributes, so it has to be in place before SignAttributes encodes
    // them. Prepare adds it early so that its size also counts towards the placeholder.
    if (status == PDF_OK)
        status = PushAttribute(&pInfo->auth_attr, SequenceAttribute(pType, pDer, nLength));
    ASN1_OBJECT_free(pType);
    OPENSSL_free(pDer);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
    return status;
}

CPdfSignatureSignerImplPKCS7::~CPdfSignatureSignerImplPKCS7()
{
    PKCS7_free(m_pPkcs7);
}

int CPdfSignatureSignerImplPKCS7::Prepare(CPdfByteVector* pBuffer)
{
    if (m_pSettings->GetSubFilter() != PDF_SUBFILTER_PKCS7_DETACHED)
        return PDF_ERR_UNSUPPORTED;
    int nNid = 0;
    if (!SignerX509(m_pKey) || DigestNid(&nNid) != PDF_OK)
        return PDF_ERR_INVALID;
    PKCS7_free(m_pPkcs7);
    // The signed bytes stay outside: the content is detached.
    m_pPkcs7 = PKCS7_new();
    if (!m_pPkcs7 || !PKCS7_set_type(m_pPkcs7, NID_pkcs7_signed) || !PKCS7_content_new(m_pPkcs7, NID_pkcs7_data) ||
        !PKCS7_set_detached(m_pPkcs7, 1))
        return PDF_ERR_NO_MEMORY;
    PKCS7_SIGNER_INFO* pInfo = PKCS7_SIGNER_INFO_new();
    // PKCS7_add_signer hands pInfo over to m_pPkcs7, so it is freed here but not on the later
    // failures. It also copies the digest algorithm into the structure's list, which is why
    // digest_alg is set first.
    if (!pInfo || !X509_ALGOR_set0(pInfo->digest_alg, OBJ_nid2obj(nNid), V_ASN1_NULL, nullptr) ||
        !PKCS7_add_signer(m_pPkcs7, pInfo)) {
        PKCS7_SIGNER_INFO_free(pInfo);
        return PDF_ERR_NO_MEMORY;
    }
    // PKCS#7 requires the content type and the message digest once a signer has signed attributes.
    // The digest is not known yet; SignAndEmbed adds it.
    if (!ASN1_INTEGER_set(pInfo->version, 1) ||
        !PKCS7_add_signed_attribute(pInfo, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)))
        return PDF_ERR_NO_MEMORY;
    int status = SetSignatureAlgorithm(pInfo, nNid, m_pKey);
    if (status == PDF_OK && m_pSettings->GetAddRevInfo())
        status = AddRevocationInfoAttribute(m_pKey, pInfo);
    if (status == PDF_OK)
        status = AddCertificates(pInfo);
    if (status != PDF_OK)
        return status;
    int nDer = i2d_PKCS7(m_pPkcs7, nullptr);
    if (nDer <= 0)
        return PDF_ERR_NO_MEMORY;
    int nKeyBytes = m_pKey->GetKeySize() / 8;
    // nDer measures what exists so far; the digest attribute, the signature value and a time stamp
    // are still to come. A 2048-bit key has 256 bytes, so the minimum of 512 applies and the size
    // is nDer + 512 + 320 = nDer + 832; a wanted time stamp makes it nDer + 17216. An 8192-bit key
    // gives nDer + 1024 + 320.
    uint64_t nSize = static_cast<uint64_t>(nDer) + static_cast<uint64_t>(nKeyBytes > 512 ? nKeyBytes : 512) + 320;
    if (m_pSettings->GetCreateTimeStamp())
        nSize += kTimeStampReserve;
    return SizePlaceholder(pBuffer, nSize);
}

int CPdfSignatureSignerImplPKCS7::AddCertificates(PKCS7_SIGNER_INFO* pInfo)
{
    CPdfCertificate* pFirst = m_pKey->GetCertificate();
    const CPdfCertificate* added[kMaxChain] = {};
    unsigned nAdded = 0;
    // Walks from the signer's certificate to its issuers and stops at the first one already added,
    // so a chain that links back to itself ends. It also stops at a certificate without an X509; a
    // shortened chain is not an error.
    for (CPdfCertificate* p = pFirst; p && nAdded < kMaxChain;
         p = static_cast<CPdfCertificateImpl*>(p)->GetChainNext()) {
        bool bSeen = false;
        for (unsigned i = 0; i < nAdded; ++i)
            bSeen = bSeen || added[i] == p;
        X509* pX509 = static_cast<CPdfCertificateImpl*>(p)->GetX509();
        if (bSeen || !pX509)
            break;
        if (!PKCS7_add_certificate(m_pPkcs7, pX509))
            return PDF_ERR_NO_MEMORY;
        added[nAdded++] = p;
    }
    // The signer info names its certificate by issuer and serial number, the pair by which a
    // verifier finds it among those carried. Both are copied, and the new serial exists before the
    // old one is freed.
    X509* pSigner = SignerX509(m_pKey);
    PKCS7_ISSUER_AND_SERIAL* pIssuer = pInfo->issuer_and_serial;
    ASN1_INTEGER* pSerial = ASN1_INTEGER_dup(X509_get0_serialNumber(pSigner));
    if (!pSerial || !X509_NAME_set(&pIssuer->issuer, X509_get_issuer_name(pSigner))) {
        ASN1_INTEGER_free(pSerial);
        return PDF_ERR_NO_MEMORY;
    }
    ASN1_INTEGER_free(pIssuer->serial);
    pIssuer->serial = pSerial;
    return PDF_OK;
}

int CPdfSignatureSignerImplPKCS7::SignAndEmbed(CPdfByteVector* pBuffer, BIO* pDigest, CPdfCancellationSignal* pCancel)
{
    STACK_OF(PKCS7_SIGNER_INFO)* pInfos = m_pPkcs7 ? PKCS7_get_signer_info(m_pPkcs7) : nullptr;
    PKCS7_SIGNER_INFO* pInfo = pInfos ? sk_PKCS7_SIGNER_INFO_value(pInfos, 0) : nullptr;
    if (!pInfo || !m_pKey)
        return PDF_ERR_INVALID;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nDigest = 0;
    int status = ReadBioDigest(pDigest, digest, &nDigest);
    if (status != PDF_OK)
        return status;
    // Binds the signature to the file: the key signs the attributes, and the attributes hold this
    // digest. It must therefore precede SignAttributes.
    if (!PKCS7_add1_attrib_digest(pInfo, digest, static_cast<int>(nDigest)))
        return PDF_ERR_INVALID;
    int nNid = 0;
    if (DigestNid(&nNid) != PDF_OK)
        return PDF_ERR_INVALID;
    status = SignAttributes(pInfo, nNid, pCancel);
    if (status == PDF_OK && m_pSettings->GetCreateTimeStamp())
        status = AddSignatureTimeStamp(pInfo, pCancel);
    if (status != PDF_OK)
        return status;
    int nDer = i2d_PKCS7(m_pPkcs7, nullptr);
    if (nDer <= 0)
        return PDF_ERR_INVALID;
    // The placeholder's width is already fixed in the saved file, so a longer encoding cannot be
    // stored. With 9000 bytes needed and 8192 held, this fails before the buffer is touched.
    if (static_cast<unsigned>(nDer) > pBuffer->Size()) {
        PdfTrace("CPdfSignature::Sign: the signature needs %d bytes, the placeholder holds %u\n", nDer,
                 pBuffer->Size());
        return PDF_ERR_INVALID;
    }
    // Zeros fill whatever the encoding leaves of the placeholder. The encoder moves the pointer it
    // is given, hence the separate p.
    memset(pBuffer->Data(), 0, pBuffer->Size());
    unsigned char* p = pBuffer->Data();
    return i2d_PKCS7(m_pPkcs7, &p) == nDer ? PDF_OK : PDF_ERR_INVALID;
}

int CPdfSignatureSignerImplPKCS7::SignAttributes(PKCS7_SIGNER_INFO* pInfo, int nNid, CPdfCancellationSignal* pCancel)
{
    unsigned char* pDer = nullptr;
    // PKCS7_ATTR_SIGN encodes the attributes as a DER SET OF, the form the signature is defined
    // over, not with the tag they carry inside the structure. A verifier rebuilds these same
    // bytes, so the key and the check below both get this one buffer.
    int nLength =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(pInfo->auth_attr), &pDer, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    if (nLength <= 0)
        return PDF_ERR_INVALID;
    CPdfHash signature;
    int status = SignWithKey(m_pKey, m_pSettings->GetDigestAlgorithm(), nNid, pDer, nLength, &signature, pCancel);
    if (status == PDF_OK)
        status = CheckKeySignature(SignerX509(m_pKey), nNid, pDer, nLength, signature);
    OPENSSL_free(pDer);
    if (status != PDF_OK)
        return status;
    return ASN1_STRING_set(pInfo->enc_digest, signature.Data(), static_cast<int>(signature.Size()))
               ? PDF_OK
               : PDF_ERR_NO_MEMORY;
}

int CPdfSignatureSignerImplPKCS7::AddSignatureTimeStamp(PKCS7_SIGNER_INFO* pInfo, CPdfCancellationSignal* pCancel)
{
    int status = RenewTimeStamp();
    if (status != PDF_OK)
        return status;
    m_pSettings->SetTimeStamp(m_pTimeStamp);
    // The time stamp covers the signature value.
    const ASN1_OCTET_STRING* pValue = pInfo->enc_digest;
    status = m_pTimeStamp->SetData(ASN1_STRING_get0_data(pValue), static_cast<unsigned>(ASN1_STRING_length(pValue)));
    if (status != PDF_OK)
        return status;
    m_pTimeStamp->SetDigestAlgorithm(m_pSettings->GetDigestAlgorithm());
    status = m_pTimeStamp->Request(m_pSettings->TimeStampServerUrl(), pCancel);
    CPdfByteVector token;
    if (status == PDF_OK)
        status = m_pTimeStamp->GetEncoded(token);
    if (status != PDF_OK)
        return status;
    // An unsigned attribute, because the token is made after the signature and adding it must not
    // change the signed bytes.
    return PushAttribute(&pInfo->unauth_attr, SequenceAttribute(OBJ_nid2obj(NID_id_smime_aa_timeStampToken),
                                                                token.Data(), static_cast<int>(token.Size())));
}

int CPdfSignatureSignerImplRFC3161::Prepare(CPdfByteVector* pBuffer)
{
    // No token exists to measure yet, so the placeholder is the fixed reserve of 16384 bytes.
    int status = RenewTimeStamp();
    return status == PDF_OK ? SizePlaceholder(pBuffer, kTimeStampReserve) : status;
}

int CPdfSignatureSignerImplRFC3161::SignAndEmbed(CPdfByteVector* pBuffer, BIO* pDigest,
                                                 CPdfCancellationSignal* pCancel)
{
    if (!m_pTimeStamp)
        return PDF_ERR_INVALID;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nDigest = 0;
    int status = ReadBioDigest(pDigest, digest, &nDigest);
    if (status != PDF_OK)
        return status;
    m_pSettings->SetTimeStamp(m_pTimeStamp);
    m_pTimeStamp->SetDigestAlgorithm(m_pSettings->GetDigestAlgorithm());
    // The digest of the byte ranges is itself the imprint to be stamped, so it is set directly;
    // the PKCS#7 signer hands over the signature bytes with SetData instead.
    status = m_pTimeStamp->SetMessageImprint(digest, nDigest);
    if (status == PDF_OK)
        status = m_pTimeStamp->Request(m_pSettings->TimeStampServerUrl(), pCancel);
    CPdfByteVector token;
    if (status == PDF_OK)
        status = m_pTimeStamp->GetEncoded(token);
    if (status != PDF_OK)
        return status;
    // The token's length is known only once it has arrived, so it is compared before the copy:
    // 16384 bytes just fit the placeholder from Prepare, 16385 are refused.
    if (token.Size() > pBuffer->Size()) {
        PdfTrace("CPdfSignature::Sign: the time-stamp token needs %u bytes, the placeholder holds %u\n",
                 token.Size(), pBuffer->Size());
        return PDF_ERR_INVALID;
    }
    memset(pBuffer->Data(), 0, pBuffer->Size());
    memcpy(pBuffer->Data(), token.Data(), token.Size());
    return PDF_OK;
}

/*
 * Translates between single-bit algorithm flags and OpenSSL NIDs through two constant tables, and
 * reads those flags out of a PKCS#7 signature. A caller first decodes the DER bytes into a PKCS7
 * object, which it then owns, and hands that object with a signer index to the reader. The reader
 * turns OpenSSL's algorithm identifiers into NIDs and the NIDs into flags; 0 stands for an
 * algorithm without a row.
 */
#include "signatures/PdfAlgorithms.h"

#include "core/PdfErrors.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

namespace {

struct SDigestRow {
    int nFlag;
    int nNid;
};

// Searched in both directions and the first match wins, so a flag or a NID must appear in one row
// only.
const SDigestRow kDigests[] = {
    {PDF_DIGEST_SHA1, NID_sha1},          {PDF_DIGEST_SHA256, NID_sha256}, {PDF_DIGEST_SHA384, NID_sha384},
    {PDF_DIGEST_SHA512, NID_sha512},      {PDF_DIGEST_RIPEMD160, NID_ripemd160}, {PDF_DIGEST_MD2, NID_md2},
    {PDF_DIGEST_MD4, NID_md4},            {PDF_DIGEST_MD5, NID_md5},       {PDF_DIGEST_MDC2, NID_mdc2},
    {PDF_DIGEST_SHA0, NID_sha},           {PDF_DIGEST_GOST94, NID_id_GostR3411_94},
};

// The first NID of a row is the one a flag stands for; the others are accepted towards it.
struct SEncryptRow {
    int nFlag;
    // A 0 in the second place means the row has no alternative NID.
    int nNids[2];
};

const SEncryptRow kEncrypts[] = {
    {PDF_ENCRYPT_RSA, {NID_rsaEncryption, NID_rsa}},
    {PDF_ENCRYPT_DSA, {NID_dsa, 0}},
    {PDF_ENCRYPT_DH, {NID_dhKeyAgreement, 0}},
    {PDF_ENCRYPT_EC, {NID_X9_62_id_ecPublicKey, 0}},
    {PDF_ENCRYPT_DSA_OLD, {NID_dsa_2, 0}},
    {PDF_ENCRYPT_GOST94, {NID_id_GostR3410_94, 0}},
    {PDF_ENCRYPT_GOST2001, {NID_id_GostR3410_2001, 0}},
    {PDF_ENCRYPT_GOST94_CC, {NID_id_GostR3410_94_cc, 0}},
    {PDF_ENCRYPT_GOST2001_CC, {NID_id_GostR3410_2001_cc, 0}},
};

int AlgorithmNid(const X509_ALGOR* pAlgorithm)
{
    if (!pAlgorithm)
        return NID_undef;
    const ASN1_OBJECT* pObject = nullptr;
    X509_ALGOR_get0(&pObject, nullptr, nullptr, pAlgorithm);
    return pObject ? OBJ_obj2nid(pObject) : NID_undef;
}

}  // namespace

int DigestFlagToNid(int nFlag)
{
    for (const SDigestRow& row : kDigests)
        if (row.nFlag == nFlag)
            return row.nNid;
    return 0;
}

int NidToDigestFlag(int nNid)
{
    for (const SDigestRow& row : kDigests)
        if (row.nNid == nNid && nNid != 0)
            return row.nFlag;
    return 0;
}

int EncryptFlagToNid(int nFlag)
{
    for (const SEncryptRow& row : kEncrypts)
        if (row.nFlag == nFlag)
            return row.nNids[0];
    return 0;
}

int NidToEncryptFlag(int nNid)
{
    // NID_undef is 0, the same value that fills the unused second places. Without this test an
    // unknown algorithm would match the DSA row and come back as PDF_ENCRYPT_DSA.
    if (nNid == 0)
        return 0;
    for (const SEncryptRow& row : kEncrypts)
        if (row.nNids[0] == nNid || row.nNids[1] == nNid)
            return row.nFlag;
    return 0;
}

int DecodePKCS7Contents(const unsigned char* pData, long nLength, PKCS7** ppPkcs7, long* pConsumed)
{
    *ppPkcs7 = nullptr;
    if (pConsumed)
        *pConsumed = 0;
    if (!pData || nLength <= 0)
        return PDF_ERR_FORMAT;
    // d2i_PKCS7 moves the pointer it is given past the value, so a copy is passed and pData keeps
    // the start. A 3000-byte value in an 8192-byte buffer gives 3000 consumed.
    const unsigned char* p = pData;
    *ppPkcs7 = d2i_PKCS7(nullptr, &p, nLength);
    if (!*ppPkcs7)
        return PDF_ERR_FORMAT;
    if (pConsumed)
        *pConsumed = static_cast<long>(p - pData);
    return PDF_OK;
}

int GetPKCS7Algorithms(PKCS7* pPkcs7, int nSigner, int* pDigest, int* pSigningDigest, int* pEncrypt)
{
    *pDigest = *pSigningDigest = *pEncrypt = 0;
    STACK_OF(PKCS7_SIGNER_INFO)* pSigners = pPkcs7 ? PKCS7_get_signer_info(pPkcs7) : nullptr;
    if (!pSigners || nSigner < 0 || nSigner >= sk_PKCS7_SIGNER_INFO_num(pSigners))
        return PDF_ERR_INVALID;
    PKCS7_SIGNER_INFO* pSigner = sk_PKCS7_SIGNER_INFO_value(pSigners, nSigner);
    X509_ALGOR* pDigestAlgorithm = nullptr;
    X509_ALGOR* pSignatureAlgorithm = nullptr;
    // The pointers still belong to the signer info, so nothing here is freed.
    PKCS7_SIGNER_INFO_get0_algs(pSigner, nullptr, &pDigestAlgorithm, &pSignatureAlgorithm);
    *pDigest = NidToDigestFlag(AlgorithmNid(pDigestAlgorithm));
    int nSignatureNid = AlgorithmNid(pSignatureAlgorithm);
    // An unknown signature algorithm is no error: the digest flag stays set and the other two
    // remain 0.
    if (nSignatureNid == NID_undef)
        return PDF_OK;
    int nDigestNid = NID_undef, nKeyNid = NID_undef;
    // Combined algorithms are split in two: sha256WithRSAEncryption gives PDF_DIGEST_SHA256 and
    // PDF_ENCRYPT_RSA.
    if (OBJ_find_sigid_algs(nSignatureNid, &nDigestNid, &nKeyNid)) {
        *pSigningDigest = NidToDigestFlag(nDigestNid);
        *pEncrypt = NidToEncryptFlag(nKeyNid);
    } else {
        // A plain key algorithm (rsaEncryption): the digest is the signer's own.
        *pSigningDigest = *pDigest;
        *pEncrypt = NidToEncryptFlag(nSignatureNid);
    }
    return PDF_OK;
}

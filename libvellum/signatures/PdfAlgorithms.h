#ifndef VELLUM_SIGNATURES_PDFALGORITHMS_H
#define VELLUM_SIGNATURES_PDFALGORITHMS_H

#include <openssl/pkcs7.h>

// Digest algorithms as the engine and the Java side name them, one bit each.
enum PdfDigestAlgorithm {
    PDF_DIGEST_SHA1 = 1,
    PDF_DIGEST_SHA256 = 2,
    PDF_DIGEST_SHA384 = 4,
    PDF_DIGEST_SHA512 = 8,
    PDF_DIGEST_RIPEMD160 = 16,
    PDF_DIGEST_MD2 = 32,
    PDF_DIGEST_MD4 = 64,
    PDF_DIGEST_MD5 = 128,
    PDF_DIGEST_MDC2 = 256,
    PDF_DIGEST_SHA0 = 512,
    PDF_DIGEST_GOST94 = 1024,
};

// Public-key algorithms of signature values, one bit each.
enum PdfEncryptAlgorithm {
    PDF_ENCRYPT_RSA = 1,
    PDF_ENCRYPT_DSA = 2,
    PDF_ENCRYPT_DH = 4,
    PDF_ENCRYPT_EC = 8,
    PDF_ENCRYPT_DSA_OLD = 16,
    PDF_ENCRYPT_GOST94 = 32,
    PDF_ENCRYPT_GOST2001 = 64,
    PDF_ENCRYPT_GOST94_CC = 128,
    PDF_ENCRYPT_GOST2001_CC = 256,
};

// Flag <-> crypto-library NID; anything without a row (several bits, unknown NIDs) gives 0.
int DigestFlagToNid(int nFlag);
int NidToDigestFlag(int nNid);
int EncryptFlagToNid(int nFlag);
int NidToEncryptFlag(int nNid);

// Decodes DER PKCS#7 bytes; *pConsumed (when given) gets the bytes the value took, so that
// the zero padding of a signature's /Contents can be told apart. 0, or -995 with *ppPkcs7 null.
int DecodePKCS7Contents(const unsigned char* pData, long nLength, PKCS7** ppPkcs7, long* pConsumed);

// The flags of the signer info at the index: its digest, the digest its signature algorithm
// names (the digest itself for a plain key algorithm) and the key algorithm. All three start
// at 0; -999 when there is no such signer.
int GetPKCS7Algorithms(PKCS7* pPkcs7, int nSigner, int* pDigest, int* pSigningDigest, int* pEncrypt);

#endif

#ifndef VELLUM_SIGNATURES_PDFPRIVATEKEY_H
#define VELLUM_SIGNATURES_PDFPRIVATEKEY_H

class CPdfCancellationSignal;
class CPdfCertificate;
class CPdfHash;

// The signer's private key. It never enters the engine: the application implements this and
// is handed the bytes to sign, or a ready digest when it cannot sign data itself. Both signing
// calls give 0 with the raw signature bytes in the output, -984 when cancelled, or -989 when
// the key does not offer that operation.
class CPdfPrivateKey {
public:
    // The digest's bytes and its PdfDigestAlgorithm flag are in the hash.
    virtual int SignDigest(const CPdfHash& digest, CPdfHash* pSignature, CPdfCancellationSignal* pCancel) = 0;
    // Digests the data with the PdfDigestAlgorithm and signs it.
    virtual int Sign(const unsigned char* pData, unsigned nLength, int nDigest, CPdfHash* pSignature,
                     CPdfCancellationSignal* pCancel) = 0;
    // The signer's certificate, owned by the key and valid while it lives.
    virtual CPdfCertificate* GetCertificate() = 0;
    // PdfEncryptAlgorithm flag.
    virtual int GetKeyAlgorithm() = 0;
    // Bits.
    virtual int GetKeySize() = 0;
    virtual ~CPdfPrivateKey() = default;
};

#endif

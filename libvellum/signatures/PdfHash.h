#ifndef VELLUM_SIGNATURES_PDFHASH_H
#define VELLUM_SIGNATURES_PDFHASH_H

#include "core/PdfVector.h"

// A digest or signature value with the algorithm flags that describe it (PdfDigestAlgorithm,
// PdfEncryptAlgorithm; 0 unset). A plain value, owned by whoever holds it.
class CPdfHash : public CPdfVector<unsigned char, 10> {
public:
    CPdfHash() = default;
    virtual ~CPdfHash() = default;

    int GetDigestAlgorithm() const { return m_nDigestAlgorithm; }
    int GetEncryptAlgorithm() const { return m_nEncryptAlgorithm; }
    void SetDigestAlgorithm(int nFlag) { m_nDigestAlgorithm = nFlag; }
    // Travels with a signature value for the Java side and the signer; nothing computes with it.
    void SetEncryptAlgorithm(int nFlag) { m_nEncryptAlgorithm = nFlag; }

    // nLength bytes, copied from pData when given (else only the size changes); the capacity
    // grows to the next multiple of ten above the length when it is too small. -999 for a
    // negative length, -1000 (contents unchanged) when the memory cannot be had.
    int SetData(const void* pData, int nLength);
    // The digest of the bytes with the hash's digest algorithm replaces the contents. -999 when
    // the flag names no digest the library can run (contents unchanged), -1000.
    int Compute(const void* pData, int nLength);

    // The same bytes; the flags are not compared.
    static bool Equals(const CPdfHash& a, const CPdfHash& b);

private:
    int m_nDigestAlgorithm = 0;
    int m_nEncryptAlgorithm = 0;
};

#endif

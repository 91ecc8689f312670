#ifndef VELLUM_SIGNATURES_PDFBYTERANGEDIGEST_H
#define VELLUM_SIGNATURES_PDFBYTERANGEDIGEST_H

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <stdint.h>

class CPdfCancellationSignal;
class CPdfFile;

// The signed bytes of a document go through a message-digest BIO in front of a null sink:
// everything written is hashed and dropped, and ReadBioDigest gives the digest at the end.

// A digest BIO chain for the digest's NID; the caller frees it with BIO_free_all. -999 when the
// library has no such digest (or cannot run it), -1000 when a BIO cannot be made.
int CreateDigestBio(int nNid, BIO** ppBio);

// 0 when the BIO took every byte, else -999.
int BioWriteAll(BIO* pBio, const void* pData, int nLength);

// Hashes nLength bytes of the file from nOffset on, in pieces of at most 1000 bytes, asking
// the signal (when given) before the first piece and after each one (-984). A negative range,
// one ending beyond the largest document, or one running past the end of the file gives -998;
// seek and read failures pass through.
int DigestFileRange(BIO* pBio, CPdfFile* pFile, int64_t nOffset, int64_t nLength, CPdfCancellationSignal* pCancel);

// Hashes the (offset, length) pairs of a /ByteRange in order (a last unpaired number is not
// used) into a new digest BIO chain. On failure the chain is freed and *ppBio is null.
int DigestByteRanges(CPdfFile* pFile, const int* pRanges, unsigned nCount, int nNid, BIO** ppBio,
                     CPdfCancellationSignal* pCancel);

// Finishes the digest of a chain made by CreateDigestBio into the buffer, which holds
// EVP_MAX_MD_SIZE bytes; *pLength gets the digest's length. -999 when it cannot finish.
int ReadBioDigest(BIO* pBio, unsigned char* pBuffer, unsigned* pLength);

#endif

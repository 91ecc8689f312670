/*
 * Hashes selected byte ranges of a file as one continuous message. A digest filter BIO is chained
 * to a null sink, file data is read in small pieces, gathered in a batch buffer and written
 * through the filter, and the digest is taken from the filter's context at the end. The ranges of
 * one call share a chain, so their order affects the result. On success the caller owns the chain
 * and must free all of it.
 */
#include "signatures/PdfByteRangeDigest.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"

#include <openssl/objects.h>

#include <stdlib.h>

namespace {

const size_t kPieceSize = 1000;
// 64 pieces are 500 blocks of every digest the engine knows (64 or 128 bytes).
const uint64_t kBatchSize = 64 * kPieceSize;

bool IsCancelled(CPdfCancellationSignal* pCancel) { return pCancel && pCancel->IsCancelled(); }

}  // namespace

int CreateDigestBio(int nNid, BIO** ppBio)
{
    *ppBio = nullptr;
    const char* pName = nNid != NID_undef ? OBJ_nid2sn(nNid) : nullptr;
    const EVP_MD* pMd = pName ? EVP_get_digestbyname(pName) : nullptr;
    if (!pMd)
        return PDF_ERR_INVALID;
    BIO* pDigest = BIO_new(BIO_f_md());
    if (!pDigest)
        return PDF_ERR_NO_MEMORY;
    // A digest the library names but no loaded provider implements (MD4) fails here.
    if (BIO_set_md(pDigest, pMd) <= 0) {
        BIO_free(pDigest);
        return PDF_ERR_INVALID;
    }
    // The filter hashes data while passing it on, so it needs a BIO behind it; without one its
    // writes report 0 bytes and BioWriteAll would fail.
    BIO* pSink = BIO_new(BIO_s_null());
    if (!pSink || !BIO_push(pDigest, pSink)) {
        BIO_free(pSink);
        BIO_free(pDigest);
        return PDF_ERR_NO_MEMORY;
    }
    *ppBio = pDigest;
    return PDF_OK;
}

int BioWriteAll(BIO* pBio, const void* pData, int nLength)
{
    if (nLength == 0)
        return PDF_OK;
    return nLength > 0 && BIO_write(pBio, pData, nLength) == nLength ? PDF_OK : PDF_ERR_INVALID;
}

int DigestFileRange(BIO* pBio, CPdfFile* pFile, int64_t nOffset, int64_t nLength, CPdfCancellationSignal* pCancel)
{
    // The limit is compared by subtraction, since nOffset + nLength could overflow. The earlier
    // test of nOffset keeps the difference from going negative.
    if (nOffset < 0 || nLength < 0 || nOffset > static_cast<int64_t>(CPdfFile::kMaxSize) ||
        nLength > static_cast<int64_t>(CPdfFile::kMaxSize) - nOffset)
        return PDF_ERR_NOT_FOUND;
    int status = pFile->Seek(static_cast<uint64_t>(nOffset));
    // An empty range still has its offset tried by the seek, but adds nothing to the digest.
    if (status != PDF_OK || nLength == 0)
        return status;
    if (IsCancelled(pCancel))
        return PDF_ERR_CANCELLED;
    // Pieces are hashed a batch at a time: a batch is whole digest blocks, which the digest
    // takes faster than the pieces' odd lengths.
    const uint64_t nBatchSize = static_cast<uint64_t>(nLength) < kBatchSize ? static_cast<uint64_t>(nLength) : kBatchSize;
    unsigned char* pBatch = static_cast<unsigned char*>(malloc(static_cast<size_t>(nBatchSize)));
    if (!pBatch)
        return PDF_ERR_NO_MEMORY;
    size_t nBatch = 0;
    uint64_t nLeft = static_cast<uint64_t>(nLength);
    while (status == PDF_OK && nLeft > 0) {
        size_t nWant = nLeft < kPieceSize ? static_cast<size_t>(nLeft) : kPieceSize;
        size_t nRead = 0;
        status = pFile->Read(pBatch + nBatch, nWant, &nRead);
        // A file that gives nothing more without saying so ends short, like a range past the end.
        if (status == PDF_OK && (nRead == 0 || nRead > nWant))
            status = PDF_ERR_NOT_FOUND;
        if (status != PDF_OK)
            break;
        nBatch += nRead;
        nLeft -= nRead;
        // Writes the batch out when the range is done or another full piece would not fit, so the
        // next read stays within the buffer even after short reads. With 2500 bytes the buffer is
        // 2500 long: after two pieces just 500 are free, so 2000 bytes are hashed, then the last
        // 500.
        if (nLeft == 0 || nBatchSize - nBatch < kPieceSize) {
            status = BioWriteAll(pBio, pBatch, static_cast<int>(nBatch));
            nBatch = 0;
        }
        // Checked after every piece, the last included, so a late cancellation still discards a
        // fully read range.
        if (status == PDF_OK && IsCancelled(pCancel))
            status = PDF_ERR_CANCELLED;
    }
    free(pBatch);
    return status;
}

int DigestByteRanges(CPdfFile* pFile, const int* pRanges, unsigned nCount, int nNid, BIO** ppBio,
                     CPdfCancellationSignal* pCancel)
{
    BIO* pBio = nullptr;
    int status = CreateDigestBio(nNid, &pBio);
    // Entries are pairs of offset and length: 0, 840, 960, 240 hashes bytes 0 to 839 and 960 to
    // 1199 and skips the gap. An unpaired last entry is ignored, and i + 1 < nCount also holds up
    // for a count of 0.
    for (unsigned i = 0; status == PDF_OK && i + 1 < nCount; i += 2)
        status = DigestFileRange(pBio, pFile, pRanges[i], pRanges[i + 1], pCancel);
    if (status != PDF_OK) {
        // Frees filter and sink together, and accepts the null left by a failed creation.
        BIO_free_all(pBio);
        pBio = nullptr;
    }
    *ppBio = pBio;
    return status;
}

int ReadBioDigest(BIO* pBio, unsigned char* pBuffer, unsigned* pLength)
{
    *pLength = 0;
    BIO* pDigest = pBio ? BIO_find_type(pBio, BIO_TYPE_MD) : nullptr;
    EVP_MD_CTX* pContext = nullptr;
    if (!pDigest || BIO_get_md_ctx(pDigest, &pContext) <= 0 || !pContext)
        return PDF_ERR_INVALID;
    unsigned nLength = 0;
    // Finalizing ends the computation, so all ranges must be written before and the digest can be
    // read once. The buffer must have room for the digest in use; EVP_MAX_MD_SIZE bytes suffice
    // for any.
    if (!EVP_DigestFinal_ex(pContext, pBuffer, &nLength))
        return PDF_ERR_INVALID;
    *pLength = nLength;
    return PDF_OK;
}

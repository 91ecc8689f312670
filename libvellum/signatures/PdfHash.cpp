/*
 * Stores a digest or signature value in a growable byte vector, computes digests through OpenSSL
 * and compares two stored values. Compute ends in SetData, so a digest takes the same growth and
 * copy path as bytes handed in by a caller. The digest flag is read when Compute runs and has to
 * be set before.
 */
#include "signatures/PdfHash.h"

#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <stdint.h>
#include <string.h>

int CPdfHash::SetData(const void* pData, int nLength)
{
    if (nLength < 0)
        return PDF_ERR_INVALID;
    unsigned nSize = static_cast<unsigned>(nLength);
    if (nSize > Capacity()) {
        // Rounds strictly upwards: a length of 20 reserves (20 / 10 + 1) * 10 = 30 bytes, and so
        // does 25.
        uint64_t nCapacity = (static_cast<uint64_t>(nSize) / 10 + 1) * 10;
        if (nCapacity > 0xFFFFFFFFu)
            return PDF_ERR_NO_MEMORY;
        int status = Reserve(static_cast<unsigned>(nCapacity));
        if (status != PDF_OK)
            return status;
    }
    SetSize(nSize);
    if (pData && nSize)
        memcpy(Data(), pData, nSize);
    return PDF_OK;
}

int CPdfHash::Compute(const void* pData, int nLength)
{
    int nNid = DigestFlagToNid(m_nDigestAlgorithm);
    const EVP_MD* pMd = nNid != NID_undef ? EVP_get_digestbyname(OBJ_nid2sn(nNid)) : nullptr;
    if (!pMd || nLength < 0 || (!pData && nLength > 0))
        return PDF_ERR_INVALID;
    // A local buffer takes the digest first, so a failed run leaves the old contents alone.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nDigest = 0;
    if (!EVP_Digest(pData, static_cast<size_t>(nLength), digest, &nDigest, pMd, nullptr))
        return PDF_ERR_INVALID;
    return SetData(digest, static_cast<int>(nDigest));
}

bool CPdfHash::Equals(const CPdfHash& a, const CPdfHash& b)
{
    // memcmp needs valid pointers even for a length of 0, so two empty hashes are equal without
    // calling it.
    return a.Size() == b.Size() && (a.Size() == 0 || memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

/*
 * Encrypts or decrypts one object's data with AES in CBC mode, chunk by chunk. Create derives the
 * key, picks the subclass for the direction and sets its key schedule; PutData then takes the
 * input and GetOutput hands over the committed bytes. Both directions carry m_chain and a pending
 * m_block between calls, so chunks need not end on block boundaries. Decryption holds back its
 * latest block until more data or the end arrives, since only the end shows whether it carries
 * padding.
 */
#include "filters/PdfAESFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfResourceManager.h"
#include "filters/PdfObjectKey.h"
#include "filters/PdfWipe.h"

#include <new>
#include <string.h>

int CPdfAESFilter::Create(IPdfResourceManager* pResources, const unsigned char* pFileKey, unsigned nKeyLength,
                          int nNumber, int nGeneration, bool bEncrypt, CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (nKeyLength > 32)
        return PDF_ERR_INVALID;
    unsigned char key[32];
    memcpy(key, pFileKey, nKeyLength);
    // The object key replaces the file key in the same buffer. Keys of 17 to 31 bytes stay
    // unchanged and fail the next check, as does a derived key that is not 16 bytes long.
    unsigned nLength = nKeyLength <= 16 ? MakeObjectKey(key, nKeyLength, nNumber, nGeneration) : nKeyLength;
    int status = nLength == 16 || nLength == 32 ? PDF_OK : PDF_ERR_WRONG_TYPE;
    CPdfAESFilter* pFilter = nullptr;
    if (status == PDF_OK) {
        if (bEncrypt)
            pFilter = new (std::nothrow) CPdfAESEncryptFilter;
        else
            pFilter = new (std::nothrow) CPdfAESDecryptFilter;
        if (!pFilter)
            status = PDF_ERR_NO_MEMORY;
    }
    if (status == PDF_OK && bEncrypt) {
        status = pResources ? pResources->GenerateRandomSequence(pFilter->m_chain, kAesBlockSize) : PDF_ERR_INVALID;
    }
    if (status == PDF_OK) {
        int failed = bEncrypt ? AesSetEncryptKey(key, static_cast<int>(nLength), &pFilter->m_ctx)
                              : AesSetDecryptKey(key, static_cast<int>(nLength), &pFilter->m_ctx);
        status = failed ? PDF_ERR_INVALID : PDF_OK;
    }
    PdfWipe(key, sizeof key);
    if (status != PDF_OK) {
        if (pFilter)
            pFilter->Release();
        return status;
    }
    *ppFilter = pFilter;
    return PDF_OK;
}

unsigned CPdfAESFilter::MakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration)
{
    return PdfMakeObjectKey(key, nKeyLength, nNumber, nGeneration, true);
}

CPdfAESFilter::~CPdfAESFilter()
{
    PdfWipe(&m_ctx, sizeof m_ctx);
    PdfWipe(m_chain, sizeof m_chain);
    PdfWipe(m_block, sizeof m_block);
}

int CPdfAESFilter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

bool CPdfAESFilter::FillBlock(const unsigned char** data, size_t* length)
{
    size_t n = kAesBlockSize - m_nBlock;
    if (n > *length)
        n = *length;
    if (n)
        memcpy(m_block + m_nBlock, *data, n);
    m_nBlock += static_cast<unsigned>(n);
    *data += n;
    *length -= n;
    return m_nBlock == kAesBlockSize;
}

// Blocks must come in stream order, because each call goes on from the chaining value the previous
// one left in m_chain.
int CPdfAESDecryptFilter::DecryptTo(size_t nOffset, const unsigned char* data, size_t nBlocks)
{
    if (nBlocks == 0)
        return PDF_OK;
    // Lets PutData refuse a stream that ends after its IV without one whole block.
    m_bAnyBlock = true;
    return AesCbcDecrypt(data, m_output.End() + nOffset, nBlocks * kAesBlockSize, m_chain, &m_ctx) ? PDF_ERR_INVALID
                                                                                                   : PDF_OK;
}

int CPdfAESDecryptFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    m_output.Compact();
    // Writers store empty strings as they are, without IV or padding block.
    if (last && length == 0 && m_nChain == 0)
        return PDF_OK;
    // The IV may be split over chunks: 10 bytes now and 6 later complete it, and what follows is
    // ciphertext.
    while (!m_bIv && length) {
        m_chain[m_nChain++] = *data++;
        --length;
        m_bIv = m_nChain == kAesBlockSize;
    }
    if (!m_bIv)
        return last ? PDF_ERR_INVALID : PDF_OK;

    size_t nRoom = m_nBlock + length;
    if (nRoom > m_output.Room(OutputLimit()))
        return PDF_ERR_NO_MEMORY;
    int status = m_output.Grow(nRoom);
    if (status != PDF_OK)
        return status;

    // Decrypted bytes collect uncommitted at End(), so that the final block's padding can be
    // left out when they are committed.
    size_t nDone = 0;
    if (m_nBlock > 0) {
        if (!FillBlock(&data, &length))
            return last ? PDF_ERR_INVALID : PDF_OK;
        // The block is full but may be the final one, so it waits. On the next call FillBlock adds
        // nothing, still returns true, and the block is decrypted if data follows or that call is
        // the last.
        if (length == 0 && !last)
            return PDF_OK;
        status = DecryptTo(0, m_block, 1);
        m_nBlock = 0;
        nDone = kAesBlockSize;
    }
    size_t nBlocks = length / kAesBlockSize;
    size_t nRest = length % kAesBlockSize;
    // Until the last call the final whole block stays pending: it may carry the padding.
    if (!last && nRest == 0 && nBlocks > 0) {
        // Of 48 bytes, two blocks are decrypted now and the third is kept as 16 pending bytes.
        --nBlocks;
        nRest = kAesBlockSize;
    }
    if (status == PDF_OK)
        status = DecryptTo(nDone, data, nBlocks);
    nDone += nBlocks * kAesBlockSize;
    if (status != PDF_OK)
        return status;
    if (!last) {
        memcpy(m_block, data + nBlocks * kAesBlockSize, nRest);
        m_nBlock = static_cast<unsigned>(nRest);
        m_output.Commit(nDone);
        return PDF_OK;
    }
    // A trailing part of less than a block in the final chunk is ignored.
    if (!m_bAnyBlock)
        return PDF_ERR_INVALID;
    if (nDone > 0) {
        const unsigned char* pEnd = m_output.End() + nDone;
        unsigned nPad = pEnd[-1];
        // If the last byte is 4, the last four bytes must all be 4 and are dropped; 16 drops a
        // whole block. A value outside 1 to 16 is kept as data.
        if (nPad >= 1 && nPad <= kAesBlockSize) {
            for (unsigned i = 1; i <= nPad; ++i) {
                if (pEnd[-static_cast<int>(i)] != nPad)
                    return PDF_ERR_INVALID;
            }
            nDone -= nPad;
        }
    }
    m_output.Commit(nDone);
    return PDF_OK;
}

int CPdfAESEncryptFilter::Encrypt(const unsigned char* data, size_t nBlocks)
{
    if (nBlocks == 0)
        return PDF_OK;
    size_t n = nBlocks * kAesBlockSize;
    if (AesCbcEncrypt(data, m_output.End(), n, m_chain, &m_ctx))
        return PDF_ERR_INVALID;
    m_output.Commit(n);
    return PDF_OK;
}

int CPdfAESEncryptFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    m_output.Compact();
    // Room for the IV if it is still unwritten, the whole blocks and one padding block: a first
    // chunk of 20 bytes needs 16 + 16 + 16 = 48.
    size_t nRoom = (m_bIv ? 0 : kAesBlockSize) + (m_nBlock + length) / kAesBlockSize * kAesBlockSize + kAesBlockSize;
    if (nRoom > m_output.Room(OutputLimit()))
        return PDF_ERR_NO_MEMORY;
    int status = m_output.Grow(nRoom);
    if (status != PDF_OK)
        return status;
    // Must precede the first Encrypt call, which replaces the IV in m_chain with ciphertext.
    if (!m_bIv) {
        memcpy(m_output.End(), m_chain, kAesBlockSize);
        m_output.Commit(kAesBlockSize);
        m_bIv = true;
    }
    if (m_nBlock > 0 && FillBlock(&data, &length)) {
        status = Encrypt(m_block, 1);
        m_nBlock = 0;
    }
    if (status == PDF_OK && m_nBlock == 0) {
        size_t nBlocks = length / kAesBlockSize;
        status = Encrypt(data, nBlocks);
        data += nBlocks * kAesBlockSize;
        length -= nBlocks * kAesBlockSize;
        FillBlock(&data, &length);
    }
    if (status != PDF_OK || !last)
        return status;
    // Here m_nBlock is 0 to 15, so the padding is never empty: 4 pending bytes get twelve bytes of
    // value 12, and an empty block becomes sixteen bytes of value 16.
    unsigned char nPad = static_cast<unsigned char>(kAesBlockSize - m_nBlock);
    memset(m_block + m_nBlock, nPad, nPad);
    m_nBlock = 0;
    return Encrypt(m_block, 1);
}

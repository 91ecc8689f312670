/*
 * Reduces a stream object's decrypted data to a SHA-256 digest while the data arrives in pieces.
 * The first piece creates a BIO chain, later pieces are written to the same chain, and the last
 * piece or a failure frees it. OnClear drops the state of an earlier load.
 */
#include "signatures/PdfIndirectObjectStream.h"

#include "core/PdfErrors.h"
#include "signatures/PdfByteRangeDigest.h"

#include <openssl/objects.h>

CPdfIndirectObjectStream::CPdfIndirectObjectStream(IPdfObjectSource* pDocument) : CPdfStream(pDocument)
{
    // The stored bytes are compared, not what the filters make of them.
    SetDecryptOnly(true);
}

CPdfIndirectObjectStream::~CPdfIndirectObjectStream()
{
    // A load that stopped before its last piece still holds a chain here.
    FreeChain();
}

void CPdfIndirectObjectStream::FreeChain()
{
    if (m_pChain)
        BIO_free_all(m_pChain);
    m_pChain = nullptr;
}

void CPdfIndirectObjectStream::OnClear()
{
    CPdfStream::OnClear();
    FreeChain();
    m_bStream = false;
    // The length alone marks the digest as absent; the old bytes stay in m_digest.
    m_nDigestLength = 0;
}

void CPdfIndirectObjectStream::OnStreamBegin(CPdfParser* pParser)
{
    m_bStream = true;
    CPdfStream::OnStreamBegin(pParser);
}

int CPdfIndirectObjectStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return DigestData(pData, nLength, bLast);
}

int CPdfIndirectObjectStream::DigestData(const unsigned char* pData, size_t nLength, bool bLast)
{
    int status = PDF_OK;
    // Runs for an empty piece too, so a stream without data still gets a digest when bLast is set.
    if (!m_pChain)
        status = CreateDigestBio(NID_sha256, &m_pChain);
    while (status == PDF_OK && nLength > 0) {
        // The piece length is an int, so large input is cut at 1 GiB: 2.5 GiB is written as 1, 1
        // and 0.5.
        int nPiece = nLength > 0x40000000u ? 0x40000000 : static_cast<int>(nLength);
        status = BioWriteAll(m_pChain, pData, nPiece);
        pData += nPiece;
        nLength -= static_cast<size_t>(nPiece);
    }
    if (status == PDF_OK && bLast)
        status = ReadBioDigest(m_pChain, m_digest, &m_nDigestLength);
    if (status != PDF_OK || bLast)
        FreeChain();
    return status;
}

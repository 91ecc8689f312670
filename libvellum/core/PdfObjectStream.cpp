/*
 * Decodes an object stream into one memory buffer and feeds single objects out of it to a parser.
 * While the stream loads, OnStreamBegin checks the dictionary and OnDecodedData gathers the bytes.
 * ReadHeader can run only once the last piece has arrived, and LoadObject needs the pairs that
 * ReadHeader leaves in m_pairs. Offsets in those pairs count from m_nFirst, not from the start of
 * the buffer.
 */
#include "core/PdfObjectStream.h"

#include "core/PdfObject.h"
#include "core/PdfXRefTable.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

CPdfObjectStream::CPdfObjectStream(IPdfObjectSource* pDocument, size_t nLimit)
    : CPdfStream(pDocument), m_nLimit(nLimit)
{
}

CPdfObjectStream::~CPdfObjectStream()
{
    free(m_pData);
}

void CPdfObjectStream::OnClear()
{
    CPdfStream::OnClear();
    // Only the fill level goes back to zero; the buffer and its capacity stay for the next load.
    m_nSize = 0;
    m_bComplete = false;
    m_pairs.Clear();
}

void CPdfObjectStream::OnStreamBegin(CPdfParser* pParser)
{
    // /N and /First are taken as they stand: an indirect value is the wrong type here.
    CPdfDictionary* pDict = GetDictionary();
    CPdfObject* pN = pDict ? pDict->Find("N") : nullptr;
    CPdfObject* pFirst = pDict ? pDict->Find("First") : nullptr;
    if ((pN && pN->GetType() == PDF_TYPE_REFERENCE) || (pFirst && pFirst->GetType() == PDF_TYPE_REFERENCE)) {
        pParser->Stop(PDF_ERR_WRONG_TYPE);
        return;
    }
    // One pair takes at least three bytes, as in "1 0", so a /First of 2 or less cannot be right.
    // The upper bound on /N also limits the loop in ReadHeader.
    if (!pN || !pFirst || pN->IsContainer() || pFirst->IsContainer() ||
        static_cast<CPdfSimpleObject*>(pN)->GetInteger(&m_nCount) != PDF_OK ||
        static_cast<CPdfSimpleObject*>(pFirst)->GetInteger(&m_nFirst) != PDF_OK || m_nCount < 1 || m_nFirst <= 2 ||
        static_cast<uint32_t>(m_nCount) > CPdfXRefTable::kMaxObjectNumber) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_nSize = 0;
    m_bComplete = false;
    CPdfStream::OnStreamBegin(pParser);
}

int CPdfObjectStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    // m_nSize never exceeds m_nLimit, so the subtraction cannot wrap, whereas m_nSize + nLength
    // could before this test.
    if (nLength > m_nLimit - m_nSize)
        return PDF_ERR_NO_MEMORY;
    if (m_nSize + nLength > m_nCapacity) {
        size_t nCapacity = m_nCapacity ? m_nCapacity : 4096;
        // Doubles, but goes straight to the limit once doubling would pass it: with a limit of
        // 10000, 4096 becomes 8192 and then 10000. The test above keeps the need within the limit,
        // so the loop ends.
        while (nCapacity < m_nSize + nLength)
            nCapacity = nCapacity > m_nLimit / 2 ? m_nLimit : nCapacity * 2;
        unsigned char* p = static_cast<unsigned char*>(realloc(m_pData, nCapacity));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pData = p;
        m_nCapacity = nCapacity;
    }
    if (nLength)
        memcpy(m_pData + m_nSize, pData, nLength);
    m_nSize += nLength;
    if (bLast)
        m_bComplete = true;
    return PDF_OK;
}

int CPdfObjectStream::ReadHeader()
{
    // A failure part-way leaves the pairs read so far, so the result counts, not Count().
    m_pairs.Clear();
    if (!m_bComplete)
        return PDF_ERR_INVALID;
    size_t nFirst = static_cast<size_t>(m_nFirst);
    size_t nHeaderEnd = nFirst < m_nSize ? nFirst : m_nSize;
    size_t i = 0;
    uint64_t values[2];
    for (int k = 0; k < m_nCount; ++k) {
        for (int v = 0; v < 2; ++v) {
            // strchr also finds the terminating zero of its set; the second test keeps a zero byte
            // from being skipped as white space.
            while (i < nHeaderEnd && strchr(" \t\r\n\f", m_pData[i]) && m_pData[i])
                ++i;
            size_t nStart = i;
            values[v] = 0;
            // Stops at the first value above 32 bits, which still fits the 64-bit variable, so a
            // long run of digits cannot wrap round to a valid number.
            while (i < nHeaderEnd && m_pData[i] >= '0' && m_pData[i] <= '9' && values[v] <= 0xFFFFFFFFu)
                values[v] = values[v] * 10 + (m_pData[i++] - '0');
            if (i == nStart || values[v] > 0xFFFFFFFFu)
                return PDF_ERR_INVALID;
            if (i < nHeaderEnd && !strchr(" \t\r\n\f", m_pData[i]))
                return PDF_ERR_INVALID;
        }
        if (m_pairs.Append({static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1])}) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

int CPdfObjectStream::LoadObject(unsigned nIndex, CPdfIndirectObject* pTarget) const
{
    if (nIndex >= m_pairs.Size())
        return PDF_ERR_INVALID;
    // Added in 64 bits, as an offset near the 32-bit limit plus /First would wrap. With /First 10
    // and offsets 0 and 15, the first object is bytes 10 to 24.
    uint64_t nStart = static_cast<uint64_t>(m_nFirst) + m_pairs[nIndex].nOffset;
    uint64_t nEnd = m_nSize;
    if (nIndex + 1 < m_pairs.Size()) {
        uint64_t nNext = static_cast<uint64_t>(m_nFirst) + m_pairs[nIndex + 1].nOffset;
        // If the next offset is not greater than this one, the object's end is unknown and the
        // span runs to the end of the data.
        if (nNext > nStart && nNext < nEnd)
            nEnd = nNext;
    }
    if (nStart > m_nSize)
        return PDF_ERR_INVALID;
    char header[32];
    int nHeader = snprintf(header, sizeof(header), "%u 0 obj\n", m_pairs[nIndex].nNumber);
    // The leading newline ends a last token, such as a number, that reaches the end of the span.
    static const char kEnd[] = "\nendobj\n";
    CPdfParser parser;
    parser.SetDataHandler(pTarget);
    // A zero from any of the three calls ends the feed, and the parser's status, good or bad, is
    // the result.
    if (parser.Parse(header, static_cast<size_t>(nHeader), false) == 0 ||
        parser.Parse(m_pData + nStart, static_cast<size_t>(nEnd - nStart), false) == 0 ||
        parser.Parse(kEnd, sizeof(kEnd) - 1, false) == 0)
        return parser.GetStatus();
    // The object did not end where the header says its bytes end.
    return PDF_ERR_INVALID;
}

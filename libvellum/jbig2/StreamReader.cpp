/*
 * Turns the stream's bytes into big-endian integers and single bits, with one position shared by
 * all reads. ReadByte and ReadBit test the limit for the reads built on them. ReadByte ignores the
 * bit position, so AlignToByte must come between bit reads and byte reads.
 */
#include "jbig2/StreamReader.h"

namespace jbig2 {

uint8_t CStreamReader::ReadByte()
{
    if (m_nPosition >= m_nLimit) {
        m_nError = kErrEndOfData;
        return 0;
    }
    return m_pData[m_nPosition++];
}

uint16_t CStreamReader::ReadUInt16()
{
    uint16_t hi = ReadByte();
    return (uint16_t)(hi << 8 | ReadByte());
}

uint32_t CStreamReader::ReadUInt32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | ReadByte();
    return v;
}

int CStreamReader::ReadBit()
{
    if (m_nPosition >= m_nLimit) {
        m_nError = kErrEndOfData;
        return 0;
    }
    int bit = (m_pData[m_nPosition] >> m_nBitPosition) & 1;
    if (m_nBitPosition == 0) {
        m_nBitPosition = 7;
        ++m_nPosition;
    } else {
        --m_nBitPosition;
    }
    return bit;
}

uint32_t CStreamReader::ReadBits(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n && i < 32; ++i)
        v = v << 1 | (uint32_t)ReadBit();
    return v;
}

void CStreamReader::ReadBytes(CByteArray& bytes)
{
    for (size_t i = 0; i < bytes.Size(); ++i)
        bytes[i] = ReadByte();
}

void CStreamReader::Skip(int64_t n)
{
    if (n < 0) {
        // Adding 1 before the negation keeps INT64_MIN from overflowing. For n = -5 this gives 4 +
        // 1 = 5 bytes back, stopping at 0.
        uint64_t back = (uint64_t)(-(n + 1)) + 1;
        m_nPosition = back > m_nPosition ? 0 : m_nPosition - (size_t)back;
        return;
    }
    if (m_nPosition >= m_nLimit || (uint64_t)n > m_nLimit - m_nPosition) {
        if (n > 0)
            m_nError = kErrEndOfData;
        if (m_nPosition < m_nLimit)
            m_nPosition = m_nLimit;
        return;
    }
    m_nPosition += (size_t)n;
}

}  // namespace jbig2

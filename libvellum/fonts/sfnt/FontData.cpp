/*
 * Builds bounded views on shared font bytes and reads big-endian numbers through them. The
 * constructor and Slice cut a requested range to what exists, so later checks need only the view's
 * own length. The Read forms test Has before touching memory, and the value forms call them and
 * turn a failed read into 0.
 */
#include "fonts/sfnt/FontData.h"

#include <string.h>

namespace sfnt {

ReadableFontData::ReadableFontData(Ptr<ByteArray> bytes, size_t nOffset, size_t nLength)
{
    // A null array or an offset past its end leaves the default members, an empty view without a
    // reference. An offset equal to the length passes and gives length 0.
    if (!bytes || nOffset > bytes->Length())
        return;
    // Comparing with the bytes that remain avoids adding offset and length, which could wrap: 100
    // bytes, offset 90 and length 20 give 10. This must run before bytes is moved from.
    m_nLength = nLength < bytes->Length() - nOffset ? nLength : bytes->Length() - nOffset;
    m_nOffset = nOffset;
    m_bytes = std::move(bytes);
}

ReadableFontData ReadableFontData::Copy(const uint8_t* pData, size_t nLength)
{
    std::vector<uint8_t> bytes(pData, pData + nLength);
    return ReadableFontData(Ptr<ByteArray>(new ByteArray(std::move(bytes))), 0, nLength);
}

ReadableFontData ReadableFontData::Slice(size_t nOffset, size_t nLength) const
{
    if (nOffset > m_nLength)
        return ReadableFontData();
    size_t n = nLength < m_nLength - nOffset ? nLength : m_nLength - nOffset;
    // The offset is relative to this view, so the view's own start is added to reach the shared
    // array.
    return ReadableFontData(m_bytes, m_nOffset + nOffset, n);
}

bool ReadableFontData::ReadUByte(size_t nOffset, uint8_t* pValue) const
{
    if (!Has(nOffset, 1))
        return false;
    *pValue = Data()[nOffset];
    return true;
}

bool ReadableFontData::ReadUShort(size_t nOffset, uint16_t* pValue) const
{
    if (!Has(nOffset, 2))
        return false;
    const uint8_t* p = Data() + nOffset;
    *pValue = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return true;
}

bool ReadableFontData::ReadShort(size_t nOffset, int16_t* pValue) const
{
    uint16_t v;
    if (!ReadUShort(nOffset, &v))
        return false;
    *pValue = static_cast<int16_t>(v);
    return true;
}

bool ReadableFontData::ReadULong(size_t nOffset, uint32_t* pValue) const
{
    if (!Has(nOffset, 4))
        return false;
    const uint8_t* p = Data() + nOffset;
    *pValue = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
              static_cast<uint32_t>(p[2]) << 8 | p[3];
    return true;
}

uint8_t ReadableFontData::UByte(size_t nOffset) const
{
    uint8_t v = 0;
    return ReadUByte(nOffset, &v) ? v : 0;
}

uint16_t ReadableFontData::UShort(size_t nOffset) const
{
    uint16_t v = 0;
    return ReadUShort(nOffset, &v) ? v : 0;
}

int16_t ReadableFontData::Short(size_t nOffset) const
{
    int16_t v = 0;
    return ReadShort(nOffset, &v) ? v : 0;
}

uint32_t ReadableFontData::ULong(size_t nOffset) const
{
    uint32_t v = 0;
    return ReadULong(nOffset, &v) ? v : 0;
}

uint32_t ReadableFontData::Checksum() const
{
    uint32_t sum = 0;
    const uint8_t* p = Data();
    size_t i = 0;
    for (; i + 4 <= m_nLength; i += 4)
        sum += static_cast<uint32_t>(p[i]) << 24 | static_cast<uint32_t>(p[i + 1]) << 16 |
               static_cast<uint32_t>(p[i + 2]) << 8 | p[i + 3];
    // One to three bytes left over fill the word from the top, as if zeros followed: 0x12 0x34
    // adds 0x12340000.
    uint32_t last = 0;
    for (size_t k = 0; i + k < m_nLength; ++k)
        last |= static_cast<uint32_t>(p[i + k]) << (24 - 8 * k);
    return sum + last;
}

} // namespace sfnt

#ifndef VELLUM_FONTS_SFNT_FONTDATA_H
#define VELLUM_FONTS_SFNT_FONTDATA_H

#include "fonts/sfnt/RefCounted.h"

#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace sfnt {

// The bytes of a font file, shared by every view on them.
class ByteArray : public RefCounted<ByteArray> {
public:
    explicit ByteArray(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Length() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// A read-only window on font bytes. Every read is checked against the window: a read past
// its end gives false (or 0 from the value forms), so the tables built on it never reach
// outside the bytes they were given.
class ReadableFontData {
public:
    ReadableFontData() = default;
    ReadableFontData(Ptr<ByteArray> bytes, size_t nOffset, size_t nLength);
    // A window on a copy of the bytes.
    static ReadableFontData Copy(const uint8_t* pData, size_t nLength);

    size_t Length() const { return m_nLength; }
    bool Empty() const { return m_nLength == 0; }
    // The window's first byte (null when empty).
    const uint8_t* Data() const { return m_nLength ? m_bytes->Data() + m_nOffset : nullptr; }
    // Whether nCount bytes at nOffset lie inside the window.
    bool Has(size_t nOffset, size_t nCount) const { return nOffset <= m_nLength && nCount <= m_nLength - nOffset; }
    // The part [nOffset, nOffset + nLength) cut to the window; empty when nOffset is outside.
    ReadableFontData Slice(size_t nOffset, size_t nLength) const;

    bool ReadUByte(size_t nOffset, uint8_t* pValue) const;
    bool ReadUShort(size_t nOffset, uint16_t* pValue) const;
    bool ReadShort(size_t nOffset, int16_t* pValue) const;
    bool ReadULong(size_t nOffset, uint32_t* pValue) const;

    // The value, or 0 when it lies past the window.
    uint8_t UByte(size_t nOffset) const;
    uint16_t UShort(size_t nOffset) const;
    int16_t Short(size_t nOffset) const;
    uint32_t ULong(size_t nOffset) const;

    // The OpenType checksum of the window (zero-padded to four bytes).
    uint32_t Checksum() const;

private:
    Ptr<ByteArray> m_bytes;
    size_t m_nOffset = 0;
    size_t m_nLength = 0;
};

// Big-endian stores into a byte vector that is already large enough.
inline void WriteUShort(std::vector<uint8_t>& out, size_t nOffset, uint16_t value)
{
    out[nOffset] = static_cast<uint8_t>(value >> 8);
    out[nOffset + 1] = static_cast<uint8_t>(value);
}

inline void WriteULong(std::vector<uint8_t>& out, size_t nOffset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[nOffset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace sfnt

#endif

#ifndef VELLUM_JBIG2_STREAMREADER_H
#define VELLUM_JBIG2_STREAMREADER_H

#include "jbig2/Array.h"

#include <stddef.h>
#include <stdint.h>

namespace jbig2 {

// Bytes and bits of a JBIG2 stream, read in place. Reads stop at the limit (the end of the
// segment being decoded, or of the data): a read past it gives 0 and the sticky error -10.
class CStreamReader {
public:
    CStreamReader(const uint8_t* data, size_t length) : m_pData(data), m_nLength(length), m_nLimit(length) {}

    uint8_t ReadByte();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    int ReadBit();
    // n bits, most significant first; 0 for n below 1. n is at most 32.
    uint32_t ReadBits(int n);
    void ReadBytes(CByteArray& bytes);
    void AlignToByte()
    {
        if (m_nBitPosition != 7) {
            m_nBitPosition = 7;
            ++m_nPosition;
        }
    }
    // Moves by n bytes, clamped to 0 .. limit; going past the limit sets -10.
    void Skip(int64_t n);

    // The arithmetic decoder's byte: past the limit it reads 0xFF without error, which acts
    // as the end marker.
    uint8_t ReadMQByte() { return m_nPosition < m_nLimit ? m_pData[m_nPosition++] : 0xFF; }
    // A look-ahead byte: 0 past the limit, without error.
    uint8_t ReadSoftByte() { return m_nPosition < m_nLimit ? m_pData[m_nPosition++] : 0; }

    size_t GetPosition() const { return m_nPosition; }
    void SetPosition(size_t n)
    {
        m_nPosition = n < m_nLimit ? n : m_nLimit;
        m_nBitPosition = 7;
    }
    size_t GetLength() const { return m_nLength; }
    size_t GetLimit() const { return m_nLimit; }
    // Reads stop at n (clamped to the data).
    void SetLimit(size_t n) { m_nLimit = n < m_nLength ? n : m_nLength; }
    const uint8_t* GetData() const { return m_pData; }

    int GetError() const { return m_nError; }
    void SetError(int error) { m_nError = error; }

private:
    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nLimit;
    size_t m_nPosition = 0;
    int m_nBitPosition = 7;
    int m_nError = 0;
};

}  // namespace jbig2

#endif

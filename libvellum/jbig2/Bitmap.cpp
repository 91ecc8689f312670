#include "jbig2/Bitmap.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/MMRDecoder.h"

#include <string.h>

namespace jbig2 {

namespace {

inline uint32_t Combine(uint32_t d, uint32_t s, int op)
{
    switch (op) {
    case 0:
        return d | s;
    case 1:
        return d & s;
    case 2:
        return d ^ s;
    case 3:
        return ~(d ^ s);
    case 4:
        return s;
    default:
        return d;
    }
}

inline uint32_t LoadLE(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void StoreLE(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

}  // namespace

CBitmap::CBitmap(uint32_t width, uint32_t height, const CArithmeticRef& arithmetic, const CHuffmanRef& huffman,
                 const CMMRRef& mmr, const CBudgetRef& budget)
    : m_pixels(budget), m_arithmetic(arithmetic), m_huffman(huffman), m_mmr(mmr), m_budget(budget)
{
    if (width == 0 || height == 0) {
        m_nState = kStateInvalidBitmap;
        return;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = ((uint64_t)width + 7) & ~(uint64_t)7;
    m_nFullWords = width >> 5;
    m_nTailMask = (1u << (width & 31)) - 1;
    if (height > (UINT64_MAX - 8) / m_nStride)
        m_pixels.SetError(kErrNoMemory);
    else
        m_pixels.Resize(m_nStride * height, 0);
}

CBitmap::~CBitmap()
{
    m_mmr.Reset();
    m_huffman.Reset();
    m_arithmetic.Reset();
}

void CBitmap::SetPixel(uint64_t x, uint64_t y, int value)
{
    if (x >= m_nWidth || y >= m_nHeight || !m_pixels.Data()) {
        m_pixels.SetError(kErrIndex);
        return;
    }
    uint8_t* p = Row(y) + (x >> 3);
    uint8_t mask = (uint8_t)(1u << (x & 7));
    if (value == 1)
        *p |= mask;
    else
        *p &= (uint8_t)~mask;
}

int CBitmap::GetPixel(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || x >= (int64_t)m_nWidth || y >= (int64_t)m_nHeight || !m_pixels.Data())
        return 0;
    return (Row((uint64_t)y)[x >> 3] >> (x & 7)) & 1;
}

uint32_t CBitmap::LoadWord(int64_t y, int64_t word) const
{
    if (y < 0 || y >= (int64_t)m_nHeight || word < 0 || word > (int64_t)m_nFullWords || !m_pixels.Data())
        return 0;
    const uint8_t* row = Row((uint64_t)y);
    uint64_t at = (uint64_t)word * 4;
    if ((uint64_t)word < m_nFullWords)
        return LoadLE(row + at);
    if (m_nTailMask == 0)
        return 0;
    uint32_t v = 0;
    uint64_t bytes = RowBytes();
    for (uint64_t i = 0; i < 4 && at + i < bytes; ++i)
        v |= (uint32_t)row[at + i] << (8 * i);
    return v & m_nTailMask;
}

void CBitmap::CopyRow(uint64_t dst, uint64_t src)
{
    if (dst >= m_nHeight || src >= m_nHeight || !m_pixels.Data()) {
        m_pixels.SetError(kErrIndex);
        return;
    }
    if (dst != src)
        memcpy(Row(dst), Row(src), (size_t)RowBytes());
}

CBitmapRef CBitmap::GetSubBitmap(int64_t x, int64_t y, uint32_t w, uint32_t h) const
{
    CBitmapRef sub = CBitmapRef::Make(w, h, m_arithmetic, m_huffman, m_mmr, m_budget);
    if (sub && sub->IsValid() && IsValid())
        sub->ComposeBits(*this, -x, -y, 4);
    return sub;
}

void CBitmap::SetHeight(uint32_t rows, int fill)
{
    if (m_nState == kStateInvalidBitmap || !m_pixels.Data())
        return;
    uint64_t oldBytes = RowBytes() * m_nHeight;
    if (rows > (UINT64_MAX - 8) / m_nStride || !m_pixels.Resize(m_nStride * rows, fill))
        return;
    uint64_t newBytes = RowBytes() * rows;
    if (newBytes > oldBytes)
        memset(m_pixels.Data() + oldBytes, fill == 1 ? 0xFF : 0x00, (size_t)(newBytes - oldBytes));
    m_nHeight = rows;
}

void CBitmap::Compose(const CBitmap& source, int64_t x, int64_t y, int op)
{
    if (!IsValid() || !source.IsValid())
        return;
    ComposeBits(source, x, y, op);
}

void CBitmap::ComposeBits(const CBitmap& source, int64_t x, int64_t y, int op)
{
    if (op < 0 || op > 4 || !m_pixels.Data() || !source.m_pixels.Data())
        return;
    int64_t i0 = x < 0 ? -x : 0;
    int64_t j0 = y < 0 ? -y : 0;
    int64_t i1 = (int64_t)source.m_nWidth;
    int64_t j1 = (int64_t)source.m_nHeight;
    if (x + i1 > (int64_t)m_nWidth)
        i1 = (int64_t)m_nWidth - x;
    if (y + j1 > (int64_t)m_nHeight)
        j1 = (int64_t)m_nHeight - y;
    if (i0 >= i1 || j0 >= j1)
        return;
    const bool aligned = x >= 0 && (x & 7) == 0;
    const uint64_t srcBytes = source.RowBytes();
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t* src = source.Row((uint64_t)j);
        uint8_t* dst = Row((uint64_t)(y + j));
        int64_t i = i0;
        if (aligned) {
            uint8_t* d = dst + (x >> 3);
            for (; i + 32 <= i1; i += 32)
                StoreLE(d + (i >> 3), Combine(LoadLE(d + (i >> 3)), LoadLE(src + (i >> 3)), op));
        }
        // The rest a destination byte at a time: the eight source pixels under it, shifted.
        const int64_t from = x + i, to = x + i1;
        for (int64_t db = from >> 3; db <= (to - 1) >> 3; ++db) {
            const int64_t first = db * 8 < from ? from - db * 8 : 0;
            const int64_t last = db * 8 + 8 > to ? to - db * 8 : 8;
            const uint32_t mask = (0xFFu << first) & (0xFFu >> (8 - last));
            const int64_t bit = db * 8 - x;  // source pixel under the byte's first pixel
            uint32_t s;
            if (bit >= 0) {
                const uint64_t at = (uint64_t)bit >> 3;
                const int shift = (int)(bit & 7);
                s = at < srcBytes ? (uint32_t)src[at] >> shift : 0;
                if (shift && at + 1 < srcBytes)
                    s |= (uint32_t)src[at + 1] << (8 - shift);
            } else {
                s = bit > -8 ? (uint32_t)src[0] << -bit : 0;
            }
            const uint32_t d = dst[db];
            dst[db] = (uint8_t)((d & ~mask) | (Combine(d, s, op) & mask));
        }
    }
}

int CBitmap::CheckError()
{
    if (m_pixels.Error() != 0)
        m_nState = m_pixels.Error();
    return m_nState;
}

}  // namespace jbig2

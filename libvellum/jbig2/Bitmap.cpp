/*
 * Holds the pixels of a bilevel image and merges one image into another. The constructor fixes the
 * row geometry and allocates zeroed rows, which the pixel, word and row accessors then use.
 * Drawing runs from Compose or GetSubBitmap to ComposeBits, which clips the source to a span and
 * picks the template instance for the operator; ComposeRows or ComposeNarrow then merges the rows
 * through masks. A failed allocation leaves the store's data pointer null, which is tested before
 * pixels are touched, and CheckError copies the store's error into the bitmap's state.
 */
#include "jbig2/Bitmap.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/MMRDecoder.h"

#include <string.h>

namespace jbig2 {

namespace {

inline uint64_t Combine64(uint64_t d, uint64_t s, int op)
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
    // A width of 35 gives a stride of 40 bits (5 bytes), one full word and tail mask 7 for the
    // last 3 pixels. A width of 32 gives tail mask 0, which stands for no partial word.
    m_nStride = ((uint64_t)width + 7) & ~(uint64_t)7;
    m_nFullWords = width >> 5;
    m_nTailMask = (1u << (width & 31)) - 1;
    // The division catches a size that would wrap 64 bits before the product is formed.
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
    // Coordinates outside read as 0 and record no error, while SetPixel sets kErrIndex for them.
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
    // The last word is gathered byte by byte because four bytes could run past the row: at width
    // 35, word 1 has only byte 4. The mask drops the padding bits, which Fill(1) sets along with
    // the pixels.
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
    // Placing this bitmap at (-x, -y) brings its pixel (x, y) to (0, 0) of the new one. Parts of
    // the window outside this bitmap keep their initial 0.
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
    // Resize fills only past its old byte count, which includes a spare byte after the last row,
    // and that byte now belongs to the first new row. Growing 1-byte rows from 2 to 4, Resize
    // fills from byte 3 on, so byte 2 gets its value here.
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

namespace {

inline uint64_t LoadLE64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    memcpy(p, &v, 8);
}

// The bytes from..from+n of a row (n up to 8), the ones past the row's end read as 0.
inline uint64_t LoadBytes(const uint8_t* row, uint64_t rowBytes, uint64_t from, int n)
{
    if (from + 8 <= rowBytes)
        return LoadLE64(row + from);
    uint64_t v = 0;
    for (int k = 0; k < n && from + (uint64_t)k < rowBytes; ++k)
        v |= (uint64_t)row[from + k] << (8 * k);
    return v;
}

// The source's top-left pixel lands at (x, y), which may be negative. i0..i1 and j0..j1 are the
// source columns and rows left after clipping, ends excluded, so x + i and y + j stay inside the
// destination.
struct SSpan {
    int64_t x, y, i0, i1, j0, j1;
};

// n bytes (1 to 5) of a row as one little-endian number.
inline uint64_t LoadSmall(const uint8_t* p, int n)
{
    uint64_t v = p[0];
    for (int k = 1; k < n; ++k)
        v |= (uint64_t)p[k] << (8 * k);
    return v;
}

inline void StoreSmall(uint8_t* p, int n, uint64_t v)
{
    for (int k = 0; k < n; ++k)
        p[k] = (uint8_t)(v >> (8 * k));
}

// A source of at most 32 visible pixels a row (symbols, patterns): one shift and mask for
// every row, and exactly the destination bytes covered.
template <int OP>
void ComposeNarrow(uint8_t* dstData, uint64_t dstBytes, const uint8_t* srcData, uint64_t srcBytes, const SSpan& r)
{
    const int n = (int)(r.i1 - r.i0);
    const int shift = (int)((r.x + r.i0) & 7);
    // Ten pixels landing at column 5 give shift 5, mask 0x7FE0 and two bytes to rewrite. The
    // extreme, 32 pixels at shift 7, spans 39 bits and so five bytes.
    const uint64_t mask = ((1ull << n) - 1) << shift;
    const uint64_t at = (uint64_t)(r.x + r.i0) >> 3;
    const int bytes = (shift + n + 7) >> 3;
    const uint64_t srcAt = (uint64_t)r.i0 >> 3;
    const int srcShift = (int)(r.i0 & 7);
    const int srcN = (srcShift + n + 7) >> 3;
    for (int64_t j = r.j0; j < r.j1; ++j) {
        const uint64_t s = ((LoadSmall(srcData + (uint64_t)j * srcBytes + srcAt, srcN) >> srcShift) << shift) & mask;
        uint8_t* d = dstData + (uint64_t)(r.y + j) * dstBytes + at;
        const uint64_t v = LoadSmall(d, bytes);
        // AND or XNOR with the zeros around s would change neighbouring pixels, so bits outside
        // the mask are put back as loaded.
        StoreSmall(d, bytes, (v & ~mask) | (Combine64(v, s, OP) & mask));
    }
}

// Rows are little-endian bit arrays, so up to 32 source pixels at a time shift into the
// destination bytes they cover; the operator is a constant of each instance.
template <int OP>
void ComposeRows(uint8_t* dstData, uint64_t dstBytes, const uint8_t* srcData, uint64_t srcBytes, const SSpan& r)
{
    if (r.i1 - r.i0 <= 32)
        return ComposeNarrow<OP>(dstData, dstBytes, srcData, srcBytes, r);
    // x >= 0 also means that i0 is 0, so source and destination both start on a byte boundary and
    // 64 pixels move without a shift. A 100-pixel row then goes as 64 here, and 32 and 4 in the
    // loop below.
    const bool aligned = r.x >= 0 && (r.x & 7) == 0;
    for (int64_t j = r.j0; j < r.j1; ++j) {
        const uint8_t* src = srcData + (uint64_t)j * srcBytes;
        uint8_t* dst = dstData + (uint64_t)(r.y + j) * dstBytes;
        int64_t i = r.i0;
        if (aligned) {
            uint8_t* d = dst + (r.x >> 3);
            for (; i + 64 <= r.i1; i += 64)
                StoreLE64(d + (i >> 3), Combine64(LoadLE64(d + (i >> 3)), LoadLE64(src + (i >> 3)), OP));
        }
        for (; i < r.i1; i += 32) {
            const int n = r.i1 - i < 32 ? (int)(r.i1 - i) : 32;
            const int shift = (int)((r.x + i) & 7);
            const uint64_t mask = ((1ull << n) - 1) << shift;
            // Five source bytes are needed because up to 7 bits of offset come before the 32
            // pixels.
            const uint64_t s = ((LoadBytes(src, srcBytes, (uint64_t)i >> 3, 5) >> (i & 7)) & 0xFFFFFFFFull) << shift;
            const uint64_t at = (uint64_t)(r.x + i) >> 3;
            const int bytes = (shift + n + 7) >> 3;
            // Exactly the bytes covered: a wider store would overlap the one of the symbol or
            // pattern just drawn beside, which stalls the load of the next.
            uint8_t* d = dst + at;
            if (bytes == 1) {
                const uint64_t v = d[0];
                d[0] = (uint8_t)((v & ~mask) | (Combine64(v, s, OP) & mask));
            } else if (bytes == 2) {
                const uint64_t v = (uint64_t)d[0] | (uint64_t)d[1] << 8;
                const uint64_t out = (v & ~mask) | (Combine64(v, s, OP) & mask);
                d[0] = (uint8_t)out;
                d[1] = (uint8_t)(out >> 8);
            } else {
                const uint64_t v = LoadBytes(dst, dstBytes, at, bytes);
                const uint64_t out = (v & ~mask) | (Combine64(v, s, OP) & mask);
                // With eight bytes left in the row, v holds all of them, so the wide store puts
                // the uncovered ones back unchanged. Nearer the end only the covered bytes are
                // written, which keeps the store inside the row.
                if (at + 8 <= dstBytes) {
                    StoreLE64(d, out);
                } else {
                    for (int k = 0; k < bytes; ++k)
                        d[k] = (uint8_t)(out >> (8 * k));
                }
            }
        }
    }
}

}  // namespace

void CBitmap::ComposeBits(const CBitmap& source, int64_t x, int64_t y, int op)
{
    if (op < 0 || op > 4 || !m_pixels.Data() || !source.m_pixels.Data())
        return;
    SSpan r;
    r.x = x;
    r.y = y;
    // A source 20 wide at x = -5 over a bitmap 10 wide gives i0 = 5 and i1 = 15: source columns 5
    // to 14 land on columns 0 to 9.
    r.i0 = x < 0 ? -x : 0;
    r.j0 = y < 0 ? -y : 0;
    r.i1 = (int64_t)source.m_nWidth;
    r.j1 = (int64_t)source.m_nHeight;
    if (x + r.i1 > (int64_t)m_nWidth)
        r.i1 = (int64_t)m_nWidth - x;
    if (y + r.j1 > (int64_t)m_nHeight)
        r.j1 = (int64_t)m_nHeight - y;
    // The row code counts on at least one column, since n serves as a shift count there.
    if (r.i0 >= r.i1 || r.j0 >= r.j1)
        return;
    uint8_t* dst = m_pixels.Data();
    const uint8_t* src = source.m_pixels.Data();
    switch (op) {
    case 0:
        return ComposeRows<0>(dst, RowBytes(), src, source.RowBytes(), r);
    case 1:
        return ComposeRows<1>(dst, RowBytes(), src, source.RowBytes(), r);
    case 2:
        return ComposeRows<2>(dst, RowBytes(), src, source.RowBytes(), r);
    case 3:
        return ComposeRows<3>(dst, RowBytes(), src, source.RowBytes(), r);
    default:
        return ComposeRows<4>(dst, RowBytes(), src, source.RowBytes(), r);
    }
}

int CBitmap::CheckError()
{
    if (m_pixels.Error() != 0)
        m_nState = m_pixels.Error();
    return m_nState;
}

}  // namespace jbig2

#ifndef VELLUM_JBIG2_BITMAP_H
#define VELLUM_JBIG2_BITMAP_H

#include "jbig2/Array.h"
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/MMRDecoder.h"
#include "jbig2/SharedRef.h"

#include <stdint.h>

namespace jbig2 {

class CBitmap;
class CIntegerReader;

typedef CSharedRef<CArithmeticDecoder> CArithmeticRef;
typedef CSharedRef<CHuffmanDecoder> CHuffmanRef;
typedef CSharedRef<CMMRDecoder> CMMRRef;
typedef CSharedRef<CBitmap> CBitmapRef;
typedef CArray<CBitmapRef> CSymbolList;

// The inputs of text region decoding. A null table is a custom table: decoding stops with
// error 2 at the first value that needs it. Without symbol codes (aggregate symbols) Huffman
// IDs are symCodeLength raw bits.
struct CTextRegionParams {
    bool huffman = false;
    bool refine = false;
    uint32_t numInstances = 0;
    int logStrips = 0;
    uint64_t numSymbols = 0;
    const CHuffmanLine* symbolCodes = nullptr;
    uint32_t symCodeLength = 0;
    const CSymbolList* symbols = nullptr;
    int defaultPixel = 0;
    int combinationOperator = 0;
    bool transposed = false;
    int referenceCorner = 0;
    int dsOffset = 0;
    const CHuffmanLine* tableFS = nullptr;
    const CHuffmanLine* tableDS = nullptr;
    const CHuffmanLine* tableDT = nullptr;
    const CHuffmanLine* tableRDW = nullptr;
    const CHuffmanLine* tableRDH = nullptr;
    const CHuffmanLine* tableRDX = nullptr;
    const CHuffmanLine* tableRDY = nullptr;
    const CHuffmanLine* tableRSize = nullptr;
    int refinementTemplate = 0;
    const CIntArray* ratX = nullptr;
    const CIntArray* ratY = nullptr;
};

// State of a region that met a symbol ID outside its symbol list (or naming no symbol).
const int kStateBadSymbolId = -32;

// A bitmap of a 64-bit size: invalid when a side is not positive, failed with -1000 when a
// side does not fit 32 bits.
CBitmapRef MakeBitmap(int64_t width, int64_t height, const CArithmeticRef& arithmetic, const CHuffmanRef& huffman,
                      const CMMRRef& mmr, const CBudgetRef& budget);
// The pixels of a w x h bitmap at (x, y) that fall inside a width x height one.
inline uint64_t ClippedArea(uint64_t width, uint64_t height, int64_t x, int64_t y, uint64_t w, uint64_t h)
{
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = x + (int64_t)w, y1 = y + (int64_t)h;
    if (x1 > (int64_t)width)
        x1 = (int64_t)width;
    if (y1 > (int64_t)height)
        y1 = (int64_t)height;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    return (uint64_t)(x1 - x0) * (uint64_t)(y1 - y0);
}

// How many pixels one text or halftone region may compose.
inline uint64_t WorkCap(uint64_t width, uint64_t height)
{
    uint64_t area = width * height;
    return (area > (UINT64_MAX >> 8) ? (UINT64_MAX >> 8) : area) * 64 + ((uint64_t)1 << 20);
}

// A bilevel image: pixel x of row y is bit x mod 8 (least significant first) of byte x / 8 of
// the row, 1 = black. Rows are `stride` bits apart. Every size and bit index is 64-bit and the
// store is charged to the decode's budget, so a huge header cannot overflow or exhaust memory:
// the store then fails with -1000, which CheckError reports.
class CBitmap {
public:
    CBitmap(uint32_t width, uint32_t height, const CArithmeticRef& arithmetic, const CHuffmanRef& huffman,
            const CMMRRef& mmr, const CBudgetRef& budget = CBudgetRef());
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    ~CBitmap();

    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    uint64_t GetStride() const { return m_nStride; }
    uint32_t GetFullWords() const { return m_nFullWords; }
    uint32_t GetTailMask() const { return m_nTailMask; }
    bool IsValid() const { return m_nState != kStateInvalidBitmap && m_pixels.Data() != nullptr; }
    int GetState() const { return m_nState; }
    void SetState(int state) { m_nState = state; }

    void Fill(int value) { m_pixels.Fill(value); }
    void SetPixel(uint64_t x, uint64_t y, int value);
    int GetPixel(int64_t x, int64_t y) const;
    void CopyRow(uint64_t dst, uint64_t src);
    CBitmapRef GetSubBitmap(int64_t x, int64_t y, uint32_t w, uint32_t h) const;
    // Grows or shrinks to `rows`; new rows take the fill value. -1000 in the store on failure.
    void SetHeight(uint32_t rows, int fill);
    // Combines source into this bitmap with its top-left pixel at (x, y): 0 OR, 1 AND, 2 XOR,
    // 3 XNOR, 4 REPLACE, others nothing. Parts outside are clipped.
    void Compose(const CBitmap& source, int64_t x, int64_t y, int op);
    void ComposeBits(const CBitmap& source, int64_t x, int64_t y, int op);

    void SetSegmentNumber(uint32_t n) { m_nSegmentNumber = n; }
    uint32_t GetSegmentNumber() const { return m_nSegmentNumber; }
    int CheckError();
    void ConvertForOutput() { m_pixels.ReverseAndInvert(); }
    const uint8_t* GetData(uint64_t* pLength) { return m_pixels.GetData(pLength); }

    // The 32 pixels of row y from pixel 32 * word on, bit i = pixel 32 * word + i; pixels past
    // the width and rows outside give 0. Never reads outside the row.
    uint32_t LoadWord(int64_t y, int64_t word) const;
    uint8_t* Row(uint64_t y) { return m_pixels.Data() + y * (m_nStride / 8); }
    const uint8_t* Row(uint64_t y) const { return m_pixels.Data() + y * (m_nStride / 8); }
    uint64_t RowBytes() const { return m_nStride / 8; }

    const CArithmeticRef& GetArithmeticDecoder() const { return m_arithmetic; }
    const CHuffmanRef& GetHuffmanDecoder() const { return m_huffman; }
    const CMMRRef& GetMMRDecoder() const { return m_mmr; }
    const CBudgetRef& GetBudget() const { return m_budget; }

    // Generic region decoding (the MMR branch when mmr is set), without and with typical
    // prediction. AT arrays hold 4 entries; mmrLength < 0 means the data ends with EOFB.
    void DecodeGenericRegion(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY, int64_t mmrLength);
    void DecodeGenericRegionTPGDON(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY,
                                   int64_t mmrLength);
    // Generic region decoding that leaves the pixels set in skip at 0 (MQ only; MMR ignores it).
    void DecodeGenericRegionWithSkip(int mmr, int gbTemplate, const CBitmap* skip, const CIntArray& atX,
                                     const CIntArray& atY, int64_t mmrLength);
    // Refinement decoding against a reference bitmap with offsets dx, dy.
    void DecodeRefinementRegion(int grTemplate, int tpgron, const CBitmapRef& reference, int32_t dx, int32_t dy,
                                const CIntArray& atX, const CIntArray& atY);
    // Places the symbols of a text region; raw bits come from the reader.
    void DecodeTextRegion(const CTextRegionParams& p, CStreamReader& reader);

private:
    void DecodeGeneric(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY, int64_t mmrLength,
                       bool tpgdon, const CBitmap* skip);
    void DecodeMQRows(int gbTemplate, const CIntArray& atX, const CIntArray& atY, bool tpgdon, const CBitmap* skip);
    // One instance's bitmap: the symbol itself, or its refinement (null on failure).
    CBitmapRef RefineInstance(const CTextRegionParams& p, CIntegerReader& in, CStreamReader& reader,
                              const CBitmapRef& symbol, uint64_t* pWork, uint64_t cap);

    int m_nState = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint64_t m_nStride = 0;
    uint32_t m_nFullWords = 0;
    uint32_t m_nTailMask = 0;
    uint32_t m_nSegmentNumber = 0;
    CBitArray m_pixels;
    CArithmeticRef m_arithmetic;
    CHuffmanRef m_huffman;
    CMMRRef m_mmr;
    CBudgetRef m_budget;
};

// Reads one row of a bitmap pixel by pixel, 32 pixels per load.
class CRowReader {
public:
    explicit CRowReader(const CBitmap* bitmap) : m_pBitmap(bitmap) {}
    void Init(int64_t x, int64_t y)
    {
        m_nY = y;
        m_nWord = x >> 5;
        m_nBit = (int)(x & 31);
        m_nCurrent = m_pBitmap->LoadWord(y, m_nWord) >> m_nBit;
    }
    int NextBit()
    {
        int bit = (int)(m_nCurrent & 1);
        m_nCurrent >>= 1;
        if (++m_nBit == 32) {
            m_nBit = 0;
            m_nCurrent = m_pBitmap->LoadWord(m_nY, ++m_nWord);
        }
        return bit;
    }
    // Loads the current word again (the row changed under the reader).
    void Reload() { m_nCurrent = m_pBitmap->LoadWord(m_nY, m_nWord) >> m_nBit; }

private:
    const CBitmap* m_pBitmap;
    int64_t m_nY = 0;
    int64_t m_nWord = 0;
    int m_nBit = 0;
    uint32_t m_nCurrent = 0;
};

}  // namespace jbig2

#endif

// The text region decoding procedure of the bitmap: symbols placed strip by strip at decoded
// positions, each optionally refined. Symbol dictionaries use it for aggregate symbols.
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Bitmap.h"
#include "jbig2/IntegerReader.h"

namespace jbig2 {

namespace {

typedef CArithmeticDecoder AD;

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

int32_t ClampToInt32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// floor(v / 2), also for negative v.
int64_t HalfDown(int64_t v)
{
    // Plain division rounds toward zero: -3 / 2 is -1, while this gives -(4 / 2) = -2.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

}  // namespace

CBitmapRef MakeBitmap(int64_t width, int64_t height, const CArithmeticRef& arithmetic, const CHuffmanRef& huffman,
                      const CMMRRef& mmr, const CBudgetRef& budget)
{
    const bool fits = width <= (int64_t)UINT32_MAX && height <= (int64_t)UINT32_MAX;
    const bool positive = width > 0 && height > 0;
    // An empty or negative size gives a 0 by 0 bitmap, and so does one beyond 32 bits, which is
    // also marked as out of memory. The result is null only when the object itself cannot be made.
    CBitmapRef b = CBitmapRef::Make(positive && fits ? (uint32_t)width : 0u, positive && fits ? (uint32_t)height : 0u,
                                    arithmetic, huffman, mmr, budget);
    if (b && positive && !fits)
        b->SetState(kErrNoMemory);
    return b;
}

CBitmapRef CBitmap::RefineInstance(const CTextRegionParams& p, CIntegerReader& in, CStreamReader& reader,
                                   const CBitmapRef& symbol, uint64_t* pWork, uint64_t cap)
{
    int32_t rdw, rdh, rdx, rdy;
    in.Read(p.tableRDW, AD::IARDW, &rdw);
    in.Read(p.tableRDH, AD::IARDH, &rdh);
    in.Read(p.tableRDX, AD::IARDX, &rdx);
    in.Read(p.tableRDY, AD::IARDY, &rdy);
    int32_t bmSize = 0;
    if (p.huffman)
        in.Read(p.tableRSize, AD::IARDX, &bmSize);
    if (in.GetError())
        return CBitmapRef();
    // Added in 64 bits, so a negative change larger than the symbol gives a negative size instead
    // of wrapping to a huge one.
    const int64_t w = (int64_t)symbol->GetWidth() + rdw;
    const int64_t h = (int64_t)symbol->GetHeight() + rdh;
    if (w > 0 && h > 0) {
        const uint64_t area = (uint64_t)w * (uint64_t)h;
        // The first test keeps cap - area from wrapping. The work is charged before the bitmap is
        // allocated.
        if (area > cap || *pWork > cap - area) {
            in.SetError(kErrRegion);
            return CBitmapRef();
        }
        *pWork += area;
    }
    CBitmapRef refined = MakeBitmap(w, h, m_arithmetic, m_huffman, m_mmr, m_budget);
    if (!refined) {
        in.SetError(kErrNoMemory);
        return refined;
    }
    // Half the size change, rounded down, is added to the coded offset: rdw = -3 and rdx = 1 give
    // -2 + 1 = -1.
    const int32_t dx = ClampToInt32(HalfDown(rdw) + rdx);
    const int32_t dy = ClampToInt32(HalfDown(rdh) + rdy);
    if (p.huffman) {
        CByteWindow window(&reader, bmSize < 0 ? 0 : (uint64_t)bmSize);
        // In Huffman mode each refined instance has its own run of arithmetic coded bytes, so the
        // coder starts afresh for each.
        m_arithmetic->InitDecoder();
        refined->DecodeRefinementRegion(p.refinementTemplate, 0, symbol, dx, dy, *p.ratX, *p.ratY);
    } else {
        refined->DecodeRefinementRegion(p.refinementTemplate, 0, symbol, dx, dy, *p.ratX, *p.ratY);
    }
    in.TakeReaderError();
    return refined;
}

void CBitmap::DecodeTextRegion(const CTextRegionParams& p, CStreamReader& reader)
{
    if (m_nState == kStateInvalidBitmap || CheckError() != 0)
        return;
    m_nState = 0;
    if (!m_arithmetic || !m_huffman || !p.symbols || (p.refine && (!p.ratX || !p.ratY))) {
        m_nState = kErrRegion;
        return;
    }
    Fill(p.defaultPixel);
    CIntegerReader in(p.huffman, m_huffman.Get(), m_arithmetic.Get(), &reader);
    const int64_t strips = (int64_t)1 << p.logStrips;
    // A few bytes could otherwise compose billions of pixels.
    const uint64_t cap = WorkCap(m_nWidth, m_nHeight);
    uint64_t work = 0;
    bool badId = false;
    int32_t dt = 0;
    in.Read(p.tableDT, AD::IADT, &dt);
    // The first value is negated and the loop adds another before the first strip. With strips of
    // 4, values 2 and 3 give -8 + 12 = 4.
    int64_t stripT = -(int64_t)dt * strips;
    int64_t firstS = 0;
    uint32_t instances = 0;
    while (instances < p.numInstances && in.GetError() == 0) {
        in.Read(p.tableDT, AD::IADT, &dt);
        stripT += (int64_t)dt * strips;
        int32_t dfs = 0;
        in.Read(p.tableFS, AD::IAFS, &dfs);
        // Relative to the first position of the strip before, not to where that strip ended, so
        // firstS is kept apart from curS.
        firstS += dfs;
        int64_t curS = firstS;
        for (;;) {
            int64_t curT = 0;
            // Strips of height 1 carry no offset within the strip, and nothing is read for it.
            if (strips != 1) {
                if (p.huffman) {
                    curT = in.ReadBits(p.logStrips);
                } else {
                    int32_t v = 0;
                    in.Read(nullptr, AD::IAIT, &v);
                    curT = v;
                }
            }
            const int64_t t = stripT + curT;
            uint64_t id;
            if (!p.huffman)
                id = in.ReadIAID(p.symCodeLength);
            else if (p.symbolCodes) {
                CDecodedValue v = m_huffman->Decode(p.symbolCodes);
                in.TakeReaderError();
                // A failed code becomes the largest ID, which the range test below rejects.
                id = v.value < 0 ? UINT64_MAX : (uint64_t)v.value;
            } else {
                id = in.ReadBits((int)p.symCodeLength);
            }
            if (in.GetError())
                break;
            if (++work > cap) {
                in.SetError(kErrRegion);
                break;
            }
            // An ID outside the list, or naming an entry that no dictionary filled, places nothing.
            const CBitmapRef symbol = id < p.numSymbols && id < p.symbols->Size() ? (*p.symbols)[(size_t)id] : CBitmapRef();
            if (!symbol) {
                // Decoding goes on, so the remaining symbols are still placed. The bad ID is
                // reported at the end.
                badId = true;
            } else {
                int32_t ri = 0;
                if (p.refine) {
                    if (p.huffman)
                        ri = (int32_t)in.ReadBits(1);
                    else
                        in.Read(nullptr, AD::IARI, &ri);
                }
                CBitmapRef ib = ri ? RefineInstance(p, in, reader, symbol, &work, cap) : symbol;
                if (in.GetError())
                    break;
                if (ri) {
                    int state = ib->CheckError();
                    if (state == kErrNoMemory) {
                        in.SetError(kErrNoMemory);
                        break;
                    }
                    // The first failure of a refined symbol is kept, and later ones do not replace
                    // it.
                    if (state != 0 && m_nState == 0)
                        m_nState = state;
                }
                const int64_t w = ib->GetWidth(), h = ib->GetHeight();
                int64_t x, y;
                // Bit 0 of the corner means top and bit 1 means right. For a bottom corner, t = 10
                // and a height of 4 give y = 7, so the last row is 10. The corner does not matter
                // along S, since curS moves past the symbol only after it is drawn.
                if (!p.transposed) {
                    x = curS;
                    y = (p.referenceCorner & 1) ? t : t - (h - 1);
                } else {
                    x = (p.referenceCorner & 2) ? t - (w - 1) : t;
                    y = curS;
                }
                if (FitsInt32(x) && FitsInt32(y) && ib->IsValid()) {
                    const uint64_t area = ClippedArea(m_nWidth, m_nHeight, x, y, (uint64_t)w, (uint64_t)h);
                    // Only pixels inside the region are counted. The earlier checks keep work at
                    // or below cap, so the subtraction cannot wrap.
                    if (area > cap - work) {
                        in.SetError(kErrRegion);
                        break;
                    }
                    work += area;
                    Compose(*ib, x, y, p.combinationOperator);
                }
                // Moves to the symbol's last column or row, even when it was not drawn. From curS
                // = 20, a width of 8 gives 27, and a spacing of 2 with no offset puts the next
                // symbol at 29.
                curS += (p.transposed ? h : w) - 1;
            }
            ++instances;
            int32_t ids = 0;
            // Read even after the last instance, because the strip end is coded there too. The
            // out-of-band value ends the strip.
            const bool more = in.Read(p.tableDS, AD::IADS, &ids);
            if (in.GetError() || !more || instances >= p.numInstances || (!p.huffman && m_arithmetic->IsExhausted()))
                break;
            curS += (int64_t)ids + p.dsOffset;
        }
        // Past its data the arithmetic decoder reads 0xFF without an error, so this test is needed
        // to leave the outer loop as well.
        if (!p.huffman && m_arithmetic->IsExhausted())
            break;
    }
    // A read error or an exceeded work limit outranks a failed refinement, which in turn outranks
    // a bad ID.
    if (in.GetError())
        m_nState = in.GetError();
    else if (badId && m_nState == 0)
        m_nState = kStateBadSymbolId;
    if (m_pixels.Error() != 0)
        CheckError();
}

}  // namespace jbig2

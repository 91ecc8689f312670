// The generic refinement region decoding procedure: pixels decoded with contexts from the
// bitmap itself and from a reference bitmap, with optional typical prediction.
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Bitmap.h"

namespace jbig2 {

namespace {

// Pixels p - 1, p, p + 1 of one row (bit 2 = p - 1, bit 0 = p + 1), moving one pixel per step.
struct SNeighbours {
    CRowReader reader;
    uint32_t bits;

    SNeighbours(const CBitmap* bitmap, int64_t y, int64_t p0) : reader(bitmap)
    {
        reader.Init(p0 - 1, y);
        bits = (uint32_t)reader.NextBit() << 1;
        bits |= (uint32_t)reader.NextBit();
    }
    uint32_t Step()
    {
        bits = ((bits << 1) | (uint32_t)reader.NextBit()) & 7;
        return bits;
    }
};

}  // namespace

void CBitmap::DecodeRefinementRegion(int grTemplate, int tpgron, const CBitmapRef& reference, int32_t dx, int32_t dy,
                                     const CIntArray& atX, const CIntArray& atY)
{
    if (m_nState == kStateInvalidBitmap || CheckError() != 0)
        return;
    m_nState = 0;
    if (!m_arithmetic || !reference) {
        m_nState = kErrRegion;
        return;
    }
    CArithmeticDecoder& mq = *m_arithmetic;
    const int bits = CArithmeticDecoder::RefinementContextBits(grTemplate);
    CIntArray& contexts = mq.RefinementContexts();
    if (contexts.Size() < ((size_t)1 << bits)) {
        m_nState = kErrRegion;
        return;
    }
    int32_t* cx = contexts.Data();
    const CBitmap& r = *reference;
    const bool t0 = grTemplate == 0;
    const int64_t ax1 = t0 ? atX[0] : 0, ay1 = t0 ? atY[0] : 0;
    const int64_t ax2 = t0 ? atX[1] : 0, ay2 = t0 ? atY[1] : 0;
    // The usual AT pixels, (-1, -1) on both layers, come out of the windows.
    const bool nominalAt = ax1 == -1 && ay1 == -1 && ax2 == -1 && ay2 == -1;
    const uint32_t sltp = t0 ? 64 : 4;
    int ltp = 0;
    for (int64_t y = 0; y < (int64_t)m_nHeight && !mq.IsExhausted(); ++y) {
        if (tpgron)
            ltp ^= mq.DecodeBit(&cx[sltp]);
        uint8_t* row = Row((uint64_t)y);
        const int64_t ry = y - dy;
        SNeighbours above(this, y - 1, 0);
        SNeighbours refAbove(&r, ry - 1, -(int64_t)dx);
        SNeighbours refHere(&r, ry, -(int64_t)dx);
        SNeighbours refBelow(&r, ry + 1, -(int64_t)dx);
        uint32_t left = 0;
        for (int64_t x = 0; x < (int64_t)m_nWidth; ++x) {
            if ((x & 4095) == 4095 && mq.IsExhausted())
                break;
            const uint32_t ca = above.Step();
            const uint32_t ra = refAbove.Step();
            const uint32_t rm = refHere.Step();
            const uint32_t rb = refBelow.Step();
            uint32_t pixel;
            if (ltp && (ra & rm & rb) == 7) {
                pixel = 1;
            } else if (ltp && (ra | rm | rb) == 0) {
                pixel = 0;
            } else {
                uint32_t context;
                if (t0) {
                    uint32_t at1 = nominalAt ? (ca >> 2) & 1 : (uint32_t)GetPixel(x + ax1, y + ay1);
                    uint32_t at2 = nominalAt ? (ra >> 2) & 1 : (uint32_t)r.GetPixel(x - dx + ax2, ry + ay2);
                    context = (ca & 3) << 11 | left << 10 | (ra & 3) << 8 | rm << 5 | rb << 2 | at1 << 1 | at2;
                } else {
                    context = ca << 7 | left << 6 | ((ra >> 1) & 1) << 5 | rm << 2 | (rb & 3);
                }
                pixel = (uint32_t)mq.DecodeBit(&cx[context]);
            }
            left = pixel;
            // Written at once: an AT pixel elsewhere than (-1, -1) may read this row.
            if (pixel)
                row[x >> 3] |= (uint8_t)(1u << (x & 7));
        }
    }
}

}  // namespace jbig2

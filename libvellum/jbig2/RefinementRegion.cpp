// The generic refinement region decoding procedure: pixels decoded with contexts from the
// bitmap itself and from a reference bitmap, with optional typical prediction.
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Bitmap.h"

namespace jbig2 {

namespace {

// The nine reference pixels around (x, y) all have one colour: 0 or 1; -1 when mixed.
int ReferenceNeighbourhood(const CBitmap& r, int64_t x, int64_t y)
{
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            sum += r.GetPixel(x + i, y + j);
    return sum == 0 ? 0 : sum == 9 ? 1 : -1;
}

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
    const uint32_t sltp = t0 ? 64 : 4;
    int ltp = 0;
    for (int64_t y = 0; y < (int64_t)m_nHeight && !mq.IsExhausted(); ++y) {
        if (tpgron)
            ltp ^= mq.DecodeBit(&cx[sltp]);
        uint8_t* row = Row((uint64_t)y);
        const int64_t ry = y - dy;
        for (int64_t x = 0; x < (int64_t)m_nWidth; ++x) {
            if ((x & 4095) == 4095 && mq.IsExhausted())
                break;
            const int64_t rx = x - dx;
            int pixel;
            int typical = ltp ? ReferenceNeighbourhood(r, rx, ry) : -1;
            if (typical >= 0) {
                pixel = typical;
            } else {
                uint32_t c;
                if (t0) {
                    c = (uint32_t)GetPixel(x, y - 1) << 12 | (uint32_t)GetPixel(x + 1, y - 1) << 11 |
                        (uint32_t)GetPixel(x - 1, y) << 10 | (uint32_t)r.GetPixel(rx, ry - 1) << 9 |
                        (uint32_t)r.GetPixel(rx + 1, ry - 1) << 8 | (uint32_t)r.GetPixel(rx - 1, ry) << 7 |
                        (uint32_t)r.GetPixel(rx, ry) << 6 | (uint32_t)r.GetPixel(rx + 1, ry) << 5 |
                        (uint32_t)r.GetPixel(rx - 1, ry + 1) << 4 | (uint32_t)r.GetPixel(rx, ry + 1) << 3 |
                        (uint32_t)r.GetPixel(rx + 1, ry + 1) << 2 | (uint32_t)GetPixel(x + ax1, y + ay1) << 1 |
                        (uint32_t)r.GetPixel(rx + ax2, ry + ay2);
                } else {
                    c = (uint32_t)GetPixel(x - 1, y - 1) << 9 | (uint32_t)GetPixel(x, y - 1) << 8 |
                        (uint32_t)GetPixel(x + 1, y - 1) << 7 | (uint32_t)GetPixel(x - 1, y) << 6 |
                        (uint32_t)r.GetPixel(rx, ry - 1) << 5 | (uint32_t)r.GetPixel(rx - 1, ry) << 4 |
                        (uint32_t)r.GetPixel(rx, ry) << 3 | (uint32_t)r.GetPixel(rx + 1, ry) << 2 |
                        (uint32_t)r.GetPixel(rx, ry + 1) << 1 | (uint32_t)r.GetPixel(rx + 1, ry + 1);
                }
                pixel = mq.DecodeBit(&cx[c]);
            }
            if (pixel)
                row[x >> 3] |= (uint8_t)(1u << (x & 7));
        }
    }
}

}  // namespace jbig2

// The generic region decoding procedure of the bitmap: MMR rows, or MQ-coded pixels over a
// 16-, 13- or 10-pixel template with adaptive pixels and optional typical prediction.
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Bitmap.h"
#include "jbig2/MMRDecoder.h"

namespace jbig2 {

namespace {

// Pixels of the rows above and left of the current pixel, per template: how far each row's
// window reaches left (L) and right (R) of x, and where it sits in the context number.
struct STemplate {
    int bits;
    int at;          // AT pixels used
    int row2Left;    // row y - 2 (0 width: not used)
    int row2Right;
    int row2Shift;
    int row1Left;    // row y - 1
    int row1Right;
    int row1Shift;
    int row0Count;   // pixels left of x on row y
    int row0Shift;
    uint32_t sltp;   // typical-prediction context
};

const STemplate kTemplates[4] = {
    {16, 4, 1, 1, 13, 2, 2, 8, 4, 4, 0x3953},
    {13, 1, 1, 2, 9, 2, 2, 4, 3, 1, 0x079A},
    {10, 1, 1, 1, 7, 2, 1, 3, 2, 1, 0x00E3},
    {10, 1, 0, -1, 0, 3, 1, 5, 4, 1, 0x018B},
};

// A row window: pixels x - left .. x + right, the rightmost in bit 0.
struct SWindow {
    CRowReader reader;
    uint32_t bits = 0;
    uint32_t mask = 0;

    SWindow(const CBitmap* bitmap, int64_t y, int left, int right) : reader(bitmap)
    {
        mask = (1u << (left + right + 1)) - 1;
        reader.Init(-left, y);
        for (int i = 0; i < left + right; ++i)
            bits = (bits << 1) | (uint32_t)reader.NextBit();
    }
    uint32_t Step()
    {
        bits = ((bits << 1) | (uint32_t)reader.NextBit()) & mask;
        return bits;
    }
};

}  // namespace

void CBitmap::DecodeGenericRegion(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY,
                                  int64_t mmrLength)
{
    DecodeGeneric(mmr, gbTemplate, atX, atY, mmrLength, false, nullptr);
}

void CBitmap::DecodeGenericRegionWithSkip(int mmr, int gbTemplate, const CBitmap* skip, const CIntArray& atX,
                                          const CIntArray& atY, int64_t mmrLength)
{
    DecodeGeneric(mmr, gbTemplate, atX, atY, mmrLength, false, skip);
}

void CBitmap::DecodeGenericRegionTPGDON(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY,
                                        int64_t mmrLength)
{
    DecodeGeneric(mmr, gbTemplate, atX, atY, mmrLength, true, nullptr);
}

void CBitmap::DecodeGeneric(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY, int64_t mmrLength,
                            bool tpgdon, const CBitmap* skip)
{
    if (m_nState == kStateInvalidBitmap)
        return;
    if (CheckError() != 0)
        return;
    m_nState = 0;
    if (mmr) {
        if (!m_mmr) {
            m_nState = kErrRegion;
            return;
        }
        m_mmr->DecodeBitmap(*this, mmrLength);
        return;
    }
    if (!m_arithmetic) {
        m_nState = kErrRegion;
        return;
    }
    DecodeMQRows(gbTemplate & 3, atX, atY, tpgdon, skip);
}

// Wide windows over the rows above serve the template's own pixels and AT pixels near x; only
// AT pixels farther out need row readers of their own.
const int kRow2Reach = 3;  // row y - 2: x - 3 .. x + 3
const int kRow1Reach = 4;  // row y - 1: x - 4 .. x + 4
const int kRow0Reach = 4;  // row y: x - 4 .. x - 1

// Where an AT pixel comes from: 0 row y - 2, 1 row y - 1, 2 row y (all windows), 3 a reader.
struct SAtSource {
    int window;
    int shift;
};

SAtSource AtSource(int32_t ax, int32_t ay)
{
    if (ay == -2 && ax >= -kRow2Reach && ax <= kRow2Reach)
        return SAtSource{0, kRow2Reach - ax};
    if (ay == -1 && ax >= -kRow1Reach && ax <= kRow1Reach)
        return SAtSource{1, kRow1Reach - ax};
    if (ay == 0 && ax < 0 && ax >= -kRow0Reach)
        return SAtSource{2, -ax - 1};
    return SAtSource{3, 0};
}

// Whether the AT pixels sit where the template's nominal layout puts them.
bool IsNominal(int gbTemplate, const int32_t* ax, const int32_t* ay)
{
    static const int32_t kNominal[4][8] = {
        {3, -1, -3, -1, 2, -2, -2, -2}, {3, -1}, {2, -1}, {2, -1}};
    int n = gbTemplate == 0 ? 4 : 1;
    for (int i = 0; i < n; ++i)
        if (ax[i] != kNominal[gbTemplate][2 * i] || ay[i] != kNominal[gbTemplate][2 * i + 1])
            return false;
    return true;
}

// The context of pixel x from the windows of rows y - 2 (x - 2 .. x + 2, bit 0 = x + 2),
// y - 1 (x - 3 .. x + 3, bit 0 = x + 3) and y (x - 4 .. x - 1, bit 0 = x - 1), with the AT
// pixels at their nominal places.
template <int T>
inline uint32_t NominalContext(uint32_t w2, uint32_t w1, uint32_t w0)
{
    if (T == 0)
        return ((w2 >> 4) & 1) | ((w2 & 1) << 1) | (((w1 >> 6) & 1) << 2) | ((w1 & 1) << 3) | ((w0 & 15) << 4) |
               (((w1 >> 1) & 31) << 8) | (((w2 >> 1) & 7) << 13);
    if (T == 1)
        return (w1 & 1) | ((w0 & 7) << 1) | (((w1 >> 1) & 31) << 4) | ((w2 & 15) << 9);
    if (T == 2)
        return ((w1 >> 1) & 1) | ((w0 & 3) << 1) | (((w1 >> 2) & 15) << 3) | (((w2 >> 1) & 7) << 7);
    return ((w1 >> 1) & 1) | ((w0 & 15) << 1) | (((w1 >> 2) & 31) << 5);
}

template <int T>
void DecodeNominalRows(CBitmap& bitmap, CArithmeticDecoder& decoder, int32_t* cx, uint32_t sltp, bool tpgdon)
{
    CMQRegisters regs = decoder.Registers();
    CMQLoopRegisters mq(regs);
    const uint64_t width = bitmap.GetWidth();
    const uint64_t rowBytes = (width + 7) / 8;
    int ltp = 0;
    for (uint64_t y = 0; y < bitmap.GetHeight() && !mq.IsExhausted(); ++y) {
        if (tpgdon) {
            ltp ^= mq.DecodeBit(&cx[sltp]);
            if (ltp) {
                if (y > 0)
                    bitmap.CopyRow(y, y - 1);
                continue;
            }
        }
        // The rows above, a byte of each per eight pixels; bytes outside the rows are 0.
        const uint8_t* above2 = y >= 2 ? bitmap.Row(y - 2) : nullptr;
        const uint8_t* above1 = y >= 1 ? bitmap.Row(y - 1) : nullptr;
        auto byteAt = [rowBytes](const uint8_t* r, uint64_t i) -> uint32_t { return r && i < rowBytes ? r[i] : 0; };
        // Windows before pixel 0: row y - 2 holds pixels -2 .. 1, row y - 1 pixels -3 .. 2.
        uint32_t first2 = byteAt(above2, 0), first1 = byteAt(above1, 0);
        uint32_t w2 = ((first2 & 1) << 1) | ((first2 >> 1) & 1);
        uint32_t w1 = ((first1 & 1) << 2) | (((first1 >> 1) & 1) << 1) | ((first1 >> 2) & 1);
        uint32_t w0 = 0;
        uint8_t* row = bitmap.Row(y);
        for (uint64_t k = 0; k < rowBytes; ++k) {
            if ((k & 511) == 511 && mq.IsExhausted())
                break;
            // Pixels 8k + 2 .. and 8k + 3 .. of the rows above, the next one in bit 0.
            uint32_t next2 = (byteAt(above2, k) >> 2) | (byteAt(above2, k + 1) << 6);
            uint32_t next1 = (byteAt(above1, k) >> 3) | (byteAt(above1, k + 1) << 5);
            const int n = k + 1 < rowBytes || (width & 7) == 0 ? 8 : (int)(width & 7);
            uint32_t out = 0;
            for (int j = 0; j < n; ++j) {
                w2 = ((w2 << 1) | (next2 & 1)) & 0x1F;
                w1 = ((w1 << 1) | (next1 & 1)) & 0x7F;
                next2 >>= 1;
                next1 >>= 1;
                uint32_t pixel = (uint32_t)mq.DecodeBit(&cx[NominalContext<T>(w2, w1, w0)]);
                w0 = ((w0 << 1) | pixel) & 0xF;
                out |= pixel << j;
            }
            row[k] = (uint8_t)out;
        }
    }
    mq.Store();
    decoder.Registers() = regs;
}

void CBitmap::DecodeMQRows(int gbTemplate, const CIntArray& atX, const CIntArray& atY, bool tpgdon,
                           const CBitmap* skip)
{
    const STemplate& t = kTemplates[gbTemplate];
    CArithmeticDecoder& mq = *m_arithmetic;
    CIntArray& contexts = mq.GenericContexts();
    if (contexts.Size() < ((size_t)1 << t.bits)) {
        m_nState = kErrRegion;
        return;
    }
    int32_t* cx = contexts.Data();
    int32_t nominalX[4] = {atX[0], atX[1], atX[2], atX[3]};
    int32_t nominalY[4] = {atY[0], atY[1], atY[2], atY[3]};
    if (!skip && IsNominal(gbTemplate, nominalX, nominalY)) {
        switch (gbTemplate) {
        case 0:
            return DecodeNominalRows<0>(*this, mq, cx, t.sltp, tpgdon);
        case 1:
            return DecodeNominalRows<1>(*this, mq, cx, t.sltp, tpgdon);
        case 2:
            return DecodeNominalRows<2>(*this, mq, cx, t.sltp, tpgdon);
        default:
            return DecodeNominalRows<3>(*this, mq, cx, t.sltp, tpgdon);
        }
    }
    SAtSource source[4];
    int32_t ax[4];
    int32_t ay[4];
    bool allInWindows = true;
    for (int i = 0; i < t.at; ++i) {
        ax[i] = atX[i];
        ay[i] = atY[i];
        source[i] = AtSource(ax[i], ay[i]);
        allInWindows = allInWindows && source[i].window != 3;
    }
    // The template's fixed pixels as shifts out of the wide windows.
    const int row2Shift = kRow2Reach - t.row2Right;
    const uint32_t row2Mask = t.row2Right >= 0 ? (1u << (t.row2Left + t.row2Right + 1)) - 1 : 0;
    const int row1Shift = kRow1Reach - t.row1Right;
    const uint32_t row1Mask = (1u << (t.row1Left + t.row1Right + 1)) - 1;
    const uint32_t row0Mask = (1u << t.row0Count) - 1;
    int ltp = 0;
    for (uint64_t y = 0; y < m_nHeight && !mq.IsExhausted(); ++y) {
        if (tpgdon) {
            ltp ^= mq.DecodeBit(&cx[t.sltp]);
            if (ltp) {
                if (y > 0)
                    CopyRow(y, y - 1);
                continue;
            }
        }
        const int64_t iy = (int64_t)y;
        SWindow row2(this, iy - 2, kRow2Reach, kRow2Reach);
        SWindow row1(this, iy - 1, kRow1Reach, kRow1Reach);
        CRowReader at[4] = {CRowReader(this), CRowReader(this), CRowReader(this), CRowReader(this)};
        for (int i = 0; i < t.at; ++i)
            if (source[i].window == 3)
                at[i].Init(ax[i], iy + ay[i]);
        uint8_t* row = Row(y);
        uint32_t windows[3] = {0, 0, 0};
        for (uint64_t x = 0; x < m_nWidth; ++x) {
            if ((x & 4095) == 4095 && mq.IsExhausted())
                break;
            windows[0] = row2.Step();
            windows[1] = row1.Step();
            uint32_t context = ((windows[2] & row0Mask) << t.row0Shift) |
                               (((windows[1] >> row1Shift) & row1Mask) << t.row1Shift) |
                               (((windows[0] >> row2Shift) & row2Mask) << t.row2Shift);
            uint32_t atBits = 0;
            if (allInWindows) {
                for (int i = 0; i < t.at; ++i)
                    atBits = (atBits << 1) | ((windows[source[i].window] >> source[i].shift) & 1);
            } else {
                for (int i = 0; i < t.at; ++i) {
                    uint32_t bit = source[i].window == 3 ? (uint32_t)at[i].NextBit()
                                                         : (windows[source[i].window] >> source[i].shift) & 1;
                    atBits = (atBits << 1) | bit;
                }
            }
            // A skipped pixel stays 0 while the windows move on.
            int pixel = skip && skip->GetPixel((int64_t)x, iy) ? 0 : mq.DecodeBit(&cx[context | atBits]);
            windows[2] = ((windows[2] << 1) | (uint32_t)pixel) & 0xF;
            if (pixel) {
                row[x >> 3] |= (uint8_t)(1u << (x & 7));
                for (int i = 0; i < t.at; ++i)
                    if (source[i].window == 3 && ay[i] == 0)
                        at[i].Reload();
            }
        }
    }
}

}  // namespace jbig2

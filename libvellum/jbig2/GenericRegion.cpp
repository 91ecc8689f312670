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
    DecodeGeneric(mmr, gbTemplate, atX, atY, mmrLength, false);
}

void CBitmap::DecodeGenericRegionTPGDON(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY,
                                        int64_t mmrLength)
{
    DecodeGeneric(mmr, gbTemplate, atX, atY, mmrLength, true);
}

void CBitmap::DecodeGeneric(int mmr, int gbTemplate, const CIntArray& atX, const CIntArray& atY, int64_t mmrLength,
                            bool tpgdon)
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
    DecodeMQRows(gbTemplate & 3, atX, atY, tpgdon);
}

void CBitmap::DecodeMQRows(int gbTemplate, const CIntArray& atX, const CIntArray& atY, bool tpgdon)
{
    const STemplate& t = kTemplates[gbTemplate];
    CArithmeticDecoder& mq = *m_arithmetic;
    CIntArray& contexts = mq.GenericContexts();
    if (contexts.Size() < ((size_t)1 << t.bits)) {
        m_nState = kErrRegion;
        return;
    }
    int32_t* cx = contexts.Data();
    int32_t ax[4];
    int32_t ay[4];
    for (int i = 0; i < 4; ++i) {
        ax[i] = i < t.at ? atX[i] : 0;
        ay[i] = i < t.at ? atY[i] : 0;
    }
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
        SWindow row2(this, iy - 2, t.row2Left, t.row2Right);
        SWindow row1(this, iy - 1, t.row1Left, t.row1Right);
        CRowReader at[4] = {CRowReader(this), CRowReader(this), CRowReader(this), CRowReader(this)};
        bool atOnRow[4];
        for (int i = 0; i < t.at; ++i) {
            at[i].Init(ax[i], iy + ay[i]);
            atOnRow[i] = ay[i] == 0;
        }
        uint8_t* row = Row(y);
        uint32_t row0 = 0;
        for (uint64_t x = 0; x < m_nWidth; ++x) {
            if ((x & 4095) == 4095 && mq.IsExhausted())
                break;
            uint32_t context = (row0 << t.row0Shift) | (row1.Step() << t.row1Shift);
            if (t.row2Right >= 0)
                context |= row2.Step() << t.row2Shift;
            if (t.at == 4) {
                context |= (uint32_t)at[0].NextBit() << 3 | (uint32_t)at[1].NextBit() << 2 |
                           (uint32_t)at[2].NextBit() << 1 | (uint32_t)at[3].NextBit();
            } else {
                context |= (uint32_t)at[0].NextBit();
            }
            int pixel = mq.DecodeBit(&cx[context]);
            row0 = ((row0 << 1) | (uint32_t)pixel) & row0Mask;
            if (pixel) {
                row[x >> 3] |= (uint8_t)(1u << (x & 7));
                for (int i = 0; i < t.at; ++i)
                    if (atOnRow[i])
                        at[i].Reload();
            }
        }
    }
}

}  // namespace jbig2

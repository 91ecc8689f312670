/*
 * Decodes a halftone pattern dictionary: one collective bitmap holds the patterns side by side and
 * is cut into cells of equal size. DecodePatterns reads the header, charges the budget, decodes
 * the bitmap with MMR or arithmetic coding and fills m_patterns. Decode passes its error code to
 * the decoder and drops a partial list. The charge stays in place after a failure and is returned
 * by the destructor.
 */
#include "jbig2/PatternDictionarySegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"

namespace jbig2 {

CPatternDictionarySegment::CPatternDictionarySegment(CDecoder* decoder)
    : CSegment(decoder), m_patterns(decoder->GetBudget())
{
}

CPatternDictionarySegment::~CPatternDictionarySegment()
{
    m_patterns.Clear();
    // The budget is reached through m_pDecoder, so the decoder must still exist when a charged
    // segment is destroyed.
    if (m_nCharged && m_pDecoder->GetBudget())
        m_pDecoder->GetBudget()->Give(m_nCharged);
}

void CPatternDictionarySegment::Decode()
{
    // A pattern list that cannot be made or an MMR bitmap that failed leaves no usable
    // patterns, and a halftone region drawing with them would draw wrong ones.
    if (int error = DecodePatterns()) {
        m_patterns.Clear();
        m_pDecoder->SetError(error);
    }
}

int CPatternDictionarySegment::DecodePatterns()
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    const CBudgetRef& budget = m_pDecoder->GetBudget();
    const uint8_t flags = m_pDecoder->ReadByte();
    m_fields.Clear();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 3);
    const uint32_t width = m_pDecoder->ReadByte();
    const uint32_t height = m_pDecoder->ReadByte();
    // Widened before the 1 is added, so 0xFFFFFFFF gives 2^32 patterns and not 0.
    const uint64_t count = (uint64_t)m_pDecoder->ReadUInt32() + 1;
    if (reader.GetError() != 0)
        return 0;
    const int mmr = GetField(0);
    const int hdTemplate = GetField(1);
    m_nCharged = count * sizeof(CBitmap);
    if (!budget->Take(m_nCharged)) {
        // Nothing was taken, so the destructor must find nothing to give back.
        m_nCharged = 0;
        return kErrRegion;
    }
    if (!mmr) {
        m_arithmetic->SetGenericContexts(hdTemplate, CIntArrayRef());
        if (m_arithmetic->GetError() == kErrNoMemory)
            return kErrNoMemory;
        m_arithmetic->InitDecoder();
    }
    CIntArray atX(4, budget), atY(4, budget);
    // Pairs of x and y. The first points one pattern width to the left, at the same pixel of the
    // previous pattern.
    const int32_t at[8] = {-(int32_t)width, 0, -3, -1, 2, -2, -2, -2};
    for (int i = 0; i < 4; ++i) {
        atX[i] = at[2 * i];
        atY[i] = at[2 * i + 1];
    }
    CBitmapRef collective = MakeBitmap((int64_t)(count * width), height, m_arithmetic, m_huffman, m_mmr, budget);
    if (!collective)
        return kErrRegion;
    collective->DecodeGenericRegion(mmr, hdTemplate, atX, atY, (int64_t)(reader.GetLimit() - reader.GetPosition()));
    const int state = collective->CheckError();
    // Other arithmetic-coded failures do not stop here: the patterns are then cut from what was
    // decoded.
    if (state == kErrNoMemory || (mmr && state != 0 && state != kStateInvalidBitmap))
        return kErrRegion;
    if (!m_patterns.Resize((size_t)count))
        return kErrRegion;
    for (uint64_t g = 0; g < count; ++g) {
        // With width 8, pattern 2 is columns 16 to 23.
        m_patterns[(size_t)g] = collective->GetSubBitmap((int64_t)(g * width), 0, width, height);
        if (!m_patterns[(size_t)g] || m_patterns[(size_t)g]->CheckError() == kErrNoMemory)
            return kErrRegion;
    }
    return 0;
}

}  // namespace jbig2

/*
 * Decodes a generic region: reads flags and adaptive pixels, settles the coded length if the
 * header leaves it open, prepares the arithmetic decoder unless the data is MMR, then lets a new
 * bitmap decode itself. The steps share one reader, whose position and limit tell each of them
 * where the coded bytes lie, so their order matters. A failure found here goes to the decoder's
 * error and nothing is delivered.
 */
#include "jbig2/GenericRegionSegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"

namespace jbig2 {

// Fields are found by position, so CRegionSegment::Decode must have stored field 0 first. Flags
// 0x0C give MMR 0, template 2 and TPGDON 1.
void CGenericRegionSegment::ReadFlags()
{
    uint8_t flags = m_pDecoder->ReadByte();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 3);
    m_fields.Append((flags >> 3) & 1);
}

bool CGenericRegionSegment::FindUnknownLength(uint64_t segmentStart)
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    const uint8_t* data = reader.GetData();
    const uint64_t from = reader.GetPosition();
    const uint64_t end = reader.GetLimit();
    const uint8_t m0 = GetField(1) ? 0x00 : 0xFF;
    const uint8_t m1 = GetField(1) ? 0x00 : 0xAC;
    for (uint64_t i = from; i + 1 < end; ++i) {
        if (data[i] == m0 && data[i + 1] == m1) {
            // The segment ends after the marker and the 4-byte row count.
            uint64_t length = i + 2 + 4 - segmentStart;
            // The real length must stay below the value that stands for unknown. With segmentStart
            // 100 and the marker at 150 it is 56: 50 bytes before the marker, 2 of marker, 4 of
            // row count.
            if (length >= CSegmentHeader::kUnknownLength)
                return false;
            m_header->dataLength = (uint32_t)length;
            reader.SetLimit((size_t)i);
            return true;
        }
    }
    return false;
}

void CGenericRegionSegment::Decode()
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    const uint64_t segmentStart = reader.GetPosition();
    CRegionSegment::Decode();
    ReadFlags();
    const int mmr = GetField(1);
    const int gbTemplate = GetField(2);
    // Four entries each even when one pair or none is read, because DecodeMQRows copies all four.
    CIntArray atX(4, m_pDecoder->GetBudget());
    CIntArray atY(4, m_pDecoder->GetBudget());
    if (!mmr) {
        int pixels = gbTemplate == 0 ? 4 : 1;
        for (int i = 0; i < pixels; ++i) {
            atX[i] = ReadSignedByte();
            atY[i] = ReadSignedByte();
        }
    }
    if (m_header->dataLength == CSegmentHeader::kUnknownLength) {
        m_bUnknownLength = true;
        if (!FindUnknownLength(segmentStart)) {
            m_pDecoder->SetError(kErrEndOfData);
            return;
        }
    }
    if (!mmr) {
        m_arithmetic->SetGenericContexts(gbTemplate, CIntArrayRef());
        if (m_arithmetic->GetError() == kErrNoMemory) {
            m_pDecoder->SetError(kErrNoMemory);
            return;
        }
        m_arithmetic->InitDecoder();
    }
    // Taken after FindUnknownLength, which may have lowered the limit to the marker. Only the MMR
    // path uses it.
    const int64_t mmrLength = (int64_t)(reader.GetLimit() - reader.GetPosition());
    CBitmapRef region = CBitmapRef::Make(m_nWidth, m_nHeight, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!region) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    if (GetField(3))
        region->DecodeGenericRegionTPGDON(mmr, gbTemplate, atX, atY, mmrLength);
    else
        region->DecodeGenericRegion(mmr, gbTemplate, atX, atY, mmrLength);
    int state = region->CheckError();
    // The MQ row loops stop on an exhausted decoder without changing the bitmap's state, so the
    // arithmetic decoder's own error is asked as well.
    if (state == 0 && !mmr)
        state = m_arithmetic->GetError();
    if (state != 0) {
        m_pDecoder->SetError(state == kErrNoMemory ? kErrNoMemory : kErrRegion);
        return;
    }
    Deliver(region, m_bImmediate, true);
}

}  // namespace jbig2

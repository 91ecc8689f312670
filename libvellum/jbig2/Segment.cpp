/*
 * Holds what segments share: access to the decoder's coders, the common region header, and the way
 * finished regions reach a page or are kept for later. Region types call CRegionSegment::Decode
 * first, then decode their pixels and end in Deliver. The page segment creates the bitmap that
 * ComposeOntoPage draws on, so it has to be decoded before immediate regions of that page.
 * End-of-stripe and extension segments are passed over.
 */
#include "jbig2/Segment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/MMRDecoder.h"

namespace jbig2 {

CSegment::CSegment(CDecoder* decoder)
    : m_arithmetic(decoder->GetArithmeticDecoder()),
      m_huffman(decoder->GetHuffmanDecoder()),
      m_mmr(decoder->GetMMRDecoder()),
      m_pDecoder(decoder),
      m_fields(decoder->GetBudget())
{
}

CSegment::~CSegment()
{
    m_fields.Clear();
    m_mmr.Reset();
    m_huffman.Reset();
    m_arithmetic.Reset();
    m_header.Reset();
}

int32_t CSegment::ReadSignedByte()
{
    // The cast restores the sign: 0xFF becomes -1 and 0x80 becomes -128.
    return (int8_t)m_pDecoder->ReadByte();
}

void CRegionSegment::Decode()
{
    m_nWidth = m_pDecoder->ReadUInt32();
    m_nHeight = m_pDecoder->ReadUInt32();
    m_nX = m_pDecoder->ReadUInt32();
    m_nY = m_pDecoder->ReadUInt32();
    m_fields.Clear();
    // The low three bits are the combination operator, used as field 0 by ComposeOntoPage. Derived
    // segments append their own fields after it.
    m_fields.Append(m_pDecoder->ReadByte() & 7);
}

void CRegionSegment::ComposeOntoPage(const CBitmap& region, bool bGrow)
{
    CSharedRef<CPageInformationSegment> page = m_pDecoder->GetPageInformationSegment(m_header->pageAssociation);
    if (!page || !page->GetBitmap()) {
        m_pDecoder->SetError(kErrMissingSegment);
        return;
    }
    CBitmap& bitmap = *page->GetBitmap();
    // Placements beyond int32 lie outside every page.
    if (m_nX > (uint32_t)INT32_MAX || m_nY > (uint32_t)INT32_MAX)
        return;
    // Summed in 64 bits so a large y plus height cannot wrap to a small value and skip the growth.
    uint64_t bottom = (uint64_t)m_nY + m_nHeight;
    if (bGrow && page->GetHeight() == CPageInformationSegment::kUnknownHeight && bitmap.IsValid() &&
        bottom > bitmap.GetHeight() && bottom <= UINT32_MAX) {
        // The page's default pixel value goes along for the added rows.
        bitmap.SetHeight((uint32_t)bottom, page->GetField(0));
        if (bitmap.CheckError() != 0) {
            m_pDecoder->SetError(kErrNoMemory);
            return;
        }
    }
    bitmap.Compose(region, m_nX, m_nY, GetField(0));
}

void CRegionSegment::Deliver(const CBitmapRef& region, bool bImmediate, bool bGrow)
{
    if (bImmediate) {
        ComposeOntoPage(*region, bGrow);
        return;
    }
    // The number is set before the bitmap is handed over, since a later refinement looks it up by
    // segment number.
    region->SetSegmentNumber(m_header->number);
    m_pDecoder->AddRegionBitmap(region);
}

void CPageInformationSegment::Decode()
{
    m_nWidth = m_pDecoder->ReadUInt32();
    m_nHeight = m_pDecoder->ReadUInt32();
    m_nXResolution = m_pDecoder->ReadUInt32();
    m_nYResolution = m_pDecoder->ReadUInt32();
    uint8_t flags = m_pDecoder->ReadByte();
    m_nStriping = m_pDecoder->ReadUInt16();
    m_fields.Clear();
    m_fields.Append((flags >> 2) & 1);
    m_fields.Append((flags >> 3) & 3);
    // A page of unknown height starts with the low 15 bits of the striping field: 0x8100 gives 256
    // rows. Regions that reach lower extend it later.
    uint32_t height = m_nHeight == kUnknownHeight ? (uint32_t)(m_nStriping & 0x7FFF) : m_nHeight;
    m_bitmap = CBitmapRef::Make(m_nWidth, height, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!m_bitmap || (m_bitmap->CheckError() != 0 && m_bitmap->GetState() != kStateInvalidBitmap)) {
        // With no bitmap left, later regions of this page fail with kErrMissingSegment and do not
        // draw on an unusable one.
        m_bitmap.Reset();
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    // Sets the background before any region is composed onto it.
    m_bitmap->Fill(GetField(0));
}

namespace {

// Data of unknown length runs to the end of the stream, where the decoder goes next anyway.
void SkipData(CDecoder* decoder, const CSegmentHeader& header)
{
    if (header.dataLength != CSegmentHeader::kUnknownLength)
        decoder->Skip(header.dataLength);
}

}  // namespace

void CEndOfStripeSegment::Decode()
{
    // The data is not interpreted; a page of unknown height grows by where its regions lie.
    SkipData(m_pDecoder, *m_header);
}

void CExtensionSegment::Decode()
{
    // Skipped whatever its kind, so the decoder stands at the next segment.
    SkipData(m_pDecoder, *m_header);
}

}  // namespace jbig2

/*
 * Decodes a region by refining a reference bitmap, which is either an earlier region's bitmap or
 * the part of the page under the region. Decode reads the header, grows a page of unknown height
 * if needed, picks the reference, prepares the arithmetic decoder and hands the finished bitmap to
 * Deliver. Each failure along the way sets the decoder's error and returns before anything is
 * delivered.
 */
#include "jbig2/RefinementRegionSegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"

namespace jbig2 {

CRefinementRegionSegment::CRefinementRegionSegment(CDecoder* decoder, bool bImmediate, const CNumberArray& referred)
    : CRegionSegment(decoder),
      m_bImmediate(bImmediate),
      m_referred(referred),
      m_atX(2, decoder->GetBudget()),
      m_atY(2, decoder->GetBudget())
{
}

void CRefinementRegionSegment::Decode()
{
    // Must come first: it clears the fields and adds field 0, so the two flags below become fields
    // 1 and 2.
    CRegionSegment::Decode();
    uint8_t flags = m_pDecoder->ReadByte();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 1);
    const int grTemplate = GetField(1);
    // Only template 0 has AT bytes in the data; reading them for template 1 would eat into the
    // coded pixels.
    if (grTemplate == 0) {
        for (int i = 0; i < 2; ++i) {
            m_atX[i] = ReadSignedByte();
            m_atY[i] = ReadSignedByte();
        }
    }
    const size_t referredCount = m_referred.Size();
    CSharedRef<CPageInformationSegment> page;
    // An intermediate region that refines another region needs no page.
    if (referredCount == 0 || m_bImmediate) {
        page = m_pDecoder->GetPageInformationSegment(m_header->pageAssociation);
        if (!page || !page->GetBitmap()) {
            m_pDecoder->SetError(kErrMissingSegment);
            return;
        }
        CBitmap& pageBitmap = *page->GetBitmap();
        uint64_t bottom = (uint64_t)m_nY + m_nHeight;
        // Growing comes before the page is cut below, so the reference includes the new rows: y
        // 100 and height 50 take a 128-row page to 150.
        if (page->GetHeight() == CPageInformationSegment::kUnknownHeight && pageBitmap.IsValid() &&
            bottom > pageBitmap.GetHeight() && bottom <= UINT32_MAX) {
            pageBitmap.SetHeight((uint32_t)bottom, page->GetField(0));
            if (pageBitmap.CheckError() != 0) {
                m_pDecoder->SetError(kErrNoMemory);
                return;
            }
        }
    }
    // Two or more references name no single bitmap to refine.
    if (referredCount >= 2)
        return;
    CBitmapRef reference;
    if (referredCount == 1) {
        reference = m_pDecoder->FindRegionBitmap(m_referred[0]);
        if (!reference) {
            m_pDecoder->SetError(kErrMissingSegment);
            return;
        }
    } else {
        // A position beyond int32 is moved far outside the page; half the int64 range leaves room
        // to add the width or height without overflow.
        int64_t x = m_nX > (uint32_t)INT32_MAX ? INT64_MAX / 2 : m_nX;
        int64_t y = m_nY > (uint32_t)INT32_MAX ? INT64_MAX / 2 : m_nY;
        reference = page->GetBitmap()->GetSubBitmap(x, y, m_nWidth, m_nHeight);
        if (!reference || (reference->CheckError() != 0 && reference->GetState() != kStateInvalidBitmap)) {
            m_pDecoder->SetError(kErrNoMemory);
            return;
        }
    }
    // DecodeRefinementRegion fails with kErrRegion when the context array is smaller than the
    // template needs, so it is set up first.
    m_arithmetic->SetRefinementContexts(grTemplate, CIntArrayRef());
    if (m_arithmetic->GetError() == kErrNoMemory) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    m_arithmetic->InitDecoder();
    CBitmapRef region = CBitmapRef::Make(m_nWidth, m_nHeight, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!region) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    // Offsets are 0 because the reference is taken to start at the region's own top left corner.
    region->DecodeRefinementRegion(grTemplate, GetField(2), reference, 0, 0, m_atX, m_atY);
    int state = region->CheckError();
    if (state != 0 && state != kStateInvalidBitmap) {
        m_pDecoder->SetError(kErrRegion);
        return;
    }
    // Rows simply stop when the arithmetic data runs out, which the bitmap's state does not show,
    // so the decoder's error is checked too.
    if (m_arithmetic->GetError() != 0) {
        m_pDecoder->SetError(m_arithmetic->GetError());
        return;
    }
    // No growing here, as the page was already extended above.
    Deliver(region, m_bImmediate, false);
}

}  // namespace jbig2

#ifndef VELLUM_JBIG2_SEGMENT_H
#define VELLUM_JBIG2_SEGMENT_H

#include "jbig2/Array.h"
#include "jbig2/Bitmap.h"
#include "jbig2/SharedRef.h"

#include <stdint.h>

namespace jbig2 {

class CDecoder;

typedef CArray<uint32_t> CNumberArray;

// A parsed segment header.
struct CSegmentHeader {
    static const uint32_t kUnknownLength = 0xFFFFFFFFu;

    uint32_t number = 0;
    uint8_t type = 0;
    uint8_t pageAssociationIs4Bytes = 0;
    uint8_t deferredNonRetain = 0;
    uint32_t referredCount = 0;
    CNumberArray referred;
    uint32_t pageAssociation = 0;
    // As read; a segment of unknown length stores the length it found.
    uint32_t dataLength = 0;
};

typedef CSharedRef<CSegmentHeader> CSegmentHeaderRef;

// One segment of the stream. The decoder creates it by type, gives it its header and decodes
// it with the reader limited to the segment's own data.
class CSegment {
public:
    explicit CSegment(CDecoder* decoder);
    CSegment(const CSegment&) = delete;
    CSegment& operator=(const CSegment&) = delete;
    virtual ~CSegment();

    // Reads the segment's data; failures go to the decoder's SetError.
    virtual void Decode() = 0;

    const CSegmentHeaderRef& GetHeader() const { return m_header; }
    void SetHeader(const CSegmentHeaderRef& header) { m_header = header; }
    int32_t GetField(size_t i) const { return m_fields[i]; }

protected:
    int32_t ReadSignedByte();

    CSegmentHeaderRef m_header;
    CArithmeticRef m_arithmetic;
    CHuffmanRef m_huffman;
    CMMRRef m_mmr;
    CDecoder* m_pDecoder;
    CIntArray m_fields;
};

typedef CSharedRef<CSegment> CSegmentRef;

// A region segment: the region segment information field comes first. Field 0 is the
// external combination operator.
class CRegionSegment : public CSegment {
public:
    explicit CRegionSegment(CDecoder* decoder) : CSegment(decoder) {}
    void Decode() override;

    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    uint32_t GetX() const { return m_nX; }
    uint32_t GetY() const { return m_nY; }

protected:
    // Composes the region onto its page (growing a page of unknown height first when bGrow).
    void ComposeOntoPage(const CBitmap& region, bool bGrow);
    // An immediate region goes onto its page; an intermediate one is kept for refinements.
    void Deliver(const CBitmapRef& region, bool bImmediate, bool bGrow);

    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nX = 0;
    uint32_t m_nY = 0;
};

// Type 48: makes the page bitmap. Field 0 is the default pixel value, field 1 the default
// combination operator.
class CPageInformationSegment : public CSegment {
public:
    static const uint32_t kUnknownHeight = 0xFFFFFFFFu;

    explicit CPageInformationSegment(CDecoder* decoder) : CSegment(decoder) {}
    void Decode() override;

    const CBitmapRef& GetBitmap() const { return m_bitmap; }
    uint32_t GetHeight() const { return m_nHeight; }
    uint32_t GetWidth() const { return m_nWidth; }
    uint16_t GetStriping() const { return m_nStriping; }

private:
    uint32_t m_nHeight = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nYResolution = 0;
    uint32_t m_nXResolution = 0;
    uint16_t m_nStriping = 0;
    CBitmapRef m_bitmap;
};

// Type 50: the stripe's end row is not needed; pages of unknown height grow with their regions.
class CEndOfStripeSegment : public CSegment {
public:
    explicit CEndOfStripeSegment(CDecoder* decoder) : CSegment(decoder) {}
    void Decode() override;
};

// Type 62: skipped whole.
class CExtensionSegment : public CSegment {
public:
    explicit CExtensionSegment(CDecoder* decoder) : CSegment(decoder) {}
    void Decode() override;
};

}  // namespace jbig2

#endif

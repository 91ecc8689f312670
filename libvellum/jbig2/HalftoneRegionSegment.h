#ifndef VELLUM_JBIG2_HALFTONEREGIONSEGMENT_H
#define VELLUM_JBIG2_HALFTONEREGIONSEGMENT_H

#include "jbig2/Segment.h"

namespace jbig2 {

class CPatternDictionarySegment;

// Types 20 (intermediate), 22 and 23 (immediate): a grid of Gray-coded values, each drawing a
// pattern of the referred pattern dictionary. Fields: 0 external combination operator,
// 1 HMMR, 2 HTEMPLATE, 3 HENABLESKIP, 4 HCOMBOP, 5 HDEFPIXEL.
class CHalftoneRegionSegment : public CRegionSegment {
public:
    CHalftoneRegionSegment(CDecoder* decoder, bool bImmediate) : CRegionSegment(decoder), m_bImmediate(bImmediate) {}
    void Decode() override;

private:
    struct SGrid {
        uint32_t width;   // HGW
        uint32_t height;  // HGH
        int32_t x;        // HGX
        int32_t y;        // HGY
        uint16_t rx;      // HRX
        uint16_t ry;      // HRY
        // The top-left corner of cell (n, m); 64-bit, so no grid overflows.
        int64_t CellX(uint64_t n, uint64_t m) const { return ((int64_t)x + (int64_t)m * ry + (int64_t)n * rx) >> 8; }
        int64_t CellY(uint64_t n, uint64_t m) const { return ((int64_t)y + (int64_t)m * rx - (int64_t)n * ry) >> 8; }
    };

    int DecodeRegion(CBitmapRef* pRegion);
    int MakeSkip(const SGrid& grid, int64_t patternWidth, int64_t patternHeight, CBitmapRef* pSkip);
    int DecodeGrayValues(const SGrid& grid, uint32_t bitsPerPixel, const CBitmap* skip, CArray<uint32_t>* pGray);
    // work: what the grid has cost so far.
    int Render(const SGrid& grid, const CPatternDictionarySegment& patterns, uint32_t bitsPerPixel,
               const CBitmap* skip, const CArray<uint32_t>& gray, uint64_t work, CBitmap& region);

    bool m_bImmediate;
};

}  // namespace jbig2

#endif

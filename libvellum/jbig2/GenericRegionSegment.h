#ifndef VELLUM_JBIG2_GENERICREGIONSEGMENT_H
#define VELLUM_JBIG2_GENERICREGIONSEGMENT_H

#include "jbig2/Segment.h"

namespace jbig2 {

// Types 36 (intermediate), 38 and 39 (immediate). Fields: 0 external combination operator,
// 1 MMR, 2 GBTEMPLATE, 3 TPGDON.
class CGenericRegionSegment : public CRegionSegment {
public:
    CGenericRegionSegment(CDecoder* decoder, bool bImmediate) : CRegionSegment(decoder), m_bImmediate(bImmediate) {}
    void Decode() override;
    void ReadFlags();

private:
    // Finds the end marker of data of unknown length from the first coded byte on, and
    // records the segment's real length. False when there is none.
    bool FindUnknownLength(uint64_t segmentStart);

    bool m_bImmediate;
    bool m_bUnknownLength = false;
};

}  // namespace jbig2

#endif

#ifndef VELLUM_JBIG2_REFINEMENTREGIONSEGMENT_H
#define VELLUM_JBIG2_REFINEMENTREGIONSEGMENT_H

#include "jbig2/Segment.h"

namespace jbig2 {

// Types 40 (intermediate), 42 and 43 (immediate): refines an intermediate region's bitmap or
// the page under the region. Fields: 0 external combination operator, 1 GRTEMPLATE, 2 TPGRON.
class CRefinementRegionSegment : public CRegionSegment {
public:
    CRefinementRegionSegment(CDecoder* decoder, bool bImmediate, const CNumberArray& referred);
    void Decode() override;

private:
    bool m_bImmediate;
    CNumberArray m_referred;
    CIntArray m_atX;
    CIntArray m_atY;
};

}  // namespace jbig2

#endif

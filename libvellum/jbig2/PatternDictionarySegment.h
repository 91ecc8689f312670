#ifndef VELLUM_JBIG2_PATTERNDICTIONARYSEGMENT_H
#define VELLUM_JBIG2_PATTERNDICTIONARYSEGMENT_H

#include "jbig2/Segment.h"

namespace jbig2 {

// Type 16: GRAYMAX + 1 patterns of one size, cut from one collective bitmap, for halftone
// regions. Fields: 0 HDMMR, 1 HDTEMPLATE.
class CPatternDictionarySegment : public CSegment {
public:
    explicit CPatternDictionarySegment(CDecoder* decoder);
    ~CPatternDictionarySegment() override;
    void Decode() override;

    const CSymbolList& GetPatterns() const { return m_patterns; }

private:
    int DecodePatterns();

    CSymbolList m_patterns;
    uint64_t m_nCharged = 0;  // pattern objects charged to the budget
};

}  // namespace jbig2

#endif

#ifndef VELLUM_JBIG2_TEXTREGIONSEGMENT_H
#define VELLUM_JBIG2_TEXTREGIONSEGMENT_H

#include "jbig2/HuffmanDecoder.h"
#include "jbig2/Segment.h"

namespace jbig2 {

// Types 4 (intermediate), 6 and 7 (immediate): symbols of the referred dictionaries placed on
// the region. Fields: 0 external combination operator, 1 SBHUFF, 2 SBREFINE, 3 LOGSBSTRIPS,
// 4 REFCORNER, 5 TRANSPOSED, 6 SBCOMBOP, 7 SBDEFPIXEL, 8 SBDSOFFSET, 9 SBRTEMPLATE, and with
// Huffman coding the table selections 10 FS, 11 DS, 12 DT, 13 RDW, 14 RDH, 15 RDX, 16 RDY,
// 17 RSIZE.
class CTextRegionSegment : public CRegionSegment {
public:
    CTextRegionSegment(CDecoder* decoder, bool bImmediate);
    void Decode() override;

    // The symbol ID code table of a Huffman-coded region, decoded from its run codes. A decoder
    // error on failure.
    static int DecodeSymbolIdTable(CStreamReader& reader, CHuffmanDecoder& huffman, uint64_t numSymbols,
                                   const CBudgetRef& budget, CHuffmanTable* pTable);

private:
    void ReadFlags();

    bool m_bImmediate;
    uint32_t m_nInstances = 0;
    CIntArray m_ratX;
    CIntArray m_ratY;
};

}  // namespace jbig2

#endif

#ifndef VELLUM_JBIG2_SYMBOLDICTIONARYSEGMENT_H
#define VELLUM_JBIG2_SYMBOLDICTIONARYSEGMENT_H

#include "jbig2/Segment.h"

namespace jbig2 {

class CIntegerReader;

// Type 0: new symbols, decoded directly, refined, aggregated or cut from collective bitmaps,
// and the export list that text regions and later dictionaries take their symbols from.
// Fields: 0 SDHUFF, 1 SDREFAGG, 2 SDHUFFDH, 3 SDHUFFDW, 4 SDHUFFBMSIZE, 5 SDHUFFAGGINST,
// 6 context used, 7 context retained, 8 SDTEMPLATE, 9 SDRTEMPLATE.
class CSymbolDictionarySegment : public CSegment {
public:
    explicit CSymbolDictionarySegment(CDecoder* decoder);
    ~CSymbolDictionarySegment() override;
    void Decode() override;

    uint32_t GetExportCount() const { return m_nExported; }
    const CSymbolList& GetExports() const { return m_exports; }
    const CIntArrayRef& GetRetainedGeneric() const { return m_retainedGeneric; }
    const CIntArrayRef& GetRetainedRefinement() const { return m_retainedRefinement; }

    // The exports of the referred dictionaries, in order, followed by `extra` empty entries;
    // the last referred dictionary is returned. A decoder error on failure.
    static int GatherSymbols(CDecoder* decoder, const CSegmentHeader& header, uint64_t extra, CSymbolList* pSymbols,
                             uint64_t* pInputCount, CSharedRef<CSymbolDictionarySegment>* pLast);

private:
    int DecodeSymbols(CIntegerReader& in, CSymbolList& symbols, uint64_t inputCount, uint32_t codeLength);
    int DecodeCollective(CIntegerReader& in, CSymbolList& symbols, uint64_t first, uint64_t count,
                         const CArray<int64_t>& widths, int64_t totalWidth, int64_t height);
    int DecodeRefinedOrAggregate(CIntegerReader& in, CSymbolList& symbols, uint64_t available, uint32_t codeLength,
                                 int64_t width, int64_t height, CBitmapRef* pSymbol);
    int Export(CIntegerReader& in, const CSymbolList& symbols);

    CIntArray m_atX;
    CIntArray m_atY;
    CIntArray m_ratX;
    CIntArray m_ratY;
    uint32_t m_nExported = 0;  // SDNUMEXSYMS as declared
    uint32_t m_nNew = 0;       // SDNUMNEWSYMS
    uint64_t m_nCharged = 0;   // symbol objects charged to the budget
    CSymbolList m_exports;
    CIntArrayRef m_retainedGeneric;
    CIntArrayRef m_retainedRefinement;
};

}  // namespace jbig2

#endif

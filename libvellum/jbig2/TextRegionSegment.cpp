/*
 * Turns one text region segment into a bitmap. Decode reads the header through ReadFlags, gathers
 * the symbols of the referred dictionaries, then prepares one of two coders: a symbol code table
 * from DecodeSymbolIdTable for Huffman data, or reset integer contexts for arithmetic data. Both
 * paths fill one parameter block that the region bitmap decodes from. Flag fields are stored by
 * position, so the order of the appends fixes what each GetField index means. A failure ends
 * Decode before a bitmap is delivered.
 */
#include "jbig2/TextRegionSegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"
#include "jbig2/IntegerReader.h"
#include "jbig2/SymbolDictionarySegment.h"

namespace jbig2 {

namespace {

// Standard table n for each selection value; 0 marks a custom table.
const CHuffmanLine* Select(int selection, const int (&tables)[4])
{
    return tables[selection & 3] ? GetStandardTable(tables[selection & 3]) : nullptr;
}

const int kFS[4] = {6, 7, 0, 0};
const int kDS[4] = {8, 9, 10, 0};
const int kDT[4] = {11, 12, 13, 0};
const int kRefinement[4] = {14, 15, 0, 0};
const int kSize[4] = {1, 0, 0, 0};

// Keeps the three states that say why decoding had to stop and folds the rest into kErrRegion, so
// callers see one code for bad region data.
int RegionError(int state)
{
    if (state == kErrNoMemory || state == kErrEndOfData || state == kErrUnsupported)
        return state;
    return kErrRegion;
}

}  // namespace

CTextRegionSegment::CTextRegionSegment(CDecoder* decoder, bool bImmediate)
    : CRegionSegment(decoder), m_bImmediate(bImmediate), m_ratX(2, decoder->GetBudget()), m_ratY(2, decoder->GetBudget())
{
}

void CTextRegionSegment::ReadFlags()
{
    // CRegionSegment::Decode must run first: the bit appended first here has to land at index 1,
    // where GetField(1) below reads it back.
    const uint16_t flags = m_pDecoder->ReadUInt16();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 1);
    m_fields.Append((flags >> 2) & 3);
    m_fields.Append((flags >> 4) & 3);
    m_fields.Append((flags >> 6) & 1);
    m_fields.Append((flags >> 7) & 3);
    m_fields.Append((flags >> 9) & 1);
    // Five bits of two's complement.
    const int32_t offset = (flags >> 10) & 0x1F;
    // Values 16 to 31 are the negative half: 31 becomes -1, 16 becomes -16, and 15 stays 15.
    m_fields.Append(offset >= 16 ? offset - 32 : offset);
    m_fields.Append((flags >> 15) & 1);
    // The second word is in the data only with Huffman coding. Otherwise zeros are appended, so
    // indexes 10 to 17 exist either way.
    const uint16_t tables = GetField(1) ? m_pDecoder->ReadUInt16() : 0;
    for (int shift = 0; shift < 14; shift += 2)
        m_fields.Append((tables >> shift) & 3);
    m_fields.Append((tables >> 14) & 1);
}

// Works in two stages: 35 four-bit lengths define the run codes, and the run codes then spell out
// a prefix length for each symbol ID. AssignHuffmanCodes turns lengths into codes both times.
int CTextRegionSegment::DecodeSymbolIdTable(CStreamReader& reader, CHuffmanDecoder& huffman, uint64_t numSymbols,
                                            const CBudgetRef& budget, CHuffmanTable* pTable)
{
    reader.AlignToByte();
    CHuffmanLine runLines[35];
    for (int32_t i = 0; i < 35; ++i) {
        // Run codes 0 to 31 are lengths as they stand. The other three carry extra bits and are
        // kept apart by their base: 259 to 262 repeat the previous length 3 to 6 times, 515 to 522
        // give 3 to 10 zero lengths, 523 to 650 give 11 to 138.
        const int32_t length = (int32_t)reader.ReadBits(4);
        if (i < 32)
            runLines[i] = CHuffmanLine{i, length, 0, 0};
        else
            runLines[i] = i == 32 ? CHuffmanLine{259, length, 2, 0}
                          : i == 33 ? CHuffmanLine{515, length, 3, 0}
                                    : CHuffmanLine{523, length, 7, 0};
    }
    CHuffmanTable runTable(budget);
    if (int error = AssignHuffmanCodes(runLines, 35, &runTable))
        return error;
    CHuffmanTable lines(budget);
    if (!lines.Resize((size_t)numSymbols))
        return kErrNoMemory;
    for (uint64_t n = 0; n < numSymbols; ++n)
        lines[(size_t)n] = CHuffmanLine{(int32_t)n, 0, 0, 0};
    uint64_t i = 0;
    while (i < numSymbols) {
        const CDecodedValue v = huffman.Decode(runTable.Data());
        if (reader.GetError())
            return reader.GetError();
        // No match (-1), or a repeat with nothing before it, names no length.
        if (huffman.GetError() || v.value < 0 || (v.value > 256 && v.value <= 512 && i == 0))
            return kErrRegion;
        if (v.value < 257) {
            lines[(size_t)i++].prefixLength = v.value;
            continue;
        }
        const bool repeat = v.value <= 512;
        const int32_t length = repeat ? lines[(size_t)i - 1].prefixLength : 0;
        // With i at 10, 261 copies the length of symbol 9 to symbols 10 to 14, and 517 gives the
        // same five a zero length. The bound on i cuts a run that would pass the last symbol.
        for (int32_t k = v.value - (repeat ? 256 : 512); k > 0 && i < numSymbols; --k)
            lines[(size_t)i++].prefixLength = length;
    }
    if (int error = AssignHuffmanCodes(lines.Data(), (size_t)numSymbols, pTable))
        return error;
    reader.AlignToByte();
    return 0;
}

void CTextRegionSegment::Decode()
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    const CBudgetRef& budget = m_pDecoder->GetBudget();
    CRegionSegment::Decode();
    ReadFlags();
    const bool huffman = GetField(1) != 0;
    const bool refine = GetField(2) != 0;
    // The two adaptive pixel offsets are in the data only for refinement template 0, as x and y
    // pairs.
    if (refine && GetField(9) == 0) {
        for (int i = 0; i < 2; ++i) {
            m_ratX[i] = ReadSignedByte();
            m_ratY[i] = ReadSignedByte();
        }
    }
    m_nInstances = m_pDecoder->ReadUInt32();
    if (reader.GetError() != 0)
        return;
    CSymbolList symbols(budget);
    uint64_t numSymbols = 0;
    CSharedRef<CSymbolDictionarySegment> last;
    if (int error = CSymbolDictionarySegment::GatherSymbols(m_pDecoder, *m_header, 0, &symbols, &numSymbols, &last)) {
        m_pDecoder->SetError(error);
        return;
    }
    const uint32_t codeLength = CodeLengthFor(numSymbols);
    CHuffmanTable symbolCodes(budget);
    CArithmeticDecoder& mq = *m_arithmetic;
    if (huffman) {
        if (int error = DecodeSymbolIdTable(reader, *m_huffman, numSymbols, budget, &symbolCodes)) {
            m_pDecoder->SetError(error);
            return;
        }
    } else {
        mq.ResetIntegerContexts(codeLength);
        mq.InitDecoder();
    }
    // Set in both modes: refinement bitmaps are arithmetic coded even when the rest of the region
    // uses Huffman codes.
    if (refine)
        mq.SetRefinementContexts(GetField(9), CIntArrayRef());
    if (mq.GetError() == kErrNoMemory) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    // The block points at locals of this call and at members, so it must not outlive Decode.
    CTextRegionParams p;
    p.huffman = huffman;
    p.refine = refine;
    p.numInstances = m_nInstances;
    p.logStrips = GetField(3);
    p.numSymbols = numSymbols;
    p.symbolCodes = huffman ? symbolCodes.Data() : nullptr;
    p.symCodeLength = codeLength;
    p.symbols = &symbols;
    p.defaultPixel = GetField(7);
    p.combinationOperator = GetField(6);
    p.transposed = GetField(5) != 0;
    p.referenceCorner = GetField(4);
    p.dsOffset = GetField(8);
    p.tableFS = Select(GetField(10), kFS);
    p.tableDS = Select(GetField(11), kDS);
    p.tableDT = Select(GetField(12), kDT);
    p.tableRDW = Select(GetField(13), kRefinement);
    p.tableRDH = Select(GetField(14), kRefinement);
    p.tableRDX = Select(GetField(15), kRefinement);
    p.tableRDY = Select(GetField(16), kRefinement);
    p.tableRSize = Select(GetField(17), kSize);
    p.refinementTemplate = GetField(9);
    p.ratX = &m_ratX;
    p.ratY = &m_ratY;
    CBitmapRef region = MakeBitmap(m_nWidth, m_nHeight, m_arithmetic, m_huffman, m_mmr, budget);
    if (!region) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    region->DecodeTextRegion(p, reader);
    if (int state = region->CheckError()) {
        m_pDecoder->SetError(RegionError(state));
        return;
    }
    Deliver(region, m_bImmediate, false);
}

}  // namespace jbig2

#ifndef VELLUM_TESTS_JBIG2_JBIG2SYMBOLENCODER_H
#define VELLUM_TESTS_JBIG2_JBIG2SYMBOLENCODER_H

// The test encoder's symbol coding: MQ integers and IAID, Huffman values of the standard tables,
// symbol dictionaries (direct, refined, aggregate, collective raw or MMR), text regions, pattern
// dictionaries and halftone regions. Each writer also gives the picture the data must decode to.

#include "Jbig2TestEncoder.h"

#include <stdint.h>

#include <vector>

namespace jbig2test {

// Integers of dictionaries and text regions, MQ-coded (per context set) or Huffman-coded
// (with standard table n). Refinement and generic contexts live here too, so they carry on.
class SymbolCoder {
public:
    explicit SymbolCoder(bool huffman);

    bool IsHuffman() const { return m_bHuffman; }
    // set: the decoder's integer context set; table: the standard table of the Huffman form.
    void Integer(int set, int table, int64_t value);
    void OutOfBand(int set, int table);
    void IAID(uint32_t codeLength, uint32_t id);
    void RawBits(uint32_t value, int count) { m_bits.Put(value, count); }
    // A refinement: MQ-coded in line, or (Huffman) as a BMSIZE of table B.1 and an aligned chunk.
    void Refinement(const Picture& p, const Picture& reference, int32_t dx, int32_t dy, const RefinementOptions& o);
    MQEncoder& MQ() { return m_mq; }
    BitWriter& Bits() { return m_bits; }
    std::vector<uint8_t>& GenericContexts() { return m_generic; }
    std::vector<uint8_t>& RefinementContexts() { return m_refinement; }
    Bytes Finish();

private:
    void MQBit(std::vector<uint8_t>& cx, uint32_t* prev, int bit);

    bool m_bHuffman;
    MQEncoder m_mq;
    BitWriter m_bits;
    std::vector<std::vector<uint8_t>> m_integer;
    std::vector<uint8_t> m_iaid;
    std::vector<uint8_t> m_generic;
    std::vector<uint8_t> m_refinement;
};

// One placed symbol. s and t are the instance's S and T; a refined instance is drawn as
// `refined`, coded against its symbol with the offsets rdx, rdy.
struct Instance {
    uint32_t id = 0;
    int64_t s = 0;
    int64_t t = 0;
    bool refine = false;
    Picture refined;
    int32_t rdx = 0;
    int32_t rdy = 0;
};

Instance At(uint32_t id, int64_t s, int64_t t);

struct TextOptions {
    bool huffman = false;
    bool refine = false;
    int logStrips = 0;
    int refCorner = 1;
    bool transposed = false;
    int combOp = 0;
    int defPixel = 0;
    int dsOffset = 0;
    int rTemplate = 0;
    int rat[4] = {-1, -1, -1, -1};
    // Huffman symbol ID code lengths (0 = not codable); empty gives every symbol the same length.
    std::vector<int> codeLengths;
};

// The region the instances make, placed as the decoder places them.
Picture RenderText(uint32_t w, uint32_t h, const TextOptions& o, const std::vector<Picture>& symbols,
                   const std::vector<Instance>& instances);
// The instances' coded data (strips, positions, IDs, refinements) into the coder. Huffman IDs
// use `codes` (from the run-coded table), or codeLength raw bits when it is null.
void EncodeInstances(SymbolCoder* coder, const TextOptions& o, const std::vector<Picture>& symbols,
                     const std::vector<Instance>& instances, uint32_t codeLength, const std::vector<uint32_t>* codes,
                     const std::vector<int>* lengths);

struct TextRegionSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t externalOp = 0;
    TextOptions options;
    std::vector<Instance> instances;
    int64_t declaredInstances = -1;  // SBNUMINSTANCES written instead of the instance count
};
// Text region segment data over the symbols of the referred dictionaries; `region` gets the
// decoded region.
Bytes TextRegionData(const TextRegionSpec& spec, const std::vector<Picture>& symbols, Picture* region);

struct NewSymbol {
    Picture bitmap;  // for aggregates, filled by the writer from the instances
    int refineFrom = -1;  // refined from this symbol of the working list
    int32_t rdx = 0;
    int32_t rdy = 0;
    std::vector<Instance> aggregate;  // two or more instances: an aggregate symbol
};

// Symbols decoded directly from their bitmaps.
std::vector<NewSymbol> DirectSymbols(const std::vector<Picture>& bitmaps);

struct DictionarySpec {
    bool huffman = false;
    bool refAgg = false;
    bool mmr = false;  // Huffman collective bitmaps MMR-coded, else stored
    int sdTemplate = 0;
    int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    int rTemplate = 0;
    int rat[4] = {-1, -1, -1, -1};
    bool contextUsed = false;
    bool contextRetained = false;
    std::vector<Picture> inputSymbols;  // the exports of the referred dictionaries
    std::vector<NewSymbol> symbols;     // in coding order: height classes of equal heights
    std::vector<bool> exported;         // over input then new symbols; empty exports all new ones
    int64_t declaredExports = -1;       // SDNUMEXSYMS written instead of the exported count
    std::vector<int64_t> extraRuns;     // export runs written after the ones that cover the symbols
};

struct DictionaryResult {
    Bytes data;
    std::vector<Picture> exports;
    std::vector<Picture> newSymbols;
};
// Generic and refinement contexts of an MQ dictionary that retains them go to `carry`; one that
// uses them starts from it.
DictionaryResult SymbolDictionaryData(const DictionarySpec& spec, SymbolCoder* carry = nullptr);

// Pattern dictionary data: patterns of one size side by side.
Bytes PatternDictionaryData(const std::vector<Picture>& patterns, bool mmr, int hdTemplate);

struct HalftoneSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t externalOp = 0;
    bool mmr = false;
    int hTemplate = 0;
    bool skip = false;
    int combOp = 0;
    int defPixel = 0;
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    int32_t gridX = 0;
    int32_t gridY = 0;
    uint16_t rx = 256;
    uint16_t ry = 0;
    std::vector<uint32_t> gray;  // row by row
};
// Halftone region segment data; `region` gets the decoded region.
Bytes HalftoneRegionData(const HalftoneSpec& spec, const std::vector<Picture>& patterns, Picture* region);

}  // namespace jbig2test

#endif

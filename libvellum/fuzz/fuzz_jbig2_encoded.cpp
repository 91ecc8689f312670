// Symbol dictionaries, text regions, pattern dictionaries and halftone regions made by the test
// encoder from parameters in the input (counts, flags, tables, instances), then decoded: the
// streams are valid, so the deep paths run, and the page must be the one encoded.
#include "Jbig2SymbolEncoder.h"
#include "Jbig2TestEncoder.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

using namespace jbig2test;

namespace {

// Input bytes drive an encoder whose streams are decoded again and compared with the picture they
// were made from. Params hands out the bytes in order and gives zeros once they run out, so even
// an empty input describes a complete stream. Text and Halftone each draw their parameters, append
// segments to one buffer and pass it to Check with the expected region; a mismatch traps. Adding
// or moving a draw changes what all later bytes of an input mean.
class Params {
public:
    Params(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    uint32_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
    // Takes a single byte, so 7 with n = 5 gives 2; n = 0 returns 0 and takes nothing.
    uint32_t Below(uint32_t n) { return n ? Byte() % n : 0; }
    bool Bit() { return Byte() & 1; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

std::vector<Picture> Bitmaps(Params& p, uint32_t count)
{
    std::vector<Picture> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(RandomPicture(1 + p.Below(12), 1 + p.Below(12), (int)p.Below(1000), p.Byte()));
    return out;
}

bool Check(const Bytes& data, const Bytes* globals, const Picture& page)
{
    OurResult r = OurDecode(data, globals, 1, 16u << 20);
    return r.error == 0 && r.hasPage && r.picture == page;
}

void Text(Params& p)
{
    const bool huffman = p.Bit();
    DictionarySpec base;
    base.huffman = huffman;
    base.mmr = p.Bit();
    base.sdTemplate = (int)p.Below(4);
    if (base.sdTemplate) {
        base.at[0] = (int)p.Below(5) - 2;
        base.at[1] = -1 - (int)p.Below(2);
    }
    // At least one glyph is made, because symbol ids are drawn below the symbol count and Below(0)
    // would still return index 0.
    std::vector<Picture> glyphs = Bitmaps(p, 1 + p.Below(8));
    base.symbols = DirectSymbols(glyphs);
    DictionaryResult first = SymbolDictionaryData(base);
    Bytes data = Segment(Spec(0, 0), first.data);
    std::vector<Picture> symbols = first.exports;
    uint32_t dictionary = 0;
    if (p.Bit()) {
        // Refined and aggregate symbols over the first dictionary.
        DictionarySpec d;
        d.huffman = huffman;
        d.refAgg = true;
        d.rTemplate = (int)p.Below(2);
        d.inputSymbols = symbols;
        // The count is drawn once in the initialiser; in the condition it would take a byte on
        // every pass.
        for (uint32_t i = 0, n = 1 + p.Below(4); i < n; ++i) {
            NewSymbol s;
            if (p.Bit()) {
                s.refineFrom = (int)p.Below((uint32_t)symbols.size());
                s.bitmap = symbols[(size_t)s.refineFrom];
                // Sets one pixel, so the refined symbol differs from its source in at most that
                // pixel.
                s.bitmap.Set(p.Below(s.bitmap.width), p.Below(s.bitmap.height), 1);
                s.rdx = (int32_t)p.Below(3) - 1;
            } else {
                int64_t x = 0;
                uint32_t h = 1;
                for (uint32_t k = 0; k < 2; ++k) {
                    Instance in = At(p.Below((uint32_t)symbols.size()), x, 0);
                    x += symbols[in.id].width;
                    h = std::max(h, symbols[in.id].height);
                    s.aggregate.push_back(in);
                }
                // Two symbols stand side by side: sizes 5x4 and 7x9 give a 12x9 picture.
                s.bitmap = Picture((uint32_t)x, h);
            }
            d.symbols.push_back(s);
        }
        // JBIG2 codes new symbols in classes of rising height. Sorting is harmless to the ids in
        // refineFrom and aggregate, which index the input symbols and not this list.
        std::stable_sort(d.symbols.begin(), d.symbols.end(), [](const NewSymbol& a, const NewSymbol& b) {
            return a.bitmap.height < b.bitmap.height;
        });
        DictionaryResult second = SymbolDictionaryData(d);
        Append(&data, Segment(Spec(1, 0, {0}), second.data));
        // From here ids refer to the second dictionary's exports, so the text region must name
        // segment 1 instead of 0.
        symbols = second.exports;
        dictionary = 1;
    }
    TextRegionSpec t;
    t.width = 8 + p.Below(64);
    t.height = 8 + p.Below(64);
    TextOptions& o = t.options;
    o.huffman = p.Bit();
    o.refine = p.Bit();
    o.logStrips = (int)p.Below(4);
    o.refCorner = (int)p.Below(4);
    o.transposed = p.Bit();
    o.combOp = (int)p.Below(4);
    o.defPixel = p.Bit();
    o.dsOffset = (int)p.Below(32) - 16;
    o.rTemplate = (int)p.Below(2);
    for (uint32_t i = 0, n = p.Below(24); i < n; ++i) {
        // Positions run from -4 to width + 3 across and from 0 to height + 3 down, so some
        // instances are cut by the region's edge or miss it.
        Instance in = At(p.Below((uint32_t)symbols.size()), (int64_t)p.Below(t.width + 8) - 4, p.Below(t.height + 4));
        if (o.refine && p.Bit()) {
            in.refine = true;
            in.refined = symbols[in.id];
            in.refined.Set(0, 0, 1 - in.refined.Get(0, 0));
        }
        t.instances.push_back(in);
    }
    // The page has the region's size, which lets the decoded page be compared with the region
    // directly.
    Append(&data, Segment(Spec(2, 48), PageInformation(t.width, t.height)));
    Picture region;
    Append(&data, Segment(Spec(3, 6, {dictionary}), TextRegionData(t, symbols, &region)));
    if (!Check(data, nullptr, region))
        __builtin_trap();
}

void Halftone(Params& p)
{
    const uint32_t size = 1 + p.Below(8);
    std::vector<Picture> patterns;
    for (uint32_t g = 0, n = 1 + p.Below(16); g < n; ++g)
        patterns.push_back(RandomPicture(size, size, (int)p.Below(1000), p.Byte()));
    HalftoneSpec h;
    h.width = 8 + p.Below(64);
    h.height = 8 + p.Below(64);
    h.mmr = p.Bit();
    h.hTemplate = (int)p.Below(4);
    h.skip = p.Bit();
    h.combOp = (int)p.Below(5);
    h.gridWidth = 1 + p.Below(20);
    h.gridHeight = 1 + p.Below(20);
    // Grid offsets are in 1/256 pixel, built from a whole and a fractional draw: 40 and 128 give 8
    // * 256 + 128 = 2176, or 8.5 pixels.
    h.gridX = ((int32_t)p.Below(64) - 32) * 256 + (int32_t)p.Below(256);
    h.gridY = ((int32_t)p.Below(64) - 32) * 256 + (int32_t)p.Below(256);
    h.rx = (uint16_t)(p.Below(4) * 256 + p.Below(256));
    h.ry = (uint16_t)(p.Below(2) * 256 + p.Below(256));
    // One pattern index per grid cell, at most 400, each below the number of patterns.
    for (uint32_t i = 0; i < h.gridWidth * h.gridHeight; ++i)
        h.gray.push_back(p.Below((uint32_t)patterns.size()));
    Bytes data = Segment(Spec(0, 16), PatternDictionaryData(patterns, p.Bit(), (int)p.Below(4)));
    Append(&data, Segment(Spec(1, 48), PageInformation(h.width, h.height)));
    Picture region;
    Append(&data, Segment(Spec(2, 22, {0}), HalftoneRegionData(h, patterns, &region)));
    if (!Check(data, nullptr, region))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Params p(data, size);
    if (p.Bit())
        Halftone(p);
    else
        Text(p);
    return 0;
}

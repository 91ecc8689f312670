// Edge cases of symbol dictionaries, text regions, pattern dictionaries and halftone regions, and
// hostile streams against them: each ends in its error (or its page) within a small budget.
#include "Jbig2SymbolEncoder.h"
#include "Jbig2TestEncoder.h"
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jbig2test;

namespace {

// Shortens the names of the integer contexts passed to SymbolCoder. Its calls take a context and a
// Huffman table number; cases that code for one mode alone often pass 0 for the other.
typedef jbig2::CArithmeticDecoder AD;

struct Outcome {
    Bytes data;
    Picture page;  // checked when it has a size
};

// A stream recipe, run inside the test, with the exact error it must end in.
struct EdgeCase {
    const char* name;
    std::function<Outcome()> make;
    // 0 for a stream that must decode. Other values are compared for equality, so ending in a
    // different error fails the case too.
    int error;
};

void PutUInt16(Bytes* d, uint32_t v)
{
    // High byte first, as in all JBIG2 fields: 0x1003 gives 10 03. Bits above the low 16 are
    // dropped.
    d->push_back((uint8_t)(v >> 8));
    d->push_back((uint8_t)v);
}

std::vector<Picture> Glyphs(size_t n)
{
    std::vector<Picture> out;
    // One height and widths 4, 5, 6 and so on. Seeds depend on the index alone, so repeated calls
    // give the same pictures and Glyphs(4) starts with Glyphs(3); several cases rely on both.
    for (size_t i = 0; i < n; ++i)
        out.push_back(RandomPicture(4 + (uint32_t)i, 6, 500, 300 + (uint32_t)i));
    return out;
}

DictionarySpec Direct(bool huffman, const std::vector<Picture>& glyphs)
{
    DictionarySpec d;
    d.huffman = huffman;
    d.symbols = DirectSymbols(glyphs);
    return d;
}

// A dictionary, a page and a text region over the dictionary's exports (or `codingSymbols`,
// the list the region is coded against).
Outcome TextOver(const DictionarySpec& dict, const TextRegionSpec& text, const std::vector<Picture>* codingSymbols = nullptr,
                 bool render = true)
{
    Outcome o;
    DictionaryResult r = SymbolDictionaryData(dict);
    Append(&o.data, Segment(Spec(0, 0), r.data));
    Append(&o.data, Segment(Spec(1, 48), PageInformation(text.width, text.height)));
    Picture region;
    // Coding against a list other than the real exports lets a case write IDs that the dictionary
    // cannot satisfy, or use the ID length of a larger symbol count.
    const std::vector<Picture>& symbols = codingSymbols ? *codingSymbols : r.exports;
    // Without rendering the encoder gets no picture to draw into and the outcome's page keeps no
    // size, so the test checks the error alone.
    Append(&o.data, Segment(Spec(2, 6, {0}), TextRegionData(text, symbols, render ? &region : nullptr)));
    if (render) {
        o.page = Picture(text.width, text.height);
        ComposePicture(&o.page, region, 0, 0, 0);
    }
    return o;
}

TextRegionSpec Region(uint32_t w, uint32_t h, std::vector<Instance> instances, bool huffman = false)
{
    TextRegionSpec t;
    t.width = w;
    t.height = h;
    t.options.huffman = huffman;
    t.instances = std::move(instances);
    return t;
}

// Symbol dictionary data by hand: the flags, AT bytes for MQ template 0, the counts, then the
// coder's values.
Bytes DictionaryBytes(uint16_t flags, uint32_t exported, uint32_t created, const std::function<void(SymbolCoder&)>& code)
{
    // Neither count is compared with what the callback codes. The cases use this to declare more
    // or fewer symbols than the data holds.
    Bytes d;
    PutUInt16(&d, flags);
    // Bit 0 selects Huffman coding, which has no adaptive pixels here. The four pairs fit template
    // 0, so MQ callers must leave the template bits clear.
    if (!(flags & 1)) {
        const int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
        for (int v : at)
            d.push_back((uint8_t)(int8_t)v);
    }
    // Bit 1 turns on refinement and bit 12 picks refinement template 1, which has no adaptive
    // pixels. Template 0 needs two pairs, here (-1, -1) twice, since 0xFF is -1 as a signed byte.
    if ((flags & 2) && !(flags & 0x1000))
        Append(&d, {0xFF, 0xFF, 0xFF, 0xFF});
    PutUInt32(&d, exported);
    PutUInt32(&d, created);
    SymbolCoder coder((flags & 1) != 0);
    code(coder);
    // Finish must follow the callback, as the bytes are taken once all values are coded.
    Append(&d, coder.Finish());
    return d;
}

// A 2 x 2 white symbol of an MQ dictionary: its height, width and pixels.
void TinySymbol(SymbolCoder& c)
{
    // Heights and widths are coded as differences from the previous ones. A 2 gives a size of 2
    // just for the first symbol of the first height class, so this can be used once, at the start.
    c.Integer(AD::IADH, 4, 2);
    c.Integer(AD::IADW, 2, 2);
    GenericOptions g;
    // Goes through the dictionary's own MQ coder and contexts, because integers and pixels share
    // one arithmetic-coded run. The default options have to agree with the adaptive pixels
    // DictionaryBytes writes.
    EncodeGenericInto(&c.MQ(), &c.GenericContexts(), Picture(2, 2), g, nullptr);
}

Bytes PageAnd(const Bytes& segment0, uint8_t type0 = 0)
{
    // No region refers to segment 0, so an expected error has to come from decoding that segment
    // itself and not from its use.
    Bytes d = Segment(Spec(0, type0), segment0);
    Append(&d, Segment(Spec(1, 48), PageInformation(32, 32)));
    return d;
}

// A text region by hand over dictionary 0: the region fields, the flags and the instance count,
// then the coder's values.
Bytes TextBytes(uint32_t w, uint32_t h, uint16_t flags, uint16_t huffmanFlags, uint32_t instances,
                const std::function<void(SymbolCoder&)>& code)
{
    Bytes d = RegionInfo(w, h, 0, 0, 0);
    PutUInt16(&d, flags);
    // The Huffman table choices are a field that MQ-coded regions do not have; writing it for them
    // would shift the instance count after it.
    if (flags & 1)
        PutUInt16(&d, huffmanFlags);
    // Same rule as in DictionaryBytes, but in a text region the bit for refinement template 1 is
    // 0x8000.
    if ((flags & 2) && !(flags & 0x8000))
        Append(&d, {0xFF, 0xFF, 0xFF, 0xFF});
    PutUInt32(&d, instances);
    SymbolCoder coder((flags & 1) != 0);
    code(coder);
    Append(&d, coder.Finish());
    return d;
}

Bytes WithText(const Bytes& dictionary, const Bytes& text)
{
    Bytes d = Segment(Spec(0, 0), dictionary);
    Append(&d, Segment(Spec(1, 48), PageInformation(64, 64)));
    Append(&d, Segment(Spec(2, 6, {0}), text));
    return d;
}

// One 6 x 4 MQ-coded symbol, exported.
Bytes OneSymbolDictionary()
{
    return SymbolDictionaryData(Direct(false, {RandomPicture(6, 4, 500, 1)})).data;
}

Outcome Data(Bytes d)
{
    // The page stays without a size, so the test compares the error code and no pixels.
    Outcome o;
    o.data = std::move(d);
    return o;
}

// A pattern dictionary of the given patterns and a halftone region over a page.
Outcome HalftoneOver(const std::vector<Picture>& patterns, const HalftoneSpec& h, bool render = true)
{
    Outcome o;
    Append(&o.data, Segment(Spec(0, 16), PatternDictionaryData(patterns, false, 0)));
    Append(&o.data, Segment(Spec(1, 48), PageInformation(h.width, h.height)));
    Picture region;
    Append(&o.data, Segment(Spec(2, 22, {0}), HalftoneRegionData(h, patterns, render ? &region : nullptr)));
    if (render) {
        o.page = Picture(h.width, h.height);
        ComposePicture(&o.page, region, 0, 0, 0);
    }
    return o;
}

HalftoneSpec Grid(uint32_t w, uint32_t h, uint32_t gw, uint32_t gh)
{
    HalftoneSpec s;
    s.width = w;
    s.height = h;
    s.gridWidth = gw;
    s.gridHeight = gh;
    // Grid steps are in 1/256 of a pixel: 4 * 256 moves four pixels per column, the width of the 4
    // x 4 patterns most cases use.
    s.rx = 4 * 256;
    // Widened before multiplying so the product cannot overflow 32 bits. An empty grid gives an
    // empty list, and the zeros choose the first pattern.
    s.gray.assign((size_t)gw * gh, 0);
    return s;
}

std::vector<EdgeCase> Cases()
{
    return {
        {"no_new_symbols_reexports_its_input",
         [] {
             Outcome o;
             const std::vector<Picture> g = Glyphs(3);
             DictionaryResult a = SymbolDictionaryData(Direct(false, g));
             DictionarySpec b;
             // No new symbols are added: the three flags below export the three inputs again, and
             // the text region refers to this second dictionary, not to the first.
             b.inputSymbols = a.exports;
             b.exported = {true, true, true};
             DictionaryResult r = SymbolDictionaryData(b);
             Append(&o.data, Segment(Spec(0, 0), a.data));
             Append(&o.data, Segment(Spec(1, 0, {0}), r.data));
             Append(&o.data, Segment(Spec(2, 48), PageInformation(40, 20)));
             Picture region;
             Append(&o.data, Segment(Spec(3, 6, {1}), TextRegionData(Region(40, 20, {At(0, 1, 2), At(2, 12, 3)}), r.exports, &region)));
             // Region and page have the same size and the page is white, so the drawn region is
             // already the expected page.
             o.page = region;
             return o;
         },
         0},
        {"first_width_out_of_band_huffman",
         [] {
             return Data(PageAnd(DictionaryBytes(1, 1, 1, [](SymbolCoder& c) {
                 c.Integer(AD::IADH, 4, 5);
                 // Closes the height class before any width was given, leaving a class of height 5
                 // and total width 0.
                 c.OutOfBand(AD::IADW, 2);
                 // In a Huffman dictionary the byte size of the class's shared bitmap follows; 0
                 // stands for an uncompressed bitmap.
                 c.Integer(0, 1, 0);
             })));
         },
         jbig2::kErrRegion},
        {"first_height_zero_mq",
         [] {
             return Data(PageAnd(DictionaryBytes(0, 1, 1, [](SymbolCoder& c) {
                 c.Integer(AD::IADH, 4, 0);
                 c.Integer(AD::IADW, 2, 3);
             })));
         },
         jbig2::kErrRegion},
        {"width_after_the_last_symbol",
         [] {
             return Data(PageAnd(DictionaryBytes(0, 1, 1, [](SymbolCoder& c) {
                 TinySymbol(c);
                 // The one declared symbol is done, so an out-of-band value should close the
                 // class. Another width announces a second symbol that has no slot.
                 c.Integer(AD::IADW, 2, 1);
             })));
         },
         jbig2::kErrSymbolRange},
        {"contexts_used_without_a_dictionary",
         [] {
             DictionarySpec d = Direct(false, Glyphs(3));
             // The flag asks for contexts kept from an earlier dictionary, and this one refers to
             // none. The case expects normal decoding, as from fresh contexts.
             d.contextUsed = true;
             return TextOver(d, Region(30, 12, {At(0, 1, 1), At(1, 9, 2), At(2, 18, 1)}));
         },
         0},
        {"surplus_export_runs_are_ignored",
         [] {
             DictionarySpec d = Direct(false, Glyphs(3));
             // These runs come after the ones that already cover all three symbols, so the decoder
             // must stop at the symbol count and leave them unread.
             d.extraRuns = {2, 5, 0, 7};
             return TextOver(d, Region(30, 12, {At(0, 1, 1), At(2, 18, 1)}));
         },
         0},
        {"fewer_exports_than_declared",
         [] {
             DictionarySpec d = Direct(false, Glyphs(3));
             d.exported = {true, true, false};
             // The count also sets the ID length: three symbols take 2 bits where the two real
             // exports would take 1, so the region's IDs have to be coded for three.
             d.declaredExports = 3;
             // Coded over three symbols, as the decoder counts them.
             const std::vector<Picture> coding = Glyphs(3);
             return TextOver(d, Region(30, 12, {At(0, 1, 1), At(1, 18, 1)}), &coding);
         },
         0},
        {"id_naming_an_export_never_filled",
         [] {
             DictionarySpec d = Direct(false, Glyphs(3));
             d.exported = {true, true, false};
             d.declaredExports = 3;
             const std::vector<Picture> coding = Glyphs(3);
             // ID 2 is within the declared count of three, so a range check passes. The error has
             // to come from the slot that no export filled.
             return TextOver(d, Region(30, 12, {At(0, 1, 1), At(2, 18, 1)}), &coding, false);
         },
         jbig2::kErrRegion},
        {"id_equal_to_the_symbol_count",
         [] {
             const std::vector<Picture> g = Glyphs(3);
             // Three and four symbols both take 2-bit IDs, so the decoder reads ID 3 without
             // losing its place and must reject it by comparing it with the count of 3.
             const std::vector<Picture> coding = Glyphs(4);
             return TextOver(Direct(false, g), Region(30, 12, {At(1, 1, 1), At(3, 18, 1)}), &coding, false);
         },
         jbig2::kErrRegion},
        {"strip_ends_at_the_instance_count",
         [] {
             const std::vector<Picture> g = Glyphs(3);
             // All four instances share one T of 2 and so sit in one strip. With a declared count
             // of 2, decoding must stop in the middle of the strip.
             TextRegionSpec t = Region(60, 12, {At(0, 1, 2), At(1, 12, 2), At(2, 24, 2), At(0, 40, 2)});
             t.declaredInstances = 2;
             Outcome o = TextOver(Direct(false, g), t, nullptr, false);
             TextRegionSpec firstTwo = t;
             firstTwo.instances.resize(2);
             // Drawn from the first two instances instead of by TextOver, whose list has all four.
             // The dictionary is encoded again just to get its exports.
             o.page = RenderText(60, 12, t.options, SymbolDictionaryData(Direct(false, g)).exports, firstTwo.instances);
             return o;
         },
         0},
        {"pattern_count_wraps_past_32_bits",
         [] {
             // Flags, a 4 x 4 pattern size and the largest gray value. The pattern count is that
             // value plus 1, and 0xFFFFFFFF + 1 becomes 0 in 32 bits, which would look like an
             // empty dictionary.
             Bytes p = {0, 4, 4, 0xFF, 0xFF, 0xFF, 0xFF};
             Append(&p, Bytes(16, 0));
             return Data(PageAnd(p, 16));
         },
         jbig2::kErrRegion},
        {"pattern_dictionary_with_broken_mmr",
         [] {
             // Flag 1 selects MMR, and a largest gray value of 3 means four patterns in a 16 x 4
             // bitmap. The zero bytes that follow contain no valid MMR code.
             Bytes p = {1, 4, 4, 0, 0, 0, 3};
             Append(&p, Bytes(16, 0));
             return Data(PageAnd(p, 16));
         },
         jbig2::kErrRegion},
        {"one_pattern_empty_grid_keeps_the_default",
         [] {
             // No cells are drawn, so the region keeps its default pixel and must come out black.
             // A single pattern needs no gray bit planes; with two patterns, as in the next case,
             // the same empty grid is an error.
             HalftoneSpec h = Grid(16, 8, 0, 5);
             h.defPixel = 1;
             return HalftoneOver({RandomPicture(4, 4, 500, 2)}, h);
         },
         0},
        {"two_patterns_empty_grid",
         [] { return HalftoneOver({Picture(4, 4), Picture(4, 4)}, Grid(16, 8, 0, 5), false); },
         jbig2::kErrHalftone},
        {"gray_value_equal_to_the_pattern_count",
         [] {
             HalftoneSpec h = Grid(16, 8, 4, 2);
             // Three patterns take 2 bits per gray value, so a 3 can be coded although the last
             // pattern is number 2. The decoder has to check it against the count.
             h.gray = {0, 1, 2, 3, 2, 1, 0, 0};
             return HalftoneOver({Picture(4, 4), Picture(4, 4), Picture(4, 4)}, h, false);
         },
         jbig2::kErrHalftone},
        {"halftone_without_a_pattern_dictionary",
         [] {
             Bytes d = Segment(Spec(1, 48), PageInformation(16, 16));
             Bytes h = RegionInfo(16, 16, 0, 0, 0);
             h.push_back(0);
             // Zeros for the grid fields: sixteen bytes of size and offset and four of the step
             // vector.
             Append(&h, Bytes(20, 0));
             // Segment 1 exists but is the page information, so the reference resolves to
             // something that is not a pattern dictionary.
             Append(&d, Segment(Spec(2, 22, {1}), h));
             return Data(d);
         },
         jbig2::kErrHalftone},
        {"symbol_counts_beyond_the_budget",
         [] { return Data(PageAnd(DictionaryBytes(0, 0xFFFFFFFF, 0xFFFFFFFF, [](SymbolCoder&) {}))); },
         jbig2::kErrNoMemory},
        {"exports_beyond_input_and_new",
         [] { return Data(PageAnd(DictionaryBytes(0, 5, 2, [](SymbolCoder&) {}))); },
         jbig2::kErrSymbolRange},
        {"refinement_of_an_export_never_filled",
         [] {
             Outcome o;
             DictionarySpec a = Direct(false, Glyphs(3));
             a.exported = {true, true, false};
             a.declaredExports = 3;
             DictionarySpec b;
             b.refAgg = true;
             b.rTemplate = 1;
             // The encoder gets all three pictures, while the first dictionary really exports two.
             // Symbol 2, the refinement's reference, is therefore known when coding and absent
             // when decoding.
             b.inputSymbols = Glyphs(3);
             NewSymbol n;
             n.refineFrom = 2;
             n.bitmap = b.inputSymbols[2];
             b.symbols = {n};
             Append(&o.data, Segment(Spec(0, 0), SymbolDictionaryData(a).data));
             Append(&o.data, Segment(Spec(1, 0, {0}), SymbolDictionaryData(b).data));
             return o;
         },
         jbig2::kErrSymbolRange},
        {"aggregate_of_no_instances",
         [] {
             return Data(PageAnd(DictionaryBytes(0x1002, 1, 1, [](SymbolCoder& c) {
                 c.Integer(AD::IADH, 4, 4);
                 c.Integer(AD::IADW, 2, 4);
                 // With the refinement bit set (0x1002), a symbol is built from this many
                 // instances. Zero leaves nothing to build the 4 x 4 symbol from.
                 c.Integer(AD::IAAI, 1, 0);
             })));
         },
         jbig2::kErrSymbolRange},
        {"aggregate_count_out_of_band",
         [] {
             return Data(PageAnd(DictionaryBytes(0x1002, 1, 1, [](SymbolCoder& c) {
                 c.Integer(AD::IADH, 4, 4);
                 c.Integer(AD::IADW, 2, 4);
                 c.OutOfBand(AD::IAAI, 1);
             })));
         },
         jbig2::kErrSymbolRange},
        {"height_classes_without_end",
         [] {
             return Data(PageAnd(DictionaryBytes(0, 1, 2, [](SymbolCoder& c) {
                 // Each round opens a class one row taller and closes it empty, so the count stays
                 // at 0 of the 2 declared symbols. A loop waiting for that count would not end by
                 // itself.
                 for (int i = 0; i < 5; ++i) {
                     c.Integer(AD::IADH, 4, 1);
                     c.OutOfBand(AD::IADW, 2);
                 }
             })));
         },
         jbig2::kErrSymbolRange},
        {"negative_export_run",
         [] {
             return Data(PageAnd(DictionaryBytes(0, 1, 1, [](SymbolCoder& c) {
                 TinySymbol(c);
                 // The class must be closed first; without this the -1 would be read as a width
                 // and not as an export run.
                 c.OutOfBand(AD::IADW, 2);
                 c.Integer(AD::IAEX, 1, -1);
             })));
         },
         jbig2::kErrSymbolRange},
        {"export_runs_of_zero_without_end",
         [] {
             return Data(PageAnd(DictionaryBytes(0, 1, 1, [](SymbolCoder& c) {
                 TinySymbol(c);
                 c.OutOfBand(AD::IADW, 2);
                 // A single zero is normal, since runs start with the symbols not exported. Ten in
                 // a row flip the export flag but leave the position at 0 of 1, so the loop makes
                 // no progress.
                 for (int i = 0; i < 10; ++i)
                     c.Integer(AD::IAEX, 1, 0);
             })));
         },
         jbig2::kErrSymbolRange},
        {"placements_beyond_int32_draw_nothing",
         [] {
             return TextOver(Direct(false, Glyphs(2)),
                             Region(20, 10, {At(0, 0x7FFFFF00, 2), At(1, 0xFFFFFE00LL, 2), At(0, 1, 0x7FFFFF00),
                                             At(1, 1, 0xFFFFFE00LL), At(0, 2, 3)}));
         },
         0},
        {"refined_instance_far_too_large",
         [] {
             return Data(WithText(OneSymbolDictionary(), TextBytes(16, 16, 0x8002, 0, 1, [](SymbolCoder& c) {
                 // Strip start, strip step and first S. No symbol ID follows, because a dictionary
                 // of one symbol needs 0 bits for it.
                 c.Integer(AD::IADT, 0, 0);
                 c.Integer(AD::IADT, 0, 0);
                 c.Integer(AD::IAFS, 0, 0);
                 c.Integer(AD::IARI, 0, 1);
                 // Added to the 6 x 4 symbol, the sizes become 0x7FFFFFF6 and 0x7FFFFFF4. Each
                 // still fits a signed 32-bit value, so it is the area, near 2 to the 62nd, that
                 // has to be refused.
                 c.Integer(AD::IARDW, 0, 0x7FFFFFF0);
                 c.Integer(AD::IARDH, 0, 0x7FFFFFF0);
                 c.Integer(AD::IARDX, 0, 0);
                 c.Integer(AD::IARDY, 0, 0);
             })));
         },
         jbig2::kErrRegion},
        {"text_region_beyond_its_work_cap",
         [] {
             Picture black(64, 64);
             std::fill(black.pixels.begin(), black.pixels.end(), 1);
             // 400 copies of a 64 x 64 symbol at one spot are 1,638,400 pixels of drawing for a
             // region of 4,096.
             std::vector<Instance> in(400, At(0, 0, 0));
             return TextOver(Direct(false, {black}), Region(64, 64, in), nullptr, false);
         },
         jbig2::kErrRegion},
        {"halftone_beyond_its_work_cap",
         [] {
             Picture black(64, 64);
             std::fill(black.pixels.begin(), black.pixels.end(), 1);
             // 10,000 cells of 4,096 pixels each come to about 41 million. With one pattern the
             // gray values take no bits, so the stream stays tiny however large the grid is.
             HalftoneSpec h = Grid(64, 64, 100, 100);
             h.rx = 0;
             return HalftoneOver({black}, h, false);
         },
         jbig2::kErrHalftone},
        {"halftone_grid_beyond_its_work_cap",
         [] {
             HalftoneSpec h = Grid(8, 8, 1, 1);
             // Supplies the pattern dictionary and the page, along with a small halftone of one
             // cell. The oversized region is added by hand after them.
             Outcome o = HalftoneOver({Picture(4, 4), Picture(4, 4)}, h, false);
             // Two million cells of a few bytes for an 8 x 8 region.
             Bytes r = RegionInfo(8, 8, 0, 0, 0);
             r.push_back(0);
             PutUInt32(&r, 2000);
             PutUInt32(&r, 1000);
             Append(&r, Bytes(12, 0));
             // An MQ decoder keeps producing bits after its data has run out, so the short input
             // does not stop the two million cells; a limit on the work has to.
             Append(&r, {0x12, 0x34, 0xFF, 0xAC});
             Append(&o.data, Segment(Spec(3, 22, {0}), r));
             return o;
         },
         jbig2::kErrHalftone},
        {"refinement_window_beyond_the_data",
         [] {
             Outcome o;
             Append(&o.data, Segment(Spec(0, 0), OneSymbolDictionary()));
             Append(&o.data, Segment(Spec(1, 0, {0}), DictionaryBytes(0x1003, 1, 1, [](SymbolCoder& c) {
                 c.Integer(0, 4, 4);
                 c.Integer(0, 2, 6);
                 c.Integer(0, 1, 1);
                 // The symbol ID: one input symbol and one new symbol make two, so it takes 1 bit,
                 // and 0 names the input.
                 c.RawBits(0, 1);
                 c.Integer(0, 15, 0);
                 c.Integer(0, 15, 0);
                 // The byte size of the refinement data, given as 0x7FFFFF00 although three bytes
                 // follow. It must be checked against what is left before it is used.
                 c.Integer(0, 1, 0x7FFFFF00);
                 c.Bits().PutBytes({0x12, 0x34, 0x56});
             })));
             return o;
         },
         jbig2::kErrEndOfData},
        {"symbol_id_table_over_full",
         [] {
             return Data(WithText(OneSymbolDictionary(), TextBytes(16, 16, 1, 0, 1, [](SymbolCoder& c) {
                 // The ID table starts with 35 code lengths of 4 bits. Only two codes of length 1
                 // can exist, so 35 of them overfill the code.
                 for (int i = 0; i < 35; ++i)
                     c.RawBits(1, 4);
             })));
         },
         jbig2::kErrRegion},
        {"symbol_id_table_repeats_before_a_length",
         [] {
             return Data(WithText(OneSymbolDictionary(), TextBytes(16, 16, 1, 0, 1, [](SymbolCoder& c) {
                 for (int i = 0; i < 35; ++i)
                     c.RawBits(6, 4);
                 // With 35 codes of length 6 the code of an entry is its own number. Entry 32
                 // repeats the previous length, and as the very first entry it has none to repeat;
                 // the two bits after it ask for three copies.
                 c.RawBits(32, 6);
                 c.RawBits(0, 2);
             })));
         },
         jbig2::kErrRegion},
        {"symbol_id_table_run_code_without_match",
         [] {
             return Data(WithText(OneSymbolDictionary(), TextBytes(16, 16, 1, 0, 1, [](SymbolCoder& c) {
                 c.RawBits(1, 4);
                 // Length 0 means unused, so the single code left is a 0 bit. The eight 1 bits
                 // that follow match nothing, and the search for a code must give up.
                 for (int i = 1; i < 35; ++i)
                     c.RawBits(0, 4);
                 c.RawBits(0xFF, 8);
             })));
         },
         jbig2::kErrRegion},
        {"huffman_text_past_the_end",
         [] {
             TextRegionSpec t = Region(30, 12, {At(0, 1, 1), At(1, 18, 1)}, true);
             // Two instances are coded and a million declared. Huffman reading has a definite end,
             // so this must stop there and not run on through the count.
             t.declaredInstances = 1000000;
             return TextOver(Direct(true, Glyphs(2)), t, nullptr, false);
         },
         jbig2::kErrEndOfData},
        {"custom_table_in_a_text_region",
         [] {
             return Data(WithText(OneSymbolDictionary(), TextBytes(16, 16, 1, 3, 1, [](SymbolCoder& c) {
                 for (int i = 0; i < 35; ++i)
                     c.RawBits(6, 4);
                 // Gives the one symbol an ID code of length 1: entry 1 of the 35 has the 6-bit
                 // code 1. The table is then padded to a whole byte, which is why Align must come
                 // before the strip values.
                 c.RawBits(1, 6);
                 c.Bits().Align();
                 c.Integer(0, 11, 1);
                 c.Integer(0, 11, 1);
             })));
         },
         jbig2::kErrUnsupported},
        {"custom_table_in_a_dictionary",
         [] { return Data(PageAnd(DictionaryBytes(0x0D, 1, 1, [](SymbolCoder& c) { c.RawBits(0, 8); }))); },
         jbig2::kErrUnsupported},
    };
}

class Jbig2SymbolEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

// 16,777,216, small enough that a stream claiming huge counts is refused by the budget instead of
// using up the machine's memory.
const uint64_t kSmallBudget = 16u << 20;

TEST_P(Jbig2SymbolEdgeTest, EndsAsExpected)
{
    Outcome o = GetParam().make();
    OurResult r = OurDecode(o.data, nullptr, 1, kSmallBudget);
    // Does not end the test on failure, so for cases with a page the pixels are compared as well
    // and both results are reported.
    EXPECT_EQ(r.error, GetParam().error);
    // A width of 0 marks a case without an expected page. The fatal check inside keeps the
    // comparison from running when the decoder returned none.
    if (o.page.width) {
        ASSERT_TRUE(r.hasPage);
        EXPECT_TRUE(r.picture == o.page);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Jbig2SymbolEdgeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace

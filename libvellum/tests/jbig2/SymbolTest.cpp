// Generated symbol dictionaries and text regions, decoded by us and by jbig2dec; both must give
// the page the stream was made from.
#include "Jbig2SymbolEncoder.h"
#include "Jbig2PeerCheck.h"
#include "Jbig2TestEncoder.h"
#include "jbig2/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jbig2test;

namespace {

// One generated stream with its answer: data holds the page's segments, globals the segments that
// a PDF keeps apart from the page stream, and page the picture a decoder must give. Empty globals
// mean that the stream stands alone.
struct Fixture {
    Bytes data;
    Bytes globals;
    Picture page;
    bool peerAgrees = true;  // jbig2dec decodes no intermediate region
};

// The fixture is built when make is called inside a test, so listing the cases encodes nothing.
// The name becomes part of the gtest name, which must be unique and made of letters, digits and
// underscores.
struct SymbolCase {
    std::string name;
    std::function<Fixture()> make;
};

// Steps a linear congruential generator modulo 2^32 and drops its low eight bits. With an odd
// multiplier and an odd increment the lowest raw bit just alternates, so a small remainder of the
// raw state would follow a plain pattern. Results stay below 2^24, and a seed repeats its sequence
// exactly.
uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Glyph-like symbols in height classes of two or three symbols, heights and widths rising.
std::vector<Picture> Glyphs(size_t n, uint32_t seed)
{
    std::vector<Picture> out;
    uint32_t s = seed;
    uint32_t h = 5, w = 3;
    for (size_t i = 0; i < n; ++i) {
        // Every third symbol opens a height class: the height grows by 1 to 4 and the width starts
        // again at 2 to 4. Ten glyphs thus fall into classes of 3, 3, 3 and 1.
        if (i % 3 == 0) {
            h += 1 + Next(&s) % 4;
            w = 2 + Next(&s) % 3;
        }
        // The step may be 0, so neighbours in a class can be equally wide.
        w += Next(&s) % 4;
        Picture p = RandomPicture(w, h, 450, seed * 31 + (uint32_t)i);
        // A solid bottom row keeps any glyph from being blank and makes its full width and height
        // visible.
        for (uint32_t x = 0; x < w; ++x)
            p.Set(x, h - 1, 1);
        out.push_back(p);
    }
    return out;
}

// Instances scattered over a w x h region, every symbol used.
std::vector<Instance> Scatter(size_t count, size_t symbols, uint32_t w, uint32_t h, uint32_t seed, bool inside = true)
{
    std::vector<Instance> out;
    uint32_t s = seed;
    for (size_t i = 0; i < count; ++i) {
        Instance in;
        // The first instances take ids 0, 1, 2 and so on, so each symbol appears only if count is
        // at least symbols; the rest pick at random.
        in.id = (uint32_t)(i < symbols ? i : Next(&s) % symbols);
        // Inside, s runs from 0 to w - 11, so w must be above 10 or the unsigned arithmetic wraps
        // or divides by zero; a wide glyph can still cross the far edge. Otherwise s runs from -10
        // to w + 9, which is -10 to 99 for w = 90, and the cast to a signed type comes first so
        // that negative values survive.
        in.s = inside ? Next(&s) % (w - 10) : (int64_t)(Next(&s) % (w + 20)) - 10;
        in.t = 2 + Next(&s) % (h - 4);
        out.push_back(in);
    }
    return out;
}

// A page with a dictionary (in the globals or the page) and one immediate text region.
Fixture TextPage(const DictionarySpec& dict, const TextOptions& o, std::vector<Instance> instances, uint32_t w,
                 uint32_t h, bool inGlobals = false)
{
    Fixture f;
    // The ids of the instances index r.exports, so they must stay below the number of exported
    // symbols, not of coded ones.
    DictionaryResult r = SymbolDictionaryData(dict);
    Bytes dictionary = Segment(Spec(0, 0), r.data);
    if (inGlobals)
        f.globals = dictionary;
    else
        Append(&f.data, dictionary);
    Append(&f.data, Segment(Spec(1, 48), PageInformation(w, h)));
    TextRegionSpec t;
    t.width = w;
    t.height = h;
    t.options = o;
    t.instances = std::move(instances);
    Picture region;
    // Besides the segment data, this call yields in region the picture the instances make. The
    // expected page comes from that, not from a decoder.
    Append(&f.data, Segment(Spec(2, 6, {0}), TextRegionData(t, r.exports, &region)));
    f.page = Picture(w, h);
    ComposePicture(&f.page, region, 0, 0, 0);
    return f;
}

DictionarySpec Dictionary(bool huffman, std::vector<Picture> glyphs, int sdTemplate = 0)
{
    DictionarySpec d;
    d.huffman = huffman;
    d.sdTemplate = sdTemplate;
    // Generic templates 1 to 3 have a single adaptive pixel, set here to its usual place: (3, -1)
    // for template 1 and (2, -1) for 2 and 3. Template 0 has four and keeps the defaults of
    // DictionarySpec.
    if (sdTemplate != 0) {
        d.at[0] = sdTemplate == 1 ? 3 : 2;
        d.at[1] = -1;
    }
    d.symbols = DirectSymbols(glyphs);
    return d;
}

TextOptions Text(bool huffman)
{
    TextOptions o;
    o.huffman = huffman;
    return o;
}

// A refined copy of a symbol: a few pixels flipped, optionally wider and taller.
Picture Touched(const Picture& p, uint32_t grow, uint32_t seed)
{
    Picture q(p.width + grow, p.height + grow);
    // The copy sits at the top left, so growth adds columns on the right and rows at the bottom.
    ComposePicture(&q, p, 0, 0, 4);
    uint32_t s = seed;
    // Two flips can hit the same pixel and cancel out, so at most four pixels differ from the
    // grown copy.
    for (int i = 0; i < 4; ++i) {
        uint32_t x = Next(&s) % q.width, y = Next(&s) % q.height;
        q.Set(x, y, 1 - q.Get(x, y));
    }
    return q;
}

// New symbols refined from the input symbols and from each other, and aggregates of two or three
// instances (one of them refined), in height classes.
std::vector<NewSymbol> RefinedAndAggregates(const std::vector<Picture>& input, uint32_t seed, bool aggregates = true)
{
    std::vector<NewSymbol> out;
    uint32_t s = seed;
    // Four refinements of input symbols. For k = 0 to 3 the growth is 0, 1, 0, 1, the horizontal
    // offset -1, 0, 1, -1 and the vertical one 0, 1, 0, 1, so negative and zero offsets both
    // occur. The input must not be empty, as its size is the divisor.
    for (uint32_t k = 0; k < 4; ++k) {
        NewSymbol n;
        const uint32_t from = Next(&s) % (uint32_t)input.size();
        n.refineFrom = (int)from;
        n.bitmap = Touched(input[from], k % 2, k);
        n.rdx = (int32_t)(k % 3) - 1;
        n.rdy = (int32_t)(k % 2);
        out.push_back(n);
    }
    // The three aggregates have 2, 3 and 2 instances, set side by side with one blank column after
    // each. With input widths 5 and 4, the second instance is refined to width 5 and starts at 6,
    // and the aggregate is 12 wide.
    for (uint32_t k = 0; k < (aggregates ? 3u : 0u); ++k) {
        NewSymbol n;
        int64_t x = 0;
        uint32_t height = 0;
        for (uint32_t j = 0; j < 2 + k % 2; ++j) {
            Instance in = At(Next(&s) % (uint32_t)input.size(), x, 0);
            const Picture* drawn = &input[in.id];
            if (j == 1) {
                in.refine = true;
                in.refined = Touched(input[in.id], 1, j + k);
                in.rdx = 1;
                // The refined picture is one larger each way than the input symbol, so the advance
                // and the height must be taken from it. The pointer refers to the local instance
                // and is used up before the loop turn ends.
                drawn = &in.refined;
            }
            x += drawn->width + 1;
            height = std::max(height, drawn->height);
            n.aggregate.push_back(in);
        }
        // Just the size is set here; the sort below orders by it.
        n.bitmap = Picture((uint32_t)x, height);
        out.push_back(n);
    }
    // Symbols are coded by height class, so equal heights must be adjacent. A stable sort also
    // fixes the order of ties, so that the stream does not depend on the standard library.
    std::stable_sort(out.begin(), out.end(), [](const NewSymbol& a, const NewSymbol& b) {
        return a.bitmap.height != b.bitmap.height ? a.bitmap.height < b.bitmap.height : a.bitmap.width < b.bitmap.width;
    });
    // One more refined from the first new symbol, of its size, so it codes right after it.
    NewSymbol again;
    // New symbols are numbered after the input ones, so input.size() is the first new symbol. The
    // others refer to input symbols alone, so neither the sort nor this insertion upsets their
    // references.
    again.refineFrom = (int)input.size();
    again.bitmap = Touched(out[0].bitmap, 0, 99);
    // Second place puts it after the symbol it refines, which must be decoded first. Having the
    // same size, it keeps the order by height and width.
    out.insert(out.begin() + 1, again);
    return out;
}

// Dictionary 0 of direct symbols, dictionary 1 of refined and aggregate ones over it (exporting
// its new symbols and two of the input ones), and a text region over dictionary 1.
Fixture RefAggPage(bool huffman, int rTemplate, bool aggregates, bool retained = false)
{
    Fixture f;
    const std::vector<Picture> base = Glyphs(6, 60 + rTemplate);
    // Carries the coder's state from dictionary 0 to dictionary 1 in the retained case. Dictionary
    // 1 is marked as using it through contextUsed alone.
    SymbolCoder carry(false);
    DictionarySpec a = Dictionary(huffman, base);
    a.refAgg = retained;
    a.contextRetained = retained;
    if (retained)
        a.symbols = {};
    DictionaryResult first;
    if (retained) {
        // A refinement/aggregate dictionary needs symbols to refine: keep the direct ones in a
        // third dictionary and let dictionary 0 refine them.
        DictionaryResult plain = SymbolDictionaryData(Dictionary(false, base));
        Append(&f.data, Segment(Spec(5, 0), plain.data));
        a.inputSymbols = plain.exports;
        a.symbols = RefinedAndAggregates(plain.exports, 70);
        // Retained refinement contexts are indexed by template, so both dictionaries take the same
        // one.
        a.rTemplate = rTemplate;
        first = SymbolDictionaryData(a, &carry);
        Append(&f.data, Segment(Spec(0, 0, {5}), first.data));
    } else {
        first = SymbolDictionaryData(a);
        Append(&f.data, Segment(Spec(0, 0), first.data));
    }
    DictionarySpec b;
    b.huffman = huffman;
    b.refAgg = true;
    b.rTemplate = rTemplate;
    // Refinement template 0 alone has adaptive pixels. They are two x, y pairs, (0, -1) and (-1,
    // 1), away from the nominal (-1, -1) so that a decoder must honour the coded positions.
    if (rTemplate == 0) {
        const int rat[4] = {0, -1, -1, 1};
        std::copy(rat, rat + 4, b.rat);
    }
    b.contextUsed = retained;
    b.inputSymbols = first.exports;
    b.symbols = RefinedAndAggregates(first.exports, 80 + rTemplate, aggregates);
    // One flag for each input symbol, then one for each new symbol. With six inputs and eight new
    // symbols that is 14 flags, of which the new ones and inputs 1 and 4 stay set: ten exports.
    b.exported.assign(b.inputSymbols.size() + b.symbols.size(), true);
    for (size_t i = 0; i < b.inputSymbols.size(); ++i)
        b.exported[i] = i == 1 || i == 4;
    DictionaryResult second = SymbolDictionaryData(b, &carry);
    Append(&f.data, Segment(Spec(1, 0, {0}), second.data));
    Append(&f.data, Segment(Spec(2, 48), PageInformation(140, 90)));
    TextRegionSpec t;
    t.width = 140;
    t.height = 90;
    t.options = Text(huffman);
    // Thirty instances exceed the number of exports, so every refined and aggregate symbol reaches
    // the page and an error in one can show.
    t.instances = Scatter(30, second.exports.size(), 140, 90, 90 + rTemplate);
    Picture region;
    Append(&f.data, Segment(Spec(3, 6, {1}), TextRegionData(t, second.exports, &region)));
    f.page = Picture(140, 90);
    ComposePicture(&f.page, region, 0, 0, 0);
    return f;
}

// Builds the list of named cases. The lambdas capture loop variables by value, since they run long
// after the loops have ended.
std::vector<SymbolCase> Cases()
{
    std::vector<SymbolCase> cases;
    // Arithmetic coding is tried with generic templates 0 to 3. Huffman dictionaries code their
    // direct bitmaps without a template, so one case is enough.
    for (int huffman = 0; huffman < 2; ++huffman)
        for (int t = 0; t < (huffman ? 1 : 4); ++t)
            cases.push_back({std::string(huffman ? "huffman" : "mq") + "_direct_t" + std::to_string(t), [huffman, t] {
                                 std::vector<Picture> g = Glyphs(9, 3 + t);
                                 return TextPage(Dictionary(huffman != 0, g, t), Text(huffman != 0),
                                                 Scatter(30, g.size(), 120, 80, 7 + t), 120, 80);
                             }});
    cases.push_back({"huffman_mmr_collective", [] {
                         DictionarySpec d = Dictionary(true, Glyphs(10, 21));
                         // In Huffman mode the symbols of a height class are coded side by side as
                         // one bitmap; this flag has those bitmaps coded with MMR.
                         d.mmr = true;
                         return TextPage(d, Text(true), Scatter(25, 10, 100, 60, 22), 100, 60);
                     }});
    cases.push_back({"mq_at_pixels_moved", [] {
                         DictionarySpec d = Dictionary(false, Glyphs(7, 23));
                         // Four x, y pairs for template 0. Each points to the left on the same row
                         // or to a row above, since a context can use only pixels already decoded.
                         const int at[8] = {-2, 0, 2, -1, -1, -2, 1, -2};
                         std::copy(at, at + 8, d.at);
                         return TextPage(d, Text(false), Scatter(20, 7, 90, 50, 24), 90, 50);
                     }});
    cases.push_back({"uncompressed_collective_13_wide", [] {
                         // Widths 6 and 7 at one height form a collective bitmap 13 pixels wide.
                         // An uncompressed row then takes two bytes with three padding bits, 14
                         // bytes for the seven rows, so a decoder must skip the padding.
                         Picture a = RandomPicture(6, 7, 500, 25), b = RandomPicture(7, 7, 500, 26);
                         return TextPage(Dictionary(true, {a, b}), Text(true), {At(0, 3, 2), At(1, 11, 2), At(1, 20, 2)}, 32, 12);
                     }});
    for (int transposed = 0; transposed < 2; ++transposed)
        for (int corner = 0; corner < 4; ++corner)
            cases.push_back({"placement_" + std::string(transposed ? "transposed_" : "") + "corner" + std::to_string(corner),
                             [transposed, corner] {
                                 std::vector<Picture> g = Glyphs(6, 30 + corner);
                                 // Odd corners use a Huffman region over the arithmetic-coded
                                 // dictionary: the two codings are independent of each other.
                                 TextOptions o = Text(corner % 2 == 1);
                                 o.transposed = transposed != 0;
                                 o.refCorner = corner;
                                 // Strip heights go 1, 2, 4 and 8 along with the corner.
                                 o.logStrips = corner;
                                 // Instances may start outside the region, so clipping is covered
                                 // too. The region is square because transposing swaps the axes
                                 // that s and t run along.
                                 return TextPage(Dictionary(false, g), o, Scatter(18, 6, 90, 90, 31 + corner, false), 90,
                                                 90);
                             }});
    cases.push_back({"xor_overlap_and_ds_offset", [] {
                         std::vector<Picture> g = Glyphs(4, 40);
                         TextOptions o = Text(false);
                         o.combOp = 2;
                         // The lowest value that the signed five-bit field can hold.
                         o.dsOffset = -16;
                         // The first four instances start within five columns, so glyphs that
                         // overlap cancel under XOR; an OR would give another page.
                         std::vector<Instance> in = {At(0, 5, 10), At(1, 7, 11), At(2, 8, 10), At(0, 9, 10), At(3, 30, 12)};
                         return TextPage(Dictionary(false, g), o, in, 50, 30);
                     }});
    cases.push_back({"and_with_default_pixel_one", [] {
                         std::vector<Picture> g = Glyphs(5, 41);
                         TextOptions o = Text(true);
                         o.combOp = 1;
                         // AND can only clear pixels, so the region must start out as ones; over
                         // zeros the instances would leave no trace.
                         o.defPixel = 1;
                         o.dsOffset = 5;
                         return TextPage(Dictionary(true, g), o, Scatter(12, 5, 60, 40, 42), 60, 40);
                     }});
    // The id length is the base-2 logarithm of the symbol count, rounded up. For one symbol that
    // is 0 bits, and the arithmetic decoder must give id 0 without reading any.
    cases.push_back({"one_symbol", [] {
                         return TextPage(Dictionary(false, Glyphs(1, 43)), Text(false), Scatter(6, 1, 40, 30, 44), 40, 30);
                     }});
    cases.push_back({"one_symbol_huffman", [] {
                         return TextPage(Dictionary(true, Glyphs(1, 45)), Text(true), Scatter(6, 1, 40, 30, 46), 40, 30);
                     }});
    cases.push_back({"no_instances", [] {
                         TextOptions o = Text(false);
                         // With nothing drawn, the default pixel alone decides the result: a 30 x
                         // 20 page of ones.
                         o.defPixel = 1;
                         return TextPage(Dictionary(false, Glyphs(3, 47)), o, {}, 30, 20);
                     }});
    cases.push_back({"globals_hold_the_dictionary", [] {
                         std::vector<Picture> g = Glyphs(12, 48);
                         return TextPage(Dictionary(false, g), Text(false), Scatter(40, 12, 150, 70, 49), 150, 70, true);
                     }});
    cases.push_back({"huffman_code_lengths_with_unused_symbols", [] {
                         std::vector<Picture> g = Glyphs(24, 50);
                         TextOptions o = Text(true);
                         // Symbols 4 to 19 are never coded; 0 to 3 and 20 to 23 have lengths 2 and 4.
                         o.codeLengths.assign(24, 0);
                         // The lengths set here and below are 2, 2, 2, 3 and four times 5. As 3/4
                         // + 1/8 + 4/32 = 1, they form a complete prefix code; a change to one
                         // length must be balanced by the others.
                         for (int i = 0; i < 3; ++i)
                             o.codeLengths[i] = 2;
                         for (int i = 20; i < 24; ++i)
                             o.codeLengths[i] = 5;
                         o.codeLengths[3] = 3;
                         std::vector<Instance> in;
                         // Instances 3, 7 and 11 take symbol 23 and the others 0 to 2, all of
                         // which have a code. A symbol of length 0 could not be written. Seven
                         // instances share each of the rows t = 10 and t = 30.
                         for (uint32_t i = 0; i < 14; ++i)
                             in.push_back(At(i % 4 == 3 ? 20 + i % 4 : i % 3, 4 + 9 * (int64_t)(i % 7), 10 + 20 * (int64_t)(i / 7)));
                         return TextPage(Dictionary(true, g), o, in, 80, 50);
                     }});
    cases.push_back({"exports_a_subset", [] {
                         std::vector<Picture> g = Glyphs(8, 51);
                         DictionarySpec d = Dictionary(false, g);
                         // Four flags are set, so region ids run from 0 to 3, and id 2 means glyph
                         // 5. A decoder that ignored the flags would draw other glyphs.
                         d.exported = {false, true, true, false, false, true, false, true};
                         return TextPage(d, Text(false), Scatter(10, 4, 60, 40, 52), 60, 40);
                     }});
    for (int huffman = 0; huffman < 2; ++huffman)
        for (int rt = 0; rt < 2; ++rt)
            cases.push_back({std::string("refined_instances_") + (huffman ? "huffman" : "mq") + "_rt" + std::to_string(rt),
                             [huffman, rt] {
                                 std::vector<Picture> g = Glyphs(5, 53 + rt);
                                 TextOptions o = Text(huffman != 0);
                                 o.refine = true;
                                 o.rTemplate = rt;
                                 if (rt == 0) {
                                     o.rat[0] = 1;
                                     o.rat[1] = -1;
                                     o.rat[2] = 0;
                                     o.rat[3] = 1;
                                 }
                                 std::vector<Instance> in = Scatter(12, 5, 80, 50, 55);
                                 // Every second instance is refined, so the region mixes both
                                 // kinds and the decoder must read the choice for each instance.
                                 // For i = 0, 2, 4 the growth is 0, 2, 1 and rdx is -1, 1, 0.
                                 // Using g[id] as the source relies on the dictionary exporting
                                 // all glyphs in order.
                                 for (size_t i = 0; i < in.size(); i += 2) {
                                     in[i].refine = true;
                                     in[i].refined = Touched(g[in[i].id], (uint32_t)(i % 3), (uint32_t)i);
                                     in[i].rdx = (int32_t)(i % 3) - 1;
                                     in[i].rdy = (int32_t)(i % 2);
                                 }
                                 Fixture f = TextPage(Dictionary(huffman != 0, g), o, in, 80, 50);
                                 // jbig2dec 0.19 decodes the refinements of Huffman-coded data
                                 // otherwise (and misreads the table after their AT bytes).
                                 f.peerAgrees = huffman == 0;
                                 return f;
                             }});
    // Eight cases, of which peerAgrees stays true for three: refined_mq_rt0, refined_mq_rt1 and
    // aggregate_mq_rt1.
    for (int huffman = 0; huffman < 2; ++huffman)
        for (int rt = 0; rt < 2; ++rt)
            for (int aggregates = 0; aggregates < 2; ++aggregates)
                cases.push_back({std::string(aggregates ? "aggregate_" : "refined_") + (huffman ? "huffman" : "mq") +
                                     "_rt" + std::to_string(rt),
                                 [huffman, rt, aggregates] {
                                     Fixture f = RefAggPage(huffman != 0, rt, aggregates != 0);
                                     // jbig2dec 0.19 decodes the refinements of Huffman-coded data
                                     // otherwise, reads a run-code table for Huffman aggregates and
                                     // drops the refinement AT pixels of MQ ones.
                                     f.peerAgrees = !huffman && (!aggregates || rt == 1);
                                     return f;
                                 }});
    for (int rt = 0; rt < 2; ++rt)
        cases.push_back({"chained_dictionaries_retain_contexts_rt" + std::to_string(rt), [rt] {
                             Fixture f = RefAggPage(false, rt, true, true);
                             f.peerAgrees = false;  // jbig2dec 0.19 does not carry contexts over
                             return f;
                         }});
    cases.push_back({"intermediate_text_region_refined_onto_the_page", [] {
                         Fixture f;
                         std::vector<Picture> g = Glyphs(5, 95);
                         DictionaryResult r = SymbolDictionaryData(Dictionary(false, g));
                         Append(&f.data, Segment(Spec(0, 0), r.data));
                         Append(&f.data, Segment(Spec(1, 48), PageInformation(70, 40)));
                         TextRegionSpec t;
                         t.width = 60;
                         t.height = 30;
                         t.options = Text(false);
                         t.instances = Scatter(10, 5, 60, 30, 96);
                         Picture region;
                         // An intermediate region is kept as a reference and not drawn on the
                         // page. Segment 3 names it, refines it and places the result.
                         Append(&f.data, Segment(Spec(2, 4, {0}), TextRegionData(t, r.exports, &region)));
                         Picture better = Touched(region, 0, 97);
                         RefinementOptions o;
                         Append(&f.data, Segment(Spec(3, 42, {2}), RefinementRegionData(better, region, 5, 6, 0, o)));
                         f.page = Picture(70, 40);
                         // Only the refined picture is expected. At (5, 6) its 60 x 30 pixels end
                         // at column 65 and row 36, inside the 70 x 40 page.
                         ComposePicture(&f.page, better, 5, 6, 0);
                         f.peerAgrees = false;
                         return f;
                     }});
    return cases;
}

class Jbig2SymbolTest : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(Jbig2SymbolTest, OursAndJbig2decGiveTheSourcePage)
{
    Fixture f = GetParam().make();
    // Empty globals are passed as null, so that the decoders see a stream without globals instead
    // of an empty one.
    ExpectSourcePage(f.data, f.globals.empty() ? nullptr : &f.globals, f.page, f.peerAgrees);
}

INSTANTIATE_TEST_SUITE_P(Streams, Jbig2SymbolTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SymbolCase>& info) { return info.param.name; });

}  // namespace

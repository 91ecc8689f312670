/*
 * Builds JBIG2 segment data for symbol dictionaries, text regions, pattern dictionaries and
 * halftone regions, together with the pictures a decoder should get from it. SymbolCoder hides the
 * choice between arithmetic and Huffman coding: callers pass a context set and a table number with
 * each integer, and the mode decides which one counts. Text regions and aggregate symbols share
 * EncodeInstances and RenderText, which both sort with CodingOrder so that the coded order and the
 * drawn order agree. Header fields go straight into the output bytes, and the coded data is
 * appended once the coder has finished.
 */
#include "Jbig2SymbolEncoder.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/HuffmanDecoder.h"

#include <algorithm>

namespace jbig2test {

namespace {

typedef jbig2::CArithmeticDecoder AD;

// Smallest n with 2^n >= count: 5 symbols need 3 bits, 4 need 2, and 0 or 1 need none.
uint32_t CodeLength(uint64_t count)
{
    uint32_t n = 0;
    while (((uint64_t)1 << n) < count)
        ++n;
    return n;
}

// Rounds toward minus infinity where plain division rounds toward zero: -3 / 2 gives -2 here, not
// -1. Negative T positions and negative size differences depend on it. The divisor must be
// positive.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void PutUInt16(Bytes* to, uint32_t v)
{
    to->push_back((uint8_t)(v >> 8));
    to->push_back((uint8_t)v);
}

// Canonical codes of prefix lengths: by length, then by position.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths)
{
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    int previous = 0;
    bool first = true;
    for (int length = 1; length <= 32; ++length)
        for (size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] != length)
                continue;
            // The next code is the previous one plus one, extended with zeros to the new length.
            // Lengths {2, 1, 2} give the second entry 0, the first (0 + 1) << 1 = 10 binary and
            // the third 11. Entries of length 0 are passed over and keep the placeholder code 0.
            code = first ? 0 : (code + 1) << (length - previous);
            first = false;
            previous = length;
            codes[i] = code;
        }
    return codes;
}

// The run-coded symbol ID table: 35 run-code lengths of 6 bits each (code n = n), then the
// symbol lengths with repeats and runs of zeros.
void WriteSymbolIdTable(BitWriter* w, const std::vector<int>& lengths)
{
    // With all 35 lengths equal, canonical numbering follows position, which is why the code below
    // can write a run code as its own number in 6 bits.
    for (int i = 0; i < 35; ++i)
        w->Put(6, 4);
    size_t i = 0;
    while (i < lengths.size()) {
        size_t same = 1;
        while (i + same < lengths.size() && lengths[i + same] == lengths[i])
            ++same;
        // Code 34 covers 11 to 138 zeros and code 33 covers 3 to 10; one or two zeros are written
        // singly. A stretch of 150 zeros becomes a run of 138 and then one of 12.
        if (lengths[i] == 0 && same >= 3) {
            size_t run = std::min<size_t>(same, 138);
            if (run >= 11) {
                w->Put(34, 6);
                w->Put((uint32_t)(run - 11), 7);
            } else {
                w->Put(33, 6);
                w->Put((uint32_t)(run - 3), 3);
            }
            i += run;
            continue;
        }
        w->Put((uint32_t)lengths[i], 6);
        ++i;
        // Code 32 repeats the length just written 3 to 6 times, so that length must go out first.
        // Ten equal lengths of 4 become 4, a repeat of 6, then three single 4s, because the last
        // two no longer make a repeat.
        size_t repeat = std::min<size_t>(same - 1, 6);
        if (lengths[i - 1] != 0 && repeat >= 3) {
            w->Put(32, 6);
            w->Put((uint32_t)(repeat - 3), 2);
            i += repeat;
        }
    }
    // The symbol codes that follow the table start on a byte boundary.
    w->Align();
}

}  // namespace

// All contexts start at zero. The 512 entries per integer set match the index range MQBit can
// reach; the bitmap arrays have room for 16-bit generic and 13-bit refinement contexts.
SymbolCoder::SymbolCoder(bool huffman)
    : m_bHuffman(huffman), m_integer(AD::kIntegerSets, std::vector<uint8_t>(512, 0)), m_generic(1u << 16, 0),
      m_refinement(1u << 13, 0)
{
}

// The context index is a leading 1 followed by the bits coded so far. From 256 on it keeps only
// the latest eight bits under a fixed top bit, so it never leaves 1 to 511. The caller starts each
// integer with prev = 1.
void SymbolCoder::MQBit(std::vector<uint8_t>& cx, uint32_t* prev, int bit)
{
    m_mq.Encode(bit, &cx[*prev]);
    *prev = *prev < 256 ? (*prev << 1 | (uint32_t)bit) : (((*prev << 1) | (uint32_t)bit) & 0xFF) | 256;
}

// Writes one integer. In Huffman mode the table must have a line that covers the value, because a
// value outside its lines adds no bits; set is then ignored. In arithmetic mode table is ignored.
void SymbolCoder::Integer(int set, int table, int64_t value)
{
    if (m_bHuffman) {
        for (const jbig2::CHuffmanLine* line = jbig2::GetStandardTable(table); line->rangeLength != jbig2::CHuffmanLine::kEnd;
             ++line) {
            if (line->rangeLength == jbig2::CHuffmanLine::kOutOfBand)
                continue;
            // The lower range is open downwards: the distance below rangeLow is stored in 32 bits.
            if (line->rangeLength == jbig2::CHuffmanLine::kLowerRange) {
                if (value <= line->rangeLow) {
                    m_bits.Put((uint32_t)line->code, line->prefixLength);
                    m_bits.Put((uint32_t)(line->rangeLow - value), 32);
                    return;
                }
                continue;
            }
            if (value >= line->rangeLow && value - line->rangeLow < ((int64_t)1 << line->rangeLength)) {
                m_bits.Put((uint32_t)line->code, line->prefixLength);
                m_bits.Put((uint32_t)(value - line->rangeLow), line->rangeLength);
                return;
            }
        }
        return;
    }
    std::vector<uint8_t>& cx = m_integer[(size_t)set];
    uint32_t prev = 1;
    const uint64_t v = (uint64_t)(value < 0 ? -value : value);
    MQBit(cx, &prev, value < 0);
    // Each row holds the exclusive upper limit, the number of leading 1 bits, the number of value
    // bits and the amount subtracted first. The value 30 falls in the third row: sign 0, prefix 1
    // 1 0, then 30 - 20 = 10 in six bits.
    static const struct {
        uint64_t limit;
        int prefix;
        int bits;
        uint64_t offset;
    } kRanges[6] = {{4, 0, 2, 0}, {20, 1, 4, 4}, {84, 2, 6, 20}, {340, 3, 8, 84}, {4436, 4, 12, 340}, {~0ull, 5, 32, 4436}};
    for (const auto& r : kRanges) {
        if (v >= r.limit)
            continue;
        for (int i = 0; i < r.prefix; ++i)
            MQBit(cx, &prev, 1);
        // The last range has no terminating 0, since five ones already single it out.
        if (r.prefix < 5)
            MQBit(cx, &prev, 0);
        for (int i = r.bits - 1; i >= 0; --i)
            MQBit(cx, &prev, (int)(((v - r.offset) >> i) & 1));
        return;
    }
}

// The arithmetic form is sign 1 with magnitude 0, a "minus zero" that Integer cannot produce
// because it writes 0 with sign 0. The Huffman form is the table's own out-of-band code, so the
// table must have one.
void SymbolCoder::OutOfBand(int set, int table)
{
    if (!m_bHuffman) {
        std::vector<uint8_t>& cx = m_integer[(size_t)set];
        uint32_t prev = 1;
        MQBit(cx, &prev, 1);
        for (int i = 0; i < 3; ++i)
            MQBit(cx, &prev, 0);
        return;
    }
    for (const jbig2::CHuffmanLine* line = jbig2::GetStandardTable(table); line->rangeLength != jbig2::CHuffmanLine::kEnd;
         ++line)
        if (line->rangeLength == jbig2::CHuffmanLine::kOutOfBand)
            m_bits.Put((uint32_t)line->code, line->prefixLength);
}

// Writes the ID from its highest bit down, with the bits so far as context: ID 5 in 3 bits uses
// contexts 1, 3 and 6. A changed code length resizes the contexts and clears what they had
// learned, so one coder should keep to one length.
void SymbolCoder::IAID(uint32_t codeLength, uint32_t id)
{
    if (m_iaid.size() != ((size_t)2 << codeLength))
        m_iaid.assign((size_t)2 << codeLength, 0);
    uint32_t prev = 1;
    for (uint32_t i = 0; i < codeLength; ++i) {
        int bit = (int)((id >> (codeLength - 1 - i)) & 1);
        m_mq.Encode(bit, &m_iaid[prev]);
        prev = prev << 1 | (uint32_t)bit;
    }
}

// Refinement bitmaps are arithmetic coded even in Huffman mode. There each becomes a chunk of its
// own, encoded first because its byte count has to precede it. The coder is new for each chunk,
// but the contexts carry over from one to the next.
void SymbolCoder::Refinement(const Picture& p, const Picture& reference, int32_t dx, int32_t dy,
                             const RefinementOptions& o)
{
    if (!m_bHuffman) {
        EncodeRefinementInto(&m_mq, &m_refinement, p, reference, dx, dy, o);
        return;
    }
    MQEncoder chunk;
    EncodeRefinementInto(&chunk, &m_refinement, p, reference, dx, dy, o);
    Bytes bytes = chunk.Finish();
    Integer(0, 1, (int64_t)bytes.size());
    m_bits.PutBytes(bytes);
}

Bytes SymbolCoder::Finish()
{
    return m_bHuffman ? m_bits.Finish() : m_mq.Finish();
}

Instance At(uint32_t id, int64_t s, int64_t t)
{
    Instance in;
    in.id = id;
    in.s = s;
    in.t = t;
    return in;
}

std::vector<NewSymbol> DirectSymbols(const std::vector<Picture>& bitmaps)
{
    std::vector<NewSymbol> out;
    for (const Picture& b : bitmaps) {
        NewSymbol s;
        s.bitmap = b;
        out.push_back(s);
    }
    return out;
}

namespace {

// Strip by strip, S ascending: the order in which the decoder meets the instances.
std::vector<Instance> CodingOrder(const TextOptions& o, std::vector<Instance> instances)
{
    const int64_t strips = (int64_t)1 << o.logStrips;
    // A stable sort keeps the given order for instances with equal S in one strip, which matters
    // when they overlap. Flooring puts T = -1 in the strip before T = 0.
    std::stable_sort(instances.begin(), instances.end(), [strips](const Instance& a, const Instance& b) {
        int64_t sa = FloorDiv(a.t, strips), sb = FloorDiv(b.t, strips);
        return sa != sb ? sa < sb : a.s < b.s;
    });
    return instances;
}

RefinementOptions RefinementFor(int rTemplate, const int (&rat)[4])
{
    RefinementOptions r;
    r.grTemplate = rTemplate;
    for (int i = 0; i < 4; ++i)
        r.at[i] = rat[i];
    return r;
}

}  // namespace

// Draws what the decoder should produce. Instances are composed in coding order, since overlaps
// can depend on it, and a refined instance uses its own bitmap instead of the dictionary symbol.
Picture RenderText(uint32_t w, uint32_t h, const TextOptions& o, const std::vector<Picture>& symbols,
                   const std::vector<Instance>& instances)
{
    Picture region(w, h);
    std::fill(region.pixels.begin(), region.pixels.end(), (uint8_t)o.defPixel);
    for (const Instance& in : CodingOrder(o, instances)) {
        const Picture& ib = in.refine ? in.refined : symbols[in.id];
        const int64_t iw = ib.width, ih = ib.height;
        int64_t x, y;
        // S is the leading edge of the bitmap whatever the reference corner, so the corner only
        // shifts the T axis. Bit 0 of refCorner means top and bit 1 means right: a symbol 10 high
        // with a bottom corner at T = 20 starts at row 11.
        if (!o.transposed) {
            x = in.s;
            y = (o.refCorner & 1) ? in.t : in.t - (ih - 1);
        } else {
            x = (o.refCorner & 2) ? in.t - (iw - 1) : in.t;
            y = in.s;
        }
        ComposePicture(&region, ib, x, y, o.combOp);
    }
    return region;
}

// Writes the instances strip by strip. Codes and lengths are given together for a text region with
// a symbol ID table; when codes is null, Huffman mode writes IDs as plain numbers of codeLength
// bits.
void EncodeInstances(SymbolCoder* coder, const TextOptions& o, const std::vector<Picture>& symbols,
                     const std::vector<Instance>& instances, uint32_t codeLength, const std::vector<uint32_t>* codes,
                     const std::vector<int>* lengths)
{
    const int64_t strips = (int64_t)1 << o.logStrips;
    const std::vector<Instance> ordered = CodingOrder(o, instances);
    // Huffman DT values are at least 1, so the first strip starts one strip up.
    int64_t stripT = coder->IsHuffman() ? -strips : 0;
    // The decoder negates this first value to get its starting strip, so 1 stands for one strip
    // above zero.
    coder->Integer(AD::IADT, 11, -stripT / strips);
    int64_t firstS = 0;
    size_t i = 0;
    while (i < ordered.size()) {
        // With strips of 4 rows, T = 9 has base 8. The strip step is (8 + 4) / 4 = 3 in Huffman
        // mode or 8 / 4 = 2 in arithmetic mode for the first strip, and the remaining 1 is coded
        // with the instance.
        const int64_t base = FloorDiv(ordered[i].t, strips) * strips;
        coder->Integer(AD::IADT, 11, (base - stripT) / strips);
        stripT = base;
        int64_t curS = 0;
        for (bool first = true; i < ordered.size() && FloorDiv(ordered[i].t, strips) * strips == base; ++i) {
            const Instance& in = ordered[i];
            if (first) {
                // The first S of a strip is relative to the first S of the strip before, not to
                // the last instance drawn.
                coder->Integer(AD::IAFS, 6, in.s - firstS);
                firstS = in.s;
                first = false;
            } else {
                // Later positions count from the last pixel of the previous instance. After a
                // symbol 8 wide at S = 10, curS is 17, so the next one at S = 20 is coded as 3
                // with a zero dsOffset.
                coder->Integer(AD::IADS, 8, in.s - curS - o.dsOffset);
            }
            curS = in.s;
            // A strip one row high leaves no offset to code.
            if (strips != 1) {
                if (coder->IsHuffman())
                    coder->RawBits((uint32_t)(in.t - stripT), o.logStrips);
                else
                    coder->Integer(AD::IAIT, 0, in.t - stripT);
            }
            if (!coder->IsHuffman())
                coder->IAID(codeLength, in.id);
            else if (codes)
                coder->RawBits((*codes)[in.id], (*lengths)[in.id]);
            else
                coder->RawBits(in.id, (int)codeLength);
            const Picture& symbol = symbols[in.id];
            const Picture& ib = in.refine ? in.refined : symbol;
            // The refinement flag exists only when the region permits refinement, so an instance
            // may set refine only if o.refine is set.
            if (o.refine) {
                if (coder->IsHuffman())
                    coder->RawBits(in.refine ? 1 : 0, 1);
                else
                    coder->Integer(AD::IARI, 0, in.refine ? 1 : 0);
            }
            if (in.refine) {
                // The reference is shifted by half the size change, rounded down, plus the
                // explicit offset. Growing a symbol from 8 to 11 columns gives rdw = 3 and a shift
                // of 1 + rdx; shrinking by 3 gives -2 + rdx.
                const int64_t rdw = (int64_t)ib.width - symbol.width, rdh = (int64_t)ib.height - symbol.height;
                coder->Integer(AD::IARDW, 15, rdw);
                coder->Integer(AD::IARDH, 15, rdh);
                coder->Integer(AD::IARDX, 15, in.rdx);
                coder->Integer(AD::IARDY, 15, in.rdy);
                coder->Refinement(ib, symbol, (int32_t)(FloorDiv(rdw, 2) + in.rdx), (int32_t)(FloorDiv(rdh, 2) + in.rdy),
                                  RefinementFor(o.rTemplate, o.rat));
            }
            // The advance uses the refined size when there is one, and the height when the text
            // runs downwards.
            curS += (o.transposed ? (int64_t)ib.height : (int64_t)ib.width) - 1;
        }
        // The number of instances in a strip is not stored; this marker is what ends it.
        coder->OutOfBand(AD::IADS, 8);
    }
}

// Returns the region's segment data and, if region is not null, the expected picture. The order of
// the fields is fixed: region info, flags, Huffman flags, refinement pixels, instance count,
// symbol ID table, instances.
Bytes TextRegionData(const TextRegionSpec& spec, const std::vector<Picture>& symbols, Picture* region)
{
    const TextOptions& o = spec.options;
    Bytes d = RegionInfo(spec.width, spec.height, spec.x, spec.y, spec.externalOp);
    // dsOffset is a signed 5-bit field, so the mask turns -1 into 31.
    uint32_t flags = (o.huffman ? 1 : 0) | (o.refine ? 2 : 0) | o.logStrips << 2 | o.refCorner << 4 |
                     (o.transposed ? 1 : 0) << 6 | o.combOp << 7 | o.defPixel << 9 | (o.dsOffset & 31) << 10 |
                     o.rTemplate << 15;
    PutUInt16(&d, flags);
    // Tables B.6, B.8, B.11, B.15 for the four refinement values, B.1.
    if (o.huffman)
        PutUInt16(&d, 1 << 6 | 1 << 8 | 1 << 10 | 1 << 12);
    // Only refinement template 0 has adjustable pixels, stored as two x, y pairs of signed bytes.
    if (o.refine && o.rTemplate == 0)
        for (int i = 0; i < 4; ++i)
            d.push_back((uint8_t)(int8_t)o.rat[i]);
    // A non-negative declaredInstances replaces the real count, which lets a caller state a count
    // that differs from the data.
    PutUInt32(&d, (uint32_t)(spec.declaredInstances >= 0 ? spec.declaredInstances : (int64_t)spec.instances.size()));
    const uint32_t codeLength = CodeLength(symbols.size());
    SymbolCoder coder(o.huffman);
    // Without explicit lengths the symbols share one fixed length. A lone symbol gets 1 bit
    // although CodeLength returns 0, because length 0 in the table means the symbol has no code.
    std::vector<int> lengths = o.codeLengths;
    if (lengths.empty())
        lengths.assign(symbols.size(), codeLength ? (int)codeLength : 1);
    const std::vector<uint32_t> codes = CanonicalCodes(lengths);
    if (o.huffman)
        WriteSymbolIdTable(&coder.Bits(), lengths);
    EncodeInstances(&coder, o, symbols, spec.instances, codeLength, &codes, &lengths);
    Append(&d, coder.Finish());
    if (region)
        *region = RenderText(spec.width, spec.height, o, symbols, spec.instances);
    return d;
}

// Builds a dictionary segment and the symbols it defines and exports. The working list holds the
// input symbols followed by the new ones, so an index into it is the symbol ID. The carry coder
// passes bitmap contexts between dictionaries: read at the start if contextUsed is set, replaced
// at the end if contextRetained is.
DictionaryResult SymbolDictionaryData(const DictionarySpec& spec, SymbolCoder* carry)
{
    DictionaryResult result;
    std::vector<Picture> working = spec.inputSymbols;
    bool monotonic = true;
    for (size_t i = 1; i < spec.symbols.size(); ++i) {
        const Picture &a = spec.symbols[i - 1].bitmap, &b = spec.symbols[i].bitmap;
        if (b.height < a.height || (b.height == a.height && b.width < a.width))
            monotonic = false;
    }
    // Falling heights and widths need tables with negative values.
    const int dhTable = monotonic ? 4 : 5, dwTable = monotonic ? 2 : 3;
    // Selects the tables with negative values for both heights and widths in the flags, matching
    // dhTable and dwTable. Arithmetic coding has no tables to select, so the fields stay 0.
    const int selection = monotonic || !spec.huffman ? 0 : 1;
    Bytes& d = result.data;
    uint32_t flags = (spec.huffman ? 1 : 0) | (spec.refAgg ? 2 : 0) | selection << 2 | selection << 4 |
                     (spec.contextUsed ? 1 : 0) << 8 | (spec.contextRetained ? 1 : 0) << 9 | spec.sdTemplate << 10 |
                     spec.rTemplate << 12;
    PutUInt16(&d, flags);
    if (!spec.huffman)
        for (int i = 0; i < (spec.sdTemplate == 0 ? 8 : 2); ++i)
            d.push_back((uint8_t)(int8_t)spec.at[i]);
    if (spec.refAgg && spec.rTemplate == 0)
        for (int i = 0; i < 4; ++i)
            d.push_back((uint8_t)(int8_t)spec.rat[i]);
    const size_t total = spec.inputSymbols.size() + spec.symbols.size();
    // One flag per symbol, inputs first. By default the new symbols are exported and the inputs
    // are not.
    std::vector<bool> exported = spec.exported;
    if (exported.empty()) {
        exported.assign(total, true);
        std::fill(exported.begin(), exported.begin() + (long)spec.inputSymbols.size(), false);
    }
    PutUInt32(&d, (uint32_t)(spec.declaredExports >= 0 ? spec.declaredExports
                                                       : std::count(exported.begin(), exported.end(), true)));
    PutUInt32(&d, (uint32_t)spec.symbols.size());
    // IDs are sized for the inputs plus all new symbols, even while only some of them have been
    // coded.
    const uint32_t codeLength = CodeLength(total);
    SymbolCoder coder(spec.huffman);
    if (carry && spec.contextUsed) {
        coder.GenericContexts() = carry->GenericContexts();
        coder.RefinementContexts() = carry->RefinementContexts();
    }
    GenericOptions g;
    g.gbTemplate = spec.sdTemplate;
    std::copy(spec.at, spec.at + 8, g.at);
    TextOptions aggregate;
    aggregate.huffman = spec.huffman;
    aggregate.refine = true;
    aggregate.rTemplate = spec.rTemplate;
    std::copy(spec.rat, spec.rat + 4, aggregate.rat);
    uint32_t height = 0;
    size_t i = 0;
    // Each pass codes one height class, a run of neighbours with equal height. Symbols are not
    // sorted, so a height that returns later opens a new class.
    while (i < spec.symbols.size()) {
        const uint32_t h = spec.symbols[i].bitmap.height;
        coder.Integer(AD::IADH, dhTable, (int64_t)h - height);
        height = h;
        // Width differences restart in each class: widths 5, 8, 6 are coded as 5, 3, -2, and that
        // last step is what calls for the table with negative values.
        uint32_t width = 0;
        std::vector<Picture> cls;
        for (; i < spec.symbols.size() && spec.symbols[i].bitmap.height == h; ++i) {
            const NewSymbol& s = spec.symbols[i];
            Picture bitmap = s.bitmap;
            coder.Integer(AD::IADW, dwTable, (int64_t)bitmap.width - width);
            width = bitmap.width;
            // With two or more instances the symbol is a small text region. Its bitmap is replaced
            // by the rendered result, so later references use what the decoder will have; only the
            // size of the given bitmap counts.
            if (spec.refAgg && s.aggregate.size() >= 2) {
                coder.Integer(AD::IAAI, 1, (int64_t)s.aggregate.size());
                bitmap = RenderText(bitmap.width, bitmap.height, aggregate, working, s.aggregate);
                EncodeInstances(&coder, aggregate, working, s.aggregate, codeLength, nullptr, nullptr);
            } else if (spec.refAgg) {
                // A single instance has a short form with just the ID and offsets. refineFrom must
                // name an input or an earlier new symbol, as the current one joins the working
                // list only after it is coded.
                coder.Integer(AD::IAAI, 1, 1);
                if (spec.huffman)
                    coder.RawBits((uint32_t)s.refineFrom, (int)codeLength);
                else
                    coder.IAID(codeLength, (uint32_t)s.refineFrom);
                coder.Integer(AD::IARDX, 15, s.rdx);
                coder.Integer(AD::IARDY, 15, s.rdy);
                coder.Refinement(bitmap, working[(size_t)s.refineFrom], s.rdx, s.rdy,
                                 RefinementFor(spec.rTemplate, spec.rat));
            } else if (!spec.huffman) {
                EncodeGenericInto(&coder.MQ(), &coder.GenericContexts(), bitmap, g, nullptr);
            }
            cls.push_back(bitmap);
            working.push_back(bitmap);
            result.newSymbols.push_back(bitmap);
        }
        coder.OutOfBand(AD::IADW, dwTable);
        // In plain Huffman mode only the widths have been written so far. The bitmaps of the class
        // follow as one picture, side by side in coding order, which the decoder cuts up by those
        // widths.
        if (spec.huffman && !spec.refAgg) {
            uint32_t totalWidth = 0;
            for (const Picture& p : cls)
                totalWidth += p.width;
            Picture collective(totalWidth, h);
            uint32_t x = 0;
            for (const Picture& p : cls) {
                ComposePicture(&collective, p, x, 0, 4);
                x += p.width;
            }
            Bytes bytes;
            if (spec.mmr) {
                bytes = EncodeMMR(collective, false);
                coder.Integer(0, 1, (int64_t)bytes.size());
            } else {
                // Size 0 announces uncompressed rows. They are packed with the leftmost pixel in
                // the highest bit, and each row fills whole bytes, so 10 columns take 2.
                coder.Integer(0, 1, 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t k = 0; k < (totalWidth + 7) / 8; ++k) {
                        uint8_t b = 0;
                        for (uint32_t j = 0; j < 8; ++j)
                            b = (uint8_t)(b | collective.Get(8 * k + j, y) << (7 - j));
                        bytes.push_back(b);
                    }
            }
            coder.Bits().PutBytes(bytes);
        }
    }
    // Export flags are stored as alternating run lengths that begin with symbols not exported. Two
    // inputs and three new symbols give 2, 3 by default; exporting all five gives 0, 5.
    bool flag = false;
    for (size_t k = 0; k < total;) {
        size_t run = 0;
        while (k + run < total && exported[k + run] == flag)
            ++run;
        coder.Integer(AD::IAEX, 1, (int64_t)run);
        k += run;
        flag = !flag;
    }
    // These runs come after the real ones have covered all symbols, and they do not change
    // result.exports.
    for (int64_t run : spec.extraRuns)
        coder.Integer(AD::IAEX, 1, run);
    for (size_t k = 0; k < total; ++k)
        if (exported[k])
            result.exports.push_back(working[k]);
    Append(&d, coder.Finish());
    if (carry && spec.contextRetained) {
        carry->GenericContexts() = coder.GenericContexts();
        carry->RefinementContexts() = coder.RefinementContexts();
    }
    return result;
}

// Needs at least one pattern, and all must be the size of the first. Width and height are stored
// in one byte each, so neither may exceed 255.
Bytes PatternDictionaryData(const std::vector<Picture>& patterns, bool mmr, int hdTemplate)
{
    const uint32_t w = patterns[0].width, h = patterns[0].height;
    Bytes d;
    d.push_back((uint8_t)((mmr ? 1 : 0) | hdTemplate << 1));
    d.push_back((uint8_t)w);
    d.push_back((uint8_t)h);
    // The field holds the highest pattern index, not the count.
    PutUInt32(&d, (uint32_t)patterns.size() - 1);
    Picture collective((uint32_t)(w * patterns.size()), h);
    for (size_t g = 0; g < patterns.size(); ++g)
        ComposePicture(&collective, patterns[g], (int64_t)(g * w), 0, 4);
    if (mmr) {
        Append(&d, EncodeMMR(collective, false));
        return d;
    }
    GenericOptions o;
    o.gbTemplate = hdTemplate;
    // The first adjustable pixel lies one pattern width to the left, so the context sees the same
    // spot in the neighbouring pattern.
    const int at[8] = {-(int)w, 0, -3, -1, 2, -2, -2, -2};
    std::copy(at, at + 8, o.at);
    Append(&d, EncodeGeneric(collective, o));
    return d;
}

// Codes a grid of pattern indexes as bit planes and, if region is not null, draws the result.
// Unless there is just one pattern, spec.gray holds gridWidth * gridHeight indexes row by row,
// each below the number of patterns.
Bytes HalftoneRegionData(const HalftoneSpec& spec, const std::vector<Picture>& patterns, Picture* region)
{
    Bytes d = RegionInfo(spec.width, spec.height, spec.x, spec.y, spec.externalOp);
    d.push_back((uint8_t)((spec.mmr ? 1 : 0) | spec.hTemplate << 1 | (spec.skip ? 1 : 0) << 3 | spec.combOp << 4 |
                          spec.defPixel << 7));
    PutUInt32(&d, spec.gridWidth);
    PutUInt32(&d, spec.gridHeight);
    PutUInt32(&d, (uint32_t)spec.gridX);
    PutUInt32(&d, (uint32_t)spec.gridY);
    PutUInt16(&d, spec.rx);
    PutUInt16(&d, spec.ry);
    const int64_t pw = patterns[0].width, ph = patterns[0].height;
    // Grid positions carry 8 fraction bits: with rx = 2048, ry = 0 and gridX = 0, column 3 lands
    // at 6144 >> 8 = 24.
    auto cellX = [&](int64_t n, int64_t m) { return (spec.gridX + m * spec.ry + n * spec.rx) >> 8; };
    auto cellY = [&](int64_t n, int64_t m) { return (spec.gridY + m * spec.rx - n * spec.ry) >> 8; };
    Picture skip(spec.gridWidth, spec.gridHeight);
    // Marks cells whose pattern falls wholly outside the region. For a pattern 8 wide, x = -8 is
    // skipped but x = -7 still shows one column.
    if (spec.skip)
        for (uint32_t m = 0; m < spec.gridHeight; ++m)
            for (uint32_t n = 0; n < spec.gridWidth; ++n) {
                int64_t x = cellX(n, m), y = cellY(n, m);
                if (x + pw <= 0 || x >= (int64_t)spec.width || y + ph <= 0 || y >= (int64_t)spec.height)
                    skip.Set(n, m, 1);
            }
    const uint32_t bits = CodeLength(patterns.size());
    GenericOptions o;
    o.gbTemplate = spec.hTemplate;
    const int at[8] = {spec.hTemplate <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
    std::copy(at, at + 8, o.at);
    MQEncoder mq;
    std::vector<uint8_t> contexts;
    // Planes go from the highest bit to the lowest, because the decoder needs the plane above to
    // undo the Gray code.
    for (uint32_t j = bits; j-- > 0;) {
        Picture plane(spec.gridWidth, spec.gridHeight);
        for (uint32_t m = 0; m < spec.gridHeight; ++m)
            for (uint32_t n = 0; n < spec.gridWidth; ++n) {
                const uint32_t g = bits ? spec.gray[(size_t)m * spec.gridWidth + n] : 0;
                // Each plane takes one bit of the Gray code g ^ (g >> 1): index 5 becomes 111 and
                // index 6 becomes 101. Skipped cells stay 0.
                if (!skip.Get(n, m))
                    plane.Set(n, m, (int)(((g ^ (g >> 1)) >> j) & 1));
            }
        if (spec.mmr)
            Append(&d, EncodeMMR(plane, true));
        else
            EncodeGenericInto(&mq, &contexts, plane, o, spec.skip ? &skip : nullptr);
    }
    // The arithmetic planes share one coder and its contexts, so it is finished once, after the
    // last plane. A single pattern needs no planes and adds no data.
    if (!spec.mmr && bits > 0)
        Append(&d, mq.Finish());
    if (region) {
        *region = Picture(spec.width, spec.height);
        std::fill(region->pixels.begin(), region->pixels.end(), (uint8_t)spec.defPixel);
        // Cells are drawn row by row, which matters where patterns overlap.
        for (uint32_t m = 0; m < spec.gridHeight; ++m)
            for (uint32_t n = 0; n < spec.gridWidth; ++n)
                if (!skip.Get(n, m))
                    ComposePicture(region, patterns[bits ? spec.gray[(size_t)m * spec.gridWidth + n] : 0],
                                   cellX(n, m), cellY(n, m), spec.combOp);
    }
    return d;
}

}  // namespace jbig2test

/*
 * Rebuilds the glyph and horizontal metrics tables, either for a chosen list of glyphs or with the
 * instructions taken out. Both glyph subsetters read through SourceGlyphs, collect one byte vector
 * per glyph and hand the list to WriteGlyphTables, which derives loca from the vector sizes and so
 * keeps it in step with glyf. The metrics subsetter collects advance and bearing pairs in the new
 * glyph order and leaves the packing to WriteHorizontalMetrics. That step edits hhea in place, so
 * a builder for hhea must exist before it runs.
 */
#include "fonts/sfnt/GlyphTableSubsetter.h"

#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/Tag.h"

namespace sfnt {

namespace {

const uint32_t kGlyphTags[] = {Tag::glyf, Tag::loca, Tag::maxp};
const uint32_t kStripperTags[] = {Tag::glyf, Tag::loca};
const uint32_t kMetricsTags[] = {Tag::hmtx, Tag::hhea};

// Short loca entries hold half the offset in 16 bits, so the largest is 2 * 0xFFFF.
constexpr size_t kMaxShortOffset = 0x1FFFE;

unsigned NumGlyphs(const Font& font)
{
    MaximumProfileTable maxp(font.GetTable(Tag::maxp));
    return maxp.IsValid() ? maxp.NumGlyphs() : 0;
}

// Writes glyf from the glyphs and loca to locate them: short offsets when head asks for them
// and every offset is even and small enough, else long ones, with head saying so.
void WriteGlyphTables(const Font& font, const std::vector<std::vector<uint8_t>>& glyphs, Font::Builder& builder)
{
    // One offset more than there are glyphs: sizes 10, 0 and 6 give 0, 10, 10, 16, the empty glyph
    // showing as two equal offsets.
    std::vector<size_t> offsets(1, 0);
    for (const std::vector<uint8_t>& glyph : glyphs)
        offsets.push_back(offsets.back() + glyph.size());
    FontHeaderTable head(font.GetTable(Tag::head));
    bool bShort = head.IsValid() && head.IndexToLocFormat() == 0;
    // A single odd or too large offset makes the whole table long, since all entries share one
    // format and halving would lose the low bit.
    for (size_t offset : offsets)
        bShort = bShort && offset % 2 == 0 && offset <= kMaxShortOffset;

    std::vector<uint8_t>& glyf = builder.NewTableBuilder(Tag::glyf);
    glyf.reserve(offsets.back());
    for (const std::vector<uint8_t>& glyph : glyphs)
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    std::vector<uint8_t>& loca = builder.NewTableBuilder(Tag::loca);
    loca.assign(offsets.size() * (bShort ? 2 : 4), 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (bShort)
            WriteUShort(loca, 2 * i, static_cast<uint16_t>(offsets[i] / 2));
        else
            WriteULong(loca, 4 * i, static_cast<uint32_t>(offsets[i]));
    }
    // Readers take the entry size from head, so a switch to long entries must be recorded there. A
    // head that already says 1 needs no new builder.
    if (head.IsValid() && !bShort && head.IndexToLocFormat() != 1) {
        std::vector<uint8_t>& newHead = builder.NewTableBuilder(Tag::head, font.GetTable(Tag::head));
        WriteUShort(newHead, FontHeaderTable::kIndexToLocFormat, 1);
    }
}

// The length is not checked here: nLength must not exceed the data's length. The padding byte
// keeps the next glyph's offset even, which short loca entries need.
std::vector<uint8_t> EvenCopy(const ReadableFontData& data, size_t nLength)
{
    std::vector<uint8_t> out(data.Data(), data.Data() + nLength);
    if (out.size() % 2)
        out.push_back(0);
    return out;
}

} // namespace

// Without maxp the limit is 0xFFFF, which leaves the count to loca's own length unless that is
// larger still. A maxp that is present but too short gives 0, and then no glyph is located.
SourceGlyphs::SourceGlyphs(const Font& font)
    : bValid(font.HasTable(Tag::glyf) && font.HasTable(Tag::loca)), glyf(font.GetTable(Tag::glyf)),
      loca(font.GetTable(Tag::loca), FontHeaderTable(font.GetTable(Tag::head)).IndexToLocFormat(),
           font.HasTable(Tag::maxp) ? NumGlyphs(font) : 0xFFFF, font.GetTable(Tag::glyf).Length())
{
}

GlyphTableSubsetter::GlyphTableSubsetter() : TableSubsetterImpl(kGlyphTags, 3) {}

bool GlyphTableSubsetter::Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder)
{
    const std::vector<int>& list = subsetter.NewToOldGlyphs();
    SourceGlyphs source(font);
    if (list.empty() || !source.IsValid())
        return false;
    const std::map<int, int>& oldToNew = subsetter.OldToNewGlyphs();
    std::vector<std::vector<uint8_t>> glyphs;
    glyphs.reserve(list.size());
    std::vector<Glyph::Component> components;
    for (int nOld : list) {
        // A negative entry becomes the largest unsigned value, which lies past loca's count. It
        // yields an empty glyph but still takes its place in the new order.
        Glyph glyph = source.Get(nOld < 0 ? ~0u : static_cast<unsigned>(nOld));
        const ReadableFontData& data = glyph.Data();
        std::vector<uint8_t> copy(data.Data(), data.Data() + data.Length());
        // The result can be ignored: the list is cleared first, and records read before an overrun
        // lie wholly inside the copy, so writing their index at offset + 2 stays in bounds.
        glyph.Components(&components);
        for (const Glyph::Component& c : components) {
            auto it = oldToNew.find(c.glyphIndex);
            WriteUShort(copy, c.offset + 2, static_cast<uint16_t>(it == oldToNew.end() ? 0 : it->second));
        }
        glyphs.push_back(std::move(copy));
    }
    WriteGlyphTables(font, glyphs, builder);
    // The glyph count is changed only in a maxp that already has a builder and is long enough to
    // hold the field.
    if (std::vector<uint8_t>* pMaxp = builder.GetTableBuilder(Tag::maxp))
        if (pMaxp->size() >= MaximumProfileTable::kNumGlyphs + 2)
            WriteUShort(*pMaxp, MaximumProfileTable::kNumGlyphs, static_cast<uint16_t>(list.size()));
    return true;
}

GlyphTableStripper::GlyphTableStripper() : TableSubsetterImpl(kStripperTags, 2) {}

bool GlyphTableStripper::Subset(Subsetter&, const Font& font, Font::Builder& builder)
{
    SourceGlyphs source(font);
    if (!source.IsValid())
        return false;
    GlyphStripper stripper;
    std::vector<std::vector<uint8_t>> glyphs;
    glyphs.reserve(source.loca.NumGlyphs());
    for (unsigned g = 0; g < source.loca.NumGlyphs(); ++g)
        glyphs.push_back(stripper.StripGlyph(source.Get(g)));
    WriteGlyphTables(font, glyphs, builder);
    return true;
}

std::vector<uint8_t> GlyphStripper::StripGlyph(const Glyph& glyph) const
{
    const ReadableFontData& data = glyph.Data();
    if (glyph.GetType() == Glyph::Type::Simple) {
        Glyph::SimpleLayout layout;
        if (!glyph.GetSimpleLayout(&layout))
            return EvenCopy(data, data.Length());
        // With one contour, 20 instruction bytes and a used length of 60, nUsed is 40: 12 bytes
        // before the instruction length, its own 2, and 26 of flags and coordinates.
        size_t nInstructions = layout.instructionLength;
        size_t nUsed = layout.usedLength - nInstructions;
        // Rounded up to an even size and zero-filled, so an odd nUsed gets its padding byte
        // without a further step.
        std::vector<uint8_t> out((nUsed + 1) & ~static_cast<size_t>(1), 0);
        size_t nHead = layout.instructionLengthOffset;
        std::copy(data.Data(), data.Data() + nHead, out.begin());
        WriteUShort(out, nHead, 0);
        const uint8_t* pRest = data.Data() + nHead + 2 + nInstructions;
        std::copy(pRest, pRest + (nUsed - nHead - 2), out.begin() + static_cast<ptrdiff_t>(nHead + 2));
        return out;
    }
    if (glyph.GetType() == Glyph::Type::Composite) {
        size_t nUsed;
        uint16_t nInstructions;
        if (!glyph.GetCompositeLayout(&nUsed, &nInstructions))
            return EvenCopy(data, data.Length());
        if (nInstructions == 0)
            return EvenCopy(data, nUsed);
        // The two-byte count goes along with the instructions. Both follow the last record, so the
        // record offsets found in the source also hold in the copy.
        std::vector<uint8_t> out = EvenCopy(data, nUsed - nInstructions - 2u);
        std::vector<Glyph::Component> components;
        glyph.Components(&components);
        // The flag has to go from each record, because one left set would announce an instruction
        // count that is no longer there.
        for (const Glyph::Component& c : components)
            WriteUShort(out, c.offset, c.flags & ~GlyphFlags::WE_HAVE_INSTRUCTIONS);
        return out;
    }
    // Data shorter than the glyph header ends up here, and its stray bytes are dropped.
    return std::vector<uint8_t>();
}

HorizontalMetricsTableSubsetter::HorizontalMetricsTableSubsetter() : TableSubsetterImpl(kMetricsTags, 2) {}

bool HorizontalMetricsTableSubsetter::Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder)
{
    HorizontalHeaderTable hhea(font.GetTable(Tag::hhea));
    HorizontalMetricsTable hmtx(font.GetTable(Tag::hmtx), hhea.NumberOfHMetrics(), NumGlyphs(font));
    if (!hhea.IsValid() || !hmtx.IsValid() || !builder.HasTableBuilder(Tag::hhea))
        return false;
    std::vector<std::pair<uint16_t, int16_t>> metrics;
    metrics.reserve(subsetter.NewToOldGlyphs().size());
    for (int nOld : subsetter.NewToOldGlyphs()) {
        // A negative entry becomes an index past the long metrics, so its advance is the last one
        // stored.
        unsigned g = nOld < 0 ? ~0u : static_cast<unsigned>(nOld);
        metrics.emplace_back(hmtx.AdvanceWidth(g), hmtx.LeftSideBearing(g));
    }
    return WriteHorizontalMetrics(metrics, builder);
}

bool WriteHorizontalMetrics(const std::vector<std::pair<uint16_t, int16_t>>& metrics, Font::Builder& builder)
{
    size_t n = metrics.size();
    std::vector<uint8_t>* pHhea = builder.GetTableBuilder(Tag::hhea);
    if (n == 0 || !pHhea || pHhea->size() < HorizontalHeaderTable::kNumberOfHMetrics + 2)
        return false;
    size_t nRun = 1;
    while (nRun < n && metrics[n - 1 - nRun].first == metrics[n - 1].first)
        ++nRun;
    // Keeps one entry of the closing run as a full pair. Advances 500, 600, 600, 600 give nRun 3
    // and m 2, so hmtx takes 4 * 2 + 2 * 2 = 12 bytes.
    size_t m = n - nRun + 1;
    std::vector<uint8_t>& hmtx = builder.NewTableBuilder(Tag::hmtx);
    hmtx.assign(4 * m + 2 * (n - m), 0);
    uint16_t nMax = 0;
    for (size_t i = 0; i < m; ++i) {
        WriteUShort(hmtx, 4 * i, metrics[i].first);
        WriteUShort(hmtx, 4 * i + 2, static_cast<uint16_t>(metrics[i].second));
        // The first m advances are enough for the maximum, since the others repeat the one at m -
        // 1.
        nMax = metrics[i].first > nMax ? metrics[i].first : nMax;
    }
    for (size_t i = m; i < n; ++i)
        WriteUShort(hmtx, 4 * m + 2 * (i - m), static_cast<uint16_t>(metrics[i].second));
    // Looked up again because a builder was added since the first lookup, so the earlier pointer
    // is not relied on.
    pHhea = builder.GetTableBuilder(Tag::hhea);
    WriteUShort(*pHhea, HorizontalHeaderTable::kNumberOfHMetrics, static_cast<uint16_t>(m));
    WriteUShort(*pHhea, HorizontalHeaderTable::kAdvanceWidthMax, nMax);
    return true;
}

} // namespace sfnt

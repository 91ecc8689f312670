#ifndef VELLUM_FONTS_SFNT_GLYPHTABLESUBSETTER_H
#define VELLUM_FONTS_SFNT_GLYPHTABLESUBSETTER_H

#include "fonts/sfnt/GlyphTable.h"
#include "fonts/sfnt/Subsetter.h"

namespace sfnt {

// glyf, loca and maxp.numGlyphs for the kept glyphs in their new order, composite components
// renumbered. A component that is not kept becomes glyph 0.
class GlyphTableSubsetter : public TableSubsetterImpl {
public:
    GlyphTableSubsetter();
    bool Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder) override;
};

// glyf and loca with every glyph's instructions removed.
class GlyphTableStripper : public TableSubsetterImpl {
public:
    GlyphTableStripper();
    bool Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder) override;
};

// Removes the instructions of one glyph.
class GlyphStripper {
public:
    virtual ~GlyphStripper() = default;
    // The glyph's bytes without instructions and padding, to an even length. Parts that run
    // past the glyph's bytes leave it as it is, padded to an even length.
    std::vector<uint8_t> StripGlyph(const Glyph& glyph) const;
};

// hmtx for the kept glyphs, with hhea's numberOfHMetrics and advanceWidthMax to match.
class HorizontalMetricsTableSubsetter : public TableSubsetterImpl {
public:
    HorizontalMetricsTableSubsetter();
    bool Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder) override;
};

// The source font's glyph locations and glyphs, loca's glyph count limited to numGlyphs.
struct SourceGlyphs {
    explicit SourceGlyphs(const Font& font);
    bool IsValid() const { return bValid; }
    Glyph Get(unsigned nGlyph) const { return glyf.GetGlyph(loca.GlyphOffset(nGlyph), loca.GlyphLength(nGlyph)); }

    bool bValid;
    GlyphTable glyf;
    LocaTable loca;
};

// The advance and bearing pairs of hmtx from n pairs: the run of equal advances at the end is
// stored once. False for no pairs.
bool WriteHorizontalMetrics(const std::vector<std::pair<uint16_t, int16_t>>& metrics, Font::Builder& builder);

} // namespace sfnt

#endif

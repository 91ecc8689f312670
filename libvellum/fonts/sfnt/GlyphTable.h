#ifndef VELLUM_FONTS_SFNT_GLYPHTABLE_H
#define VELLUM_FONTS_SFNT_GLYPHTABLE_H

#include "fonts/sfnt/FontData.h"

#include <vector>

namespace sfnt {

// Glyph locations. An entry that decreases, or a glyph that lies past glyf, gives an empty
// glyph rather than a wrapped or foreign range.
class LocaTable {
public:
    // nFormat is head's indexToLocFormat (0 short, anything else long).
    LocaTable(const ReadableFontData& data, int nFormat, unsigned nNumGlyphs, size_t nGlyfLength);
    // The glyphs the table locates: numGlyphs, or fewer when the table is shorter.
    unsigned NumGlyphs() const { return m_nGlyphs; }
    // Both 0 for a glyph outside the table or an unusable entry.
    size_t GlyphOffset(unsigned nGlyph) const;
    size_t GlyphLength(unsigned nGlyph) const;

private:
    size_t Entry(unsigned i) const;
    bool Usable(unsigned nGlyph) const;

    ReadableFontData m_data;
    bool m_bLong;
    unsigned m_nGlyphs = 0;
    size_t m_nGlyfLength;
};

// TrueType glyph flags of composite records.
namespace GlyphFlags {
constexpr uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr uint16_t WE_HAVE_A_SCALE = 0x0008;
constexpr uint16_t MORE_COMPONENTS = 0x0020;
constexpr uint16_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr uint16_t WE_HAVE_A_TWO_BY_TWO = 0x0080;
constexpr uint16_t WE_HAVE_INSTRUCTIONS = 0x0100;
} // namespace GlyphFlags

// One glyph's bytes, with the walks over its structure. Every walk stays inside the bytes:
// a structure that runs past them is reported as overrunning instead.
class Glyph {
public:
    enum class Type { Empty, Simple, Composite };

    struct Component {
        size_t offset; // of the record's flags
        uint16_t flags;
        uint16_t glyphIndex;
    };

    explicit Glyph(const ReadableFontData& data) : m_data(data) {}
    const ReadableFontData& Data() const { return m_data; }
    // Empty also for data too short for the 10-byte header.
    Type GetType() const;
    int16_t NumberOfContours() const { return m_data.Short(0); }

    // A composite's records in order, as far as they lie inside the glyph; false when the
    // last one read says more follow but the next would not fit (what was read is kept).
    bool Components(std::vector<Component>* pComponents) const;
    // Record size by its flags.
    static size_t ComponentSize(uint16_t flags);

    // The parts of a simple glyph: false when they do not fit the glyph's bytes.
    struct SimpleLayout {
        size_t instructionLengthOffset; // 10 + 2n
        uint16_t instructionLength;
        size_t usedLength; // through the last y coordinate
    };
    bool GetSimpleLayout(SimpleLayout* pLayout) const;
    // A composite's used length (through its instructions) and instruction count; false when
    // the records or instructions run past the glyph.
    bool GetCompositeLayout(size_t* pUsedLength, uint16_t* pInstructionLength) const;

private:
    ReadableFontData m_data;
};

class GlyphTable {
public:
    explicit GlyphTable(const ReadableFontData& data) : m_data(data) {}
    Glyph GetGlyph(size_t nOffset, size_t nLength) const { return Glyph(m_data.Slice(nOffset, nLength)); }
    size_t Length() const { return m_data.Length(); }

private:
    ReadableFontData m_data;
};

} // namespace sfnt

#endif

#ifndef VELLUM_FONTS_SFNT_CMAPTABLE_H
#define VELLUM_FONTS_SFNT_CMAPTABLE_H

#include "fonts/sfnt/FontData.h"

#include <vector>

namespace sfnt {

// One character-to-glyph subtable of a cmap. Formats 4 and 12 map characters; any other
// format maps nothing. The subtable's data runs to the end of the cmap table: format 4's
// 16-bit length wraps in large tables, so its arrays are checked against the table's end, and
// format 12's groups are cut to those that lie inside the table.
class CMap {
public:
    CMap(uint16_t platformId, uint16_t encodingId, const ReadableFontData& data);

    uint16_t PlatformId() const { return m_nPlatformId; }
    uint16_t EncodingId() const { return m_nEncodingId; }
    uint16_t Format() const { return m_nFormat; }
    // The glyph of the character, 0 when it has none. Segments and groups are searched
    // binarily when they are in ascending order, one by one otherwise.
    uint32_t GlyphId(uint32_t nChar) const;

private:
    uint32_t GlyphId4(uint32_t nChar) const;
    uint32_t GlyphId12(uint32_t nChar) const;
    // The glyph of format 4's segment i.
    uint32_t SegmentGlyph(size_t i, uint32_t nChar) const;

    uint16_t m_nPlatformId;
    uint16_t m_nEncodingId;
    uint16_t m_nFormat = 0;
    ReadableFontData m_data;
    size_t m_nCount = 0; // segments or groups inside the table
    bool m_bSorted = false;
};

class CMapTable {
public:
    explicit CMapTable(const ReadableFontData& data);
    bool IsValid() const { return !m_cmaps.empty(); }
    // The subtables in table order (records whose subtable lies outside the table are left out).
    const std::vector<CMap>& CMaps() const { return m_cmaps; }

private:
    std::vector<CMap> m_cmaps;
};

} // namespace sfnt

#endif

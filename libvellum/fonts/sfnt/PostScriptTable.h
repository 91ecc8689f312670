#ifndef VELLUM_FONTS_SFNT_POSTSCRIPTTABLE_H
#define VELLUM_FONTS_SFNT_POSTSCRIPTTABLE_H

#include "fonts/sfnt/FontData.h"

#include <string>
#include <vector>

namespace sfnt {

// The post table: its 32-byte header and, for versions 1.0 and 2.0, the glyph names. A table
// shorter than the header counts as absent.
class PostScriptTable {
public:
    static constexpr uint32_t kVersion1 = 0x00010000;
    static constexpr uint32_t kVersion2 = 0x00020000;
    static constexpr uint32_t kVersion3 = 0x00030000;
    static constexpr size_t kHeaderSize = 32;

    explicit PostScriptTable(const ReadableFontData& data) : m_data(data) {}
    bool IsValid() const { return m_data.Length() >= kHeaderSize; }
    const ReadableFontData& Data() const { return m_data; }
    uint32_t Version() const { return m_data.ULong(0); }
    int32_t ItalicAngle() const { return static_cast<int32_t>(m_data.ULong(4)); }
    uint32_t IsFixedPitch() const { return m_data.ULong(12); }

    // The glyph's name; false for a glyph the table does not name, a version other than 1.0
    // and 2.0, or a name that lies outside the table.
    bool GlyphName(int nGlyph, std::string* pName) const;
    // Version 2.0's custom names in stored order, up to the first that runs past the table;
    // false for any other version.
    bool Names(const std::vector<std::string>** ppNames) const;

private:
    ReadableFontData m_data;
    mutable std::vector<std::string> m_names;
    mutable bool m_bNamesParsed = false;
};

} // namespace sfnt

#endif

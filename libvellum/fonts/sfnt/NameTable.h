#ifndef VELLUM_FONTS_SFNT_NAMETABLE_H
#define VELLUM_FONTS_SFNT_NAMETABLE_H

#include "fonts/sfnt/FontData.h"

#include <string>

namespace sfnt {

// The naming table. Records are kept in table order; a record whose text lies outside the
// table is left out.
class NameTable {
public:
    struct NameEntry {
        uint16_t platformId;
        uint16_t encodingId;
        uint16_t languageId;
        uint16_t nameId;
        ReadableFontData bytes;
    };

    explicit NameTable(const ReadableFontData& data);
    bool IsValid() const { return m_bValid; }
    size_t NameCount() const { return m_entries.size(); }
    const NameEntry& Entry(size_t i) const { return m_entries[i]; }

    // The record's text as UTF-16: platform 0 and Windows (3, 0/1/10) are UTF-16BE (an odd
    // last byte is dropped), Mac Roman (1, 0) goes through the engine's Mac Roman convertor.
    // Any other encoding gives false.
    static bool Decode(const NameEntry& entry, std::u16string* pText);

private:
    std::vector<NameEntry> m_entries;
    bool m_bValid = false;
};

} // namespace sfnt

#endif

/*
 * Finds a glyph's PostScript name by first turning the glyph number into a name index, then
 * looking that index up. Version 1 uses the glyph number itself and version 2 a stored index;
 * other versions give no name. Names fills the list of the table's own strings on first use and
 * hands out a pointer to that member.
 */
#include "fonts/sfnt/PostScriptTable.h"

#include "fonts/sfnt/MacGlyphNames.h"

namespace sfnt {

namespace {

constexpr size_t kNumberOfGlyphs = 32;
constexpr size_t kGlyphNameIndex = 34;

} // namespace

bool PostScriptTable::GlyphName(int nGlyph, std::string* pName) const
{
    if (nGlyph < 0 || !IsValid())
        return false;
    uint32_t nVersion = Version();
    size_t nIndex;
    if (nVersion == kVersion1) {
        if (static_cast<unsigned>(nGlyph) >= kMacGlyphNameCount)
            return false;
        nIndex = static_cast<size_t>(nGlyph);
    } else if (nVersion == kVersion2) {
        uint16_t nCount, nStored;
        if (!m_data.ReadUShort(kNumberOfGlyphs, &nCount) || static_cast<unsigned>(nGlyph) >= nCount ||
            !m_data.ReadUShort(kGlyphNameIndex + 2 * static_cast<size_t>(nGlyph), &nStored))
            return false;
        nIndex = nStored;
    } else {
        return false;
    }
    // Indexes from 258 up count into the table's own strings, so 260 is the third one, at position
    // 2.
    if (nIndex < kMacGlyphNameCount) {
        *pName = kMacGlyphNames[nIndex];
        return true;
    }
    const std::vector<std::string>* pNames;
    if (!Names(&pNames) || nIndex - kMacGlyphNameCount >= pNames->size())
        return false;
    *pName = (*pNames)[nIndex - kMacGlyphNameCount];
    return true;
}

bool PostScriptTable::Names(const std::vector<std::string>** ppNames) const
{
    if (!m_bNamesParsed) {
        if (!IsValid() || Version() != kVersion2)
            return false;
        size_t at = kGlyphNameIndex + 2 * static_cast<size_t>(m_data.UShort(kNumberOfGlyphs));
        uint8_t n;
        // Each string is a length byte and its characters. The walk stops at the first that does
        // not fit, and a zero length still adds an empty name, which keeps later positions right.
        while (m_data.ReadUByte(at, &n) && m_data.Has(at + 1, n)) {
            const char* p = reinterpret_cast<const char*>(m_data.Data() + at + 1);
            m_names.emplace_back(p, n);
            at += 1 + static_cast<size_t>(n);
        }
        m_bNamesParsed = true;
    }
    *ppNames = &m_names;
    return true;
}

} // namespace sfnt

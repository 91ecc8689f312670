#ifndef VELLUM_FONTS_SFNT_SUBSETTER_H
#define VELLUM_FONTS_SFNT_SUBSETTER_H

#include "fonts/sfnt/Font.h"

#include <map>
#include <set>
#include <stdint.h>
#include <vector>

namespace sfnt {

class Subsetter;

// Produces some tables of a new font from the source font (glyf and loca, hmtx and hhea, ...).
class TableSubsetter : public RefCounted<TableSubsetter> {
public:
    virtual ~TableSubsetter() = default;
    virtual const std::set<uint32_t>& TagsHandled() const = 0;
    bool HandlesTag(uint32_t tag) const { return TagsHandled().count(tag) != 0; }
    // True when the tables are produced; false leaves them to the driver's copy step.
    virtual bool Subset(Subsetter& subsetter, const Font& font, Font::Builder& builder) = 0;
};

class TableSubsetterImpl : public TableSubsetter {
public:
    TableSubsetterImpl(const uint32_t* tags, size_t nCount) : m_tags(tags, tags + nCount) {}
    const std::set<uint32_t>& TagsHandled() const override { return m_tags; }

private:
    std::set<uint32_t> m_tags;
};

// Turns a font into a new one: its table subsetters produce what they handle, every other
// table is copied unless it is to be removed.
class Subsetter : public RefCounted<Subsetter> {
public:
    Subsetter(Font* pFont, FontFactory* pFactory);
    virtual ~Subsetter() = default;

    // Entry i is the old id of new glyph i.
    void SetGlyphs(const std::vector<int>& glyphs) { m_glyphs = glyphs; }
    // Accepted and ignored: no cmap is written.
    void SetCMaps(const void*, size_t) {}
    void SetRemoveTables(const std::set<uint32_t>& tags) { m_removeTables = tags; }
    // The new font's builder; the caller owns it.
    Font::Builder* Subset();

    const std::vector<int>& NewToOldGlyphs() const { return m_glyphs; }
    // Built once, on the first call; an old id listed twice maps to its last place.
    const std::map<int, int>& OldToNewGlyphs();
    const Font& SourceFont() const { return *m_font; }

protected:
    virtual void SetUpTables(Font::Builder&) {}
    std::vector<Ptr<TableSubsetter>> m_tableSubsetters;

private:
    Ptr<Font> m_font;
    Ptr<FontFactory> m_factory;
    std::set<uint32_t> m_removeTables;
    std::vector<int> m_glyphs;
    std::map<int, int> m_oldToNew;
};

// Keeps the listed glyphs, renumbered in list order, with their metrics and names.
class RenumberingSubsetter : public Subsetter {
public:
    RenumberingSubsetter(Font* pFont, FontFactory* pFactory);

protected:
    // hhea and maxp start as the source's, for the subsetters to update.
    void SetUpTables(Font::Builder& builder) override;
};

// The same font without TrueType instructions in its glyphs.
class HintStripper : public Subsetter {
public:
    HintStripper(Font* pFont, FontFactory* pFactory);
};

} // namespace sfnt

#endif

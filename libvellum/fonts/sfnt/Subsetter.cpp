/*
 * Drives the making of a new font: table subsetters run in list order on one shared builder, then
 * tables that none of them claimed are copied from the source. Derived classes shape the result by
 * changing the list in their constructors or by seeding tables in SetUpTables, which runs before
 * the first subsetter.
 */
#include "fonts/sfnt/Subsetter.h"

#include "fonts/sfnt/GlyphTableSubsetter.h"
#include "fonts/sfnt/PostScriptTableSubsetter.h"
#include "fonts/sfnt/Tag.h"

namespace sfnt {

Subsetter::Subsetter(Font* pFont, FontFactory* pFactory) : m_font(pFont), m_factory(pFactory)
{
    m_tableSubsetters.push_back(Ptr<TableSubsetter>(new GlyphTableSubsetter));
}

Font::Builder* Subsetter::Subset()
{
    Font::Builder* pBuilder = m_factory->NewFontBuilder();
    pBuilder->SetSfntVersion(m_font->SfntVersion());
    SetUpTables(*pBuilder);
    std::set<uint32_t> tags;
    for (const auto& table : m_font->GetTableMap())
        if (!m_removeTables.count(table.first))
            tags.insert(table.first);
    // Success takes the tags off the copy list even if nothing was written, as for an unusable
    // post table; after false they stay on it.
    for (const Ptr<TableSubsetter>& subsetter : m_tableSubsetters)
        if (subsetter->Subset(*this, *m_font, *pBuilder))
            for (uint32_t tag : subsetter->TagsHandled())
                tags.erase(tag);
    // What a subsetter wrote (head with a new loca format) is not overwritten by the copy.
    for (uint32_t tag : tags)
        if (!pBuilder->HasTableBuilder(tag) && m_font->HasTable(tag))
            pBuilder->NewTableBuilder(tag, m_font->GetTable(tag));
    return pBuilder;
}

const std::map<int, int>& Subsetter::OldToNewGlyphs()
{
    // For the glyph list {5, 0, 9} the map holds 0 to 1, 5 to 0 and 9 to 2.
    if (m_oldToNew.empty())
        for (size_t i = 0; i < m_glyphs.size(); ++i)
            m_oldToNew[m_glyphs[i]] = static_cast<int>(i);
    return m_oldToNew;
}

RenumberingSubsetter::RenumberingSubsetter(Font* pFont, FontFactory* pFactory) : Subsetter(pFont, pFactory)
{
    m_tableSubsetters.push_back(Ptr<TableSubsetter>(new PostScriptTableSubsetter));
    m_tableSubsetters.push_back(Ptr<TableSubsetter>(new HorizontalMetricsTableSubsetter));
}

void RenumberingSubsetter::SetUpTables(Font::Builder& builder)
{
    for (uint32_t tag : {Tag::hhea, Tag::maxp})
        if (SourceFont().HasTable(tag))
            builder.NewTableBuilder(tag, SourceFont().GetTable(tag));
}

HintStripper::HintStripper(Font* pFont, FontFactory* pFactory) : Subsetter(pFont, pFactory)
{
    // The base constructor has already added a GlyphTableSubsetter; it has to go, or both would
    // run.
    m_tableSubsetters.clear();
    m_tableSubsetters.push_back(Ptr<TableSubsetter>(new GlyphTableStripper));
}

} // namespace sfnt

/*
 * Loads a TrueType font file, maps UTF-16 units to its glyphs and builds the subset program to
 * embed. LoadFromData selects one font and its cmap; GetGlyphId then adds each new glyph to
 * m_glyphs and returns its position there, which is the code written into the document.
 * WriteSubsetFont puts composite components at the end of that list and hands it to SubsetFont, so
 * positions become the new glyph ids. Codes already given out stay right because the list is only
 * appended to.
 */
#include "fonts/PdfEmbeddedFontFile.h"

#include "core/PdfFile.h"
#include "fonts/sfnt/GlyphTableSubsetter.h"
#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/NameTable.h"
#include "fonts/sfnt/Subsetter.h"
#include "fonts/sfnt/Tag.h"

#include <string.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

using sfnt::Ptr;

namespace {

// Name records whose texts build the names a font answers to, with how each joins the text
// of its key: replace, in front, or after.
enum class NameJoin { Replace, Prefix, Append };

// The suffix keeps the naming pairs apart in NameMatches: 1 and 2 share 0, 16 and 17 share 0x0F,
// 21 and 22 share 0x01, so a family text is not joined to the style of another pair. For other ids
// both outputs stay unset.
bool NameJoinOf(uint16_t nNameId, NameJoin* pJoin, uint32_t* pSuffix)
{
    switch (nNameId) {
    case 4:
        *pJoin = NameJoin::Replace;
        *pSuffix = 0xFF;
        return true;
    case 1:
    case 2:
        *pJoin = nNameId == 1 ? NameJoin::Prefix : NameJoin::Append;
        *pSuffix = 0;
        return true;
    case 16:
    case 17:
        *pJoin = nNameId == 16 ? NameJoin::Prefix : NameJoin::Append;
        *pSuffix = 0x0F;
        return true;
    case 21:
    case 22:
        *pJoin = nNameId == 21 ? NameJoin::Prefix : NameJoin::Append;
        *pSuffix = 0x01;
        return true;
    default:
        return false;
    }
}

using sfnt::MakeTag;

// Left out of the subset: layout and kerning that refer to old glyph ids, the cmap (codes are
// glyph ids), and per-glyph tables that are not rebuilt.
const uint32_t kRenumberingDrops[] = {
    sfnt::Tag::cmap, MakeTag('G', 'D', 'E', 'F'), MakeTag('G', 'P', 'O', 'S'), MakeTag('G', 'S', 'U', 'B'),
    MakeTag('k', 'e', 'r', 'n'), MakeTag('h', 'd', 'm', 'x'), sfnt::Tag::vmtx, sfnt::Tag::vhea,
    MakeTag('V', 'D', 'M', 'X'), MakeTag('L', 'T', 'S', 'H'), MakeTag('D', 'S', 'I', 'G'), MakeTag('m', 'o', 'r', 't'),
    MakeTag('m', 'o', 'r', 'x'), MakeTag('E', 'B', 'D', 'T'), MakeTag('E', 'B', 'L', 'C'), MakeTag('E', 'B', 'S', 'C'),
    MakeTag('b', 'd', 'a', 't'), MakeTag('b', 'l', 'o', 'c'), MakeTag('C', 'B', 'D', 'T'), MakeTag('C', 'B', 'L', 'C'),
    MakeTag('s', 'b', 'i', 'x'), MakeTag('C', 'O', 'L', 'R'), MakeTag('C', 'P', 'A', 'L'), MakeTag('S', 'V', 'G', ' '),
    MakeTag('M', 'A', 'T', 'H'), MakeTag('B', 'A', 'S', 'E'), MakeTag('J', 'S', 'T', 'F'), MakeTag('f', 'v', 'a', 'r'),
    MakeTag('a', 'v', 'a', 'r'), MakeTag('g', 'v', 'a', 'r'), MakeTag('c', 'v', 'a', 'r'), MakeTag('H', 'V', 'A', 'R'),
    MakeTag('V', 'V', 'A', 'R'), MakeTag('M', 'V', 'A', 'R'), MakeTag('S', 'T', 'A', 'T')};
// Left out with the instructions: the programs and values they use.
const uint32_t kStripperDrops[] = {sfnt::Tag::fpgm, sfnt::Tag::prep, sfnt::Tag::cvt, MakeTag('h', 'd', 'm', 'x'),
                                   MakeTag('V', 'D', 'M', 'X'), MakeTag('L', 'T', 'S', 'H'), MakeTag('D', 'S', 'I', 'G')};

icu::UnicodeString ToUnicodeString(const std::u16string& text)
{
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

} // namespace

// The cache holds plain numbers, so the callback has nothing to release for a node.
CPdfEmbeddedFontFile::~CPdfEmbeddedFontFile()
{
    m_cache.Clear([](CPdfMap<unsigned short, int, CPdfIntOrder>::Node*) {});
}

// When the read fails LoadFromData is not reached, and a font loaded earlier stays in place.
bool CPdfEmbeddedFontFile::Load(CPdfFile* pFile, const char* name)
{
    std::vector<uint8_t> bytes;
    return ReadFileData(pFile, &bytes) && LoadFromData(bytes, name);
}

bool CPdfEmbeddedFontFile::ReadFileData(CPdfFile* pFile, std::vector<uint8_t>* pBytes)
{
    uint64_t nSize = 0;
    if (!pFile || pFile->GetSize(&nSize) != PDF_OK || nSize == 0 || nSize > kMaxFileSize || pFile->Seek(0) != PDF_OK)
        return false;
    pBytes->assign(static_cast<size_t>(nSize), 0);
    // A read may stop short of what was asked; go on until the file ends.
    size_t nDone = 0;
    while (nDone < nSize) {
        // Zeroed for each round, and the read's status is not looked at: a read that delivers
        // nothing ends the loop, and the size comparison below decides.
        size_t nCount = 0;
        pFile->Read(pBytes->data() + nDone, static_cast<size_t>(nSize) - nDone, &nCount);
        if (nCount == 0)
            break;
        nDone += nCount;
    }
    return nDone == nSize;
}

bool CPdfEmbeddedFontFile::LoadFromData(const std::vector<uint8_t>& bytes, const char* name)
{
    if (m_glyphs.Size() > 0)
        return false;
    if (!m_factory)
        m_factory = sfnt::FontFactory::GetInstance();
    std::vector<Ptr<sfnt::Font>> fonts;
    m_factory->LoadFonts(bytes, &fonts);
    if (fonts.empty())
        return false;
    Ptr<sfnt::Font> font(FindFontByName(name, fonts));
    bool bMatched = static_cast<bool>(font);
    m_font = bMatched ? font : fonts[0];
    m_name.Empty();
    // A matched font keeps the name as the caller spelled it. Without a match the font's own name
    // comes first and the requested one is the last resort.
    if (bMatched) {
        m_name.Append(name, static_cast<unsigned>(strlen(name)));
    } else {
        ReadFontName();
        if (m_name.Length() == 0 && name)
            m_name.Append(name, static_cast<unsigned>(strlen(name)));
    }
    sfnt::MaximumProfileTable maxp(m_font->GetTable(sfnt::Tag::maxp));
    // Without maxp any 16-bit glyph id is taken; embedding refuses such a font later.
    m_nNumGlyphs = maxp.IsValid() ? maxp.NumGlyphs() : 0x10000;
    // m_pCMap points into m_cmapTable, so the two are replaced together; a pointer kept from the
    // former table would dangle.
    m_cmapTable.reset(new sfnt::CMapTable(m_font->GetTable(sfnt::Tag::cmap)));
    m_pCMap = SelectCMap(*m_cmapTable);
    return true;
}

// The first match in file order wins. The pointer is borrowed from the vector, which must outlive
// it or have its font referenced elsewhere.
sfnt::Font* CPdfEmbeddedFontFile::FindFontByName(const char* name, const std::vector<Ptr<sfnt::Font>>& fonts)
{
    if (fonts.empty() || !fonts[0] || !name || !*name)
        return nullptr;
    for (const Ptr<sfnt::Font>& font : fonts)
        if (NameMatches(*font, name))
            return font.get();
    return nullptr;
}

// Both sides are case-folded, and a missing style word is tolerated one way: asking for "Foo" also
// finds a font named "Foo Regular", but asking for "Foo Regular" does not find one named just
// "Foo".
bool CPdfEmbeddedFontFile::NameMatches(const sfnt::Font& font, const char* name)
{
    icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(name);
    if (wanted.isEmpty())
        return false;
    icu::UnicodeString alternative = wanted + icu::UnicodeString(u" Regular");
    sfnt::NameTable names(font.GetTable(sfnt::Tag::name));
    if (!names.IsValid())
        return false;
    // One text per (platform, encoding, language, kind of name), built in table order.
    std::vector<std::pair<uint32_t, std::u16string>> texts;
    std::u16string text;
    for (size_t i = 0; i < names.NameCount(); ++i) {
        const sfnt::NameTable::NameEntry& entry = names.Entry(i);
        NameJoin join;
        uint32_t nSuffix;
        if (!NameJoinOf(entry.nameId, &join, &nSuffix) || !sfnt::NameTable::Decode(entry, &text))
            continue;
        uint32_t nKey = static_cast<uint32_t>(entry.platformId) << 24 | static_cast<uint32_t>(entry.encodingId) << 16 |
                        static_cast<uint32_t>(entry.languageId) << 8 | nSuffix;
        auto it = texts.begin();
        while (it != texts.end() && it->first != nKey)
            ++it;
        if (it == texts.end())
            it = texts.insert(texts.end(), {nKey, std::u16string()});
        // Joining by side and not by arrival gives the same text whether the family or the style
        // record comes first in the table.
        if (join == NameJoin::Replace)
            it->second = text;
        else if (join == NameJoin::Prefix)
            it->second = text + it->second;
        else
            it->second += text;
    }
    for (const auto& entry : texts) {
        icu::UnicodeString built = ToUnicodeString(entry.second);
        if (built.caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0 || built.caseCompare(alternative, U_FOLD_CASE_DEFAULT) == 0)
            return true;
    }
    return false;
}

// Tries record 4, then record 6 if that left no text. An absent naming table is no error: the name
// stays empty, and LoadFromData tests that, not the status.
int CPdfEmbeddedFontFile::ReadFontName()
{
    if (!sfnt::NameTable(m_font->GetTable(sfnt::Tag::name)).IsValid())
        return PDF_OK;
    int status = CopyNameRecord(4);
    if (status == PDF_OK && m_name.Length() == 0)
        status = CopyNameRecord(6);
    return status;
}

// The first record of this id that can be decoded settles the name, even if it leaves no bytes;
// later ones are not tried. By the 7-bit cut U+00E9 becomes 0x69, the letter i, and U+0100 is
// dropped.
int CPdfEmbeddedFontFile::CopyNameRecord(uint16_t nNameId)
{
    m_name.Empty();
    sfnt::NameTable names(m_font->GetTable(sfnt::Tag::name));
    std::u16string text;
    for (size_t i = 0; i < names.NameCount(); ++i) {
        if (names.Entry(i).nameId != nNameId || !sfnt::NameTable::Decode(names.Entry(i), &text))
            continue;
        char bytes[kMaxNameUnits];
        unsigned n = 0;
        // Each unit becomes its low 7 bits; a unit that would give a NUL is left out.
        for (size_t k = 0; k < text.size() && k < kMaxNameUnits; ++k)
            if (text[k] & 0x7F)
                bytes[n++] = static_cast<char>(text[k] & 0x7F);
        return n ? m_name.Append(bytes, n) : PDF_OK;
    }
    return PDF_OK;
}

// Format 12 ends the search at once; a format 4 subtable is only remembered, since a format 12 one
// may still follow. With neither the result is null, and GetGlyphId then finds no glyph for new
// units. The result points into the table passed in.
const sfnt::CMap* CPdfEmbeddedFontFile::SelectCMap(const sfnt::CMapTable& table)
{
    const sfnt::CMap* pFormat4 = nullptr;
    for (const sfnt::CMap& cmap : table.CMaps()) {
        if (cmap.Format() == 12)
            return &cmap;
        if (cmap.Format() == 4)
            pFormat4 = &cmap;
    }
    return pFormat4;
}

// Position 0 is kept for glyph 0, so that a code of 0 can mean no glyph. With an empty list, glyph
// 36 makes it [0, 36] and gets position 1; asking for 36 again gives 1 and adds nothing. Glyph 0
// itself must not be the first one passed, or it would be entered twice.
int CPdfEmbeddedFontFile::AddUsedGlyph(int nGlyph, int* pPosition)
{
    for (unsigned i = 0; i < m_glyphs.Size(); ++i) {
        if (m_glyphs[i] == nGlyph) {
            *pPosition = static_cast<int>(i);
            return PDF_OK;
        }
    }
    if (m_glyphs.Size() == 0) {
        int status = m_glyphs.Append(0);
        if (status != PDF_OK)
            return status;
    }
    *pPosition = static_cast<int>(m_glyphs.Size());
    return m_glyphs.Append(nGlyph);
}

// Misses are cached as -1 and reported as 0, so a unit without a glyph is not looked up in the
// cmap again. A failure to extend the list is not cached, and a later call tries anew.
int CPdfEmbeddedFontFile::GetGlyphId(unsigned short nUnit)
{
    if (!m_font)
        return 0;
    if (auto* pNode = m_cache.Find(nUnit))
        return pNode->value < 0 ? 0 : pNode->value;
    uint32_t nGlyph = m_pCMap ? m_pCMap->GlyphId(nUnit) : 0;
    int nResult = -1;
    // An id at or past the glyph count names no glyph of this font.
    if (nGlyph != 0 && nGlyph < m_nNumGlyphs && AddUsedGlyph(static_cast<int>(nGlyph), &nResult) != PDF_OK)
        return 0;
    // A failed cache insert only costs a second lookup later.
    m_cache.Insert(nUnit, nResult);
    return nResult < 0 ? 0 : nResult;
}

// An fsType of 0, 4 or 8 passes, while 0x0104 is refused because 260 is not below 16. The
// permission is tested before the tables, so a font that fails both gives the access error.
int CPdfEmbeddedFontFile::CheckEmbedding() const
{
    if (!m_font)
        return PDF_ERR_UNSUPPORTED;
    uint16_t fsType;
    if (!sfnt::OS2Table(m_font->GetTable(sfnt::Tag::OS_2)).FsType(&fsType) || fsType >= 16 || fsType == 2 || fsType == 3)
        return PDF_ERR_ACCESS_DENIED;
    if (!sfnt::SourceGlyphs(*m_font).IsValid() || !sfnt::FontHeaderTable(m_font->GetTable(sfnt::Tag::head)).IsValid() ||
        !sfnt::HorizontalHeaderTable(m_font->GetTable(sfnt::Tag::hhea)).IsValid() ||
        !sfnt::MaximumProfileTable(m_font->GetTable(sfnt::Tag::maxp)).IsValid())
        return PDF_ERR_UNSUPPORTED;
    return PDF_OK;
}

// Without this a composite glyph in the subset would refer to outlines that are not there. New ids
// go to the end, so codes in use keep their positions; an id already listed is not added again, so
// the walk ends even if composites refer to each other.
int CPdfEmbeddedFontFile::AddCompositeComponents()
{
    sfnt::SourceGlyphs source(*m_font);
    std::vector<sfnt::Glyph::Component> components;
    // The list grows while it is walked: components of components are visited too.
    for (unsigned i = 0; i < m_glyphs.Size(); ++i) {
        source.Get(static_cast<unsigned>(m_glyphs[i])).Components(&components);
        for (const sfnt::Glyph::Component& c : components) {
            int nPosition;
            if (c.glyphIndex >= m_nNumGlyphs)
                continue;
            int status = AddUsedGlyph(c.glyphIndex, &nPosition);
            if (status != PDF_OK)
                return status;
        }
    }
    return PDF_OK;
}

// Works in two passes: the first picks and renumbers the glyphs, the second removes the
// instructions from that result. The intermediate font is held here because the stripper is given
// it as a plain pointer.
Ptr<sfnt::Font> CPdfEmbeddedFontFile::SubsetFont(sfnt::Font* pFont, sfnt::FontFactory* pFactory, const std::vector<int>& glyphs)
{
    Ptr<sfnt::RenumberingSubsetter> renumbering(new sfnt::RenumberingSubsetter(pFont, pFactory));
    renumbering->SetGlyphs(glyphs);
    renumbering->SetRemoveTables(std::set<uint32_t>(std::begin(kRenumberingDrops), std::end(kRenumberingDrops)));
    Ptr<sfnt::Font::Builder> first(renumbering->Subset());
    Ptr<sfnt::Font> intermediate(first->Build());
    if (!intermediate)
        return Ptr<sfnt::Font>();
    Ptr<sfnt::HintStripper> stripper(new sfnt::HintStripper(intermediate.get(), pFactory));
    stripper->SetRemoveTables(std::set<uint32_t>(std::begin(kStripperDrops), std::end(kStripperDrops)));
    Ptr<sfnt::Font::Builder> second(stripper->Subset());
    return Ptr<sfnt::Font>(second->Build());
}

// A refused font leaves the used-glyph list unchanged, as the check comes first. Afterwards the
// list may be longer, with component glyphs that no unit maps to.
int CPdfEmbeddedFontFile::WriteSubsetFont(std::vector<uint8_t>* pOut)
{
    pOut->clear();
    int status = CheckEmbedding();
    if (status == PDF_OK && m_glyphs.Size() == 0)
        status = PDF_ERR_UNSUPPORTED;
    if (status == PDF_OK)
        status = AddCompositeComponents();
    if (status != PDF_OK)
        return status;
    Ptr<sfnt::Font> subset =
        SubsetFont(m_font.get(), m_factory.get(), std::vector<int>(m_glyphs.Data(), m_glyphs.Data() + m_glyphs.Size()));
    if (!subset)
        return PDF_ERR_UNSUPPORTED;
    m_factory->SerializeFont(subset.get(), pOut);
    return pOut->empty() ? PDF_ERR_INVALID : PDF_OK;
}

#ifndef VELLUM_FONTS_PDFEMBEDDEDFONTFILE_H
#define VELLUM_FONTS_PDFEMBEDDEDFONTFILE_H

#include "core/PdfMap.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "fonts/sfnt/CMapTable.h"
#include "fonts/sfnt/Font.h"

#include <memory>
#include <stdint.h>
#include <vector>

class CPdfArray;
class CPdfFile;
class CPdfUpdate;

// The font file behind CPdfEmbeddedFont handles: the selected font, its name, the glyph cache
// and the list of used glyphs that embedding subsets. Shared by handle copies through its
// atomic count; everything else is used by one thread at a time.
class CPdfEmbeddedFontFile : public sfnt::RefCounted<CPdfEmbeddedFontFile> {
public:
    // Larger files are refused: a font is read whole into memory, without a budget.
    static constexpr uint64_t kMaxFileSize = uint64_t{256} << 20;
    // Longest name taken from the naming table, in UTF-16 units.
    static constexpr unsigned kMaxNameUnits = 29;

    CPdfEmbeddedFontFile() = default;
    virtual ~CPdfEmbeddedFontFile();

    bool IsLoaded() const { return static_cast<bool>(m_font); }
    // Reads the whole file and selects the font named (UTF-8, may be null or empty), else the
    // first. False when the file is empty, above kMaxFileSize, cannot be read whole or holds no
    // font, and also once a lookup has found a glyph: the cached codes belong to that font.
    bool Load(CPdfFile* pFile, const char* name);
    bool LoadFromData(const std::vector<uint8_t>& bytes, const char* name);

    // The code to write for the UTF-16 unit: its glyph's position in the used-glyph list (1 or
    // more), or 0 when the font has no glyph for it.
    int GetGlyphId(unsigned short nUnit);

    // Whether the font may be embedded as a subset: 0; -993 when OS/2 is missing or its
    // fsType forbids it (2, 3, 16 or more: restricted, no subsetting, bitmaps only); -997 for a
    // font without TrueType outlines (glyf, loca), head, hhea or maxp.
    int CheckEmbedding() const;
    // Completes the used glyphs with composite components, subsets and serialises the font
    // program. -997 when no subset can be made, -999 when it serialises to nothing.
    int WriteSubsetFont(std::vector<uint8_t>* pOut);

    // The font with the glyphs listed (old ids in new order) and without hinting instructions
    // or tables that refer to old glyph ids. Null when the subset has no table.
    static sfnt::Ptr<sfnt::Font> SubsetFont(sfnt::Font* pFont, sfnt::FontFactory* pFactory, const std::vector<int>& glyphs);

    // Writes the font into the document through the update: the subset program, descriptor,
    // ToUnicode CMap and the Type0 font over one CIDFontType2, whose object number and
    // generation go out. 0 with nothing written when no glyph is used; the refusals of
    // CheckEmbedding before anything is written; else the first failed write.
    int Embed(CPdfUpdate* pUpdate, uint32_t* pNumber, uint32_t* pGeneration);
    // The CIDs' widths in W form: runs of equal widths as "first last width", others grouped.
    int BuildWidths(CPdfArray* pWidths);
    // The ToUnicode CMap of CIDs 1 to the used-glyph count.
    int ToUnicodeText(CPdfAsciiStringBuffer& out);
    // "<0041> ": four or more hex digits, a value past the BMP as a surrogate pair.
    static int AppendUnicodeHex(CPdfAsciiStringBuffer& out, uint32_t nValue);

    const char* Name() const { return m_name.Data() ? m_name.Data() : ""; }
    const sfnt::Font* Font() const { return m_font.get(); }
    // Old glyph ids in new order; glyph 0 first once the list is not empty.
    const CPdfVector<int, 64>& UsedGlyphs() const { return m_glyphs; }

private:
    static bool ReadFileData(CPdfFile* pFile, std::vector<uint8_t>* pBytes);
    static sfnt::Font* FindFontByName(const char* name, const std::vector<sfnt::Ptr<sfnt::Font>>& fonts);
    static bool NameMatches(const sfnt::Font& font, const char* name);
    int ReadFontName();
    int CopyNameRecord(uint16_t nNameId);
    // The subtable lookups use: the first of format 12, else the last of format 4.
    static const sfnt::CMap* SelectCMap(const sfnt::CMapTable& table);
    int AddUsedGlyph(int nGlyph, int* pPosition);
    // Appends the components of used composite glyphs (and theirs) not yet in the list.
    int AddCompositeComponents();
    // head's unitsPerEm; 1000 without head, or for 0 or more than 16384.
    float UnitsPerEm() const;
    int WriteFontDescriptor(CPdfUpdate* pUpdate, uint32_t nFile, uint32_t nFileGeneration, uint32_t* pNumber,
                            uint32_t* pGeneration);
    int WriteToUnicode(CPdfUpdate* pUpdate, uint32_t* pNumber, uint32_t* pGeneration);
    int WriteFontDictionaries(CPdfUpdate* pUpdate, uint32_t nDescriptor, uint32_t nDescriptorGeneration, uint32_t nToUnicode,
                              uint32_t nToUnicodeGeneration, uint32_t* pNumber, uint32_t* pGeneration);

    sfnt::Ptr<sfnt::FontFactory> m_factory;
    sfnt::Ptr<sfnt::Font> m_font;
    CPdfAsciiStringBuffer m_name;
    CPdfMap<unsigned short, int, CPdfIntOrder> m_cache;
    CPdfVector<int, 64> m_glyphs;
    // The selected font's cmap, read once per load.
    std::unique_ptr<sfnt::CMapTable> m_cmapTable;
    const sfnt::CMap* m_pCMap = nullptr;
    unsigned m_nNumGlyphs = 0;
};

#endif

#ifndef VELLUM_FONTS_SFNT_FONT_H
#define VELLUM_FONTS_SFNT_FONT_H

#include "fonts/sfnt/FontData.h"

#include <map>
#include <stdint.h>
#include <vector>

namespace sfnt {

// One font of an sfnt file (a TrueType or OpenType font, or a member of a collection): its
// table directory over the file's bytes. Read-only; new fonts come from a Font::Builder.
class Font : public RefCounted<Font> {
public:
    struct TableRecord {
        uint32_t tag;
        uint32_t checksum;
        ReadableFontData data;
    };

    // The font whose offset table starts at nOffset, or null when the directory does not fit
    // the bytes or no table lies inside them. A table that runs past the bytes counts as absent; of two records with one
    // tag the first counts.
    static Font* Read(const ReadableFontData& file, size_t nOffset);

    uint32_t SfntVersion() const { return m_nVersion; }
    // The table's bytes; empty when the font has no such table.
    ReadableFontData GetTable(uint32_t tag) const;
    bool HasTable(uint32_t tag) const { return m_tables.count(tag) != 0; }
    // Every table by tag, in ascending tag order.
    const std::map<uint32_t, TableRecord>& GetTableMap() const { return m_tables; }

    // Builds a new font from tables that are kept as plain bytes.
    class Builder : public RefCounted<Builder> {
    public:
        // A table builder holding a copy of the data, replacing any of that tag.
        std::vector<uint8_t>& NewTableBuilder(uint32_t tag, const ReadableFontData& data);
        std::vector<uint8_t>& NewTableBuilder(uint32_t tag);
        // The table's bytes, or null.
        std::vector<uint8_t>* GetTableBuilder(uint32_t tag);
        bool HasTableBuilder(uint32_t tag) const { return m_tables.count(tag) != 0; }
        void RemoveTableBuilder(uint32_t tag) { m_tables.erase(tag); }
        const std::map<uint32_t, std::vector<uint8_t>>& Tables() const { return m_tables; }
        void SetSfntVersion(uint32_t nVersion) { m_nVersion = nVersion; }

        // The font file: the offset table with its search fields, table records in ascending
        // tag order with their checksums, each table padded to four bytes, and head's
        // checkSumAdjustment set so that the whole file sums to 0xB1B0AFBA.
        std::vector<uint8_t> Serialize() const;
        // The font read back from Serialize; null when it has no table.
        Font* Build() const;

    private:
        uint32_t m_nVersion = 0x00010000;
        std::map<uint32_t, std::vector<uint8_t>> m_tables;
    };

private:
    Font() = default;

    uint32_t m_nVersion = 0;
    std::map<uint32_t, TableRecord> m_tables;
};

// Loads fonts from file bytes and writes them back.
class FontFactory : public RefCounted<FontFactory> {
public:
    using Builder = Font::Builder;

    static FontFactory* GetInstance() { return new FontFactory; }

    // Every font in the bytes: one for an sfnt file, one per member for a collection (members
    // whose directory does not fit are left out); none for anything else.
    void LoadFonts(const std::vector<uint8_t>& bytes, std::vector<Ptr<Font>>* pFonts);
    void LoadFonts(const ReadableFontData& data, std::vector<Ptr<Font>>* pFonts);
    // A builder holding every table of the font.
    Builder* NewFontBuilder(const Font* pFont = nullptr);
    // The font as a standalone file (a collection member is written on its own).
    void SerializeFont(const Font* pFont, std::vector<uint8_t>* pOut);

private:
    FontFactory() = default;
};

} // namespace sfnt

#endif

/*
 * Reads sfnt files into fonts and writes fonts back as files. Font::Read checks a directory and
 * keeps a slice for each usable table; LoadFonts calls it once for a plain file and member by
 * member for a collection. In the other direction NewFontBuilder copies a font's tables into a
 * Builder, where they can be edited before Serialize lays them out with new checksums. Build
 * passes the serialized bytes through Read, so a built font meets the same checks as a loaded one.
 */
#include "fonts/sfnt/Font.h"

#include "fonts/sfnt/Tag.h"

namespace sfnt {

namespace {

constexpr uint32_t kCollectionTag = MakeTag('t', 't', 'c', 'f');
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;
constexpr size_t kCheckSumAdjustment = 8;
// A collection whose members point at one huge directory again and again would otherwise
// cost memory out of all proportion to its size.
constexpr size_t kMaxCollectionRecords = size_t{1} << 18;

bool IsSfntVersion(uint32_t nVersion)
{
    return nVersion == 0x00010000 || nVersion == MakeTag('t', 'r', 'u', 'e') || nVersion == MakeTag('O', 'T', 'T', 'O') ||
           nVersion == MakeTag('t', 'y', 'p', '1');
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Padded(size_t n)
{
    return (n + 3) & ~static_cast<size_t>(3);
}

} // namespace

Font* Font::Read(const ReadableFontData& file, size_t nOffset)
{
    uint32_t nVersion;
    uint16_t nTables;
    if (!file.ReadULong(nOffset, &nVersion) || !IsSfntVersion(nVersion) || !file.ReadUShort(nOffset + 4, &nTables) ||
        nTables == 0 || !file.Has(nOffset + kOffsetTableSize, nTables * kTableRecordSize))
        return nullptr;
    Font* pFont = new Font;
    pFont->m_nVersion = nVersion;
    for (size_t i = 0; i < nTables; ++i) {
        size_t at = nOffset + kOffsetTableSize + i * kTableRecordSize;
        uint32_t tag = file.ULong(at);
        uint32_t nTableOffset = file.ULong(at + 8);
        uint32_t nLength = file.ULong(at + 12);
        if (!file.Has(nTableOffset, nLength) || pFont->m_tables.count(tag))
            continue;
        pFont->m_tables.emplace(tag, TableRecord{tag, file.ULong(at + 4), file.Slice(nTableOffset, nLength)});
    }
    if (pFont->m_tables.empty()) {
        delete pFont;
        return nullptr;
    }
    return pFont;
}

ReadableFontData Font::GetTable(uint32_t tag) const
{
    auto it = m_tables.find(tag);
    return it == m_tables.end() ? ReadableFontData() : it->second.data;
}

std::vector<uint8_t>& Font::Builder::NewTableBuilder(uint32_t tag, const ReadableFontData& data)
{
    // Creates the entry if the tag is new. The returned reference survives changes to other tags,
    // because std::map does not move its elements, but ends when this tag is removed.
    std::vector<uint8_t>& table = m_tables[tag];
    table.assign(data.Data(), data.Data() + data.Length());
    return table;
}

std::vector<uint8_t>& Font::Builder::NewTableBuilder(uint32_t tag)
{
    std::vector<uint8_t>& table = m_tables[tag];
    table.clear();
    return table;
}

std::vector<uint8_t>* Font::Builder::GetTableBuilder(uint32_t tag)
{
    // Uses find because operator[] would add an empty table for a tag that is merely asked about.
    auto it = m_tables.find(tag);
    return it == m_tables.end() ? nullptr : &it->second;
}

std::vector<uint8_t> Font::Builder::Serialize() const
{
    size_t nTables = m_tables.size();
    // Finds the largest power of two not above the table count: 10 tables give entrySelector 3,
    // searchRange 128 and a last field of 160 - 128 = 32.
    uint16_t entrySelector = 0;
    while (nTables >= (size_t{2} << entrySelector))
        ++entrySelector;
    uint16_t searchRange = static_cast<uint16_t>(16u << entrySelector);

    size_t nSize = kOffsetTableSize + nTables * kTableRecordSize;
    for (const auto& table : m_tables)
        nSize += Padded(table.second.size());
    // Starting from zeros means the padding after each table needs no writing.
    std::vector<uint8_t> out(nSize, 0);
    WriteULong(out, 0, m_nVersion);
    WriteUShort(out, 4, static_cast<uint16_t>(nTables));
    WriteUShort(out, 6, searchRange);
    WriteUShort(out, 8, entrySelector);
    WriteUShort(out, 10, static_cast<uint16_t>(nTables * 16 - searchRange));

    // std::map keeps the tags in ascending order, the order the records must have.
    size_t nRecord = kOffsetTableSize;
    size_t nData = kOffsetTableSize + nTables * kTableRecordSize;
    size_t nHead = 0;
    for (const auto& table : m_tables) {
        const std::vector<uint8_t>& bytes = table.second;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(nData));
        if (table.first == Tag::head && bytes.size() >= kCheckSumAdjustment + 4) {
            // The field must be zero before either checksum is taken, since head's own checksum
            // and the file's sum are both computed without it.
            WriteULong(out, nData + kCheckSumAdjustment, 0);
            // Zero can stand for no head table, as table data starts after the directory and so is
            // never at offset 0.
            nHead = nData;
        }
        ReadableFontData written = ReadableFontData::Copy(out.data() + nData, bytes.size());
        WriteULong(out, nRecord, table.first);
        WriteULong(out, nRecord + 4, written.Checksum());
        WriteULong(out, nRecord + 8, static_cast<uint32_t>(nData));
        // The record gives the unpadded size while nData moves on by the padded one: a 5-byte
        // table is recorded as 5, and the next starts 8 bytes later.
        WriteULong(out, nRecord + 12, static_cast<uint32_t>(bytes.size()));
        nRecord += kTableRecordSize;
        nData += Padded(bytes.size());
    }
    if (nHead) {
        // Has to follow the loop, because the finished records are part of the sum. The field is
        // still zero, so storing the difference there brings the total to the constant, with
        // unsigned wraparound.
        uint32_t sum = ReadableFontData::Copy(out.data(), out.size()).Checksum();
        WriteULong(out, nHead + kCheckSumAdjustment, 0xB1B0AFBAu - sum);
    }
    return out;
}

Font* Font::Builder::Build() const
{
    if (m_tables.empty())
        return nullptr;
    std::vector<uint8_t> bytes = Serialize();
    // Taken before the vector is moved from in the next statement.
    size_t n = bytes.size();
    return Font::Read(ReadableFontData(Ptr<ByteArray>(new ByteArray(std::move(bytes))), 0, n), 0);
}

void FontFactory::LoadFonts(const std::vector<uint8_t>& bytes, std::vector<Ptr<Font>>* pFonts)
{
    LoadFonts(ReadableFontData::Copy(bytes.data(), bytes.size()), pFonts);
}

void FontFactory::LoadFonts(const ReadableFontData& data, std::vector<Ptr<Font>>* pFonts)
{
    pFonts->clear();
    if (data.ULong(0) != kCollectionTag) {
        Ptr<Font> font(Font::Read(data, 0));
        if (font)
            pFonts->push_back(font);
        return;
    }
    uint32_t nMajor = data.UShort(4);
    uint32_t nFonts = data.ULong(8);
    if (nMajor < 1 || nMajor > 2 || !data.Has(12, static_cast<size_t>(nFonts) * 4))
        return;
    size_t nRecords = 0;
    for (uint32_t i = 0; i < nFonts; ++i) {
        size_t nOffset = data.ULong(12 + 4 * static_cast<size_t>(i));
        // Counts the records a member claims before reading it, so the limit applies ahead of the
        // cost. With 65535 records each, four members reach 262140 and pass, and a fifth ends the
        // loop; fonts already loaded stay in the list.
        nRecords += data.UShort(nOffset + 4);
        if (nRecords > kMaxCollectionRecords)
            break;
        Ptr<Font> font(Font::Read(data, nOffset));
        if (font)
            pFonts->push_back(font);
    }
}

Font::Builder* FontFactory::NewFontBuilder(const Font* pFont)
{
    Font::Builder* pBuilder = new Font::Builder;
    // Without a font the builder starts with no tables and its default version.
    if (pFont) {
        pBuilder->SetSfntVersion(pFont->SfntVersion());
        for (const auto& table : pFont->GetTableMap())
            pBuilder->NewTableBuilder(table.first, table.second.data);
    }
    return pBuilder;
}

void FontFactory::SerializeFont(const Font* pFont, std::vector<uint8_t>* pOut)
{
    Ptr<Font::Builder> builder(NewFontBuilder(pFont));
    *pOut = builder->Serialize();
}

} // namespace sfnt

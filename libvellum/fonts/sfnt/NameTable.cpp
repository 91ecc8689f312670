/*
 * Collects the usable records of a naming table and turns their bytes into UTF-16 on request. The
 * constructor needs the header and the full record array to fit, else the table stays invalid and
 * empty. Entries hold slices of the table, so text is converted only when Decode is called.
 */
#include "fonts/sfnt/NameTable.h"

#include "fonts/PdfCharsetConvertor.h"

namespace sfnt {

namespace {

constexpr size_t kRecordSize = 12;
constexpr size_t kRecordsStart = 6;

bool IsUtf16(uint16_t platformId, uint16_t encodingId)
{
    return platformId == 0 || (platformId == 3 && (encodingId == 0 || encodingId == 1 || encodingId == 10));
}

} // namespace

NameTable::NameTable(const ReadableFontData& data)
{
    uint16_t nCount, nStringOffset;
    if (!data.ReadUShort(2, &nCount) || !data.ReadUShort(4, &nStringOffset) ||
        !data.Has(kRecordsStart, nCount * kRecordSize))
        return;
    m_bValid = true;
    for (size_t i = 0; i < nCount; ++i) {
        size_t at = kRecordsStart + i * kRecordSize;
        // Text offsets count from the string area, not the table start: string offset 30 and
        // record offset 12 give byte 42.
        size_t nStart = static_cast<size_t>(nStringOffset) + data.UShort(at + 10);
        size_t nLength = data.UShort(at + 8);
        if (!data.Has(nStart, nLength))
            continue;
        m_entries.push_back(
            NameEntry{data.UShort(at), data.UShort(at + 2), data.UShort(at + 4), data.UShort(at + 6), data.Slice(nStart, nLength)});
    }
}

bool NameTable::Decode(const NameEntry& entry, std::u16string* pText)
{
    pText->clear();
    if (entry.platformId == 1 && entry.encodingId == 0) {
        const CPdfCharsetConvertor* pMacRoman = CPdfMacRomanToUnicodeConvertor::GetInstance();
        for (size_t i = 0; i < entry.bytes.Length(); ++i)
            pText->push_back(static_cast<char16_t>(pMacRoman->Convert(entry.bytes.UByte(i))));
        return true;
    }
    if (!IsUtf16(entry.platformId, entry.encodingId))
        return false;
    // Code units are copied one by one, so surrogate pairs pass through unchanged.
    size_t n = entry.bytes.Length() / 2;
    pText->reserve(n);
    for (size_t i = 0; i < n; ++i)
        pText->push_back(static_cast<char16_t>(entry.bytes.UShort(2 * i)));
    return true;
}

} // namespace sfnt

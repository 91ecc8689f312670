/*
 * Turns character codes into glyph indices using the bytes of a cmap table. CMapTable walks the
 * encoding records and makes a CMap for each subtable it can reach; the CMap constructor then
 * counts the segments or groups that fit and notes whether they are in order. GlyphId picks the
 * lookup by format, and the lookups rely on that count and order instead of checking the arrays
 * again.
 */
#include "fonts/sfnt/CMapTable.h"

namespace sfnt {

namespace {

constexpr size_t kFormat4Arrays = 14;
constexpr size_t kFormat12Groups = 16;
constexpr size_t kGroupSize = 12;

} // namespace

CMap::CMap(uint16_t platformId, uint16_t encodingId, const ReadableFontData& data)
    : m_nPlatformId(platformId), m_nEncodingId(encodingId), m_data(data)
{
    m_nFormat = data.UShort(0);
    if (m_nFormat == 4) {
        // Offset 6 holds twice the segment count. A segment has four 2-byte entries, so 3 segments
        // need 3 * 8 + 2 = 26 bytes from offset 14.
        size_t nSegments = data.UShort(6) / 2;
        // endCode, reservedPad, startCode, idDelta and idRangeOffset must all fit.
        if (!data.Has(kFormat4Arrays, nSegments * 8 + 2))
            nSegments = 0;
        m_nCount = nSegments;
        m_bSorted = true;
        for (size_t i = 1; i < nSegments && m_bSorted; ++i)
            m_bSorted = data.UShort(kFormat4Arrays + 2 * (i - 1)) < data.UShort(kFormat4Arrays + 2 * i);
    } else if (m_nFormat == 12) {
        uint32_t nGroups = data.ULong(12);
        size_t nFit = data.Length() >= kFormat12Groups ? (data.Length() - kFormat12Groups) / kGroupSize : 0;
        m_nCount = nGroups < nFit ? nGroups : nFit;
        m_bSorted = true;
        for (size_t i = 1; i < m_nCount && m_bSorted; ++i) {
            size_t at = kFormat12Groups + i * kGroupSize;
            m_bSorted = data.ULong(at - kGroupSize + 4) < data.ULong(at);
        }
    }
}

uint32_t CMap::GlyphId(uint32_t nChar) const
{
    if (m_nFormat == 4)
        return GlyphId4(nChar);
    if (m_nFormat == 12)
        return GlyphId12(nChar);
    return 0;
}

uint32_t CMap::SegmentGlyph(size_t i, uint32_t nChar) const
{
    // With 2 segments nSegX2 is 4, which puts startCode at 20, idDelta at 24 and idRangeOffset at
    // 28.
    size_t nSegX2 = 2 * m_nCount;
    size_t nStartCodes = kFormat4Arrays + nSegX2 + 2;
    size_t nDeltas = nStartCodes + nSegX2;
    size_t nRangeOffsets = nDeltas + nSegX2;
    uint16_t nStart = m_data.UShort(nStartCodes + 2 * i);
    if (nChar < nStart)
        return 0;
    uint16_t nDelta = m_data.UShort(nDeltas + 2 * i);
    uint16_t nRangeOffset = m_data.UShort(nRangeOffsets + 2 * i);
    // The sum wraps at 16 bits, so a delta can act as a negative number: character 0x41 with delta
    // 0xFFC3 gives glyph 4.
    if (nRangeOffset == 0)
        return (nChar + nDelta) & 0xFFFF;
    // idRangeOffset counts from its own place in the table.
    size_t at = nRangeOffsets + 2 * i + nRangeOffset + 2 * static_cast<size_t>(nChar - nStart);
    uint16_t nGlyph;
    // A zero entry means no glyph and has to be caught before the delta is added, which would turn
    // it into another index.
    if (!m_data.ReadUShort(at, &nGlyph) || nGlyph == 0)
        return 0;
    return (nGlyph + nDelta) & 0xFFFF;
}

uint32_t CMap::GlyphId4(uint32_t nChar) const
{
    if (nChar > 0xFFFF)
        return 0;
    if (!m_bSorted) {
        for (size_t i = 0; i < m_nCount; ++i) {
            uint32_t nGlyph;
            // A segment that gives no glyph does not end the scan, as a later one may still cover
            // the character.
            if (nChar <= m_data.UShort(kFormat4Arrays + 2 * i) && (nGlyph = SegmentGlyph(i, nChar)) != 0)
                return nGlyph;
        }
        return 0;
    }
    // The first segment whose end is at or above the character.
    size_t lo = 0, hi = m_nCount;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (m_data.UShort(kFormat4Arrays + 2 * mid) < nChar)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_nCount ? SegmentGlyph(lo, nChar) : 0;
}

uint32_t CMap::GlyphId12(uint32_t nChar) const
{
    size_t lo = 0, hi = m_nCount;
    if (m_bSorted) {
        // The first group whose end is at or above the character.
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (m_data.ULong(kFormat12Groups + mid * kGroupSize + 4) < nChar)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Leaves one candidate group, or none past the last end. The loop below still checks its
        // start, since the character may lie in a gap between groups.
        hi = lo < m_nCount ? lo + 1 : lo;
    }
    for (size_t i = lo; i < hi; ++i) {
        size_t at = kFormat12Groups + i * kGroupSize;
        uint32_t nStart = m_data.ULong(at);
        if (nChar >= nStart && nChar <= m_data.ULong(at + 4))
            return m_data.ULong(at + 8) + (nChar - nStart);
    }
    return 0;
}

CMapTable::CMapTable(const ReadableFontData& data)
{
    uint16_t nTables;
    if (!data.ReadUShort(2, &nTables))
        return;
    for (size_t i = 0; i < nTables; ++i) {
        size_t at = 4 + 8 * i;
        uint32_t nOffset;
        // Records follow one another, so none after this one can fit either; a bad subtable offset
        // below rules out just its own record.
        if (!data.ReadULong(at + 4, &nOffset))
            break;
        if (!data.Has(nOffset, 2))
            continue;
        m_cmaps.emplace_back(data.UShort(at), data.UShort(at + 2), data.Slice(nOffset, data.Length() - nOffset));
    }
}

} // namespace sfnt

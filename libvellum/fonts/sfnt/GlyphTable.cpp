/*
 * Locates glyphs through loca and measures the structure inside one glyph. LocaTable fixes its
 * glyph count on construction, and both getters go through Usable, so a bad entry gives offset 0
 * and length 0. In Glyph the header decides the type; GetCompositeLayout builds on the record walk
 * of Components, while GetSimpleLayout finds the end by adding up what the flags imply.
 */
#include "fonts/sfnt/GlyphTable.h"

namespace sfnt {

namespace {

constexpr size_t kHeaderSize = 10;

} // namespace

LocaTable::LocaTable(const ReadableFontData& data, int nFormat, unsigned nNumGlyphs, size_t nGlyfLength)
    : m_data(data), m_bLong(nFormat != 0), m_nGlyfLength(nGlyfLength)
{
    // A glyph ends where the next begins, so N glyphs need N + 1 entries: 10 bytes of short
    // entries are 5 entries and locate 4 glyphs. An empty table keeps the count at 0.
    size_t nEntries = data.Length() / (m_bLong ? 4 : 2);
    if (nEntries > 0)
        m_nGlyphs = nEntries - 1 < nNumGlyphs ? static_cast<unsigned>(nEntries - 1) : nNumGlyphs;
}

size_t LocaTable::Entry(unsigned i) const
{
    return m_bLong ? m_data.ULong(4 * static_cast<size_t>(i)) : 2 * static_cast<size_t>(m_data.UShort(2 * static_cast<size_t>(i)));
}

bool LocaTable::Usable(unsigned nGlyph) const
{
    if (nGlyph >= m_nGlyphs)
        return false;
    size_t nStart = Entry(nGlyph), nEnd = Entry(nGlyph + 1);
    return nStart <= nEnd && nEnd <= m_nGlyfLength;
}

size_t LocaTable::GlyphOffset(unsigned nGlyph) const
{
    return Usable(nGlyph) ? Entry(nGlyph) : 0;
}

size_t LocaTable::GlyphLength(unsigned nGlyph) const
{
    return Usable(nGlyph) ? Entry(nGlyph + 1) - Entry(nGlyph) : 0;
}

Glyph::Type Glyph::GetType() const
{
    if (m_data.Length() < kHeaderSize)
        return Type::Empty;
    return NumberOfContours() < 0 ? Type::Composite : Type::Simple;
}

size_t Glyph::ComponentSize(uint16_t flags)
{
    // The base of 6 is flags, glyph index and two one-byte arguments; word arguments add 2. One
    // scale adds 2 bytes, an x and y scale 4, a two-by-two matrix 8.
    size_t nWords = flags & GlyphFlags::ARG_1_AND_2_ARE_WORDS ? 2 : 0;
    if (flags & GlyphFlags::WE_HAVE_A_SCALE)
        return 8 + nWords;
    if (flags & GlyphFlags::WE_HAVE_AN_X_AND_Y_SCALE)
        return 10 + nWords;
    if (flags & GlyphFlags::WE_HAVE_A_TWO_BY_TWO)
        return 14 + nWords;
    return 6 + nWords;
}

bool Glyph::Components(std::vector<Component>* pComponents) const
{
    pComponents->clear();
    if (GetType() != Type::Composite)
        return true;
    size_t at = kHeaderSize;
    for (;;) {
        uint16_t flags, index;
        if (!m_data.ReadUShort(at, &flags) || !m_data.ReadUShort(at + 2, &index))
            return false;
        size_t nSize = ComponentSize(flags);
        if (!m_data.Has(at, nSize))
            return false;
        pComponents->push_back(Component{at, flags, index});
        at += nSize;
        if (!(flags & GlyphFlags::MORE_COMPONENTS))
            return true;
    }
}

bool Glyph::GetCompositeLayout(size_t* pUsedLength, uint16_t* pInstructionLength) const
{
    std::vector<Component> components;
    if (!Components(&components) || components.empty())
        return false;
    const Component& last = components.back();
    size_t nEnd = last.offset + ComponentSize(last.flags);
    bool bInstructions = false;
    // Any record may carry the flag, but there is a single instruction block, after the last
    // record.
    for (const Component& c : components)
        bInstructions |= (c.flags & GlyphFlags::WE_HAVE_INSTRUCTIONS) != 0;
    uint16_t nInstructions = 0;
    if (bInstructions) {
        if (!m_data.ReadUShort(nEnd, &nInstructions) || !m_data.Has(nEnd + 2, nInstructions))
            return false;
        nEnd += 2 + nInstructions;
    }
    *pUsedLength = nEnd;
    *pInstructionLength = nInstructions;
    return true;
}

bool Glyph::GetSimpleLayout(SimpleLayout* pLayout) const
{
    if (GetType() != Type::Simple)
        return false;
    size_t nContours = static_cast<size_t>(NumberOfContours());
    size_t at = kHeaderSize + 2 * nContours;
    uint16_t nInstructions;
    if (!m_data.ReadUShort(at, &nInstructions))
        return false;
    pLayout->instructionLengthOffset = at;
    pLayout->instructionLength = nInstructions;
    // The last contour's end point sits just before the instruction length and counts from 0: 11
    // means 12 points. Without contours there is no such entry to read.
    size_t nPoints = nContours ? static_cast<size_t>(m_data.UShort(at - 2)) + 1 : 0;
    at += 2 + nInstructions;
    // Flags with their repeats, adding up each coordinate's size on the way.
    size_t nXBytes = 0, nYBytes = 0;
    for (size_t nPoint = 0; nPoint < nPoints;) {
        uint8_t flag, nRepeat = 0;
        if (!m_data.ReadUByte(at++, &flag))
            return false;
        if ((flag & 0x08) && !m_data.ReadUByte(at++, &nRepeat))
            return false;
        size_t n = static_cast<size_t>(nRepeat) + 1;
        // A repeat past the last point is cut, so the loop ends exactly at nPoints.
        if (n > nPoints - nPoint)
            n = nPoints - nPoint;
        // Bit 0x02 means a one-byte x; without it, 0x10 means no bytes, else two. y uses 0x04 and
        // 0x20 alike. Flag 0x1A with repeat 3 covers 4 points: 4 x bytes and 8 y bytes.
        nXBytes += n * (flag & 0x02 ? 1 : (flag & 0x10 ? 0 : 2));
        nYBytes += n * (flag & 0x04 ? 1 : (flag & 0x20 ? 0 : 2));
        nPoint += n;
    }
    if (!m_data.Has(at, nXBytes + nYBytes))
        return false;
    pLayout->usedLength = at + nXBytes + nYBytes;
    return true;
}

} // namespace sfnt

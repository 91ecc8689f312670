/*
 * Settles on construction how many full advance and bearing pairs hmtx really holds, and both
 * getters split their lookup at that count.
 */
#include "fonts/sfnt/MetricsTables.h"

namespace sfnt {

HorizontalMetricsTable::HorizontalMetricsTable(const ReadableFontData& data, unsigned nNumberOfHMetrics,
                                               unsigned nNumGlyphs)
    : m_data(data)
{
    unsigned n = nNumberOfHMetrics;
    if (nNumGlyphs < n)
        n = nNumGlyphs;
    size_t nStored = data.Length() / 4;
    if (nStored < n)
        n = static_cast<unsigned>(nStored);
    // Keeps one stored pair usable even when hhea or maxp gives a count of 0.
    if (n < 1 && nStored >= 1)
        n = 1;
    m_nLongMetrics = n;
}

uint16_t HorizontalMetricsTable::AdvanceWidth(unsigned nGlyph) const
{
    if (m_nLongMetrics == 0)
        return 0;
    unsigned i = nGlyph < m_nLongMetrics ? nGlyph : m_nLongMetrics - 1;
    return m_data.UShort(4 * static_cast<size_t>(i));
}

int16_t HorizontalMetricsTable::LeftSideBearing(unsigned nGlyph) const
{
    if (nGlyph < m_nLongMetrics)
        return m_data.Short(4 * static_cast<size_t>(nGlyph) + 2);
    // Bare two-byte bearings follow the four-byte pairs: with 3 pairs, glyph 5 reads at 12 + 4 =
    // 16.
    return m_data.Short(4 * static_cast<size_t>(m_nLongMetrics) + 2 * static_cast<size_t>(nGlyph - m_nLongMetrics));
}

} // namespace sfnt

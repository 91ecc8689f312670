#ifndef VELLUM_FONTS_SFNT_METRICSTABLES_H
#define VELLUM_FONTS_SFNT_METRICSTABLES_H

#include "fonts/sfnt/FontData.h"

namespace sfnt {

// Readers of the fixed-layout tables. Each takes the table's bytes as the font gives them
// (empty when absent) and says whether they are long enough to be used at all; a field
// outside the bytes reads as absent or 0.

class FontHeaderTable {
public:
    explicit FontHeaderTable(const ReadableFontData& data) : m_data(data) {}
    bool IsValid() const { return m_data.Length() >= 54; }
    uint16_t UnitsPerEm() const { return m_data.UShort(18); }
    int16_t XMin() const { return m_data.Short(36); }
    int16_t YMin() const { return m_data.Short(38); }
    int16_t XMax() const { return m_data.Short(40); }
    int16_t YMax() const { return m_data.Short(42); }
    int16_t IndexToLocFormat() const { return m_data.Short(50); }

    static constexpr size_t kIndexToLocFormat = 50;

private:
    ReadableFontData m_data;
};

class HorizontalHeaderTable {
public:
    explicit HorizontalHeaderTable(const ReadableFontData& data) : m_data(data) {}
    bool IsValid() const { return m_data.Length() >= 36; }
    uint16_t AdvanceWidthMax() const { return m_data.UShort(kAdvanceWidthMax); }
    uint16_t NumberOfHMetrics() const { return m_data.UShort(kNumberOfHMetrics); }

    static constexpr size_t kAdvanceWidthMax = 10;
    static constexpr size_t kNumberOfHMetrics = 34;

private:
    ReadableFontData m_data;
};

class MaximumProfileTable {
public:
    explicit MaximumProfileTable(const ReadableFontData& data) : m_data(data) {}
    bool IsValid() const { return m_data.Length() >= 6; }
    uint16_t NumGlyphs() const { return m_data.UShort(kNumGlyphs); }

    static constexpr size_t kNumGlyphs = 4;

private:
    ReadableFontData m_data;
};

// hmtx with its long-metric count clamped to [1, min(numGlyphs, what the table holds)], so a
// header that promises more metrics than are stored never leads a read astray.
class HorizontalMetricsTable {
public:
    HorizontalMetricsTable(const ReadableFontData& data, unsigned nNumberOfHMetrics, unsigned nNumGlyphs);
    // Whether the table holds at least one long metric.
    bool IsValid() const { return m_nLongMetrics > 0; }
    unsigned NumberOfHMetrics() const { return m_nLongMetrics; }
    // Glyphs past the long metrics take the last advance; 0 without metrics.
    uint16_t AdvanceWidth(unsigned nGlyph) const;
    // 0 for a glyph whose bearing is not stored.
    int16_t LeftSideBearing(unsigned nGlyph) const;

private:
    ReadableFontData m_data;
    unsigned m_nLongMetrics = 0;
};

// OS/2: a field is present when the table's version has it and the table is long enough.
class OS2Table {
public:
    explicit OS2Table(const ReadableFontData& data) : m_data(data) {}
    bool IsValid() const { return m_data.Length() >= 2; }
    uint16_t Version() const { return m_data.UShort(0); }

    bool UsWeightClass(uint16_t* pValue) const { return Field(4, 0, pValue); }
    bool FsType(uint16_t* pValue) const { return Field(8, 0, pValue); }
    bool SFamilyClass(int16_t* pValue) const { return Field(30, 0, pValue); }
    bool FsSelection(uint16_t* pValue) const { return Field(62, 0, pValue); }
    bool STypoAscender(int16_t* pValue) const { return Field(68, 0, pValue); }
    bool STypoDescender(int16_t* pValue) const { return Field(70, 0, pValue); }
    bool SxHeight(int16_t* pValue) const { return Field(86, 2, pValue); }
    bool SCapHeight(int16_t* pValue) const { return Field(88, 2, pValue); }

private:
    template <typename T>
    bool Field(size_t nOffset, uint16_t nMinVersion, T* pValue) const
    {
        uint16_t v;
        if (!IsValid() || Version() < nMinVersion || !m_data.ReadUShort(nOffset, &v))
            return false;
        *pValue = static_cast<T>(v);
        return true;
    }

    ReadableFontData m_data;
};

} // namespace sfnt

#endif

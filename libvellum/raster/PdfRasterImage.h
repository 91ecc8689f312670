#ifndef VELLUM_RASTER_PDFRASTERIMAGE_H
#define VELLUM_RASTER_PDFRASTERIMAGE_H

// Sampled images: colour images, stencil masks and soft-mask images, each painted by an image
// cursor over the painter machinery, with a sample reader per storage layout. The drawing
// entries are templates over the image record, which supplies m_nWidth, m_nHeight,
// m_nBitsPerComponent, m_nComponents, m_pColorSpace, m_pData, m_nDataSize, m_nRowSize,
// m_bImageMask, m_pDecodeTable, m_pDecodeRanges and m_pJPXFilter (a pixel source with
// GetPixel and GetSample, or null).

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

#include <stddef.h>
#include <stdint.h>
#include <type_traits>

struct CPdfImageCacheEntry {
    int32_t sx;  // INT32_MIN: empty
    int32_t sy;
    uint32_t value;
};

// Grid columns and rows per pixel (1, 2 or 4) and whether the grid is finer than the samples.
struct CPdfImageGrid {
    int nx;
    int ny;
    bool bFineX;
    bool bFineY;
};
CPdfImageGrid GetImageSampleGrid(const CPdfMatrix& N);

// The device-to-sample walk of N in 1/2048 sample: the start in 64 bits, the steps truncated.
struct CPdfImageSteps {
    int64_t x;
    int64_t y;
    int32_t colX;
    int32_t colY;
    int32_t rowX;
    int32_t rowY;
};
// N of an image of w x h samples under the CTM, and its walk. False when there is nothing to
// draw: a singular or non-finite matrix, or steps beyond 32 bits.
bool PdfImageWalk(const CPdfMatrix& ctm, int w, int h, CPdfMatrix* pN, CPdfImageSteps* pSteps);
// The walk of a given N; false as above.
bool PdfImageStepsOf(const CPdfMatrix& N, CPdfImageSteps* pSteps);
// 8-bit DeviceRGB whose decode table is the identity.
bool PdfIsPlainRgb(CPdfColorSpace* pSpace, int n, const int32_t* pTable);

// The sample index of a position, kept within 32 bits (the readers clamp to the image).
inline int32_t PdfSampleIndex(int64_t p)
{
    const int64_t s = p >> 11;
    return static_cast<int32_t>(s < -0x7FFFFFFF ? -0x7FFFFFFF : (s > 0x7FFFFFFF ? 0x7FFFFFFF : s));
}

// Colour-key ranges of a record that has them; null for mask records.
template <class TImage>
auto PdfColorKeyRanges(const TImage* p) -> decltype(p->m_pColorKeyRanges)
{
    return p->m_pColorKeyRanges;
}
inline const int32_t (*PdfColorKeyRanges(const void*))[2]
{
    return nullptr;
}

// Whether the record can be drawn: a pixel source, or samples of the full size (rows of
// (bpc x W x n + 7) / 8 bytes, counted in 64 bits) with a colour space unless it is a mask.
template <class TImage>
bool PdfImageDrawable(const TImage* p)
{
    if (p->m_nWidth <= 0 || p->m_nHeight <= 0)
        return false;
    if (p->m_pJPXFilter)
        return true;
    const int n = p->m_bImageMask ? 1 : p->m_nComponents;
    const int bpc = p->m_nBitsPerComponent;
    if (!p->m_pData || n <= 0 || (!p->m_bImageMask && !p->m_pColorSpace) || bpc <= 0 || bpc > 16)
        return false;
    if (!p->m_pDecodeRanges || (bpc <= 8 && !p->m_pDecodeTable))
        return false;
    const uint64_t stride = (static_cast<uint64_t>(bpc) * static_cast<uint64_t>(p->m_nWidth) * static_cast<uint64_t>(n) + 7) / 8;
    return p->m_nRowSize == stride && p->m_nDataSize / stride >= static_cast<uint64_t>(p->m_nHeight);
}

// Where the samples of a stored image are: rows of stride bytes from the top.
struct CPdfImageRows {
    const unsigned char* data;
    size_t stride;
    int32_t w;
    int32_t h;

    const unsigned char* Row(int32_t sy) const
    {
        sy = sy < 0 ? 0 : (sy >= h ? h - 1 : sy);
        return data + static_cast<size_t>(sy) * stride;
    }
    int32_t Column(int32_t sx) const { return sx < 0 ? 0 : (sx >= w ? w - 1 : sx); }
};

// The stored value of one Bits-wide sample (or component) at bit offset o of a row.
template <int Bits>
inline unsigned PackedValue(const unsigned char* pRow, size_t o)
{
    if (Bits == 8)
        return pRow[o >> 3];
    return (pRow[o >> 3] >> (8 - Bits - (o & 7))) & ((1u << Bits) - 1);
}

// A colour-key range {min, max} holds a stored value when min <= v <= max as unsigned numbers:
// a negative minimum keys nothing, a negative maximum sets no upper bound.
inline unsigned PdfInKeyRange(unsigned v, const int32_t range[2])
{
    return static_cast<unsigned>(static_cast<uint32_t>(range[0]) <= v) & static_cast<unsigned>(v <= static_cast<uint32_t>(range[1]));
}

// One component of at most 8 bits: every stored value's colour made once per draw.
template <int Bits>
struct CPdfPaletteReader {
    CPdfImageRows rows;
    uint32_t colors[1 << Bits];

    const unsigned char* Row(int32_t sy) const { return rows.Row(sy); }
    size_t Offset(int32_t sx) const { return static_cast<size_t>(rows.Column(sx)) * Bits; }
    uint32_t At(const unsigned char* pRow, size_t o) const { return colors[PackedValue<Bits>(pRow, o)]; }
    uint32_t operator()(int32_t sx, int32_t sy) const { return At(Row(sy), Offset(sx)); }
};

// The palette of a one-component image; with colour keys the keyed values answer 0.
template <int Bits>
CPdfPaletteReader<Bits> PdfPaletteOf(const CPdfImageRows& rows, const int32_t* pTable, CPdfColorSpace* pSpace,
                                      const int32_t (*keys)[2])
{
    CPdfPaletteReader<Bits> reader;
    reader.rows = rows;
    for (unsigned s = 0; s < (1u << Bits); ++s) {
        pSpace->SetComponentByte(0, pTable[s]);
        reader.colors[s] = keys && PdfInKeyRange(s, keys[0]) ? 0 : pSpace->GetARGB();
    }
    return reader;
}

// Several components of at most 8 bits through the decode table and the colour space.
template <int Bits>
struct CPdfPackedReader {
    CPdfImageRows rows;
    int n;
    const int32_t* table;
    CPdfColorSpace* space;

    uint32_t operator()(int32_t sx, int32_t sy) const
    {
        const unsigned char* pRow = rows.Row(sy);
        size_t o = static_cast<size_t>(rows.Column(sx)) * static_cast<size_t>(n) * Bits;
        for (int c = 0; c < n; ++c, o += Bits)
            space->SetComponentByte(c, table[(c << Bits) + static_cast<int>(PackedValue<Bits>(pRow, o))]);
        return space->GetARGB();
    }
    bool Keyed(int32_t sx, int32_t sy, const int32_t (*keys)[2]) const
    {
        const unsigned char* pRow = rows.Row(sy);
        size_t o = static_cast<size_t>(rows.Column(sx)) * static_cast<size_t>(n) * Bits;
        for (int c = 0; c < n; ++c, o += Bits)
            if (!PdfInKeyRange(PackedValue<Bits>(pRow, o), keys[c]))
                return false;
        return true;
    }
};

// 8-bit DeviceRGB with the identity decode: the bytes are the colour.
struct CPdfRgbBytesReader {
    CPdfImageRows rows;

    static uint32_t Pack(const unsigned char* p)
    {
        return 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    static bool Keyed(const unsigned char* p, const int32_t (*keys)[2])
    {
        return 0 != (PdfInKeyRange(p[0], keys[0]) & PdfInKeyRange(p[1], keys[1]) & PdfInKeyRange(p[2], keys[2]));
    }
    const unsigned char* Row(int32_t sy) const { return rows.Row(sy); }
    size_t Offset(int32_t sx) const { return static_cast<size_t>(rows.Column(sx)) * 3; }
    uint32_t At(const unsigned char* pRow, size_t o) const { return Pack(pRow + o); }
    uint32_t operator()(int32_t sx, int32_t sy) const { return At(Row(sy), Offset(sx)); }
    bool Keyed(int32_t sx, int32_t sy, const int32_t (*keys)[2]) const { return Keyed(Row(sy) + Offset(sx), keys); }
};

// A 16-bit value mapped into a decode range in 64 bits: hostile ranges cannot overflow.
inline int32_t PdfDecode16(unsigned v, const int32_t range[2])
{
    const int64_t lo = range[0], hi = range[1];
    const int64_t r = lo + static_cast<int64_t>(v) * (hi - lo) / 65535;
    return static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : (r > INT32_MAX ? INT32_MAX : r));
}

struct CPdf16BitReader {
    CPdfImageRows rows;
    int n;
    const int32_t (*ranges)[2];
    CPdfColorSpace* space;

    uint32_t operator()(int32_t sx, int32_t sy) const
    {
        const unsigned char* p = rows.Row(sy) + static_cast<size_t>(rows.Column(sx)) * static_cast<size_t>(n) * 2;
        for (int c = 0; c < n; ++c, p += 2)
            space->SetComponentByte(c, PdfDecode16(static_cast<unsigned>(p[0]) << 8 | p[1], ranges[c]));
        return space->GetARGB();
    }
    bool Keyed(int32_t sx, int32_t sy, const int32_t (*keys)[2]) const
    {
        const unsigned char* p = rows.Row(sy) + static_cast<size_t>(rows.Column(sx)) * static_cast<size_t>(n) * 2;
        for (int c = 0; c < n; ++c, p += 2)
            if (!PdfInKeyRange(static_cast<unsigned>(p[0]) << 8 | p[1], keys[c]))
                return false;
        return true;
    }
};

// A converting reader behind the colour key: a keyed sample answers 0 and reaches no colour
// space.
template <class TReader>
struct CPdfKeyedReader {
    TReader reader;
    const int32_t (*keys)[2];

    uint32_t operator()(int32_t sx, int32_t sy) const { return reader.Keyed(sx, sy, keys) ? 0 : reader(sx, sy); }
};

// Bytes cost nothing to pack: both are done and the key masks the colour, since keyed samples
// fall at random and a branch on them mispredicts.
template <>
struct CPdfKeyedReader<CPdfRgbBytesReader> {
    CPdfRgbBytesReader reader;
    const int32_t (*keys)[2];

    const unsigned char* Row(int32_t sy) const { return reader.Row(sy); }
    size_t Offset(int32_t sx) const { return reader.Offset(sx); }
    uint32_t At(const unsigned char* pRow, size_t o) const
    {
        const unsigned char* p = pRow + o;
        return CPdfRgbBytesReader::Pack(p) & (0u - static_cast<uint32_t>(!CPdfRgbBytesReader::Keyed(p, keys)));
    }
    uint32_t operator()(int32_t sx, int32_t sy) const { return At(Row(sy), Offset(sx)); }
};

// A decoder that holds the pixels itself; it clamps the indices to its own grid.
template <class TSource>
struct CPdfPixelSourceReader {
    TSource* source;

    uint32_t operator()(int32_t sx, int32_t sy) const { return source->GetPixel(sx, sy); }
};

// Mask values, 0..255: the decode table's values clamped (a /Decode beyond [0 1] saturates).
template <int Bits>
struct CPdfMaskTableReader {
    CPdfImageRows rows;
    uint32_t values[1 << Bits];

    const unsigned char* Row(int32_t sy) const { return rows.Row(sy); }
    size_t Offset(int32_t sx) const { return static_cast<size_t>(rows.Column(sx)) * Bits; }
    uint32_t At(const unsigned char* pRow, size_t o) const { return values[PackedValue<Bits>(pRow, o)]; }
    uint32_t operator()(int32_t sx, int32_t sy) const { return At(Row(sy), Offset(sx)); }
};

struct CPdfMask16Reader {
    CPdfImageRows rows;
    int32_t range[2];

    uint32_t operator()(int32_t sx, int32_t sy) const
    {
        const unsigned char* p = rows.Row(sy) + static_cast<size_t>(rows.Column(sx)) * 2;
        const int32_t v = PdfDecode16(static_cast<unsigned>(p[0]) << 8 | p[1], range);
        return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

template <class TSource>
struct CPdfMaskSourceReader {
    TSource* source;

    uint32_t operator()(int32_t sx, int32_t sy) const
    {
        const int v = source->GetSample(sx, sy);
        return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

// Pairwise halving of colours: each channel halved before the sum, so every level rounds down.
inline uint32_t PdfAverageColors(uint32_t* v, int n)
{
    for (; n > 1; n >>= 1)
        for (int k = 0; 2 * k + 1 < n; ++k)
            v[k] = ((v[2 * k] >> 1) & 0x7F7F7F7Fu) + ((v[2 * k + 1] >> 1) & 0x7F7F7F7Fu);
    return v[0];
}

// Pairwise halving of mask values: the sum first, then the halving.
inline uint32_t PdfAverageValues(uint32_t* v, int n)
{
    for (; n > 1; n >>= 1)
        for (int k = 0; 2 * k + 1 < n; ++k)
            v[k] = (v[2 * k] + v[2 * k + 1]) >> 1;
    return v[0];
}

// Colour images composite the average with the pixel's coverage; the plain opaque case is
// stored, and under Normal blending without group rules the alpha of the pixel (coverage x
// fill alpha x soft mask x clip, over their scale) is worked out here as compositing would.
template <class TReader>
struct CPdfColorTarget {
    TReader reader;
    CPdfRasterDevice* device;
    uint32_t* pixels;
    const unsigned char* clip;
    const unsigned char* soft;
    unsigned alpha;  // the fill alpha
    bool plain;
    bool normal;

    bool Rejects(size_t i, int nCoverage) const { return nCoverage == 0 || (clip && clip[i] == 0); }
    uint32_t Average(uint32_t* v, int n) const { return PdfAverageColors(v, n); }
    void Write(size_t i, uint32_t c, int nCoverage)
    {
        const unsigned a = static_cast<unsigned>(nCoverage) * 255 >> 11;
        if (a == 255 && plain) {
            pixels[i] = 0xFF000000u | c;
        } else if (a && normal) {
            // Four bytes multiplied fit 32 unsigned bits.
            uint32_t k = a * alpha, scale = 255;
            if (soft) {
                k *= soft[i];
                scale *= 255;
            }
            if (clip) {
                k *= clip[i];
                scale *= 255;
            }
            pixels[i] = PdfCompositeNormal(pixels[i], c, static_cast<int>(k / scale));
        } else if (a) {
            device->CompositePixel(pixels + i, a << 24 | (c & 0xFFFFFFu), a);
        }
    }
};

// A stencil multiplies the clip mask by its value; the coverage plays no part (the fill that
// follows brings the edges).
template <class TReader>
struct CPdfClipTarget {
    TReader reader;
    unsigned char* clip;

    bool Rejects(size_t i, int nCoverage) const { return nCoverage == 0 || clip[i] == 0; }
    uint32_t Average(uint32_t* v, int n) const { return PdfAverageValues(v, n); }
    void Write(size_t i, uint32_t v, int) { clip[i] = static_cast<unsigned char>(clip[i] * v / 255); }
};

// A stencil in a solid colour, painted directly where no soft mask, blend mode or group rule
// applies: the pixels are those of the stencil narrowing a copy of the clip and the fill painting
// through it, without the mask copy (the stencil value times the clip byte stands in for the
// narrowed clip byte, and the fill's coverage is the image's).
template <class TReader>
struct CPdfStencilTarget {
    TReader reader;
    uint32_t* pixels;
    const unsigned char* clip;
    uint32_t color;  // 0x00RRGGBB
    uint32_t alpha;  // the fill alpha
    // The last result per band of source alphas: a scan's few averaged values recur over a
    // backdrop that repeats, and compositing over a translucent one divides three times. All 0
    // is a true entry (alpha 0 over 0 leaves 0).
    struct {
        uint32_t b, r;
        int as;
    } memo[16];

    bool Rejects(size_t i, int nCoverage) const { return nCoverage == 0 || (clip && clip[i] == 0); }
    uint32_t Average(uint32_t* v, int n) const { return PdfAverageValues(v, n); }
    void Write(size_t i, uint32_t v, int nCoverage)
    {
        const uint32_t m = clip ? clip[i] * v / 255 : v;
        const uint32_t a = static_cast<uint32_t>(nCoverage) * 255 >> 11;
        if (a == 255 && m == 255 && alpha == 255) {
            pixels[i] = 0xFF000000u | color;
        } else if (m) {
            const int as = static_cast<int>(a * (alpha * m) / 65025);
            auto& e = memo[as >> 4];
            const uint32_t b = pixels[i];
            if (e.as != as || e.b != b) {
                e.b = b;
                e.r = PdfCompositeNormal(b, color, as);
                e.as = as;
            }
            pixels[i] = e.r;
        }
    }
};

// A soft-mask image replaces the soft-mask bytes where the clip lets it: an image's own mask
// stands in for the graphics state's while the image is drawn.
template <class TReader>
struct CPdfSoftMaskTarget {
    TReader reader;
    unsigned char* soft;
    const unsigned char* clip;

    bool Rejects(size_t i, int nCoverage) const { return (clip && clip[i] == 0) || nCoverage == 0; }
    uint32_t Average(uint32_t* v, int n) const { return PdfAverageValues(v, n); }
    void Write(size_t i, uint32_t v, int) { soft[i] = static_cast<unsigned char>(v); }
};

// The device's current path set aside and replaced by the unit square for as long as this
// lives; the path comes back however the drawing ends.
class CPdfUnitSquarePath {
public:
    explicit CPdfUnitSquarePath(CPdfRasterDevice* pDevice)
        : m_pDevice(pDevice), m_pFirst(pDevice->m_pFirstNode), m_pLast(pDevice->m_pLastNode)
    {
        pDevice->m_pFirstNode = pDevice->m_pLastNode = nullptr;
        m_nStatus = pDevice->AddUnitSquare();
    }
    CPdfUnitSquarePath(const CPdfUnitSquarePath&) = delete;
    CPdfUnitSquarePath& operator=(const CPdfUnitSquarePath&) = delete;
    ~CPdfUnitSquarePath()
    {
        m_pDevice->NewPath();
        m_pDevice->m_pFirstNode = m_pFirst;
        m_pDevice->m_pLastNode = m_pLast;
    }
    int Status() const { return m_nStatus; }

private:
    CPdfRasterDevice* m_pDevice;
    CPdfPathNode* m_pFirst;
    CPdfPathNode* m_pLast;
    int m_nStatus;
};

// The image cursor: walks the bitmap in raster order and keeps the source position of the
// pixel under it in step. The column cache keeps, per device column of the image, the last
// sample of each grid column; the row cache the last sample of each grid row.
template <class TTarget, bool ColumnCache, bool RowCache, bool Single>
struct CPdfImageCursor {
    TTarget target;
    size_t position;
    int64_t column;
    int64_t width;
    int64_t rowStartX, rowStartY;
    int64_t x, y;
    CPdfImageSteps steps;
    int nx, ny;
    int32_t subX, subY, subDownX, subDownY;
    // Columns [cacheFirst, cacheEnd) have nx entries each.
    CPdfImageCacheEntry* columnCache;
    int64_t cacheFirst, cacheEnd;
    CPdfImageCacheEntry rowCache[4];
    static const bool kColumnCache = ColumnCache;

    uint32_t Sample(int i, int j, int64_t px, int64_t py)
    {
        const int32_t sx = PdfSampleIndex(px), sy = PdfSampleIndex(py);
        CPdfImageCacheEntry* pColumn = nullptr;
        if (ColumnCache && column >= cacheFirst && column < cacheEnd)
            pColumn = columnCache + (column - cacheFirst) * nx + j;
        if (RowCache && rowCache[i].sx == sx && rowCache[i].sy == sy) {
            if (pColumn)
                *pColumn = rowCache[i];
            return rowCache[i].value;
        }
        if (pColumn && pColumn->sx == sx && pColumn->sy == sy) {
            if (RowCache)
                rowCache[i] = *pColumn;
            return pColumn->value;
        }
        const CPdfImageCacheEntry e = {sx, sy, target.reader(sx, sy)};
        if (pColumn)
            *pColumn = e;
        if (RowCache)
            rowCache[i] = e;
        return e.value;
    }
    void PaintPixel(int nCoverage)
    {
        if (Single && !target.Rejects(position, nCoverage)) {
            target.Write(position, Sample(0, 0, x, y), nCoverage);
        } else if (!Single && !target.Rejects(position, nCoverage)) {
            uint32_t v[16] = {};
            int k = 0;
            int64_t gx = x, gy = y;
            for (int i = 0; i < ny; ++i, gx += subDownX, gy += subDownY) {
                int64_t px = gx, py = gy;
                for (int j = 0; j < nx; ++j, px += subX, py += subY)
                    v[k++] = Sample(i, j, px, py);
            }
            target.Write(position, target.Average(v, k), nCoverage);
        }
        ++position;
        if (++column == width) {
            column = 0;
            rowStartX += steps.rowX;
            rowStartY += steps.rowY;
            x = rowStartX;
            y = rowStartY;
        } else {
            x += steps.colX;
            y += steps.colY;
        }
    }
    void PaintFull() { PaintPixel(2048); }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintPixel(2048);
    }
    void Skip(size_t n)
    {
        position += n;
        column += static_cast<int64_t>(n);
        if (column < width) {
            x += static_cast<int64_t>(n) * steps.colX;
            y += static_cast<int64_t>(n) * steps.colY;
            return;
        }
        const int64_t r = column / width;
        column %= width;
        rowStartX += r * steps.rowX;
        rowStartY += r * steps.rowY;
        x = rowStartX + column * steps.colX;
        y = rowStartY + column * steps.colY;
    }
};

// The image cursor of an axis-aligned image over a cheap reader (see PdfCheapReader): the same
// samples, but as the sample columns follow the device column alone and the sample rows the
// device row alone, they are found once per column (nx offsets each) and once per row (ny row
// pointers) instead of at every pixel.
template <class TTarget, bool Single>
struct CPdfAlignedImageCursor {
    TTarget target;
    size_t position;
    int64_t column, row, width;
    int nx, ny;
    int64_t x0;  // the walk's start, in 1/2048 sample
    int32_t colX, subX;
    int64_t y0;
    int32_t rowY, subDownY;
    // Columns [first, end) have nx offsets each; the pointers are those of row rowsOf.
    const size_t* offsets;
    int64_t first, end;
    int64_t rowsOf;
    const unsigned char* rows[4];

    size_t OffsetAt(int64_t c, int j) const
    {
        return target.reader.Offset(PdfSampleIndex(x0 + c * colX + j * static_cast<int64_t>(subX)));
    }
    void FindRows()
    {
        if (rowsOf == row)
            return;
        for (int i = 0; i < ny; ++i)
            rows[i] = target.reader.Row(PdfSampleIndex(y0 + row * rowY + i * static_cast<int64_t>(subDownY)));
        rowsOf = row;
    }
    uint32_t Average(const size_t* o)
    {
        // The grid has at least one row and column.
        uint32_t v[16];
        int k = 0, i = 0;
        do {
            int j = 0;
            do
                v[k++] = target.reader.At(rows[i], o[j]);
            while (++j < nx);
        } while (++i < ny);
        return target.Average(v, k);
    }
    void Step(size_t n)
    {
        position += n;
        column += static_cast<int64_t>(n);
        if (column == width) {
            column = 0;
            ++row;
        }
    }
    void PaintPixel(int nCoverage)
    {
        if (!target.Rejects(position, nCoverage)) {
            FindRows();
            size_t outside[4];
            const size_t* o = outside;
            if (column >= first && column < end)
                o = offsets + (column - first) * nx;
            else
                for (int j = 0; j < nx; ++j)
                    outside[j] = OffsetAt(column, j);
            if constexpr (Single)
                target.Write(position, target.reader.At(rows[0], o[0]), nCoverage);
            else
                target.Write(position, Average(o), nCoverage);
        }
        Step(1);
    }
    // Fully covered pixels of one row inside the prepared columns. Magnified, neighbours share
    // their sample: its colour is read once for the run of columns with the same offset.
    void PaintColumns(size_t n)
    {
        FindRows();
        const size_t* o = offsets + (column - first) * nx;
        if constexpr (Single) {
            size_t last = ~static_cast<size_t>(0);
            uint32_t c = 0;
            for (size_t m = 0; m < n; ++m) {
                if (target.Rejects(position + m, 2048))
                    continue;
                if (o[m] != last) {
                    last = o[m];
                    c = target.reader.At(rows[0], last);
                }
                target.Write(position + m, c, 2048);
            }
        } else {
            for (size_t m = 0; m < n; ++m, o += nx)
                if (!target.Rejects(position + m, 2048))
                    target.Write(position + m, Average(o), 2048);
        }
        Step(n);
    }
    void PaintFull() { PaintPixel(2048); }
    void PaintFullRun(size_t n)
    {
        while (n) {
            // The prepared columns end within the row, so a run of them never wraps.
            const size_t k = column >= first && column < end ? static_cast<size_t>(end - column) : 0;
            if (k == 0) {
                PaintPixel(2048);
                --n;
                continue;
            }
            const size_t m = k < n ? k : n;
            PaintColumns(m);
            n -= m;
        }
    }
    void Skip(size_t n)
    {
        position += n;
        column += static_cast<int64_t>(n);
        row += column / width;
        column %= width;
    }
};

template <class TTarget, bool Single>
int CPdfRasterDevice::PaintAlignedImage(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid)
{
    CPdfAlignedImageCursor<TTarget, Single> cursor;
    cursor.target = target;
    cursor.position = 0;
    cursor.column = cursor.row = 0;
    cursor.width = m_pBitmap->width;
    cursor.nx = grid.nx;
    cursor.ny = grid.ny;
    cursor.x0 = steps.x;
    cursor.colX = steps.colX;
    cursor.subX = steps.colX / grid.nx;
    cursor.y0 = steps.y;
    cursor.rowY = steps.rowY;
    cursor.subDownY = steps.rowY / grid.ny;
    cursor.rowsOf = -1;
    void* pColumns;
    int status = PrepareImageColumns(grid.nx, sizeof(size_t), &pColumns, &cursor.first, &cursor.end);
    if (status != PDF_OK)
        return status;
    size_t* pOffsets = static_cast<size_t*>(pColumns);
    for (int64_t c = cursor.first; c < cursor.end; ++c)
        for (int j = 0; j < grid.nx; ++j)
            *pOffsets++ = cursor.OffsetAt(c, j);
    cursor.offsets = static_cast<const size_t*>(pColumns);
    return PaintPath(cursor, 1);
}

template <class TTarget, bool ColumnCache, bool RowCache>
int CPdfRasterDevice::PaintImageVariant(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid)
{
    if (grid.nx == 1 && grid.ny == 1)
        return PaintImageCursor<CPdfImageCursor<TTarget, ColumnCache, RowCache, true>>(target, steps, grid);
    return PaintImageCursor<CPdfImageCursor<TTarget, ColumnCache, RowCache, false>>(target, steps, grid);
}

// One sample per pixel needs no grid walk and no averaging.
template <class TCursor, class TTarget>
int CPdfRasterDevice::PaintImageCursor(const TTarget& target, const CPdfImageSteps& steps, const CPdfImageGrid& grid)
{
    const bool ColumnCache = TCursor::kColumnCache;
    TCursor cursor;
    cursor.target = target;
    cursor.position = 0;
    cursor.column = 0;
    cursor.width = m_pBitmap->width;
    cursor.rowStartX = cursor.x = steps.x;
    cursor.rowStartY = cursor.y = steps.y;
    cursor.steps = steps;
    cursor.nx = grid.nx;
    cursor.ny = grid.ny;
    cursor.subX = steps.colX / grid.nx;
    cursor.subY = steps.colY / grid.nx;
    cursor.subDownX = steps.rowX / grid.ny;
    cursor.subDownY = steps.rowY / grid.ny;
    cursor.columnCache = nullptr;
    cursor.cacheFirst = cursor.cacheEnd = 0;
    for (CPdfImageCacheEntry& e : cursor.rowCache)
        e = CPdfImageCacheEntry{INT32_MIN, 0, 0};
    if (ColumnCache) {
        int status = PrepareImageColumnCache(grid.nx, &cursor.columnCache, &cursor.cacheFirst, &cursor.cacheEnd);
        if (status != PDF_OK)
            return status;
    }
    return PaintPath(cursor, 1);
}

// Readers whose sample costs no more than a cache look-up, so the caches would only add work.
template <class TReader>
struct PdfCheapReader : std::false_type {};
template <int Bits>
struct PdfCheapReader<CPdfPaletteReader<Bits>> : std::true_type {};
template <int Bits>
struct PdfCheapReader<CPdfMaskTableReader<Bits>> : std::true_type {};
template <>
struct PdfCheapReader<CPdfRgbBytesReader> : std::true_type {};
template <>
struct PdfCheapReader<CPdfKeyedReader<CPdfRgbBytesReader>> : std::true_type {};

// One painter over the current path (the image's unit square), the variant chosen by the
// grid's fine flags, the reader's cost and whether the image is axis-aligned; all give the same
// pixels.
template <class TTarget>
int CPdfRasterDevice::PaintImageTarget(const TTarget& target, const CPdfMatrix& N)
{
    CPdfImageSteps steps;
    if (!PdfImageStepsOf(N, &steps))
        return PDF_OK;
    const CPdfImageGrid grid = GetImageSampleGrid(N);
    if constexpr (PdfCheapReader<typename std::decay<decltype(target.reader)>::type>::value) {
        if (steps.colY == 0 && steps.rowX == 0) {
            if (grid.nx == 1 && grid.ny == 1)
                return PaintAlignedImage<TTarget, true>(target, steps, grid);
            return PaintAlignedImage<TTarget, false>(target, steps, grid);
        }
        return PaintImageVariant<TTarget, false, false>(target, steps, grid);
    } else {
        if (grid.bFineX && grid.bFineY)
            return PaintImageVariant<TTarget, true, true>(target, steps, grid);
        if (grid.bFineX)
            return PaintImageVariant<TTarget, true, false>(target, steps, grid);
        if (grid.bFineY)
            return PaintImageVariant<TTarget, false, true>(target, steps, grid);
        return PaintImageVariant<TTarget, false, false>(target, steps, grid);
    }
}

template <class TImage>
CPdfImageRows PdfImageRowsOf(const TImage* p)
{
    return CPdfImageRows{p->m_pData, p->m_nRowSize, p->m_nWidth, p->m_nHeight};
}

// Colour images composite through the state; the plain opaque state stores full pixels.
template <class TReader>
CPdfColorTarget<TReader> PdfColorTargetOf(CPdfRasterDevice* pDevice, const TReader& reader)
{
    const CPdfGraphicsState* s = pDevice->m_pState;
    return CPdfColorTarget<TReader>{reader,
                                    pDevice,
                                    pDevice->m_pBitmap->pixels,
                                    s->GetClipMask(),
                                    s->GetSoftMask(),
                                    s->m_nFillAlpha,
                                    pDevice->IsPlainState() && s->m_nFillAlpha == 255,
                                    pDevice->IsNormalState()};
}

template <class TReader>
int CPdfRasterDevice::PaintImage(const TReader& reader, const CPdfMatrix& N)
{
    return PaintImageTarget(PdfColorTargetOf(this, reader), N);
}

// The colour reader of an image record, one per storage layout, handed to paint. With Keyed
// each reader answers 0 for a sample whose stored values all lie in the colour-key ranges,
// before any colour conversion; a pixel source applies the ranges it was given itself.
template <bool Keyed, class TImage, class TPaint>
int PdfWithColorReader(TImage* pImage, TPaint paint)
{
    if (pImage->m_pJPXFilter)
        return paint(CPdfPixelSourceReader<typename std::remove_reference<decltype(*pImage->m_pJPXFilter)>::type>{
            pImage->m_pJPXFilter});
    const int32_t (*keys)[2] = nullptr;
    if (Keyed)
        keys = PdfColorKeyRanges(pImage);
    auto convert = [&](const auto& reader) {
        if constexpr (Keyed)
            return paint(CPdfKeyedReader<typename std::decay<decltype(reader)>::type>{reader, keys});
        else
            return paint(reader);
    };
    const CPdfImageRows rows = PdfImageRowsOf(pImage);
    CPdfColorSpace* pSpace = pImage->m_pColorSpace;
    const int n = pImage->m_nComponents;
    const int32_t* pTable = pImage->m_pDecodeTable;
    switch (pImage->m_nBitsPerComponent) {
    case 1:
        return n == 1 ? paint(PdfPaletteOf<1>(rows, pTable, pSpace, keys)) : convert(CPdfPackedReader<1>{rows, n, pTable, pSpace});
    case 2:
        return n == 1 ? paint(PdfPaletteOf<2>(rows, pTable, pSpace, keys)) : convert(CPdfPackedReader<2>{rows, n, pTable, pSpace});
    case 4:
        return n == 1 ? paint(PdfPaletteOf<4>(rows, pTable, pSpace, keys)) : convert(CPdfPackedReader<4>{rows, n, pTable, pSpace});
    case 8:
        if (n == 1)
            return paint(PdfPaletteOf<8>(rows, pTable, pSpace, keys));
        if (PdfIsPlainRgb(pSpace, n, pTable))
            return convert(CPdfRgbBytesReader{rows});
        return convert(CPdfPackedReader<8>{rows, n, pTable, pSpace});
    case 16:
        return convert(CPdf16BitReader{rows, n, pImage->m_pDecodeRanges, pSpace});
    default:
        return PDF_ERR_INVALID;
    }
}

template <class TImage>
int CPdfRasterDevice::DrawPlainImage(TImage* pImage, const CPdfMatrix& N)
{
    return PdfWithColorReader<false>(pImage, [&](const auto& reader) { return PaintImage(reader, N); });
}

// Images with colour-key ranges belong to the colour-keyed family; the rest are plain.
template <class TImage>
int CPdfRasterDevice::DrawSampledImage(TImage* pImage, const CPdfMatrix& N)
{
    if (PdfColorKeyRanges(pImage))
        return DrawColorKeyedImage(pImage, N);
    return DrawPlainImage(pImage, N);
}

// The mask values of a stencil or soft-mask image, one reader per layout.
template <class TImage, class TPaint>
int PdfWithMaskReader(TImage* pImage, TPaint paint)
{
    if (pImage->m_pJPXFilter)
        return paint(CPdfMaskSourceReader<typename std::remove_reference<decltype(*pImage->m_pJPXFilter)>::type>{
            pImage->m_pJPXFilter});
    const CPdfImageRows rows = PdfImageRowsOf(pImage);
    auto table = [&](auto reader) {
        for (unsigned s = 0; s < sizeof(reader.values) / sizeof(reader.values[0]); ++s) {
            const int32_t v = pImage->m_pDecodeTable[s];
            reader.values[s] = static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        reader.rows = rows;
        return paint(reader);
    };
    switch (pImage->m_nBitsPerComponent) {
    case 1:
        return table(CPdfMaskTableReader<1>{});
    case 2:
        return table(CPdfMaskTableReader<2>{});
    case 4:
        return table(CPdfMaskTableReader<4>{});
    case 8:
        return table(CPdfMaskTableReader<8>{});
    case 16:
        return paint(CPdfMask16Reader{rows, {pImage->m_pDecodeRanges[0][0], pImage->m_pDecodeRanges[0][1]}});
    default:
        return PDF_ERR_INVALID;
    }
}

template <class TImage>
int CPdfRasterDevice::ClipToImageMask(TImage* pImage, const CPdfMatrix& N)
{
    CPdfGraphicsState* s = m_pState;
    if (s->EnsureClipMask() != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    unsigned char* pClip = s->m_pClipMask;
    return PdfWithMaskReader(pImage, [&](const auto& reader) {
        return PaintImageTarget(CPdfClipTarget<typename std::decay<decltype(reader)>::type>{reader, pClip}, N);
    });
}

template <class TImage>
int CPdfRasterDevice::PaintSoftMaskImage(TImage* pImage, const CPdfMatrix& N)
{
    CPdfGraphicsState* s = m_pState;
    // A new mask is 0 outside the image, where nothing drawn through it can show: the clip box
    // narrows to the image, and the mask is held for that box only.
    if (!s->m_pSoftMask)
        NarrowClipToPath();
    if (s->AllocSoftMaskInBox() != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    unsigned char* pSoft = s->GetSoftMask();
    const unsigned char* pClip = s->GetClipMask();
    return PdfWithMaskReader(pImage, [&](const auto& reader) {
        return PaintImageTarget(
            CPdfSoftMaskTarget<typename std::decay<decltype(reader)>::type>{reader, pSoft, pClip}, N);
    });
}

template <class TImage>
int CPdfRasterDevice::DrawSoftMaskImage(TImage* pMask)
{
    CPdfMatrix N;
    CPdfImageSteps steps;
    if (!HasPixels())
        return PDF_OK;
    if (!PdfImageDrawable(pMask))
        return PDF_ERR_INVALID;
    if (!PdfImageWalk(m_pState->m_CTM, pMask->m_nWidth, pMask->m_nHeight, &N, &steps))
        return PDF_OK;
    CPdfUnitSquarePath square(this);
    int status = square.Status();
    if (status == PDF_OK)
        status = pMask->m_bImageMask ? ClipToImageMask(pMask, N) : PaintSoftMaskImage(pMask, N);
    return status;
}

template <class TImage>
int CPdfRasterDevice::DrawImage(TImage* pImage)
{
    CPdfMatrix N;
    CPdfImageSteps steps;
    if (!HasPixels())
        return PDF_OK;
    if (!PdfImageDrawable(pImage))
        return PDF_ERR_INVALID;
    if (!PdfImageWalk(m_pState->m_CTM, pImage->m_nWidth, pImage->m_nHeight, &N, &steps))
        return PDF_OK;
    CPdfUnitSquarePath square(this);
    int status = square.Status();
    if (status != PDF_OK)
        return status;
    if (!pImage->m_bImageMask)
        return DrawSampledImage(pImage, N);
    const CPdfGraphicsState* s = m_pState;
    CPdfColorSpace* pSpace = s->GetFillColorSpace();
    if (!pSpace->IsPattern() && s->m_pBitmapBlend == PdfBlendNormal && !s->GetSoftMask() && !m_bGroupRules) {
        const uint32_t nColor = pSpace->GetARGB() & 0xFFFFFFu;
        return PdfWithMaskReader(pImage, [&](const auto& reader) {
            return PaintImageTarget(CPdfStencilTarget<typename std::decay<decltype(reader)>::type>{
                                        reader, m_pBitmap->pixels, s->GetClipMask(), nColor, s->m_nFillAlpha, {}},
                                    N);
        });
    }
    // Otherwise the stencil narrows a pushed copy of the clip, which the fill then paints through.
    status = SaveState();
    if (status != PDF_OK)
        return status;
    NarrowClipToPath();
    status = ClipToImageMask(pImage, N);
    if (status == PDF_OK)
        status = Fill(1);
    RestoreState();
    return status;
}

// The colour-keyed family, which DrawSampledImage hands images with colour keys to.
#include "raster/PdfImageSampler.h"

#endif

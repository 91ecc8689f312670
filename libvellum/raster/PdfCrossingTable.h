#ifndef VELLUM_RASTER_PDFCROSSINGTABLE_H
#define VELLUM_RASTER_PDFCROSSINGTABLE_H

#include "core/PdfGeometry.h"
#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

// Device fixed point: x in 1/256 pixel, y in 1/256 pixel whose >> 5 is the sub-scanline
// (eight per pixel row, sampled at 32 i + 31). Vertices are even and sample lines odd, so no
// vertex lies on a sample line. int() truncates toward zero; out-of-range values saturate and
// NaN gives 0.
inline int64_t PdfToFixed(float v)
{
    float f = v * 256.0f;
    if (!(f == f))
        return 0;
    if (f >= 4.0e18f)
        return INT64_C(4000000000000000000);
    if (f <= -4.0e18f)
        return -INT64_C(4000000000000000000);
    return static_cast<int64_t>(f) & ~INT64_C(1);
}

// int(v) saturated to the 32-bit range; NaN gives 0.
inline int32_t PdfSaturateInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// (a x + c y + e, b x + d y + f) in single precision.
inline CPdfPoint PdfTransform(const CPdfMatrix& m, float x, float y)
{
    return CPdfPoint{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// Where a path's edges cross the sample lines of the sub-scanlines being painted. A painter
// flattens the path once into an edge list (BeginPath, AddLine, AddCurve, AddEdge), then fills
// the table one band of rows at a time, so only one band's crossings are held at once.
//
// A crossing is one word, X x 2 + direction: X in 1/256 pixel, direction 1 for an edge running
// upwards in device space. Sorted as signed words, crossings order by X, the downward one first
// at equal X. X is clamped to the clip columns widened by 2/256 pixel: every span inside the
// clip box stays as it is, and the words stay 32-bit.
class CPdfCrossingTable {
public:
    struct SRow {
        int32_t* pEntries;
        int nCount;
        int nCapacity;
    };

    CPdfCrossingTable() = default;
    CPdfCrossingTable(const CPdfCrossingTable&) = delete;
    CPdfCrossingTable& operator=(const CPdfCrossingTable&) = delete;
    ~CPdfCrossingTable();

    // A new edge list for a path painted over sub-scanlines [nFirst, nLast) and the clip
    // columns [nClipX0, nClipX1) in 1/256 pixel.
    void BeginPath(int nFirst, int nLast, int nClipX0, int nClipX1);
    // One edge in fixed point (even values); horizontal edges and edges outside the painted
    // sub-scanlines add nothing. -1000.
    int AddEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    // One edge in device pixels. Edges reaching beyond +-2^22 pixels are first cut, in double,
    // to the painted box widened by a pixel (parts left or right of it run along its sides),
    // which keeps the crossing arithmetic exact in 64 bits.
    int AddLine(CPdfPoint p0, CPdfPoint p1);
    // A cubic Bezier in device pixels, split at its midpoint until its control polygon is
    // within 1.5 pixels of flat. Pieces whose control points all lie above or below the
    // painted rows are dropped; pieces wholly left or right of the clip box become their
    // chord, which leaves the winding inside the box as it is.
    int AddCurve(const CPdfPoint* p);

    // Fills the rows of sub-scanlines [nFirst, nLast) with the sorted crossings of the edge
    // list; bands of one path follow each other downwards. -1000.
    int FillBand(int nFirst, int nLast);
    // Rows for sub-scanlines [nFirst, nLast), all empty (their capacity is kept). -1000.
    int Reset(int nFirst, int nLast);
    void Sort();

    int First() const { return m_nFirst; }
    int RowCount() const { return m_nRowCount; }
    const SRow& Row(int i) const { return m_pRows[i]; }
    size_t EdgeCount() const { return m_edges.Size(); }
    // Crossing entries allocated over all rows: what one band at a time costs.
    size_t EntryCapacity() const;

private:
    struct SEdge {
        int64_t xt, yt, xb, yb;  // top and bottom ends
        int32_t nTop;            // first sub-scanline crossed
        int32_t nBottom;         // one past the last
        int32_t nDirection;
    };

    int AddCurvePiece(const CPdfPoint* p, int nDepth);
    int AddCutLine(double x0, double y0, double x1, double y1);
    int AddCrossings(const SEdge& edge, int nFirst, int nLast);
    int Append(SRow& row, int32_t nEntry);

    SRow* m_pRows = nullptr;
    int m_nRowCount = 0;
    int m_nRowCapacity = 0;
    int m_nFirst = 0;
    int m_nLast = 0;

    // The path being painted.
    int m_nPathFirst = 0;
    int m_nPathLast = 0;
    int m_nClipX0 = 0;
    int m_nClipX1 = 0;
    CPdfVector<SEdge, 256> m_edges;
    bool m_bEdgesSorted = false;
    unsigned m_nNextEdge = 0;
    CPdfVector<unsigned, 64> m_active;
};

#endif

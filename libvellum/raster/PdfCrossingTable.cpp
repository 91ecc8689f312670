/*
 * Turns a path's lines and curves into sorted lists of X crossings, one list per sub-scanline.
 * BeginPath starts an edge list, and AddLine and AddCurve reduce their input to fixed-point edges
 * that all pass through AddEdge. FillBand then sorts the edges by first row, keeps an active list
 * of those reaching the band, and writes their crossings into rows that Reset has emptied. The
 * sorted edges, the cursor into them and the active list carry over from band to band, so the
 * bands of a path must be requested from top to bottom.
 */
#include "raster/PdfCrossingTable.h"

#include "core/PdfErrors.h"

#include <algorithm>
#include <math.h>
#include <stdlib.h>

namespace {

// Beyond this many pixels an edge is cut before it becomes fixed point.
const float kExactPixels = 4194304.0f;  // 2^22
// AddEdge's own bound: differences of such values and their products stay within 128 bits.
const int64_t kMaxFixed = INT64_C(1) << 52;
// Halvings of a curve piece: enough to bring any finite float extent below a pixel.
const int kMaxCurveDepth = 160;

int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so an inexact quotient of mixed signs is lowered by one:
    // -7 / 2 gives -3 here and becomes -4.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// floor(a x b / c) for c > 0, and the non-negative remainder.
int64_t MulDivFloor(int64_t a, int64_t b, int64_t c, int64_t* pRemainder)
{
    // Factors below 2^31 in size have a product below 2^62, so the common case avoids the slower
    // 128-bit division.
    const int64_t kSmall = INT64_C(1) << 31;
    if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall) {
        int64_t n = a * b;
        int64_t q = FloorDiv(n, c);
        *pRemainder = n - q * c;
        return q;
    }
    __int128 n = static_cast<__int128>(a) * b;
    __int128 q = n / c;
    if (n % c != 0 && n < 0)
        --q;
    *pRemainder = static_cast<int64_t>(n - q * c);
    return static_cast<int64_t>(q);
}

int64_t FixedFromDouble(double v)
{
    // Truncates and then clears the low bit, as PdfToFixed does: 0.02 pixel is 5.12, then 5, then
    // 4. It does not saturate, so the caller has to bound the value first.
    return static_cast<int64_t>(v * 256.0) & ~INT64_C(1);
}

bool Exact(const CPdfPoint& p)
{
    // 2^22 pixels are 2^30 in fixed point, so the difference of two such coordinates is at most
    // 2^31.
    return fabsf(p.x) <= kExactPixels && fabsf(p.y) <= kExactPixels;
}

// Halves first, so points near the float limit do not overflow.
CPdfPoint Mid(const CPdfPoint& a, const CPdfPoint& b)
{
    return CPdfPoint{a.x * 0.5f + b.x * 0.5f, a.y * 0.5f + b.y * 0.5f};
}

// How far the control polygon is from straight, in double so that it cannot overflow.
double Bend(const CPdfPoint* p)
{
    return fabs(static_cast<double>(p[0].x) + p[2].x - 2.0 * p[1].x) +
           fabs(static_cast<double>(p[0].y) + p[2].y - 2.0 * p[1].y) +
           fabs(static_cast<double>(p[1].x) + p[3].x - 2.0 * p[2].x) +
           fabs(static_cast<double>(p[1].y) + p[3].y - 2.0 * p[2].y);
}

}  // namespace

CPdfCrossingTable::~CPdfCrossingTable()
{
    // Runs over the capacity, not the current count, because rows beyond the present band still
    // own their buffers.
    for (int i = 0; i < m_nRowCapacity; ++i)
        free(m_pRows[i].pEntries);
    free(m_pRows);
}

void CPdfCrossingTable::BeginPath(int nFirst, int nLast, int nClipX0, int nClipX1)
{
    m_nPathFirst = nFirst;
    m_nPathLast = nLast;
    m_nClipX0 = nClipX0;
    m_nClipX1 = nClipX1;
    m_edges.Clear();
    // Clearing this flag also makes the next FillBand rewind the cursor and empty the active list,
    // whose indices belong to the previous path.
    m_bEdgesSorted = false;
}

int CPdfCrossingTable::AddEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    if (x0 < -kMaxFixed || x0 > kMaxFixed || y0 < -kMaxFixed || y0 > kMaxFixed || x1 < -kMaxFixed ||
        x1 > kMaxFixed || y1 < -kMaxFixed || y1 > kMaxFixed)
        return PDF_OK;
    SEdge edge;
    // Ends are stored top first, so the original direction has to be kept separately for the
    // winding.
    edge.nDirection = y1 < y0 ? 1 : 0;
    if (edge.nDirection) {
        edge.xt = x1, edge.yt = y1, edge.xb = x0, edge.yb = y0;
    } else {
        edge.xt = x0, edge.yt = y0, edge.xb = x1, edge.yb = y1;
    }
    // Row i is sampled at 32 i + 31, so an edge from yt to yb crosses exactly the rows yt >> 5 up
    // to, but not including, yb >> 5. From 10 to 70 these are rows 0 and 1, sampled at 31 and 63.
    int64_t it = edge.yt >> 5, ib = edge.yb >> 5;
    if (it == ib || it >= m_nPathLast || ib <= m_nPathFirst)
        return PDF_OK;
    // Only the row range is cut; the ends stay whole, so X is still computed on the true line.
    edge.nTop = static_cast<int32_t>(std::max<int64_t>(it, m_nPathFirst));
    edge.nBottom = static_cast<int32_t>(std::min<int64_t>(ib, m_nPathLast));
    m_bEdgesSorted = false;
    return m_edges.Append(edge);
}

int CPdfCrossingTable::AddLine(CPdfPoint p0, CPdfPoint p1)
{
    if (!isfinite(p0.x) || !isfinite(p0.y) || !isfinite(p1.x) || !isfinite(p1.y))
        return PDF_OK;
    if (Exact(p0) && Exact(p1))
        return AddEdge(PdfToFixed(p0.x), PdfToFixed(p0.y), PdfToFixed(p1.x), PdfToFixed(p1.y));
    return AddCutLine(p0.x, p0.y, p1.x, p1.y);
}

int CPdfCrossingTable::AddCutLine(double x0, double y0, double x1, double y1)
{
    const double wx0 = m_nClipX0 / 256.0 - 1, wx1 = m_nClipX1 / 256.0 + 1;
    const double wy0 = m_nPathFirst / 8.0 - 1, wy1 = m_nPathLast / 8.0 + 1;
    const bool bUp = y1 < y0;
    if (bUp) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Equal heights must leave here, since the slope below divides by their difference.
    if (y0 == y1 || y1 < wy0 || y0 > wy1)
        return PDF_OK;
    // Ends moved onto the window's top and bottom: only those rows can take crossings. The
    // positions are taken from the ends themselves, never from a parameter, which far-away
    // ends would round away.
    const double slope = (x1 - x0) / (y1 - y0);
    if (y0 < wy0) {
        x0 += (wy0 - y0) * slope;
        y0 = wy0;
    }
    if (y1 > wy1) {
        x1 -= (y1 - wy1) * slope;
        y1 = wy1;
    }
    // Pieces split where the line crosses the sides; outside ones run along the sides.
    double px[4] = {x0}, py[4] = {y0};
    int n = 1;
    for (double wx : {wx0, wx1}) {
        // The product is negative only when the ends lie strictly on opposite sides, so an end on
        // the side itself causes no split and no division by zero.
        if ((x0 - wx) * (x1 - wx) < 0) {
            double y = y0 + (wx - x0) / (x1 - x0) * (y1 - y0);
            px[n] = wx;
            py[n++] = std::min(std::max(y, y0), y1);
        }
    }
    // A line running right to left meets the right side first, so its two split points are put
    // back into top-to-bottom order.
    if (n == 3 && py[2] < py[1]) {
        std::swap(px[1], px[2]);
        std::swap(py[1], py[2]);
    }
    px[n] = x1;
    py[n++] = y1;
    for (int i = 0; i + 1 < n; ++i) {
        // Clamping X turns an outside piece into a vertical run along the side, which keeps its
        // winding. Neighbouring pieces convert the same py value, so no row is lost or counted
        // twice between them.
        int64_t xa = FixedFromDouble(std::min(std::max(px[i], wx0), wx1)), ya = FixedFromDouble(py[i]);
        int64_t xb = FixedFromDouble(std::min(std::max(px[i + 1], wx0), wx1)), yb = FixedFromDouble(py[i + 1]);
        int status = bUp ? AddEdge(xb, yb, xa, ya) : AddEdge(xa, ya, xb, yb);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfCrossingTable::AddCurve(const CPdfPoint* p)
{
    for (int i = 0; i < 4; ++i)
        if (!isfinite(p[i].x) || !isfinite(p[i].y))
            return PDF_OK;
    return AddCurvePiece(p, 0);
}

int CPdfCrossingTable::AddCurvePiece(const CPdfPoint* p, int nDepth)
{
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    // A Bezier curve stays within the bounds of its control points, so this is the row test of
    // AddEdge applied to the whole piece at once.
    if ((PdfToFixed(maxY) >> 5) <= m_nPathFirst || (PdfToFixed(minY) >> 5) >= m_nPathLast)
        return PDF_OK;
    if (maxX < m_nClipX0 / 256.0f - 1 || minX > m_nClipX1 / 256.0f + 1)
        return AddLine(p[0], p[3]);
    // Evenly spaced points on a line have a bend of 0, while heights 0, 3, 3, 0 give 3 + 3 = 6 and
    // are split again.
    if (Bend(p) < 1.5 || nDepth >= kMaxCurveDepth)
        return AddLine(p[0], p[3]);
    CPdfPoint ab = Mid(p[0], p[1]), bc = Mid(p[1], p[2]), cd = Mid(p[2], p[3]);
    CPdfPoint abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
    // Both halves share the point m exactly, so the flattened outline has no gap.
    const CPdfPoint first[4] = {p[0], ab, abc, m};
    const CPdfPoint second[4] = {m, bcd, cd, p[3]};
    int status = AddCurvePiece(first, nDepth + 1);
    return status != PDF_OK ? status : AddCurvePiece(second, nDepth + 1);
}

int CPdfCrossingTable::Reset(int nFirst, int nLast)
{
    int nCount = nLast > nFirst ? nLast - nFirst : 0;
    if (nCount > m_nRowCapacity) {
        SRow* pRows = static_cast<SRow*>(realloc(m_pRows, sizeof(SRow) * static_cast<size_t>(nCount)));
        // A failed realloc leaves the old array valid and still owned by m_pRows.
        if (!pRows)
            return PDF_ERR_NO_MEMORY;
        for (int i = m_nRowCapacity; i < nCount; ++i)
            pRows[i] = SRow{nullptr, 0, 0};
        m_pRows = pRows;
        m_nRowCapacity = nCount;
    }
    for (int i = 0; i < nCount; ++i)
        m_pRows[i].nCount = 0;
    m_nRowCount = nCount;
    m_nFirst = nFirst;
    m_nLast = nFirst + nCount;
    return PDF_OK;
}

int CPdfCrossingTable::Append(SRow& row, int32_t nEntry)
{
    if (row.nCount == row.nCapacity) {
        // Capacities double from 8, so 2^30 is the largest reached and the int cannot overflow.
        if (row.nCapacity > (1 << 29))
            return PDF_ERR_NO_MEMORY;
        int nCapacity = row.nCapacity ? row.nCapacity * 2 : 8;
        int32_t* p = static_cast<int32_t*>(realloc(row.pEntries, sizeof(int32_t) * static_cast<size_t>(nCapacity)));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        row.pEntries = p;
        row.nCapacity = nCapacity;
    }
    row.pEntries[row.nCount++] = nEntry;
    return PDF_OK;
}

int CPdfCrossingTable::AddCrossings(const SEdge& e, int nFirst, int nLast)
{
    int i0 = std::max(e.nTop, nFirst), i1 = std::min(e.nBottom, nLast);
    if (i0 >= i1)
        return PDF_OK;
    // AddEdge admits only edges that span a row, so dy is positive as MulDivFloor requires.
    const int64_t dx = e.xb - e.xt, dy = e.yb - e.yt;
    const int64_t lo = static_cast<int64_t>(m_nClipX0) - 2, hi = static_cast<int64_t>(m_nClipX1) + 2;
    // X at the first sample line by the closed formula, then the same values stepwise.
    int64_t rem;
    // With dx = 20, dy = 96 and yt = 0, row 0 gets 620 / 96 = 6, remainder 44, and the step is 6,
    // remainder 64. Row 1 reaches 12 with remainder 108, which carries to 13, remainder 12, the
    // same as 63 x 20 / 96.
    int64_t x = e.xt + MulDivFloor(32 * static_cast<int64_t>(i0) + 31 - e.yt, dx, dy, &rem);
    int64_t stepRem;
    int64_t step = MulDivFloor(32, dx, dy, &stepRem);
    for (int i = i0; i < i1; ++i) {
        // Only the stored value is clamped; x itself runs on unclamped, so an edge entering the
        // clip box later is still exact.
        int64_t clamped = x < lo ? lo : (x > hi ? hi : x);
        int status = Append(m_pRows[i - m_nFirst], static_cast<int32_t>(clamped * 2 + e.nDirection));
        if (status != PDF_OK)
            return status;
        x += step;
        rem += stepRem;
        if (rem >= dy) {
            ++x;
            rem -= dy;
        }
    }
    return PDF_OK;
}

int CPdfCrossingTable::FillBand(int nFirst, int nLast)
{
    int status = Reset(nFirst, nLast);
    if (status != PDF_OK)
        return status;
    // Sorting moves edges, which would invalidate the indices in the active list, so cursor and
    // list start over with it.
    if (!m_bEdgesSorted) {
        std::sort(m_edges.Data(), m_edges.Data() + m_edges.Size(),
                  [](const SEdge& a, const SEdge& b) { return a.nTop < b.nTop; });
        m_bEdgesSorted = true;
        m_nNextEdge = 0;
        m_active.Clear();
    }
    // Edges that ended above the band leave; edges that start in it join.
    unsigned nKept = 0;
    for (unsigned i = 0; i < m_active.Size(); ++i)
        if (m_edges[m_active[i]].nBottom > nFirst)
            m_active[nKept++] = m_active[i];
    m_active.SetSize(nKept);
    // The cursor only moves forward and stops at the first edge starting below the band. Edges
    // that ended above the band are passed over without joining.
    for (; m_nNextEdge < m_edges.Size() && m_edges[m_nNextEdge].nTop < nLast; ++m_nNextEdge) {
        if (m_edges[m_nNextEdge].nBottom > nFirst) {
            status = m_active.Append(m_nNextEdge);
            if (status != PDF_OK)
                return status;
        }
    }
    for (unsigned i = 0; i < m_active.Size(); ++i) {
        status = AddCrossings(m_edges[m_active[i]], nFirst, nLast);
        if (status != PDF_OK)
            return status;
    }
    Sort();
    return PDF_OK;
}

size_t CPdfCrossingTable::EntryCapacity() const
{
    size_t n = 0;
    // Counts rows outside the current band too, since they keep their memory.
    for (int i = 0; i < m_nRowCapacity; ++i)
        n += static_cast<size_t>(m_pRows[i].nCapacity);
    return n;
}

void CPdfCrossingTable::Sort()
{
    for (int r = 0; r < m_nRowCount; ++r) {
        int32_t* p = m_pRows[r].pEntries;
        int n = m_pRows[r].nCount;
        // Short rows use the insertion sort below, which avoids the overhead of a general sort.
        if (n > 16) {
            std::sort(p, p + n);
            continue;
        }
        for (int i = 1; i < n; ++i) {
            int32_t v = p[i];
            int j = i;
            for (; j > 0 && p[j - 1] > v; --j)
                p[j] = p[j - 1];
            p[j] = v;
        }
    }
}

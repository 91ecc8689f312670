/*
 * Paints a mesh of bicubic patches decoded from bit-packed stream data. Load reads the bit widths
 * and ranges and creates a buffer, PutData fills it, and Draw decodes it from the start on each
 * call. BuildPatch keeps the current patch in m_points and m_colors, from which the next one may
 * borrow an edge, so patches must be decoded in stream order. GetPatchSize then picks the number
 * of cells and FillPatch turns them into triangles. Everything goes into a zeroed private bitmap,
 * which Draw composites onto the device at the end.
 */
#include "graphics/PdfTensorProductShading.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfFunction.h"
#include "graphics/PdfRenderBudget.h"
#include "raster/PdfRasterDevice.h"

#include <initializer_list>
#include <utility>
#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

bool IsOneOf(int n, std::initializer_list<int> values)
{
    for (int v : values)
        if (n == v)
            return true;
    return false;
}

// Where the 16 points of a patch go in the data, as indices 4 i + j of p(i, j).
const int kPointOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};
// Colour slots: c00, c03, c30, c33.
enum { k00 = 0, k03 = 1, k30 = 2, k33 = 3 };

// Device coordinates far outside any bitmap are brought in, so that sizes stay finite.
double ClampCoordinate(double v)
{
    const double kLimit = 16777216.0;
    // Written as a negated test so that NaN, which fails every comparison, ends up at -kLimit
    // instead of passing through.
    if (!(v > -kLimit))
        return -kLimit;
    return v < kLimit ? v : kLimit;
}

double Bernstein(int i, double t)
{
    // The four weights sum to 1, and at t = 0 or t = 1 a single one is 1 and the others are 0, so
    // a curve starts and ends exactly on its outer control points.
    const double s = 1 - t;
    switch (i) {
    case 0:
        return s * s * s;
    case 1:
        return 3 * t * s * s;
    case 2:
        return 3 * t * t * s;
    default:
        return t * t * t;
    }
}

// The x where the edge from a to b crosses the row centre yc; the endpoints are ordered the same
// way for both triangles that share the edge, so that they agree to the bit.
double EdgeX(double ax, double ay, double bx, double by, double yc)
{
    if (by < ay || (by == ay && bx < ax)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    return ax + (yc - ay) * (bx - ax) / (by - ay);
}

// Widens [*pLo, *pHi] by the x extent of the edge from a to b within the rows y0 .. y1.
void AddBandExtent(double ax, double ay, double bx, double by, double y0, double y1, double* pLo, double* pHi)
{
    if ((ay < y0 && by < y0) || (ay > y1 && by > y1))
        return;
    double xs[2] = {ax, bx};
    if (ay != by) {
        const double top = ay < by ? ay : by, bottom = ay < by ? by : ay;
        const double ya = top > y0 ? top : y0, yb = bottom < y1 ? bottom : y1;
        // The edge is cut to the row before its x is taken. From (0, 0) to (10, 4) in the row 1 ..
        // 2, the cut ends are y = 1 and y = 2, giving x = 2.5 and x = 5.
        xs[0] = ax + (ya - ay) * (bx - ax) / (by - ay);
        xs[1] = ax + (yb - ay) * (bx - ax) / (by - ay);
    }
    for (double x : xs) {
        *pLo = x < *pLo ? x : *pLo;
        *pHi = x > *pHi ? x : *pHi;
    }
}

} // namespace

CPdfTensorProductShading::~CPdfTensorProductShading()
{
    DeleteFunctions(&m_functions);
    delete m_pData;
}

int CPdfTensorProductShading::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    int status = CPdfShading::Load(pDocument, pDict);
    if (status == PDF_OK)
        status = pDict->GetInteger("BitsPerCoordinate", &m_nBitsPerCoordinate);
    if (status == PDF_OK)
        status = pDict->GetInteger("BitsPerComponent", &m_nBitsPerComponent);
    if (status == PDF_OK)
        status = pDict->GetInteger("BitsPerFlag", &m_nBitsPerFlag);
    if (status != PDF_OK)
        return status;
    if (!IsOneOf(m_nBitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32}) ||
        !IsOneOf(m_nBitsPerComponent, {1, 2, 4, 8, 12, 16}) || !IsOneOf(m_nBitsPerFlag, {2, 4, 8}))
        return PDF_ERR_INVALID;
    if (pDict->Find("Function")) {
        status = LoadFunctions(pDocument, pDict, &m_functions);
        if (status != PDF_OK)
            return status;
    }
    const int nComponents = m_pColorSpace->GetComponentCount();
    // With functions a corner carries one parameter t, otherwise one value per colour component.
    // Decode has to match: two pairs for x and y, then one per value, so three components need 4 +
    // 6 = 10 numbers.
    m_nColorValues = m_functions.Size() ? 1 : nComponents;
    CPdfArray* pDecode = nullptr;
    status = pDict->GetArray("Decode", &pDecode);
    if (status != PDF_OK)
        return status;
    if (m_nColorValues < 1 || m_nColorValues > kMaxColorValues ||
        pDecode->Size() != 4 + 2 * static_cast<unsigned>(m_nColorValues))
        return PDF_ERR_INVALID;
    float v[4];
    for (unsigned i = 0; i < 4; ++i) {
        status = pDecode->GetReal(i, &v[i]);
        if (status != PDF_OK)
            return status;
    }
    m_fXMin = v[0];
    m_fXMax = v[1];
    m_fYMin = v[2];
    m_fYMax = v[3];
    status = m_colorRanges.Reserve(2 * static_cast<unsigned>(m_nColorValues));
    if (status != PDF_OK)
        return status;
    for (unsigned i = 4; i < pDecode->Size(); ++i) {
        float r = 0;
        status = pDecode->GetReal(i, &r);
        if (status != PDF_OK)
            return status;
        m_colorRanges.Append(r);
    }
    m_pData = new (std::nothrow) CPdfBufferedStream(pDocument);
    if (!m_pData)
        return PDF_ERR_NO_MEMORY;
    m_nMemoryBudget = pDocument ? pDocument->GetMemoryBudget() : 0;
    return PDF_OK;
}

int CPdfTensorProductShading::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_pData ? m_pData->OnDecodedData(pData, nLength, bLast) : PDF_ERR_INVALID;
}

bool CPdfTensorProductShading::SBitReader::Read(int nBits, uint32_t* pValue, bool* pPartial)
{
    const uint64_t nTotal = static_cast<uint64_t>(length) * 8;
    // A value is read whole or not at all. When too few bits are left, the position moves to the
    // end, so later reads fail too, and *pPartial is true only if some bits remained. It is left
    // alone on success.
    if (position + static_cast<uint64_t>(nBits) > nTotal) {
        *pPartial = position < nTotal;
        position = nTotal;
        return false;
    }
    uint32_t value = 0;
    for (int nLeft = nBits; nLeft > 0;) {
        const unsigned char byte = data[position >> 3];
        const int nOffset = static_cast<int>(position & 7);
        const int nTake = 8 - nOffset < nLeft ? 8 - nOffset : nLeft;
        const unsigned bits = (byte >> (8 - nOffset - nTake)) & ((1u << nTake) - 1);
        value = static_cast<uint32_t>((static_cast<uint64_t>(value) << nTake) | bits);
        nLeft -= nTake;
        position += static_cast<uint64_t>(nTake);
    }
    *pValue = value;
    return true;
}

void CPdfTensorProductShading::GetVertexColor(const uint32_t* pRaw, unsigned char* pRgb)
{
    const double nMax = static_cast<double>((uint64_t(1) << m_nBitsPerComponent) - 1);
    uint32_t nColor = 0;
    bool bOk = true;
    if (m_functions.Size()) {
        const float t = static_cast<float>(m_colorRanges[0] + pRaw[0] * (m_colorRanges[1] - m_colorRanges[0]) / nMax);
        bOk = EvaluateColor(m_functions, &t, 1, true, &nColor);
    } else {
        for (int k = 0; k < m_nColorValues && bOk; ++k) {
            const double lo = m_colorRanges[2 * k], hi = m_colorRanges[2 * k + 1];
            bOk = m_pColorSpace->SetComponent(k, static_cast<float>(lo + pRaw[k] * (hi - lo) / nMax)) == PDF_OK;
        }
        if (bOk)
            nColor = m_pColorSpace->GetARGB();
    }
    if (!bOk)
        nColor = 0;
    pRgb[0] = static_cast<unsigned char>(nColor >> 16);
    pRgb[1] = static_cast<unsigned char>(nColor >> 8);
    pRgb[2] = static_cast<unsigned char>(nColor);
}

int CPdfTensorProductShading::BuildPatch(SBitReader* pReader)
{
    bool bPartial = false;
    uint32_t nFlag = 0;
    // Only here may the data end normally: with no bits left, -1 tells DrawPatches to stop without
    // an error. Leftover bits too few for a flag, or an end anywhere later in the patch, are
    // errors.
    if (!pReader->Read(m_nBitsPerFlag, &nFlag, &bPartial))
        return bPartial ? PDF_ERR_INVALID : -1;
    // Flags stored in 4 or 8 bits count by their low two bits, so 5 acts as 1. Zero starts a
    // free-standing patch; 1 to 3 name the edge of the previous patch to continue from and leave
    // 12 points and 2 colours to read.
    nFlag &= 3;
    const int nPoints = nFlag == 0 ? 16 : 12;
    const int nCorners = nFlag == 0 ? 4 : 2;
    const double nCoordMax = static_cast<double>((uint64_t(1) << m_nBitsPerCoordinate) - 1);
    SPoint read[16];
    for (int i = 0; i < nPoints; ++i) {
        uint32_t rx = 0, ry = 0;
        if (!pReader->Read(m_nBitsPerCoordinate, &rx, &bPartial) ||
            !pReader->Read(m_nBitsPerCoordinate, &ry, &bPartial))
            return PDF_ERR_INVALID;
        read[i].x = m_fXMin + rx * (m_fXMax - m_fXMin) / nCoordMax;
        read[i].y = m_fYMin + ry * (m_fYMax - m_fYMin) / nCoordMax;
    }
    uint32_t raw[4][kMaxColorValues];
    for (int c = 0; c < nCorners; ++c)
        for (int k = 0; k < m_nColorValues; ++k)
            if (!pReader->Read(m_nBitsPerComponent, &raw[c][k], &bPartial))
                return PDF_ERR_INVALID;
    // The new patch is assembled in locals because its first edge may still have to be copied out
    // of m_points and m_colors. The members are replaced only when everything has been read.
    SPoint points[16];
    unsigned char colors[4][3];
    int nFirst = 0;
    if (nFlag != 0) {
        // The shared edge of the previous patch becomes p00 .. p03 with c00 and c03.
        static const int kEdges[3][4] = {{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
        // The colours run in the same direction as the points: edge 1 goes from p03 to p33, so the
        // old c03 becomes the new c00 and the old c33 the new c03.
        static const int kEdgeColors[3][2] = {{k03, k33}, {k33, k30}, {k30, k00}};
        for (int i = 0; i < 4; ++i)
            points[kPointOrder[i]] = m_points[kEdges[nFlag - 1][i]];
        memcpy(colors[k00], m_colors[kEdgeColors[nFlag - 1][0]], 3);
        memcpy(colors[k03], m_colors[kEdgeColors[nFlag - 1][1]], 3);
        nFirst = 4;
    }
    // An edge patch skips the first four places, which the shared edge has filled: its first point
    // read goes to kPointOrder[4] = 7, which is p(1, 3).
    for (int i = 0; i < nPoints; ++i)
        points[kPointOrder[nFirst + i]] = read[i];
    // Corners read in the order c00, c03, c33, c30; edge patches read c33 and c30.
    static const int kReadFull[4] = {k00, k03, k33, k30};
    static const int kReadEdge[2] = {k33, k30};
    for (int c = 0; c < nCorners; ++c)
        GetVertexColor(raw[c], colors[nFlag == 0 ? kReadFull[c] : kReadEdge[c]]);
    memcpy(m_points, points, sizeof(points));
    memcpy(m_colors, colors, sizeof(colors));
    return PDF_OK;
}

int CPdfTensorProductShading::GetPatchSize(const CPdfMatrix& m, int nWidth, int nHeight) const
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 16; ++i) {
        const SPoint& p = m_points[i];
        const double x = ClampCoordinate(floor(m.a * p.x + m.c * p.y + m.e));
        const double y = ClampCoordinate(floor(m.b * p.x + m.d * p.y + m.f));
        x0 = i == 0 || x < x0 ? x : x0;
        x1 = i == 0 || x > x1 ? x : x1;
        y0 = i == 0 || y < y0 ? y : y0;
        y1 = i == 0 || y > y1 ? y : y1;
    }
    if (x0 >= nWidth || y0 >= nHeight || x1 + 1 <= 0 || y1 + 1 <= 0)
        return 0;
    // The side of a square with the box's area, divided by the cell size. A box of 160 by 40
    // pixels gives sqrt(6400) / 8 = 10 cells per side. The box is at least one pixel each way, so
    // the result is 1 or more and 0 is left to mean outside.
    const double n = ceil(sqrt((x1 + 1 - x0) * (y1 + 1 - y0)) / kCellPixels);
    return n >= kMaxSubdivision ? kMaxSubdivision : static_cast<int>(n);
}

void CPdfTensorProductShading::EvalCorners(int r, int n, const double* pWeights, const CPdfMatrix& m, SPoint* pPoints,
                                           SCorner* pCorners) const
{
    // The last parameter is set to exactly 1 rather than n * h, which may round differently; the
    // patch's far edges then end on their control points.
    const double h = 1.0 / n, t = r == n ? 1.0 : r * h;
    EvalRow(t, pWeights, n, pPoints);
    for (int i = 0; i <= n; ++i) {
        const double s = i == n ? 1.0 : i * h;
        SCorner& v = pCorners[i];
        v.x = m.a * pPoints[i].x + m.c * pPoints[i].y + m.e;
        v.y = m.b * pPoints[i].x + m.d * pPoints[i].y + m.f;
        for (int ch = 0; ch < 3; ++ch)
            v.c[ch] = static_cast<float>(m_colors[k00][ch] * (1 - s) * (1 - t) + m_colors[k30][ch] * s * (1 - t) +
                                         m_colors[k03][ch] * (1 - s) * t + m_colors[k33][ch] * s * t);
    }
}

int CPdfTensorProductShading::FillPatch(CPdfRasterDevice* pPrivate, int n, uint64_t nCellBudget, bool* pCut)
{
    const double h = 1.0 / n;
    // The Bernstein weights of every cell corner's u, the points of a row of corners, and the
    // device corners of the current and the next row.
    CPdfVector<double, 16> weights;
    CPdfVector<SPoint, 16> points;
    CPdfVector<SCorner, 16> rows;
    int status = weights.Reserve(4 * static_cast<unsigned>(n + 1));
    if (status == PDF_OK)
        status = points.Reserve(static_cast<unsigned>(n + 1));
    if (status == PDF_OK)
        status = rows.Reserve(2 * static_cast<unsigned>(n + 1));
    if (status != PDF_OK)
        return status;
    double* pWeights = weights.Data();
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k < 4; ++k)
            pWeights[4 * i + k] = Bernstein(k, i == n ? 1.0 : i * h);
    const CPdfMatrix& m = pPrivate->m_pState->m_CTM;
    CPdfBitmap* pBitmap = pPrivate->m_pBitmap;
    SCorner* pRow = rows.Data();
    SCorner* pNext = pRow + n + 1;
    // Row 0 is set up before the loop. After that each pass computes only the next row, and the
    // swap at its end makes that the current one, so neighbouring cells share identical corners.
    EvalCorners(0, n, pWeights, m, points.Data(), pRow);
    for (int r = 0; r < n; ++r) {
        EvalCorners(r + 1, n, pWeights, m, points.Data(), pNext);
        for (int i = 0; i < n; ++i) {
            // The count runs on across the patches of one Draw. Running out is no error: PDF_OK
            // comes back with *pCut set, so the caller has to look at both.
            if (m_nDrawnCells >= nCellBudget) {
                *pCut = true;
                return PDF_OK;
            }
            ++m_nDrawnCells;
            // Cells along the patch's edges take every pixel they touch: a neighbouring patch
            // cut into other cells leaves no gap along the shared edge.
            const bool bEdge = r == 0 || i == 0 || r + 1 == n || i + 1 == n;
            FillTriangle(pBitmap, pRow[i], pRow[i + 1], pNext[i + 1], bEdge);
            FillTriangle(pBitmap, pRow[i], pNext[i + 1], pNext[i], bEdge);
        }
        SCorner* p = pRow;
        pRow = pNext;
        pNext = p;
    }
    return PDF_OK;
}

void CPdfTensorProductShading::FillTriangle(CPdfBitmap* pBitmap, const SCorner& a, const SCorner& b, const SCorner& c,
                                            bool bTouched)
{
    uint32_t* pPixels = pBitmap->pixels;
    const int nWidth = pBitmap->width, nHeight = pBitmap->height;
    const SCorner* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        if (!isfinite(v[i]->x) || !isfinite(v[i]->y))
            return;
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y)
        std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    // Twice the signed area. It divides the colour gradients below, so a triangle without area
    // stops here; its sign depends on the winding and cancels out in them.
    const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (det == 0)
        return;
    auto clamp = [](double v, double l, double h) { return v < l ? l : (v > h ? h : v); };
    // Rows whose centres lie in [top, bottom) (or that the triangle touches), brought near the
    // bitmap before they become ints.
    const double shift = bTouched ? 0 : 0.5;
    // Rounding up turns centres into rows. For y from 1.2 to 3.5, top is 0.7 and bottom 3.0, hence
    // rows 1 and 2: the centre at 3.5 is on the lower end and stays out. With bTouched the same
    // triangle takes rows 1 to 3.
    const double top = clamp(bTouched ? floor(v[0]->y) : v[0]->y - 0.5, -1, nHeight);
    const double bottom = clamp(v[2]->y - shift, -1, nHeight);
    const int r0 = top < 0 ? 0 : static_cast<int>(ceil(top)), r1 = bottom < 0 ? 0 : static_cast<int>(ceil(bottom));
    if (r0 >= r1)
        return;
    // c(x, y) = c(a) + dx (x - a.x) + dy (y - a.y), kept within the corners' range.
    double dx[3], dy[3], lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        const double d1 = b.c[k] - a.c[k], d2 = c.c[k] - a.c[k];
        dx[k] = (d1 * (c.y - a.y) - d2 * (b.y - a.y)) / det;
        dy[k] = (d2 * (b.x - a.x) - d1 * (c.x - a.x)) / det;
        lo[k] = a.c[k] < b.c[k] ? a.c[k] : b.c[k];
        lo[k] = c.c[k] < lo[k] ? c.c[k] : lo[k];
        hi[k] = a.c[k] > b.c[k] ? a.c[k] : b.c[k];
        hi[k] = c.c[k] > hi[k] ? c.c[k] : hi[k];
    }
    for (int r = r0; r < r1; ++r) {
        const double yc = r + 0.5;
        double xlo = INFINITY, xhi = -INFINITY;
        if (bTouched) {
            for (int i = 0; i < 3; ++i) {
                const SCorner* p = v[i];
                const SCorner* q = v[(i + 1) % 3];
                AddBandExtent(p->x, p->y, q->x, q->y, r, r + 1.0, &xlo, &xhi);
            }
            xlo = floor(xlo);
        } else {
            const double xa = EdgeX(v[0]->x, v[0]->y, v[2]->x, v[2]->y, yc);
            const double xb = yc < v[1]->y ? EdgeX(v[0]->x, v[0]->y, v[1]->x, v[1]->y, yc)
                                           : EdgeX(v[1]->x, v[1]->y, v[2]->x, v[2]->y, yc);
            // Half a pixel is taken off so that rounding up selects centres: x from 2.3 to 5.5
            // becomes 1.8 and 5.0, which are columns 2 to 4.
            xlo = (xa < xb ? xa : xb) - 0.5;
            xhi = (xa < xb ? xb : xa) - 0.5;
        }
        const double left = clamp(xlo, -1.0, nWidth), right = clamp(xhi, -1.0, nWidth);
        const int c0 = left < 0 ? 0 : static_cast<int>(ceil(left)), c1 = right < 0 ? 0 : static_cast<int>(ceil(right));
        if (c0 >= c1)
            continue;
        // The colours at the row's first and last pixel, stepped between them in 16.16 fixed
        // point: every value stays within the corners' range.
        const int n = c1 - c0;
        int32_t value[3], step[3];
        for (int k = 0; k < 3; ++k) {
            const double v0 = a.c[k] + dx[k] * (c0 + 0.5 - a.x) + dy[k] * (yc - a.y);
            // The centre of a touched pixel may lie outside the triangle, where the plane runs
            // past the corner colours; clamping both ends keeps the row in range.
            const double first = clamp(v0, lo[k], hi[k]), last = clamp(v0 + dx[k] * (n - 1), lo[k], hi[k]);
            value[k] = static_cast<int32_t>(first * 65536);
            // Going from 10 to 20 across 5 pixels gives a step of 10 * 65536 / 4 = 163840, or 2.5
            // per pixel. The cast drops any fraction towards zero, so the steps cannot pass the
            // last colour. A single pixel needs no step, and n - 1 would be 0.
            step[k] = n > 1 ? static_cast<int32_t>((last - first) * 65536 / (n - 1)) : 0;
        }
        uint32_t* p = pPixels + static_cast<size_t>(r) * static_cast<size_t>(nWidth) + c0;
        for (int i = 0; i < n; ++i) {
            // Alpha is full for each pixel written, so a later patch replaces what an earlier one
            // left, and only pixels no triangle reached keep the zeros of the buffer.
            p[i] = 0xFF000000u | static_cast<uint32_t>(value[0] >> 16) << 16 |
                static_cast<uint32_t>(value[1] >> 16) << 8 | static_cast<uint32_t>(value[2] >> 16);
            value[0] += step[0];
            value[1] += step[1];
            value[2] += step[2];
        }
    }
}


void CPdfTensorProductShading::EvalRow(double v, const double* pWeights, int n, SPoint* pPoints) const
{
    // S(u, v) = sum over i of B_i(u) q_i(v), with q_i(v) = sum over j of B_j(v) p(i, j).
    SPoint q[4];
    // The q points depend on v alone. Collapsing the 4 by 4 net once per row leaves four products
    // per coordinate for each point along u.
    for (int i = 0; i < 4; ++i) {
        q[i] = {0, 0};
        for (int j = 0; j < 4; ++j) {
            const double w = Bernstein(j, v);
            q[i].x += w * m_points[4 * i + j].x;
            q[i].y += w * m_points[4 * i + j].y;
        }
    }
    for (int c = 0; c <= n; ++c) {
        const double* w = pWeights + 4 * c;
        pPoints[c].x = w[0] * q[0].x + w[1] * q[1].x + w[2] * q[2].x + w[3] * q[3].x;
        pPoints[c].y = w[0] * q[0].y + w[1] * q[1].y + w[2] * q[2].y + w[3] * q[3].y;
    }
}

bool CPdfTensorProductShading::PrepareBuffer(CPdfRasterDevice* pDevice, int* pX0, int* pY0, int* pX1, int* pY1) const
{
    if (!pDevice->GetClipBox(pX0, pY0, pX1, pY1))
        return false;
    if (!m_bHasBBox)
        return true;
    const CPdfMatrix& m = pDevice->m_pState->m_CTM;
    const double xs[4] = {m_fBBoxX0, m_fBBoxX1, m_fBBoxX0, m_fBBoxX1};
    const double ys[4] = {m_fBBoxY0, m_fBBoxY0, m_fBBoxY1, m_fBBoxY1};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.e, y = m.b * xs[i] + m.d * ys[i] + m.f;
        if (!isfinite(x) || !isfinite(y))
            return false;
        x0 = i == 0 || x < x0 ? x : x0;
        x1 = i == 0 || x > x1 ? x : x1;
        y0 = i == 0 || y < y0 ? y : y0;
        y1 = i == 0 || y > y1 ? y : y1;
    }
    // The lower sides round down and the upper ones go one past, since the box excludes its upper
    // end: 10.2 .. 20.7 becomes 10 .. 21. The clip box can only shrink here, never grow.
    const double bx0 = floor(x0), by0 = floor(y0), bx1 = floor(x1) + 1, by1 = floor(y1) + 1;
    *pX0 = bx0 > *pX0 ? static_cast<int>(bx0) : *pX0;
    *pY0 = by0 > *pY0 ? static_cast<int>(by0) : *pY0;
    *pX1 = bx1 < *pX1 ? static_cast<int>(bx1) : *pX1;
    *pY1 = by1 < *pY1 ? static_cast<int>(by1) : *pY1;
    return *pX0 < *pX1 && *pY0 < *pY1;
}

int CPdfTensorProductShading::DrawPatches(CPdfRasterDevice* pPrivate, int nWidth, int nHeight, uint64_t nCellBudget,
                                          bool* pCut)
{
    SBitReader reader = {m_pData->Data(), m_pData->Length(), 0};
    // Each Draw starts from a zero patch, so nothing from an earlier Draw reaches a first patch
    // whose flag asks for a previous edge.
    memset(m_points, 0, sizeof(m_points));
    memset(m_colors, 0, sizeof(m_colors));
    const CPdfMatrix ctm = pPrivate->m_pState->m_CTM;
    for (;;) {
        int status = BuildPatch(&reader);
        if (status == -1)
            return PDF_OK;
        if (status != PDF_OK)
            return status;
        const int n = GetPatchSize(ctm, nWidth, nHeight);
        // The patch is skipped only after decoding: the reader has to move past it, and the
        // following patch may take an edge from it.
        if (n == 0)
            continue;
        ++m_nDrawnPatches;
        status = FillPatch(pPrivate, n, nCellBudget, pCut);
        if (status != PDF_OK || *pCut)
            return status;
    }
}

int CPdfTensorProductShading::Draw(CPdfRasterDevice* pDevice)
{
    m_nDrawnPatches = 0;
    m_nDrawnCells = 0;
    if (!pDevice)
        return PDF_ERR_UNSUPPORTED;
    int x0, y0, x1, y1;
    if (!pDevice->m_pState || !PrepareBuffer(pDevice, &x0, &y0, &x1, &y1))
        return PDF_OK;
    const size_t nWidth = static_cast<size_t>(x1 - x0), nHeight = static_cast<size_t>(y1 - y0);
    const uint64_t nBytes = static_cast<uint64_t>(nWidth) * nHeight * 4;
    CPdfRenderScope scope;
    // Being refused the memory is not an error: the device is marked incomplete and nothing is
    // drawn. Once reserved, the bytes have to be released on each way out below.
    if (!scope.ReservePixelBuffer(nBytes, m_nMemoryBudget)) {
        pDevice->m_nIncomplete = 1;
        return PDF_OK;
    }
    uint32_t* pPixels = static_cast<uint32_t*>(calloc(nWidth * nHeight, sizeof(uint32_t)));
    if (!pPixels) {
        scope.ReleasePixelBuffer(nBytes);
        return PDF_ERR_NO_MEMORY;
    }
    CPdfBitmap bitmap = {pPixels, static_cast<int>(nWidth), static_cast<int>(nHeight)};
    int status;
    bool bCut = false;
    {
        CPdfRasterDevice buffer(&bitmap, nullptr);
        CPdfMatrix m = pDevice->m_pState->m_CTM;
        m.e -= static_cast<float>(x0);
        m.f -= static_cast<float>(y0);
        status = buffer.Begin(m);
        // The cell limit grows with the buffer: 200 by 100 pixels allow 16 * 20000 + 1000000 =
        // 1320000 cells for all patches together.
        if (status == PDF_OK)
            status = DrawPatches(&buffer, bitmap.width, bitmap.height,
                                 16 * static_cast<uint64_t>(nWidth) * nHeight + kExtraCells, &bCut);
    }
    // After an error the buffer is thrown away; after a cut, what was drawn so far is still
    // composited and the device is marked incomplete.
    if (status == PDF_OK)
        pDevice->DrawPixelBlock(x0, y0, pPixels, static_cast<ptrdiff_t>(nWidth), bitmap.width, bitmap.height, true);
    if (bCut)
        pDevice->m_nIncomplete = 1;
    free(pPixels);
    scope.ReleasePixelBuffer(nBytes);
    return status;
}

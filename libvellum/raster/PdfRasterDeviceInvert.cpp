/*
 * Paints paths and polygons by storing whole pixels, either inverting what lies under them or
 * writing one opaque colour. The path painters start a cursor at the first bitmap pixel and hand
 * it to PaintPath or StrokeWith; each cursor method must move the pointer past exactly the pixels
 * it is told about, or everything after them lands in the wrong place. Small convex polygons skip
 * the path and the cursor and write row spans straight into the bitmap. FillPolygonOpaque borrows
 * the device's current path and leaves it empty.
 */
#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

#include <math.h>

namespace {

// Any coverage at all counts as the whole pixel: these painters do not anti-alias.
struct SInvertCursor {
    uint32_t* pixel;
    uint32_t color;

    void PaintPixel(int nCoverage)
    {
        if (nCoverage)
            PaintFull();
        else
            ++pixel;
    }
    // A pixel with alpha 0 has nothing to invert and takes color as given; one with any other
    // alpha has its colour bits flipped and becomes opaque, so 0xFF102030 turns into 0xFFEFDFCF.
    void PaintFull()
    {
        *pixel = (*pixel >> 24) ? (~*pixel & 0xFFFFFFu) | 0xFF000000u : color;
        ++pixel;
    }
    // Each result depends on the pixel's own old value, so a run cannot be filled with one colour
    // as in SOpaqueCursor.
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { pixel += n; }
};

struct SOpaqueCursor {
    uint32_t* pixel;
    uint32_t color;  // with alpha 255

    void PaintPixel(int nCoverage)
    {
        if (nCoverage)
            *pixel = color;
        ++pixel;
    }
    void PaintFull() { *pixel++ = color; }
    void PaintFullRun(size_t n)
    {
        PdfFillPixels(pixel, n, color);
        pixel += n;
    }
    void Skip(size_t n) { pixel += n; }
};

// Convex polygons up to this size in device pixels, with at most this many points, are filled
// row by row without the scan converter: the cells of mesh shadings are many and small.
const double kSmallPolygonSize = 64;
const int kSmallPolygonPoints = 8;

// Extends [*pLo, *pHi] by the x-extent of the segment's part within rows y0 .. y1.
void AddRowExtent(double xa, double ya, double xb, double yb, double y0, double y1, double* pLo, double* pHi)
{
    // A segment that merely touches y0 or y1 still counts.
    if ((ya < y0 && yb < y0) || (ya > y1 && yb > y1))
        return;
    double x0 = xa, x1 = xb;
    // A horizontal segment keeps its full x-extent, which also avoids dividing by zero below.
    if (ya != yb) {
        const double top = ya < yb ? ya : yb, bottom = ya < yb ? yb : ya;
        // ta and tb are the positions along the segment where it enters and leaves the row. From
        // (0,0) to (10,4), row 1 to 2 gives 0.25 and 0.5, hence x from 2.5 to 5.
        const double ta = ((top > y0 ? top : y0) - ya) / (yb - ya), tb = ((bottom < y1 ? bottom : y1) - ya) / (yb - ya);
        x0 = xa + ta * (xb - xa);
        x1 = xa + tb * (xb - xa);
    }
    const double lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
    *pLo = lo < *pLo ? lo : *pLo;
    *pHi = hi > *pHi ? hi : *pHi;
}

}  // namespace

// Needs a bitmap. False means the polygon does not qualify and no pixel has been touched, so the
// caller can still take the general path; true means it is dealt with, even if nothing was
// visible.
bool CPdfRasterDevice::FillSmallConvexPolygon(const float* pPoints, int nCount, uint32_t nColor)
{
    if (nCount < 3 || nCount > kSmallPolygonPoints)
        return false;
    const CPdfMatrix& m = m_pState->m_CTM;
    double x[kSmallPolygonPoints], y[kSmallPolygonPoints];
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < nCount; ++i) {
        x[i] = m.a * pPoints[2 * i] + m.c * pPoints[2 * i + 1] + m.e;
        y[i] = m.b * pPoints[2 * i] + m.d * pPoints[2 * i + 1] + m.f;
        // NaN would slip through the size test, since every comparison with it is false, and then
        // reach the casts to int.
        if (!isfinite(x[i]) || !isfinite(y[i]))
            return false;
        minX = i == 0 || x[i] < minX ? x[i] : minX;
        maxX = i == 0 || x[i] > maxX ? x[i] : maxX;
        minY = i == 0 || y[i] < minY ? y[i] : minY;
        maxY = i == 0 || y[i] > maxY ? y[i] : maxY;
    }
    if (maxX - minX > kSmallPolygonSize || maxY - minY > kSmallPolygonSize)
        return false;
    // Holds the direction of the latest corner that turns; collinear corners give 0 and are passed
    // over. Corners turning both ways mean a concave outline, which one span per row cannot
    // describe.
    int nTurn = 0;
    for (int i = 0; i < nCount; ++i) {
        const int j = (i + 1) % nCount, k = (i + 2) % nCount;
        const double cross = (x[j] - x[i]) * (y[k] - y[j]) - (y[j] - y[i]) * (x[k] - x[j]);
        const int t = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (t && nTurn && t != nTurn)
            return false;
        nTurn = t ? t : nTurn;
    }
    int cx0, cy0, cx1, cy1;
    // Without area the polygon covers nothing.
    if (!nTurn || !GetClipBox(&cx0, &cy0, &cx1, &cy1))
        return true;
    const int r0 = static_cast<int>(fmax(floor(minY), cy0)), r1 = static_cast<int>(fmin(ceil(maxY), cy1));
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    for (int r = r0; r < r1; ++r) {
        double lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < nCount; ++i) {
            const int j = (i + 1) % nCount;
            AddRowExtent(x[i], y[i], x[j], y[j], r, r + 1.0, &lo, &hi);
        }
        // Rounding outwards takes in every pixel the row extent reaches into, in keeping with the
        // cursors: an extent of 2.5 to 5 fills columns 2, 3 and 4.
        const int c0 = static_cast<int>(fmax(floor(lo), cx0)), c1 = static_cast<int>(fmin(ceil(hi), cx1));
        if (c0 < c1)
            PdfFillPixels(m_pBitmap->pixels + static_cast<size_t>(r) * width + static_cast<size_t>(c0),
                          static_cast<size_t>(c1 - c0), 0xFF000000u | nColor);
    }
    return true;
}

int CPdfRasterDevice::InvertFill(int nRule, uint32_t nColor)
{
    if (!HasPixels())
        return PDF_OK;
    SInvertCursor cursor = {m_pBitmap->pixels, nColor};
    return PaintPath(cursor, nRule);
}

int CPdfRasterDevice::InvertStroke(uint32_t nColor)
{
    if (!HasPixels())
        return PDF_OK;
    SInvertCursor cursor = {m_pBitmap->pixels, nColor};
    return StrokeWith(cursor);
}

// The points are nCount x, y pairs in user space. No path should be under construction: the
// general branch would fill its nodes together with the polygon, and both branches discard them.
int CPdfRasterDevice::FillPolygonOpaque(const float* pPoints, int nCount, uint32_t nColor)
{
    if (!pPoints || nCount < 1)
        return PDF_OK;
    if (HasPixels() && FillSmallConvexPolygon(pPoints, nCount, nColor)) {
        NewPath();
        return PDF_OK;
    }
    int status = MoveTo(pPoints[0], pPoints[1]);
    for (int i = 1; i < nCount && status == PDF_OK; ++i)
        status = LineTo(pPoints[2 * i], pPoints[2 * i + 1]);
    if (status == PDF_OK)
        status = ClosePath();
    if (status == PDF_OK && HasPixels()) {
        SOpaqueCursor cursor = {m_pBitmap->pixels, 0xFF000000u | nColor};
        status = PaintPath(cursor, 1);
    }
    // Also after a failure: a polygon left behind would be painted again with the next one.
    NewPath();
    return status;
}

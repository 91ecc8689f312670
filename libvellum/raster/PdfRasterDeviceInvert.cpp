#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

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
    void PaintFull()
    {
        *pixel = (*pixel >> 24) ? (~*pixel & 0xFFFFFFu) | 0xFF000000u : color;
        ++pixel;
    }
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

}  // namespace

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

int CPdfRasterDevice::FillPolygonOpaque(const float* pPoints, int nCount, uint32_t nColor)
{
    if (!pPoints || nCount < 1)
        return PDF_OK;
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

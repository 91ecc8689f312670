#ifndef VELLUM_RASTER_PDFRASTERPAINT_H
#define VELLUM_RASTER_PDFRASTERPAINT_H

// The painter machinery every area painter shares, instantiated once per cursor type so that
// painting a pixel is a direct call. A cursor walks the bitmap in storage order and offers
// PaintPixel(coverage 0..2048, then one pixel on), PaintFull() and PaintFullRun(n) (the same
// with full coverage, for one or n pixels) and Skip(n).

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfCrossingTable.h"
#include "raster/PdfRasterDevice.h"

#include <initializer_list>
#include <limits.h>
#include <math.h>
#include <new>
#include <string.h>
#include <wchar.h>

// Normal compositing of an opaque colour (0x00RRGGBB) at the final source alpha as onto
// backdrop b: what CompositePixel computes outside groups.
inline uint32_t PdfCompositeNormal(uint32_t b, uint32_t nColor, int as)
{
    const int ba = static_cast<int>(b >> 24);
    const int br = (b >> 16) & 0xFF, bg = (b >> 8) & 0xFF, bb = b & 0xFF;
    const int sr = (nColor >> 16) & 0xFF, sg = (nColor >> 8) & 0xFF, sb = nColor & 0xFF;
    // Over an opaque backdrop the result alpha is 255: a constant divisor, no division.
    if (ba == 255)
        return 0xFF000000u | static_cast<uint32_t>(br + (sr - br) * as / 255) << 16 |
               static_cast<uint32_t>(bg + (sg - bg) * as / 255) << 8 | static_cast<uint32_t>(bb + (sb - bb) * as / 255);
    const int ar = PdfUnionAlpha(as, ba);
    if (ar == 0)
        return b;
    return static_cast<uint32_t>(ar) << 24 | static_cast<uint32_t>(br + (sr - br) * as / ar) << 16 |
           static_cast<uint32_t>(bg + (sg - bg) * as / ar) << 8 | static_cast<uint32_t>(bb + (sb - bb) * as / ar);
}

// The same with source alpha sa under fill alpha k, without masks: the plain state's.
inline uint32_t PdfCompositePlain(uint32_t b, uint32_t nColor, unsigned sa, unsigned k)
{
    return PdfCompositeNormal(b, nColor, static_cast<int>(sa * k / 255));
}

// n copies of one pixel value, through the C library's wide-character fill, which is
// vectorised where a plain loop is not.
inline void PdfFillPixels(uint32_t* pPixels, size_t n, uint32_t nValue)
{
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wide characters are 32-bit");
    wmemset(reinterpret_cast<wchar_t*>(pPixels), static_cast<wchar_t>(nValue), n);
}

// The compositing of a fill, or with Stroke of a stroke.
template <bool Stroke>
inline uint32_t PdfComposite(CPdfRasterDevice* pDevice, uint32_t* pPixel, uint32_t nColor, unsigned nShape)
{
    return Stroke ? pDevice->CompositeStrokePixel(pPixel, nColor, nShape) : pDevice->CompositePixel(pPixel, nColor, nShape);
}

// Painting in one colour through the compositing.
template <bool Stroke>
struct CPdfSolidCursorOf {
    CPdfRasterDevice* device;
    uint32_t* pixel;
    uint32_t color;  // 0x00RRGGBB

    void PaintPixel(int nCoverage)
    {
        if (nCoverage) {
            unsigned a = static_cast<unsigned>(nCoverage) * 255 >> 11;
            PdfComposite<Stroke>(device, pixel, a << 24 | color, a);
        }
        ++pixel;
    }
    void PaintFull()
    {
        PdfComposite<Stroke>(device, pixel, 0xFF000000u | color, 255);
        ++pixel;
    }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { pixel += n; }
};

// The solid fill or stroke of the plain state (Normal blending, no masks, no group): full
// coverage at alpha 255 is stored directly and partial pixels take the Normal formula inline.
struct CPdfPlainSolidCursor {
    uint32_t* pixel;
    uint32_t color;
    unsigned fillAlpha;

    void PaintPixel(int nCoverage)
    {
        if (nCoverage == 2048 && fillAlpha == 255)
            *pixel = 0xFF000000u | color;
        else if (nCoverage)
            *pixel = PdfCompositePlain(*pixel, color, static_cast<unsigned>(nCoverage) * 255 >> 11, fillAlpha);
        ++pixel;
    }
    void PaintFull() { PaintPixel(2048); }
    void PaintFullRun(size_t n)
    {
        if (fillAlpha == 255) {
            PdfFillPixels(pixel, n, 0xFF000000u | color);
            pixel += n;
            return;
        }
        for (; n; --n)
            PaintPixel(2048);
    }
    void Skip(size_t n) { pixel += n; }
};

// The solid fill or stroke of a state that is plain but for its clip mask: the clip byte
// scales the alpha as compositing would (coverage x alpha x clip / 65025).
struct CPdfClippedSolidCursor {
    uint32_t* pixels;
    const unsigned char* clip;  // by bitmap index, read inside the clip box only
    size_t position;
    uint32_t color;
    unsigned alpha;

    void PaintPixel(int nCoverage)
    {
        const unsigned m = nCoverage ? clip[position] : 0;
        if (m) {
            uint32_t* p = pixels + position;
            const unsigned a = static_cast<unsigned>(nCoverage) * 255 >> 11;
            if (a == 255 && m == 255 && alpha == 255)
                *p = 0xFF000000u | color;
            else
                *p = PdfCompositeNormal(*p, color, static_cast<int>(a * alpha * m / 65025));
        }
        ++position;
    }
    void PaintFull() { PaintPixel(2048); }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintPixel(2048);
    }
    void Skip(size_t n) { position += n; }
};

// A solid colour under a blend mode with nothing else applying (no masks, no group rules),
// where a fully covered pixel's result depends on its backdrop pixel alone: under a separable
// mode an opaque backdrop takes each channel from a table filled as it is needed, any other
// full pixel repeats the last result when its backdrop repeats, and partial pixels composite.
template <bool Stroke>
struct CPdfBlendSolidCursorOf {
    CPdfRasterDevice* device;
    uint32_t* pixel;
    uint32_t color;  // 0x00RRGGBB
    PdfSeparableBlend blend;  // null for the non-separable modes
    int alpha;  // the fill's or the stroke's
    bool known = false;
    uint32_t lastBackdrop = 0, lastResult = 0;
    int16_t channels[3][256];  // -1: not computed yet

    CPdfBlendSolidCursorOf(CPdfRasterDevice* pDevice, uint32_t* pPixels, uint32_t nColor, PdfSeparableBlend pBlend,
                           unsigned nAlpha)
        : device(pDevice), pixel(pPixels), color(nColor), blend(pBlend), alpha(static_cast<int>(nAlpha))
    {
        memset(channels, 0xFF, sizeof channels);
    }
    CPdfBlendSolidCursorOf(const CPdfBlendSolidCursorOf&) = delete;
    CPdfBlendSolidCursorOf& operator=(const CPdfBlendSolidCursorOf&) = delete;

    // What compositing gives channel k over an opaque backdrop channel cb: the result alpha is 255.
    uint32_t Channel(int k, uint32_t cb)
    {
        int16_t& e = channels[k][cb];
        if (e < 0) {
            const int v = blend(static_cast<int>(color >> (16 - 8 * k) & 0xFF), alpha, static_cast<int>(cb), 255, 255);
            e = static_cast<int16_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        return static_cast<uint32_t>(e);
    }
    void PaintPixel(int nCoverage)
    {
        if (nCoverage == 2048)
            return PaintFull();
        if (nCoverage) {
            unsigned a = static_cast<unsigned>(nCoverage) * 255 >> 11;
            PdfComposite<Stroke>(device, pixel, a << 24 | color, a);
        }
        ++pixel;
    }
    void PaintFull()
    {
        const uint32_t b = *pixel;
        if (blend && b >> 24 == 255) {
            *pixel = 0xFF000000u | Channel(0, b >> 16 & 0xFF) << 16 | Channel(1, b >> 8 & 0xFF) << 8 | Channel(2, b & 0xFF);
        } else if (known && b == lastBackdrop) {
            *pixel = lastResult;
        } else {
            lastResult = PdfComposite<Stroke>(device, pixel, 0xFF000000u | color, 255);
            lastBackdrop = b;
            known = true;
        }
        ++pixel;
    }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { pixel += n; }
};

// Painting in a pattern: the colour of every painted pixel comes from the colour space at that
// device pixel, its alpha scaling the coverage.
template <bool Stroke>
struct CPdfPatternCursorOf {
    CPdfRasterDevice* device;
    CPdfColorSpace* colorSpace;
    uint32_t* pixel;
    size_t x;
    size_t y;
    size_t width;
    // A plain state at full alpha: opaque colours replace the bitmap's, clear ones leave it,
    // as compositing would.
    bool plain;

    void PaintPixel(int nCoverage)
    {
        if (nCoverage) {
            uint32_t c = colorSpace->GetColor(static_cast<int>(x), static_cast<int>(y));
            unsigned a = static_cast<unsigned>(nCoverage) * (c >> 24) >> 11;
            PdfComposite<Stroke>(device, pixel, a << 24 | (c & 0xFFFFFFu), a);
        }
        Step();
    }
    void PaintFull()
    {
        uint32_t c = colorSpace->GetColor(static_cast<int>(x), static_cast<int>(y));
        if (!plain || (c >> 24 != 0 && c >> 24 != 255))
            PdfComposite<Stroke>(device, pixel, c, c >> 24);
        else if (c >> 24)
            *pixel = c;
        Step();
    }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n)
    {
        pixel += n;
        x += n;
        y += x / width;
        x %= width;
    }
    void Step()
    {
        ++pixel;
        if (++x == width) {
            x = 0;
            ++y;
        }
    }
};

// Where a cursor over a source rectangle (a glyph's bytes, a block of pixels) stands: the
// bitmap pixel and the source element under it. The rectangle painter only skips to pixels of
// the source and, at the end, to the bitmap's end.
struct CPdfSourceWalk {
    size_t total;  // pixels of the bitmap
    size_t width;
    int64_t sx, sy;  // the source's top-left pixel
    ptrdiff_t stride;  // source elements from one row to the next, may be negative
    size_t position = 0;
    int64_t column = 0, row = 0;
    int64_t index = 0;  // of the source element under the cursor

    void Step()
    {
        ++position;
        ++column;
        ++index;
    }
    void Skip(size_t n)
    {
        position += n;
        if (position >= total)
            return;
        row = static_cast<int64_t>(position / width);
        column = static_cast<int64_t>(position % width);
        index = (column - sx) + (row - sy) * stride;
    }
};

// The walk over a glyph's coverage bytes that the glyph cursors share: each pixel's coverage
// times its glyph byte (0..255) goes to the cursor's Paint, with the walk at that pixel.
template <class TCursor>
struct CPdfGlyphWalk {
    const unsigned char* glyph;
    CPdfSourceWalk walk;

    void PaintPixel(int nCoverage) { PaintAndStep(static_cast<unsigned>(nCoverage) * glyph[walk.index] >> 11); }
    void PaintFull() { PaintAndStep(glyph[walk.index]); }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { walk.Skip(n); }
    void PaintAndStep(unsigned t)
    {
        if (t)
            static_cast<TCursor*>(this)->Paint(t);
        walk.Step();
    }
};

// A glyph in one colour or (Pattern) the colour space's colour at the pixel, whose alpha
// scales the colour but not the shape.
template <bool Stroke, bool Pattern>
struct CPdfGlyphCursor : CPdfGlyphWalk<CPdfGlyphCursor<Stroke, Pattern>> {
    CPdfRasterDevice* device;
    uint32_t* pixels;
    uint32_t color;  // 0x00RRGGBB, solid
    CPdfColorSpace* colorSpace;  // pattern

    void Paint(unsigned t)
    {
        const CPdfSourceWalk& w = this->walk;
        uint32_t* p = pixels + w.position;
        if (Pattern) {
            uint32_t c = colorSpace->GetColor(static_cast<int>(w.column), static_cast<int>(w.row));
            PdfComposite<Stroke>(device, p, (t * (c >> 24) / 255) << 24 | (c & 0xFFFFFFu), t);
        } else {
            PdfComposite<Stroke>(device, p, t << 24 | color, t);
        }
    }
};

// A glyph in one colour under a plain state (see IsPlainState), where compositing is the
// source over the bitmap at the constant alpha.
struct CPdfPlainGlyphCursor : CPdfGlyphWalk<CPdfPlainGlyphCursor> {
    uint32_t* pixels;
    uint32_t color;  // 0x00RRGGBB
    unsigned alpha;  // the fill's or the stroke's

    void Paint(unsigned t)
    {
        uint32_t* p = pixels + walk.position;
        *p = t == 255 && alpha == 255 ? 0xFF000000u | color : PdfCompositePlain(*p, color, t, alpha);
    }
};

// A block of ready ARGB pixels composited as they are; with alphaIsShape their alpha is also
// the shape.
struct CPdfPixelBlockCursor {
    CPdfRasterDevice* device;
    uint32_t* pixels;
    const uint32_t* source;
    bool alphaIsShape;
    // A plain state at full fill alpha: opaque source pixels replace the bitmap's, clear
    // ones leave it, as compositing would.
    bool plain;
    CPdfSourceWalk walk;

    void PaintPixel(int nCoverage)
    {
        const uint32_t s = source[walk.index];
        const unsigned cov = static_cast<unsigned>(nCoverage), sa = s >> 24;
        const unsigned weight = alphaIsShape ? sa : 255;
        if (cov * weight > 2047) {
            const unsigned a = cov * sa >> 11;
            device->CompositePixel(pixels + walk.position, a << 24 | (s & 0xFFFFFFu), cov * weight >> 11);
        }
        walk.Step();
    }
    void PaintFull()
    {
        const uint32_t s = source[walk.index];
        if (!plain || (s >> 24 != 0 && s >> 24 != 255))
            device->CompositePixel(pixels + walk.position, s, alphaIsShape ? s >> 24 : 255);
        else if (s >> 24)
            pixels[walk.position] = s;
        walk.Step();
    }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { walk.Skip(n); }
};

// A shading sampled at every pixel's top-left corner mapped back to user space; pixels whose
// soft- or clip-mask byte is 0 are not sampled at all.
template <class TShading>
struct CPdfShadingCursor {
    CPdfRasterDevice* device;
    TShading* shading;
    uint32_t* pixels;
    const unsigned char* softMask;
    const unsigned char* clipMask;
    CPdfMatrix inverse;
    CPdfSourceWalk walk;

    bool Hidden() const
    {
        return (softMask && !softMask[walk.position]) || (clipMask && !clipMask[walk.position]);
    }
    uint32_t Color() const
    {
        const float c = static_cast<float>(walk.column), r = static_cast<float>(walk.row);
        return shading->GetColor(inverse.a * c + inverse.c * r + inverse.e, inverse.b * c + inverse.d * r + inverse.f);
    }
    void PaintPixel(int nCoverage)
    {
        const unsigned a = static_cast<unsigned>(nCoverage) * 255 >> 11;
        if (a && !Hidden())
            device->CompositePixel(pixels + walk.position, a << 24 | (Color() & 0xFFFFFFu), a);
        walk.Step();
    }
    void PaintFull()
    {
        if (!Hidden())
            device->CompositePixel(pixels + walk.position, Color(), 255);
        walk.Step();
    }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { walk.Skip(n); }
};

template <class TShading>
int CPdfRasterDevice::FillShading(TShading* pShading)
{
    if (!HasPixels() || !pShading)
        return PDF_OK;
    const CPdfMatrix& m = m_pState->m_CTM;
    const float det = m.a * m.d - m.b * m.c;
    if (det == 0)
        return PDF_OK;
    const CPdfMatrix inverse = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                                (m.b * m.e - m.a * m.f) / det};
    // A point that is not finite would index the shading's tables.
    for (float v : {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f})
        if (!isfinite(v))
            return PDF_OK;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    CPdfShadingCursor<TShading> cursor = {this, pShading, m_pBitmap->pixels, m_pState->GetSoftMask(),
                                          m_pState->GetClipMask(), inverse,
                                          CPdfSourceWalk{width * static_cast<size_t>(m_pBitmap->height), width, 0, 0, 0}};
    PaintRectangle(0, 0, m_pBitmap->width * 256, m_pBitmap->height * 8, cursor);
    return PDF_OK;
}

// Strokes and inverted strokes: no rectangle fast path, a stroked rectangle has anti-aliased
// edges like any other stroke.
template <class TCursor>
int CPdfRasterDevice::StrokeWith(TCursor& cursor)
{
    if (!m_pFirstNode)
        return PDF_OK;
    int x0, y0, x1, y1;
    if (!GetStrokeBox(&x0, &y0, &x1, &y1))
        return PDF_OK;
    return PaintPathSpans<1>(x0, y0, x1, y1, cursor, true);
}

template <class TCursor>
int CPdfRasterDevice::PaintPath(TCursor& cursor, int nRule)
{
    if (!m_pFirstNode || (nRule != 0 && nRule != 1))
        return PDF_OK;
    float x0, y0, x1, y1;
    int status = GetPathBounds(&x0, &y0, &x1, &y1);
    if (status != PDF_OK)
        return status;
    // A path or CTM that is not finite draws nothing.
    if (!isfinite(x0) || !isfinite(y0) || !isfinite(x1) || !isfinite(y1))
        return PDF_OK;
    const int X0 = PdfSaturateInt(x0 * 256.0), Y0 = PdfSaturateInt(y0 * 256.0) >> 5;
    const int X1 = PdfSaturateInt(x1 * 256.0) & ~1, Y1 = PdfSaturateInt(y1 * 256.0) >> 5;
    if (IsRectPath()) {
        // Rounded out to whole pixels, every touched pixel fully covered.
        const int64_t right = (static_cast<int64_t>(X1) + 255) & ~INT64_C(0xFF);
        const int64_t bottom = (static_cast<int64_t>(Y1) + 7) & ~INT64_C(7);
        PaintRectangle(X0 & ~0xFF, Y0 & ~7, right > INT_MAX ? INT_MAX : static_cast<int>(right),
                       bottom > INT_MAX ? INT_MAX : static_cast<int>(bottom), cursor);
        return PDF_OK;
    }
    if (nRule == 1)
        return PaintPathSpans<1>(X0 & ~1, Y0, X1, Y1, cursor);
    return PaintPathSpans<0>(X0 & ~1, Y0, X1, Y1, cursor);
}

template <class TCursor>
void CPdfRasterDevice::PaintRectangle(int x0, int y0, int x1, int y1, TCursor& cursor)
{
    const CPdfGraphicsState* s = m_pState;
    x0 = x0 > s->m_nClipX0 ? x0 : s->m_nClipX0;
    x1 = x1 < s->m_nClipX1 ? x1 : s->m_nClipX1;
    if (x0 >= x1)
        return;
    y0 = y0 > s->m_nClipY0 ? y0 : s->m_nClipY0;
    y1 = y1 < s->m_nClipY1 ? y1 : s->m_nClipY1;
    if (y0 >= y1)
        return;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    const int c0 = x0 >> 8, c1 = (x1 - 1) >> 8, r0 = y0 >> 3, r1 = (y1 - 1) >> 3;
    // Horizontal coverage of the first column, and of the last when it is another one.
    const int h0 = c0 == c1 ? (x1 - (c0 << 8)) - (x0 & 0xFF) : 256 - (x0 & 0xFF);
    const int h1 = x1 - (c1 << 8);
    auto paint = [&cursor](int nCoverage) {
        if (nCoverage == 2048)
            cursor.PaintFull();
        else
            cursor.PaintPixel(nCoverage);
    };
    cursor.Skip(static_cast<size_t>(r0) * width + static_cast<size_t>(c0));
    for (int r = r0; r <= r1; ++r) {
        int v = 8;
        if (r == r0)
            v -= y0 & 7;
        if (r == r1 && (y1 & 7))
            v -= 8 - (y1 & 7);
        paint(h0 * v);
        if (c1 > c0) {
            if (v == 8) {
                cursor.PaintFullRun(static_cast<size_t>(c1 - c0 - 1));
            } else {
                for (int c = c0 + 1; c < c1; ++c)
                    cursor.PaintPixel(256 * v);
            }
            paint(h1 * v);
        }
        if (r < r1)
            cursor.Skip(width - static_cast<size_t>(c1 - c0 + 1));
    }
    const size_t nDone = static_cast<size_t>(r1) * width + static_cast<size_t>(c1) + 1;
    cursor.Skip(width * static_cast<size_t>(m_pBitmap->height) - nDone);
}

// In 64 bits before scaling: a source placed near the integer range must not wrap onto the
// page. The clip box lies within the bitmap, so saturating keeps the intersection.
template <class TCursor>
void CPdfRasterDevice::PaintSourceRectangle(int x, int y, int nWidth, int nHeight, TCursor& cursor)
{
    PaintRectangle(PdfSaturateInt(static_cast<double>(x) * 256), PdfSaturateInt(static_cast<double>(y) * 8),
                   PdfSaturateInt((static_cast<double>(x) + nWidth) * 256),
                   PdfSaturateInt((static_cast<double>(y) + nHeight) * 8), cursor);
}

template <int Rule, class TCursor>
int CPdfRasterDevice::PaintPathSpans(int x0, int y0, int x1, int y1, TCursor& cursor, bool bStroke)
{
    if (AllocCoverageRow() != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    const CPdfGraphicsState* s = m_pState;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    const size_t height = static_cast<size_t>(m_pBitmap->height);
    if (!(x0 < s->m_nClipX1 && x1 > s->m_nClipX0 && y0 < s->m_nClipY1 && y1 > s->m_nClipY0)) {
        cursor.Skip(width * height);
        return PDF_OK;
    }
    const int ys = y0 > s->m_nClipY0 ? y0 : s->m_nClipY0;
    const int ye = y1 < s->m_nClipY1 ? y1 : s->m_nClipY1;
    if (ys == ye) {
        cursor.Skip(width * height);
        return PDF_OK;
    }
    if (!m_pCrossings) {
        m_pCrossings = new (std::nothrow) CPdfCrossingTable;
        if (!m_pCrossings)
            return PDF_ERR_NO_MEMORY;
    }
    m_pCrossings->BeginPath(ys, ye, s->m_nClipX0, s->m_nClipX1);
    int status = bStroke ? BuildStrokeCrossings(m_pCrossings) : BuildCrossings(m_pCrossings);
    if (status != PDF_OK)
        return status;
    cursor.Skip(static_cast<size_t>(ys >> 3) * width);
    const int64_t nBand = (m_nBandRows > 0 ? m_nBandRows : 1) * INT64_C(8);
    for (int first = ys; first < ye;) {
        // Bands after the first start on a pixel row, so a flush never spans two bands.
        const int64_t next = ((static_cast<int64_t>(first) >> 3 << 3) + nBand);
        const int last = next < ye ? static_cast<int>(next) : ye;
        status = m_pCrossings->FillBand(first, last);
        if (status != PDF_OK)
            return status;
        PrefetchRows(first >> 3, (last - 1) >> 3, x0, x1);
        PaintCoverageRows<Rule>(m_pCrossings, cursor);
        first = last;
    }
    cursor.Skip((height - static_cast<size_t>((static_cast<int64_t>(ye) + 7) >> 3)) * width);
    return PDF_OK;
}

template <int Rule, class TCursor>
void CPdfRasterDevice::PaintCoverageRows(const CPdfCrossingTable* pTable, TCursor& cursor)
{
    const int width = m_pBitmap->width;
    int32_t* const pDirect = m_pCoverage;
    int32_t* const pDelta = m_pCoverage + width;
    // A block no span touched holds no coverage and no delta, and the running sum is 0 across
    // it: a flush skips it whole, so the empty stretches between the far-apart pieces of a
    // sparse path (dashes, polylines) cost nothing.
    uint64_t* const pBlocks = reinterpret_cast<uint64_t*>(m_pCoverage + 2 * width + 2);
    const int cx0 = m_pState->m_nClipX0, cx1 = m_pState->m_nClipX1;
    int nMin = INT_MAX, nMax = INT_MIN;
    auto addSpan = [&](int32_t a, int32_t b) {
        const int xa = (a >> 1) > cx0 ? a >> 1 : cx0;
        const int xb = (b >> 1) < cx1 ? b >> 1 : cx1;
        if (xa >= xb)
            return;
        const int pa = xa >> 8, pb = xb >> 8;
        for (int k = pa / kCoverageBlock; k <= pb / kCoverageBlock; ++k)
            pBlocks[k >> 6] |= uint64_t(1) << (k & 63);
        nMin = pa < nMin ? pa : nMin;
        if (pa == pb) {
            pDirect[pa] += (xb & 0xFF) - (xa & 0xFF);
            nMax = pa > nMax ? pa : nMax;
            return;
        }
        pDirect[pa] += 256 - (xa & 0xFF);
        if (pb > pa + 1) {
            pDelta[pa + 1] += 256;
            pDelta[pb] -= 256;
        }
        if (xb & 0xFF) {
            pDirect[pb] += xb & 0xFF;
            nMax = pb > nMax ? pb : nMax;
        } else {
            nMax = pb - 1 > nMax ? pb - 1 : nMax;
        }
    };
    const int nFirst = pTable->First(), nCount = pTable->RowCount();
    for (int i = 0; i < nCount; ++i) {
        const CPdfCrossingTable::SRow& row = pTable->Row(i);
        const int32_t* e = row.pEntries;
        if (Rule == 0) {
            for (int k = 0; k + 1 < row.nCount; k += 2)
                addSpan(e[k], e[k + 1]);
        } else {
            int nWinding = 0;
            for (int k = 0; k + 1 < row.nCount; ++k) {
                nWinding += (e[k] & 1) ? -1 : 1;
                if (nWinding)
                    addSpan(e[k], e[k + 1]);
            }
        }
        if (((nFirst + i) & 7) != 7 && i != nCount - 1)
            continue;
        if (nMax < nMin) {
            cursor.Skip(static_cast<size_t>(width));
        } else {
            PrefetchBlocks(pBlocks, (nFirst + i) >> 3, nMin, nMax);
            cursor.Skip(static_cast<size_t>(nMin));
            int32_t nRun = 0;
            for (int c = nMin; c <= nMax;) {
                const int k = c / kCoverageBlock;
                const int nEnd = (k + 1) * kCoverageBlock - 1 < nMax ? (k + 1) * kCoverageBlock - 1 : nMax;
                if (!(pBlocks[k >> 6] >> (k & 63) & 1)) {
                    cursor.Skip(static_cast<size_t>(nEnd - c + 1));
                    c = nEnd + 1;
                    continue;
                }
                for (; c <= nEnd; ++c) {
                    nRun += pDelta[c];
                    const int32_t nCoverage = pDirect[c] + nRun;
                    pDirect[c] = 0;
                    pDelta[c] = 0;
                    cursor.PaintPixel(nCoverage);
                }
            }
            pDelta[nMax + 1] = 0;
            for (int w = nMin / kCoverageBlock >> 6; w <= (nMax + 1) / kCoverageBlock >> 6; ++w)
                pBlocks[w] = 0;
            cursor.Skip(static_cast<size_t>(width - nMax - 1));
        }
        nMin = INT_MAX;
        nMax = INT_MIN;
    }
}

#endif

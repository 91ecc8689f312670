/*
 * Gathers the coverage of clipping text in a mask the size of the bitmap and then narrows the clip
 * by it. SetTextClip switches this on, AddTextClipGlyph merges each glyph into the mask, and
 * EndText applies the result to the graphics state. A box in whole pixels records where the mask
 * may be nonzero. The mask outlives the text object, and m_bTextClipHasGlyphs tells the next glyph
 * whether to start a new box or extend the current one.
 */
#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <stdlib.h>
#include <string.h>

namespace {

inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

void CPdfRasterDevice::SetTextClip()
{
    m_bTextClip = true;
}

// x and y place the glyph's first byte in device pixels, with one coverage byte per pixel and rows
// nStride bytes apart. A glyph wholly outside the clip box changes nothing, so text made only of
// such glyphs counts as having no coverage in EndText.
int CPdfRasterDevice::AddTextClipGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth,
                                       int nHeight)
{
    int cx0, cy0, cx1, cy1;
    if (!HasPixels() || !GetClipBox(&cx0, &cy0, &cx1, &cy1) || nWidth <= 0 || nHeight <= 0)
        return PDF_OK;
    // In 64 bits: a glyph placed near the integer range must not wrap into the page.
    const int64_t gx0 = Max64(x, cx0), gy0 = Max64(y, cy0);
    const int64_t gx1 = Min64(static_cast<int64_t>(x) + nWidth, cx1), gy1 = Min64(static_cast<int64_t>(y) + nHeight, cy1);
    if (gx0 >= gx1 || gy0 >= gy1)
        return PDF_OK;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    if (!m_pTextClipMask) {
        const size_t nSize = width * static_cast<size_t>(m_pBitmap->height);
        // The bytes are reserved before the allocation and handed back if it fails, which keeps
        // the device's count in step with the memory it holds.
        if (!ReserveMaskBytes(nSize))
            return PDF_ERR_NO_MEMORY;
        m_pTextClipMask = static_cast<unsigned char*>(calloc(nSize, 1));
        if (!m_pTextClipMask) {
            ReleaseMaskBytes(nSize);
            return PDF_ERR_NO_MEMORY;
        }
    }
    const int nx0 = static_cast<int>(gx0), ny0 = static_cast<int>(gy0);
    const int nx1 = static_cast<int>(gx1), ny1 = static_cast<int>(gy1);
    if (!m_bTextClipHasGlyphs) {
        // Only the box of the previous text object can hold old coverage.
        for (int r = m_nTextClipY0; r < m_nTextClipY1; ++r)
            memset(m_pTextClipMask + static_cast<size_t>(r) * width + static_cast<size_t>(m_nTextClipX0), 0,
                   static_cast<size_t>(m_nTextClipX1 - m_nTextClipX0));
        m_nTextClipX0 = nx0;
        m_nTextClipY0 = ny0;
        m_nTextClipX1 = nx1;
        m_nTextClipY1 = ny1;
        m_bTextClipHasGlyphs = true;
    } else {
        m_nTextClipX0 = nx0 < m_nTextClipX0 ? nx0 : m_nTextClipX0;
        m_nTextClipY0 = ny0 < m_nTextClipY0 ? ny0 : m_nTextClipY0;
        m_nTextClipX1 = nx1 > m_nTextClipX1 ? nx1 : m_nTextClipX1;
        m_nTextClipY1 = ny1 > m_nTextClipY1 ? ny1 : m_nTextClipY1;
    }
    for (int r = ny0; r < ny1; ++r) {
        // Skips the rows and columns cut off by the clip box: with x = -3 and a left edge of 0,
        // each row starts three bytes in.
        const unsigned char* g = pBytes + static_cast<ptrdiff_t>(r - y) * nStride + (nx0 - x);
        unsigned char* m = m_pTextClipMask + static_cast<size_t>(r) * width + static_cast<size_t>(nx0);
        for (int c = nx0; c < nx1; ++c, ++g, ++m) {
            // Joins the coverages as a union, so overlapping glyphs never lower each other: 128
            // and 128 give 256 - 64 = 192, and 255 stays 255.
            const int v = *m + *g - *m * *g / 255;
            *m = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
    return PDF_OK;
}

int CPdfRasterDevice::EndText()
{
    if (!m_bTextClip || !m_pState)
        return PDF_OK;
    CPdfGraphicsState* s = m_pState;
    if (!m_bTextClipHasGlyphs) {
        // Clipping text that left no coverage: nothing is visible until the state is restored.
        s->m_nClipX0 = s->m_nClipX0 > 0 ? s->m_nClipX0 : 0;
        s->m_nClipY0 = s->m_nClipY0 > 0 ? s->m_nClipY0 : 0;
        // The upper edges drop to 0 or below and are then raised to the lower ones, leaving an
        // empty box that is not inverted: 100 to 500 becomes 100 to 100.
        s->m_nClipX1 = s->m_nClipX1 < 0 ? s->m_nClipX1 : 0;
        s->m_nClipY1 = s->m_nClipY1 < 0 ? s->m_nClipY1 : 0;
        s->m_nClipX1 = s->m_nClipX1 > s->m_nClipX0 ? s->m_nClipX1 : s->m_nClipX0;
        s->m_nClipY1 = s->m_nClipY1 > s->m_nClipY0 ? s->m_nClipY1 : s->m_nClipY0;
        return PDF_OK;
    }
    // The next glyph will start a new box. The old box stays recorded because that glyph needs it
    // to clear the mask.
    m_bTextClipHasGlyphs = false;
    // Intersects two ranges; disjoint ones collapse to an empty range at lo.
    auto narrow = [](int32_t& lo, int32_t& hi, int64_t a, int64_t b) {
        lo = static_cast<int32_t>(Max64(lo, a));
        hi = static_cast<int32_t>(Min64(hi, b));
        if (hi < lo)
            hi = lo;
    };
    // Clip edges are in 1/256 pixel across and 1/8 pixel down, so pixels 10 to 20 become 2560 to
    // 5120 here and 80 to 160 in the next call.
    narrow(s->m_nClipX0, s->m_nClipX1, static_cast<int64_t>(m_nTextClipX0) * 256, static_cast<int64_t>(m_nTextClipX1) * 256);
    narrow(s->m_nClipY0, s->m_nClipY1, static_cast<int64_t>(m_nTextClipY0) * 8, static_cast<int64_t>(m_nTextClipY1) * 8);
    size_t c0, r0, c1, r1;
    if (!s->GetMaskBox(&c0, &r0, &c1, &r1))
        return PDF_OK;
    // Makes sure the state has a mask to write to before its bytes are scaled below.
    if (s->EnsureClipMask() != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    for (size_t r = r0; r < r1; ++r) {
        unsigned char* m = s->m_pClipMask + r * width;
        const unsigned char* t = m_pTextClipMask + r * width;
        // Multiplying can only narrow the clip: 200 under a text coverage of 128 becomes 100, and
        // 0 on either side stays 0.
        for (size_t c = c0; c < c1; ++c)
            m[c] = static_cast<unsigned char>(m[c] * t[c] / 255);
    }
    return PDF_OK;
}

/*
 * Intersects the state's clip with the current path. Clip narrows the clip box to the path's
 * bounds, then, unless the path is a rectangle or the box is empty, multiplies the path's coverage
 * into the clip mask through SClipMaskCursor. ApplyPendingClip runs the clips recorded as bits in
 * m_nPendingClip, and ReserveMaskBytes counts mask memory against a fixed limit.
 */
#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

#include <math.h>
#include <string.h>

namespace {

// Multiplies path coverage into a clip mask; skipped pixels become 0. Only the bytes inside
// the clip box are touched: outside it the mask is never read.
struct SClipMaskCursor {
    unsigned char* mask;
    size_t position;
    size_t width;
    size_t c0, r0, c1, r1;  // the clip box in pixels

    void PaintPixel(int nCoverage)
    {
        unsigned char& m = mask[position++];
        // Coverage runs to 2048, so the shift by 11 divides by full coverage: 200 at coverage 1024
        // becomes 100.
        m = static_cast<unsigned char>(static_cast<unsigned>(m) * static_cast<unsigned>(nCoverage) >> 11);
    }
    void PaintFull() { ++position; }
    void PaintFullRun(size_t n) { position += n; }
    void Skip(size_t n)
    {
        // A skip may span many rows, and only its overlap with the box is cleared. With width 10,
        // box columns 2 to 4 and first row 1, skipping 20 from position 0 clears bytes 12 to 14.
        const size_t end = position + n;
        size_t a = position > r0 * width ? position : r0 * width;
        for (size_t r = a / width; a < end && r < r1; ++r) {
            const size_t rowStart = r * width, rowEnd = rowStart + width < end ? rowStart + width : end;
            const size_t lo = a > rowStart + c0 ? a : rowStart + c0;
            const size_t hi = rowEnd < rowStart + c1 ? rowEnd : rowStart + c1;
            if (lo < hi)
                memset(mask + lo, 0, hi - lo);
            a = rowEnd;
        }
        position = end;
    }
};

inline int32_t Max32(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min32(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

bool CPdfRasterDevice::ReserveMaskBytes(size_t n)
{
    // Compared with the room left because m_nMaskBytes + n could wrap; this relies on the count
    // never passing the limit.
    if (n > kMaxMaskBytes - m_nMaskBytes)
        return false;
    m_nMaskBytes += n;
    return true;
}

int CPdfRasterDevice::ApplyPendingClip()
{
    const int nPending = m_nPendingClip;
    // Cleared before clipping, so a failed clip is not repeated by the next call.
    m_nPendingClip = 0;
    if (nPending & 1) {
        int status = Clip(0);
        if (status != PDF_OK)
            return status;
    }
    return (nPending & 2) ? Clip(1) : PDF_OK;
}

int CPdfRasterDevice::Clip(int nRule)
{
    if (!HasPixels() || !m_pFirstNode)
        return PDF_OK;
    CPdfGraphicsState* s = m_pState;
    float x0, y0, x1, y1;
    GetPathBounds(&x0, &y0, &x1, &y1);
    if (!isfinite(x0) || !isfinite(y0) || !isfinite(x1) || !isfinite(y1)) {
        // A path that cannot be placed encloses nothing.
        s->m_nClipX1 = s->m_nClipX0;
        s->m_nClipY1 = s->m_nClipY0;
        return PDF_OK;
    }
    // X is in 1/256 pixel and Y in 1/8 pixel: y = 2.5 gives 640, then 20.
    const int X0 = PdfSaturateInt(x0 * 256.0), Y0 = PdfSaturateInt(y0 * 256.0) >> 5;
    const int X1 = PdfSaturateInt(x1 * 256.0) & ~1, Y1 = PdfSaturateInt(y1 * 256.0) >> 5;
    // Rounded outwards to whole pixels, in 64 bits so the rounding cannot overflow.
    const int64_t right = (static_cast<int64_t>(X1) + 255) & ~INT64_C(0xFF);
    const int64_t bottom = (static_cast<int64_t>(Y1) + 7) & ~INT64_C(7);
    // Lower edges round down and only grow, upper edges only shrink: X0 = 300 gives 256, and X1 =
    // 300 gives 512.
    s->m_nClipX0 = Max32(s->m_nClipX0, X0 & ~0xFF);
    s->m_nClipY0 = Max32(s->m_nClipY0, Y0 & ~7);
    s->m_nClipX1 = Min32(s->m_nClipX1, right > INT32_MAX ? INT32_MAX : static_cast<int32_t>(right));
    s->m_nClipY1 = Min32(s->m_nClipY1, bottom > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bottom));
    // A path outside the old box would leave the upper edge below the lower one; this makes the
    // box empty instead.
    s->m_nClipX1 = Max32(s->m_nClipX1, s->m_nClipX0);
    s->m_nClipY1 = Max32(s->m_nClipY1, s->m_nClipY0);
    // A rectangle clips by its box alone, so its partly covered edge pixels count as inside.
    if (IsRectPath() || s->m_nClipX0 == s->m_nClipX1 || s->m_nClipY0 == s->m_nClipY1)
        return PDF_OK;
    if (s->EnsureClipMask() != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    // The mask pointer is read only after EnsureClipMask has succeeded.
    SClipMaskCursor cursor = {s->m_pClipMask, 0, static_cast<size_t>(m_pBitmap->width), 0, 0, 0, 0};
    s->GetMaskBox(&cursor.c0, &cursor.r0, &cursor.c1, &cursor.r1);
    if (nRule == 1)
        return PaintPathSpans<1>(X0 & ~1, Y0, X1, Y1, cursor);
    if (nRule == 0)
        return PaintPathSpans<0>(X0 & ~1, Y0, X1, Y1, cursor);
    return PDF_OK;
}

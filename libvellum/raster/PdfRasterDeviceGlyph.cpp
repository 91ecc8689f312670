#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

namespace {

int32_t Clamp32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

}  // namespace

void CPdfRasterDevice::FillGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth, int nHeight)
{
    PaintGlyph<false>(x, y, pBytes, nStride, nWidth, nHeight);
}

void CPdfRasterDevice::StrokeGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth,
                                   int nHeight)
{
    PaintGlyph<true>(x, y, pBytes, nStride, nWidth, nHeight);
}

template <bool Stroke>
void CPdfRasterDevice::PaintGlyph(int x, int y, const unsigned char* pBytes, ptrdiff_t nStride, int nWidth,
                                  int nHeight)
{
    // A device without pixels (text extraction) paints nothing.
    if (!HasPixels() || !pBytes || nWidth <= 0 || nHeight <= 0)
        return;
    CPdfColorSpace* pSpace = Stroke ? m_pState->GetStrokeColorSpace() : m_pState->GetFillColorSpace();
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    const size_t total = width * static_cast<size_t>(m_pBitmap->height);
    // In 64 bits before scaling: a glyph near the integer range must not wrap onto the page.
    // The clip box lies within the bitmap, so saturating keeps the intersection.
    const int x0 = Clamp32(static_cast<int64_t>(x) * 256), y0 = Clamp32(static_cast<int64_t>(y) * 8);
    const int x1 = Clamp32((static_cast<int64_t>(x) + nWidth) * 256);
    const int y1 = Clamp32((static_cast<int64_t>(y) + nHeight) * 8);
    if (pSpace->IsPattern()) {
        CPdfGlyphCursor<Stroke, true> cursor = {this, m_pBitmap->pixels, total, width, pBytes, nStride, x, y, 0, pSpace};
        PaintRectangle(x0, y0, x1, y1, cursor);
        return;
    }
    CPdfGlyphCursor<Stroke, false> cursor = {
        this, m_pBitmap->pixels, total, width, pBytes, nStride, x, y, pSpace->GetARGB() & 0xFFFFFFu, nullptr};
    PaintRectangle(x0, y0, x1, y1, cursor);
}

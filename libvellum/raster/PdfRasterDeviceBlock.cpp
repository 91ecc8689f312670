/*
 * Paints glyph bitmaps and blocks of 32-bit pixels into the device's bitmap at pixel (x, y). Each
 * paint call checks its input, builds a cursor from the source, the destination pixels and a
 * source walk, and hands it to PaintSourceRectangle, which drives it over the rectangle. For
 * glyphs the cursor type is picked once per call from the colour space and graphics state.
 */
#include "graphics/PdfColorSpace.h"
#include "raster/PdfCrossingTable.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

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
    const CPdfSourceWalk walk = SourceWalk(x, y, nStride);
    if (pSpace->IsPattern()) {
        // A pattern has no single colour, so the cursor gets colour 0 and the colour space itself.
        CPdfGlyphCursor<Stroke, true> cursor = {{pBytes, walk}, this, m_pBitmap->pixels, 0, pSpace};
        PaintSourceRectangle(x, y, nWidth, nHeight, cursor);
        return;
    }
    const uint32_t nColor = pSpace->GetARGB() & 0xFFFFFFu;
    if (IsPlainState()) {
        // A plain state leaves the constant alpha as the only state value that matters, so it is
        // copied in and no device is passed.
        CPdfPlainGlyphCursor plain = {{pBytes, walk}, m_pBitmap->pixels, nColor,
                                      Stroke ? m_pState->m_nStrokeAlpha : m_pState->m_nFillAlpha};
        PaintSourceRectangle(x, y, nWidth, nHeight, plain);
        return;
    }
    CPdfGlyphCursor<Stroke, false> cursor = {{pBytes, walk}, this, m_pBitmap->pixels, nColor, nullptr};
    PaintSourceRectangle(x, y, nWidth, nHeight, cursor);
}

void CPdfRasterDevice::DrawPixelBlock(int x, int y, const uint32_t* pSource, ptrdiff_t nStride, int nWidth, int nHeight,
                                      bool bAlphaIsShape)
{
    if (!HasPixels() || !pSource || nWidth <= 0 || nHeight <= 0)
        return;
    // The flag also demands alpha 255: only then does an opaque source pixel replace the
    // destination outright.
    CPdfPixelBlockCursor cursor = {this, m_pBitmap->pixels, pSource, bAlphaIsShape,
                                   IsPlainState() && m_pState->m_nFillAlpha == 255, SourceWalk(x, y, nStride)};
    PaintSourceRectangle(x, y, nWidth, nHeight, cursor);
}

CPdfSourceWalk CPdfRasterDevice::SourceWalk(int x, int y, ptrdiff_t nStride) const
{
    // Widened before multiplying, so the pixel count is not limited to the int range.
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    return CPdfSourceWalk{width * static_cast<size_t>(m_pBitmap->height), width, x, y, nStride};
}

/*
 * Fills the current path with a pattern or solid colour, by the even-odd rule (0) or the nonzero
 * rule (1). Both rules meet in FillWithRule, which builds a cursor from the fill colour space, and
 * PaintPath drives it over the path. For solid colours FillSolidPath first swaps in the simplest
 * cursor that the state allows.
 */
#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

int CPdfRasterDevice::Fill(int nRule)
{
    // FillWithRule reads the bitmap, so a device without pixels must stop here.
    if (!HasPixels())
        return PDF_OK;
    if (nRule == 0)
        return FillEvenOdd();
    if (nRule == 1)
        return FillNonZero();
    return PDF_OK;
}

int CPdfRasterDevice::FillNonZero()
{
    return FillWithRule(1);
}

int CPdfRasterDevice::FillEvenOdd()
{
    return FillWithRule(0);
}

// The alpha of the colour space's colour does not count: transparency comes from coverage,
// the state's alphas and the masks.
int CPdfRasterDevice::FillWithRule(int nRule)
{
    CPdfColorSpace* pSpace = m_pState->GetFillColorSpace();
    if (pSpace->IsPattern()) {
        CPdfPatternCursor cursor = {this, pSpace, m_pBitmap->pixels, 0, 0, static_cast<size_t>(m_pBitmap->width),
                                    IsPlainState() && m_pState->m_nFillAlpha == 255};
        return FillPatternPath(cursor, nRule);
    }
    CPdfSolidCursor cursor = {this, m_pBitmap->pixels, pSpace->GetARGB() & 0xFFFFFFu};
    return FillSolidPath(cursor, nRule);
}

int CPdfRasterDevice::FillSolidPath(CPdfSolidCursor& cursor, int nRule)
{
    // Must come before IsUnmaskedState, which also holds for plain states and would send them
    // through the blend function.
    if (IsPlainState()) {
        CPdfPlainSolidCursor plain = {cursor.pixel, cursor.color, m_pState->m_nFillAlpha};
        return PaintPath(plain, nRule);
    }
    if (IsClippedPlainState()) {
        CPdfClippedSolidCursor clipped = {cursor.pixel, m_pState->GetClipMask(), 0, cursor.color,
                                          m_pState->m_nFillAlpha};
        return PaintPath(clipped, nRule);
    }
    if (IsUnmaskedState()) {
        CPdfBlendSolidCursor blend(this, cursor.pixel, cursor.color, m_pState->m_pBitmapBlend, m_pState->m_nFillAlpha);
        return PaintPath(blend, nRule);
    }
    // Left for soft masks, group rules, and clip masks combined with another blend mode.
    return PaintPath(cursor, nRule);
}

int CPdfRasterDevice::FillPatternPath(CPdfPatternCursor& cursor, int nRule)
{
    return PaintPath(cursor, nRule);
}

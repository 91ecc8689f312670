/*
 * Strokes the current path by turning it into an outline and painting that with a cursor suited to
 * the graphics state. Stroke separates patterns from solid colours, StrokeSolidPath picks the
 * cursor for a solid one, and all of them end in StrokeWith. BuildStrokeCrossings runs the nodes
 * through CPdfStroker to get the outline, while GetStrokeBox estimates its extent from the path
 * bounds and the pen's reach.
 */
#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"
#include "raster/PdfStroker.h"

#include <math.h>

namespace {

// The device extent of a user-space reach along one axis; 0 where the CTM has none, also for an
// infinite reach.
double Extent(double r, float p, float q)
{
    // The sum bounds the shift of a pen offset of up to r in both user axes: r = 2 with p = 3 and
    // q = 1 gives 8. Infinity times 0 would be NaN, hence the test for 0.
    const double s = fabs(p) + fabs(q);
    return s == 0 ? 0 : r * s;
}

}  // namespace

// Nodes go in untransformed, since the stroker has the state and with it the CTM. Finish runs only
// once every node has been accepted.
int CPdfRasterDevice::BuildStrokeCrossings(CPdfCrossingTable* pTable) const
{
    CPdfStroker stroker(pTable, *m_pState);
    for (const CPdfPathNode* pNode = m_pFirstNode; pNode; pNode = pNode->pNext) {
        int status;
        switch (pNode->nKind) {
        case CPdfPathNode::kMoveTo:
            status = stroker.MoveTo(pNode->x, pNode->y);
            break;
        case CPdfPathNode::kLineTo:
            status = stroker.LineTo(pNode->x, pNode->y);
            break;
        default:
            status = stroker.CurveTo(pNode->c1x, pNode->c1y, pNode->c2x, pNode->c2y, pNode->x, pNode->y);
            break;
        }
        if (status != PDF_OK)
            return status;
    }
    return stroker.Finish();
}

// False means no usable box, with the outputs untouched. Otherwise x is in 1/256 pixel with the
// lowest bit cleared and y in 1/8 pixel: a y of 10.5 becomes 2688, then 84.
bool CPdfRasterDevice::GetStrokeBox(int* pX0, int* pY0, int* pX1, int* pY1) const
{
    float x0, y0, x1, y1;
    GetPathBounds(&x0, &y0, &x1, &y1);
    const CPdfMatrix& m = m_pState->m_CTM;
    const double r = CPdfStroker::PenReach(*m_pState);
    // Device x depends on a and c, device y on b and d, so each axis gets its own margin.
    const double ex = Extent(r, m.a, m.c), ey = Extent(r, m.b, m.d);
    const double bx0 = x0 - ex, bx1 = x1 + ex, by0 = y0 - ey, by1 = y1 + ey;
    // The path bounds must be finite, but the widened ones may be infinite: an unlimited pen reach
    // is left to the saturation below.
    if (isnan(bx0) || isnan(bx1) || isnan(by0) || isnan(by1) || !isfinite(x0) || !isfinite(y0) ||
        !isfinite(x1) || !isfinite(y1))
        return false;
    *pX0 = PdfSaturateInt(bx0 * 256.0) & ~1;
    *pY0 = PdfSaturateInt(by0 * 256.0) >> 5;
    *pX1 = PdfSaturateInt(bx1 * 256.0) & ~1;
    *pY1 = PdfSaturateInt(by1 * 256.0) >> 5;
    return true;
}

int CPdfRasterDevice::Stroke()
{
    if (!HasPixels())
        return PDF_OK;
    return StrokeWithColorSpace();
}

// As for fills, the alpha of the colour space's colour does not count.
int CPdfRasterDevice::StrokeWithColorSpace()
{
    CPdfColorSpace* pSpace = m_pState->GetStrokeColorSpace();
    if (pSpace->IsPattern()) {
        CPdfStrokePatternCursor cursor = {this, pSpace, m_pBitmap->pixels, 0, 0, static_cast<size_t>(m_pBitmap->width),
                                          IsPlainState() && m_pState->m_nStrokeAlpha == 255};
        return StrokePatternPath(cursor);
    }
    // The top byte is dropped here; opacity comes from m_nStrokeAlpha.
    CPdfStrokeSolidCursor cursor = {this, m_pBitmap->pixels, pSpace->GetARGB() & 0xFFFFFFu};
    return StrokeSolidPath(cursor);
}

// The first test that holds decides, so their order matters. The cursor passed in carries the
// device and serves the states that none of the tests accept.
int CPdfRasterDevice::StrokeSolidPath(CPdfStrokeSolidCursor& cursor)
{
    if (IsPlainState()) {
        CPdfPlainSolidCursor plain = {cursor.pixel, cursor.color, m_pState->m_nStrokeAlpha};
        return StrokeWith(plain);
    }
    if (IsClippedPlainState()) {
        CPdfClippedSolidCursor clipped = {cursor.pixel, m_pState->GetClipMask(), 0, cursor.color,
                                          m_pState->m_nStrokeAlpha};
        return StrokeWith(clipped);
    }
    if (IsUnmaskedState()) {
        CPdfStrokeBlendSolidCursor blend(this, cursor.pixel, cursor.color, m_pState->m_pBitmapBlend,
                                         m_pState->m_nStrokeAlpha);
        return StrokeWith(blend);
    }
    return StrokeWith(cursor);
}

int CPdfRasterDevice::StrokePatternPath(CPdfStrokePatternCursor& cursor)
{
    return StrokeWith(cursor);
}

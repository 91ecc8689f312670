#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

int CPdfRasterDevice::FillSolidPath(CPdfSolidCursor& cursor, int nRule)
{
    if (IsPlainState()) {
        CPdfPlainSolidCursor plain = {cursor.pixel, cursor.color, m_pState->m_nFillAlpha};
        return PaintPath(plain, nRule);
    }
    return PaintPath(cursor, nRule);
}

/*
 * Fits a replacement appearance, given as a content tree, into an annotation's rectangle. A setter
 * stores the tree with its rotation and fit mode; the placement matrix is not kept but worked out
 * from them on each use. Drawing to a device and writing the appearance stream both go through
 * that matrix, so they place the content alike. When no matrix can be made, both return PDF_OK and
 * put out nothing.
 */
#include "annotations/PdfAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

namespace {

CPdfMatrix Translation(float x, float y)
{
    return {1, 0, 0, 1, x, y};
}

// The turn that brings content drawn for a page of rotation r upright on one of rotation
// stored: a quarter turn matrix by the difference in degrees.
CPdfMatrix ContentTurn(int nDifference)
{
    // Written out as whole numbers, the quarter turns stay exact: 90 takes (1, 0) to (0, -1),
    // which is clockwise. A difference that is no quarter turn, such as 45, leaves the content
    // unturned.
    switch (nDifference) {
    case 90:
        return {0, -1, 1, 0, 0, 0};
    case 180:
        return {-1, 0, 0, -1, 0, 0};
    case 270:
        return {0, 1, -1, 0, 0, 0};
    default:
        return {1, 0, 0, 1, 0, 0};
    }
}

int Degrees(int nAngle)
{
    // The remainder keeps the sign of the dividend: -90 % 360 is -90, and adding 360 gives the 270
    // that ContentTurn has a case for.
    int d = nAngle % 360;
    return d < 0 ? d + 360 : d;
}

}  // namespace

int CPdfAnnotation::SetAppearanceContent(CPdfContentPage* pContent, int nRotation, int nFitMode)
{
    // Retain comes before the release below, so that passing the content already held cannot drop
    // its last reference in between.
    if (pContent)
        pContent->Retain();
    if (m_pAppearanceContent)
        m_pAppearanceContent->Release();
    m_pAppearanceContent = pContent;
    m_nContentRotation = nRotation;
    m_nFitMode = nFitMode;
    SetModified(true);
    return PDF_OK;
}

bool CPdfAnnotation::GetAppearanceContentMatrix(int nRotation, CPdfMatrix* pMatrix) const
{
    CPdfContentObject* pRoot = m_pAppearanceContent ? m_pAppearanceContent->GetContent() : nullptr;
    if (!pRoot)
        return false;
    CPdfPoint c1, c2;
    pRoot->GetBoundingBox(&c1, &c2);
    CPdfMatrix m = ContentTurn(Degrees(m_pAppearanceContent->GetRotation() - m_nContentRotation));
    // The page turn is the left operand and so acts before the content turn; the steps appended on
    // the right further down act after both.
    if (m_nFlags & PDF_ANNOT_FLAG_NOROTATE)
        m = CPdfMatrix::Multiply(CPdfMatrix::MakeRotationAbout(Degrees(nRotation - m_nContentRotation), 0, 0), m);
    // Two opposite corners describe the box after a quarter turn, but the turn can change which
    // one is lower-left, hence the minima and absolute differences.
    const CPdfPoint p1 = m.Transform(c1), p2 = m.Transform(c2);
    const float px1 = fminf(p1.x, p2.x), py1 = fminf(p1.y, p2.y);
    const float cw = fabsf(p2.x - p1.x), ch = fabsf(p2.y - p1.y);
    const float w = fabsf(m_rect.x2 - m_rect.x1), h = fabsf(m_rect.y2 - m_rect.y1);
    // An empty root box has nothing to fit.
    if (!(cw > 0) || !(ch > 0))
        return false;
    float sx = w / cw, sy = h / ch, ox = m_rect.x1, oy = m_rect.y1;
    // A 50 x 50 root box in a 200 x 100 rectangle gives sx 4 and sy 2. Mode 1 uses 2 for both and
    // stays at the lower-left; mode 2 also moves ox by (200 - 100) / 2 = 50; mode 3 moves it by
    // the full 100, to the right edge. Other values keep 4 and 2, which stretches.
    switch (m_nFitMode) {
    case 1:
        sx = sy = fminf(sx, sy);
        break;
    case 2:
        if (sy <= sx) {
            ox += (w - cw * sy) / 2;
            sx = sy;
        } else {
            oy += (h - ch * sx) / 2;
            sy = sx;
        }
        break;
    case 3:
        if (sx < sy) {
            oy += h - ch * sx;
            sy = sx;
        } else {
            ox += w - cw * sy;
            sx = sy;
        }
        break;
    default:
        break;
    }
    // The turned box goes to the origin before scaling, since scaling would otherwise shift its
    // corner too; the last step moves it to its place in the rectangle.
    m = CPdfMatrix::Multiply(m, Translation(-px1, -py1));
    m = CPdfMatrix::Multiply(m, {sx, 0, 0, sy, 0, 0});
    m = CPdfMatrix::Multiply(m, Translation(ox, oy));
    // Tested before *pMatrix is assigned, so a false result leaves the caller's matrix as it was.
    if (!isfinite(m.a) || !isfinite(m.b) || !isfinite(m.c) || !isfinite(m.d) || !isfinite(m.e) || !isfinite(m.f))
        return false;
    *pMatrix = m;
    return true;
}

int CPdfAnnotation::ClipToRect(CPdfRasterDevice* pDevice) const
{
    int status = pDevice->MoveTo(m_rect.x1, m_rect.y1);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_rect.x2, m_rect.y1);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_rect.x2, m_rect.y2);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_rect.x1, m_rect.y2);
    if (status == PDF_OK)
        status = pDevice->ClosePath();
    if (status == PDF_OK)
        status = pDevice->Clip(1);
    // Runs after a failed step as well, so that no partial path stays behind to be joined to the
    // next one.
    pDevice->NewPath();
    return status;
}

int CPdfAnnotation::DrawAppearanceContent(CPdfRasterDevice* pDevice, int nRotation)
{
    CPdfMatrix m;
    if (!GetAppearanceContentMatrix(nRotation, &m))
        return PDF_OK;
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    // The saved form is clipped to its /BBox, the rectangle: so is the drawing.
    status = ClipToRect(pDevice);
    // Must follow the clip: the rectangle is given in the user space that holds before m is
    // applied. Content points pass through m first, then through the former matrix.
    pDevice->m_pState->m_CTM = CPdfMatrix::Multiply(m, pDevice->m_pState->m_CTM);
    if (status == PDF_OK)
        status = m_pAppearanceContent->GetContent()->Render(pDevice);
    // The device's state comes back whatever the drawing did.
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}

int CPdfAnnotation::WriteAppearanceContent(CPdfAppearanceStream* pStream, int nRotation)
{
    CPdfMatrix m;
    if (!GetAppearanceContentMatrix(nRotation, &m))
        return PDF_OK;
    // The box is the rectangle and the matrix the identity, so the whole placement rests on the m
    // concatenated below.
    int status = pStream->Begin({m_rect.x1, m_rect.y1}, {m_rect.x2, m_rect.y2}, {1, 0, 0, 1, 0, 0}, nullptr);
    if (status != PDF_OK)
        return status;
    pStream->ResetStatus(nullptr);
    pStream->Concat(m);
    status = m_pAppearanceContent->GetContent()->WriteContent(pStream);
    // Taken even when WriteContent failed, whose own error is still the one returned.
    const int written = pStream->TakeStatus();
    return status != PDF_OK ? status : written;
}

/*
 * Ties a content tree to the crop box, user unit and rotation it is drawn with, and computes the
 * transform that places the result in a target rectangle. The crop box should be set before
 * content is added or edited: objects clamp against it when they store points and boxes, and
 * changing it later leaves stored ones as they are. Page and root point at each other, but only
 * the page holds a reference, so SetContent keeps both links in step.
 */
#include "annotations/PdfContentPage.h"

#include "annotations/PdfContentObject.h"
#include "core/PdfErrors.h"

#include <math.h>

// Clears the root's link to this page as well, since the root may live on through other
// references.
CPdfContentPage::~CPdfContentPage()
{
    SetContent(nullptr);
}

int CPdfContentPage::SetCropBox(const CPdfPoint& corner1, const CPdfPoint& corner2)
{
    // A NaN limit would make the comparisons in ClampPoint false and so switch off clamping on
    // that side.
    if (!isfinite(corner1.x) || !isfinite(corner1.y) || !isfinite(corner2.x) || !isfinite(corner2.y))
        return PDF_ERR_WRONG_TYPE;
    m_cropBox.Set(corner1.y, corner2.y, corner1.x, corner2.x);
    return PDF_OK;
}

void CPdfContentPage::GetCropBox(CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const
{
    *pLowerLeft = {m_cropBox.x1, m_cropBox.y1};
    *pUpperRight = {m_cropBox.x2, m_cropBox.y2};
}

int CPdfContentPage::SetUserUnit(float fUnit)
{
    m_fUserUnit = fUnit;
    return PDF_OK;
}

// A value such as 45 is accepted here and only makes GetRotationMatrix fail later.
int CPdfContentPage::SetRotation(int nDegrees)
{
    m_nRotation = nDegrees;
    return PDF_OK;
}

int CPdfContentPage::SetContent(CPdfContentObject* pObject)
{
    // Has to come first: the current root already has a page link and would be refused by the next
    // test.
    if (pObject == m_pContent)
        return PDF_OK;
    // An object has one place in one tree.
    if (pObject && (pObject->m_pParent || pObject->m_pContentPage))
        return PDF_ERR_INVALID;
    // The old root goes only after the new one was accepted, so a refusal leaves the page
    // unchanged.
    if (m_pContent) {
        m_pContent->m_pContentPage = nullptr;
        m_pContent->Release();
    }
    m_pContent = pObject;
    if (pObject) {
        pObject->m_pContentPage = this;
        pObject->Retain();
    }
    return PDF_OK;
}

int CPdfContentPage::GetRotationMatrix(CPdfMatrix* pMatrix) const
{
    return PdfQuarterTurnMatrix(m_nRotation, pMatrix) ? PDF_OK : PDF_ERR_INVALID;
}

int CPdfContentPage::MakeTransformMappingContentToRect(CPdfMatrix* pMatrix, float fLeft, float fTop, float fWidth,
                                                       float fHeight) const
{
    CPdfMatrix r;
    int status = GetRotationMatrix(&r);
    if (status != PDF_OK)
        return status;
    // The scale would divide by zero.
    if (m_cropBox.Width() <= 0 || m_cropBox.Height() <= 0)
        return PDF_ERR_INVALID;
    if (!isfinite(fLeft) || !isfinite(fTop) || !isfinite(fWidth) || !isfinite(fHeight))
        return PDF_ERR_INVALID;
    // Two opposite corners are enough, because quarter turns keep the box's sides parallel to the
    // axes.
    const CPdfPoint corners[2] = {{m_cropBox.x1, m_cropBox.y1}, {m_cropBox.x2, m_cropBox.y2}};
    float xs[2], ys[2];
    for (int i = 0; i < 2; ++i) {
        xs[i] = r.a * corners[i].x + r.c * corners[i].y + r.e;
        ys[i] = r.b * corners[i].x + r.d * corners[i].y + r.f;
    }
    // A turn can swap which corner is lower or further left, so the extremes are sorted out again.
    float fMinX = fminf(xs[0], xs[1]), fMaxX = fmaxf(xs[0], xs[1]);
    float fMinY = fminf(ys[0], ys[1]), fMaxY = fmaxf(ys[0], ys[1]);
    float sx = fWidth / (fMaxX - fMinX);
    // The minus sign turns the y axis over. An unrotated box 200 high, drawn into height 100 at
    // top 0, gets sy = -0.5 and an offset of 100: y = 200 lands on 0 and y = 0 on 100.
    float sy = -fHeight / (fMaxY - fMinY);
    *pMatrix = {r.a * sx,
                r.b * sy,
                r.c * sx,
                r.d * sy,
                (r.e - fMinX) * sx + fLeft,
                (r.f - fMinY) * sy + fHeight + fTop};
    return PDF_OK;
}

// Each axis is limited separately, so an outside point moves to the nearest edge. With the initial
// all-zero crop box, every finite point becomes (0, 0).
void CPdfContentPage::ClampPoint(CPdfPoint* pPoint) const
{
    if (pPoint->x < m_cropBox.x1)
        pPoint->x = m_cropBox.x1;
    if (pPoint->y < m_cropBox.y1)
        pPoint->y = m_cropBox.y1;
    if (pPoint->x > m_cropBox.x2)
        pPoint->x = m_cropBox.x2;
    if (pPoint->y > m_cropBox.y2)
        pPoint->y = m_cropBox.y2;
}

/*
 * Collects points into separate lists and writes each list as one stroked polyline. MoveTo opens a
 * list and AddPoint extends the last one, so MoveTo must come first. The object's box grows with
 * each point by half the line width and is rebuilt from all points when the width changes.
 * FinishPaths belongs after the last point: it gives single-point lists a second point, as a list
 * without a segment would paint nothing.
 */
#include "annotations/PdfContentPath.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfContentPage.h"
#include "core/PdfErrors.h"

#include <math.h>
#include <new>

namespace {

bool IsFinite(const CPdfPoint& point)
{
    return isfinite(point.x) && isfinite(point.y);
}

}  // namespace

// The outer list holds plain pointers, so the path owns the point lists and deletes them itself.
CPdfContentPath::~CPdfContentPath()
{
    for (auto* node = m_lists.Head(); node; node = node->next)
        delete node->value;
}

// A box without area is replaced, not widened, so the origin is not drawn in. With r = 1, point
// (10, 20) gives 9 to 11 by 19 to 21, and adding (30, 20) moves only the right side, to 31.
void CPdfContentPath::GrowBox(CPdfRect* pBox, const CPdfPoint& point, float r)
{
    if (pBox->Width() == 0 || pBox->Height() == 0) {
        *pBox = {point.x - r, point.y - r, point.x + r, point.y + r};
        return;
    }
    pBox->x1 = fminf(pBox->x1, point.x - r);
    pBox->y1 = fminf(pBox->y1, point.y - r);
    pBox->x2 = fmaxf(pBox->x2, point.x + r);
    pBox->y2 = fmaxf(pBox->y2, point.y + r);
}

int CPdfContentPath::MoveTo(const CPdfPoint& point)
{
    if (!IsFinite(point))
        return PDF_ERR_WRONG_TYPE;
    CPointList* pList = new (std::nothrow) CPointList();
    if (!pList)
        return PDF_ERR_NO_MEMORY;
    int status = m_lists.Append(pList);
    if (status != PDF_OK) {
        // The path does not own the list until the append succeeds.
        delete pList;
        return status;
    }
    // A list without its first point would be a failure reported as success.
    status = AddPoint(point);
    // The list exists and the point is finite, so the checks at the top of AddPoint cannot fail
    // here. The list is unlinked before it is deleted, so that no node keeps a dangling pointer.
    if (status == PDF_ERR_NO_MEMORY) {
        m_lists.Unlink(m_lists.Tail());
        delete pList;
        return status;
    }
    return PDF_OK;
}

int CPdfContentPath::AddPoint(const CPdfPoint& point)
{
    if (!m_lists.Tail())
        return PDF_ERR_INVALID;
    if (!IsFinite(point))
        return PDF_ERR_WRONG_TYPE;
    // The clamped copy is what gets stored, so a line drawn beyond the page runs along its edge.
    CPdfPoint stored = point;
    if (CPdfContentPage* pPage = GetContentPage())
        pPage->ClampPoint(&stored);
    int status = m_lists.Tail()->value->Append(stored);
    if (status != PDF_OK)
        return status;
    // Growing the present box avoids a walk over the earlier points each time one is added.
    CPdfRect box = GetBox();
    GrowBox(&box, stored, GetLineWidth() / 2);
    return SetBoundingBox({box.x1, box.y1}, {box.x2, box.y2});
}

int CPdfContentPath::FinishPaths()
{
    float r = GetLineWidth() / 2;
    CPdfContentPage* pPage = GetContentPage();
    float fUnit = pPage ? pPage->GetUserUnit() : 1.0f;
    // Dividing by the user unit keeps the step's physical length constant: a unit of 2 gives
    // 0.005. An unusable unit counts as 1.
    float d = isfinite(fUnit) && fUnit > 0 ? 0.01f / fUnit : 0.01f;
    CPdfRect box = GetBox();
    bool bChanged = false;
    for (auto* node = m_lists.Head(); node; node = node->next) {
        CPointList* pList = node->value;
        // Lists that already have a segment are left alone, so a second call adds nothing.
        if (pList->Count() != 1)
            continue;
        const CPdfPoint dot = pList->Head()->value;
        CPdfPoint candidate = {dot.x + d, dot.y};
        if (pPage)
            pPage->ClampPoint(&candidate);
        // A dot on the crop box's right edge gets its second point to the left.
        if (candidate.x == dot.x && candidate.y == dot.y) {
            // With the right edge at 612, a dot at 612 would move to 612.01 and be clamped back,
            // so 611.99 is used.
            candidate = {dot.x - d, dot.y};
            if (pPage)
                pPage->ClampPoint(&candidate);
        }
        int status = pList->Append(candidate);
        if (status != PDF_OK)
            return status;
        GrowBox(&box, candidate, r);
        bChanged = true;
    }
    // One update after the loop makes the parent groups recompute once, not once per dot.
    return bChanged ? SetBoundingBox({box.x1, box.y1}, {box.x2, box.y2}) : PDF_OK;
}

// A list with a single point does not count until FinishPaths has extended it.
bool CPdfContentPath::HasValidPaths() const
{
    for (auto* node = m_lists.Head(); node; node = node->next)
        if (node->value->Count() > 1)
            return true;
    return false;
}

// Starting from an empty box lets the result shrink: for a lone point at x = 50, going from width
// 10 to 2 narrows 45 to 55 down to 49 to 51.
int CPdfContentPath::RecomputeBounds()
{
    float r = GetLineWidth() / 2;
    CPdfRect box = {0, 0, 0, 0};
    for (auto* list = m_lists.Head(); list; list = list->next)
        for (auto* point = list->value->Head(); point; point = point->next)
            GrowBox(&box, point->value, r);
    return SetBoundingBox({box.x1, box.y1}, {box.x2, box.y2});
}

// The old width is not needed, as GetLineWidth already sees the new one. This also runs when a
// parent group's width changes.
int CPdfContentPath::OnLineWidthChanged(float)
{
    return RecomputeBounds();
}

int CPdfContentPath::WriteContent(CPdfAppearanceStream* pStream)
{
    if (!m_lists.Head())
        return PDF_OK;
    if (!pStream)
        return PDF_ERR_INVALID;
    // Saving confines the matrix, colour and width set next to this path.
    int status = pStream->SaveState();
    if (status == PDF_OK)
        status = WriteGraphicsState(pStream);
    // Lists and points are both walked from the end: points A, B, C are written as a move to C and
    // lines to B and A, which covers the same line.
    for (auto* list = m_lists.Tail(); list && status == PDF_OK; list = list->prev) {
        auto* point = list->value->Tail();
        if (!point)
            continue;
        status = pStream->MoveTo(point->value.x, point->value.y);
        for (point = point->prev; point && status == PDF_OK; point = point->prev)
            status = pStream->LineTo(point->value.x, point->value.y);
        if (status == PDF_OK)
            status = pStream->Stroke();
    }
    return status == PDF_OK ? pStream->RestoreState() : status;
}

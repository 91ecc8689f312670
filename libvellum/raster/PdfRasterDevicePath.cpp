/*
 * Keeps the current path as a doubly linked list of nodes and answers questions about its current
 * point, its device bounds and whether it is a rectangle. The building methods add nodes through
 * AppendNode, and NewPath frees them all. Coordinates stay in user space, so the CTM that counts
 * is the one in force when the path is measured. An empty path has both m_pFirstNode and
 * m_pLastNode null, and the two must change together.
 */
#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>

namespace {

struct SFixedPoint {
    int64_t x;
    int64_t y;  // sub-scanline
};

// y loses five more low bits than x, so points within one sub-scanline compare as level.
SFixedPoint ToFixedPoint(const CPdfMatrix& m, float x, float y)
{
    CPdfPoint p = PdfTransform(m, x, y);
    return SFixedPoint{PdfToFixed(p.x), PdfToFixed(p.y) >> 5};
}

}  // namespace

// x and y hold the end point for every kind of node, which lets the other methods read the current
// point without looking at the kind. A failed allocation leaves the list as it was.
int CPdfRasterDevice::AppendNode(int nKind, float x, float y, float c1x, float c1y, float c2x, float c2y)
{
    CPdfPathNode* pNode = new (std::nothrow) CPdfPathNode{nKind, x, y, c1x, c1y, c2x, c2y, nullptr, m_pLastNode};
    if (!pNode)
        return PDF_ERR_NO_MEMORY;
    if (m_pLastNode)
        m_pLastNode->pNext = pNode;
    else
        m_pFirstNode = pNode;
    m_pLastNode = pNode;
    return PDF_OK;
}

int CPdfRasterDevice::MoveTo(float x, float y)
{
    // Consecutive moves collapse into one node: moving to (0,0) and then (5,5) leaves a single
    // move at (5,5).
    if (m_pLastNode && m_pLastNode->nKind == CPdfPathNode::kMoveTo) {
        m_pLastNode->x = x;
        m_pLastNode->y = y;
        return PDF_OK;
    }
    return AppendNode(CPdfPathNode::kMoveTo, x, y, 0, 0, 0, 0);
}

int CPdfRasterDevice::LineTo(float x, float y)
{
    if (!m_pLastNode)
        return PDF_ERR_INVALID;
    return AppendNode(CPdfPathNode::kLineTo, x, y, 0, 0, 0, 0);
}

int CPdfRasterDevice::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (!m_pLastNode)
        return PDF_ERR_INVALID;
    return AppendNode(CPdfPathNode::kCurveTo, x3, y3, x1, y1, x2, y2);
}

int CPdfRasterDevice::ClosePath()
{
    if (!m_pLastNode || m_pLastNode->nKind == CPdfPathNode::kMoveTo)
        return PDF_OK;
    // The walk back ends at a move because LineTo and CurveTo refuse to begin a path.
    const CPdfPathNode* pStart = m_pLastNode;
    while (pStart->nKind != CPdfPathNode::kMoveTo)
        pStart = pStart->pPrev;
    // Closing leaves no mark of its own, just a line, which has zero length when the content
    // already returned to the start.
    return LineTo(pStart->x, pStart->y);
}

void CPdfRasterDevice::NewPath()
{
    CPdfPathNode* pNode = m_pFirstNode;
    while (pNode) {
        CPdfPathNode* pNext = pNode->pNext;
        delete pNode;
        pNode = pNext;
    }
    m_pFirstNode = m_pLastNode = nullptr;
}

int CPdfRasterDevice::GetCurrentPoint(float* pX, float* pY) const
{
    if (!m_pLastNode)
        return PDF_ERR_INVALID;
    *pX = m_pLastNode->x;
    *pY = m_pLastNode->y;
    return PDF_OK;
}

// Appends to whatever path exists; a caller that wants the square alone must empty the list first,
// as CPdfUnitSquarePath does.
int CPdfRasterDevice::AddUnitSquare()
{
    int status = MoveTo(0, 0);
    if (status == PDF_OK)
        status = LineTo(1, 0);
    if (status == PDF_OK)
        status = LineTo(1, 1);
    if (status == PDF_OK)
        status = LineTo(0, 1);
    if (status == PDF_OK)
        status = ClosePath();
    return status;
}

// Curves count with their control points, whose hull contains the curve, so the box may be too
// large but does not cut a curve off. An empty path yields an inverted box, with the minimum above
// the maximum.
int CPdfRasterDevice::GetPathBounds(float* pMinX, float* pMinY, float* pMaxX, float* pMaxY) const
{
    float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = -3.4028235e38f, maxY = -3.4028235e38f;
    bool bFinite = true;
    auto count = [&](float x, float y) {
        CPdfPoint p = PdfTransform(m_pState->m_CTM, x, y);
        bFinite = bFinite && isfinite(p.x) && isfinite(p.y);
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    };
    for (const CPdfPathNode* pNode = m_pFirstNode; pNode; pNode = pNode->pNext) {
        // A trailing move draws nothing and must not stretch the box; a path that is only a move
        // gets a box of zeros.
        if (pNode->nKind == CPdfPathNode::kMoveTo && !pNode->pNext) {
            if (pNode == m_pFirstNode)
                minX = minY = maxX = maxY = 0;
            break;
        }
        count(pNode->x, pNode->y);
        if (pNode->nKind == CPdfPathNode::kCurveTo) {
            count(pNode->c1x, pNode->c1y);
            count(pNode->c2x, pNode->c2y);
        }
    }
    // The comparisons above skip NaN silently, so a bad point is reported by making all four
    // bounds NaN, which GetStrokeBox rejects.
    if (!bFinite)
        minX = minY = maxX = maxY = NAN;
    *pMinX = minX;
    *pMinY = minY;
    *pMaxX = maxX;
    *pMaxY = maxY;
    return PDF_OK;
}

// Compares device positions in fixed point, so a rotated CTM usually fails. Three sides must be
// drawn; the fourth may be missing, since filling closes the subpath.
bool CPdfRasterDevice::IsRectPath() const
{
    const CPdfMatrix& m = m_pState->m_CTM;
    const CPdfPathNode* pNode = m_pFirstNode;
    const CPdfPathNode* pStart = nullptr;
    while (pNode && pNode->nKind == CPdfPathNode::kMoveTo) {
        pStart = pNode;
        pNode = pNode->pNext;
    }
    if (!pNode || !pStart)
        return false;
    const SFixedPoint s = ToFixedPoint(m, pStart->x, pStart->y);
    SFixedPoint last = s;
    bool bHorizontal = false;
    for (int i = 0; i < 3; ++i, pNode = pNode->pNext) {
        if (!pNode || pNode->nKind != CPdfPathNode::kLineTo)
            return false;
        SFixedPoint p = ToFixedPoint(m, pNode->x, pNode->y);
        bool bSameX = p.x == last.x, bSameY = p.y == last.y;
        // The first line sets the direction and each later one must switch it: (0,0), (4,0),
        // (4,3), (0,3) runs horizontal, vertical, horizontal, and the closing side then needs
        // equal x.
        if (i == 0)
            bHorizontal = bSameY;
        else
            bHorizontal = !bHorizontal;
        if (bHorizontal ? !bSameY : !bSameX)
            return false;
        last = p;
    }
    // The closing side runs the other way than the third line.
    if (bHorizontal ? last.x != s.x : last.y != s.y)
        return false;
    // Further lines may only stay on the start point, as the one from ClosePath does.
    for (; pNode && pNode->nKind == CPdfPathNode::kLineTo; pNode = pNode->pNext) {
        SFixedPoint p = ToFixedPoint(m, pNode->x, pNode->y);
        if (p.x != s.x || p.y != s.y)
            return false;
    }
    for (; pNode; pNode = pNode->pNext)
        if (pNode->nKind != CPdfPathNode::kMoveTo)
            return false;
    return true;
}

/*
 * Places stretches of a captured line on the device and tests device points against them. Advances
 * are summed into positions along the baseline, GetSpan maps two such positions to a four-cornered
 * box, and the point tests work on mapped corners instead of inverting the matrix. Nothing here
 * changes the line.
 */
#include "fonts/PdfText.h"

CPdfPoint CPdfTextLine::Map(float x, float y) const
{
    const CPdfMatrix& m = m_matrix;
    return CPdfPoint{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

float CPdfTextLine::X(unsigned k) const
{
    float x = 0;
    for (unsigned i = 0; i < k && i < m_nCount; ++i)
        x += m_pAdvances[i];
    return x;
}

void CPdfTextLine::GetQuadrilateral(unsigned nFirst, unsigned n, CPdfQuadrilateral* pOut) const
{
    float x0 = X(nFirst);
    float x1 = x0;
    // Comparing i - nFirst with n avoids the sum nFirst + n, which could wrap.
    for (unsigned i = nFirst; i - nFirst < n && i < m_nCount; ++i)
        x1 += m_pAdvances[i];
    GetSpan(x0, x1, pOut);
}

void CPdfTextLine::GetSpan(float x0, float x1, CPdfQuadrilateral* pOut) const
{
    pOut->p[0] = Map(x0, 0);
    pOut->p[1] = Map(x1, 0);
    pOut->p[2] = Map(x1, m_fHeight);
    pOut->p[3] = Map(x0, m_fHeight);
}

bool CPdfTextLine::ContainsPoint(unsigned nFirst, unsigned n, const CPdfPoint& point) const
{
    if (n == 0)
        return false;
    CPdfQuadrilateral q;
    GetQuadrilateral(nFirst, n, &q);
    return QuadContains(q, point);
}

bool CPdfTextLine::QuadContains(const CPdfQuadrilateral& q, const CPdfPoint& point)
{
    bool bInside = false;
    for (int i = 0; i < 4; ++i) {
        const CPdfPoint& a = q.p[i];
        const CPdfPoint& b = q.p[(i + 1) % 4];
        float lo = a.x < b.x ? a.x : b.x;
        float hi = a.x < b.x ? b.x : a.x;
        // The strict bounds skip an upright edge, where the division would be by zero. For a box
        // from (0,0) to (10,4), the point (5,2) passes only the edge at y 0 and is inside; (5,6)
        // passes both and flips back to outside.
        if (lo < point.x && point.x < hi && point.y > a.y + (point.x - a.x) * (b.y - a.y) / (b.x - a.x))
            bInside = !bInside;
    }
    return bInside;
}

bool CPdfTextLine::IsSingular() const
{
    return !(m_matrix.a * m_matrix.d - m_matrix.b * m_matrix.c != 0);
}

// The side across the baseline decides "outside"; the direction the line runs in decides
// which end is its start, so mirrored (y-up) device spaces classify like pixel spaces.
CPdfTextPointClass CPdfTextLine::ClassifyPoint(const CPdfPoint& point) const
{
    CPdfTextPointClass result = {true, true, false, false};
    if (IsSingular())
        return result;
    CPdfPoint p00 = Map(0, 0), pw0 = Map(m_fWidth, 0), p0h = Map(0, m_fHeight), pwh = Map(m_fWidth, m_fHeight);
    float px = point.x, py = point.y;
    // Upright lines are handled apart because the slopes below divide by the difference in x.
    if (p00.x == pw0.x || p0h.x == pwh.x) {
        bool bTopLeft = p00.x > p0h.x;
        result.bBeyondFirstSide = bTopLeft ? px < p0h.x : px > p0h.x;
        result.bBeyondSecondSide = bTopLeft ? px > p00.x : px < p00.x;
        if (result.bBeyondFirstSide || result.bBeyondSecondSide)
            return result;
        bool bRunsUp = pw0.y < p00.y;
        result.bBeforeStart = bRunsUp ? py > (p00.y < p0h.y ? p00.y : p0h.y) : py < (p00.y > p0h.y ? p00.y : p0h.y);
        result.bPastEnd = bRunsUp ? py < (pwh.y > pw0.y ? pwh.y : pw0.y) : py > (pwh.y < pw0.y ? pwh.y : pw0.y);
        return result;
    }
    float slopeB = (pw0.y - p00.y) / (pw0.x - p00.x);
    float slopeT = (pwh.y - p0h.y) / (pwh.x - p0h.x);
    float yb = p00.y + (px - p00.x) * slopeB;
    float yt = p0h.y + (px - p0h.x) * slopeT;
    // True when the top edge has the smaller y: p00 at (10,20) and p0h at (10,8) on a level line
    // give 20 > 8, and the band is y 8 to 20.
    bool bTopBelow = p00.y + (p0h.x - p00.x) * slopeB > p0h.y;
    result.bBeyondFirstSide = bTopBelow ? py < yt : py < yb;
    result.bBeyondSecondSide = bTopBelow ? py > yb : py > yt;
    if (result.bBeyondFirstSide || result.bBeyondSecondSide)
        return result;
    bool bRunsLeft = pw0.x < p00.x;
    // On a slanted start edge the corner further into the line decides: with corners at x 10 and
    // 14, a line running right starts at 14.
    result.bBeforeStart = bRunsLeft ? px > (p00.x < p0h.x ? p00.x : p0h.x) : px < (p00.x > p0h.x ? p00.x : p0h.x);
    result.bPastEnd = bRunsLeft ? px < (pwh.x > pw0.x ? pwh.x : pw0.x) : px > (pwh.x < pw0.x ? pwh.x : pw0.x);
    return result;
}

float CPdfTextLine::GetCaretX(const CPdfTextRange* pRange, unsigned k) const
{
    if (!pRange || !pRange->bRightToLeft)
        return X(k);
    float x = 0;
    // With advances 5, 3 and 4 the caret before unit 1 stands at 3 + 4 = 7, and the one after the
    // last unit at 0.
    for (unsigned i = k; i < m_nCount; ++i)
        x += m_pAdvances[i];
    return x;
}


/*
 * Does the arithmetic for rectangles, affine matrices and four-cornered outlines. Points are
 * treated as row vectors, so in a product the left matrix acts first. ToConvex builds on the
 * barycentric weights to decide where the fourth corner lies; the remaining functions work on
 * their arguments alone.
 */
#include "core/PdfGeometry.h"

#include <math.h>

// Any two opposite corners will do: Set(700, 100, 50, 20) gives x1 = 20, y1 = 100, x2 = 50, y2 =
// 700.
void CPdfRect::Set(float yA, float yB, float xA, float xB)
{
    x1 = xA < xB ? xA : xB;
    x2 = xA < xB ? xB : xA;
    y1 = yA < yB ? yA : yB;
    y2 = yA < yB ? yB : yA;
}

void CPdfRect::Offset(const CPdfPoint& point)
{
    x1 += point.x;
    x2 += point.x;
    y1 += point.y;
    y2 += point.y;
}

bool CPdfRect::Contains(const CPdfRect& other) const
{
    return other.x1 >= x1 && other.x2 <= x2 && other.y1 >= y1 && other.y2 <= y2;
}

bool CPdfRect::ContainsPoint(const CPdfPoint& point) const
{
    return point.x > x1 && point.x < x2 && point.y > y1 && point.y < y2;
}

bool CPdfRect::Intersects(const CPdfRect& other) const
{
    return other.x1 < x2 && other.x2 > x1 && other.y1 < y2 && other.y2 > y1;
}

bool CPdfRect::IsEqual(const CPdfRect& other) const
{
    return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
}

// Counter-clockwise for positive angles: (1, 0) goes to (cos, sin). The results are rounded, so at
// 90 degrees a is close to zero but need not be zero.
void CPdfMatrix::MakeRotation(float fDegrees)
{
    float fProduct = fDegrees * 3.1415927f;
    double radians = fProduct / 180.0;
    a = static_cast<float>(cos(radians));
    b = static_cast<float>(sin(radians));
    c = -b;
    d = a;
    e = 0;
    f = 0;
}

// Turns the opposite way to MakeRotationAbout: 90 sends (1, 0) to (0, -1) here and to (0, 1)
// there.
bool PdfQuarterTurnMatrix(int nDegrees, CPdfMatrix* pMatrix)
{
    switch (nDegrees) {
    case 0:
        *pMatrix = CPdfMatrix{1, 0, 0, 1, 0, 0};
        return true;
    case 90:
        *pMatrix = CPdfMatrix{0, -1, 1, 0, 0, 0};
        return true;
    case 180:
        *pMatrix = CPdfMatrix{-1, 0, 0, -1, 0, 0};
        return true;
    case 270:
        *pMatrix = CPdfMatrix{0, 1, -1, 0, 0, 0};
        return true;
    default:
        return false;
    }
}

// Solves the two equations obtained by taking dot products with C - A and B - A. A, B and C must
// not lie on one line, or the denominator becomes zero.
void PdfBarycentricCoordinates(const CPdfPoint& P, const CPdfPoint& A, const CPdfPoint& B, const CPdfPoint& C,
                               float* u, float* v)
{
    float cx = C.x - A.x, cy = C.y - A.y;
    float bx = B.x - A.x, by = B.y - A.y;
    float px = P.x - A.x, py = P.y - A.y;
    float cc = cx * cx + cy * cy, cb = cx * bx + cy * by, cp = cx * px + cy * py;
    float bb = bx * bx + by * by, bp = bx * px + by * py;
    float denominator = cc * bb - cb * cb;
    *u = (bb * cp - cb * bp) / denominator;
    *v = (cc * bp - cb * cp) / denominator;
}

bool CPdfQuadrilateral::Contains(const CPdfPoint& point) const
{
    bool bInside = false;
    for (int k = 0; k < 4; ++k) {
        const CPdfPoint& a = p[k];
        const CPdfPoint& b = p[(k + 1) % 4];
        // The strict range test skips vertical edges, so b.x - a.x is never zero in the division.
        // Each edge passing below the point flips the result.
        if (fminf(a.x, b.x) < point.x && point.x < fmaxf(a.x, b.x) &&
            point.y > a.y + (point.x - a.x) * (b.y - a.y) / (b.x - a.x))
            bInside = !bInside;
    }
    return bInside;
}

int CPdfQuadrilateral::ToConvex(CPdfQuadrilateral* out) const
{
    float u, v;
    // u is the weight of p2 and v that of p1. For (0,0), (1,0), (0,1), (1,1) both are 1, so the
    // third case swaps the last two corners and gives the order 0, 1, 3, 2.
    PdfBarycentricCoordinates(p[3], p[0], p[1], p[2], &u, &v);
    int order[4];
    // p3 lies across the edge p0-p1 and goes between those two; the next case is the same for
    // p0-p2.
    if (u < 0 && v >= 0 && u + v < 1) {
        order[0] = 0, order[1] = 3, order[2] = 1, order[3] = 2;
    } else if (u >= 0 && v < 0 && u + v < 1) {
        order[0] = 0, order[1] = 1, order[2] = 2, order[3] = 3;
    } else if (u >= 0 && v >= 0 && u + v >= 1) {
        order[0] = 0, order[1] = 1, order[2] = 3, order[3] = 2;
    } else {
        return 0;
    }
    // Built aside so that out may be this very quadrilateral.
    CPdfQuadrilateral result;
    for (int i = 0; i < 4; ++i)
        result.p[i] = p[order[i]];
    *out = result;
    return 1;
}

float CPdfQuadrilateral::GetHeight() const
{
    return (hypotf(p[0].x - p[2].x, p[0].y - p[2].y) + hypotf(p[1].x - p[3].x, p[1].y - p[3].y)) / 2;
}

// Moving by (10, 0) and then turning by 90 degrees gives e = 0, f = 10: the origin ends at (0,
// 10).
CPdfMatrix CPdfMatrix::Multiply(const CPdfMatrix& m1, const CPdfMatrix& m2)
{
    return {m1.a * m2.a + m1.b * m2.c,
            m1.a * m2.b + m1.b * m2.d,
            m1.c * m2.a + m1.d * m2.c,
            m1.c * m2.b + m1.d * m2.d,
            m1.e * m2.a + m1.f * m2.c + m2.e,
            m1.e * m2.b + m1.f * m2.d + m2.f};
}

CPdfMatrix CPdfMatrix::MakeRotationAbout(int nDegrees, float px, float py)
{
    switch (nDegrees) {
    case 90:
        // The offsets keep the centre fixed: for (3, 1) they are 4 and -2, and (3, 1) maps to (-1
        // + 4, 3 - 2), itself again.
        return {0, 1, -1, 0, px + py, py - px};
    case 180:
        return {-1, 0, 0, -1, 2 * px, 2 * py};
    case 270:
        return {0, -1, 1, 0, px - py, px + py};
    default:
        return {1, 0, 0, 1, 0, 0};
    }
}

#ifndef VELLUM_CORE_PDFGEOMETRY_H
#define VELLUM_CORE_PDFGEOMETRY_H

// Geometry records in PDF user-space units.
struct CPdfPoint {
    float x;
    float y;
};

struct CPdfRect {
    float x1;
    float y1;
    float x2;
    float y2;

    float Width() const { return x2 - x1; }
    float Height() const { return y2 - y1; }
    // The y coordinates come first; the result is normalised.
    void Set(float yA, float yB, float xA, float xB);
    void Offset(const CPdfPoint& point);
    // Edges included.
    bool Contains(const CPdfRect& other) const;
    // Strictly inside.
    bool ContainsPoint(const CPdfPoint& point) const;
    // Overlap with a positive area; touching edges do not count.
    bool Intersects(const CPdfRect& other) const;
    bool IsEqual(const CPdfRect& other) const;
};

// Maps (x, y) to (a x + c y + e, b x + d y + f).
struct CPdfMatrix {
    float a;
    float b;
    float c;
    float d;
    float e;
    float f;

    void MakeRotation(float fDegrees);
    // first x second: first applies first.
    static CPdfMatrix Multiply(const CPdfMatrix& first, const CPdfMatrix& second);
    // Counter-clockwise about (px, py) for 90, 180 and 270 degrees; the identity otherwise.
    static CPdfMatrix MakeRotationAbout(int nDegrees, float px, float py);
    CPdfPoint Transform(const CPdfPoint& p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

struct CPdfQuadrilateral {
    CPdfPoint p[4];

    // Orders the corners into a convex outline; 0 (and out untouched) when p3 lies inside the
    // triangle of the other three or beyond one of its corners.
    int ToConvex(CPdfQuadrilateral* out) const;
    // The mean length of the two side edges p0-p2 and p1-p3.
    float GetHeight() const;
    // Inside the closed polygon p0-p1-p2-p3 by odd crossings; points on vertical edges are out.
    bool Contains(const CPdfPoint& point) const;
};

// The page rotation matrix of 0, 90, 180 or 270 degrees (clockwise on screen); false, with the
// matrix untouched, for any other angle.
bool PdfQuarterTurnMatrix(int nDegrees, CPdfMatrix* pMatrix);

// Weights (u, v) with P - A = u (C - A) + v (B - A).
void PdfBarycentricCoordinates(const CPdfPoint& P, const CPdfPoint& A, const CPdfPoint& B, const CPdfPoint& C,
                               float* u, float* v);

#endif

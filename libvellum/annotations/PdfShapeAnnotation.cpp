/*
 * Loads, edits and saves the line, square, circle, polygon and polyline annotations. Each OnLoad
 * runs its base first and then reads its own geometry. On saving, the shared OnSerialize writes
 * the common entries, calls the subclass's WriteEntries for the geometry and then stores an
 * appearance built from the same members. Geometry and rectangle are tied together: a line derives
 * its rectangle from its end points, while polygon and polyline vertices follow a change of the
 * rectangle.
 */
#include "annotations/PdfShapeAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <math.h>
#include <new>

// Null means either a type outside these five or no memory; the caller cannot tell which.
CPdfAnnotation* CPdfShapeAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    switch (nType) {
    case PDF_ANNOT_LINE:
        return new (std::nothrow) CPdfLineAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_SQUARE:
        return new (std::nothrow) CPdfSquareAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_CIRCLE:
        return new (std::nothrow) CPdfCircleAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_POLYGON:
        return new (std::nothrow) CPdfPolygonAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_POLYLINE:
        return new (std::nothrow) CPdfPolyLineAnnotation(nType, pDocument, nNumber, nGeneration);
    default:
        return nullptr;
    }
}

// ---- shape ----

void CPdfShapeAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    m_interior.Clear();
}

int CPdfShapeAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pInterior = nullptr;
    // A missing or mistyped /IC just means no interior colour, but an array that is there must be
    // readable, since ReadRealArray's status decides the load.
    if (pDictionary->GetArray("IC", &pInterior, &resolver) != PDF_OK)
        return PDF_OK;
    return ReadRealArray(m_pDocument, pInterior, &m_interior);
}

int CPdfShapeAnnotation::SetInteriorColorRGB(uint8_t r, uint8_t g, uint8_t b)
{
    // Marked before the assignment, so the annotation counts as modified even when AssignRGB
    // fails.
    SetModified(true);
    return AssignRGB(&m_interior, r, g, b);
}

// A modified shape that shows nothing keeps no stale stored appearance either.
int CPdfShapeAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    // The order matters: the entries go first, and any failure among them returns before the
    // stored appearance is touched.
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    if (status == PDF_OK)
        status = m_interior.Size() > 0 ? pDictionary->SetReals("IC", m_interior.Data(), m_interior.Size())
                                       : pDictionary->RemoveValue("IC");
    if (status == PDF_OK)
        status = WriteEntries(pDictionary);
    if (status != PDF_OK)
        return status;
    if (!HasMarks())
        return pDictionary->RemoveValue("AP");
    CPdfAppearanceStream stream;
    WriteAppearance(&stream);
    return StoreAppearance(pDictionary, &stream);
}

// ---- line ----

void CPdfLineAnnotation::Clear()
{
    CPdfShapeAnnotation::Clear();
    m_nStartEnding = 0;
    m_nEndEnding = 0;
}

int CPdfLineAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfShapeAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pLine = nullptr;
    // /L is required, unlike /LE below: without exactly four readable numbers the line does not
    // load.
    status = pDictionary->GetArray("L", &pLine, &resolver);
    if (status != PDF_OK)
        return status;
    if (pLine->Size() != 4)
        return PDF_ERR_WRONG_TYPE;
    float v[4];
    status = pLine->GetReals(v, 4, &resolver);
    if (status != PDF_OK)
        return status;
    m_point1 = {v[0], v[1]};
    m_point2 = {v[2], v[3]};
    // Reset first, because a missing /LE or one without two entries returns early and must leave
    // no endings from an earlier load.
    m_nStartEnding = m_nEndEnding = 0;
    CPdfIndirectObject endingResolver(m_pDocument);
    CPdfArray* pEndings = nullptr;
    if (pDictionary->GetArray("LE", &pEndings, &endingResolver) != PDF_OK || pEndings->Size() != 2)
        return PDF_OK;
    int* const pMembers[2] = {&m_nStartEnding, &m_nEndEnding};
    for (unsigned i = 0; i < 2; ++i) {
        CPdfIndirectObject nameResolver(m_pDocument);
        const char* pName = nullptr;
        // Once the array has two entries, both must be names; a failure on the second leaves the
        // first already set.
        status = pEndings->GetName(i, &pName, &nameResolver);
        if (status != PDF_OK)
            return status;
        *pMembers[i] = ParseLineEnding(pName);
    }
    return PDF_OK;
}

// Index 0 is the start and any other index the end. A value that LineEndingName has no name for
// reads as 0, which saving and drawing treat as no ending.
int CPdfLineAnnotation::GetEnding(int nIndex) const
{
    const int nEnding = nIndex == 0 ? m_nStartEnding : m_nEndEnding;
    return LineEndingName(nEnding) ? nEnding : 0;
}

int CPdfLineAnnotation::InitFromPoints(const CPdfPoint& a, const CPdfPoint& b)
{
    int status = CPdfAnnotation::InitFromPoints(a, b);
    if (status != PDF_OK)
        return status;
    m_point1 = a;
    m_point2 = b;
    m_nStartEnding = m_nEndEnding = 0;
    return UpdateRect();
}

// Fits the rectangle around both points with a margin of three border widths on each side. A line
// from (10, 20) to (110, 20) of width 2 gets a margin of 6 and the rectangle (4, 14) to (116, 26).
int CPdfLineAnnotation::UpdateRect()
{
    const float m = 3 * GetBorderWidth();
    return SetRect(fminf(m_point1.x, m_point2.x) - m, fminf(m_point1.y, m_point2.y) - m,
                   fmaxf(m_point1.x, m_point2.x) + m, fmaxf(m_point1.y, m_point2.y) + m);
}

// The margin of the rectangle depends on the width, so a new border needs a new rectangle.
int CPdfLineAnnotation::SetBorder(float fHorizontalRadius, float fVerticalRadius, float fWidth)
{
    int status = CPdfShapeAnnotation::SetBorder(fHorizontalRadius, fVerticalRadius, fWidth);
    return status == PDF_OK ? UpdateRect() : status;
}

// A line of no length is hit within the tolerance of its point.
bool CPdfLineAnnotation::HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const
{
    if (!CPdfShapeAnnotation::HitTest(point, fTolerance, nRotation))
        return false;
    const float dx = m_point2.x - m_point1.x, dy = m_point2.y - m_point1.y;
    const float len2 = dx * dx + dy * dy;
    if (len2 == 0) {
        const float px = point.x - m_point1.x, py = point.y - m_point1.y;
        return px * px + py * py < fTolerance * fTolerance;
    }
    // c is the cross product of the line's direction and the offset to the point, so c * c / len2
    // is the squared distance to the endless line, found without a square root. For (0, 0) to (10,
    // 0) and the point (5, 3), c is -30 and the result 900 / 100 = 9, a hit for tolerance 4 but
    // not for 3. Only the base test above can refuse points beyond the ends.
    const float c = (m_point1.y - point.y) * dx - (m_point1.x - point.x) * dy;
    return fTolerance * fTolerance > c * c / len2;
}

// A line has no area, so an interior colour alone does not make it visible.
bool CPdfLineAnnotation::HasMarks() const
{
    return HasColor() && GetBorderWidth() != 0;
}

int CPdfLineAnnotation::WriteEntries(CPdfDictionary* pDictionary)
{
    const float line[4] = {m_point1.x, m_point1.y, m_point2.x, m_point2.y};
    int status = pDictionary->SetReals("L", line, 4);
    if (status != PDF_OK)
        return status;
    // The key goes only when both endings are 0; with one ending set, both names are written
    // because the array is read as a pair.
    if (GetEnding(0) == 0 && GetEnding(1) == 0)
        return pDictionary->RemoveValue("LE");
    CPdfArray* pEndings = CPdfArray::Create();
    if (!pEndings)
        return PDF_ERR_NO_MEMORY;
    status = pEndings->AddName(LineEndingName(GetEnding(0)));
    if (status == PDF_OK)
        status = pEndings->AddName(LineEndingName(GetEnding(1)));
    if (status == PDF_OK)
        status = pDictionary->SetValue("LE", pEndings);
    // Drops the reference from Create on success and failure alike; after a success the
    // dictionary's hold keeps the array.
    pEndings->Release();
    return status;
}

// ---- square and circle ----

void CPdfBoxShapeAnnotation::Clear()
{
    CPdfShapeAnnotation::Clear();
    for (float& d : m_differences)
        d = 0;
}

int CPdfBoxShapeAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfShapeAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pDifferences = nullptr;
    if (pDictionary->GetArray("RD", &pDifferences, &resolver) != PDF_OK)
        return PDF_OK;
    // Stored left, top, right, bottom; kept top, bottom, left, right.
    static const unsigned kMember[4] = {2, 0, 3, 1};
    // /RD [1 2 3 4] is kept as {2, 4, 1, 3}, and WriteEntries turns it back into the stored order.
    // An entry that cannot be read fails the load, while a missing array does not.
    for (unsigned i = 0; i < 4; ++i) {
        CPdfIndirectObject entryResolver(m_pDocument);
        status = pDifferences->GetReal(i, &m_differences[kMember[i]], &entryResolver);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfBoxShapeAnnotation::WriteEntries(CPdfDictionary* pDictionary)
{
    const float* d = m_differences;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0)
        return pDictionary->RemoveValue("RD");
    const float stored[4] = {d[2], d[0], d[3], d[1]};
    return pDictionary->SetReals("RD", stored, 4);
}

// Insets the rectangle by the differences and a whole border width, so a stroke centred on the
// result stays inside. With {2, 4, 1, 3}, width 2 and a rectangle from (0, 0) to (100, 50), the
// result is (3, 6) to (95, 46). Insets larger than the rectangle give swapped edges; nothing here
// clamps them.
CPdfRect CPdfBoxShapeAnnotation::InnerRect() const
{
    const CPdfRect& r = GetRect();
    const float w = GetBorderWidth();
    const float* d = m_differences;
    return {r.x1 + d[2] + w, r.y1 + d[1] + w, r.x2 - d[3] - w, r.y2 - d[0] - w};
}

// ---- polygon and polyline ----

int CPdfBasePolyLineAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfShapeAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pVertices = nullptr;
    status = pDictionary->GetArray("Vertices", &pVertices, &resolver);
    if (status != PDF_OK)
        return status;
    const unsigned nPoints = pVertices->Size() / 2;
    // Rounds up to the next multiple of ten above the count: 23 points reserve 30, and so do 20.
    // The old vertices are still there if this fails.
    if (m_vertices.Capacity() < nPoints && (status = m_vertices.Reserve(nPoints / 10 * 10 + 10)) != PDF_OK)
        return status;
    m_vertices.Clear();
    // An odd count leaves a coordinate without its partner, so the load fails with the vertex list
    // empty.
    if (pVertices->Size() % 2 != 0)
        return PDF_ERR_NOT_FOUND;
    for (unsigned i = 0; i < nPoints && status == PDF_OK; ++i) {
        CPdfIndirectObject entryResolver(m_pDocument);
        CPdfPoint p = {0, 0};
        status = pVertices->GetReal(2 * i, &p.x, &entryResolver);
        if (status == PDF_OK)
            status = pVertices->GetReal(2 * i + 1, &p.y, &entryResolver);
        if (status == PDF_OK)
            status = m_vertices.Append(p);
    }
    return status;
}

namespace {

// The old extent onto the new one; a box of no extent on an axis only moves.
float Stretch(float fNew, float fOld)
{
    // The two comparisons keep a zero extent, and also a NaN, out of the division.
    return fOld > 0 || fOld < 0 ? fNew / fOld : 1;
}

}  // namespace

// Carries the vertices from the old box to the current rectangle, which must already be the new
// one. If x 100 to 200 becomes 50 to 250, sx is 2 and a vertex at 125 moves to 50 + 25 * 2 = 100.
int CPdfBasePolyLineAnnotation::OnBoxChanged(const CPdfPoint& oldLowerLeft, const CPdfPoint& oldUpperRight)
{
    const CPdfRect& r = GetRect();
    const float sx = Stretch(r.x2 - r.x1, oldUpperRight.x - oldLowerLeft.x);
    const float sy = Stretch(r.y2 - r.y1, oldUpperRight.y - oldLowerLeft.y);
    auto moved = [&](const CPdfPoint& p) {
        return CPdfPoint{r.x1 + (p.x - oldLowerLeft.x) * sx, r.y1 + (p.y - oldLowerLeft.y) * sy};
    };
    // Vertices outside a tiny old box may scale out of float range.
    for (unsigned i = 0; i < m_vertices.Size(); ++i)
        if (const CPdfPoint q = moved(m_vertices[i]); !isfinite(q.x) || !isfinite(q.y))
            return PDF_ERR_INVALID;
    for (unsigned i = 0; i < m_vertices.Size(); ++i)
        m_vertices[i] = moved(m_vertices[i]);
    return PDF_OK;
}

// Saved with its vertices: without them the next load fails.
int CPdfBasePolyLineAnnotation::WriteEntries(CPdfDictionary* pDictionary)
{
    CPdfArray* pVertices = CPdfArray::Create();
    if (!pVertices)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    for (unsigned i = 0; i < m_vertices.Size() && status == PDF_OK; ++i) {
        status = pVertices->AddReal(m_vertices[i].x);
        if (status == PDF_OK)
            status = pVertices->AddReal(m_vertices[i].y);
    }
    if (status == PDF_OK)
        status = pDictionary->SetValue("Vertices", pVertices);
    pVertices->Release();
    return status;
}

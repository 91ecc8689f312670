/*
 * Turns quadrilaterals over page text into highlight, underline and strike-out marks, held in one
 * list that loading fills and AddQuadrilateral extends. That list feeds two outputs that have to
 * agree: OnSerialize writes the marks into a stored appearance stream through WriteMarks, and
 * GenerateAppearance paints them on a raster device through DrawMarks. The shared base class fixes
 * the order of steps, while the subclasses supply the graphics-state record and the marks. The two
 * line types differ just in LineOf, which places the line. Neither output adds marks without a
 * colour.
 */
#include "annotations/PdfTextMarkupAnnotation.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>

// A null result means either a type number outside these three or a failed allocation, as new is
// nothrow here; the caller cannot tell the two apart.
CPdfAnnotation* CPdfTextMarkupAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    switch (nType) {
    case PDF_ANNOT_HIGHLIGHT:
        return new (std::nothrow) CPdfHighlightAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_UNDERLINE:
        return new (std::nothrow) CPdfUnderlineAnnotation(nType, pDocument, nNumber, nGeneration);
    case PDF_ANNOT_STRIKEOUT:
        return new (std::nothrow) CPdfStrikeOutAnnotation(nType, pDocument, nNumber, nGeneration);
    default:
        return nullptr;
    }
}

void CPdfTextMarkupAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    m_quads.Clear();
}

int CPdfTextMarkupAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    // The base entries are read first; if that fails, the quadrilaterals are not touched.
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    return ReadQuadPoints(pDictionary, &m_quads);
}

int CPdfTextMarkupAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    if (status != PDF_OK)
        return status;
    status = WriteQuadPoints(pDictionary, m_quads);
    if (status != PDF_OK)
        return status;
    CPdfAppearanceStream stream;
    CPdfAppearanceStream::CExtGState record;
    // InitRecord has to come before BeginAppearance, which takes the filled record, and the marks
    // go into a stream that has already begun.
    InitRecord(&record);
    BeginAppearance(&stream, record);
    // Without a colour nothing is drawn, and nothing is stored to be drawn either.
    if (HasColor())
        WriteMarks(&stream);
    return StoreAppearance(pDictionary, &stream);
}

int CPdfTextMarkupAnnotation::AddQuadrilateral(const CPdfPoint& p1, const CPdfPoint& p2, const CPdfPoint& p3,
                                               const CPdfPoint& p4)
{
    // Reorders the corners so that the top edge precedes the bottom edge. With p1 (0,0), p2
    // (100,0), p3 (100,12) and p4 (0,12) the stored list is (0,12), (100,12), (0,0), (100,0). The
    // finite check comes before Append, so a rejected corner leaves the list, the modified flag
    // and the rectangle as they were.
    const CPdfQuadrilateral q = {{p4, p3, p1, p2}};
    for (const CPdfPoint& p : q.p)
        if (!isfinite(p.x) || !isfinite(p.y))
            return PDF_ERR_WRONG_TYPE;
    int status = m_quads.Append(q);
    if (status != PDF_OK)
        return status;
    SetModified(true);
    // Starts from the current rectangle, so the result can grow but not shrink: (10,10,20,20) with
    // a corner at (25,5) becomes (10,5,25,20).
    CPdfRect r = GetRect();
    for (const CPdfPoint& p : q.p)
        r = {fminf(r.x1, p.x), fminf(r.y1, p.y), fmaxf(r.x2, p.x), fmaxf(r.y2, p.y)};
    StoreRect(r);
    return PDF_OK;
}

// A cleared list is an edit: it is saved as an empty /QuadPoints.
void CPdfTextMarkupAnnotation::ClearQuadrilaterals()
{
    // The rectangle keeps the size the quadrilaterals gave it, and with the list empty HitTest
    // falls back to the base class test.
    m_quads.Clear();
    SetModified(true);
}

bool CPdfTextMarkupAnnotation::HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const
{
    if (m_quads.Size() == 0)
        return CPdfMarkupAnnotation::HitTest(point, fTolerance, nRotation);
    // Tolerance and rotation play no part once there are quadrilaterals. One that ToConvex rejects
    // is passed over.
    for (unsigned i = 0; i < m_quads.Size(); ++i) {
        CPdfQuadrilateral c;
        if (m_quads[i].ToConvex(&c) && c.Contains(point))
            return true;
    }
    return false;
}

// pOutline must have room for four points, even if three come back. The stored order cannot be
// walked as it stands: (0,12), (100,12), (0,0), (100,0) would cross itself, so ToConvex supplies
// an order that goes round the shape.
unsigned CPdfTextMarkupAnnotation::FillOutline(const CPdfQuadrilateral& q, CPdfPoint* pOutline)
{
    CPdfQuadrilateral c;
    if (!q.ToConvex(&c)) {
        pOutline[0] = q.p[0], pOutline[1] = q.p[1], pOutline[2] = q.p[2];
        return 3;
    }
    for (int k = 0; k < 4; ++k)
        pOutline[k] = c.p[k];
    return 4;
}

int CPdfTextMarkupAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    // The base class runs first, and its status is also the result when the original appearance is
    // in use or no colour is set.
    int status = CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    if (status != PDF_OK || UsesOriginalAppearance() || !HasColor())
        return status;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    status = DrawMarks(pDevice);
    // Runs after a failed DrawMarks too, so the saved state is balanced and the colour, opacity
    // and line width of the marks do not leak into later drawing.
    pDevice->RestoreState();
    return status;
}

// ---- highlight ----

void CPdfHighlightAnnotation::InitRecord(CPdfAppearanceStream::CExtGState* pRecord) const
{
    // The opacity is the dictionary's /CA, applied to the whole form.
    pRecord->InitWithBlendMode("Multiply");
}

int CPdfHighlightAnnotation::WriteMarks(CPdfAppearanceStream* pStream) const
{
    pStream->SetFillColor(GetColorRGB());
    const CPdfVector<CPdfQuadrilateral, 10>& quads = GetQuadrilaterals();
    // The outlines gather in one path that a single Fill paints, whereas DrawMarks fills them one
    // by one.
    for (unsigned i = 0; i < quads.Size(); ++i) {
        CPdfPoint outline[4];
        const unsigned n = FillOutline(quads[i], outline);
        pStream->MoveTo(outline[0].x, outline[0].y);
        for (unsigned k = 1; k < n; ++k)
            pStream->LineTo(outline[k].x, outline[k].y);
    }
    return pStream->Fill(true);
}

int CPdfHighlightAnnotation::DrawMarks(CPdfRasterDevice* pDevice)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    ApplyDeviceOpacity(pState, true, true);
    int status = SetDeviceColor(pState, true);
    const CPdfVector<CPdfQuadrilateral, 10>& quads = GetQuadrilaterals();
    for (unsigned i = 0; i < quads.Size() && status == PDF_OK; ++i) {
        CPdfPoint outline[4];
        const unsigned n = FillOutline(quads[i], outline);
        status = pDevice->MoveTo(outline[0].x, outline[0].y);
        for (unsigned k = 1; k < n && status == PDF_OK; ++k)
            status = pDevice->LineTo(outline[k].x, outline[k].y);
        if (status == PDF_OK)
            status = pDevice->ClosePath();
        if (status == PDF_OK)
            status = pDevice->Fill(0);
        // Drops the path after a failure as well, so no half-built outline is left for later
        // drawing.
        pDevice->NewPath();
    }
    return status;
}

// ---- underline and strike-out ----

namespace {

// The point a 1/n of the way from one corner to the other.
CPdfPoint Part(const CPdfPoint& from, const CPdfPoint& to, float n)
{
    return {from.x + (to.x - from.x) / n, from.y + (to.y - from.y) / n};
}

}  // namespace

CPdfTextLineAnnotation::SLine CPdfUnderlineAnnotation::LineOf(const CPdfQuadrilateral& q) const
{
    // Both ends move from a bottom corner (q2, q3) towards the top corner of the same side (q0,
    // q1), so the line follows slanted text. With a height of 12 and the bottom edge at y = 0, the
    // line lies at y = 1 and is 1 thick.
    return {Part(q.p[2], q.p[0], 12), Part(q.p[3], q.p[1], 12), q.GetHeight() / 12};
}

CPdfTextLineAnnotation::SLine CPdfStrikeOutAnnotation::LineOf(const CPdfQuadrilateral& q) const
{
    // Halving the same two sides puts the line of that example at y = 6, still 1 thick.
    return {Part(q.p[2], q.p[0], 2), Part(q.p[3], q.p[1], 2), q.GetHeight() / 12};
}

void CPdfTextLineAnnotation::InitRecord(CPdfAppearanceStream::CExtGState* pRecord) const
{
    // The opacity goes into the record here, while the highlight leaves it to the form.
    pRecord->SetBlendMode("Normal");
    ApplyOpacity(pRecord);
}

int CPdfTextLineAnnotation::WriteMarks(CPdfAppearanceStream* pStream) const
{
    int status = pStream->SetStrokeColor(GetColorRGB());
    const CPdfVector<CPdfQuadrilateral, 10>& quads = GetQuadrilaterals();
    for (unsigned i = 0; i < quads.Size(); ++i) {
        const SLine line = LineOf(quads[i]);
        // A stroke uses the line width in force when it is painted, and the width follows the
        // quadrilateral's height, so the lines are stroked one at a time instead of being gathered
        // in one path.
        pStream->SetLineWidth(line.fWidth);
        pStream->MoveTo(line.from.x, line.from.y);
        pStream->LineTo(line.to.x, line.to.y);
        status = pStream->Stroke();
    }
    return status;
}

int CPdfTextLineAnnotation::DrawMarks(CPdfRasterDevice* pDevice)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    ApplyDeviceOpacity(pState, false, false);
    int status = SetDeviceColor(pState, false);
    const CPdfVector<CPdfQuadrilateral, 10>& quads = GetQuadrilaterals();
    // A failed step skips the rest of its line and ends the loop, but NewPath still clears what
    // was built.
    for (unsigned i = 0; i < quads.Size() && status == PDF_OK; ++i) {
        const SLine line = LineOf(quads[i]);
        status = pState->SetLineWidth(line.fWidth);
        if (status == PDF_OK)
            status = pDevice->MoveTo(line.from.x, line.from.y);
        if (status == PDF_OK)
            status = pDevice->LineTo(line.to.x, line.to.y);
        if (status == PDF_OK)
            status = pDevice->ClosePath();
        if (status == PDF_OK)
            status = pDevice->Stroke();
        pDevice->NewPath();
    }
    return status;
}

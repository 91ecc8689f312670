/*
 * Turns the shapes' geometry, colours and border into appearance streams. WriteAppearance opens
 * the stream with a graphics state record and hands over to the subclass's WriteContent, which
 * builds the path and paints it. Both GenerateAppearance and OnSerialize go through it, so the
 * drawn and the saved appearance come from the same code.
 */
#include "annotations/PdfShapeAnnotation.h"

#include "core/PdfErrors.h"

#include <math.h>

void CPdfShapeAnnotation::WriteAppearance(CPdfAppearanceStream* pStream) const
{
    CPdfAppearanceStream::CExtGState record;
    record.SetLineWidth(GetBorderWidth());
    ApplyOpacity(&record);
    BeginAppearance(pStream, record);
    WriteContent(pStream);
}

int CPdfShapeAnnotation::PaintPath(CPdfAppearanceStream* pStream) const
{
    const unsigned n = m_interior.Size();
    // One, three or four components are grey, RGB or CMYK; any other count, zero included, leaves
    // the shape unfilled.
    const bool bFill = n == 1 || n == 3 || n == 4;
    if (bFill)
        pStream->SetFillColor(ColorToARGB(m_interior));
    const float w = GetBorderWidth();
    // Without a colour or a width there is no stroke, and the path is filled alone or not painted
    // at all.
    if (HasColor() && w != 0) {
        const CPdfVector<float, 10>& dash = GetDash();
        if (dash.Size() > 0)
            pStream->SetDash(dash.Data(), static_cast<int>(dash.Size()), 0);
        pStream->SetLineWidth(w);
        pStream->SetStrokeColor(GetColorRGB());
        return bFill ? pStream->FillStroke(false) : pStream->Stroke();
    }
    return bFill ? pStream->Fill(false) : PDF_OK;
}

int CPdfShapeAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    int status = CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    // Stops when the base failed, when the original appearance is in use, or when there is nothing
    // to show; only otherwise is a stream generated.
    if (status != PDF_OK || UsesOriginalAppearance() || !HasMarks())
        return status;
    CPdfAppearanceStream stream;
    WriteAppearance(&stream);
    return DrawAppearanceStream(pDevice, &stream);
}

int CPdfSquareAnnotation::WriteContent(CPdfAppearanceStream* pStream) const
{
    const CPdfRect r = InnerRect();
    pStream->SetStrokeColor(GetColorRGB());
    pStream->MoveTo(r.x1, r.y1);
    pStream->LineTo(r.x2, r.y1);
    pStream->LineTo(r.x2, r.y2);
    pStream->LineTo(r.x1, r.y2);
    pStream->LineTo(r.x1, r.y1);
    return PaintPath(pStream);
}

// Four Bézier quarters with their control points a quarter of the size from the corners.
int CPdfCircleAnnotation::WriteContent(CPdfAppearanceStream* pStream) const
{
    const CPdfRect r = InnerRect();
    // For a box from (0, 0) to (100, 60), w4 is 25 and h4 is 15. The first quarter then runs from
    // (0, 30) to (50, 60) with control points (0, 45) and (25, 60). These handles are half the
    // radius long, a little short of a true ellipse's, so the curve lies slightly inside it.
    const float w4 = (r.x2 - r.x1) / 4, h4 = (r.y2 - r.y1) / 4;
    const float xc = r.x1 + (r.x2 - r.x1) / 2, yc = r.y1 + (r.y2 - r.y1) / 2;
    pStream->SetStrokeColor(GetColorRGB());
    pStream->MoveTo(r.x1, yc);
    pStream->CurveTo(r.x1, r.y2 - h4, r.x1 + w4, r.y2, xc, r.y2);
    pStream->CurveTo(r.x2 - w4, r.y2, r.x2, r.y2 - h4, r.x2, yc);
    pStream->CurveTo(r.x2, r.y1 + h4, r.x2 - w4, r.y1, xc, r.y1);
    pStream->CurveTo(r.x1 + w4, r.y1, r.x1, r.y1 + h4, r.x1, yc);
    return PaintPath(pStream);
}

// False means no path was begun, and the callers then skip painting.
bool CPdfBasePolyLineAnnotation::WriteVertexPath(CPdfAppearanceStream* pStream) const
{
    if (m_vertices.Size() == 0)
        return false;
    pStream->MoveTo(m_vertices[0].x, m_vertices[0].y);
    for (unsigned i = 1; i < m_vertices.Size(); ++i)
        pStream->LineTo(m_vertices[i].x, m_vertices[i].y);
    return true;
}

int CPdfPolygonAnnotation::WriteContent(CPdfAppearanceStream* pStream) const
{
    return WriteVertexPath(pStream) ? PaintPath(pStream) : PDF_OK;
}

// Its width comes from GS0, undashed.
int CPdfPolyLineAnnotation::WriteContent(CPdfAppearanceStream* pStream) const
{
    if (!WriteVertexPath(pStream))
        return PDF_OK;
    pStream->SetStrokeColor(GetColorRGB());
    return pStream->Stroke();
}

// The ending frames: origin 2m inside the line from its end, x pointing out through the end.
int CPdfLineAnnotation::WriteContent(CPdfAppearanceStream* pStream) const
{
    const uint32_t nColor = GetColorRGB();
    pStream->SetStrokeColor(nColor);
    pStream->SetFillColor(nColor);
    const float dx = m_point2.x - m_point1.x, dy = m_point2.y - m_point1.y;
    const float len = sqrtf(dx * dx + dy * dy);
    // A zero length has no direction, and the divisions below would fail.
    if (len == 0)
        return PDF_OK;
    const float ux = dx / len, uy = dy / len;
    const float w = GetBorderWidth();
    // The ending size grows with the width but never falls below 3; both branches meet at width 2.
    const float m = w > 2 ? 1.5f * w : 3;
    const int nStart = GetEnding(0), nEnd = GetEnding(1);
    pStream->SaveState();
    // An end with an ending is drawn short by m, leaving room for the shape. For (0, 0) to (100,
    // 0), width 4 and two endings, m is 6: the stroke runs from 6 to 94 and the frames sit at 12
    // and 88.
    pStream->MoveTo(m_point1.x + (nStart ? m * ux : 0), m_point1.y + (nStart ? m * uy : 0));
    pStream->LineTo(m_point2.x - (nEnd ? m * ux : 0), m_point2.y - (nEnd ? m * uy : 0));
    pStream->ClosePath();
    pStream->Stroke();
    pStream->RestoreState();
    const struct {
        int nEnding;
        CPdfMatrix frame;
    } ends[2] = {
        {nStart, {-ux, -uy, uy, -ux, m_point1.x + 2 * m * ux, m_point1.y + 2 * m * uy}},
        {nEnd, {ux, uy, -uy, ux, m_point2.x - 2 * m * ux, m_point2.y - 2 * m * uy}},
    };
    for (const auto& end : ends) {
        // Each frame is concatenated inside its own saved state; otherwise the second would be
        // applied on top of the first.
        pStream->SaveState();
        pStream->Concat(end.frame);
        WriteLineEndingPath(pStream, end.nEnding, m);
        pStream->Fill(false);
        pStream->RestoreState();
    }
    return PDF_OK;
}

/*
 * Keeps freehand strokes as a list of point paths, reads them from /InkList, and edits, draws and
 * saves them. MoveTo opens a path and AddPoint extends the last one, so a path has to exist before
 * AddPoint is called. Points lie on the centre of the line while the rectangle includes half the
 * border width around them: a new point or width updates the rectangle, and a new rectangle remaps
 * the points. Both drawing methods prepare the device between a save and a restore of its state,
 * and OnSerialize writes the same points as an appearance stream and as number arrays.
 */
#include "annotations/PdfInkAnnotation.h"

#include "annotations/PdfContentPath.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>

CPdfAnnotation* CPdfInkAnnotation::Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfInkAnnotation(nType, pDocument, nNumber, nGeneration);
}

CPdfInkAnnotation::~CPdfInkAnnotation()
{
    DeletePaths();
}

// The list holds plain pointers and this class owns the paths behind them, so they are deleted
// before the nodes that lead to them are dropped.
void CPdfInkAnnotation::DeletePaths()
{
    for (auto* node = m_paths.Head(); node; node = node->next)
        delete node->value;
    m_paths.Clear();
}

void CPdfInkAnnotation::Clear()
{
    CPdfMarkupAnnotation::Clear();
    // Not ClearPaths, which would mark the annotation as modified.
    DeletePaths();
}

// An annotation that has no paths is left unmarked, so clearing it twice counts as one change.
void CPdfInkAnnotation::ClearPaths()
{
    if (!m_paths.Head())
        return;
    DeletePaths();
    SetModified(true);
}

// A path's unpaired last coordinate is passed over.
int CPdfInkAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pList = nullptr;
    status = pDictionary->GetArray("InkList", &pList, &resolver);
    // The loop condition carries the status, so the first bad entry ends the load with its error.
    // Paths read before it stay in the list until Clear or the destructor deletes them.
    for (unsigned i = 0; status == PDF_OK && i < pList->Size(); ++i) {
        CPdfIndirectObject pathResolver(m_pDocument);
        CPdfArray* pPoints = nullptr;
        status = pList->GetArray(i, &pPoints, &pathResolver);
        CPath* pPath = status == PDF_OK ? new (std::nothrow) CPath() : nullptr;
        // Once Append succeeds the list owns the path; until then it has to be deleted here.
        if (status == PDF_OK && (!pPath || m_paths.Append(pPath) != PDF_OK)) {
            delete pPath;
            return PDF_ERR_NO_MEMORY;
        }
        // A walk over the nodes: reading by index would be quadratic in a long stroke.
        CPdfArray::Node* node = status == PDF_OK ? pPoints->Head() : nullptr;
        // Each step consumes an x and a y and needs both nodes: five numbers give two points, and
        // a single number gives an empty path.
        for (; status == PDF_OK && node && node->next; node = node->next->next) {
            CPdfIndirectObject xResolver(m_pDocument), yResolver(m_pDocument);
            CPdfPoint p = {0, 0};
            status = pPoints->GetNodeReal(node, &p.x, &xResolver);
            if (status == PDF_OK)
                status = pPoints->GetNodeReal(node->next, &p.y, &yResolver);
            if (status == PDF_OK)
                status = pPath->Append(p);
        }
    }
    return status;
}

int CPdfInkAnnotation::MoveTo(const CPdfPoint& point)
{
    // AddPoint makes the same test, but here it has to come before the path is created, or a
    // rejected point would leave an empty path behind.
    if (!isfinite(point.x) || !isfinite(point.y))
        return PDF_ERR_WRONG_TYPE;
    CPath* pPath = new (std::nothrow) CPath();
    if (!pPath || m_paths.Append(pPath) != PDF_OK) {
        delete pPath;
        return PDF_ERR_NO_MEMORY;
    }
    return AddPoint(point);
}

int CPdfInkAnnotation::AddPoint(const CPdfPoint& point)
{
    if (!m_paths.Tail())
        return PDF_ERR_INVALID;
    if (!isfinite(point.x) || !isfinite(point.y))
        return PDF_ERR_WRONG_TYPE;
    int status = m_paths.Tail()->value->Append(point);
    if (status != PDF_OK)
        return status;
    SetModified(true);
    // The rectangle only grows here, by half the line width around the point: with width 2 and a
    // right edge at 20, a point at x = 25 moves that edge to 26.
    const float h = GetBorderWidth() / 2;
    const CPdfRect& r = GetRect();
    StoreRect({fminf(r.x1, point.x - h), fminf(r.y1, point.y - h), fmaxf(r.x2, point.x + h), fmaxf(r.y2, point.y + h)});
    return PDF_OK;
}

// Computes the bounds of the points widened by half the border width: (10, 10) and (30, 20) with
// width 4 give 8, 8, 32, 22. Returns false when no path has a point, and the box then holds
// nothing to use.
bool CPdfInkAnnotation::PointBox(CPdfRect* pBox) const
{
    bool bFound = false;
    for (auto* path = m_paths.Head(); path; path = path->next) {
        for (auto* node = path->value->Head(); node; node = node->next) {
            const CPdfPoint& p = node->value;
            *pBox = bFound ? CPdfRect{fminf(pBox->x1, p.x), fminf(pBox->y1, p.y), fmaxf(pBox->x2, p.x),
                                      fmaxf(pBox->y2, p.y)}
                           : CPdfRect{p.x, p.y, p.x, p.y};
            bFound = true;
        }
    }
    const float h = GetBorderWidth() / 2;
    *pBox = {pBox->x1 - h, pBox->y1 - h, pBox->x2 + h, pBox->y2 + h};
    return bFound;
}

int CPdfInkAnnotation::SetBorder(float fHorizontalRadius, float fVerticalRadius, float fWidth)
{
    int status = CPdfMarkupAnnotation::SetBorder(fHorizontalRadius, fVerticalRadius, fWidth);
    CPdfRect box;
    // Measured afresh from the points after the base has taken the new width, so a thinner line
    // can also shrink the rectangle. Without points the rectangle stays as it is.
    if (status == PDF_OK && PointBox(&box))
        StoreRect(box);
    return status;
}

namespace {

// The factor mapping the old extent less the width onto the new one; 1 when the old one had
// no room (a single-point stroke is exactly the width wide), so the points only move.
float Scale(float fNew, float fOld, float w)
{
    const float fOldInner = fOld - w;
    return fOldInner > 0 || fOldInner < 0 ? (fNew - w) / fOldInner : 1;
}

}  // namespace

// Expects GetRect to return the new box already, with the old corners passed in. The mapping works
// on the area inside half a line width, so the stroke keeps its thickness: with width 2, a box
// from 0 to 12 widened to 22 gives a factor of 20 / 10 = 2, and a point at x = 6 goes to 1 + 5 * 2
// = 11, still the middle.
int CPdfInkAnnotation::OnBoxChanged(const CPdfPoint& oldLowerLeft, const CPdfPoint& oldUpperRight)
{
    PdfTrace("OnBoxChanged start");
    const CPdfRect& r = GetRect();
    const float w = GetBorderWidth();
    const float sx = Scale(r.x2 - r.x1, oldUpperRight.x - oldLowerLeft.x, w);
    const float sy = Scale(r.y2 - r.y1, oldUpperRight.y - oldLowerLeft.y, w);
    auto moved = [&](const CPdfPoint& p) {
        return CPdfPoint{r.x1 + w / 2 + (p.x - oldLowerLeft.x - w / 2) * sx,
                         r.y1 + w / 2 + (p.y - oldLowerLeft.y - w / 2) * sy};
    };
    // A box whose old extent barely exceeded the width scales hugely: points outside it could
    // leave float range, and a saved infinity reads back as another number.
    for (auto* path = m_paths.Head(); path; path = path->next)
        for (auto* node = path->value->Head(); node; node = node->next)
            if (const CPdfPoint q = moved(node->value); !isfinite(q.x) || !isfinite(q.y))
                return PDF_ERR_INVALID;
    // Points are overwritten only after all of them passed the test above, so a refused change
    // leaves every stroke as it was.
    for (auto* path = m_paths.Head(); path; path = path->next)
        for (auto* node = path->value->Head(); node; node = node->next)
            node->value = moved(node->value);
    PdfTrace("OnBoxChanged end");
    return PDF_OK;
}

int CPdfInkAnnotation::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = CPdfMarkupAnnotation::OnSerialize(pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfAppearanceStream stream;
    CPdfAppearanceStream::CExtGState record;
    record.SetLineWidth(GetBorderWidth());
    // Round joins and caps, as PrepareGraphicsState sets them for the device, so the saved strokes
    // match the drawn ones.
    record.SetLineJoin(1);
    record.SetLineCap(1);
    ApplyOpacity(&record);
    BeginAppearance(&stream, record);
    // Drawn without /C the paths leave no mark; the stored appearance does the same.
    if (HasColor()) {
        stream.SetStrokeColor(GetColorRGB());
        for (auto* path = m_paths.Head(); path; path = path->next) {
            auto* node = path->value->Head();
            // A path can be empty, for instance when its array held fewer than two numbers; there
            // is no start point to move to.
            if (!node)
                continue;
            stream.MoveTo(node->value.x, node->value.y);
            for (node = node->next; node; node = node->next)
                stream.LineTo(node->value.x, node->value.y);
            stream.Stroke();
        }
    }
    status = StoreAppearance(pDictionary, &stream);
    if (status != PDF_OK)
        return status;
    // The points are written whether or not the annotation has a colour, as flat x, y pairs in the
    // order OnLoad reads them.
    CPdfArray* pList = CPdfArray::Create();
    if (!pList)
        return PDF_ERR_NO_MEMORY;
    for (auto* path = m_paths.Head(); path && status == PDF_OK; path = path->next) {
        CPdfArray* pPoints = CPdfArray::Create();
        status = pPoints ? PDF_OK : PDF_ERR_NO_MEMORY;
        for (auto* node = path->value->Head(); node && status == PDF_OK; node = node->next) {
            status = pPoints->AddReal(node->value.x);
            if (status == PDF_OK)
                status = pPoints->AddReal(node->value.y);
        }
        if (status == PDF_OK)
            status = pList->AddValue(pPoints);
        // The local reference is given up on failure as well as after the array has been added.
        if (pPoints)
            pPoints->Release();
    }
    if (status == PDF_OK)
        status = pDictionary->SetValue("InkList", pList);
    pList->Release();
    return status;
}

// Sets up the line state shared by both drawing methods and changes the device's current state, so
// callers save it first. Without bBlending the mode is forced to Normal; without bColor the stroke
// colour is left to the caller. An empty dash array leaves the device's dash pattern untouched.
int CPdfInkAnnotation::PrepareGraphicsState(CPdfRasterDevice* pDevice, bool bBlending, bool bColor) const
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    if (bBlending)
        ApplyDeviceOpacity(pState, false, true);
    else
        pState->SetBlendMode("Normal");
    const CPdfVector<float, 10>& dash = GetDash();
    int status = dash.Size() > 0 ? pState->SetDash(dash.Data(), static_cast<int>(dash.Size()), 0) : PDF_OK;
    if (status == PDF_OK)
        status = pState->SetLineWidth(GetBorderWidth());
    pState->m_nLineCap = 1;
    pState->m_nLineJoin = 1;
    return status == PDF_OK && bColor ? SetDeviceColor(pState, false) : status;
}

int CPdfInkAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    int status = CPdfMarkupAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    // A width of 0 has to be skipped here, since PDF defines it as the thinnest line the device
    // can draw, not as no line.
    if (status != PDF_OK || UsesOriginalAppearance() || !HasColor() || GetBorderWidth() == 0)
        return status;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    status = PrepareGraphicsState(pDevice, true, true);
    for (auto* path = m_paths.Head(); path && status == PDF_OK; path = path->next) {
        auto* node = path->value->Head();
        if (!node)
            continue;
        status = pDevice->MoveTo(node->value.x, node->value.y);
        for (node = node->next; node && status == PDF_OK; node = node->next)
            status = pDevice->LineTo(node->value.x, node->value.y);
        if (status == PDF_OK)
            status = pDevice->Stroke();
        // Runs after a failure too, so that a half-built path is not left on the device.
        pDevice->NewPath();
    }
    const int restored = pDevice->RestoreState();
    // The state is restored in either case, and a drawing error takes precedence over one from the
    // restore.
    return status != PDF_OK ? status : restored;
}

// The state is saved before it is prepared, so the restore pops only what this call pushed.
int CPdfInkAnnotation::DrawPointsBackwards(CPdfRasterDevice* pDevice, int nBudget, int nSkip, const uint32_t* pColor)
{
    if (!m_paths.Head())
        return PDF_OK;
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    status = PrepareGraphicsState(pDevice, false, !pColor);
    if (status == PDF_OK && pColor) {
        CPdfGraphicsState* pState = pDevice->m_pState;
        status = pState->SetStrokeColorSpaceByName("DeviceRGB");
        // Takes red, green and blue from the low 24 bits, highest byte first: 0x336699 sets 0x33,
        // 0x66 and 0x99. The top byte is ignored.
        for (int i = 0; i < 3 && status == PDF_OK; ++i)
            status = pState->GetStrokeColorSpace()->SetComponentByte(i, static_cast<uint8_t>(*pColor >> (16 - 8 * i)));
    }
    // A negative skip counts as 0; converted directly to unsigned it would become a huge number.
    if (status == PDF_OK)
        status = CPdfContentPath::StrokeBackwards(pDevice, m_paths, nBudget,
                                                  nSkip > 0 ? static_cast<unsigned>(nSkip) : 0);
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}

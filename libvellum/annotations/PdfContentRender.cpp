/*
 * Draws annotation content onto a raster device. The base object draws nothing, a group hands the
 * device to its children, and a path strokes its point lists from the newest point to the oldest.
 * For a path, DrawPointsBackwards saves the device state, ApplyGraphicsState loads the object's
 * matrix, width, opacity and colour into it, StrokeBackwards draws, and the state is restored.
 * StrokeBackwards can also run by itself under whatever state the device already has.
 */
#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPath.h"

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

// Succeeds without drawing, so an object with no drawing of its own does not count as a failure.
int CPdfContentObject::Render(CPdfRasterDevice*)
{
    return PDF_OK;
}

// Changes the current state in place and may stop halfway on an error, so the caller must save the
// state first and restore it afterwards. The matrix is concatenated, not replaced: a second call
// without a restore would apply it twice.
int CPdfContentObject::ApplyGraphicsState(CPdfRasterDevice* pDevice, bool bUseOpacity, bool bUseColor)
{
    if (!pDevice || !pDevice->m_pState)
        return PDF_ERR_INVALID;
    CPdfGraphicsState* pState = pDevice->m_pState;
    CPdfMatrix matrix;
    GetEffectiveMatrix(&matrix);
    pState->Concat(matrix);
    pState->SetBlendMode("Normal");
    // Reset to opaque first, so an object without opacity does not keep the alpha of whatever was
    // drawn before.
    pState->m_nStrokeAlpha = 255;
    if (bUseOpacity && HasOpacity())
        pState->m_nStrokeAlpha = static_cast<uint8_t>(GetOpacity());
    int status = pState->SetLineWidth(GetLineWidth());
    if (status != PDF_OK)
        return status;
    pState->m_nLineCap = 1;
    pState->m_nLineJoin = 1;
    if (!bUseColor)
        return PDF_OK;
    // The space follows the components actually set: an inherited colour comes as RGB.
    CPdfColorComponents components;
    status = GetStrokeColorComponents(components);
    if (status != PDF_OK)
        return status;
    // The component count picks the space; a count that has no device space is refused.
    const char* pName = DeviceColorSpaceName(components.Size());
    if (!pName)
        return PDF_ERR_INVALID;
    status = pState->SetStrokeColorSpaceByName(pName);
    if (status != PDF_OK)
        return status;
    CPdfColorSpace* pSpace = pState->GetStrokeColorSpace();
    for (unsigned i = 0; i < components.Size() && status == PDF_OK; ++i)
        status = pSpace->SetComponent(static_cast<int>(i), components[i]);
    return status;
}

int CPdfContentGroup::Render(CPdfRasterDevice* pDevice)
{
    return ForEachChild([&](CPdfContentObject* p) { return p->Render(pDevice); });
}

int CPdfContentPath::Render(CPdfRasterDevice* pDevice)
{
    return DrawPointsBackwards(pDevice, -1, 0, true, true);
}

int CPdfContentPath::DrawPointsBackwards(CPdfRasterDevice* pDevice, int nBudget, unsigned nSkip, bool bUseOpacity,
                                         bool bUseColor)
{
    // An empty path succeeds before the device is looked at, even when that is null.
    if (!m_lists.Head())
        return PDF_OK;
    if (!pDevice)
        return PDF_ERR_INVALID;
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    status = ApplyGraphicsState(pDevice, bUseOpacity, bUseColor);
    if (status == PDF_OK)
        status = StrokeBackwards(pDevice, m_lists, nBudget, nSkip);
    // Every failure after the save leaves the device as it found it.
    int restored = pDevice->RestoreState();
    // The drawing error wins over a restore error, which is reported only when the drawing went
    // well.
    return status != PDF_OK ? status : restored;
}

int CPdfContentPath::StrokeBackwards(CPdfRasterDevice* pDevice, const CPdfList<CPointList*>& lists, int nBudget,
                                     unsigned nSkip)
{
    int status = PDF_OK;
    // Once the budget is spent the earlier lists would only get a lone move each, which strokes
    // nothing: the walk ends there (a long drawing's earlier strokes cost nothing per new point).
    for (auto* list = lists.Tail(); list && status == PDF_OK && nBudget != 0; list = list->prev) {
        unsigned nCount = list->value->Count();
        // With lists of 3 and 5 points and nSkip 6, the last list is passed over whole, nSkip
        // drops to 1, and the first list starts at its middle point. Equality also skips, which
        // covers empty lists and guarantees that a starting point exists below.
        if (nSkip >= nCount) {
            nSkip -= nCount;
            continue;
        }
        auto* point = list->value->Tail();
        for (; nSkip > 0; --nSkip)
            point = point->prev;
        status = pDevice->MoveTo(point->value.x, point->value.y);
        // One segment costs one unit: a budget of 2 on a 4-point list draws two lines, strokes
        // them and ends the outer loop too. A negative budget is not counted down.
        for (point = point->prev; point && nBudget != 0 && status == PDF_OK; point = point->prev) {
            status = pDevice->LineTo(point->value.x, point->value.y);
            if (nBudget > 0)
                --nBudget;
        }
        if (status == PDF_OK)
            status = pDevice->Stroke();
        // Runs after a failed line as well, so no half-built path stays behind in the device.
        pDevice->NewPath();
    }
    return status;
}

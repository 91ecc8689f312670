/*
 * Lays out a widget's text and paints the widget. LayoutText runs the default appearance on a
 * scratch device and records the font size, line height, font and colour; the text matrix, the
 * line rectangles and DrawText work from those numbers, so layout has to come before drawing.
 * GenerateAppearance picks the path: generated field text, a push button with its highlight, or
 * the appearance drawn by the base class. The drawing paths that clip save the device state first
 * and restore it on failure too.
 */
#include "annotations/PdfWidgetAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfTextFormField.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfErrors.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfFreeTypeFont.h"
#include "fonts/PdfType0Font.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <string.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};
const int kNonZero = 1;
// Pixels an invert finds transparent take this colour.
const uint32_t kInvertColor = 0x400000FF;
// Cosine and sine of 0, 90, 180 and 270 degrees, indexed by quarter turns. Exact values keep
// turned text free of rounding errors.
const float kCosines[4] = {1, 0, -1, 0};
const float kSines[4] = {0, 1, 0, -1};

// The metrics font of a simple font, or of a Type 0 font's descendant; null for others.
CPdfFreeTypeFont* MetricsFont(CPdfFont* pFont)
{
    if (pFont && pFont->GetFontType() == PDF_FONT_SIMPLE)
        return static_cast<CPdfFreeTypeFont*>(pFont);
    if (pFont && pFont->GetFontType() == PDF_FONT_TYPE0)
        return static_cast<CPdfType0Font*>(pFont)->GetDescendant();
    return nullptr;
}

// The number of components selects the colour space, and a count that has none is an error. The
// space is fetched after the switch, since the components must go into the newly selected one; the
// loop does not touch it if the switch failed.
int SetDeviceColor(CPdfGraphicsState* pState, bool bFill, const float* pComponents, unsigned nCount)
{
    const char* pName = CPdfAnnotation::GetColorSpaceNameForCount(nCount);
    if (!pName)
        return PDF_ERR_INVALID;
    int status = bFill ? pState->SetFillColorSpaceByName(pName) : pState->SetStrokeColorSpaceByName(pName);
    CPdfColorSpace* pSpace = bFill ? pState->GetFillColorSpace() : pState->GetStrokeColorSpace();
    for (unsigned i = 0; status == PDF_OK && i < nCount; ++i)
        status = pSpace->SetComponent(static_cast<int>(i), pComponents[i]);
    return status;
}

// Callers ask this first, so a colour array of an unusable length means nothing is painted instead
// of a failed drawing.
bool HasColor(const CPdfVector<float, 4>& color)
{
    return CPdfAnnotation::GetColorSpaceNameForCount(color.Size()) != nullptr;
}

}  // namespace

// ---- layout ----

float CPdfWidgetAnnotation::GetAutoFontSize() const
{
    const CPdfRect& r = GetRect();
    const float w = GetBorderWidth();
    // A widget of 100 by 12 with a border of 1 has 98 by 10 inside and gets size 10; at 100 by 30
    // the limit of 16 applies. The absolute values allow for corners given in reverse order.
    const float fSize = fminf(fminf(fabsf(r.x2 - r.x1) - 2 * w, fabsf(r.y2 - r.y1) - 2 * w), 16.0f);
    // A widget smaller than its borders still gets a size text can have.
    return fSize >= 1.0f ? fSize : 1.0f;
}

float CPdfWidgetAnnotation::GetLineHeight(float fSize, CPdfFont* pFont)
{
    CPdfFreeTypeFont* pMetrics = MetricsFont(pFont);
    if (!pMetrics)
        return fSize;
    float fAscent = 0, fDescent = 0;
    pMetrics->GetAscentDescent(&fAscent, &fDescent);
    // The descent is negative below the baseline: size 12 with a descent of -0.25 gives 12 * 1.25
    // = 15. A positive descent counts as 0 and leaves the plain size.
    return fSize * (1.0f - (fDescent < 0 ? fDescent : 0));
}

int CPdfWidgetAnnotation::LayoutText(const PdfAnnotationChar* pText, CPdfVariableText* pVariableText, float fWidth)
{
    // No text clears the layout alone; the font values of the previous layout stay.
    if (!pText) {
        pVariableText->ClearLayout();
    } else {
        // A scratch device: nothing is painted on it, it only provides a graphics state in which
        // the /DA operators can run and be read back.
        CPdfRasterDevice device(nullptr, nullptr);
        int status = device.Begin(kIdentity);
        if (status == PDF_OK)
            status = pVariableText->ApplyDefaultAppearance(&device, m_defaultAppearance.CStr(), GetAutoFontSize());
        if (status != PDF_OK)
            return status;
        CPdfGraphicsState* pState = device.m_pState;
        m_fFontSize = pState->m_fFontSize;
        CPdfFreeTypeFont* pMetrics = MetricsFont(pState->GetFont());
        // A font without metrics is recorded as Helvetica with weight 400.
        const char* pName = pMetrics ? pMetrics->GetFontName() : "Helvetica";
        status = m_fontName.Assign(pName, static_cast<unsigned>(strlen(pName)));
        if (status != PDF_OK)
            return status;
        m_nFontWeight = pMetrics ? pMetrics->GetWeight() : 400;
        CPdfColorSpace* pFill = pState->GetFillColorSpace();
        m_nTextColor = pFill ? pFill->GetARGB() : 0xFF000000;
        status = pVariableText->Layout(&device, pText, fWidth);
        // Recorded before the status is checked, so the line height matches the font size stored
        // above even when the layout fails.
        m_fLineHeight = GetLineHeight(m_fFontSize, pState->GetFont());
        if (status != PDF_OK)
            return status;
    }
    // The view has to learn the new extent when the text laid out is the one it shows, as with the
    // option list from SyncChoice.
    if (m_pScrollable && m_pScrollable->GetVariableText() == pVariableText)
        m_pScrollable->UpdateContentSize();
    return PDF_OK;
}

// The base class stores the text first; if that fails, the old layout stays. SyncText calls
// LayoutContents directly for passwords to leave out the storing.
int CPdfWidgetAnnotation::SetContents(const PdfAnnotationChar* pText)
{
    int status = CPdfAnnotation::SetContents(pText);
    return status == PDF_OK ? LayoutContents(pText) : status;
}

int CPdfWidgetAnnotation::LayoutContents(const PdfAnnotationChar* pText)
{
    if (!m_pVariableText)
        return PDF_OK;
    const CPdfRect& r = GetRect();
    // After an odd number of quarter turns the text runs along the widget's height, so that side
    // sets the width.
    const float fSide = (m_nRotation & 1) ? fabsf(r.y2 - r.y1) : fabsf(r.x2 - r.x1);
    // Both borders together are cut to a whole number: a side of 100 with a border of 0.75 loses
    // 1, not 1.5, and gives 99.
    float fWidth = fSide - static_cast<float>(static_cast<int>(2 * GetBorderWidth()));
    fWidth = fWidth > 0 ? fWidth : 0;
    const uint32_t nFlags = GetFieldFlags();
    if (GetFieldType() == PDF_FIELD_TEXT && (nFlags & PDF_FIELD_MULTILINE))
        return LayoutText(pText, m_pVariableText, fWidth);
    if (GetFieldType() == PDF_FIELD_TEXT && (nFlags & PDF_FIELD_COMB)) {
        // A width of 200 with a maximum of 10 characters gives cells of 20. The test for a
        // positive maximum also prevents a division by zero.
        const int nMaxLen = static_cast<CPdfTextFormField*>(m_pField)->GetMaxLen();
        if (nMaxLen > 0)
            m_fCombCellWidth = fWidth / static_cast<float>(nMaxLen);
    }
    return LayoutText(pText, m_pVariableText, INFINITY);
}

// ---- geometry ----

void CPdfWidgetAnnotation::GetTextMatrix(CPdfMatrix* pMatrix, bool bTop, const CPdfRect& content,
                                         const CPdfPoint& corner) const
{
    // The matrix turns the text and moves its start to the matching edge: left for no turn, bottom
    // for one (running upwards), right for two, top for three (running downwards).
    const float c = kCosines[m_nRotation & 3], s = kSines[m_nRotation & 3];
    const float wc = fabsf(content.x1 - corner.x), hc = fabsf(content.y1 - corner.y);
    // Measured from the middle of the box: -0.5 moves the first line to the edge where the text
    // begins, 0 keeps it in the middle.
    const float f = bTop ? -0.5f : 0.0f;
    // Distance from that edge or middle to the baseline. With size 12 and line height 15, a
    // centred line gets 7.5 - 12 = -4.5; in an unturned box 20 high the baseline is at 5.5 and the
    // line spans 2.5 to 17.5.
    const float l = bTop ? -m_fFontSize : 0.5f * m_fLineHeight - m_fFontSize;
    *pMatrix = {c, s, -s, c, content.x1 + wc * (0.5f - 0.5f * c + f * s) - s * l,
                corner.y - hc * (0.5f + 0.5f * s + f * c) + c * l};
}

void CPdfWidgetAnnotation::GetLineRect(const CPdfRect& r, int nLine, CPdfRect* pLine) const
{
    const float lh = m_fLineHeight, d = static_cast<float>(nLine) * lh;
    switch (m_nRotation & 3) {
    // With one turn the top of the text faces left, so lines advance from the left edge to the
    // right.
    case 1:
        pLine->Set(r.y1, r.y2, r.x1 + d, r.x1 + d + lh);
        break;
    case 2:
        pLine->Set(r.y1 + d, r.y1 + d + lh, r.x1, r.x2);
        break;
    case 3:
        pLine->Set(r.y1, r.y2, r.x2 - d - lh, r.x2 - d);
        break;
    default:
        pLine->Set(r.y2 - d - lh, r.y2 - d, r.x1, r.x2);
        break;
    }
}

// ---- drawing ----

int CPdfWidgetAnnotation::AddRectanglePath(CPdfRasterDevice* pDevice, const CPdfPoint& lowerLeft,
                                           const CPdfPoint& upperRight)
{
    // Starts at the upper left and runs over the upper right, lower right and lower left. The path
    // stays on the device, and the caller has to use it and then drop it with NewPath.
    int status = pDevice->MoveTo(lowerLeft.x, upperRight.y);
    if (status == PDF_OK)
        status = pDevice->LineTo(upperRight.x, upperRight.y);
    if (status == PDF_OK)
        status = pDevice->LineTo(upperRight.x, lowerLeft.y);
    if (status == PDF_OK)
        status = pDevice->LineTo(lowerLeft.x, lowerLeft.y);
    return status == PDF_OK ? pDevice->ClosePath() : status;
}

int CPdfWidgetAnnotation::FillRectangle(CPdfRasterDevice* pDevice, const CPdfRect& rect, uint32_t nRGB)
{
    float components[3];
    ARGBToComponents(nRGB, components);
    int status = SetDeviceColor(pDevice->m_pState, true, components, 3);
    if (status == PDF_OK)
        status = AddRectanglePath(pDevice, {rect.x1, rect.y1}, {rect.x2, rect.y2});
    if (status == PDF_OK)
        status = pDevice->Fill(kNonZero);
    // Runs on failure too, so a half-built path does not leak into the next drawing step. The fill
    // colour set above stays on the device.
    pDevice->NewPath();
    return status;
}

// Clip, colours, dash and line width remain set afterwards, so the caller must save the state
// first, as DrawFieldText does.
int CPdfWidgetAnnotation::DrawBackground(CPdfRasterDevice* pDevice)
{
    const CPdfRect& r = GetRect();
    // One path serves the clip, the fill and the stroke, which is why it is dropped only at the
    // end.
    int status = AddRectanglePath(pDevice, {r.x1, r.y1}, {r.x2, r.y2});
    if (status == PDF_OK)
        status = pDevice->Clip(kNonZero);
    if (status == PDF_OK && HasColor(m_background)) {
        status = SetDeviceColor(pDevice->m_pState, true, m_background.Data(), m_background.Size());
        if (status == PDF_OK)
            status = pDevice->Fill(kNonZero);
    }
    const float w = GetBorderWidth();
    if (status == PDF_OK && HasColor(m_borderColor) && w != 0) {
        const CPdfVector<float, 10>& dash = GetDash();
        if (dash.Size() > 0)
            status = pDevice->m_pState->SetDash(dash.Data(), static_cast<int>(dash.Size()), 0);
        if (status == PDF_OK)
            status = pDevice->m_pState->SetLineWidth(w);
        if (status == PDF_OK)
            status = SetDeviceColor(pDevice->m_pState, false, m_borderColor.Data(), m_borderColor.Size());
        if (status == PDF_OK)
            status = pDevice->Stroke();
    }
    pDevice->NewPath();
    return status;
}

int CPdfWidgetAnnotation::DrawText(CPdfRasterDevice* pDevice, CPdfVariableText* pVariableText, bool bTop,
                                   const CPdfRect& content, const CPdfPoint& corner)
{
    // Runs the /DA again, this time on the real device, to set the font and colour; a size of 0
    // resolves to the same automatic size as in the layout.
    int status = pVariableText->ApplyDefaultAppearance(pDevice, m_defaultAppearance.CStr(), GetAutoFontSize());
    if (status != PDF_OK)
        return status;
    CPdfMatrix matrix;
    GetTextMatrix(&matrix, bTop, content, corner);
    // The side along which the text runs; the quadding is worked out against it.
    const float fWidth = (m_nRotation & 1) ? fabsf(corner.y - content.y1) : fabsf(corner.x - content.x1);
    CPdfAppearanceStream stream;
    stream.Concat(matrix);
    stream.BeginText();
    status = WriteTextLines(pVariableText, &stream, m_nQuadding, fWidth, m_fLineHeight, nullptr, 0,
                            pDevice->m_pState->m_fFontSize, m_fCombCellWidth, nullptr);
    stream.EndText();
    // An error from writing the lines takes precedence over one the stream has collected, and
    // nothing is drawn after either.
    if (status == PDF_OK)
        status = stream.TakeStatus();
    if (status == PDF_OK)
        status = stream.Draw(m_pDocument, pDevice, pVariableText->GetFontResources());
    return status;
}

int CPdfWidgetAnnotation::GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    const int nType = GetFieldType();
    // Text is generated while the user edits, or once the original appearance no longer applies. A
    // widget without a text object goes on to the base class.
    if ((nType == PDF_FIELD_TEXT || nType == PDF_FIELD_CHOICE) && m_pVariableText &&
        (m_bEditing || !UsesOriginalAppearance()))
        return DrawFieldText(pDevice);
    if (IsPushButton())
        return DrawPushButton(pDevice, nMode, nRotation);
    int status = CPdfAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    // A signature that has lost its original appearance gets its appearance content drawn after
    // the base class is done.
    if (status == PDF_OK && nType == PDF_FIELD_SIGNATURE && !UsesOriginalAppearance())
        status = DrawAppearanceContent(pDevice, nRotation);
    return status;
}

int CPdfWidgetAnnotation::DrawFieldText(CPdfRasterDevice* pDevice)
{
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    status = DrawBackground(pDevice);
    const CPdfRect content = GetContentBox();
    const CPdfPoint corner = {content.x2, content.y2};
    const bool bMultiline = (GetFieldFlags() & PDF_FIELD_MULTILINE) != 0;
    // A combo box is drawn directly because its view holds the option list, not the chosen text.
    // Text fields and list boxes go through the view.
    if (status == PDF_OK && m_pScrollable && !IsComboBox()) {
        // Set at each drawing, so the view follows the current rectangle and border.
        m_pScrollable->SetVisibleWidth(content.x2 - content.x1);
        m_pScrollable->SetVisibleHeight(content.y2 - content.y1);
        status = m_pScrollable->Draw(pDevice, {content.x1, content.y1});
    } else if (status == PDF_OK) {
        status = DrawText(pDevice, m_pVariableText, bMultiline, content, corner);
    }
    // A failed widget must not leave its clip for the annotations drawn after it.
    const int restored = pDevice->RestoreState();
    // The drawing error is the one reported; a failed restore counts only when the drawing went
    // well.
    return status != PDF_OK ? status : restored;
}

int CPdfWidgetAnnotation::DrawPushButton(CPdfRasterDevice* pDevice, int nMode, int nRotation)
{
    if (nMode != 2)
        return CPdfAnnotation::GenerateAppearance(pDevice, nMode, nRotation);
    // Mode 2 is the pressed state. Push shows the down appearance itself; the other highlights
    // start from the normal one, mode 0, and invert or outline go on top of it.
    int status = CPdfAnnotation::GenerateAppearance(pDevice, m_nHighlight == PDF_HIGHLIGHT_PUSH ? 2 : 0, nRotation);
    if (status != PDF_OK || (m_nHighlight != PDF_HIGHLIGHT_INVERT && m_nHighlight != PDF_HIGHLIGHT_OUTLINE))
        return status;
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    const CPdfRect& r = GetRect();
    status = AddRectanglePath(pDevice, {r.x1, r.y1}, {r.x2, r.y2});
    if (status == PDF_OK)
        status = pDevice->Clip(kNonZero);
    if (status == PDF_OK && m_nHighlight == PDF_HIGHLIGHT_INVERT) {
        status = pDevice->InvertFill(kNonZero, kInvertColor);
    } else if (status == PDF_OK) {
        // The outline is one unit wider than the border but at least 2: no border gives 2, a
        // border of 3 gives 4.
        status = pDevice->m_pState->SetLineWidth(fmaxf(1 + GetBorderWidth(), 2));
        if (status == PDF_OK)
            status = pDevice->InvertStroke(kInvertColor);
    }
    pDevice->NewPath();
    const int restored = pDevice->RestoreState();
    return status != PDF_OK ? status : restored;
}

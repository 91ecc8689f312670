#ifndef VELLUM_ANNOTATIONS_PDFWIDGETSCROLLABLECONTENT_H
#define VELLUM_ANNOTATIONS_PDFWIDGETSCROLLABLECONTENT_H

#include "core/PdfGeometry.h"

#include <math.h>

class CPdfDocument;
class CPdfRasterDevice;
class CPdfVariableText;
class CPdfWidgetAnnotation;

// The scrolling view of a text or choice widget: the laid-out text of a text field, or the
// option list of a choice field, with the size of the whole content, the visible window and
// the scroll offsets (x moves the content left, y moves it up). Sizes are in the widget's
// text direction. The widget owns it.
class CPdfWidgetScrollableContent {
public:
    explicit CPdfWidgetScrollableContent(CPdfWidgetAnnotation* pWidget);
    CPdfWidgetScrollableContent(const CPdfWidgetScrollableContent&) = delete;
    CPdfWidgetScrollableContent& operator=(const CPdfWidgetScrollableContent&) = delete;
    virtual ~CPdfWidgetScrollableContent();

    // A combo box's drop-down list gets a text of its own; other fields show the widget's.
    int Init(CPdfDocument* pDocument);
    // After a layout of the text: the content's size, and the visible size while unset.
    void UpdateContentSize();
    // Draws the visible part with its lower-left corner at the origin; nothing is clipped.
    int Draw(CPdfRasterDevice* pDevice, const CPdfPoint& origin);
    // Scrolls option n to the top of the view as far as the content allows: 1 when it was
    // already in view, 0 after scrolling, a negative n unchanged.
    int ShowChoiceOption(int nOption);

    float GetContentWidth() const { return m_fContentWidth; }
    float GetContentHeight() const { return m_fContentHeight; }
    // -1 until the first layout.
    float GetVisibleWidth() const { return m_fVisibleWidth; }
    float GetVisibleHeight() const { return m_fVisibleHeight; }
    // Values that are not above 0 (and NaN) store 0.
    void SetVisibleWidth(float f) { m_fVisibleWidth = f > 0 && f < INFINITY ? f : 0; }
    void SetVisibleHeight(float f) { m_fVisibleHeight = f > 0 && f < INFINITY ? f : 0; }
    float GetScrollX() const { return m_fScrollX; }
    float GetScrollY() const { return m_fScrollY; }
    // Offsets that are not finite store 0.
    void SetScrollX(float f) { m_fScrollX = Finite(f); }
    void SetScrollY(float f) { m_fScrollY = Finite(f); }
    CPdfVariableText* GetVariableText() const { return m_pVariableText; }
    CPdfWidgetAnnotation* GetWidget() const { return m_pWidget; }

private:
    static float Finite(float f) { return f - f == 0 ? f : 0; }
    // The content's rectangle in view coordinates, its top at the top of the view, scrolled.
    CPdfRect ScrolledContent(float x, float y) const;

    CPdfWidgetAnnotation* m_pWidget;
    CPdfVariableText* m_pVariableText = nullptr;
    bool m_bOwnsVariableText = false;
    float m_fContentWidth = 0;
    float m_fContentHeight = 0;
    float m_fVisibleWidth = -1.0f;
    float m_fVisibleHeight = -1.0f;
    float m_fScrollX = 0;
    float m_fScrollY = 0;
};

#endif

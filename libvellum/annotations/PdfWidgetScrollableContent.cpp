/*
 * Keeps the scroll state of a text or choice widget and draws its content shifted by it. Init
 * picks the text, UpdateContentSize measures it after a layout, and Draw and ShowChoiceOption work
 * from the sizes found there. An offset counts only on an axis where the content is larger than
 * the visible window.
 */
#include "annotations/PdfWidgetScrollableContent.h"

#include "annotations/PdfChoiceField.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <new>

CPdfWidgetScrollableContent::CPdfWidgetScrollableContent(CPdfWidgetAnnotation* pWidget) : m_pWidget(pWidget) {}

CPdfWidgetScrollableContent::~CPdfWidgetScrollableContent()
{
    // A borrowed text belongs to the widget and must not be deleted here.
    if (m_bOwnsVariableText)
        delete m_pVariableText;
}

int CPdfWidgetScrollableContent::Init(CPdfDocument* pDocument)
{
    if (!m_pWidget->IsComboBox()) {
        m_pVariableText = m_pWidget->GetVariableText();
        return PDF_OK;
    }
    m_pVariableText = new (std::nothrow) CPdfVariableText(pDocument);
    if (!m_pVariableText)
        return PDF_ERR_NO_MEMORY;
    // Set before the default appearance is applied, so that the destructor frees the text even if
    // that step fails.
    m_bOwnsVariableText = true;
    return m_pVariableText->SetDefaultAppearance(m_pWidget->GetDefaultAppearance());
}

void CPdfWidgetScrollableContent::UpdateContentSize()
{
    float fWidest = 0, fHeight = 0;
    int nLines = 0;
    if (m_pVariableText)
        m_pVariableText->Measure(m_pWidget->GetLineHeight(), &fWidest, &fHeight, &nLines);
    // An odd rotation swaps the axes: text measured 120 wide and 30 high becomes content 30 wide
    // and 120 high.
    const bool bOdd = (m_pWidget->GetRotation() & 1) != 0;
    m_fContentWidth = bOdd ? fHeight : fWidest;
    m_fContentHeight = bOdd ? fWidest : fHeight;
    // Negative means unset. The first layout makes the window as large as the content; later ones
    // leave it alone, as they do a size from the setters, which is at least 0.
    if (m_fVisibleWidth < 0)
        m_fVisibleWidth = m_fContentWidth;
    if (m_fVisibleHeight < 0)
        m_fVisibleHeight = m_fContentHeight;
}

int CPdfWidgetScrollableContent::Draw(CPdfRasterDevice* pDevice, const CPdfPoint& origin)
{
    if (!m_pVariableText)
        return PDF_ERR_INVALID;
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    CPdfRect text = {origin.x, origin.y, origin.x + m_fVisibleWidth, origin.y + m_fVisibleHeight};
    if (m_fContentWidth > m_fVisibleWidth) {
        text.x1 = origin.x - m_fScrollX;
        text.x2 = text.x1 + m_fContentWidth;
    }
    if (m_fContentHeight > m_fVisibleHeight) {
        // With the origin at 0, a window 100 high, content 300 high and an offset of 40, the text
        // spans -160 to 140.
        text.y2 = origin.y + m_fVisibleHeight + m_fScrollY;
        text.y1 = text.y2 - m_fContentHeight;
    }
    const CPdfPoint corner = {text.x2, text.y2};
    if (m_pWidget->GetFieldType() == PDF_FIELD_TEXT) {
        status = m_pWidget->DrawText(pDevice, m_pVariableText, (m_pWidget->GetFieldFlags() & PDF_FIELD_MULTILINE) != 0,
                                     text, corner);
    } else {
        // Any type other than text is taken to be a choice field. Highlights are filled first so
        // that the text lies over them.
        const CPdfChoiceField* pChoice = static_cast<const CPdfChoiceField*>(m_pWidget->GetField());
        for (unsigned i = 0; status == PDF_OK && i < pChoice->GetSelectionCount(); ++i) {
            CPdfRect line;
            m_pWidget->GetLineRect(text, pChoice->GetSelection(static_cast<int>(i)), &line);
            status = m_pWidget->FillRectangle(pDevice, line, CPdfWidgetAnnotation::kSelectionColor);
        }
        if (status == PDF_OK)
            status = m_pWidget->DrawText(pDevice, m_pVariableText, true, text, corner);
    }
    // The caller's state comes back whatever the drawing did.
    const int restored = pDevice->RestoreState();
    // An error from drawing takes precedence over one from restoring.
    return status != PDF_OK ? status : restored;
}

CPdfRect CPdfWidgetScrollableContent::ScrolledContent(float x, float y) const
{
    // Shorter content hangs from the top: 60 high in a window of 100 spans 40 to 100.
    CPdfRect content = {x, y + m_fVisibleHeight - m_fContentHeight, x + m_fContentWidth, y + m_fVisibleHeight};
    if (m_fContentWidth > m_fVisibleWidth) {
        content.x1 -= m_fScrollX;
        content.x2 -= m_fScrollX;
    }
    if (m_fContentHeight > m_fVisibleHeight) {
        content.y1 += m_fScrollY;
        content.y2 += m_fScrollY;
    }
    return content;
}

int CPdfWidgetScrollableContent::ShowChoiceOption(int nOption)
{
    if (nOption < 0)
        return nOption;
    const CPdfRect content = ScrolledContent(0, 0);
    CPdfRect line;
    m_pWidget->GetLineRect(content, nOption, &line);
    const CPdfRect view = {0, 0, m_fVisibleWidth, m_fVisibleHeight};
    if (view.Contains(line))
        return 1;
    if (m_fContentWidth > m_fVisibleWidth)
        m_fScrollX = fminf(line.x1 - content.x1, m_fContentWidth - m_fVisibleWidth);
    if (m_fContentHeight > m_fVisibleHeight)
        m_fScrollY = fminf(content.y2 - line.y2, m_fContentHeight - m_fVisibleHeight);
    return 0;
}

#ifndef VELLUM_ANNOTATIONS_PDFWIDGETANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFWIDGETANNOTATION_H

#include "annotations/PdfAnnotation.h"
#include "core/PdfString.h"

#include <stdint.h>

class CPdfAction;
class CPdfAppearanceStream;
class CPdfFont;
class CPdfFormField;
class CPdfVariableText;
class CPdfWidgetScrollableContent;

// /H of a widget: what a push button does while it is pressed.
enum PdfWidgetHighlight : int {
    PDF_HIGHLIGHT_NONE = 0,
    PDF_HIGHLIGHT_INVERT = 1,
    PDF_HIGHLIGHT_OUTLINE = 2,
    PDF_HIGHLIGHT_PUSH = 3,
};

// The triggers of a widget's /AA, in the order the widget keeps them.
enum PdfWidgetTrigger : int {
    PDF_WIDGET_TRIGGER_BLUR = 0,
    PDF_WIDGET_TRIGGER_FOCUS = 1,
    PDF_WIDGET_TRIGGER_PAGE_OPEN = 2,
    PDF_WIDGET_TRIGGER_PAGE_CLOSE = 3,
    PDF_WIDGET_TRIGGER_PAGE_VISIBLE = 4,
    PDF_WIDGET_TRIGGER_PAGE_INVISIBLE = 5,
    PDF_WIDGET_TRIGGER_DOWN = 6,
    PDF_WIDGET_TRIGGER_UP = 7,
    PDF_WIDGET_TRIGGER_COUNT = 8,
};

// The annotation that shows a form field on a page: it finds and holds its field, reads the
// widget's own entries (/MK, /H, /Q, /DA, /A, /AA) and keeps itself in step with the field's
// value.
class CPdfWidgetAnnotation : public CPdfAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);
    // Fallback when neither the widget, its fields nor the form give a /DA.
    static const char kDefaultAppearance[];
    // /Parent steps LoadDefaultAppearance takes before it gives up on the chain.
    static const unsigned kMaxParentSteps = 64;

    CPdfWidgetAnnotation(CPdfDocument* pDocument, int nNumber, int nGeneration);

    void Clear() override;
    // Binds the widget to its field and reads its entries; a bad /Q reads as left.
    int OnLoad(CPdfDictionary* pDictionary) override;
    // Every entry of the stored dictionary survives (/MK, /DA, /AA, ...); then WriteAppearance.
    int OnSerialize(CPdfDictionary* pDictionary) override;
    bool SupportsBorderStyle() const override { return true; }
    // A signature widget keeps the date it has and is never stamped anew.
    int WriteModificationDate(CPdfDictionary* pDictionary) override;
    // The contents, laid out for the field: wrapped in the content width for a multiline text
    // field, on one line (in comb cells for a comb field) for the others.
    int SetContents(const PdfAnnotationChar* pText) override;
    // The drawing slot: the field's text generated for a changed or edited text or choice
    // widget, the down highlight of a push button, the stored appearance otherwise.
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;
    // The field's text laid out for a text or choice field; null for other fields.
    CPdfVariableText* GetVariableText() override { return m_pVariableText; }

    // Follows the field's value: a button's /AS (not while the widget loads), the text of a
    // text field or combo box, the option list of a choice field.
    int SyncWithField();
    // SyncWithField under the document lock.
    int ReloadFieldValue();
    // Holds the field (retained) in place of the previous one; marks the widget modified.
    int SetField(CPdfFormField* pField);
    // The first state of the first dictionary of states among /AP N, D, R that is not "Off";
    // "Yes" when there is none.
    const char* GetOnStateName() const;
    // The /DA of the dictionary, else of the nearest /Parent that has one, else the form's.
    int LoadDefaultAppearance(CPdfDictionary* pDictionary);
    int LoadTriggers(CPdfDictionary* pTriggers);
    // The base entries, /Parent when the field is another object, and a new /N: the field's
    // text for text and choice fields, the appearance content for others that have one.
    int WriteAppearance(CPdfDictionary* pDictionary);
    // The widget's dictionary as the document now stores it (the pending update's version), or
    // null with 0 when it has no object yet; -999 for an object that is no dictionary.
    int LoadObject(CPdfDictionary** ppDictionary) const;

    // ---- layout and drawing ----
    // Lays the text out (none empties the layout) with the /DA font for the width; records the
    // font size, line height, font name and weight and the text colour.
    int LayoutText(const PdfAnnotationChar* pText, CPdfVariableText* pVariableText, float fWidth);
    // The size a /DA size of 0 derives from: the inner width and height, at most 16, at least 1.
    float GetAutoFontSize() const;
    // The size times one less the font's lowest descender (the size for fonts without metrics).
    static float GetLineHeight(float fSize, CPdfFont* pFont);
    // The turned text placement over the content rectangle and its opposite corner: top
    // aligned from one size below the top, else the first line centred.
    void GetTextMatrix(CPdfMatrix* pMatrix, bool bTop, const CPdfRect& content, const CPdfPoint& corner) const;
    // Line n of the content rectangle in the widget's text direction.
    void GetLineRect(const CPdfRect& content, int nLine, CPdfRect* pLine) const;
    // Clips to the widget rectangle (the clip stays) and paints /MK /BG and the border.
    int DrawBackground(CPdfRasterDevice* pDevice);
    static int AddRectanglePath(CPdfRasterDevice* pDevice, const CPdfPoint& lowerLeft, const CPdfPoint& upperRight);
    int DrawText(CPdfRasterDevice* pDevice, CPdfVariableText* pVariableText, bool bTop, const CPdfRect& content,
                 const CPdfPoint& corner);
    // Fills the rectangle in 0xRRGGBB, DeviceRGB.
    int FillRectangle(CPdfRasterDevice* pDevice, const CPdfRect& rect, uint32_t nRGB);

    // Questions the Java side asks; false, 0 or -1 without a field of the right type.
    bool IsComboBox() const;
    bool IsEditableComboBox() const;
    bool IsPushButton() const;
    bool IsBoxChecked() const;
    int GetFirstSelectedChoice() const;
    uint32_t GetBgrColor() const { return ColorToARGB(m_background); }
    uint32_t GetBorderColor() const { return ColorToARGB(m_borderColor); }
    // The rectangle inset by the border width.
    CPdfRect GetContentBox() const;

    CPdfFormField* GetField() const { return m_pField; }
    // Null until the first synchronisation of a text or choice field.
    CPdfWidgetScrollableContent* GetScrollableContent() const { return m_pScrollable; }
    float GetLineHeight() const { return m_fLineHeight; }
    float GetCombCellWidth() const { return m_fCombCellWidth; }
    uint32_t GetTextColor() const { return m_nTextColor; }
    const char* GetFontName() const { return m_fontName.CStr(); }
    int GetFontWeight() const { return m_nFontWeight; }
    // Quarter turns of /MK /R, 0 to 3.
    int GetRotation() const { return m_nRotation; }
    int GetHighlightMode() const { return m_nHighlight; }
    int GetQuadding() const { return m_nQuadding; }
    float GetFontSize() const { return m_fFontSize; }
    const char* GetDefaultAppearance() const { return m_defaultAppearance.CStr(); }
    const CPdfVector<float, 4>& GetBackground() const { return m_background; }
    const CPdfVector<float, 4>& GetBorderColorComponents() const { return m_borderColor; }
    CPdfAction* GetAction() const { return m_pAction; }
    // Null outside 0..7 or when the trigger is absent.
    CPdfAction* GetTriggerAction(int nTrigger) const;
    // The field's type, 0 without a field.
    int GetFieldType() const;
    // The field's /Ff, 0 without a field.
    uint32_t GetFieldFlags() const;

    // /Q values outside 0..2 read as this.
    static const int kDefaultQuadding = 0;
    static const uint32_t kSelectionColor = 0x99C1DA;

protected:
    ~CPdfWidgetAnnotation() override;

private:
    void FreeMembers();
    void LoadAppearanceCharacteristics(CPdfDictionary* pDictionary);
    void LoadHighlight(CPdfDictionary* pDictionary);
    void LoadQuadding(CPdfDictionary* pDictionary);
    int LoadActions(CPdfDictionary* pDictionary);
    int CreateVariableText();
    int SyncButton();
    int SyncText();
    int SyncChoice();
    int SetContentsText(const CPdfStringT<unsigned short>& text);
    int CreateScrollableContent();
    // The layout part of SetContents.
    int LayoutContents(const PdfAnnotationChar* pText);
    int DrawFieldText(CPdfRasterDevice* pDevice);
    int DrawPushButton(CPdfRasterDevice* pDevice, int nMode, int nRotation);
    int WriteTextAppearance(CPdfDictionary* pDictionary);
    void WriteSelection(CPdfAppearanceStream* pStream, const CPdfRect& box, const CPdfRect& content) const;
    int StoreTextAppearance(CPdfDictionary* pDictionary, CPdfAppearanceStream* pStream, CPdfEmbeddedFontsSet* pFonts);

    CPdfAction* m_pAction = nullptr;
    CPdfAction* m_triggers[PDF_WIDGET_TRIGGER_COUNT] = {};
    CPdfFormField* m_pField = nullptr;
    CPdfVector<float, 4> m_borderColor;
    CPdfVector<float, 4> m_background;
    int m_nRotation = 0;
    CPdfVariableText* m_pVariableText = nullptr;
    CPdfAsciiStringBuffer m_defaultAppearance;
    float m_fFontSize = 0;
    float m_fLineHeight = 0;
    int m_nHighlight = PDF_HIGHLIGHT_NONE;
    int m_nQuadding = 0;
    float m_fCombCellWidth = 0;
    CPdfAsciiStringBuffer m_fontName;
    int m_nFontWeight = 400;
    uint32_t m_nTextColor = 0;
    CPdfWidgetScrollableContent* m_pScrollable = nullptr;
};

#endif

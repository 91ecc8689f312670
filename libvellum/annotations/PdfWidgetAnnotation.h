#ifndef VELLUM_ANNOTATIONS_PDFWIDGETANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFWIDGETANNOTATION_H

#include "annotations/PdfAnnotation.h"
#include "core/PdfString.h"

#include <stdint.h>

class CPdfAction;
class CPdfFormField;
class CPdfVariableText;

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
    int OnSerialize(CPdfDictionary* pDictionary) override;
    bool SupportsBorderStyle() const override { return true; }
    // A signature widget keeps the date it has and is never stamped anew.
    int WriteModificationDate(CPdfDictionary* pDictionary) override;
    // The field's text laid out for a text or choice field; null for other fields.
    CPdfVariableText* GetVariableText() override { return m_pVariableText; }

    // Follows the field's value: a button's /AS (not while the widget loads).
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
    // The base entries, /Parent when the field is another object, and the appearance.
    int WriteAppearance(CPdfDictionary* pDictionary);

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
};

#endif

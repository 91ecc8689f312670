/*
 * Loads a form widget from its dictionary, binds it to its form field and carries the field's
 * value over into the widget's text, option list or button state. OnLoad fixes the order: base
 * entries, field, the widget's own entries, default appearance, the text object built from it,
 * actions, and last the synchronisation that relies on what came before. SyncWithField chooses by
 * field type, and text passes from there into the layout code through SetContentsText,
 * LayoutContents or LayoutText. After loading, ReloadFieldValue runs the same synchronisation
 * under the document lock. FreeMembers brings the object back to a state from which it can be
 * loaded again.
 */
#include "annotations/PdfWidgetAnnotation.h"

#include "annotations/PdfAction.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfTextFormField.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfTrace.h"

#include <initializer_list>
#include <math.h>
#include <new>
#include <string.h>

// Helvetica at 12 points, filled with gray level 0, which is black.
const char CPdfWidgetAnnotation::kDefaultAppearance[] = "/Helvetica 12 Tf 0 g";

namespace {

const char kOff[] = "Off";
const char kYes[] = "Yes";

// A missing state name counts as off, so a widget without an /AS reads as unchecked.
bool IsOffState(const char* pName)
{
    return !pName || strcmp(pName, kOff) == 0;
}

// Reads the numbers of a colour array up to the first element that is not one.
void ReadColor(CPdfDocument* pDocument, CPdfArray* pArray, CPdfVector<float, 4>* pColor)
{
    // Emptied first, so components of an earlier load never mix with the new ones. Components read
    // before a stop are kept: [1 0 /X 0] leaves 1 and 0.
    pColor->Clear();
    for (unsigned i = 0; i < pArray->Size(); ++i) {
        CPdfIndirectObject resolver(pDocument);
        float f = 0;
        if (pArray->GetReal(i, &f, &resolver) != PDF_OK || pColor->Append(f) != PDF_OK)
            return;
    }
}

}  // namespace

// The type argument goes unused, since the constructor passes PDF_ANNOT_WIDGET itself. The result
// is null when memory runs out.
CPdfAnnotation* CPdfWidgetAnnotation::Create(int, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new (std::nothrow) CPdfWidgetAnnotation(pDocument, nNumber, nGeneration);
}

CPdfWidgetAnnotation::CPdfWidgetAnnotation(CPdfDocument* pDocument, int nNumber, int nGeneration)
    : CPdfAnnotation(PDF_ANNOT_WIDGET, pDocument, nNumber, nGeneration)
{
}

CPdfWidgetAnnotation::~CPdfWidgetAnnotation()
{
    FreeMembers();
}

// Shared by the destructor and Clear. Pointers are set to null after they are freed, so a second
// call, or a load after Clear, meets no stale object.
void CPdfWidgetAnnotation::FreeMembers()
{
    // The field is reference counted and may have other holders, so the widget gives up its own
    // reference; the objects deleted below belong to the widget alone.
    if (m_pField)
        m_pField->Release();
    m_pField = nullptr;
    delete m_pScrollable;
    m_pScrollable = nullptr;
    delete m_pVariableText;
    m_pVariableText = nullptr;
    m_defaultAppearance.Empty();
    m_fCombCellWidth = 0;
    m_nRotation = 0;
    m_borderColor.Clear();
    m_background.Clear();
    m_nHighlight = PDF_HIGHLIGHT_NONE;
    m_nQuadding = 0;
    m_fFontSize = 0;
    m_fLineHeight = 0;
    delete m_pAction;
    m_pAction = nullptr;
    for (CPdfAction*& pTrigger : m_triggers) {
        delete pTrigger;
        pTrigger = nullptr;
    }
}

void CPdfWidgetAnnotation::Clear()
{
    CPdfAnnotation::Clear();
    FreeMembers();
}

// ---- loading ----

int CPdfWidgetAnnotation::OnLoad(CPdfDictionary* pDictionary)
{
    // The flag does more than hide edits: SyncButton reads it and leaves the /AS from the file
    // alone while it is set. It therefore has to stay on until SyncWithField below has run.
    SetTrackingSuppressed(true);
    int status = CPdfAnnotation::OnLoad(pDictionary);
    if (status != PDF_OK)
        return status;
    // A document without a form gives the widget no field. GetFieldType then answers
    // PDF_FIELD_NONE, no text object is made and the synchronisation has nothing to do.
    CPdfForm* pForm = m_pDocument->GetForm();
    // Loading counts as no edit: tracking is suppressed.
    SetField(pForm ? pForm->GetFieldByWidget(GetObjectNumber(), GetGeneration()) : nullptr);
    LoadAppearanceCharacteristics(pDictionary);
    LoadHighlight(pDictionary);
    LoadQuadding(pDictionary);
    // Running out of memory ends the load, while other failures, such as no /DA along the chain or
    // a /Parent that is no dictionary, lead to the built-in string below.
    status = LoadDefaultAppearance(pDictionary);
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    // The inner assignment replaces the failed status with that of the fallback copy. sizeof
    // counts the terminating zero, hence the minus 1.
    if (status != PDF_OK && (status = m_defaultAppearance.Assign(kDefaultAppearance, sizeof kDefaultAppearance - 1)) != PDF_OK)
        return status;
    // Needs both the field type and the default appearance, so it cannot move above SetField or
    // LoadDefaultAppearance.
    status = CreateVariableText();
    if (status == PDF_OK)
        status = LoadActions(pDictionary);
    if (status != PDF_OK)
        return status;
    // Comes last because text fields and choices are laid out here, which uses the rotation, the
    // default appearance and the text object.
    status = SyncWithField();
    SetTrackingSuppressed(false);
    // A text the /DA font cannot lay out leaves the widget without text, not the page without
    // its annotations.
    if (status != PDF_OK && status != PDF_ERR_NO_MEMORY) {
        PdfTrace("WARNING: widget %d %d: field text not laid out: %d\n", GetObjectNumber(), GetGeneration(), status);
        status = PDF_OK;
    }
    return status;
}

void CPdfWidgetAnnotation::LoadAppearanceCharacteristics(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pMK = nullptr;
    // Set before the lookup, so a widget without /MK, or with an /MK that has no /R, is unturned.
    m_nRotation = 0;
    if (pDictionary->GetDictionary("MK", &pMK, &resolver) != PDF_OK)
        return;
    struct {
        const char* pKey;
        CPdfVector<float, 4>* pColor;
    } const kColors[] = {{"BC", &m_borderColor}, {"BG", &m_background}};
    for (const auto& c : kColors) {
        CPdfIndirectObject colorResolver(m_pDocument);
        CPdfArray* pArray = nullptr;
        if (pMK->GetArray(c.pKey, &pArray, &colorResolver) == PDF_OK)
            ReadColor(m_pDocument, pArray, c.pColor);
    }
    CPdfIndirectObject rotationResolver(m_pDocument);
    // Traced for -90: the division gives -1, the first remainder stays -1, adding 4 gives 3, so
    // three quarter turns. 450 gives 5 and then 1. The division drops what is left over, so 100
    // counts as one turn.
    int nDegrees = 0;
    // Quarter turns counted the way PDF means them: -90 is a turn of 270.
    if (pMK->GetInteger("R", &nDegrees, &rotationResolver) == PDF_OK)
        m_nRotation = ((nDegrees / 90) % 4 + 4) % 4;
}

void CPdfWidgetAnnotation::LoadHighlight(CPdfDictionary* pDictionary)
{
    // P and T share the push mode.
    static const struct {
        const char* pName;
        int nMode;
    } kModes[] = {{"N", PDF_HIGHLIGHT_NONE},
                  {"I", PDF_HIGHLIGHT_INVERT},
                  {"O", PDF_HIGHLIGHT_OUTLINE},
                  {"P", PDF_HIGHLIGHT_PUSH},
                  {"T", PDF_HIGHLIGHT_PUSH}};
    // Invert is the PDF default for a missing /H. A name the table does not hold leaves it in
    // place as well.
    m_nHighlight = PDF_HIGHLIGHT_INVERT;
    CPdfIndirectObject resolver(m_pDocument);
    const char* pName = nullptr;
    if (pDictionary->GetName("H", &pName, &resolver) != PDF_OK)
        return;
    for (const auto& mode : kModes)
        if (strcmp(pName, mode.pName) == 0)
            m_nHighlight = mode.nMode;
}

// One widget with a stray /Q must not fail the whole page's load.
void CPdfWidgetAnnotation::LoadQuadding(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    int nQuadding = 0;
    if (pDictionary->GetInteger("Q", &nQuadding, &resolver) != PDF_OK)
        return;
    // 0 is left, 1 centred and 2 right. Other numbers are traced and replaced, so later code can
    // count on this range.
    if (nQuadding < 0 || nQuadding > 2) {
        PdfTrace("WARNING: widget %d %d: /Q %d read as left\n", GetObjectNumber(), GetGeneration(), nQuadding);
        nQuadding = kDefaultQuadding;
    }
    m_nQuadding = nQuadding;
}

// Walks from the widget up its /Parent chain and takes the first /DA it meets, then tries the
// form. A parent that fails to load, or is no dictionary, ends the search with an error without
// asking the form; OnLoad then falls back to the built-in string unless memory ran out.
int CPdfWidgetAnnotation::LoadDefaultAppearance(CPdfDictionary* pDictionary)
{
    // The chain is bounded and never visits an object twice: a /Parent cycle ends at the form.
    SPdfObjectId visited[kMaxParentSteps];
    unsigned nVisited = 0;
    CPdfDictionaryHolder parent;
    CPdfDictionary* pCurrent = pDictionary;
    // Step 0 is the widget itself, so up to 64 parents follow it. The last step may still read its
    // /DA but breaks before it records another reference, which keeps nVisited within the array.
    for (unsigned nStep = 0; pCurrent && nStep <= kMaxParentSteps; ++nStep) {
        CPdfIndirectObject resolver(m_pDocument);
        const char* pBytes = nullptr;
        unsigned nLength = 0;
        if (pCurrent->GetString("DA", &pBytes, &nLength, &resolver) == PDF_OK)
            return m_defaultAppearance.Assign(pBytes, nLength);
        SPdfObjectId id = {0, 0};
        if (pCurrent->GetReference("Parent", &id.nNumber, &id.nGeneration) != PDF_OK || nStep == kMaxParentSteps)
            break;
        // A reference seen before is marked by setting its number to 0, which no usable PDF object
        // has. For a widget 5 whose parent 6 points back to 5, the list grows to 6, 5, and the
        // second sight of 6 ends the walk.
        for (unsigned i = 0; i < nVisited; ++i)
            if (visited[i].nNumber == id.nNumber && visited[i].nGeneration == id.nGeneration)
                id.nNumber = 0;
        if (id.nNumber == 0)
            break;
        visited[nVisited++] = id;
        CPdfIndirectObject object(m_pDocument);
        int status = m_pDocument->LoadObject(id.nNumber, id.nGeneration, &object);
        if (status != PDF_OK)
            return status;
        CPdfObject* pObject = object.GetObject();
        if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_WRONG_TYPE;
        // The local holder ends with this pass of the loop, so the dictionary gets a reference of
        // its own, kept in parent while pCurrent points to it.
        pObject->Retain();
        parent.Reset(static_cast<CPdfDictionary*>(pObject));
        pCurrent = parent.Get();
    }
    // Reached when the chain ends, repeats or hits its limit without a /DA.
    CPdfForm* pForm = m_pDocument->GetForm();
    const CPdfAsciiStringBuffer* pFormDA = pForm ? pForm->GetDefaultAppearance() : nullptr;
    if (!pFormDA)
        return PDF_ERR_WRONG_TYPE;
    return m_defaultAppearance.Assign(pFormDA->Data(), pFormDA->Length());
}

// Replaces the text object with a fresh one for text and choice fields. Other types are left with
// null, which LayoutContents and GenerateAppearance test for.
int CPdfWidgetAnnotation::CreateVariableText()
{
    // The scrolling view may show the text that goes.
    delete m_pScrollable;
    m_pScrollable = nullptr;
    delete m_pVariableText;
    m_pVariableText = nullptr;
    const int nType = GetFieldType();
    if (nType != PDF_FIELD_TEXT && nType != PDF_FIELD_CHOICE)
        return PDF_OK;
    m_pVariableText = new (std::nothrow) CPdfVariableText(m_pDocument);
    if (!m_pVariableText)
        return PDF_ERR_NO_MEMORY;
    return m_pVariableText->SetDefaultAppearance(m_defaultAppearance.CStr());
}

// A missing /A or /AA is no error; a failure to build an action from one that is present is, and
// OnLoad passes it on.
int CPdfWidgetAnnotation::LoadActions(CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pAction = nullptr;
    if (pDictionary->GetDictionary("A", &pAction, &resolver) == PDF_OK) {
        int status = CPdfAction::Create(m_pDocument, pAction, &m_pAction);
        if (status != PDF_OK)
            return status;
    }
    CPdfIndirectObject triggersResolver(m_pDocument);
    CPdfDictionary* pTriggers = nullptr;
    if (pDictionary->GetDictionary("AA", &pTriggers, &triggersResolver) == PDF_OK)
        return LoadTriggers(pTriggers);
    return PDF_OK;
}

int CPdfWidgetAnnotation::LoadTriggers(CPdfDictionary* pTriggers)
{
    // Ties each /AA key to its slot, since the slots are not in the order of this table: D goes to
    // slot 6, Bl to slot 0.
    static const struct {
        const char* pKey;
        int nTrigger;
    } kKeys[] = {{"D", PDF_WIDGET_TRIGGER_DOWN},        {"U", PDF_WIDGET_TRIGGER_UP},
                 {"Fo", PDF_WIDGET_TRIGGER_FOCUS},      {"Bl", PDF_WIDGET_TRIGGER_BLUR},
                 {"PO", PDF_WIDGET_TRIGGER_PAGE_OPEN},  {"PC", PDF_WIDGET_TRIGGER_PAGE_CLOSE},
                 {"PV", PDF_WIDGET_TRIGGER_PAGE_VISIBLE}, {"PI", PDF_WIDGET_TRIGGER_PAGE_INVISIBLE}};
    for (const auto& key : kKeys) {
        CPdfIndirectObject resolver(m_pDocument);
        CPdfDictionary* pAction = nullptr;
        if (pTriggers->GetDictionary(key.pKey, &pAction, &resolver) != PDF_OK)
            continue;
        CPdfAction* pNew = nullptr;
        int status = CPdfAction::Create(m_pDocument, pAction, &pNew);
        if (status != PDF_OK)
            return status;
        // The old action goes only after its replacement exists, so a failed Create leaves the
        // slot as it was.
        delete m_triggers[key.nTrigger];
        m_triggers[key.nTrigger] = pNew;
    }
    return PDF_OK;
}

// ---- the field ----

int CPdfWidgetAnnotation::SetField(CPdfFormField* pField)
{
    // Retained first: the new field may be the one held now.
    if (pField)
        pField->Retain();
    if (m_pField)
        m_pField->Release();
    m_pField = pField;
    SetModified(true);
    return PDF_OK;
}

int CPdfWidgetAnnotation::GetFieldType() const
{
    return m_pField ? m_pField->GetType() : PDF_FIELD_NONE;
}

uint32_t CPdfWidgetAnnotation::GetFieldFlags() const
{
    return m_pField ? m_pField->GetFlags() : 0;
}

// The type test here is what allows SyncButton, SyncText and SyncChoice to cast m_pField without a
// check of their own. Signature fields and widgets without a field carry nothing to synchronise.
int CPdfWidgetAnnotation::SyncWithField()
{
    switch (GetFieldType()) {
    case PDF_FIELD_BUTTON:
        return SyncButton();
    case PDF_FIELD_TEXT:
        return SyncText();
    case PDF_FIELD_CHOICE:
        return SyncChoice();
    default:
        return PDF_OK;
    }
}

// The /AS read from the file stays while the widget loads.
int CPdfWidgetAnnotation::SyncButton()
{
    if (IsTrackingSuppressed())
        return PDF_OK;
    // The field's value names the state that is on. A widget whose on state is "Red" gets /AS Red
    // for the value "Red", and Off for "Blue" or for no value.
    const char* pOn = GetOnStateName();
    const char* pValue = static_cast<CPdfButtonField*>(m_pField)->GetValue();
    return SetAppearanceState(pValue && strcmp(pValue, pOn) == 0 ? pOn : kOff);
}

// Does nothing when the view exists, so each synchronisation may call it. After a failed Init the
// view is deleted, so that the next call starts afresh instead of finding one half set up.
int CPdfWidgetAnnotation::CreateScrollableContent()
{
    if (m_pScrollable)
        return PDF_OK;
    m_pScrollable = new (std::nothrow) CPdfWidgetScrollableContent(this);
    if (!m_pScrollable)
        return PDF_ERR_NO_MEMORY;
    int status = m_pScrollable->Init(m_pDocument);
    if (status != PDF_OK) {
        delete m_pScrollable;
        m_pScrollable = nullptr;
    }
    return status;
}

// The raw value while the user edits the widget, else the formatted one when there is one. A
// password is shown as one "*" a character and never copied into /Contents.
int CPdfWidgetAnnotation::SyncText()
{
    int status = CreateScrollableContent();
    if (status != PDF_OK)
        return status;
    const CPdfTextFormField* pText = static_cast<const CPdfTextFormField*>(m_pField);
    const CPdfStringBuffer* pShown = m_bEditing || !pText->GetFormattedValue() ? &pText->GetValue()
                                                                                : pText->GetFormattedValue();
    if (!(GetFieldFlags() & PDF_FIELD_PASSWORD))
        return SetContentsText(*pShown);
    // Counts characters, not UTF-16 units: the pair D83D DE00 gives one star, because the second
    // half is skipped after a first half. A DE00 with no first half before it gets a star of its
    // own.
    CPdfStringBuffer stars;
    for (unsigned i = 0; i < pShown->Length() && status == PDF_OK; ++i) {
        const bool bLowSurrogate = (pShown->Data()[i] & 0xFC00) == 0xDC00 && i > 0 &&
                                   (pShown->Data()[i - 1] & 0xFC00) == 0xD800;
        if (!bLowSurrogate)
            status = stars.AppendChar('*');
    }
    return status == PDF_OK ? LayoutContents(stars.CStr()) : status;
}

// The options one a line, laid out for the list; a combo box shows its editable text too.
int CPdfWidgetAnnotation::SyncChoice()
{
    int status = CreateScrollableContent();
    if (status != PDF_OK)
        return status;
    const CPdfChoiceField* pChoice = static_cast<const CPdfChoiceField*>(m_pField);
    CPdfStringBuffer list;
    // An option without text still gets its line break, so line numbers stay equal to option
    // indexes. The texts A, none and C become "A", an empty line and "C".
    for (unsigned i = 0; i < pChoice->GetOptionCount() && status == PDF_OK; ++i) {
        const CPdfStringBuffer* pOption = pChoice->GetOptionText(static_cast<int>(i));
        status = pOption ? list.Append(*pOption) : PDF_OK;
        if (status == PDF_OK)
            status = list.AppendChar('\n');
    }
    // The list goes into the view's own text object, not m_pVariableText, which holds a combo
    // box's editable text. The infinite width keeps an option from wrapping and upsetting the line
    // count.
    if (status == PDF_OK)
        status = LayoutText(list.CStr(), m_pScrollable->GetVariableText(), INFINITY);
    if (status != PDF_OK)
        return status;
    // A list box stops here, as it has no editable text to put into the contents; LayoutText does
    // not mark the widget modified, so that is done by hand.
    if (!IsComboBox()) {
        SetModified(true);
        return PDF_OK;
    }
    return SetContentsText(pChoice->GetEditableValue());
}

// A field's text is not always terminated where it ends: a terminated copy is laid out.
int CPdfWidgetAnnotation::SetContentsText(const CPdfStringT<unsigned short>& text)
{
    CPdfStringBuffer copy;
    int status = copy.Assign(text.Data(), text.Length());
    return status == PDF_OK ? SetContents(copy.CStr()) : status;
}

// By this time loading has turned tracking back on, so a button's /AS does follow the field. The
// lock is released whether or not the synchronisation succeeds.
int CPdfWidgetAnnotation::ReloadFieldValue()
{
    int status = m_pDocument->Lock();
    if (status != PDF_OK)
        return status;
    status = SyncWithField();
    m_pDocument->Unlock();
    return status;
}

// The name returned may point into the appearance dictionary, so it must not be kept longer than
// that dictionary.
const char* CPdfWidgetAnnotation::GetOnStateName() const
{
    CPdfDictionary* pAppearance = GetAppearanceDictionary();
    if (!pAppearance)
        return kYes;
    for (const char* pKey : {"N", "D", "R"}) {
        CPdfObject* pEntry = pAppearance->Find(pKey);
        // An entry that is a single appearance and no dictionary has no state names, so the next
        // key is tried.
        if (!pEntry || pEntry->GetType() != PDF_TYPE_DICTIONARY)
            continue;
        CPdfDictionary* pStates = static_cast<CPdfDictionary*>(pEntry);
        for (CPdfDictionary::Entry* e = pStates->First(); e; e = CPdfDictionary::Next(e))
            if (!IsOffState(e->key))
                return e->key;
        // The first dictionary of states decides alone: if /N holds just Off, the answer is "Yes"
        // even when /D names another state.
        break;
    }
    return kYes;
}

// ---- queries ----

bool CPdfWidgetAnnotation::IsComboBox() const
{
    // PDF defines these flag bits for each field type separately, so the type is tested before the
    // bit.
    return GetFieldType() == PDF_FIELD_CHOICE && (GetFieldFlags() & PDF_FIELD_COMBO);
}

bool CPdfWidgetAnnotation::IsEditableComboBox() const
{
    return IsComboBox() && (GetFieldFlags() & PDF_FIELD_EDIT);
}

bool CPdfWidgetAnnotation::IsPushButton() const
{
    return GetFieldType() == PDF_FIELD_BUTTON && (GetFieldFlags() & PDF_FIELD_PUSHBUTTON);
}

// Goes by /AS alone and asks neither the type nor the value of the field.
bool CPdfWidgetAnnotation::IsBoxChecked() const
{
    return !IsOffState(GetAppearanceState());
}

// Selections need not be in order, so the lowest index is searched for: 4, 1, 3 gives 1. Negative
// entries are skipped, and -1 means no selection or no choice field.
int CPdfWidgetAnnotation::GetFirstSelectedChoice() const
{
    if (GetFieldType() != PDF_FIELD_CHOICE)
        return -1;
    const CPdfChoiceField* pChoice = static_cast<const CPdfChoiceField*>(m_pField);
    int nFirst = -1;
    for (unsigned i = 0; i < pChoice->GetSelectionCount(); ++i) {
        const int n = pChoice->GetSelection(static_cast<int>(i));
        if (n >= 0 && (nFirst < 0 || n < nFirst))
            nFirst = n;
    }
    return nFirst;
}

// A rectangle from 10, 10 to 110, 30 with a border of 2 gives 12, 12 to 108, 28. Nothing is
// clamped: a border wider than half a side makes the edges cross.
CPdfRect CPdfWidgetAnnotation::GetContentBox() const
{
    const CPdfRect& r = GetRect();
    const float w = GetBorderWidth();
    return {r.x1 + w, r.y1 + w, r.x2 - w, r.y2 - w};
}

CPdfAction* CPdfWidgetAnnotation::GetTriggerAction(int nTrigger) const
{
    return nTrigger >= 0 && nTrigger < PDF_WIDGET_TRIGGER_COUNT ? m_triggers[nTrigger] : nullptr;
}

// ---- saving ----

int CPdfWidgetAnnotation::WriteModificationDate(CPdfDictionary* pDictionary)
{
    // The written dictionary starts from the stored one, whose /M (if any) is the signed date.
    return GetFieldType() == PDF_FIELD_SIGNATURE ? PDF_OK : CPdfAnnotation::WriteModificationDate(pDictionary);
}

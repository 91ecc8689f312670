/*
 * Adds form field data to the event script and carries what the script left in the event object
 * back into the field. While the script is built, WriteTarget emits the field's name and, for
 * events that carry one, its current value; Calculate and Format first save a text to compare
 * with. After the script has ended, OnResult checks event.rc and changes the field between
 * LockField and UnlockField. An accepted Validate queues Format and Calculate events, and a
 * Calculate that changes its field queues one more Format, so follow-up work goes through the
 * queue instead of nested calls.
 */
#include "annotations/PdfJSFieldEvent.h"

#include "annotations/PdfActionTypes.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfJSEventQueue.h"
#include "annotations/PdfJSValue.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <string.h>

CPdfJSFieldEvent::CPdfJSFieldEvent(CPdfJSEventQueue* pQueue, CPdfFormField* pField, bool bValue)
    : CPdfJSEvent(pQueue), m_pField(pField), m_bValue(bValue)
{
    // A constructor has no status to return; BuildScript finds a failed add by the holder's count.
    m_holder.Add(pField);
}

int CPdfJSFieldEvent::BuildScript(const char* pType, const char* pName, const CPdfStringT<unsigned short>& actionScript,
                                  bool bSync)
{
    // Without memory for the reference the event must not outlive its field.
    if (m_holder.Count() == 0)
        return PDF_ERR_NO_MEMORY;
    return CPdfJSEvent::BuildScript(pType, pName, actionScript, bSync);
}

// Without a JavaScript action the script is empty, but the event is still queued and its outcome
// still applied. A Validate event without a script therefore still leads to formatting and
// calculation.
CPdfStringT<unsigned short> CPdfJSFieldEvent::TriggerScript(CPdfFormField* pField, int nTrigger)
{
    CPdfAction* pAction = pField->GetAction(nTrigger);
    if (!pAction || pAction->GetType() != PDF_ACTION_JAVASCRIPT)
        return CPdfStringT<unsigned short>();
    return static_cast<CPdfActionJS*>(pAction)->GetScript();
}

bool CPdfJSFieldEvent::HasValueLine(CPdfFormField* pField)
{
    int nType = pField->GetType();
    return pField->IsTerminal() && (nType == PDF_FIELD_TEXT || nType == PDF_FIELD_BUTTON || nType == PDF_FIELD_CHOICE);
}

IPdfJSEngine* CPdfJSFieldEvent::Engine() const
{
    return GetQueue()->GetEngine();
}

bool CPdfJSFieldEvent::Accepted() const
{
    // The engine keeps the event's results only until the next Evaluate, so they must be read
    // inside OnResult, before the queue hands over another script.
    return IsJSValueTrue(Engine()->GetEventResultCode());
}

// On true the document stays locked and the caller must end with UnlockField; on false no lock is
// held. The reference keeps the field object alive while the event waits, but the field may have
// left the form, so it is looked up again by its id and must be the same object.
bool CPdfJSFieldEvent::LockField() const
{
    CPdfDocument* pDocument = m_pField->GetDocument();
    if (!pDocument || pDocument->Lock() != PDF_OK)
        return false;
    CPdfForm* pForm = pDocument->GetForm();
    SPdfObjectId id = m_pField->GetId();
    if (pForm && pForm->GetFieldById(id.nNumber, id.nGeneration) == m_pField)
        return true;
    pDocument->Unlock();
    return false;
}

void CPdfJSFieldEvent::UnlockField(bool bChanged) const
{
    m_pField->GetDocument()->Unlock();
    // Outside the lock: the Java side may read the field at once.
    if (bChanged)
        Engine()->OnFieldUpdate(m_pField);
}

int CPdfJSFieldEvent::WriteTarget()
{
    // A getter, so the Field object is created only when the script reads event.target. The name
    // is quoted like any text: a"b gives new Field("a\"b").
    int status = AppendAscii("\tget target(){ return new Field(");
    if (status == PDF_OK)
        status = AppendQuoted(m_pField->GetFullName());
    if (status == PDF_OK)
        status = AppendAscii(");},\n\tget targetName(){ return ");
    if (status == PDF_OK)
        status = AppendQuoted(m_pField->GetFullName());
    if (status == PDF_OK)
        status = AppendAscii(";},\n");
    return status == PDF_OK && m_bValue ? WriteValue() : status;
}

int CPdfJSFieldEvent::WriteValue()
{
    // A failure here makes the whole script fail, so an event that carries a value cannot be
    // queued for a field that has none.
    if (!HasValueLine(m_pField))
        return PDF_ERR_UNSUPPORTED;
    int status = AppendAscii("\tvalue: ");
    if (status != PDF_OK)
        return status;
    if (m_pField->GetType() == PDF_FIELD_TEXT) {
        status = AppendQuoted(static_cast<CPdfTextFormField*>(m_pField)->GetValue());
    } else if (m_pField->GetType() == PDF_FIELD_BUTTON) {
        const char* pValue = static_cast<CPdfButtonField*>(m_pField)->GetValue();
        status = pValue ? AppendQuotedAscii(pValue, static_cast<unsigned>(strlen(pValue))) : AppendAscii("null");
    } else {
        status = WriteChoiceValue();
    }
    return status == PDF_OK ? AppendAscii(",\n") : status;
}

// The form of the value follows the number of selected options: none gives the typed text of a
// combo box or null for a list, one gives a string, and more give an array such as ["a", "b"].
int CPdfJSFieldEvent::WriteChoiceValue()
{
    CPdfChoiceField* pChoice = static_cast<CPdfChoiceField*>(m_pField);
    unsigned nSelected = pChoice->GetSelectionCount();
    if (nSelected == 0)
        return m_pField->GetFlags() & PDF_FIELD_COMBO ? AppendQuoted(pChoice->GetEditableValue()) : AppendAscii("null");
    const CPdfStringT<unsigned short> none;
    if (nSelected == 1) {
        const CPdfStringBuffer* pText = pChoice->GetOptionText(pChoice->GetSelection(0));
        return AppendQuoted(pText ? *pText : none);
    }
    int status = AppendAscii("[");
    for (unsigned i = 0; i < nSelected && status == PDF_OK; ++i) {
        // An option without text still gets a literal, so the array keeps one entry for each
        // selection.
        const CPdfStringBuffer* pText = pChoice->GetOptionText(pChoice->GetSelection(static_cast<int>(i)));
        status = i ? AppendAscii(", ") : PDF_OK;
        if (status == PDF_OK)
            status = AppendQuoted(pText ? *pText : none);
    }
    return status == PDF_OK ? AppendAscii("]") : status;
}

// ---- Keystroke ----

CPdfJSFieldKeystroke::CPdfJSFieldKeystroke(CPdfJSEventQueue* pQueue, CPdfFormField* pField, int nSelStart, int nSelEnd,
                                           bool bWillCommit)
    : CPdfJSFieldEvent(pQueue, pField, true), m_nSelStart(nSelStart), m_nSelEnd(nSelEnd), m_bWillCommit(bWillCommit)
{
}

int CPdfJSFieldKeystroke::Build(const CPdfStringT<unsigned short>& change, const CPdfStringT<unsigned short>* pFullChange)
{
    int status = m_change.Assign(change.Data(), change.Length());
    // Borrowed from the caller only while WriteTarget runs, and reset below because the event
    // outlives the call. The change itself is copied, since OnResult needs it later.
    m_pFullChange = pFullChange;
    if (status == PDF_OK)
        status = BuildScript("Field", "Keystroke", TriggerScript(GetField(), PDF_TRIGGER_KEYSTROKE), true);
    m_pFullChange = nullptr;
    return status;
}

int CPdfJSFieldKeystroke::WriteTarget()
{
    // The base part must come first: it writes the target and value, and the keystroke's own
    // properties follow in the same object literal.
    int status = CPdfJSFieldEvent::WriteTarget();
    CPdfAsciiStringBuffer selection;
    if (status == PDF_OK)
        status = selection.AppendFormat("\tselStart: %d,\n\tselEnd: %d,\n", m_nSelStart, m_nSelEnd);
    if (status == PDF_OK)
        status = AppendAscii(selection.CStr(), selection.Length());
    if (status == PDF_OK)
        status = AppendAscii(m_bWillCommit ? "\tget willCommit(){return true;},\n" : "\tget willCommit(){return false;},\n");
    if (status == PDF_OK)
        status = AppendAscii("\tchange: ");
    if (status == PDF_OK)
        status = AppendQuoted(m_change);
    if (status == PDF_OK)
        status = AppendAscii(",\n");
    if (status == PDF_OK && m_pFullChange) {
        status = AppendAscii("\tchangeEx: ");
        if (status == PDF_OK)
            status = AppendQuoted(*m_pFullChange);
        if (status == PDF_OK)
            status = AppendAscii(",\n");
    }
    return status;
}

void CPdfJSFieldKeystroke::OnResult(const CPdfStringT<unsigned short>&)
{
    // A caret with no typed text has nothing to replace; this looks at the change as it was
    // queued, not at what the script made of it.
    if (!Accepted() || (m_nSelStart == m_nSelEnd && m_change.Length() == 0) || GetField()->GetType() != PDF_FIELD_TEXT)
        return;
    CPdfStringBuffer change;
    // The script may have rewritten event.change, so the engine's text is inserted rather than the
    // queued one.
    CPdfStringT<unsigned short> engineChange = Engine()->GetEventChange();
    if (change.Assign(engineChange.Data(), engineChange.Length()) != PDF_OK || !LockField())
        return;
    CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(GetField());
    const CPdfStringBuffer& value = pText->GetValue();
    // The value may have changed while the event waited: the selection is kept inside it.
    unsigned nLength = value.Length();
    // The end is limited first and the start then to the end, so nStart <= nEnd <= nLength and the
    // subtraction below cannot wrap. With "12345", selection 1 to 3 and change "x" the result is
    // "1x45"; if the value has shrunk to "1", both become 1 and the result is "1x".
    unsigned nEnd = static_cast<unsigned>(m_nSelEnd) < nLength ? static_cast<unsigned>(m_nSelEnd) : nLength;
    unsigned nStart = static_cast<unsigned>(m_nSelStart) < nEnd ? static_cast<unsigned>(m_nSelStart) : nEnd;
    // Built in a buffer of its own because value refers to the text inside the field, which
    // SetValue replaces.
    CPdfStringBuffer updated;
    int status = updated.Reserve(nStart + change.Length() + (nLength - nEnd) + 1);
    if (status == PDF_OK)
        status = updated.Append(value.Data(), nStart);
    if (status == PDF_OK)
        status = updated.Append(change);
    if (status == PDF_OK)
        status = updated.Append(value.Data() + nEnd, nLength - nEnd);
    if (status == PDF_OK)
        status = pText->SetValue(updated);
    UnlockField(status == PDF_OK);
}

// ---- Validate ----

void CPdfJSFieldValidate::OnResult(const CPdfStringT<unsigned short>&)
{
    if (!Accepted())
        return;
    // Both go behind the events already waiting.
    GetQueue()->FieldFormat(GetField());
    GetQueue()->CalculateForm();
}

// ---- Calculate ----

CPdfJSFieldCalculate::CPdfJSFieldCalculate(CPdfJSEventQueue* pQueue, CPdfFormField* pField)
    : CPdfJSFieldEvent(pQueue, pField, true)
{
}

int CPdfJSFieldCalculate::Save()
{
    // OnResult applies a result to text fields only, so other types need no saved text.
    if (GetField()->GetType() != PDF_FIELD_TEXT)
        return PDF_OK;
    const CPdfStringBuffer& value = static_cast<CPdfTextFormField*>(GetField())->GetValue();
    return m_saved.Assign(value.Data(), value.Length());
}

void CPdfJSFieldCalculate::OnResult(const CPdfStringT<unsigned short>&)
{
    if (!Accepted() || GetField()->GetType() != PDF_FIELD_TEXT)
        return;
    CPdfStringBuffer value;
    // LockField comes last so that the earlier exits hold no lock. A result equal to the saved
    // value writes nothing, and then no update call or Format event follows.
    if (ParseJSValue(Engine()->GetEventValue(), &value) != PDF_OK || value.Compare(m_saved) == 0 || !LockField())
        return;
    int status = static_cast<CPdfTextFormField*>(GetField())->SetValue(value);
    UnlockField(status == PDF_OK);
    // Queued after the new value is set, because the Format event reads the value as it is built.
    // No new calculation is started from here, so fields that depend on each other cannot keep the
    // queue busy.
    if (status == PDF_OK)
        GetQueue()->FieldFormat(GetField());
}

// ---- Format ----

CPdfJSFieldFormat::CPdfJSFieldFormat(CPdfJSEventQueue* pQueue, CPdfFormField* pField)
    : CPdfJSFieldEvent(pQueue, pField, true)
{
}

int CPdfJSFieldFormat::Save()
{
    const CPdfStringBuffer* pSaved = nullptr;
    if (GetField()->GetType() == PDF_FIELD_TEXT) {
        CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(GetField());
        // What counts as unchanged is the text last formatted, or the plain value when there is
        // none. With value "5" and formatted text "5.00", a script result of "5.00" is skipped.
        pSaved = pText->GetFormattedValue() ? pText->GetFormattedValue() : &pText->GetValue();
    } else if (GetField()->GetType() == PDF_FIELD_CHOICE && (GetField()->GetFlags() & PDF_FIELD_COMBO)) {
        CPdfChoiceField* pChoice = static_cast<CPdfChoiceField*>(GetField());
        pSaved = pChoice->GetFormattedValue() ? pChoice->GetFormattedValue() : &pChoice->GetEditableValue();
    }
    return pSaved ? m_saved.Assign(pSaved->Data(), pSaved->Length()) : PDF_OK;
}

void CPdfJSFieldFormat::OnResult(const CPdfStringT<unsigned short>&)
{
    CPdfFormField* pField = GetField();
    bool bText = pField->GetType() == PDF_FIELD_TEXT;
    bool bCombo = pField->GetType() == PDF_FIELD_CHOICE && (pField->GetFlags() & PDF_FIELD_COMBO);
    // A list box gets a Format event too, but its result ends here.
    if (!Accepted() || !(bText || bCombo))
        return;
    CPdfStringBuffer value;
    if (ParseJSValue(Engine()->GetEventValue(), &value) != PDF_OK || value.Compare(m_saved) == 0 || !LockField())
        return;
    // Only the formatted text is replaced; the value that later scripts receive is left as it is.
    int status = bText ? static_cast<CPdfTextFormField*>(pField)->SetFormattedValue(value)
                       : static_cast<CPdfChoiceField*>(pField)->SetFormattedValue(value);
    UnlockField(status == PDF_OK);
}

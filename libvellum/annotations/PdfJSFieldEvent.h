#ifndef VELLUM_ANNOTATIONS_PDFJSFIELDEVENT_H
#define VELLUM_ANNOTATIONS_PDFJSFIELDEVENT_H

#include "annotations/PdfFormFieldContainer.h"
#include "annotations/PdfJSEvent.h"

class CPdfFormField;

// An event of a form field: its object names the field (target, targetName). The event holds a
// reference to the field, so that the field outlives it; an outcome for a field that is no
// longer in the document's form (an undo reloaded it away) changes nothing. Mouse Down and
// Mouse Up are plain field events.
class CPdfJSFieldEvent : public CPdfJSEvent {
public:
    // With bValue the event object holds the field's value too.
    CPdfJSFieldEvent(CPdfJSEventQueue* pQueue, CPdfFormField* pField, bool bValue = false);
    // -1000 when the field could not be held.
    int BuildScript(const char* pType, const char* pName, const CPdfStringT<unsigned short>& actionScript,
                    bool bSync) override;

    CPdfFormField* GetField() const { return m_pField; }
    // The script of the field's trigger action when it is a JavaScript action, else empty.
    static CPdfStringT<unsigned short> TriggerScript(CPdfFormField* pField, int nTrigger);
    // Whether the field's value can be written into an event (-997 otherwise).
    static bool HasValueLine(CPdfFormField* pField);

protected:
    // The target lines, then the value line when the event has one.
    int WriteTarget() override;
    // "\tvalue: <the field's value>,\n"; -997 for a signature or non-terminal field.
    int WriteValue();
    // The engine's event.rc is true.
    bool Accepted() const;
    // The document lock is taken and the field is still in the form; false (no lock held)
    // otherwise.
    bool LockField() const;
    // Releases the lock of LockField and, when bChanged, tells the engine about the field.
    void UnlockField(bool bChanged) const;
    IPdfJSEngine* Engine() const;

private:
    int WriteChoiceValue();

    CPdfFormField* m_pField;
    // Holds the one reference to the field.
    CPdfFormFieldList m_holder;
    bool m_bValue;
};

// The user typed: the change replaces the selection of the value when the script accepts it.
class CPdfJSFieldKeystroke : public CPdfJSFieldEvent {
public:
    CPdfJSFieldKeystroke(CPdfJSEventQueue* pQueue, CPdfFormField* pField, int nSelStart, int nSelEnd, bool bWillCommit);
    // Keeps the change and builds the script; the full change (changeEx) is written only.
    int Build(const CPdfStringT<unsigned short>& change, const CPdfStringT<unsigned short>* pFullChange);
    void OnResult(const CPdfStringT<unsigned short>& text) override;

protected:
    int WriteTarget() override;

private:
    int m_nSelStart;
    int m_nSelEnd;
    bool m_bWillCommit;
    CPdfStringBuffer m_change;
    const CPdfStringT<unsigned short>* m_pFullChange = nullptr;
};

// The value is to be accepted: an accepted one is formatted and the form recalculated.
class CPdfJSFieldValidate : public CPdfJSFieldEvent {
public:
    CPdfJSFieldValidate(CPdfJSEventQueue* pQueue, CPdfFormField* pField) : CPdfJSFieldEvent(pQueue, pField, true) {}
    void OnResult(const CPdfStringT<unsigned short>& text) override;
};

// A value computed from other fields: stored and formatted when it differs from the value the
// script saw.
class CPdfJSFieldCalculate : public CPdfJSFieldEvent {
public:
    CPdfJSFieldCalculate(CPdfJSEventQueue* pQueue, CPdfFormField* pField);
    int Save();
    void OnResult(const CPdfStringT<unsigned short>& text) override;

private:
    CPdfStringBuffer m_saved;
};

// The text to show: stored as the formatted value of a text field or a combo box.
class CPdfJSFieldFormat : public CPdfJSFieldEvent {
public:
    CPdfJSFieldFormat(CPdfJSEventQueue* pQueue, CPdfFormField* pField);
    int Save();
    void OnResult(const CPdfStringT<unsigned short>& text) override;

private:
    CPdfStringBuffer m_saved;
};

#endif

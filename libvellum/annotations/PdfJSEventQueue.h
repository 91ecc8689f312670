#ifndef VELLUM_ANNOTATIONS_PDFJSEVENTQUEUE_H
#define VELLUM_ANNOTATIONS_PDFJSEVENTQUEUE_H

#include "annotations/PdfJSEngine.h"
#include "core/PdfList.h"
#include "core/PdfString.h"

#include <pthread.h>

class CPdfDocument;
class CPdfFormField;
class CPdfJSEvent;

// The events of one document waiting for the script engine, first in first out: the head's
// script is with the engine (or about to be), and its outcome moves the queue on. Outcomes
// may come inside Evaluate or later from another thread; either way they are applied by one
// loop, never by recursion. The engine's implementation owns the queue and deletes it before
// the document closes.
class CPdfJSEventQueue : public IPdfJSResultHandler {
public:
    CPdfJSEventQueue(CPdfDocument* pDocument, IPdfJSEngine* pEngine);
    CPdfJSEventQueue(const CPdfJSEventQueue&) = delete;
    CPdfJSEventQueue& operator=(const CPdfJSEventQueue&) = delete;
    // Deletes every event still queued, unevaluated ones too.
    virtual ~CPdfJSEventQueue();

    void OnException(const CPdfStringT<unsigned short>& text) override;
    void OnResult(const CPdfStringT<unsigned short>& text) override;

    // Queues the event; the queue owns it only on success. Into an empty queue the engine's
    // refusal is returned (the event is then the caller's again).
    int Add(CPdfJSEvent* pEvent);
    // The events without a form field; each one builds its script and queues it.
    int AppInit(const CPdfStringT<unsigned short>& script);
    int DocOpen(const CPdfStringT<unsigned short>& script);
    int LinkMouseUp(const CPdfStringT<unsigned short>& script);

    // The events of a form field; each holds a reference to its field. Keystroke: -996 for a
    // start below 0 or an end before it; the full change (changeEx) is optional.
    int FieldKeystroke(CPdfFormField* pField, int nSelStart, int nSelEnd, const CPdfStringT<unsigned short>& change,
                       bool bWillCommit, const CPdfStringT<unsigned short>* pFullChange);
    // -997 for a signature field; nothing for a push button.
    int FieldValidate(CPdfFormField* pField);
    int FieldMouseDown(CPdfFormField* pField, const CPdfStringT<unsigned short>& script);
    int FieldMouseUp(CPdfFormField* pField, const CPdfStringT<unsigned short>& script);
    // A Calculate event for each field of the form's calculation order that can have one,
    // while calculations are enabled; the first failure is returned.
    int CalculateForm();
    int FieldCalculate(CPdfFormField* pField);
    // Text and choice fields only; others queue nothing.
    int FieldFormat(CPdfFormField* pField);

    bool IsCalculationEnabled() const { return m_bCalculationEnabled; }
    void SetCalculationEnabled(bool bEnabled) { m_bCalculationEnabled = bEnabled; }
    CPdfDocument* GetDocument() const { return m_pDocument; }
    IPdfJSEngine* GetEngine() const { return m_pEngine; }
    unsigned GetCount();

private:
    enum Outcome { kNoOutcome, kResult, kException };

    // Creates a plain event, builds its script and queues it.
    int AddEvent(const char* pType, const char* pName, const CPdfStringT<unsigned short>& script, bool bSync);
    // Queues an event whose making gave the status; any failure deletes it.
    int AddBuilt(CPdfJSEvent* pEvent, int status);
    int FieldMouse(CPdfFormField* pField, const char* pName, const CPdfStringT<unsigned short>& script);
    // An outcome from the engine: held for the loop while Evaluate runs, else applied here.
    void Deliver(Outcome outcome, const CPdfStringT<unsigned short>& text);
    // Applies the outcome to the head, then deletes it and hands over the next.
    void EvalNext(CPdfJSEvent* pHead, Outcome outcome, const CPdfStringT<unsigned short>& text);
    // Entered with the mutex held by the one thread that moves the queue; hands heads to the
    // engine until one waits for its outcome or none is left, applying outcomes that came
    // inside Evaluate. Returns with the mutex released: the refusal of pFirst, else 0.
    int Run(CPdfJSEvent* pFirst);
    void DeleteHead();

    CPdfDocument* m_pDocument;
    IPdfJSEngine* m_pEngine;
    // Guards what follows; never held while calling the engine, the document lock or an event.
    pthread_mutex_t m_mutex;
    CPdfList<CPdfJSEvent*> m_events;
    bool m_bCalculationEnabled = true;
    // The head's script was handed over and its outcome has not been taken.
    bool m_bWaiting = false;
    // A thread is inside Evaluate for the head.
    bool m_bInEvaluate = false;
    // A thread is moving the queue (in Run or applying an outcome).
    bool m_bRunning = false;
    // An outcome that came inside Evaluate, with its text.
    Outcome m_held = kNoOutcome;
    CPdfStringBuffer m_heldText;
};

#endif

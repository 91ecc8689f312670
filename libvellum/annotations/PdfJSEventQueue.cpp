/*
 * Serializes the script evaluations of one document. The methods for the single events build a
 * complete event, AddBuilt passes it to Add, and Add either starts Run or leaves the event behind
 * those already there. Run hands the head's script to the engine and stops while its outcome is
 * pending; a later outcome enters through Deliver, which applies it with EvalNext and calls Run
 * again. An outcome that arrives before Evaluate has returned is stored and picked up by Run's
 * loop. The mutex guards the list and the flags, and m_bRunning marks the one thread that may move
 * the head.
 */
#include "annotations/PdfJSEventQueue.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfJSEvent.h"
#include "annotations/PdfJSFieldEvent.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"

#include <new>

CPdfJSEventQueue::CPdfJSEventQueue(CPdfDocument* pDocument, IPdfJSEngine* pEngine)
    : m_pDocument(pDocument), m_pEngine(pEngine)
{
    pthread_mutex_init(&m_mutex, nullptr);
}

CPdfJSEventQueue::~CPdfJSEventQueue()
{
    while (m_events.Head())
        DeleteHead();
    pthread_mutex_destroy(&m_mutex);
}

void CPdfJSEventQueue::DeleteHead()
{
    CPdfJSEvent* pEvent = m_events.Head()->value;
    m_events.Unlink(m_events.Head());
    delete pEvent;
}

unsigned CPdfJSEventQueue::GetCount()
{
    pthread_mutex_lock(&m_mutex);
    unsigned nCount = m_events.Count();
    pthread_mutex_unlock(&m_mutex);
    return nCount;
}

int CPdfJSEventQueue::Add(CPdfJSEvent* pEvent)
{
    pthread_mutex_lock(&m_mutex);
    int status = m_events.Append(pEvent);
    // Behind other events, or while another thread moves the queue: it waits its turn.
    if (status != PDF_OK || m_bRunning || m_events.Count() > 1) {
        // The event stays queued here. If A waits for its outcome and B is added, the count is 2
        // and B's caller returns at once; B is evaluated by the thread that delivers A's outcome.
        pthread_mutex_unlock(&m_mutex);
        return status;
    }
    m_bRunning = true;
    // Run takes over the locked mutex and releases it, so there is no unlock on this path.
    return Run(pEvent);
}

int CPdfJSEventQueue::Run(CPdfJSEvent* pFirst)
{
    int result = PDF_OK;
    while (CPdfList<CPdfJSEvent*>::Node* pHead = m_events.Head()) {
        CPdfJSEvent* pEvent = pHead->value;
        // Both flags must be set before the mutex is released: the outcome may come at any moment
        // after that, and Deliver drops it unless m_bWaiting is set.
        m_bWaiting = true;
        m_bInEvaluate = true;
        pthread_mutex_unlock(&m_mutex);
        int status = m_pEngine->Evaluate(pEvent->GetScript(), this);
        pthread_mutex_lock(&m_mutex);
        m_bInEvaluate = false;
        // An outcome that came inside Evaluate: the script ran, whatever the status says.
        if (m_held != kNoOutcome) {
            // The outcome is taken and the flags reset before the event is called, so a second
            // outcome for the same script finds m_bWaiting false and is ignored. The mutex is
            // released because the event may queue further events, and Add locks it again.
            Outcome outcome = m_held;
            m_held = kNoOutcome;
            m_bWaiting = false;
            pthread_mutex_unlock(&m_mutex);
            // Nobody writes the held text again before this loop hands over the next script.
            EvalNext(pEvent, outcome, m_heldText);
            pthread_mutex_lock(&m_mutex);
            continue;
        }
        if (status == PDF_OK)
            break;
        // A refused script has no outcome to wait for, so the event leaves the queue here.
        m_bWaiting = false;
        m_events.Unlink(m_events.Head());
        // The first event still has a caller in Add, who gets the status and keeps ownership, so
        // it is only unlinked. The loop goes on because other threads may have queued events
        // during Evaluate.
        if (pEvent == pFirst) {
            result = status;
            continue;
        }
        PdfTrace("CPdfJSEventQueue::EvalNext(): Can't evaluate script\n");
        pthread_mutex_unlock(&m_mutex);
        delete pEvent;
        pthread_mutex_lock(&m_mutex);
    }
    // Cleared under the same lock that saw the queue empty or its head waiting. An Add that
    // follows then either starts its own Run or finds the waiting head in front of it, and no
    // event is left stranded.
    m_bRunning = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}

// Called without the mutex while m_bRunning is set. The event is deleted only after its handler
// has returned and it has left the list.
void CPdfJSEventQueue::EvalNext(CPdfJSEvent* pHead, Outcome outcome, const CPdfStringT<unsigned short>& text)
{
    if (outcome == kResult)
        pHead->OnResult(text);
    else
        pHead->OnException(text);
    // Events the outcome queued went behind the head, which is still first.
    pthread_mutex_lock(&m_mutex);
    m_events.Unlink(m_events.Head());
    pthread_mutex_unlock(&m_mutex);
    delete pHead;
}

void CPdfJSEventQueue::Deliver(Outcome outcome, const CPdfStringT<unsigned short>& text)
{
    pthread_mutex_lock(&m_mutex);
    if (!m_bWaiting || m_held != kNoOutcome) {
        pthread_mutex_unlock(&m_mutex);
        PdfTrace("CPdfJSEventQueue: outcome without an evaluation ignored\n");
        return;
    }
    // Evaluate has not returned yet, on this thread or another. Storing the outcome leaves the
    // work to Run's loop, so a chain of scripts that end at once does not deepen the stack.
    if (m_bInEvaluate) {
        m_held = outcome;
        // Without memory the outcome still counts; only its text is lost.
        if (m_heldText.Assign(text.Data(), text.Length()) != PDF_OK)
            m_heldText.Empty();
        pthread_mutex_unlock(&m_mutex);
        return;
    }
    m_bWaiting = false;
    m_bRunning = true;
    // A waiting script belongs to the head, which stays in the list until its outcome is applied,
    // so there is a head here.
    CPdfJSEvent* pHead = m_events.Head()->value;
    pthread_mutex_unlock(&m_mutex);
    EvalNext(pHead, outcome, text);
    pthread_mutex_lock(&m_mutex);
    // With null no event has a caller to report to, so Run traces and deletes each refused one and
    // the result carries nothing.
    Run(nullptr);
}

void CPdfJSEventQueue::OnException(const CPdfStringT<unsigned short>& text)
{
    Deliver(kException, text);
}

void CPdfJSEventQueue::OnResult(const CPdfStringT<unsigned short>& text)
{
    Deliver(kResult, text);
}

int CPdfJSEventQueue::AddEvent(const char* pType, const char* pName, const CPdfStringT<unsigned short>& script,
                               bool bSync)
{
    CPdfJSEvent* pEvent = new (std::nothrow) CPdfJSEvent(this);
    return AddBuilt(pEvent, pEvent ? pEvent->BuildScript(pType, pName, script, bSync) : PDF_ERR_NO_MEMORY);
}

// Takes over the event in every case: the queue owns it after success, and it is deleted here
// after a failed build, a failed append or a refusal by the engine. The caller must not touch the
// pointer afterwards.
int CPdfJSEventQueue::AddBuilt(CPdfJSEvent* pEvent, int status)
{
    if (!pEvent)
        return PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = Add(pEvent);
    if (status != PDF_OK)
        delete pEvent;
    return status;
}

int CPdfJSEventQueue::AppInit(const CPdfStringT<unsigned short>& script)
{
    return AddEvent("App", "Init", script, false);
}

int CPdfJSEventQueue::DocOpen(const CPdfStringT<unsigned short>& script)
{
    return AddEvent("Doc", "Open", script, true);
}

int CPdfJSEventQueue::LinkMouseUp(const CPdfStringT<unsigned short>& script)
{
    return AddEvent("Link", "Mouse Up", script, true);
}

int CPdfJSEventQueue::FieldKeystroke(CPdfFormField* pField, int nSelStart, int nSelEnd,
                                     const CPdfStringT<unsigned short>& change, bool bWillCommit,
                                     const CPdfStringT<unsigned short>* pFullChange)
{
    // Equal ends are a caret and are accepted, such as 2 and 2; 3 and 2 are refused. The keystroke
    // event relies on this when it converts both to unsigned.
    if (nSelStart < 0 || nSelEnd < nSelStart)
        return PDF_ERR_WRONG_TYPE;
    CPdfJSFieldKeystroke* pEvent = new (std::nothrow) CPdfJSFieldKeystroke(this, pField, nSelStart, nSelEnd, bWillCommit);
    return AddBuilt(pEvent, pEvent ? pEvent->Build(change, pFullChange) : PDF_ERR_NO_MEMORY);
}

int CPdfJSEventQueue::FieldValidate(CPdfFormField* pField)
{
    if (pField->GetType() == PDF_FIELD_SIGNATURE)
        return PDF_ERR_UNSUPPORTED;
    // A push button keeps no value, so there is nothing to validate and this counts as success.
    if (pField->GetType() == PDF_FIELD_BUTTON && (pField->GetFlags() & PDF_FIELD_PUSHBUTTON))
        return PDF_OK;
    CPdfJSFieldValidate* pEvent = new (std::nothrow) CPdfJSFieldValidate(this, pField);
    return AddBuilt(pEvent, pEvent ? pEvent->BuildScript("Field", "Validate",
                                                         CPdfJSFieldEvent::TriggerScript(pField, PDF_TRIGGER_VALIDATE), true)
                                   : PDF_ERR_NO_MEMORY);
}

int CPdfJSEventQueue::FieldMouse(CPdfFormField* pField, const char* pName, const CPdfStringT<unsigned short>& script)
{
    CPdfJSFieldEvent* pEvent = new (std::nothrow) CPdfJSFieldEvent(this, pField);
    return AddBuilt(pEvent, pEvent ? pEvent->BuildScript("Field", pName, script, true) : PDF_ERR_NO_MEMORY);
}

int CPdfJSEventQueue::FieldMouseDown(CPdfFormField* pField, const CPdfStringT<unsigned short>& script)
{
    return FieldMouse(pField, "Mouse Down", script);
}

int CPdfJSEventQueue::FieldMouseUp(CPdfFormField* pField, const CPdfStringT<unsigned short>& script)
{
    return FieldMouse(pField, "Mouse Up", script);
}

int CPdfJSEventQueue::CalculateForm()
{
    CPdfForm* pForm = m_pDocument ? m_pDocument->GetForm() : nullptr;
    if (!m_bCalculationEnabled || !pForm)
        return PDF_OK;
    for (unsigned i = 0; i < pForm->GetCalculationOrderCount(); ++i) {
        CPdfFormField* pField = pForm->GetCalculationOrder(i);
        // An entry without a value to calculate would end the rest of the order.
        if (!pField || !CPdfJSFieldEvent::HasValueLine(pField))
            continue;
        int status = FieldCalculate(pField);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfJSEventQueue::FieldCalculate(CPdfFormField* pField)
{
    CPdfJSFieldCalculate* pEvent = new (std::nothrow) CPdfJSFieldCalculate(this, pField);
    // Saved before the script is built, with no evaluation in between, so the saved text matches
    // the value written into the script.
    int status = pEvent ? pEvent->Save() : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pEvent->BuildScript("Field", "Calculate", CPdfJSFieldEvent::TriggerScript(pField, PDF_TRIGGER_CALCULATE),
                                     true);
    return AddBuilt(pEvent, status);
}

int CPdfJSEventQueue::FieldFormat(CPdfFormField* pField)
{
    // Success rather than an error, so the caller need not check the field type first.
    if (pField->GetType() != PDF_FIELD_TEXT && pField->GetType() != PDF_FIELD_CHOICE)
        return PDF_OK;
    CPdfJSFieldFormat* pEvent = new (std::nothrow) CPdfJSFieldFormat(this, pField);
    int status = pEvent ? pEvent->Save() : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pEvent->BuildScript("Field", "Format", CPdfJSFieldEvent::TriggerScript(pField, PDF_TRIGGER_FORMAT), true);
    return AddBuilt(pEvent, status);
}

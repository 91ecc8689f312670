/*
 * Passes scripts to a Java engine object and brings their outcomes back to the native handler that
 * asked. Evaluate records the handler and calls Java; SetOutcome takes the answer, whether it
 * comes during that call or later, and holds it for RunLoop to deliver. A script requested during
 * a delivery is stored and sent by the same loop. One evaluation can be pending at a time, and
 * destruction waits until the last CEntry is gone.
 */
#include "jni/js/JSEngine.h"

#include "annotations/PdfFormField.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "jni/JniLocalRef.h"
#include "jni/JniStrings.h"

namespace {

// Has no terminating zero; its length of 15 is computed from the array size where it is used.
const unsigned short kFailedText[] = {'e', 'v', 'a', 'l', 'u', 'a', 't', 'e', ' ', 'f', 'a', 'i', 'l', 'e', 'd'};

}  // namespace

int FillFromJava(JNIEnv* env, jstring text, CPdfStringBuffer* pBuffer)
{
    CJavaStringChars chars(env, text);
    // A null string has no characters either but is valid and empties the buffer; only a non-null
    // string without characters is a failure.
    if (text && !chars.Data()) {
        pBuffer->Empty();
        return PDF_ERR_NO_MEMORY;
    }
    // Stale text from an earlier event must not be read as this one's.
    if (pBuffer->Assign(reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length()) != PDF_OK) {
        pBuffer->Empty();
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

CJSEngine::CEntry::~CEntry()
{
    // If Java calls destroy from inside evaluate, the count is 1 and Destroy only sets the flag;
    // the count reaches 0 here and the engine is deleted. Nothing may touch it afterwards.
    if (--m_pEngine->m_nEntries == 0 && m_pEngine->m_bDestroyed)
        delete m_pEngine;
}

CJSEngine::CJSEngine(CPdfDocument* pDocument) : m_queue(pDocument, this)
{
}

CJSEngine::~CJSEngine() = default;

int CJSEngine::Attach(JNIEnv* env, jobject engine)
{
    const SJavaMethod methods[] = {
        {&m_evaluate, "evaluate", "(Ljava/lang/String;)V"},
        {&m_onFieldUpdate, "onFieldUpdate", "(Ljava/lang/String;)V"},
    };
    return m_java.Attach(env, engine, methods, sizeof methods / sizeof methods[0]);
}

void CJSEngine::Destroy()
{
    if (m_nEntries == 0) {
        delete this;
        return;
    }
    m_bDestroyed = true;
}

int CJSEngine::Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler)
{
    PdfTrace("PdfJSEngine::Evaluate()\n");
    if (m_bDestroyed)
        return PDF_ERR_INVALID;
    // An answer from Java does not say which script it belongs to, so a second pending handler
    // could not be told from the first.
    if (m_pPending)
        return PDF_ERR_BUSY;
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    if (m_bLooping) {
        // Handed over while an outcome is delivered: the loop passes it on when that returns.
        if (m_nextScript.Assign(script.Data(), script.Length()) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
        m_bHasNext = true;
        m_pPending = pHandler;
        return PDF_OK;
    }
    m_pPending = pHandler;
    // Set before the call so that an answer given inside evaluate is only held; RunLoop delivers
    // it once Java has returned.
    m_bLooping = true;
    int status = CallEvaluate(env, script);
    RunLoop(env);
    m_bLooping = false;
    return status;
}

int CJSEngine::CallEvaluate(JNIEnv* env, const CPdfStringT<unsigned short>& script)
{
    CLocalRef text(env, NewCallbackString(env, script));
    bool bCalled = text.Get() && m_java.CallVoid(env, m_evaluate, "JSEngine.evaluate", text.Get());
    // Answered and then thrown: the evaluation ended with its outcome all the same.
    if (bCalled || m_held != kNoOutcome)
        return PDF_OK;
    // Otherwise later scripts would be refused as busy.
    m_pPending = nullptr;
    return text.Get() ? PDF_ERR_INVALID : PDF_ERR_NO_MEMORY;
}

void CJSEngine::RunLoop(JNIEnv* env)
{
    CPdfStringBuffer text;
    while (!m_bDestroyed && (m_held != kNoOutcome || m_bHasNext)) {
        if (m_held != kNoOutcome) {
            Outcome outcome = m_held;
            IPdfJSResultHandler* pHandler = m_pHeldHandler;
            // Reset before the handler runs, so an outcome that arrives during it counts as a new
            // one.
            m_held = kNoOutcome;
            // A copy: the handler may make Java answer again while it reads the text.
            if (text.Assign(m_heldText.Data(), m_heldText.Length()) != PDF_OK)
                text.Empty();
            if (outcome == kResult)
                pHandler->OnResult(text);
            else
                pHandler->OnException(text);
            // Goes back to the loop test, since the handler may have destroyed the engine.
            continue;
        }
        m_bHasNext = false;
        // Saved first, because a failing CallEvaluate clears m_pPending.
        IPdfJSResultHandler* pHandler = m_pPending;
        // The handler was told the script went over; it must still learn how it ended.
        if (CallEvaluate(env, m_nextScript) != PDF_OK)
            Hold(pHandler, kException, CPdfStringT<unsigned short>(kFailedText, sizeof kFailedText / sizeof kFailedText[0]));
    }
}

void CJSEngine::Hold(IPdfJSResultHandler* pHandler, Outcome outcome, const CPdfStringT<unsigned short>& text)
{
    m_held = outcome;
    m_pHeldHandler = pHandler;
    // Without memory the outcome still counts; only its text is lost.
    if (m_heldText.Assign(text.Data(), text.Length()) != PDF_OK)
        m_heldText.Empty();
}

void CJSEngine::SetOutcome(JNIEnv* env, bool bException, const CPdfStringT<unsigned short>& text)
{
    IPdfJSResultHandler* pHandler = m_pPending;
    if (!pHandler)
        return;
    // Cleared before delivery: a repeated answer is ignored, and the handler is free to start the
    // next script.
    m_pPending = nullptr;
    Hold(pHandler, bException ? kException : kResult, text);
    // With the loop already running, the held outcome is picked up there; a late answer finds no
    // loop and starts one here.
    if (m_bLooping)
        return;
    m_bLooping = true;
    RunLoop(env);
    m_bLooping = false;
}

int CJSEngine::OnFieldUpdate(CPdfFormField* pField)
{
    JNIEnv* env = m_bDestroyed ? nullptr : m_java.Env();
    if (!env || !pField)
        return PDF_OK;
    CLocalRef name(env, NewCallbackString(env, pField->GetFullName()));
    if (name.Get())
        m_java.CallVoid(env, m_onFieldUpdate, "JSEngine.onFieldUpdate", name.Get());
    return PDF_OK;
}

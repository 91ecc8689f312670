#ifndef VELLUM_JNI_JS_JSENGINE_H
#define VELLUM_JNI_JS_JSENGINE_H

#include "annotations/PdfJSEngine.h"
#include "annotations/PdfJSEventQueue.h"
#include "core/PdfString.h"
#include "jni/signatures/JavaService.h"

#include <jni.h>

class CPdfDocument;

// The script engine of a Java JSEngine, which owns it: scripts go to its evaluate, outcomes and
// event properties come back through its natives. Java may answer inside evaluate or later;
// either way outcomes are delivered, and scripts handed over during a delivery are passed to
// Java, by one loop, so a long chain of events never deepens the stack. Calls into one engine
// must not overlap.
class CJSEngine final : public IPdfJSEngine {
public:
    // Keeps the engine alive while a native runs in it: a destroy from inside (Java's evaluate
    // or onFieldUpdate) deletes it when the outermost entry unwinds.
    class CEntry {
    public:
        explicit CEntry(CJSEngine* pEngine) : m_pEngine(pEngine) { ++pEngine->m_nEntries; }
        ~CEntry();
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;

    private:
        CJSEngine* m_pEngine;
    };

    explicit CJSEngine(CPdfDocument* pDocument);
    ~CJSEngine();
    CJSEngine(const CJSEngine&) = delete;
    CJSEngine& operator=(const CJSEngine&) = delete;

    // The Java object's weak reference and methods; 0 or -999.
    int Attach(JNIEnv* env, jobject engine);
    // Deletes the engine now, or when the outermost entry unwinds; nothing reaches Java after.
    void Destroy();

    int Evaluate(const CPdfStringT<unsigned short>& script, IPdfJSResultHandler* pHandler) override;
    CPdfStringT<unsigned short> GetEventResultCode() override { return m_resultCode; }
    CPdfStringT<unsigned short> GetEventValue() override { return m_value; }
    CPdfStringT<unsigned short> GetEventChange() override { return m_change; }
    // Java's exception is cleared and traced; always 0.
    int OnFieldUpdate(CPdfFormField* pField) override;

    // The outcome of the pending evaluation; nothing happens while none is pending.
    void SetOutcome(JNIEnv* env, bool bException, const CPdfStringT<unsigned short>& text);

    CPdfJSEventQueue* Queue() { return &m_queue; }
    CPdfStringBuffer* ResultCodeBuffer() { return &m_resultCode; }
    CPdfStringBuffer* ValueBuffer() { return &m_value; }
    CPdfStringBuffer* ChangeBuffer() { return &m_change; }

private:
    enum Outcome { kNoOutcome, kResult, kException };

    // Java's evaluate of the script for the pending handler: 0, or -999 (pending cleared) when
    // the object is gone or it threw without an outcome.
    int CallEvaluate(JNIEnv* env, const CPdfStringT<unsigned short>& script);
    // Delivers held outcomes and hands deferred scripts to Java until neither is left.
    void RunLoop(JNIEnv* env);
    void Hold(IPdfJSResultHandler* pHandler, Outcome outcome, const CPdfStringT<unsigned short>& text);

    CPdfJSEventQueue m_queue;
    CPdfStringBuffer m_resultCode;
    CPdfStringBuffer m_value;
    CPdfStringBuffer m_change;
    CJavaService m_java;
    jmethodID m_evaluate = nullptr;
    jmethodID m_onFieldUpdate = nullptr;
    IPdfJSResultHandler* m_pPending = nullptr;

    // The loop is on the stack: outcomes wait for it, and so do scripts handed over meanwhile.
    bool m_bLooping = false;
    Outcome m_held = kNoOutcome;
    IPdfJSResultHandler* m_pHeldHandler = nullptr;
    CPdfStringBuffer m_heldText;
    bool m_bHasNext = false;
    CPdfStringBuffer m_nextScript;

    unsigned m_nEntries = 0;
    bool m_bDestroyed = false;
};

// Replaces the buffer's text with the Java string's (empty for null): 0, or -1000 with the
// buffer emptied.
int FillFromJava(JNIEnv* env, jstring text, CPdfStringBuffer* pBuffer);

#endif

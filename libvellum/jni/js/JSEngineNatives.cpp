/*
 * Receives the calls of the Java script engine object and passes them to its native engine. User
 * and document events go to the engine's event queue, while script results, exceptions and event
 * properties go to the engine itself. Calls that can run scripts pass through WithEngine, which
 * holds a CEntry so that a destroy from within cannot free the engine under them. init builds the
 * engine and stores its address in the Java object; destroy clears that address first and then
 * lets the engine go.
 */
#include "com_quiverdocs_pdf_js_JSEngine.h"

#include "annotations/PdfFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "jni/DocumentHandle.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"
#include "jni/js/JSEngine.h"

#include <new>

namespace {

const char kFormFieldClass[] = "com/quiverdocs/pdf/form/PDFFormField";

CPdfStringT<unsigned short> ViewOf(const CJavaStringChars& chars)
{
    // Only a view: the CJavaStringChars must outlive every use of the result. The cast is between
    // two 16-bit types.
    return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length());
}

// Runs the call on the peer's engine, kept alive across it; -999 without one.
template <typename F>
jint WithEngine(JNIEnv* env, jobject self, F call)
{
    CJSEngine* pEngine = GetHandle<CJSEngine>(env, self);
    if (!pEngine)
        return PDF_ERR_INVALID;
    // Lives until the call's result has been computed. Its destructor may delete the engine, so
    // the result is a plain number and not something inside the engine.
    CJSEngine::CEntry entry(pEngine);
    return call(pEngine);
}

// The same for a call on one of the form's fields; -999 also without the field's peer.
template <typename F>
jint WithField(JNIEnv* env, jobject self, jobject field, F call)
{
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint {
        // Looked up inside WithEngine, so the engine is already held when the field is fetched.
        CPdfFormField* pField = GetHandleOf<CPdfFormField>(env, field, kFormFieldClass);
        return pField ? call(pEngine->Queue(), pField) : PDF_ERR_INVALID;
    });
}

// A mouse event of a field with its script; -996 for a null script.
template <typename F>
jint FieldMouse(JNIEnv* env, jobject self, jobject field, jstring script, F add)
{
    return WithField(env, self, field, [&](CPdfJSEventQueue* pQueue, CPdfFormField* pField) -> jint {
        if (!script)
            return PDF_ERR_WRONG_TYPE;
        CJavaStringChars chars(env, script);
        // The member pointer add selects the queue method, so mouse down and mouse up share these
        // checks. chars stays in scope until that method returns.
        return chars.Data() ? (pQueue->*add)(pField, ViewOf(chars)) : PDF_ERR_NO_MEMORY;
    });
}

jint Outcome(JNIEnv* env, jobject self, jstring text, bool bException)
{
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint {
        CJavaStringChars chars(env, text);
        // Returns before the engine is told, so the evaluation stays pending and Java can still
        // answer it. A null text is accepted and passed on as an outcome.
        if (text && !chars.Data())
            return PDF_ERR_NO_MEMORY;
        pEngine->SetOutcome(env, bException, ViewOf(chars));
        return PDF_OK;
    });
}

jint Fill(JNIEnv* env, jobject self, jstring text, CPdfStringBuffer* (CJSEngine::*buffer)())
{
    // The member pointer picks one of the engine's buffers; FillFromJava replaces its text or, on
    // failure, leaves it empty.
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint { return FillFromJava(env, text, (pEngine->*buffer)()); });
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_init(JNIEnv* env, jobject self, jlong document)
{
    // A second engine would replace the address of the first, which could then no longer be
    // destroyed.
    if (GetHandle<CJSEngine>(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    if (!pHandle)
        return PDF_ERR_INVALID;
    CPdfDocument* pDocument = pHandle->Document();
    // Calculations walk the form: it must be there before the first event.
    int status = pDocument->LoadForm();
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    // Other load failures are only traced, and the engine is still created.
    if (status != PDF_OK)
        PdfTrace("WARNING: form reload: %d\n", status);
    // The nothrow form turns a failed allocation into a code; a C++ exception must not pass
    // through a JNI call.
    CJSEngine* pEngine = new (std::nothrow) CJSEngine(pDocument);
    if (!pEngine)
        return PDF_ERR_NO_MEMORY;
    // The Java methods are bound before the address is stored, so no native can reach an engine
    // that is unable to call Java.
    status = pEngine->Attach(env, self);
    if (status == PDF_OK && !SetHandle(env, self, pEngine))
        status = PDF_ERR_INVALID;
    // A plain delete will do here: the address was not stored, so no entry can be open on the
    // engine.
    if (status != PDF_OK)
        delete pEngine;
    return status;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_js_JSEngine_destroy(JNIEnv* env, jobject self)
{
    CJSEngine* pEngine = GetHandle<CJSEngine>(env, self);
    if (!pEngine)
        return;
    SetHandle<CJSEngine>(env, self, nullptr);
    // Called without a CEntry of its own, which would keep the count above zero and turn each
    // destroy into a deferred one. A destroy made during a script is still deferred by the entry
    // already open.
    pEngine->Destroy();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_appInit(JNIEnv* env, jobject self, jstring script)
{
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint {
        CJavaStringChars chars(env, script);
        // A null script is let through to the queue here, whereas linkMouseUp and the field mouse
        // events refuse one.
        return script && !chars.Data() ? PDF_ERR_NO_MEMORY : pEngine->Queue()->AppInit(ViewOf(chars));
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_docOpen(JNIEnv* env, jobject self)
{
    return WithEngine(env, self, [](CJSEngine* pEngine) -> jint {
        CPdfJSEventQueue* pQueue = pEngine->Queue();
        // The document supplies its own scripts and is given this queue to run them through.
        return pQueue->GetDocument()->RunDocumentScripts(pQueue);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_linkMouseUp(JNIEnv* env, jobject self, jstring script)
{
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint {
        // Tested before the characters are fetched, so a null script and a lack of memory get
        // different codes.
        if (!script)
            return PDF_ERR_WRONG_TYPE;
        CJavaStringChars chars(env, script);
        return chars.Data() ? pEngine->Queue()->LinkMouseUp(ViewOf(chars)) : PDF_ERR_NO_MEMORY;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_calculateForm(JNIEnv* env, jobject self)
{
    return WithEngine(env, self, [](CJSEngine* pEngine) -> jint { return pEngine->Queue()->CalculateForm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_setCalculationsEnabled(JNIEnv* env, jobject self,
                                                                                    jboolean enabled)
{
    return WithEngine(env, self, [&](CJSEngine* pEngine) -> jint {
        pEngine->Queue()->SetCalculationEnabled(enabled != JNI_FALSE);
        return PDF_OK;
    });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_js_JSEngine_calculationsEnabled(JNIEnv* env, jobject self)
{
    CJSEngine* pEngine = GetHandle<CJSEngine>(env, self);
    // False stands for both disabled calculations and a missing engine. No entry is taken, as this
    // only reads a setting.
    return pEngine && pEngine->Queue()->IsCalculationEnabled() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_fieldValidate(JNIEnv* env, jobject self, jobject field)
{
    return WithField(env, self, field, [](CPdfJSEventQueue* pQueue, CPdfFormField* pField) -> jint {
        return pQueue->FieldValidate(pField);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_fieldKeystroke(JNIEnv* env, jobject self, jobject field,
                                                                            jint selStart, jint selEnd, jstring change,
                                                                            jboolean willCommit, jstring changeEx)
{
    return WithField(env, self, field, [&](CPdfJSEventQueue* pQueue, CPdfFormField* pField) -> jint {
        CJavaStringChars changeChars(env, change);
        CJavaStringChars fullChars(env, changeEx);
        // Both strings are optional, so only one that was given and cannot be read counts as a
        // failure.
        if ((change && !changeChars.Data()) || (changeEx && !fullChars.Data()))
            return PDF_ERR_NO_MEMORY;
        CPdfStringT<unsigned short> full = ViewOf(fullChars);
        // The queue takes changeEx by pointer, so null can mean that none was given, as distinct
        // from an empty text; full must therefore be a local that lasts through the call. A null
        // change has no such mark and goes in as a view without characters.
        return pQueue->FieldKeystroke(pField, selStart, selEnd, ViewOf(changeChars), willCommit != JNI_FALSE,
                                      changeEx ? &full : nullptr);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_fieldMouseDown(JNIEnv* env, jobject self, jobject field,
                                                                            jstring script)
{
    return FieldMouse(env, self, field, script, &CPdfJSEventQueue::FieldMouseDown);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_fieldMouseUp(JNIEnv* env, jobject self, jobject field,
                                                                          jstring script)
{
    return FieldMouse(env, self, field, script, &CPdfJSEventQueue::FieldMouseUp);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_setScriptResult(JNIEnv* env, jobject self, jstring result)
{
    // May run the waiting handler before it returns, so event properties meant for that handler
    // must be set beforehand.
    return Outcome(env, self, result, false);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_setException(JNIEnv* env, jobject self, jstring text)
{
    // Ends the pending evaluation just as a result does; the flag only decides which handler
    // method gets the text.
    return Outcome(env, self, text, true);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_onEventResultCode(JNIEnv* env, jobject self, jstring text)
{
    // The text stays in the engine until the next call replaces it, and GetEventResultCode reads
    // it from there. The value and change calls below work the same way.
    return Fill(env, self, text, &CJSEngine::ResultCodeBuffer);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_onEventValue(JNIEnv* env, jobject self, jstring text)
{
    return Fill(env, self, text, &CJSEngine::ValueBuffer);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSEngine_onEventChange(JNIEnv* env, jobject self, jstring text)
{
    return Fill(env, self, text, &CJSEngine::ChangeBuffer);
}

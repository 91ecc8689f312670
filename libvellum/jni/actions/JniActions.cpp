/*
 * Makes the Java object for an engine action: the action's type picks a class name, that class's
 * no-argument constructor builds the object, and the action's pointer is then stored in it as the
 * handle. Giving up at one of these steps yields null, never an object without its handle.
 */
#include "jni/actions/JniActions.h"

#include "annotations/PdfAction.h"
#include "core/PdfTrace.h"
#include "jni/PeerHandle.h"

namespace {

const char* ClassOfType(int nType)
{
    switch (nType) {
    case PDF_ACTION_GOTO:
        return "com/quiverdocs/pdf/actions/PDFActionGoTo";
    case PDF_ACTION_GOTOR:
        return "com/quiverdocs/pdf/actions/PDFActionGoToRemote";
    case PDF_ACTION_URI:
        return "com/quiverdocs/pdf/actions/PDFActionURI";
    case PDF_ACTION_NAMED:
        return "com/quiverdocs/pdf/actions/PDFActionNamed";
    case PDF_ACTION_RESETFORM:
        return "com/quiverdocs/pdf/actions/PDFActionResetForm";
    case PDF_ACTION_JAVASCRIPT:
        return "com/quiverdocs/pdf/actions/PDFActionJS";
    default:
        return nullptr;
    }
}

}  // namespace

jobject CreateAction(JNIEnv* env, const CPdfAction* pAction)
{
    if (!pAction)
        return nullptr;
    const char* className = ClassOfType(pAction->GetType());
    if (!className) {
        // A type missing from ClassOfType ends here, so a new action type needs a case there
        // before Java can see it.
        PdfTrace("Error: Unhandled action type %d", pAction->GetType());
        return nullptr;
    }
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jobject action = init ? env->NewObject(cls, init) : nullptr;
    env->DeleteLocalRef(cls);
    // A missing constructor also lands here, and its pending NoSuchMethodError must be cleared
    // before further JNI calls.
    if (!action) {
        env->ExceptionClear();
        return nullptr;
    }
    if (!SetHandle(env, action, pAction)) {
        env->DeleteLocalRef(action);
        return nullptr;
    }
    return action;
}

#include "jni/JniErrors.h"

void ThrowPDFError(JNIEnv* env, int status)
{
    if (env->ExceptionCheck())
        return;
    jclass cls = env->FindClass("com/quiverdocs/pdf/PDFError");
    if (!cls) {
        env->ExceptionClear();
        return;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "(I)V");
    if (!init) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return;
    }
    // A failed construction leaves its own exception (out of memory) pending, which stands.
    jobject error = env->NewObject(cls, init, static_cast<jint>(status));
    if (error)
        env->Throw(static_cast<jthrowable>(error));
    env->DeleteLocalRef(error);
    env->DeleteLocalRef(cls);
}

/*
 * Resolves a table of callback method ids on an object's class, stopping at the first that fails.
 */
#include "jni/JniPeerInit.h"

int FindJavaMethods(JNIEnv* env, jobject obj, const SJavaMethod* methods, unsigned nCount)
{
    jclass cls = env->GetObjectClass(obj);
    if (!cls)
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    for (unsigned i = 0; i < nCount && status == PDF_OK; ++i) {
        *methods[i].pId = env->GetMethodID(cls, methods[i].name, methods[i].signature);
        if (!*methods[i].pId) {
            // The lookup's exception is cleared, so the status alone reports the failure.
            env->ExceptionClear();
            status = PDF_ERR_INVALID;
        }
    }
    env->DeleteLocalRef(cls);
    return status;
}

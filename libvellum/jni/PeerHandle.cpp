/*
 * Looks up handle fields and peer classes, turning a failed lookup into null.
 */
#include "jni/PeerHandle.h"

jfieldID PeerHandleField(JNIEnv* env, jobject obj)
{
    if (!obj)
        return nullptr;
    jclass cls = env->GetObjectClass(obj);
    jfieldID field = cls ? env->GetFieldID(cls, "_handle", "J") : nullptr;
    // A pending exception would make the caller's next JNI calls invalid.
    if (!field)
        env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return field;
}

jclass FindPeerClass(JNIEnv* env, const char* className)
{
    jclass cls = env->FindClass(className);
    if (!cls)
        env->ExceptionClear();
    return cls;
}

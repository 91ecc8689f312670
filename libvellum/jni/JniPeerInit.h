#ifndef VELLUM_JNI_JNIPEERINIT_H
#define VELLUM_JNI_JNIPEERINIT_H

#include "core/PdfErrors.h"
#include "jni/PeerHandle.h"

#include <jni.h>

#include <new>

// A callback method of a Java object, found by name and signature.
struct SJavaMethod {
    jmethodID* pId;
    const char* name;
    const char* signature;
};

// Finds the methods in order on the object's class; -999 at the first one missing (the later
// ones stay null), or when the class cannot be had.
int FindJavaMethods(JNIEnv* env, jobject obj, const SJavaMethod* methods, unsigned nCount);

// init of a Java object whose peer it owns alone: -994 when it has one; the new peer is stored
// at once, so that destroy deletes it whatever Attach then gives.
template <typename T>
jint InitJavaPeer(JNIEnv* env, jobject self)
{
    if (GetHandle<T>(env, self))
        return PDF_ERR_BUSY;
    T* pPeer = new (std::nothrow) T;
    if (!pPeer)
        return PDF_ERR_NO_MEMORY;
    if (!SetHandle(env, self, pPeer)) {
        delete pPeer;
        return PDF_ERR_INVALID;
    }
    return pPeer->Attach(env, self);
}

template <typename T>
void DestroyJavaPeer(JNIEnv* env, jobject self)
{
    T* pPeer = GetHandle<T>(env, self);
    if (!pPeer)
        return;
    SetHandle<T>(env, self, nullptr);
    delete pPeer;
}

#endif

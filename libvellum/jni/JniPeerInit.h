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

// Makes the peer a Java object owns alone and stores it at once, so that destroy deletes it
// whatever the caller does next: -994 when the object has one, -1000, or -999 when the object
// cannot carry it.
template <typename T>
jint StoreJavaPeer(JNIEnv* env, jobject self, T** ppPeer)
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
    *ppPeer = pPeer;
    return PDF_OK;
}

// init of a Java object whose peer calls back into it.
template <typename T>
jint InitJavaPeer(JNIEnv* env, jobject self)
{
    T* pPeer = nullptr;
    int status = StoreJavaPeer(env, self, &pPeer);
    return status == PDF_OK ? pPeer->Attach(env, self) : status;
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

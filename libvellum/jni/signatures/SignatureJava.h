#ifndef VELLUM_JNI_SIGNATURES_SIGNATUREJAVA_H
#define VELLUM_JNI_SIGNATURES_SIGNATUREJAVA_H

#include "core/PdfDateTime.h"
#include "core/PdfErrors.h"
#include "core/PdfString.h"
#include "jni/PeerHandle.h"

#include <jni.h>

// Results of the signature getters. A String or array that cannot be made throws PDFError
// -1000 and gives null.
jstring TextToJava(JNIEnv* env, const CPdfStringT<unsigned short>& text);
// 8-bit text of a certificate (identifiers, names as stored).
jstring BytesTextToJava(JNIEnv* env, const char* text);
jbyteArray BytesToJava(JNIEnv* env, const unsigned char* pData, unsigned nLength);
// PDF date text; null, without an exception, for an unset date or one that cannot be written.
jstring DateToJava(JNIEnv* env, const CPdfDateTime& date);

// A new Java object of the class over the engine object, made with its "(J)V" constructor
// (which takes its own reference through init); null without an exception when the class or
// constructor is missing.
jobject NewHandleObject(JNIEnv* env, const char* className, const void* pObject);

// The shape of the getters: what get answers for the object, or the neutral value (0, null,
// false) without one (a peer without its engine object, a signature without a value).
template <typename T, typename F>
auto GetFrom(T* p, F get) -> decltype(get(static_cast<const T*>(p)))
{
    return p ? get(static_cast<const T*>(p)) : decltype(get(static_cast<const T*>(p)))();
}

// init of a peer that holds one reference of an engine object handed over as a long (its
// destroy is DestroySharedPeer): -994 when it has one, -999 for 0 or an object that cannot
// carry it.
template <typename T>
jint InitSharedPeer(JNIEnv* env, jobject self, jlong handle)
{
    if (GetHandle<T>(env, self))
        return PDF_ERR_BUSY;
    T* p = HandleFromJava<T>(handle);
    if (!p || !SetHandle(env, self, p))
        return PDF_ERR_INVALID;
    p->Retain();
    return PDF_OK;
}

#endif

#ifndef VELLUM_JNI_SIGNATURES_JAVASERVICE_H
#define VELLUM_JNI_SIGNATURES_JAVASERVICE_H

#include "core/PdfErrors.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "jni/JavaCallback.h"
#include "jni/JniPeerInit.h"

#include <jni.h>

class CPdfCancellationSignal;

// The Java object behind an engine service (certificate store, private key, time-stamp
// server). A callback that throws counts as failed: its exception is cleared and its class
// traced, so the engine never runs on with an exception pending or a status Java never gave.
class CJavaService {
public:
    // 0, or -999 when the VM, the weak reference or one of the methods cannot be had.
    int Attach(JNIEnv* env, jobject obj, const SJavaMethod* methods, unsigned nCount);

    // The calling thread's environment; null on a thread the VM does not know.
    JNIEnv* Env() const { return m_java.Env(); }

    // The int method's result; -999 when the object is gone or the method threw.
    template <typename... A>
    int CallInt(JNIEnv* env, jmethodID method, const char* name, A... args) const
    {
        jint result = m_java.CallInt(method, PDF_ERR_INVALID, args...);
        return TakeException(env, name) ? PDF_ERR_INVALID : result;
    }
    // False when the object is gone or the method threw.
    template <typename... A>
    bool CallVoid(JNIEnv* env, jmethodID method, const char* name, A... args) const
    {
        bool bCalled = m_java.CallVoid(method, args...);
        bool bThrew = TakeException(env, name);
        return bCalled && !bThrew;
    }

private:
    static bool TakeException(JNIEnv* env, const char* name);

    CJavaCallback m_java;
};

// A new local reference to the Java signal behind the engine's one; null for none or a signal
// that is not a Java one.
jobject NewJavaSignal(JNIEnv* env, CPdfCancellationSignal* pCancel);

// Arguments of a callback; null (nothing pending) when they cannot be made.
jbyteArray NewCallbackBytes(JNIEnv* env, const unsigned char* pData, unsigned nLength);
jstring NewCallbackString(JNIEnv* env, const CPdfStringT<unsigned short>& text);

// A Java array's bytes replace the vector's; growing, the capacity becomes the length rounded
// down to ten plus ten. 0, -999 for a null array, -1000 with the vector unchanged.
int CopyJavaBytes(JNIEnv* env, jbyteArray array, CPdfByteVector& out);

#endif

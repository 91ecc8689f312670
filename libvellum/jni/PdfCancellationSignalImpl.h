#ifndef VELLUM_JNI_PDFCANCELLATIONSIGNALIMPL_H
#define VELLUM_JNI_PDFCANCELLATIONSIGNALIMPL_H

#include "core/PdfCancellationSignal.h"
#include "jni/JavaCallback.h"

#include <jni.h>

// The engine's cancellation signal over a Java PDFCancellationSignal, owned by that object.
class CPdfCancellationSignalImpl : public CPdfCancellationSignal {
public:
    // 0, or -999 when the Java object or one of its two methods cannot be had.
    int Attach(JNIEnv* env, jobject signal);

    void Cancel() override;
    // 1 also when Java cannot be asked or throws: the operation stops rather than runs on
    // unchecked.
    int IsCancelled() override;

    // A new local reference to the Java signal, for callbacks that hand it on; null once it
    // was collected.
    jobject NewJavaObject(JNIEnv* env) const { return m_java.NewLocalObject(env); }

private:
    CJavaCallback m_java;
    jmethodID m_cancel = nullptr;
    jmethodID m_isCancelled = nullptr;
};

#endif

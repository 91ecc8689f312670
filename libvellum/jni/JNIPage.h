#ifndef VELLUM_JNI_JNIPAGE_H
#define VELLUM_JNI_JNIPAGE_H

#include "core/PdfPage.h"
#include "jni/JavaCallback.h"

#include <jni.h>

// The page of a Java PDFPage: rendering problems are offered to its onWarning.
class JNIPage : public CPdfPage {
public:
    JNIPage() = default;

    // Keeps a weak reference to the Java page and finds its onWarning; -999 when either cannot
    // be had (every problem then stops the rendering).
    int Attach(JNIEnv* env, jobject page);

    // Java's answer; false, with a thrown exception left pending, when Java cannot answer.
    bool OnWarning(int nStatus) override;

private:
    ~JNIPage() override = default;

    CJavaCallback m_callback;
    jmethodID m_onWarning = nullptr;
};

#endif

#ifndef VELLUM_JNI_PDFPROGRESSLISTENERIMPL_H
#define VELLUM_JNI_PDFPROGRESSLISTENERIMPL_H

#include "core/PdfProgressListener.h"
#include "jni/JavaCallback.h"

#include <jni.h>

// The engine's progress listener over a Java PDFProgressListener, owned by that object.
class CPdfProgressListenerImpl : public CPdfProgressListener {
public:
    // 0, or -999 when the Java object or one of its four methods cannot be had.
    int Attach(JNIEnv* env, jobject listener);

    // The 32-bit values reach Java zero-extended; Java's values come back as their low 32 bits.
    void SetProgressMax(uint32_t nMax) override;
    void SetProgress(uint32_t nProgress) override;
    uint32_t GetProgressMax() override;
    uint32_t GetProgress() override;

private:
    CJavaCallback m_java;
    jmethodID m_setMax = nullptr;
    jmethodID m_set = nullptr;
    jmethodID m_getMax = nullptr;
    jmethodID m_get = nullptr;
};

#endif

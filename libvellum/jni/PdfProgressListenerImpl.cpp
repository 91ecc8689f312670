/*
 * Relays progress between the engine and a Java listener: Attach binds the object and finds its
 * four methods, and each override then makes one Java call through the stored ID.
 */
#include "jni/PdfProgressListenerImpl.h"

#include "com_quiverdocs_pdf_PDFProgressListener.h"

#include "core/PdfErrors.h"
#include "jni/JniPeerInit.h"

int CPdfProgressListenerImpl::Attach(JNIEnv* env, jobject listener)
{
    int status = m_java.Attach(env, listener);
    if (status != PDF_OK)
        return status;
    // The signatures use J, Java's long, so they must match the jlong casts and CallLong below.
    const SJavaMethod methods[] = {
        {&m_setMax, "setProgressMax", "(J)V"},
        {&m_set, "setProgress", "(J)V"},
        {&m_getMax, "getProgressMax", "()J"},
        {&m_get, "getProgress", "()J"},
    };
    return FindJavaMethods(env, listener, methods, sizeof methods / sizeof methods[0]);
}

void CPdfProgressListenerImpl::SetProgressMax(uint32_t nMax)
{
    // Widening from unsigned keeps large values positive: 3000000000 arrives as itself, where a
    // jint would turn negative.
    m_java.CallVoid(m_setMax, static_cast<jlong>(nMax));
}

void CPdfProgressListenerImpl::SetProgress(uint32_t nProgress)
{
    m_java.CallVoid(m_set, static_cast<jlong>(nProgress));
}

uint32_t CPdfProgressListenerImpl::GetProgressMax()
{
    // The 0 is the fallback result; a Java value of 4294967297 is cut to 1.
    return static_cast<uint32_t>(m_java.CallLong(m_getMax, 0));
}

uint32_t CPdfProgressListenerImpl::GetProgress()
{
    return static_cast<uint32_t>(m_java.CallLong(m_get, 0));
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFProgressListener_init(JNIEnv* env, jobject self)
{
    return InitJavaPeer<CPdfProgressListenerImpl>(env, self);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFProgressListener_destroy(JNIEnv* env, jobject self)
{
    DestroyJavaPeer<CPdfProgressListenerImpl>(env, self);
}

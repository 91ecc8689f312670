/*
 * Passes the engine's cancel requests and queries on to a Java object, through method IDs that
 * Attach looks up once and the later calls reuse.
 */
#include "jni/PdfCancellationSignalImpl.h"

#include "com_quiverdocs_pdf_PDFCancellationSignal.h"

#include "core/PdfErrors.h"
#include "jni/JniPeerInit.h"

int CPdfCancellationSignalImpl::Attach(JNIEnv* env, jobject signal)
{
    // The object is attached before its methods are looked up, and a failure ends the setup there.
    int status = m_java.Attach(env, signal);
    if (status != PDF_OK)
        return status;
    const SJavaMethod methods[] = {
        {&m_cancel, "cancel", "()V"},
        {&m_isCancelled, "isCancelled", "()Z"},
    };
    return FindJavaMethods(env, signal, methods, sizeof methods / sizeof methods[0]);
}

void CPdfCancellationSignalImpl::Cancel()
{
    m_java.CallVoid(m_cancel);
}

int CPdfCancellationSignalImpl::IsCancelled()
{
    // JNI_TRUE is the answer used when the call yields none, which reads as cancelled.
    return m_java.CallBoolean(m_isCancelled, JNI_TRUE) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFCancellationSignal_init(JNIEnv* env, jobject self)
{
    return InitJavaPeer<CPdfCancellationSignalImpl>(env, self);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFCancellationSignal_destroy(JNIEnv* env, jobject self)
{
    DestroyJavaPeer<CPdfCancellationSignalImpl>(env, self);
}

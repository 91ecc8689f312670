/*
 * Sends the engine's time-stamp requests through a Java object. RequestTimeStamp converts address
 * and request to Java objects and passes the response vector as a handle; Java fills it through
 * setTsResult before its method returns. The Java method must therefore have finished its exchange
 * by the time it returns. init makes the object the process-wide server, and destroy withdraws it
 * before deletion.
 */
#include "jni/signatures/PdfTimeStampServerImpl.h"

#include "com_quiverdocs_pdf_signatures_PDFTimeStampServerImpl.h"

#include "jni/JniLocalRef.h"
#include "jni/signatures/JavaResultScope.h"

int CPdfTimeStampServerImpl::Attach(JNIEnv* env, jobject server)
{
    // The signature lists address, request bytes, response handle and cancellation signal,
    // matching the CallInt below.
    const SJavaMethod methods[] = {
        {&m_request, "requestTimeStamp", "(Ljava/lang/String;[BJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
    };
    return m_java.Attach(env, server, methods, sizeof methods / sizeof methods[0]);
}

int CPdfTimeStampServerImpl::RequestTimeStamp(const CPdfStringT<unsigned short>& address,
                                              const CPdfByteVector& request, CPdfByteVector& response,
                                              CPdfCancellationSignal* pCancel)
{
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    CLocalRef url(env, NewCallbackString(env, address));
    CLocalRef bytes(env, NewCallbackBytes(env, request.Data(), request.Size()));
    if (!url.Get() || !bytes.Get())
        return PDF_ERR_NO_MEMORY;
    CLocalRef signal(env, NewJavaSignal(env, pCancel));
    CJavaResultScope scope(&response, PDF_JAVA_RESULT_BYTES);
    if (!scope.IsOpen())
        return PDF_ERR_INVALID;
    // Cleared so that bytes left from an earlier request cannot be taken for this response.
    response.Clear();
    int status = m_java.CallInt(env, m_request, "requestTimeStamp", url.Get(), bytes.Get(), HandleToJava(&response),
                                signal.Get());
    // PDF_OK with 0 bytes turns into PDF_ERR_TIMESTAMP; other failures keep the status Java gave.
    return status == PDF_OK && response.Size() == 0 ? PDF_ERR_TIMESTAMP : status;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStampServerImpl_init(JNIEnv* env, jobject self)
{
    CPdfTimeStampServerImpl* pServer = nullptr;
    int status = StoreJavaPeer(env, self, &pServer);
    if (status == PDF_OK)
        status = pServer->Attach(env, self);
    // Only a server whose Java method was found is installed; after a failed Attach the current
    // one stays.
    if (status == PDF_OK)
        SetTimeStampServer(pServer);
    return status;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStampServerImpl_destroy(JNIEnv* env, jobject self)
{
    // Uninstalled before it goes, and only while it is the installed server: a newer one stays.
    ClearTimeStampServerOf(GetHandle<CPdfTimeStampServerImpl>(env, self));
    DestroyJavaPeer<CPdfTimeStampServerImpl>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStampServerImpl_setTsResult(JNIEnv* env, jobject,
                                                                                             jbyteArray der,
                                                                                             jlong vector)
{
    // During a request this is the response vector of RequestTimeStamp, so the copy is what its
    // final size test sees.
    CPdfByteVector* pOut = JavaResult<CPdfByteVector>(vector, PDF_JAVA_RESULT_BYTES);
    return pOut ? CopyJavaBytes(env, der, *pOut) : PDF_ERR_INVALID;
}

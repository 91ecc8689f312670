/*
 * Lets the engine look up certificates and revocation lists through a Java object. A lookup passes
 * engine objects to Java as longs, and Java answers by calling back into the native functions at
 * the end, which fill those objects before the Java method returns its status. CJavaResultScope
 * brackets such a call, and the callbacks turn the longs back with JavaResult, using the same kind
 * constant as the scope. init attaches the Java methods and installs the store process-wide;
 * destroy takes it out again before deleting it.
 */
#include "jni/signatures/PdfCertificateStoreImpl.h"

#include "com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl.h"

#include "core/PdfTrace.h"
#include "jni/JniLocalRef.h"
#include "jni/signatures/JavaResultScope.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfSignatureValue.h"

int CPdfCertificateStoreImpl::Attach(JNIEnv* env, jobject store)
{
    // The signature strings must agree with the CallInt calls below: for the first method two
    // handles (J), the cancellation signal and an int result, in that order.
    const SJavaMethod methods[] = {
        {&m_find, "findCertificateBySubject", "(JJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
        {&m_getCrl, "getCRLByUri", "(Ljava/lang/String;JLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
    };
    return m_java.Attach(env, store, methods, sizeof methods / sizeof methods[0]);
}

namespace {

// A certificate Java loaded (its fields all read) for the name asked for.
bool IsAnswerFor(const CPdfCertificateImpl& candidate, const CPdfCertificateName& name)
{
    return candidate.GetX509() && candidate.GetDataHash().Size() > 0 && candidate.IsSubject(name);
}

}  // namespace

int CPdfCertificateStoreImpl::FindBySubject(const CPdfCertificateName& name, CPdfCertificate* pCertificate,
                                            CPdfCancellationSignal* pCancel)
{
    JNIEnv* env = m_java.Env();
    if (!env || !pCertificate)
        return PDF_ERR_INVALID;
    // Java fills a candidate of its own; the engine's certificate gets only a fitting answer.
    CPdfCertificateImpl* pCandidate = CreateCertificate();
    if (!pCandidate)
        return PDF_ERR_NO_MEMORY;
    // Scope, handle and callbacks all work with the base type: setCert and matchSubject ask for a
    // CPdfCertificate, so the address registered has to be that of the base part.
    CPdfCertificate* pAsked = pCandidate;
    // This value stands when a scope does not open, in which case Java is not called at all.
    int status = PDF_ERR_INVALID;
    {
        // The scopes cover just the Java call, because setCert and matchSubject run inside it and
        // need both objects. The block ends before the candidate is read and released, so neither
        // scope outlives what it points to.
        CJavaResultScope nameScope(&name, PDF_JAVA_RESULT_NAME);
        CJavaResultScope certScope(pAsked, PDF_JAVA_RESULT_CERTIFICATE);
        CLocalRef signal(env, NewJavaSignal(env, pCancel));
        if (nameScope.IsOpen() && certScope.IsOpen())
            status = m_java.CallInt(env, m_find, "findCertificateBySubject", HandleToJava(&name),
                                    HandleToJava(pAsked), signal.Get());
    }
    // When Java reports PDF_OK but the candidate does not fit, the status stays PDF_OK and
    // pCertificate is left as it was.
    if (status == PDF_OK && IsAnswerFor(*pCandidate, name)) {
        CPdfByteVector der;
        // The answer moves over as DER and is parsed again, so the engine's certificate shares
        // nothing with the candidate, which is released below.
        status = pCandidate->GetEncoded(der);
        if (status == PDF_OK)
            status = pCertificate->Load(der.Data(), static_cast<int>(der.Size()));
        // The encoding does not carry the trust mark that the callbacks set on the candidate, so
        // it is copied separately.
        if (status == PDF_OK)
            pCertificate->SetTrusted(pCandidate->IsTrusted());
    }
    pCandidate->Release();
    return status;
}

int CPdfCertificateStoreImpl::GetCRLByUri(const CPdfStringT<unsigned short>& uri, CPdfByteVector& der,
                                          CPdfCancellationSignal* pCancel)
{
    PdfTrace("Start reading CRL by URI\n");
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    CLocalRef text(env, NewCallbackString(env, uri));
    if (!text.Get())
        return PDF_ERR_NO_MEMORY;
    CLocalRef signal(env, NewJavaSignal(env, pCancel));
    CJavaResultScope scope(&der, PDF_JAVA_RESULT_BYTES);
    if (!scope.IsOpen())
        return PDF_ERR_INVALID;
    // Emptied before the call so that the size test at the end counts only what setCRL delivered;
    // old bytes would pass for an answer.
    der.Clear();
    int status = m_java.CallInt(env, m_getCrl, "getCRLByUri", text.Get(), HandleToJava(&der), signal.Get());
    PdfTrace("End reading CRL by URI\n");
    // PDF_OK with 0 bytes becomes PDF_ERR_NOT_FOUND, PDF_OK with 700 bytes stays PDF_OK, and a
    // failure status from Java passes through unchanged.
    return status == PDF_OK && der.Size() == 0 ? PDF_ERR_NOT_FOUND : status;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_init(JNIEnv* env, jobject self)
{
    CPdfCertificateStoreImpl* pStore = nullptr;
    int status = StoreJavaPeer(env, self, &pStore);
    if (status == PDF_OK)
        status = pStore->Attach(env, self);
    if (status != PDF_OK)
        return status;
    InitCryptoDigests();
    // Installed last: a failed Attach has returned by now, so the engine does not get a store
    // whose Java methods were not found.
    InitCertificateStore(pStore);
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_destroy(JNIEnv* env, jobject self)
{
    // Without a store there is nothing to uninstall, and the shared crypto state is left alone.
    CPdfCertificateStoreImpl* pStore = GetHandle<CPdfCertificateStoreImpl>(env, self);
    if (!pStore)
        return;
    // Uninstalled before it goes, and only while it is the installed store: a newer one stays.
    if (CleanupCertificateStoreOf(pStore))
        CleanupCrypto();
    DestroyJavaPeer<CPdfCertificateStoreImpl>(env, self);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_matchSubject(JNIEnv*, jobject,
                                                                                                   jlong name,
                                                                                                   jlong certificate)
{
    const CPdfCertificateName* pName = JavaResult<const CPdfCertificateName>(name, PDF_JAVA_RESULT_NAME);
    CPdfCertificate* pCert = JavaResult<CPdfCertificate>(certificate, PDF_JAVA_RESULT_CERTIFICATE);
    if (!pName || !pCert || !pCert->IsSubject(*pName))
        return JNI_FALSE;
    // A match also marks the certificate as trusted, and FindBySubject later carries that mark
    // over to the engine's certificate.
    pCert->SetTrusted(true);
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_matchSubject2(JNIEnv* env, jobject,
                                                                                                jlong name,
                                                                                                jbyteArray der)
{
    const CPdfCertificateName* pName = JavaResult<const CPdfCertificateName>(name, PDF_JAVA_RESULT_NAME);
    if (!pName || !der)
        return PDF_ERR_INVALID;
    CPdfByteVector bytes;
    int status = CopyJavaBytes(env, der, bytes);
    // Works on the encoded bytes, so no certificate handle is needed; if the copy fails, its
    // status is returned in place of the comparison's answer.
    return status == PDF_OK ? pName->CompareDer(bytes.Data(), static_cast<int>(bytes.Size())) : status;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_setCert(JNIEnv* env, jobject,
                                                                                          jbyteArray der,
                                                                                          jlong certificate)
{
    CPdfCertificate* pCert = JavaResult<CPdfCertificate>(certificate, PDF_JAVA_RESULT_CERTIFICATE);
    if (!pCert || !der)
        return PDF_ERR_INVALID;
    CPdfByteVector bytes;
    int status = CopyJavaBytes(env, der, bytes);
    if (status == PDF_OK)
        status = pCert->Load(bytes.Data(), static_cast<int>(bytes.Size()));
    // Only a certificate that loaded becomes a trust anchor.
    if (status == PDF_OK)
        pCert->SetTrusted(true);
    return status;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateStoreImpl_setCRL(JNIEnv* env, jobject,
                                                                                         jbyteArray der, jlong vector)
{
    // GetCRLByUri passes its own output vector as this handle, so the bytes land directly in the
    // caller's der.
    CPdfByteVector* pOut = JavaResult<CPdfByteVector>(vector, PDF_JAVA_RESULT_BYTES);
    return pOut ? CopyJavaBytes(env, der, *pOut) : PDF_ERR_INVALID;
}

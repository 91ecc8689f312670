#ifndef VELLUM_JNI_SIGNATURES_PDFCERTIFICATESTOREIMPL_H
#define VELLUM_JNI_SIGNATURES_PDFCERTIFICATESTOREIMPL_H

#include "jni/signatures/JavaService.h"
#include "signatures/PdfCertificateStore.h"

// The engine's certificate store over a Java PDFCertificateStoreImpl, which owns it; installed
// as the process-wide store while it lives.
class CPdfCertificateStoreImpl : public CPdfCertificateStore {
public:
    int Attach(JNIEnv* env, jobject store);

    // Java's certificate counts only when it loaded and its subject is the name asked for.
    int FindBySubject(const CPdfCertificateName& name, CPdfCertificate* pCertificate,
                      CPdfCancellationSignal* pCancel) override;
    // A success without bytes is no CRL (-998).
    int GetCRLByUri(const CPdfStringT<unsigned short>& uri, CPdfByteVector& der,
                    CPdfCancellationSignal* pCancel) override;
    ~CPdfCertificateStoreImpl() override = default;

private:
    CJavaService m_java;
    jmethodID m_find = nullptr;
    jmethodID m_getCrl = nullptr;
};

#endif

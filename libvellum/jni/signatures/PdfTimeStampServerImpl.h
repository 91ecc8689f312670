#ifndef VELLUM_JNI_SIGNATURES_PDFTIMESTAMPSERVERIMPL_H
#define VELLUM_JNI_SIGNATURES_PDFTIMESTAMPSERVERIMPL_H

#include "jni/signatures/JavaService.h"
#include "signatures/PdfTimeStamp.h"

// The engine's time-stamp server over a Java PDFTimeStampServerImpl, which owns it; installed
// as the process-wide server while it lives.
class CPdfTimeStampServerImpl : public CPdfTimeStampServer {
public:
    int Attach(JNIEnv* env, jobject server);

    // A success without a response is a failed request (-985).
    int RequestTimeStamp(const CPdfStringT<unsigned short>& address, const CPdfByteVector& request,
                         CPdfByteVector& response, CPdfCancellationSignal* pCancel) override;
    ~CPdfTimeStampServerImpl() override = default;

private:
    CJavaService m_java;
    jmethodID m_request = nullptr;
};

#endif

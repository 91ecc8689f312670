#include "com_quiverdocs_pdf_signatures_PDFTimeStamp.h"

#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfTimeStamp.h"

// A peer holds one reference of its time stamp from init until destroy.

namespace {

CPdfTimeStamp* Stamp(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfTimeStamp>(env, self);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_init(JNIEnv* env, jobject self, jlong handle)
{
    return InitSharedPeer<CPdfTimeStamp>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfTimeStamp>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getStatusNative(JNIEnv* env, jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? pStamp->GetStatus() : 0;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSignerName(JNIEnv* env, jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? TextToJava(env, pStamp->GetSignerName()) : nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningTimeNative(JNIEnv* env,
                                                                                              jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? DateToJava(env, pStamp->GetSigningTime()) : nullptr;
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningTimeAccuracy(JNIEnv* env,
                                                                                              jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? static_cast<jlong>(pStamp->GetSigningTimeAccuracy()) : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getMessageImprintAlgorithmNative(JNIEnv* env,
                                                                                                       jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? pStamp->GetMessageImprintAlgorithm() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningDigestAlgorithmNative(JNIEnv* env,
                                                                                                      jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? pStamp->GetSigningDigestAlgorithm() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningEncryptAlgorithmNative(JNIEnv* env,
                                                                                                       jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? pStamp->GetSigningEncryptAlgorithm() : 0;
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getTimeStampCertificateNative(JNIEnv* env,
                                                                                                     jobject self)
{
    const CPdfTimeStamp* pStamp = Stamp(env, self);
    return pStamp ? HandleToJava(static_cast<CPdfCertificate*>(pStamp->GetTimeStampCertificate())) : 0;
}

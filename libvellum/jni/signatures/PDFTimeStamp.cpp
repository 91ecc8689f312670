/*
 * Gives a Java peer object read access to an engine time stamp. A getter resolves the peer's
 * handle through Stamp and passes it to GetFrom, which runs the lambda on a const view of the time
 * stamp or, when the peer has none, returns the zero value of the lambda's result type. Names and
 * dates become Java strings inside the lambda, while the certificate leaves as a plain handle.
 * Getters give real values only between a successful init and destroy.
 */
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
    // The reference is taken after the handle has been stored, so an init that fails leaves
    // nothing for destroy to give back.
    return InitSharedPeer<CPdfTimeStamp>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfTimeStamp>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getStatusNative(JNIEnv* env, jobject self)
{
    return GetFrom(Stamp(env, self), [](auto p) { return p->GetStatus(); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSignerName(JNIEnv* env, jobject self)
{
    // A null result with a pending PDFError means the string could not be made; a null without one
    // means the peer has no time stamp.
    return GetFrom(Stamp(env, self), [&](auto p) { return TextToJava(env, p->GetSignerName()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningTimeNative(JNIEnv* env,
                                                                                              jobject self)
{
    return GetFrom(Stamp(env, self), [&](auto p) { return DateToJava(env, p->GetSigningTime()); });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningTimeAccuracy(JNIEnv* env,
                                                                                              jobject self)
{
    // The cast also fixes the lambda's result type, and with it the type of the 0 that GetFrom
    // returns for a peer without a time stamp.
    return GetFrom(Stamp(env, self), [](auto p) { return static_cast<jlong>(p->GetSigningTimeAccuracy()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getMessageImprintAlgorithmNative(JNIEnv* env,
                                                                                                       jobject self)
{
    return GetFrom(Stamp(env, self), [](auto p) { return p->GetMessageImprintAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningDigestAlgorithmNative(JNIEnv* env,
                                                                                                      jobject self)
{
    return GetFrom(Stamp(env, self), [](auto p) { return p->GetSigningDigestAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getSigningEncryptAlgorithmNative(JNIEnv* env,
                                                                                                       jobject self)
{
    return GetFrom(Stamp(env, self), [](auto p) { return p->GetSigningEncryptAlgorithm(); });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFTimeStamp_getTimeStampCertificateNative(JNIEnv* env,
                                                                                                     jobject self)
{
    return GetFrom(Stamp(env, self), [](auto p) {
        // The cast decides which type's address goes into the handle, so whoever turns the number
        // back must use CPdfCertificate as well.
        return HandleToJava(static_cast<CPdfCertificate*>(p->GetTimeStampCertificate()));
    });
}

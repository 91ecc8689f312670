/*
 * Gives a Java signature object read access to its engine signature. An instance call turns the
 * peer's handle into a CPdfSignature, then reads it directly or goes one step further, to its
 * value object, its change detector or its list of references. Results return as plain numbers,
 * strings, byte arrays, addresses held in longs, or newly built Java objects. The instance getters
 * depend on init having stored a handle, while the getSupported natives are static and work
 * without a peer.
 */
#include "com_quiverdocs_pdf_signatures_PDFSignature.h"

#include "annotations/PdfSignatureFormField.h"
#include "jni/JniErrors.h"
#include "jni/JniLocalRef.h"
#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureReference.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

// A peer holds one reference of its signature from init until destroy. The natives only read:
// verification runs through the document.

namespace {

CPdfSignature* Signature(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfSignature>(env, self);
}

// The value object; null without a peer or for an unsigned field.
CPdfSignatureValue* Value(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return p->GetValue(); });
}

// Maps the engine's reference type to a Java class name in the slash form that JNI class lookup
// takes. The names are resolved at run time, so moving or renaming a Java class breaks this
// without a compile error.
const char* ReferenceClass(int nType)
{
    switch (nType) {
    case PDF_REFERENCE_DOCMDP:
        return "com/quiverdocs/pdf/signatures/PDFDocMDPSignatureReference";
    case PDF_REFERENCE_FIELDMDP:
        return "com/quiverdocs/pdf/signatures/PDFFieldMDPSignatureReference";
    case PDF_REFERENCE_UR:
        return "com/quiverdocs/pdf/signatures/PDFURSignatureReference";
    // A type with no subclass of its own still gets the base class, so getSigRef can hand it out
    // as a general reference.
    default:
        return "com/quiverdocs/pdf/signatures/PDFSignatureReference";
    }
}

// Copies the result into a Java object made of three ints and a String. The constructor is given
// no handle, so the Java object does not depend on the engine result afterwards.
jobject NewMDResult(JNIEnv* env, const CPdfMDResult& result)
{
    CLocalRef cls(env, env->FindClass("com/quiverdocs/pdf/signatures/PDFMDResult"));
    // The descriptor must agree with the argument list of NewObject below: status, code and new
    // page as ints, then the field name. NewObject is variadic, so the compiler does not notice
    // when the two drift apart.
    jmethodID init = cls.Get() ? env->GetMethodID(static_cast<jclass>(cls.Get()), "<init>", "(IIILjava/lang/String;)V")
                               : nullptr;
    if (!init) {
        // A failed class or constructor lookup leaves a Java exception pending. It is dropped
        // here, so the caller sees only null.
        env->ExceptionClear();
        return nullptr;
    }
    CLocalRef name(env, TextToJava(env, result.GetFieldName()));
    // Nothing is cleared on this path, so an exception raised while the String was made reaches
    // the Java caller.
    if (!name.Get())
        return nullptr;
    jobject made = env->NewObject(static_cast<jclass>(cls.Get()), init, result.GetStatus(), result.GetCode(),
                                  result.GetNewPage(), name.Get());
    // An exception already pending, for example one thrown by the constructor, is kept. The memory
    // error is raised only when nothing else would explain the null.
    if (!made && !env->ExceptionCheck())
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
    return made;
}

}  // namespace

// A long carries no type, so the caller must pass the address of a CPdfSignature. The template
// argument here has to stay the same as the one in destroy and in Signature().
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_init(JNIEnv* env, jobject self, jlong handle)
{
    return InitSharedPeer<CPdfSignature>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfSignature>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSupportedSigTypesNative(JNIEnv*, jclass)
{
    return GetSupportedSigTypes();
}

// The type goes to the engine unchanged; no range check is made on this side.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSupportedFiltersNative(JNIEnv*, jclass,
                                                                                                jint type)
{
    return GetSupportedFilters(type);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSupportedSubFiltersNative(JNIEnv*, jclass,
                                                                                                   jint type)
{
    return GetSupportedSubFilters(type);
}

// The digest and encryption queries are keyed by subfilter, unlike the filter and subfilter
// queries above, which are keyed by signature type.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSupportedDigestAlgorithmsNative(
    JNIEnv*, jclass, jint subFilter)
{
    return GetSupportedDigestAlgorithms(subFilter);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSupportedEncryptAlgorithmsNative(
    JNIEnv*, jclass, jint subFilter)
{
    return GetSupportedEncryptAlgorithms(subFilter);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getTypeNative(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return p->GetType(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getStatusNative(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return p->GetStatus(); });
}

// This is the status kept on the signature itself. The Java getMDStatusNative below reads the
// detector's status instead, although the engine getter used here is the one called GetMDStatus.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getModStatusNative(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return p->GetMDStatus(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getMDStatusNative(JNIEnv* env, jobject self)
{
    const CPdfSignature* pSignature = Signature(env, self);
    // Written out instead of going through GetFrom, because the answer without a peer is a named
    // constant.
    return pSignature ? pSignature->GetDetector().GetStatus() : PDF_MD_NO_CHANGE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningStatusNative(JNIEnv* env,
                                                                                             jobject self)
{
    // Signing details live on the value object, so an unsigned field takes the same path as a
    // missing peer and gives 0.
    const CPdfSignatureValue* pValue = Value(env, self);
    return pValue ? pValue->GetStatus() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getContentDigestAlgorithmNative(JNIEnv* env,
                                                                                                      jobject self)
{
    return GetFrom(Value(env, self), [](auto p) { return p->GetContentDigestAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningDigestAlgorithmNative(JNIEnv* env,
                                                                                                      jobject self)
{
    return GetFrom(Value(env, self), [](auto p) { return p->GetSigningDigestAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningEncryptAlgorithmNative(JNIEnv* env,
                                                                                                       jobject self)
{
    return GetFrom(Value(env, self), [](auto p) { return p->GetSigningEncryptAlgorithm(); });
}

// The field clears its back link when it goes, so a field that is gone gives 0.
JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getParentFormFieldNative(JNIEnv* env,
                                                                                                jobject self)
{
    // The pointer is cast to the form field base before it becomes a long. Whoever reads the long
    // must turn it back into that same type, and a base part need not start at the address of the
    // whole object.
    return GetFrom(Signature(env, self), [](auto p) {
        return HandleToJava(static_cast<CPdfFormField*>(p->GetField()));
    });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningCertificateNative(JNIEnv* env,
                                                                                                   jobject self)
{
    // No reference is taken for the caller here, so the long is good only while something else
    // keeps the certificate alive.
    return GetFrom(Value(env, self), [](auto p) {
        return HandleToJava(static_cast<CPdfCertificate*>(p->GetSignerCertificate()));
    });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningTimeStampNative(JNIEnv* env,
                                                                                                 jobject self)
{
    return GetFrom(Value(env, self), [](auto p) { return HandleToJava(p->GetTimeStamp()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSignerName(JNIEnv* env, jobject self)
{
    // The name is asked of the signature, not of the signer certificate, so it needs no value
    // object.
    return GetFrom(Signature(env, self), [&](auto p) { return TextToJava(env, p->GetSignerName()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSignerContactInfo(JNIEnv* env,
                                                                                              jobject self)
{
    return GetFrom(Signature(env, self), [&](auto p) { return TextToJava(env, p->GetContactInfo()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningLocation(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [&](auto p) { return TextToJava(env, p->GetLocation()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningReason(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [&](auto p) { return TextToJava(env, p->GetReason()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigningTimeNative(JNIEnv* env,
                                                                                              jobject self)
{
    return GetFrom(Signature(env, self), [&](auto p) { return DateToJava(env, p->GetSigningTime()); });
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSignatureDataHash(JNIEnv* env,
                                                                                                 jobject self)
{
    // The bytes are copied into a new Java array, so changes made there do not reach the engine's
    // hash.
    return GetFrom(Value(env, self), [&](auto p) {
        return BytesToJava(env, p->GetHash().Data(), p->GetHash().Size());
    });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSignedContentSize(JNIEnv* env, jobject self)
{
    // A jlong holds sizes above 2147483647, which would not fit in a jint.
    return GetFrom(Signature(env, self), [](auto p) { return static_cast<jlong>(p->GetSignedSize()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getNumMDResults(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return static_cast<jint>(p->GetDetector().GetResultCount()); });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getMDResult(JNIEnv* env, jobject self,
                                                                                     jint index)
{
    const CPdfSignature* pSignature = Signature(env, self);
    // Valid indexes run from 0 to the count less one: with 3 results, 2 is accepted, while 3 and
    // -1 give null without an exception. The sign is tested before the cast, which would turn -1
    // into 4294967295.
    if (!pSignature || index < 0 || static_cast<unsigned>(index) >= pSignature->GetDetector().GetResultCount())
        return nullptr;
    const CPdfMDResult* pResult = pSignature->GetDetector().GetResult(static_cast<unsigned>(index));
    return pResult ? NewMDResult(env, *pResult) : nullptr;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getNumSigRefs(JNIEnv* env, jobject self)
{
    return GetFrom(Signature(env, self), [](auto p) { return static_cast<jint>(p->GetReferenceCount()); });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignature_getSigRef(JNIEnv* env, jobject self,
                                                                                   jint index)
{
    const CPdfSignature* pSignature = Signature(env, self);
    // The same index rule as in getMDResult, measured against getNumSigRefs.
    if (!pSignature || index < 0 || static_cast<unsigned>(index) >= pSignature->GetReferenceCount())
        return nullptr;
    const CPdfSignatureReference* pReference = pSignature->GetReference(static_cast<unsigned>(index));
    // The null test has to come first, since choosing the class already reads the reference.
    // Choosing by type gives the Java object the subclass whose natives accept that kind.
    return pReference ? NewHandleObject(env, ReferenceClass(pReference->GetType()), pReference) : nullptr;
}

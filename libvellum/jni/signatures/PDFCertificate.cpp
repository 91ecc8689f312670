/*
 * Lets a Java certificate object read the native certificate behind it. Each getter fetches the
 * certificate anew through the peer's handle, and nothing is kept between calls. Simple properties
 * go through GetFrom with a lambda that reads and converts one value, while engine calls that
 * report a status are written out and turn an error into a Java exception. Related certificates
 * and single extensions cross as bare addresses, but an extension taken by index comes back as a
 * Java object.
 */
#include "com_quiverdocs_pdf_signatures_PDFCertificate.h"

#include "jni/JniErrors.h"
#include "jni/signatures/CertificateViews.h"
#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfCertificate.h"

// A peer holds one reference of its certificate from init until destroy.

namespace {

// The pointer is borrowed: no reference is added, so it is good only while the peer holds its own.
// It is null for an empty peer, which callers have to allow for.
CPdfCertificate* Cert(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfCertificate>(env, self);
}

// Serves both name getters. A certificate without a usable name gives an empty string; null means
// an empty peer or comes with an exception.
jstring DisplayName(JNIEnv* env, jobject self, bool bIssuer)
{
    const CPdfCertificate* pCert = Cert(env, self);
    if (!pCert)
        return nullptr;
    CPdfStringBuffer text;
    int status = CertificateDisplayName(*pCert, bIssuer, text);
    if (status != PDF_OK) {
        // In JNI a throw only marks the exception as pending and the native code runs on, so the
        // function must return at once. Java sees the exception, not the null.
        ThrowPDFError(env, status);
        return nullptr;
    }
    return TextToJava(env, text);
}

jbyteArray VectorToJava(JNIEnv* env, const CPdfByteVector& bytes)
{
    // The size goes along with the data, so zero bytes inside a value do not end it early.
    return BytesToJava(env, bytes.Data(), bytes.Size());
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_init(JNIEnv* env, jobject self, jlong handle)
{
    // The handle is a certificate's address as a long, the form in which getIssuerCertNative gives
    // one out.
    return InitSharedPeer<CPdfCertificate>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfCertificate>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getVersion(JNIEnv* env, jobject self)
{
    // The lambda uses its pointer unchecked and relies on GetFrom not to run it for an empty peer.
    // The getters below that use GetFrom rest on the same rule.
    return GetFrom(Cert(env, self), [](auto p) { return p->GetVersion(); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSubject(JNIEnv* env, jobject self)
{
    // The text is converted inside the lambda, while the certificate is at hand. Capturing env by
    // reference is fine because the lambda is used only during this call.
    return GetFrom(Cert(env, self), [&](auto p) { return TextToJava(env, p->GetSubject()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getIssuer(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return TextToJava(env, p->GetIssuer()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSubjectName(JNIEnv* env, jobject self)
{
    return DisplayName(env, self, false);
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getIssuerName(JNIEnv* env, jobject self)
{
    return DisplayName(env, self, true);
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSerialNumber(JNIEnv* env, jobject self)
{
    // Raw bytes rather than a number: an X.509 serial number may take 20 bytes, and a jlong holds
    // 8.
    return GetFrom(Cert(env, self), [&](auto p) { return VectorToJava(env, p->GetSerialNumber()); });
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSubjectUID(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return VectorToJava(env, p->GetSubjectUID()); });
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getIssuerUID(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return VectorToJava(env, p->GetIssuerUID()); });
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getCertificateData(JNIEnv* env, jobject self)
{
    CPdfCertificate* pCert = Cert(env, self);
    if (!pCert)
        return nullptr;
    // The encoding is written to a local vector that is gone when the native returns, so Java must
    // get a copy in an array of its own.
    CPdfByteVector der;
    int status = pCert->GetEncoded(der);
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return nullptr;
    }
    return VectorToJava(env, der);
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getCertificateDataHash(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return VectorToJava(env, p->GetDataHash()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getValidFromNative(JNIEnv* env, jobject self)
{
    // Dates cross as text, here and in the other date getters.
    return GetFrom(Cert(env, self), [&](auto p) { return DateToJava(env, p->GetValidFrom()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getValidToNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return DateToJava(env, p->GetValidTo()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getValidationTimeNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return DateToJava(env, p->GetValidationTime()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getValidationTimeStampNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [&](auto p) { return DateToJava(env, p->GetValidationTimeStamp()); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getChainExpirationTimeNative(JNIEnv* env, jobject self)
{
    const CPdfCertificate* pCert = Cert(env, self);
    if (!pCert)
        return nullptr;
    CPdfDateTime date;
    // Unlike the dates above, this one comes through an output parameter with a status, so it can
    // fail. An error throws instead of passing for a date that is not set.
    int status = pCert->GetChainExpirationTime(date);
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return nullptr;
    }
    return DateToJava(env, date);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSigningDigestAlgorithmNative(JNIEnv* env, jobject self)
{
    // No mapping is done here or in the other algorithm and status getters: the engine's own
    // numbers reach Java, so renumbering them changes what Java sees.
    return GetFrom(Cert(env, self), [](auto p) { return p->GetSigningDigestAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getSigningEncryptAlgorithmNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return p->GetSigningEncryptAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getPublicKeyAlgorithmNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return p->GetPublicKeyAlgorithm(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getPublicKeySize(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return p->GetPublicKeySize(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getStatusNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return p->GetStatus(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getChainStatusNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return p->GetChainStatus(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_isLTVEnabled(JNIEnv* env, jobject self)
{
    // The cast makes the lambda's result the JNI type instead of a C++ bool.
    return GetFrom(Cert(env, self), [](auto p) { return static_cast<jboolean>(p->IsLTVEnabled()); });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getIssuerCertNative(JNIEnv* env, jobject self)
{
    // No reference is taken here for the long, which keeps nothing alive by itself. A peer made
    // over it takes its own in init, so the issuer must still exist by then.
    return GetFrom(Cert(env, self), [](auto p) { return HandleToJava(p->GetIssuerCert()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getNumExtensions(JNIEnv* env, jobject self)
{
    // Valid indexes for getExtension run from 0 to this count less one.
    return GetFrom(Cert(env, self), [](auto p) { return static_cast<jint>(p->GetExtensions().Size()); });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getExtension(JNIEnv* env, jobject self, jint index)
{
    const CPdfCertificate* pCert = Cert(env, self);
    // An empty peer and an index outside the list both end in null, without an exception.
    const CPdfCertificateExtension* pExtension = pCert ? CertificateExtensionAt(*pCert, index) : nullptr;
    // The class follows the engine object's kind, so a key usage extension becomes a
    // PDFCertificateKeyUsage, whose own native accepts just that kind.
    return pExtension ? NewHandleObject(env, ExtensionClassName(pExtension->GetType()), pExtension) : nullptr;
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getBasicConstraintsNative(JNIEnv* env, jobject self)
{
    // Here the kind is fixed by the getter, so a bare address is enough, where getExtension has to
    // choose a class at run time. As with the issuer, no reference is added for the long.
    return GetFrom(Cert(env, self), [](auto p) { return HandleToJava(p->GetBasicConstraints()); });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getKeyUsageNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return HandleToJava(p->GetKeyUsage()); });
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificate_getExtendedKeyUsageNative(JNIEnv* env, jobject self)
{
    return GetFrom(Cert(env, self), [](auto p) { return HandleToJava(p->GetExtendedKeyUsage()); });
}

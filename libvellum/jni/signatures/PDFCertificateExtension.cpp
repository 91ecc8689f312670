/*
 * Serves four Java classes, a general extension and three special kinds, over one type of native
 * handle. The general natives set up and take down the peer and read what extensions have in
 * common. A subclass native fetches the same handle, narrows it with the matching As function and
 * only then reads its own members. When that gives null, it answers -1, false or null and does not
 * throw.
 */
#include "com_quiverdocs_pdf_signatures_PDFCertificateBasicConstraints.h"
#include "com_quiverdocs_pdf_signatures_PDFCertificateExtendedKeyUsage.h"
#include "com_quiverdocs_pdf_signatures_PDFCertificateExtension.h"
#include "com_quiverdocs_pdf_signatures_PDFCertificateKeyUsage.h"

#include "jni/signatures/CertificateViews.h"
#include "jni/signatures/SignatureJava.h"

// A peer holds one reference of its extension from init until destroy. The subclass natives
// read the members of their kind only when the engine object is of that kind: a subclass can
// be made over any handle.

namespace {

// Handles are kept as the base type for the four classes, so a subclass native must narrow the
// result and not ask GetHandle for the derived type.
CPdfCertificateExtension* Extension(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfCertificateExtension>(env, self);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_init(JNIEnv* env, jobject self, jlong handle)
{
    return InitSharedPeer<CPdfCertificateExtension>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfCertificateExtension>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_getTypeNative(JNIEnv* env, jobject self)
{
    return GetFrom(Extension(env, self), [](auto p) { return p->GetType(); });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_getId(JNIEnv* env, jobject self)
{
    return GetFrom(Extension(env, self), [&](auto p) { return BytesTextToJava(env, p->GetId().CStr()); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_isCritical(JNIEnv* env, jobject self)
{
    const CPdfCertificateExtension* pExtension = Extension(env, self);
    // An empty peer reads as not critical.
    return pExtension && pExtension->IsCritical();
}

JNIEXPORT jbyteArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtension_getValue(JNIEnv* env, jobject self)
{
    return GetFrom(Extension(env, self), [&](auto p) {
        // The value goes over with its length because it is binary and may hold zero bytes, while
        // the id above is read as zero-terminated text.
        return BytesToJava(env, p->GetValue().Data(), p->GetValue().Size());
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateKeyUsage_getKeyUsagesNative(JNIEnv* env, jobject self)
{
    const CPdfCertKeyUsage* pUsage = AsKeyUsage(Extension(env, self));
    // -1 stands for an empty peer or another kind, which leaves 0 free for no usages. It has all
    // its bits set, so a caller that tests single bits must rule it out first.
    return pUsage ? pUsage->GetKeyUsages() : -1;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateBasicConstraints_isCA(JNIEnv* env, jobject self)
{
    const CPdfCertBasicConstraints* pConstraints = AsBasicConstraints(Extension(env, self));
    // False can also mean that the extension is no basic constraints at all.
    return pConstraints && pConstraints->IsCA();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateBasicConstraints_getPathLen(JNIEnv* env, jobject self)
{
    const CPdfCertBasicConstraints* pConstraints = AsBasicConstraints(Extension(env, self));
    // A path length of 0 is a real limit in X.509, so a missing extension cannot be reported as 0.
    return pConstraints ? pConstraints->GetPathLen() : -1;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtendedKeyUsage_getXKeyUsagesNative(JNIEnv* env, jobject self)
{
    const CPdfCertXKeyUsage* pUsage = AsExtendedKeyUsage(Extension(env, self));
    return pUsage ? pUsage->GetXKeyUsages() : -1;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtendedKeyUsage_getNumUnknownXKeyUsages(JNIEnv* env, jobject self)
{
    const CPdfCertXKeyUsage* pUsage = AsExtendedKeyUsage(Extension(env, self));
    // A loop from 0 up to this count does nothing for -1, just as for 0.
    return pUsage ? static_cast<jint>(pUsage->GetNumUnknownXKeyUsages()) : -1;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_signatures_PDFCertificateExtendedKeyUsage_getUnknownXKeyUsage(JNIEnv* env, jobject self,
                                                                                   jint index)
{
    const CPdfCertXKeyUsage* pUsage = AsExtendedKeyUsage(Extension(env, self));
    // The kind is checked before the index. With two unknown purposes, 0 and 1 give a text, while
    // 2 and -1 give null.
    const CPdfAsciiStringBuffer* pText = pUsage ? UnknownXKeyUsageAt(*pUsage, index) : nullptr;
    return pText ? BytesTextToJava(env, pText->CStr()) : nullptr;
}

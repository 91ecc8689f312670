/*
 * Lets Java reference objects read the permissions, lock action and locked field names of an
 * engine signature reference. The base class natives set up and release the peer for the
 * subclasses too, as there is no init of their own here. Subclass getters first pass through a
 * type check that turns an object of another kind into null.
 */
#include "com_quiverdocs_pdf_signatures_PDFDocMDPSignatureReference.h"
#include "com_quiverdocs_pdf_signatures_PDFFieldMDPSignatureReference.h"
#include "com_quiverdocs_pdf_signatures_PDFSignatureReference.h"

#include "jni/JniErrors.h"
#include "jni/JniLocalRef.h"
#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfSignatureReference.h"

// A peer holds one reference of its signature reference from init until destroy. A subclass
// can be made over any handle, so its natives read the members of their kind only when the
// engine object is of that kind.

namespace {

CPdfSignatureReference* Reference(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfSignatureReference>(env, self);
}

// The engine's type tag decides, because static_cast checks nothing at run time. On a mismatch the
// result is null, the same as for a missing peer, so the getters need only one test.
const CPdfDocMDPSignatureReference* DocMDP(JNIEnv* env, jobject self)
{
    const CPdfSignatureReference* pReference = Reference(env, self);
    return pReference && pReference->GetType() == PDF_REFERENCE_DOCMDP
               ? static_cast<const CPdfDocMDPSignatureReference*>(pReference)
               : nullptr;
}

const CPdfFieldMDPSignatureReference* FieldMDP(JNIEnv* env, jobject self)
{
    const CPdfSignatureReference* pReference = Reference(env, self);
    return pReference && pReference->GetType() == PDF_REFERENCE_FIELDMDP
               ? static_cast<const CPdfFieldMDPSignatureReference*>(pReference)
               : nullptr;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureReference_init(JNIEnv* env, jobject self,
                                                                                    jlong handle)
{
    return InitSharedPeer<CPdfSignatureReference>(env, self, handle);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureReference_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfSignatureReference>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFDocMDPSignatureReference_getMDPPermissionsNative(
    JNIEnv* env, jobject self)
{
    return GetFrom(DocMDP(env, self), [](auto p) { return p->GetLevel(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFFieldMDPSignatureReference_getMDPPermissionsNative(
    JNIEnv* env, jobject self)
{
    return GetFrom(FieldMDP(env, self), [](auto p) { return p->GetLevel(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFFieldMDPSignatureReference_getFieldLockActionNative(
    JNIEnv* env, jobject self)
{
    return GetFrom(FieldMDP(env, self), [](auto p) { return p->GetAction(); });
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_signatures_PDFFieldMDPSignatureReference_getLockFields(
    JNIEnv* env, jobject self)
{
    const CPdfFieldMDPSignatureReference* pReference = FieldMDP(env, self);
    // Null means there is no peer or the reference is of another kind. A matching reference with
    // no fields gives an empty array instead.
    if (!pReference)
        return nullptr;
    CLocalRef stringClass(env, env->FindClass("java/lang/String"));
    jobjectArray names =
        stringClass.Get() ? env->NewObjectArray(static_cast<jsize>(pReference->GetFieldCount()),
                                                static_cast<jclass>(stringClass.Get()), nullptr)
                          : nullptr;
    if (!names) {
        // A failed class lookup or allocation may have left its own exception pending. It must be
        // cleared before further JNI work, and the engine's memory error takes its place.
        env->ExceptionClear();
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
        return nullptr;
    }
    for (unsigned i = 0; i < pReference->GetFieldCount(); ++i) {
        // The local reference is scoped to one turn of the loop, so a long field list does not
        // pile up references in the JNI frame.
        CLocalRef name(env, TextToJava(env, pReference->GetField(i)));
        if (!name.Get()) {
            // A partly filled array is never returned. The exception, if making the String raised
            // one, stays pending for the caller.
            env->DeleteLocalRef(names);
            return nullptr;
        }
        env->SetObjectArrayElement(names, static_cast<jsize>(i), name.Get());
    }
    return names;
}

/*
 * Reads and writes entries of a native dictionary for Java, and lets a Java object own a private
 * copy of one. The put, get and clear natives work on the dictionary whose pointer arrives as the
 * long argument and ignore the calling object; the handle field belongs to detachNative, which
 * fills it, and destroy, which empties it. detachNative reports failure through its status, while
 * the entry natives throw.
 */
#include "com_quiverdocs_pdf_PDFPrivateData.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "jni/JniErrors.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

namespace {

// The dictionary argument, and the key made ready; the failure is thrown.
bool Entry(JNIEnv* env, jlong dict, CPdfDictionary** ppDict, const CJavaStringUtf8& utf8)
{
    *ppDict = HandleFromJava<CPdfDictionary>(dict);
    // The dictionary is tested first, so a null one gives PDF_ERR_INVALID whatever state the key
    // is in.
    int status = *ppDict ? utf8.Status() : PDF_ERR_INVALID;
    if (status != PDF_OK)
        ThrowPDFError(env, status);
    return status == PDF_OK;
}

void ThrowOnFailure(JNIEnv* env, int status)
{
    if (status != PDF_OK)
        ThrowPDFError(env, status);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_detachNative(JNIEnv* env, jobject self, jlong dict)
{
    // A peer that already holds a dictionary is refused, since overwriting its handle would lose
    // the reference destroy has to release.
    if (GetHandle<CPdfDictionary>(env, self))
        return PDF_ERR_BUSY;
    CPdfDictionary* pDict = HandleFromJava<CPdfDictionary>(dict);
    if (!pDict)
        return PDF_ERR_INVALID;
    CPdfObject* pCopy = nullptr;
    int status = pDict->Clone(&pCopy);
    if (status != PDF_OK)
        return status;
    // The type is checked before the cast, and the handle is stored only if it passes. On either
    // failure the clone still belongs to this function and is released here; on success its
    // reference passes to the peer.
    if (pCopy->GetType() != PDF_TYPE_DICTIONARY || !SetHandle(env, self, static_cast<CPdfDictionary*>(pCopy))) {
        pCopy->Release();
        return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_destroy(JNIEnv* env, jobject self)
{
    CPdfDictionary* pDict = GetHandle<CPdfDictionary>(env, self);
    if (!pDict)
        return;
    // Cleared before the release, so a second destroy finds no dictionary and returns.
    SetHandle<CPdfDictionary>(env, self, nullptr);
    pDict->Release();
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_clearNative(JNIEnv* env, jobject, jlong dict)
{
    CPdfDictionary* pDict = HandleFromJava<CPdfDictionary>(dict);
    if (!pDict) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return;
    }
    pDict->Clear();
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_putInt(JNIEnv* env, jobject, jlong dict, jstring key,
                                                                     jint value)
{
    CPdfDictionary* pDict = nullptr;
    CJavaStringUtf8 utf8(env, key);
    if (Entry(env, dict, &pDict, utf8))
        ThrowOnFailure(env, pDict->SetInteger(utf8.CStr(), value));
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_getInt(JNIEnv* env, jobject, jlong dict, jstring key)
{
    CPdfDictionary* pDict = nullptr;
    CJavaStringUtf8 utf8(env, key);
    if (!Entry(env, dict, &pDict, utf8))
        return 0;
    int nValue = 0;
    int status = pDict->GetInteger(utf8.CStr(), &nValue);
    // Throwing only leaves an exception pending, so the function still has to return a value.
    ThrowOnFailure(env, status);
    return status == PDF_OK ? nValue : 0;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_putObjId(JNIEnv* env, jobject, jlong dict, jstring key,
                                                                       jint object, jint generation)
{
    CPdfDictionary* pDict = nullptr;
    CJavaStringUtf8 utf8(env, key);
    if (Entry(env, dict, &pDict, utf8))
        ThrowOnFailure(env, pDict->SetReference(utf8.CStr(), object, generation));
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFPrivateData_getObjId(JNIEnv* env, jobject, jlong dict,
                                                                         jstring key)
{
    CPdfDictionary* pDict = nullptr;
    CJavaStringUtf8 utf8(env, key);
    if (!Entry(env, dict, &pDict, utf8))
        return nullptr;
    int nNumber = 0, nGeneration = 0;
    int status = pDict->GetReference(utf8.CStr(), &nNumber, &nGeneration);
    // Returns at once, because the class lookup below may not run with an exception pending.
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return nullptr;
    }
    jclass cls = env->FindClass("com/quiverdocs/pdf/PDFObjectIdentifier");
    // Each step runs only if the one before it succeeded; a failed one leaves its own Java
    // exception pending and the result null.
    jmethodID init = cls ? env->GetMethodID(cls, "<init>", "(II)V") : nullptr;
    jobject id = init ? env->NewObject(cls, init, nNumber, nGeneration) : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    return id;
}

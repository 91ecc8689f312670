/*
 * Makes Java peers for form fields and their widget annotations, and gets a field back from its
 * peer with an optional type check. Field peers are chosen by type number from a class table,
 * while widget peers need the annotation loaded from the document first.
 */
#include "jni/form/FormPeers.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfTrace.h"
#include "jni/JavaClassTables.h"
#include "jni/JniAnnotations.h"
#include "jni/PeerHandle.h"

jobject CreateFormFieldObj(JNIEnv* env, CPdfFormField* pField)
{
    if (!pField)
        return nullptr;
    const int nType = pField->GetType();
    jclass cls = nType >= 0 && nType < kFormFieldClassCount ? FormFieldClassTable[nType] : nullptr;
    if (!cls) {
        PdfTrace("WARNING: CreateFormFieldObj() failed: Unsupported type '%d'\n", nType);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "(J)V");
    if (!init) {
        env->ExceptionClear();
        return nullptr;
    }
    // No Retain here: the constructor's init takes the peer's reference, and a second one would
    // never be released.
    return env->NewObject(cls, init, HandleToJava(pField));
}

int FetchField(JNIEnv* env, jobject self, int nType, CPdfFormField** ppField)
{
    *ppField = GetHandle<CPdfFormField>(env, self);
    if (!*ppField)
        return PDF_ERR_INVALID;
    if (nType != kAnyFieldType && (*ppField)->GetType() != nType) {
        *ppField = nullptr;
        return PDF_ERR_WRONG_TYPE;
    }
    return PDF_OK;
}

jstring NewFieldString(JNIEnv* env, const CPdfStringT<unsigned short>& text)
{
    static const jchar kEmpty = 0;
    // A text without a buffer has null Data, so NewString gets a valid address together with
    // length 0.
    return env->NewString(text.Data() ? text.Data() : &kEmpty, static_cast<jsize>(text.Length()));
}

int CreateWidgetPeer(JNIEnv* env, const CPdfFormField* pField, SPdfObjectId id, jobject* pPeer)
{
    *pPeer = nullptr;
    // Checked before loading, so that an id from outside the field's own widgets cannot pull in
    // another object.
    if (!pField->HasWidget(id.nNumber, id.nGeneration) || !pField->GetDocument())
        return PDF_ERR_INVALID;
    CPdfAnnotation* pAnnotation = nullptr;
    int status = CPdfAnnotation::CreateFromObject(pField->GetDocument(), id.nNumber, id.nGeneration, &pAnnotation);
    if (status != PDF_OK)
        return status;
    // A field's /Kids entry may name any annotation; only a widget fits a WidgetAnnotation slot.
    if (pAnnotation->GetType() == PDF_ANNOT_WIDGET)
        *pPeer = CreateAnnotation(env, pAnnotation);
    else
        status = PDF_ERR_WRONG_TYPE;
    // Drops the reference from the load on both branches, wrong type included.
    pAnnotation->Release();
    // Without this, a null peer would be returned with a success status.
    if (status == PDF_OK && !*pPeer)
        status = PDF_ERR_NO_MEMORY;
    return status;
}

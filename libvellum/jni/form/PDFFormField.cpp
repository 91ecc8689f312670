/*
 * Gives Java access to one native form field of whatever type: its id, names, state, keystroke
 * action and widgets, with calls to serialize and reset it. init stores the field's address in the
 * Java object and retains the field; destroy undoes both. The calls between them go through
 * FieldValue, which takes a fallback result, or FieldStatus, which yields a status code, and both
 * run a small lambda on the field. Widgets reach Java as annotation peers, singly by id or all in
 * one array.
 */
#include "com_quiverdocs_pdf_form_PDFFormField.h"

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfFormField.h"
#include "jni/JavaClassTables.h"
#include "jni/JniErrors.h"
#include "jni/JniGeometry.h"
#include "jni/PeerHandle.h"
#include "jni/actions/JniActions.h"
#include "jni/form/FormPeers.h"

// A peer holds one reference of its field from init (called by the "(J)V" constructor) until
// destroy.

namespace {

// The Java array of the field's widgets; the first failure is thrown and gives null.
jobjectArray WidgetPeers(JNIEnv* env, const CPdfFormField* pField)
{
    jclass cls = AnnotationClassTable[PDF_ANNOT_WIDGET];
    // A missing class and a failed allocation both leave the array null, so both are thrown as the
    // same memory error.
    jobjectArray array = cls ? env->NewObjectArray(static_cast<jsize>(pField->GetWidgetCount()), cls, nullptr) : nullptr;
    if (!array) {
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
        return nullptr;
    }
    for (unsigned i = 0; i < pField->GetWidgetCount(); ++i) {
        jobject peer = nullptr;
        // The widget is named by its id, not by an address; the peer comes back through the last
        // argument.
        int status = CreateWidgetPeer(env, pField, pField->GetWidgetId(i), &peer);
        if (status != PDF_OK) {
            // One failed widget discards the whole array, so Java never gets one with gaps.
            env->DeleteLocalRef(array);
            ThrowPDFError(env, status);
            return nullptr;
        }
        env->SetObjectArrayElement(array, static_cast<jsize>(i), peer);
        // The array now holds the peer itself. Dropping the local reference on each pass keeps at
        // most one peer reference open, however many widgets there are.
        env->DeleteLocalRef(peer);
    }
    return array;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_init(JNIEnv* env, jobject self, jlong field)
{
    if (GetHandle<CPdfFormField>(env, self))
        return PDF_ERR_BUSY;
    CPdfFormField* pField = HandleFromJava<CPdfFormField>(field);
    // SetHandle runs only for a non-null field, and the reference is taken only once it has
    // succeeded, so a failed init has nothing to undo.
    if (!pField || !SetHandle(env, self, pField))
        return PDF_ERR_INVALID;
    pField->Retain();
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_destroy(JNIEnv* env, jobject self)
{
    CPdfFormField* pField = GetHandle<CPdfFormField>(env, self);
    if (!pField)
        return;
    // The Java object must stop pointing at the field before the release, which may be the last
    // one.
    SetHandle<CPdfFormField>(env, self, nullptr);
    pField->Release();
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getId(JNIEnv* env, jobject self)
{
    // The cast gives the null fallback the type jobject, the same as the lambda's result.
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jobject>(nullptr), [&](CPdfFormField* p) {
        return CreatePDFObjectIdentifier(env, p->GetId().nNumber, p->GetId().nGeneration);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_serializeNative(JNIEnv* env, jobject self)
{
    return FieldStatus<CPdfFormField>(env, self, kAnyFieldType, [](CPdfFormField* p) { return p->Serialize(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_isModified(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jboolean>(JNI_FALSE), [](CPdfFormField* p) {
        return static_cast<jboolean>(p->IsModified() ? JNI_TRUE : JNI_FALSE);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_resetNative(JNIEnv* env, jobject self)
{
    return FieldStatus<CPdfFormField>(env, self, kAnyFieldType, [](CPdfFormField* p) { return p->Reset(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_isLocked(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jboolean>(JNI_FALSE), [](CPdfFormField* p) {
        return static_cast<jboolean>(p->IsLocked() ? JNI_TRUE : JNI_FALSE);
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getFullName(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jstring>(nullptr), [&](CPdfFormField* p) {
        jstring name = NewFieldString(env, p->GetFullName());
        // A failed string is thrown, so Java can tell it from the plain null of the fallback.
        if (!name)
            ThrowPDFError(env, PDF_ERR_NO_MEMORY);
        return name;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getChildrenNames(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jobjectArray>(nullptr),
                                     [&](CPdfFormField* p) {
                                         // Covers the direct children only, by index from 0 to the
                                         // count less one, each with its own GetName and not the
                                         // full name that getFullName returns.
                                         return NewStringArray(env, p->GetChildCount(), [&](unsigned i) {
                                             return NewFieldString(env, p->GetChild(i)->GetName());
                                         });
                                     });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getKeystrokeAction(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jobject>(nullptr), [&](CPdfFormField* p) {
        return CreateAction(env, p->GetAction(PDF_TRIGGER_KEYSTROKE));
    });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getAnnotation(JNIEnv* env, jobject self,
                                                                                jint object, jint generation)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jobject>(nullptr), [&](CPdfFormField* p) {
        jobject peer = nullptr;
        // An id that is not one of this field's widgets gives null without an exception; only a
        // failure to make the peer throws.
        if (!p->HasWidget(object, generation))
            return peer;
        // The braces build the id in the order number, generation, the same two parts that getId
        // hands out.
        int status = CreateWidgetPeer(env, p, {object, generation}, &peer);
        if (status != PDF_OK)
            ThrowPDFError(env, status);
        return peer;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_form_PDFFormField_getAnnotations(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfFormField>(env, self, kAnyFieldType, static_cast<jobjectArray>(nullptr),
                                     [&](CPdfFormField* p) {
                                         // A field without widgets gives null and not an empty
                                         // array, so the Java side has to test for null before
                                         // looping.
                                         return p->GetWidgetCount() > 0 ? WidgetPeers(env, p) : nullptr;
                                     });
}

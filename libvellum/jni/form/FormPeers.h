#ifndef VELLUM_JNI_FORM_FORMPEERS_H
#define VELLUM_JNI_FORM_FORMPEERS_H

#include "annotations/PdfFormField.h"
#include "core/PdfErrors.h"
#include "jni/JniStrings.h"

#include <jni.h>

class CPdfAnnotation;

// Any field type, for the natives of the PDFFormField base class.
enum { kAnyFieldType = -1 };

// A new Java peer of the field's type class through its "(J)V" constructor, whose init takes the
// peer's reference. Null for a null field and, with a warning, for a type without a class; null
// also when the object cannot be made (an exception of the construction stays pending).
jobject CreateFormFieldObj(JNIEnv* env, CPdfFormField* pField);

// The peer's field: -999 without one; -996 when a subclass peer holds a field of another type
// (its natives would use it as the wrong class).
int FetchField(JNIEnv* env, jobject self, int nType, CPdfFormField** ppField);

// A status native on the peer's field: the fetch's failure, or the call's status.
template <typename T, typename F>
jint FieldStatus(JNIEnv* env, jobject self, int nType, F call)
{
    CPdfFormField* pField = nullptr;
    int status = FetchField(env, self, nType, &pField);
    return status != PDF_OK ? status : call(static_cast<T*>(pField));
}

// A native with another result: the neutral value without a usable field.
template <typename T, typename R, typename F>
R FieldValue(JNIEnv* env, jobject self, int nType, R neutral, F call)
{
    CPdfFormField* pField = nullptr;
    return FetchField(env, self, nType, &pField) != PDF_OK ? neutral : call(static_cast<T*>(pField));
}

// A Java string of the UTF-16 units (a text never filled is ""); null, with the exception
// pending, when it cannot be made.
jstring NewFieldString(JNIEnv* env, const CPdfStringT<unsigned short>& text);

// A setter of Java text: null sets nothing (0); -1000 when the characters cannot be had.
template <typename F>
int SetJavaText(JNIEnv* env, jstring value, F set)
{
    if (!value)
        return PDF_OK;
    CJavaStringChars text(env, value);
    if (!text.Data()) {
        env->ExceptionClear();
        return PDF_ERR_NO_MEMORY;
    }
    return set(CPdfStringT<unsigned short>(text.Data(), text.Length()));
}

// A new java/lang/String[] of n elements, each made by make(index) (null allowed); null, any
// exception cleared, when the array or an element cannot be made.
template <typename F>
jobjectArray NewStringArray(JNIEnv* env, unsigned n, F make)
{
    jclass cls = env->FindClass("java/lang/String");
    jobjectArray array = cls ? env->NewObjectArray(static_cast<jsize>(n), cls, nullptr) : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    for (unsigned i = 0; array && i < n; ++i) {
        jstring element = make(i);
        if (!element && env->ExceptionCheck()) {
            env->DeleteLocalRef(array);
            array = nullptr;
            break;
        }
        env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
        if (element)
            env->DeleteLocalRef(element);
    }
    if (!array)
        env->ExceptionClear();
    return array;
}

// A Java peer of a freshly loaded copy of the field's widget annotation: -999 for an id that is
// not among the field's widgets, -996 when its object is no widget, the load's error, -1000 when
// no peer can be made.
int CreateWidgetPeer(JNIEnv* env, const CPdfFormField* pField, SPdfObjectId id, jobject* pPeer);

#endif

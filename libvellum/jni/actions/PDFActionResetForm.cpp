/*
 * Exposes a reset-form action to Java: its flags as a number, and its field names as a String
 * array copied from the engine's list in list order. A peer without an action gives 0 and null.
 */
#include "com_quiverdocs_pdf_actions_PDFActionResetForm.h"

#include "annotations/PdfActionTypes.h"
#include "jni/PeerHandle.h"

namespace {

const CPdfActionResetForm* Action(JNIEnv* env, jobject self)
{
    return GetHandle<const CPdfActionResetForm>(env, self);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_actions_PDFActionResetForm_flags(JNIEnv* env, jobject self)
{
    const CPdfActionResetForm* pAction = Action(env, self);
    return pAction ? pAction->GetFlags() : 0;
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_actions_PDFActionResetForm_fields(JNIEnv* env, jobject self)
{
    const CPdfActionResetForm* pAction = Action(env, self);
    const CPdfList<CPdfStringBuffer*>* pNames = pAction ? pAction->GetFieldNames() : nullptr;
    // An action without a name list gives null, while an empty list gives an array of length 0.
    if (!pNames)
        return nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray names = stringClass ? env->NewObjectArray(static_cast<jsize>(pNames->Count()), stringClass, nullptr)
                                     : nullptr;
    if (stringClass)
        env->DeleteLocalRef(stringClass);
    if (!names) {
        env->ExceptionClear();
        return nullptr;
    }
    jsize i = 0;
    for (auto* pNode = pNames->Head(); pNode; pNode = pNode->next, ++i) {
        const CPdfStringBuffer* pName = pNode->value;
        // The length is passed explicitly, so the units need no terminating zero.
        jstring name = env->NewString(reinterpret_cast<const jchar*>(pName->Data()), static_cast<jsize>(pName->Length()));
        if (!name) {
            env->ExceptionClear();
            // One failed name drops the whole array, so Java never gets a partly filled one.
            env->DeleteLocalRef(names);
            return nullptr;
        }
        env->SetObjectArrayElement(names, i, name);
        // A local reference per name would overflow the frame on long lists.
        env->DeleteLocalRef(name);
    }
    return names;
}

/*
 * Gives Java the toggle and the value of a button field. A toggle collects the ids of the widgets
 * the engine reports in a native list, then copies them into the caller's ArrayList, so Java sees
 * ids only after the engine call has succeeded.
 */
#include "com_quiverdocs_pdf_form_PDFButtonField.h"

#include "annotations/PdfButtonField.h"
#include "jni/JNIPage.h"
#include "jni/JavaClassTables.h"
#include "jni/JniGeometry.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"
#include "jni/form/FormPeers.h"

#include <string.h>

namespace {

// Appends each id to the Java list: -1000 when an identifier cannot be made, -999 when add
// throws (cleared).
int AppendIds(JNIEnv* env, jobject list, const CPdfWidgetIdList& ids)
{
    // Ids added before a failure stay in the list: if the third of three fails, the first two
    // remain.
    for (unsigned i = 0; i < ids.Size(); ++i) {
        jobject id = CreatePDFObjectIdentifier(env, ids[i].nNumber, ids[i].nGeneration);
        if (!id) {
            env->ExceptionClear();
            return PDF_ERR_NO_MEMORY;
        }
        env->CallBooleanMethod(list, JavaClasses::arrayListAdd, id);
        // Deleted before the exception check, so the reference is freed on both paths; JNI allows
        // this call with an exception pending.
        env->DeleteLocalRef(id);
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return PDF_ERR_INVALID;
        }
    }
    return PDF_OK;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFButtonField_toggleNative(JNIEnv* env, jobject self,
                                                                              jobject page, jint object,
                                                                              jint generation, jobject changed)
{
    return FieldStatus<CPdfButtonField>(env, self, PDF_FIELD_BUTTON, [&](CPdfButtonField* p) -> int {
        JNIPage* pPage = GetHandleOf<JNIPage>(env, page, "com/quiverdocs/pdf/PDFPage");
        // Tested before Toggle, so the field is not changed when its result could not be
        // delivered.
        if (!pPage || !changed || !JavaClasses::arrayListAdd)
            return PDF_ERR_INVALID;
        // arrayListAdd is a method ID of the ArrayList class, and calling it on an unrelated
        // object is undefined.
        if (!env->IsInstanceOf(changed, JavaClasses::arrayListClass))
            return PDF_ERR_WRONG_TYPE;
        CPdfWidgetIdList ids;
        int status = p->Toggle(pPage, object, generation, &ids);
        // Toggle has already taken effect here, so an error from AppendIds does not mean the field
        // is unchanged.
        return status == PDF_OK ? AppendIds(env, changed, ids) : status;
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_form_PDFButtonField_getValue(JNIEnv* env, jobject self)
{
    // Nothing is thrown for a missing or mistyped field; null stands for that as well as for a
    // button without a value.
    return FieldValue<CPdfButtonField>(env, self, PDF_FIELD_BUTTON, static_cast<jstring>(nullptr),
                                       [&](CPdfButtonField* p) -> jstring {
                                           const char* pValue = p->GetValue();
                                           return pValue ? NewJavaStringWidened(env, pValue, strlen(pValue)) : nullptr;
                                       });
}

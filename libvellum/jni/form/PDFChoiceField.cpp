/*
 * Exposes the selection, editable text and options of a choice field to Java. All natives pass
 * through ChoiceStatus or ChoiceValue, which fix the field type so that a peer holding another
 * kind of field never reaches the cast to CPdfChoiceField. Setters report a status; getters fall
 * back to a neutral value without throwing. Java arrays and strings are converted to engine types
 * before the engine is called.
 */
#include "com_quiverdocs_pdf_form_PDFChoiceField.h"

#include "annotations/PdfChoiceField.h"
#include "core/PdfVector.h"
#include "jni/form/FormPeers.h"

namespace {

// A status native of a choice field.
template <typename F>
jint ChoiceStatus(JNIEnv* env, jobject self, F call)
{
    return FieldStatus<CPdfChoiceField>(env, self, PDF_FIELD_CHOICE, call);
}

template <typename R, typename F>
R ChoiceValue(JNIEnv* env, jobject self, R neutral, F call)
{
    return FieldValue<CPdfChoiceField>(env, self, PDF_FIELD_CHOICE, neutral, call);
}

// The Java indices as an engine vector; the array is released without copy-back.
int CopyIndices(JNIEnv* env, jintArray indices, CPdfVector<int, 10>* pOut)
{
    // An empty array succeeds with pOut left empty, so it reaches SelectMultipleValues as a
    // selection of size 0, whereas a null array is refused by the caller.
    const jsize n = env->GetArrayLength(indices);
    if (n == 0)
        return PDF_OK;
    jint* pElements = env->GetIntArrayElements(indices, nullptr);
    if (!pElements) {
        env->ExceptionClear();
        return PDF_ERR_NO_MEMORY;
    }
    // The vector needs its own copy of the values, because the elements are released right after,
    // whether or not Append succeeded.
    int status = pOut->Append(pElements, static_cast<unsigned>(n));
    env->ReleaseIntArrayElements(indices, pElements, JNI_ABORT);
    return status;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_toggleValueNative(JNIEnv* env, jobject self,
                                                                                   jint index)
{
    return ChoiceStatus(env, self, [&](CPdfChoiceField* p) { return p->ToggleValue(index); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_selectValueNative(JNIEnv* env, jobject self,
                                                                                   jint index)
{
    return ChoiceStatus(env, self, [&](CPdfChoiceField* p) { return p->SelectValue(index); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_selectMultipleValuesNative(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jintArray indices)
{
    return ChoiceStatus(env, self, [&](CPdfChoiceField* p) -> int {
        // Must come before CopyIndices, whose GetArrayLength needs a real array.
        if (!indices)
            return PDF_ERR_INVALID;
        CPdfVector<int, 10> selection;
        int status = CopyIndices(env, indices, &selection);
        return status == PDF_OK ? p->SelectMultipleValues(selection.Data(), selection.Size()) : status;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_setEditableValueNative(JNIEnv* env, jobject self,
                                                                                       jstring value)
{
    return ChoiceStatus(env, self, [&](CPdfChoiceField* p) {
        // A null value returns success without calling the lambda, so the field keeps its text.
        return SetJavaText(env, value, [&](const CPdfStringT<unsigned short>& text) { return p->SetEditableValue(text); });
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_getEditableValue(JNIEnv* env, jobject self)
{
    return ChoiceValue(env, self, static_cast<jstring>(nullptr), [&](CPdfChoiceField* p) -> jstring {
        // Null means the field is not editable, or not usable at all; an editable field without
        // text gives an empty string instead.
        return p->IsEditable() ? NewFieldString(env, p->GetEditableValue()) : nullptr;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_getExportValue(JNIEnv* env, jobject self)
{
    return ChoiceValue(env, self, static_cast<jobjectArray>(nullptr), [&](CPdfChoiceField* p) {
        // The file's /I may name options that do not exist: those are left out.
        CPdfVector<const CPdfStringBuffer*, 10> values;
        for (unsigned i = 0; i < p->GetSelectionCount(); ++i) {
            // A selection entry is an option index. With three options and a selection of 0 and 7,
            // the lookup for 7 yields null and only the value of option 0 is kept.
            const CPdfStringBuffer* pValue = p->GetOptionExportValue(p->GetSelection(static_cast<int>(i)));
            // Running out of memory gives up the whole result, so Java does not mistake a
            // shortened list for the full selection.
            if (pValue && values.Append(pValue) != PDF_OK)
                return static_cast<jobjectArray>(nullptr);
        }
        // Sized by the values kept, not by the selection count, so dropped entries leave no null
        // gaps. The pointers still belong to the field, which must not change until the strings
        // are made.
        return NewStringArray(env, values.Size(), [&](unsigned i) { return NewFieldString(env, *values[i]); });
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_getOptionsCount(JNIEnv* env, jobject self)
{
    // A result of 0 can mean a field without options or a peer without a usable choice field.
    return ChoiceValue(env, self, 0, [](CPdfChoiceField* p) { return static_cast<jint>(p->GetOptionCount()); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFChoiceField_commitOnSelChange(JNIEnv* env, jobject self)
{
    return ChoiceValue(env, self, static_cast<jboolean>(JNI_FALSE), [](CPdfChoiceField* p) {
        // The masked flag is turned into JNI_TRUE or JNI_FALSE explicitly, because jboolean has 8
        // bits: casting a higher bit such as 0x100 directly would give 0.
        return static_cast<jboolean>((p->GetFlags() & PDF_FIELD_COMMIT_ON_SEL_CHANGE) ? JNI_TRUE : JNI_FALSE);
    });
}

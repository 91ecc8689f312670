/*
 * Reads and writes the value of a text field for Java and tells whether it is multiline. Each call
 * asks for the text field type, so the casts to the text class rest on that check.
 */
#include "com_quiverdocs_pdf_form_PDFTextFormField.h"

#include "annotations/PdfTextFormField.h"
#include "jni/form/FormPeers.h"

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_form_PDFTextFormField_getValue(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfTextFormField>(env, self, PDF_FIELD_TEXT, static_cast<jstring>(nullptr),
                                         [&](CPdfTextFormField* p) -> jstring {
                                             // A value without data becomes null, which lets Java
                                             // tell an absent value from a string.
                                             return p->GetValue().Data() ? NewFieldString(env, p->GetValue()) : nullptr;
                                         });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFTextFormField_setValueNative(JNIEnv* env, jobject self,
                                                                                  jstring value)
{
    return FieldStatus<CPdfTextFormField>(env, self, PDF_FIELD_TEXT, [&](CPdfTextFormField* p) {
        // SetValue's status travels back through SetJavaText and FieldStatus to Java.
        return SetJavaText(env, value, [&](const CPdfStringT<unsigned short>& text) { return p->SetValue(text); });
    });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFTextFormField_isMultiline(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfTextFormField>(env, self, PDF_FIELD_TEXT, static_cast<jboolean>(JNI_FALSE),
                                         [](CPdfTextFormField* p) {
                                             // Mapped to true or false explicitly: jboolean has 8
                                             // bits, so a masked flag such as 0x100 would be cut
                                             // to 0 by a bare cast.
                                             return static_cast<jboolean>((p->GetFlags() & PDF_FIELD_MULTILINE) ? JNI_TRUE
                                                                                                                : JNI_FALSE);
                                         });
}

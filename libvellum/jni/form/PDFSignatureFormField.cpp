#include "com_quiverdocs_pdf_form_PDFSignatureFormField.h"

#include "annotations/PdfSignatureFormField.h"
#include "jni/PeerHandle.h"
#include "jni/form/FormPeers.h"

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_isSigned(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jboolean>(JNI_FALSE),
                                              [](CPdfSignatureFormField* p) {
                                                  return static_cast<jboolean>(p->GetSignature() ? JNI_TRUE : JNI_FALSE);
                                              });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_hasSeed(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jboolean>(JNI_FALSE),
                                              [](CPdfSignatureFormField* p) {
                                                  return static_cast<jboolean>(p->GetSeed() ? JNI_TRUE : JNI_FALSE);
                                              });
}

// The full address: the Java PDFSignature peer takes its own reference.
JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_getSignatureHandle(JNIEnv* env,
                                                                                           jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jlong>(0),
                                              [](CPdfSignatureFormField* p) { return HandleToJava(p->GetSignature()); });
}

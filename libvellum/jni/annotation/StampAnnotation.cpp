/*
 * Sets the name of a stamp annotation from a Java string, turning each failure into a status code.
 */
#include "com_quiverdocs_pdf_annotation_StampAnnotation.h"

#include "annotations/PdfStampAnnotation.h"
#include "jni/JniStrings.h"
#include "jni/annotation/AnnotationPeer.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_StampAnnotation_setStampNameNative(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jstring name)
{
    return AnnotationCall<CPdfStampAnnotation>(env, self, [&](CPdfStampAnnotation* p) -> int {
        if (!name)
            return PDF_ERR_INVALID;
        CJavaStringChars chars(env, name);
        // A failed fetch of the characters can leave a Java exception pending. It is cleared so
        // that the caller gets the status alone.
        if (!chars.Data()) {
            env->ExceptionClear();
            return PDF_ERR_NO_MEMORY;
        }
        // The length goes along with the data, so no terminating zero is needed.
        return p->SetStampName(reinterpret_cast<const PdfAnnotationChar*>(chars.Data()), chars.Length());
    });
}

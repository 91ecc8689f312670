/*
 * Adds quadrilaterals to a text markup annotation, or drops them all. Adding reports a status to
 * Java; clearing returns nothing and does nothing when there is no annotation.
 */
#include "com_quiverdocs_pdf_annotation_TextMarkupAnnotation.h"

#include "annotations/PdfTextMarkupAnnotation.h"
#include "jni/annotation/AnnotationPeer.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_TextMarkupAnnotation_addQuadrilateralNative(
    JNIEnv* env, jobject self, jfloat x1, jfloat y1, jfloat x2, jfloat y2, jfloat x3, jfloat y3, jfloat x4, jfloat y4)
{
    return AnnotationCall<CPdfTextMarkupAnnotation>(env, self, [&](CPdfTextMarkupAnnotation* p) {
        // The corners are passed on in the order Java gave them; no sorting happens here, so their
        // order is the caller's responsibility.
        return p->AddQuadrilateral({x1, y1}, {x2, y2}, {x3, y3}, {x4, y4});
    });
}

// The rectangle stays: the next quadrilaterals grow it from where it is.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_TextMarkupAnnotation_clearQuadrilaterals(JNIEnv* env,
                                                                                                  jobject self)
{
    CPdfTextMarkupAnnotation* pAnnotation = AnnotationPeer<CPdfTextMarkupAnnotation>(env, self);
    if (pAnnotation)
        pAnnotation->ClearQuadrilaterals();
}

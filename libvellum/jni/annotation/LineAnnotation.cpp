/*
 * Gives Java access to the two end points of a line annotation and to the ending style of each.
 * Setters go through LineCall, write straight into the annotation's fields and then call
 * UpdateRect, whose status is the one Java receives. Getters look the peer up themselves and have
 * no status, so they answer false or 0 when there is no annotation.
 */
#include "com_quiverdocs_pdf_annotation_LineAnnotation.h"

#include "annotations/PdfShapeAnnotation.h"
#include "jni/JniGeometry.h"
#include "jni/annotation/AnnotationPeer.h"

#include <math.h>

// which 1 is the line's first end; any other value its second.

namespace {

// Returns a pointer into the annotation, so one selection rule serves reading and writing alike.
// The pointer is good only while the annotation lives.
CPdfPoint* PointOf(CPdfLineAnnotation* p, int nWhich)
{
    return nWhich == 1 ? &p->m_point1 : &p->m_point2;
}

int* EndingOf(CPdfLineAnnotation* p, int nWhich)
{
    return nWhich == 1 ? &p->m_nStartEnding : &p->m_nEndEnding;
}

template <typename F>
jint LineCall(JNIEnv* env, jobject self, F action)
{
    return AnnotationCall<CPdfLineAnnotation>(env, self, action);
}

// A point that is not finite would be stored and saved before the box refuses it.
jint SetPoint(JNIEnv* env, jobject self, int nWhich, float x, float y)
{
    return LineCall(env, self, [&](CPdfLineAnnotation* p) -> int {
        // Both coordinates are tested before either is stored: a call with (5, NaN) leaves the
        // whole old point in place, not a mix of new x and old y.
        if (!isfinite(x) || !isfinite(y))
            return PDF_ERR_WRONG_TYPE;
        *PointOf(p, nWhich) = {x, y};
        // The point is already stored when this runs, so an error from here does not bring the old
        // one back.
        return p->UpdateRect();
    });
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_LineAnnotation_setPoint1Native(JNIEnv* env, jobject self,
                                                                                        jfloat x, jfloat y)
{
    return SetPoint(env, self, 1, x, y);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_LineAnnotation_setPoint2Native(JNIEnv* env, jobject self,
                                                                                        jfloat x, jfloat y)
{
    return SetPoint(env, self, 2, x, y);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_LineAnnotation_getPointNative(JNIEnv* env, jobject self,
                                                                                           jobject out, jint nWhich)
{
    CPdfLineAnnotation* pAnnotation = AnnotationPeer<CPdfLineAnnotation>(env, self);
    if (!pAnnotation || !out)
        return JNI_FALSE;
    // False covers a failed write to the Java point as well as a missing annotation or a null out.
    return SetJavaPoint(env, *PointOf(pAnnotation, nWhich), out) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_LineAnnotation_setLENative(JNIEnv* env, jobject self,
                                                                                    jint nStyle, jint nWhich)
{
    return LineCall(env, self, [&](CPdfLineAnnotation* p) {
        *EndingOf(p, nWhich) = nStyle;
        // Runs after the style is stored, so the rectangle is updated with the new ending in
        // place.
        return p->UpdateRect();
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_LineAnnotation_getLENative(JNIEnv* env, jobject self,
                                                                                    jint nWhich)
{
    CPdfLineAnnotation* pAnnotation = AnnotationPeer<CPdfLineAnnotation>(env, self);
    // Without an annotation the answer is 0, which a caller cannot tell from a stored style of 0.
    return pAnnotation ? *EndingOf(pAnnotation, nWhich) : 0;
}

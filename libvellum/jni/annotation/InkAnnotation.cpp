/*
 * Java natives that build and draw an ink annotation. Points arrive one at a time through the move
 * and add natives, which InkCall runs against the annotation behind the Java peer. Two drawing
 * natives then call the same DrawPointsBackwards, one on a Java int array and one on a locked
 * bitmap. Each answers with a status code.
 */
#include "com_quiverdocs_pdf_annotation_InkAnnotation.h"

#include "annotations/PdfInkAnnotation.h"
#include "jni/JavaIntBitmap.h"
#include "jni/JniGeometry.h"
#include "jni/LockedBitmap.h"
#include "jni/annotation/AnnotationPeer.h"
#include "raster/PdfRasterDevice.h"

namespace {

template <typename F>
jint InkCall(JNIEnv* env, jobject self, F action)
{
    return AnnotationCall<CPdfInkAnnotation>(env, self, action);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_InkAnnotation_moveToNative(JNIEnv* env, jobject self,
                                                                                    jfloat x, jfloat y)
{
    return InkCall(env, self, [&](CPdfInkAnnotation* p) { return p->MoveTo({x, y}); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_InkAnnotation_addPointNative(JNIEnv* env, jobject self,
                                                                                      jfloat x, jfloat y)
{
    return InkCall(env, self, [&](CPdfInkAnnotation* p) { return p->AddPoint({x, y}); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_InkAnnotation_drawPointsBackwardsNativeAPI7(
    JNIEnv* env, jobject self, jobject matrix, jintArray pixels, jint nWidth, jint nBudget, jint nSkip)
{
    // AnnotationCall finds the annotation, DrawIntoJavaPixels supplies a device over the array,
    // and only the innermost step draws. The null last argument means no colour is handed over
    // here, unlike in the bitmap native below.
    return InkCall(env, self, [&](CPdfInkAnnotation* p) {
        return DrawIntoJavaPixels(env, matrix, pixels, nWidth, [&](CPdfRasterDevice* pDevice, CPdfBitmap*) {
            return p->DrawPointsBackwards(pDevice, nBudget, nSkip, nullptr);
        });
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_InkAnnotation_drawPointsBackwardsNative(
    JNIEnv* env, jobject self, jobject matrix, jobject bitmap, jint nBudget, jint nSkip, jint nColor)
{
    CPdfInkAnnotation* pInk = AnnotationPeer<CPdfInkAnnotation>(env, self);
    CPdfMatrix m;
    // A missing annotation and an unreadable matrix give the same status, and both are found
    // before the bitmap is touched.
    if (!pInk || !GetJavaMatrix(env, matrix, &m))
        return PDF_ERR_INVALID;
    if (!bitmap)
        return PDF_ERR_WRONG_TYPE;
    CLockedBitmap locked(env, bitmap);
    if (!locked.IsLocked())
        return PDF_ERR_WRONG_TYPE;
    // The cast keeps the bits of Java's signed int. The converted colour sits in a local because
    // the draw call takes its address.
    const uint32_t color = CLockedBitmap::DeviceColor(static_cast<uint32_t>(nColor));
    int status = PDF_OK;
    {
        // The device goes before the pixels are given back.
        CPdfRasterDevice device(locked.Get(), nullptr);
        status = device.Begin(m);
        if (status == PDF_OK)
            status = pInk->DrawPointsBackwards(&device, nBudget, nSkip, &color);
    }
    // A failed unlock outranks the drawing status, so even a successful draw is then reported as
    // PDF_ERR_WRONG_TYPE.
    return locked.Unlock() ? status : PDF_ERR_WRONG_TYPE;
}

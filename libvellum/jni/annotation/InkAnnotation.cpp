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

// The newest segments onto the bitmap through the matrix; pColor null draws in /C. *pBegun
// false: the device could not start, and nothing was drawn.
int DrawNewest(CPdfInkAnnotation* pInk, CPdfBitmap* pBitmap, const CPdfMatrix& m, int nBudget, int nSkip,
               const uint32_t* pColor, bool* pBegun)
{
    CPdfRasterDevice device(pBitmap, nullptr);
    int status = device.Begin(m);
    *pBegun = status == PDF_OK;
    return *pBegun ? pInk->DrawPointsBackwards(&device, nBudget, nSkip, pColor) : status;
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
    return InkCall(env, self, [&](CPdfInkAnnotation* p) -> int {
        CPdfMatrix m;
        if (!GetJavaMatrix(env, matrix, &m))
            return PDF_ERR_INVALID;
        CJavaBitmap bitmap(env, pixels, nWidth);
        if (bitmap.Status() != PDF_OK)
            return bitmap.Status();
        bool bBegun = false;
        int status = DrawNewest(p, bitmap.Get(), m, nBudget, nSkip, nullptr, &bBegun);
        if (!bBegun)
            bitmap.Discard();
        return status;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_InkAnnotation_drawPointsBackwardsNative(
    JNIEnv* env, jobject self, jobject matrix, jobject bitmap, jint nBudget, jint nSkip, jint nColor)
{
    CPdfInkAnnotation* pInk = AnnotationPeer<CPdfInkAnnotation>(env, self);
    CPdfMatrix m;
    if (!pInk || !GetJavaMatrix(env, matrix, &m))
        return PDF_ERR_INVALID;
    if (!bitmap)
        return PDF_ERR_WRONG_TYPE;
    CLockedBitmap locked(env, bitmap);
    if (!locked.IsLocked())
        return PDF_ERR_WRONG_TYPE;
    const uint32_t color = CLockedBitmap::DeviceColor(static_cast<uint32_t>(nColor));
    bool bBegun = false;
    int status = DrawNewest(pInk, locked.Get(), m, nBudget, nSkip, &color, &bBegun);
    return locked.Unlock() ? status : PDF_ERR_WRONG_TYPE;
}

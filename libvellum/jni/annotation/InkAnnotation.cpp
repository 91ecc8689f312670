#include "com_quiverdocs_pdf_annotation_InkAnnotation.h"

#include "annotations/PdfInkAnnotation.h"
#include "core/PdfTrace.h"
#include "jni/JavaIntBitmap.h"
#include "jni/JniGeometry.h"
#include "jni/annotation/AnnotationPeer.h"
#include "raster/PdfRasterDevice.h"

#include <android/bitmap.h>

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

// The locked pixels of an RGBA_8888 bitmap whose rows have no padding; the device cannot skip a
// row's end, and would otherwise paint past short rows.
class CLockedBitmap {
public:
    CLockedBitmap(JNIEnv* env, jobject bitmap) : m_pEnv(env), m_object(bitmap)
    {
        AndroidBitmapInfo info = {};
        int result = AndroidBitmap_getInfo(env, bitmap, &info);
        if (result != ANDROID_BITMAP_RESULT_SUCCESS) {
            PdfTrace("WARNING: AndroidBitmap_getInfo failed: %d", result);
            return;
        }
        if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.width < 1 || info.height < 1 ||
            info.width > 0x7FFFFFFF / 4 || info.height > 0x7FFFFFFF || info.stride != info.width * 4)
            return;
        void* pPixels = nullptr;
        result = AndroidBitmap_lockPixels(env, bitmap, &pPixels);
        if (result != ANDROID_BITMAP_RESULT_SUCCESS || !pPixels) {
            PdfTrace("WARNING: AndroidBitmap_lockPixels failed: %d", result);
            return;
        }
        m_pixels = {static_cast<uint32_t*>(pPixels), static_cast<int>(info.width), static_cast<int>(info.height)};
        m_bLocked = true;
    }
    CLockedBitmap(const CLockedBitmap&) = delete;
    CLockedBitmap& operator=(const CLockedBitmap&) = delete;

    bool IsLocked() const { return m_bLocked; }
    CPdfBitmap* Get() { return &m_pixels; }

    // False, logged, when the pixels could not be given back.
    bool Unlock()
    {
        m_bLocked = false;
        int result = AndroidBitmap_unlockPixels(m_pEnv, m_object);
        if (result == ANDROID_BITMAP_RESULT_SUCCESS)
            return true;
        PdfTrace("WARNING: AndroidBitmap_unlockPixels failed: %d", result);
        return false;
    }

private:
    JNIEnv* m_pEnv;
    jobject m_object;
    CPdfBitmap m_pixels = {nullptr, 0, 0};
    bool m_bLocked = false;
};

// The bitmap's bytes are red, green, blue, alpha; the device writes 0xAARRGGBB words, which
// this host stores blue first. Drawing in the colour with red and blue exchanged puts each
// channel in its place; the source-over blend treats the channels alike.
uint32_t ToDeviceOrder(uint32_t nColor)
{
    return (nColor & 0xFF00FF00u) | ((nColor >> 16) & 0xFFu) | ((nColor & 0xFFu) << 16);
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
    const uint32_t color = ToDeviceOrder(static_cast<uint32_t>(nColor));
    bool bBegun = false;
    int status = DrawNewest(pInk, locked.Get(), m, nBudget, nSkip, &color, &bBegun);
    return locked.Unlock() ? status : PDF_ERR_WRONG_TYPE;
}

#ifndef VELLUM_JNI_JAVAINTBITMAP_H
#define VELLUM_JNI_JAVAINTBITMAP_H

#include "core/PdfErrors.h"
#include "jni/JniGeometry.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfRasterDevice.h"

#include <jni.h>

// The pixels of a Java int[] as the engine's bitmap, rows of the given width, as many whole rows
// as the array holds. Released with copy-back when it goes, unless the drawing was discarded.
class CJavaBitmap {
public:
    CJavaBitmap(JNIEnv* env, jintArray pixels, jint nWidth);
    ~CJavaBitmap();
    CJavaBitmap(const CJavaBitmap&) = delete;
    CJavaBitmap& operator=(const CJavaBitmap&) = delete;

    // 0; -996 for a null array, a row width below 1 or less than one row; -1000 when the
    // elements cannot be had.
    int Status() const { return m_nStatus; }
    CPdfBitmap* Get() { return &m_bitmap; }
    // Nothing was drawn: the array keeps its contents and no copy back is made.
    void Discard() { m_nMode = JNI_ABORT; }

private:
    JNIEnv* m_pEnv;
    jintArray m_pixels;
    jint* m_pElements = nullptr;
    CPdfBitmap m_bitmap = {nullptr, 0, 0};
    int m_nStatus;
    jint m_nMode = 0;
};

// draw(device, bitmap) on a device over the array, begun with the Java matrix (a null one gives
// -999). The status of the array, of Begin or of the drawing; the array is copied back only when
// the device began.
template <typename F>
int DrawIntoJavaPixels(JNIEnv* env, jobject matrix, jintArray pixels, jint nWidth, F draw)
{
    CPdfMatrix m;
    if (!GetJavaMatrix(env, matrix, &m))
        return PDF_ERR_INVALID;
    CJavaBitmap bitmap(env, pixels, nWidth);
    if (bitmap.Status() != PDF_OK)
        return bitmap.Status();
    CPdfRasterDevice device(bitmap.Get(), nullptr);
    int status = device.Begin(m);
    if (status != PDF_OK) {
        bitmap.Discard();
        return status;
    }
    return draw(&device, bitmap.Get());
}

#endif

#ifndef VELLUM_JNI_LOCKEDBITMAP_H
#define VELLUM_JNI_LOCKEDBITMAP_H

#include "raster/PdfBitmap.h"

#include <jni.h>
#include <stdint.h>

// The locked pixels of an RGBA_8888 Java bitmap whose rows have no padding: the raster device
// cannot skip a row's end, and would paint past short rows. A failing getInfo, lock or unlock
// is logged as a warning; the pixels are unlocked at the latest when the object goes.
class CLockedBitmap {
public:
    CLockedBitmap(JNIEnv* env, jobject bitmap);
    ~CLockedBitmap();
    CLockedBitmap(const CLockedBitmap&) = delete;
    CLockedBitmap& operator=(const CLockedBitmap&) = delete;

    // False for another format, padded rows, a side below 1 or a failure of getInfo or lock.
    bool IsLocked() const { return m_bLocked; }
    CPdfBitmap* Get() { return &m_pixels; }
    // False when the pixels could not be given back.
    bool Unlock();

    // The bitmap's bytes are red, green, blue, alpha; the device writes 0xAARRGGBB words, which
    // this host stores blue first. Drawing in the colour with red and blue exchanged puts each
    // channel in its byte; the source-over blend treats the channels alike.
    static uint32_t DeviceColor(uint32_t argb)
    {
        return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
    }

private:
    JNIEnv* m_pEnv;
    jobject m_object;
    CPdfBitmap m_pixels = {nullptr, 0, 0};
    bool m_bLocked = false;
};

#endif

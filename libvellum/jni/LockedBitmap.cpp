/*
 * Locks an Android bitmap's pixels on construction and presents them as the engine's bitmap. Every
 * early return leaves m_bLocked false, which keeps the destructor from unlocking what was never
 * locked.
 */
#include "jni/LockedBitmap.h"

#include "core/PdfTrace.h"

#include <android/bitmap.h>

CLockedBitmap::CLockedBitmap(JNIEnv* env, jobject bitmap) : m_pEnv(env), m_object(bitmap)
{
    AndroidBitmapInfo info = {};
    int result = AndroidBitmap_getInfo(env, bitmap, &info);
    if (result != ANDROID_BITMAP_RESULT_SUCCESS) {
        PdfTrace("WARNING: AndroidBitmap_getInfo failed: %d\n", result);
        return;
    }
    // The width limit is tested before the stride, so width * 4 cannot wrap; both sides also fit
    // the int casts below.
    if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.width < 1 || info.height < 1 ||
        info.width > 0x7FFFFFFFu / 4 || info.height > 0x7FFFFFFFu || info.stride != info.width * 4)
        return;
    void* pPixels = nullptr;
    result = AndroidBitmap_lockPixels(env, bitmap, &pPixels);
    if (result != ANDROID_BITMAP_RESULT_SUCCESS || !pPixels) {
        PdfTrace("WARNING: AndroidBitmap_lockPixels failed: %d\n", result);
        return;
    }
    m_pixels = {static_cast<uint32_t*>(pPixels), static_cast<int>(info.width), static_cast<int>(info.height)};
    m_bLocked = true;
}

CLockedBitmap::~CLockedBitmap()
{
    if (m_bLocked)
        Unlock();
}

bool CLockedBitmap::Unlock()
{
    // Cleared before the call, so the destructor does not unlock a second time, even after a
    // failure.
    m_bLocked = false;
    int result = AndroidBitmap_unlockPixels(m_pEnv, m_object);
    if (result == ANDROID_BITMAP_RESULT_SUCCESS)
        return true;
    PdfTrace("WARNING: AndroidBitmap_unlockPixels failed: %d\n", result);
    return false;
}

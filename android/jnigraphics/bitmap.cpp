// jnigraphics stand-in over the fields of the host android.graphics.Bitmap. Each call fails as
// the platform's would for bad arguments, and on request of the bitmap's failure mask.

#include <android/bitmap.h>

namespace {

// Bits of mFailureMask, so failures combine: a mask of 5 fails getInfo and unlockPixels and leaves
// lockPixels working.
enum { kFailGetInfo = 1, kFailLock = 2, kFailUnlock = 4 };

struct BitmapFields {
    jfieldID width, height, stride, format, buffer, lockCount, failureMask;
};

// The stand-in's fields; false (exception cleared) for null or another class.
bool Fields(JNIEnv* env, jobject bitmap, BitmapFields* f)
{
    if (!env || !bitmap)
        return false;
    jclass cls = env->FindClass("android/graphics/Bitmap");
    if (!cls || !env->IsInstanceOf(bitmap, cls)) {
        // A failed FindClass leaves an exception pending, which would break the caller's next JNI
        // call. For an object of another class nothing is pending and the clear does nothing.
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return false;
    }
    f->width = env->GetFieldID(cls, "mWidth", "I");
    f->height = env->GetFieldID(cls, "mHeight", "I");
    f->stride = env->GetFieldID(cls, "mStride", "I");
    f->format = env->GetFieldID(cls, "mFormat", "I");
    f->buffer = env->GetFieldID(cls, "mBuffer", "Ljava/nio/ByteBuffer;");
    f->lockCount = env->GetFieldID(cls, "mLockCount", "I");
    f->failureMask = env->GetFieldID(cls, "mFailureMask", "I");
    // The field IDs stay valid without this reference, because the bitmap itself keeps its class
    // loaded.
    env->DeleteLocalRef(cls);
    bool ok = f->width && f->height && f->stride && f->format && f->buffer && f->lockCount && f->failureMask;
    if (!ok)
        env->ExceptionClear();
    return ok;
}

bool Fails(JNIEnv* env, jobject bitmap, const BitmapFields& f, int call)
{
    return (env->GetIntField(bitmap, f.failureMask) & call) != 0;
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject jbitmap, AndroidBitmapInfo* info)
{
    BitmapFields f;
    // Arguments are checked before the failure mask, so a bad bitmap gives BAD_PARAMETER whatever
    // failure was asked for.
    if (!info || !Fields(env, jbitmap, &f))
        return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
    if (Fails(env, jbitmap, f, kFailGetInfo))
        return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
    info->width = static_cast<uint32_t>(env->GetIntField(jbitmap, f.width));
    info->height = static_cast<uint32_t>(env->GetIntField(jbitmap, f.height));
    info->stride = static_cast<uint32_t>(env->GetIntField(jbitmap, f.stride));
    info->format = env->GetIntField(jbitmap, f.format);
    info->flags = 0;
    return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr)
{
    BitmapFields f;
    if (!Fields(env, jbitmap, &f))
        return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
    if (Fails(env, jbitmap, f, kFailLock))
        return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
    jobject buffer = env->GetObjectField(jbitmap, f.buffer);
    // The address is null for a buffer that is not direct, so a heap buffer fails the same way as
    // a missing one.
    void* pixels = buffer ? env->GetDirectBufferAddress(buffer) : nullptr;
    // The pixels outlive this local reference because the mBuffer field still holds the buffer.
    env->DeleteLocalRef(buffer);
    if (!pixels)
        return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
    // Counted only after the last step that can fail, so a failed lock needs no unlock. Locks
    // nest: two locks make the count 2 and take two unlocks.
    env->SetIntField(jbitmap, f.lockCount, env->GetIntField(jbitmap, f.lockCount) + 1);
    // A null addrPtr is accepted, and the lock still counts.
    if (addrPtr)
        *addrPtr = pixels;
    return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap)
{
    BitmapFields f;
    if (!Fields(env, jbitmap, &f))
        return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
    int count = env->GetIntField(jbitmap, f.lockCount);
    // An unlock without a lock is a bad argument even when the mask asks for a failure.
    if (count == 0)
        return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
    // A requested failure leaves the count alone, so the bitmap stays locked and the unlock can be
    // tried again.
    if (Fails(env, jbitmap, f, kFailUnlock))
        return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
    env->SetIntField(jbitmap, f.lockCount, count - 1);
    return ANDROID_BITMAP_RESULT_SUCCESS;
}

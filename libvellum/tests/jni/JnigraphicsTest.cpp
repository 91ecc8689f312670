/*
 * Checks the bitmap functions of jnigraphics against a Bitmap class that has test hooks beyond
 * Android's: a lock count and a mask that makes chosen calls fail. The tests create bitmaps
 * through Java, use the native functions on them and ask the Java object for its view of the same
 * state. This covers the padded row layout, the byte order of pixels, the pairing of lock and
 * unlock, and the error codes.
 */
#include "TestJvm.h"

#include <android/bitmap.h>
#include <gtest/gtest.h>

#include <stdint.h>

namespace {

class JnigraphicsTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        bitmapClass = env->FindClass("android/graphics/Bitmap");
        ASSERT_NE(bitmapClass, nullptr);
    }

    // The config is the name of an enum constant, read as a static field of the nested class
    // Bitmap$Config, so it has to match that name exactly.
    jobject Create(int width, int height, const char* config)
    {
        jclass configClass = env->FindClass("android/graphics/Bitmap$Config");
        jobject value = env->GetStaticObjectField(
            configClass, env->GetStaticFieldID(configClass, config, "Landroid/graphics/Bitmap$Config;"));
        jmethodID create = env->GetStaticMethodID(bitmapClass, "createBitmap",
                                                  "(IILandroid/graphics/Bitmap$Config;)Landroid/graphics/Bitmap;");
        jobject bitmap = env->CallStaticObjectMethod(bitmapClass, create, width, height, value);
        ExpectNoException(env);
        return bitmap;
    }

    // Both ints are passed whatever the signature says; Java takes as many as the signature
    // declares, so "()I" ignores them.
    jint CallInt(jobject bitmap, const char* name, const char* signature, jint a = 0, jint b = 0)
    {
        jint result = env->CallIntMethod(bitmap, env->GetMethodID(bitmapClass, name, signature), a, b);
        ExpectNoException(env);
        return result;
    }

    // The mask replaces the former one. Bit 1 fails getInfo, bit 2 lockPixels and bit 4
    // unlockPixels; 0 lets them work again.
    void SetFailures(jobject bitmap, jint mask)
    {
        env->CallVoidMethod(bitmap, env->GetMethodID(bitmapClass, "setFailureMask", "(I)V"), mask);
        ExpectNoException(env);
    }

    jclass bitmapClass = nullptr;
};

TEST_F(JnigraphicsTest, InfoDescribesThePaddedBitmap)
{
    struct Case {
        const char* config;
        int32_t format;
        uint32_t bytesPerPixel;
    } cases[] = {{"ARGB_8888", ANDROID_BITMAP_FORMAT_RGBA_8888, 4}, {"RGB_565", ANDROID_BITMAP_FORMAT_RGB_565, 2}};
    for (const Case& c : cases) {
        jobject bitmap = Create(5, 3, c.config);
        ASSERT_NE(bitmap, nullptr);
        AndroidBitmapInfo info = {};
        ASSERT_EQ(AndroidBitmap_getInfo(env, bitmap, &info), ANDROID_BITMAP_RESULT_SUCCESS);
        EXPECT_EQ(info.width, 5u);
        EXPECT_EQ(info.height, 3u);
        EXPECT_EQ(info.format, c.format);
        // Rows carry padding: the stride is more than 20 bytes for five RGBA pixels and more than
        // 10 for RGB_565. Code that steps by width times pixel size would read the wrong row.
        EXPECT_GT(info.stride, 5 * c.bytesPerPixel);
        EXPECT_EQ(static_cast<jint>(info.stride), CallInt(bitmap, "getRowBytes", "()I"));
    }
}

TEST_F(JnigraphicsTest, LockedPixelsAreRgbaBytes)
{
    jobject bitmap = Create(4, 2, "ARGB_8888");
    AndroidBitmapInfo info = {};
    ASSERT_EQ(AndroidBitmap_getInfo(env, bitmap, &info), 0);
    void* pixels = nullptr;
    ASSERT_EQ(AndroidBitmap_lockPixels(env, bitmap, &pixels), 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(CallInt(bitmap, "getLockCount", "()I"), 1);
    // The second row starts one stride after the first, not 4 * 4 bytes after it.
    uint8_t* row1 = static_cast<uint8_t*>(pixels) + info.stride;
    const uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i)
        row1[3 * 4 + i] = rgba[i];
    // Memory holds R, G, B, A as 11 22 33 44, while getPixel packs the color as ARGB with alpha on
    // top: 0x44112233. The pixel at x 3, y 1 lies at stride + 12.
    EXPECT_EQ(CallInt(bitmap, "getPixel", "(II)I", 3, 1), 0x44112233);
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), 0);
    EXPECT_EQ(CallInt(bitmap, "getLockCount", "()I"), 0);
    // The count is back at 0, so there is no lock left to release.
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), ANDROID_BITMAP_RESULT_BAD_PARAMETER)
        << "unlocking more often than locking";
}

TEST_F(JnigraphicsTest, EachCallCanFail)
{
    jobject bitmap = Create(2, 2, "ARGB_8888");
    AndroidBitmapInfo info = {};
    void* pixels = nullptr;
    SetFailures(bitmap, 1);
    EXPECT_NE(AndroidBitmap_getInfo(env, bitmap, &info), 0);
    // The failure bit for getInfo does not affect locking; this lock stays held through the steps
    // below.
    EXPECT_EQ(AndroidBitmap_lockPixels(env, bitmap, &pixels), 0);
    SetFailures(bitmap, 4);
    EXPECT_NE(AndroidBitmap_unlockPixels(env, bitmap), 0);
    EXPECT_EQ(CallInt(bitmap, "getLockCount", "()I"), 1) << "a failed unlock keeps the lock";
    SetFailures(bitmap, 2);
    // Reset, so that a pointer written by the failing lock would show.
    pixels = nullptr;
    EXPECT_NE(AndroidBitmap_lockPixels(env, bitmap, &pixels), 0);
    EXPECT_EQ(pixels, nullptr);
    // Still the first lock: the failed one did not add to the count.
    EXPECT_EQ(CallInt(bitmap, "getLockCount", "()I"), 1);
    SetFailures(bitmap, 0);
    // With the mask cleared, the lock held since the first step can be released.
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), 0);
}

TEST_F(JnigraphicsTest, OtherObjectsAreBadParameters)
{
    AndroidBitmapInfo info = {};
    void* pixels = nullptr;
    // A live object of another class has to be told apart from a bitmap and refused with an error
    // code, just as null is.
    jstring text = env->NewStringUTF("not a bitmap");
    EXPECT_EQ(AndroidBitmap_getInfo(env, text, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    EXPECT_EQ(AndroidBitmap_getInfo(env, nullptr, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    EXPECT_EQ(AndroidBitmap_lockPixels(env, text, &pixels), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, nullptr), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    // Here the bitmap is valid and the missing output is what gets refused.
    jobject bitmap = Create(1, 1, "RGB_565");
    EXPECT_EQ(AndroidBitmap_getInfo(env, bitmap, nullptr), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
}

}  // namespace

/*
 * Checks the helpers that keep a native pointer in a Java object's long _handle field, on real
 * objects in the test VM. The tests store pointers with SetHandle and read them back with
 * GetHandle, or straight from the field so that matching errors in the two helpers cannot cancel
 * out. They also cover objects without a usable handle and peers of the wrong class.
 */
#include "TestJvm.h"

#include "jni/PeerHandle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PeerHandleTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        peer = NewTestObject(env, "com/quiverdocs/pdf/PDFText");
        ASSERT_NE(peer, nullptr);
    }

    jlong RawHandle()
    {
        jclass cls = env->GetObjectClass(peer);
        jlong value = env->GetLongField(peer, env->GetFieldID(cls, "_handle", "J"));
        env->DeleteLocalRef(cls);
        return value;
    }

    jobject peer = nullptr;
};

TEST_F(PeerHandleTest, PointersKeepAllSixtyFourBits)
{
    auto heap = std::make_unique<int>(7);
    // Sign extension from 32 bits would turn 0x80000000 into 0xFFFFFFFF80000000, and truncation
    // would turn 0x100000010 into 0x10. The made-up addresses are only compared, never
    // dereferenced.
    const uintptr_t values[] = {0, 1, 0x80000000u, 0x100000010ull, 0x7ffffffff000ull,
                                reinterpret_cast<uintptr_t>(heap.get())};
    for (uintptr_t value : values) {
        void* p = reinterpret_cast<void*>(value);
        ASSERT_TRUE(SetHandle(env, peer, p));
        EXPECT_EQ(RawHandle(), static_cast<jlong>(value)) << std::hex << value;
        EXPECT_EQ(GetHandle<void>(env, peer), p) << std::hex << value;
    }
    ASSERT_TRUE(SetHandle(env, peer, heap.get()));
    EXPECT_EQ(*GetHandle<int>(env, peer), 7);
    EXPECT_EQ(HandleFromJava<int>(HandleToJava(heap.get())), heap.get());
}

TEST_F(PeerHandleTest, ObjectsWithoutAHandleGiveNull)
{
    // String has no _handle field, and a failed GetFieldID leaves NoSuchFieldError pending, so the
    // helpers have to clear it before they return.
    jstring text = env->NewStringUTF("no handle");
    EXPECT_EQ(GetHandle<void>(env, text), nullptr);
    ExpectNoException(env);
    EXPECT_FALSE(SetHandle<void>(env, text, reinterpret_cast<void*>(8)));
    ExpectNoException(env);
    EXPECT_EQ(GetHandle<void>(env, nullptr), nullptr);
    EXPECT_FALSE(SetHandle<void>(env, nullptr, nullptr));
    // Nor does a value class, or one whose _handle is an int.
    for (const char* name : {"com/quiverdocs/pdf/PDFPoint", "com/quiverdocs/pdf/testing/IntHandleHolder"}) {
        jobject obj = NewTestObject(env, name);
        ASSERT_NE(obj, nullptr) << name;
        EXPECT_EQ(GetHandle<void>(env, obj), nullptr) << name;
        EXPECT_FALSE(SetHandle<void>(env, obj, nullptr)) << name;
        ExpectNoException(env);
    }
}

TEST_F(PeerHandleTest, PeerArgumentsAreCheckedForTheirClass)
{
    int value = 3;
    ASSERT_TRUE(SetHandle(env, peer, &value));
    jclass textClass = env->FindClass("com/quiverdocs/pdf/PDFText");
    jclass pageClass = env->FindClass("com/quiverdocs/pdf/PDFPage");
    EXPECT_EQ(GetHandleOf<int>(env, peer, textClass), &value);
    EXPECT_EQ(GetHandleOf<int>(env, peer, pageClass), nullptr);
    // JNI's IsInstanceOf is true for a null object whatever the class, so null needs an answer of
    // its own.
    EXPECT_EQ(GetHandleOf<int>(env, nullptr, textClass), nullptr);
}

}  // namespace

/*
 * Calls methods of a Java probe object through CJavaCallback and checks that a call that cannot be
 * made returns the failure value passed with it. SetUp attaches the callback and looks up one
 * method that the tests share. The probe counts its calls in a Java field, which shows whether a
 * call really reached Java or was stopped before.
 */
#include "TestJvm.h"

#include "jni/JavaCallback.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class JavaCallbackTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        probe = NewTestObject(env, "com/quiverdocs/pdf/testing/CallbackProbe");
        ASSERT_NE(probe, nullptr);
        ASSERT_EQ(callback.Attach(env, probe), 0);
        next = CJavaCallback::FindMethod(env, probe, "next", "(I)I");
        ASSERT_NE(next, nullptr);
    }

    int Calls()
    {
        jclass cls = env->GetObjectClass(probe);
        int calls = env->GetIntField(probe, env->GetFieldID(cls, "calls", "I"));
        env->DeleteLocalRef(cls);
        return calls;
    }

    // This local reference keeps the probe alive during a test; the callback itself does not.
    jobject probe = nullptr;
    CJavaCallback callback;
    jmethodID next = nullptr;
};

TEST_F(JavaCallbackTest, TypedCallsReachJava)
{
    // The second argument is the failure value and the Java arguments follow. It differs from the
    // expected result, so a call that was not made cannot pass.
    EXPECT_EQ(callback.CallInt(next, -1, 41), 42);
    EXPECT_EQ(callback.CallBoolean(CJavaCallback::FindMethod(env, probe, "isEven", "(I)Z"), JNI_FALSE, 4), JNI_TRUE);
    // 0x100000000 needs 33 bits; cut to an int anywhere on the way it would become 0.
    EXPECT_EQ(callback.CallLong(CJavaCallback::FindMethod(env, probe, "twice", "(J)J"), -1, 0x100000000ll),
              0x200000000ll);
    jstring prefix = env->NewStringUTF("call ");
    jobject name = callback.CallObject(CJavaCallback::FindMethod(env, probe, "name", "(Ljava/lang/String;)Ljava/lang/String;"),
                                       prefix);
    ASSERT_NE(name, nullptr);
    const char* text = env->GetStringUTFChars(static_cast<jstring>(name), nullptr);
    // The number is the probe's call count: next, isEven and twice came before, so this is the
    // fourth call and touch below the fifth.
    EXPECT_STREQ(text, "call 4");
    env->ReleaseStringUTFChars(static_cast<jstring>(name), text);
    EXPECT_TRUE(callback.CallVoid(CJavaCallback::FindMethod(env, probe, "touch", "()V")));
    EXPECT_EQ(Calls(), 5);
}

TEST_F(JavaCallbackTest, MissingMethodGivesTheFailureValue)
{
    // The probe has next with an int parameter, not a long one. The failed lookup gives null and
    // clears its exception, and the calls below accept that null.
    jmethodID missing = CJavaCallback::FindMethod(env, probe, "next", "(J)I");
    EXPECT_EQ(missing, nullptr);
    ExpectNoException(env);
    EXPECT_EQ(callback.CallInt(missing, -7, 1), -7);
    EXPECT_FALSE(callback.CallVoid(missing));
    EXPECT_EQ(Calls(), 0);
}

TEST_F(JavaCallbackTest, AfterAnExceptionNoFurtherCall)
{
    jmethodID fail = CJavaCallback::FindMethod(env, probe, "fail", "(I)I");
    jmethodID touch = CJavaCallback::FindMethod(env, probe, "touch", "()V");
    EXPECT_EQ(callback.CallInt(fail, -999, 1), -999);
    EXPECT_TRUE(env->ExceptionCheck()) << "the exception stays for the native's caller";
    // The method is valid, but a pending exception stops the call before it reaches Java.
    EXPECT_EQ(callback.CallInt(next, -999, 1), -999);
    EXPECT_FALSE(callback.CallVoid(touch));
    env->ExceptionClear();
    // The one call counted is fail itself; next and touch added nothing.
    EXPECT_EQ(Calls(), 1);
    // The callback keeps no failed state: once the exception is cleared, next(1) gives 2 again.
    EXPECT_EQ(callback.CallInt(next, -999, 1), 2);
}

TEST_F(JavaCallbackTest, CollectedObjectIsNotCalled)
{
    CJavaCallback gone;
    jobject lonely = NewTestObject(env, "com/quiverdocs/pdf/testing/CallbackProbe");
    ASSERT_EQ(gone.Attach(env, lonely), 0);
    // Drops the last strong reference of the test, so the object can be collected although gone is
    // attached to it.
    env->DeleteLocalRef(lonely);
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
    // The weak reference clears once a collection has run; wait for that with a generous bound.
    jint result = 0;
    // While the object lives, next(1) gives 2, so -5 can only mean that no call was made. The
    // method found on the other probe fits, as both have the same class.
    for (int i = 0; i < 200 && (result = gone.CallInt(next, -5, 1)) != -5; ++i) {
        env->CallStaticVoidMethod(system, gc);
        ExpectNoException(env);
    }
    EXPECT_EQ(result, -5);
}

TEST_F(JavaCallbackTest, ThreadWithoutEnvironmentMakesNoCall)
{
    jint result = 0;
    // The thread is not attached to the VM, so there is no environment to call with and the
    // failure value comes back.
    std::thread([&] { result = callback.CallInt(next, -3, 1); }).join();
    EXPECT_EQ(result, -3);
    EXPECT_EQ(Calls(), 0);
    // Destroyed on such a thread, a callback leaves its reference alone.
    auto* stranded = new CJavaCallback;
    ASSERT_EQ(stranded->Attach(env, probe), 0);
    std::thread([stranded] { delete stranded; }).join();
}

TEST_F(JavaCallbackTest, AttachNeedsAnObject)
{
    CJavaCallback none;
    EXPECT_EQ(none.Attach(env, nullptr), -999);
    EXPECT_FALSE(none.IsAttached());
    // A valid method does not help while no object is attached.
    EXPECT_EQ(none.CallInt(next, -4, 1), -4);
}

}  // namespace

/*
 * Holds the one Java VM that the JNI tests share, hands out the calling thread's environment, and
 * turns stray Java exceptions into test failures.
 */
#include "TestJvm.h"

#include "TestJavaVm.h"

#include <gtest/gtest.h>

#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The VM takes SIGSEGV for its own checks; the sanitizer must leave it to the VM.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1";
}
#endif
#endif

namespace {

JavaVM* g_vm;

}  // namespace

JavaVM* TestJvm()
{
    static std::once_flag once;
    // The start is tried once: after a failure g_vm stays null, and each later call reports it
    // again.
    std::call_once(once, [] { g_vm = StartJavaVm({"-Xcheck:jni", "-Xmx512m", "-XX:+UseSerialGC"}); });
    if (!g_vm)
        ADD_FAILURE() << "the Java VM did not start";
    return g_vm;
}

JNIEnv* TestEnv()
{
    JavaVM* vm = TestJvm();
    void* env = nullptr;
    // GetEnv does not attach: a thread unknown to the VM gets null.
    if (!vm || vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK)
        return nullptr;
    return static_cast<JNIEnv*>(env);
}

void ExpectNoException(JNIEnv* env)
{
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ADD_FAILURE() << "a Java exception is pending";
    }
}

jobject NewTestObject(JNIEnv* env, const char* className)
{
    jobject obj = NewJavaObject(env, className);
    ExpectNoException(env);
    return obj;
}

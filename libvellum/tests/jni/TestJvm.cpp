#include "TestJvm.h"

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

JavaVM* StartVm()
{
    static char classPath[] = "-Djava.class.path=" VELLUM_JAVA_CLASSPATH;
    static char checkJni[] = "-Xcheck:jni";
    static char heap[] = "-Xmx512m";
    static char gc[] = "-XX:+UseSerialGC";
    JavaVMOption options[] = {{classPath, nullptr}, {checkJni, nullptr}, {heap, nullptr}, {gc, nullptr}};
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
        return nullptr;
    return JNI_OnLoad(vm, nullptr) == JNI_VERSION_1_6 ? vm : nullptr;
}

}  // namespace

JavaVM* TestJvm()
{
    static std::once_flag once;
    std::call_once(once, [] { g_vm = StartVm(); });
    if (!g_vm)
        ADD_FAILURE() << "the Java VM did not start";
    return g_vm;
}

JNIEnv* TestEnv()
{
    JavaVM* vm = TestJvm();
    void* env = nullptr;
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
    jclass cls = env->FindClass(className);
    if (!cls) {
        ExpectNoException(env);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jobject obj = init ? env->NewObject(cls, init) : nullptr;
    env->DeleteLocalRef(cls);
    ExpectNoException(env);
    return obj;
}

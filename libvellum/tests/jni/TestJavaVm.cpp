/*
 * Starts a Java VM inside the test process, runs the library's JNI_OnLoad on it by hand, and makes
 * Java objects for the tests.
 */
#include "TestJavaVm.h"

#include <string>
#include <vector>

JavaVM* StartJavaVm(std::initializer_list<const char*> options)
{
    // The VM takes the option texts as char*.
    std::vector<std::string> texts = {"-Djava.class.path=" VELLUM_JAVA_CLASSPATH};
    texts.insert(texts.end(), options.begin(), options.end());
    // These entries point into the strings of texts, so texts must be complete before the loop and
    // outlive JNI_CreateJavaVM.
    std::vector<JavaVMOption> vmOptions;
    for (std::string& text : texts)
        vmOptions.push_back({&text[0], nullptr});
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // A misspelt or unsupported option makes the start fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
        return nullptr;
    return JNI_OnLoad(vm, nullptr) == JNI_VERSION_1_6 ? vm : nullptr;
}

jobject NewJavaObject(JNIEnv* env, const char* className)
{
    jclass cls = env->FindClass(className);
    if (!cls)
        return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jobject obj = init ? env->NewObject(cls, init) : nullptr;
    env->DeleteLocalRef(cls);
    return obj;
}

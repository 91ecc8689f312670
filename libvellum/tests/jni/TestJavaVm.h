#ifndef VELLUM_TESTS_JNI_TESTJAVAVM_H
#define VELLUM_TESTS_JNI_TESTJAVAVM_H

#include <jni.h>

#include <initializer_list>

// A Java VM in the process with the API and test jars on its class path and the given further
// options (such as "-Xcheck:jni"); the library's JNI_OnLoad has run on it, and the calling thread
// is attached. Null when either fails.
JavaVM* StartJavaVm(std::initializer_list<const char*> options);

// A new object of the class through its "()V" constructor; null, with any exception left
// pending, when that fails.
jobject NewJavaObject(JNIEnv* env, const char* className);

#endif

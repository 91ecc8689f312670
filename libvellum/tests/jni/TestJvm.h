#ifndef VELLUM_TESTS_JNI_TESTJVM_H
#define VELLUM_TESTS_JNI_TESTJVM_H

#include <gtest/gtest.h>
#include <jni.h>

// The one Java VM of the test process, started on first use with the API and test jars and the
// flags of the Java tests; the library's JNI_OnLoad has run on it.
JavaVM* TestJvm();
// The calling thread's environment (the main thread is attached by the start).
JNIEnv* TestEnv();

// Fails the test when an exception is pending (and clears it).
void ExpectNoException(JNIEnv* env);

// A new object of the class through its "()V" constructor.
jobject NewTestObject(JNIEnv* env, const char* className);

// A test on the VM's main-thread environment; no exception may be left pending.
class JvmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = TestEnv();
        ASSERT_NE(env, nullptr);
    }
    void TearDown() override { ExpectNoException(env); }

    JNIEnv* env = nullptr;
};

#endif

#ifndef VELLUM_JNI_JAVACALLBACK_H
#define VELLUM_JNI_JAVACALLBACK_H

#include <jni.h>

// The Java side of a native object that implements an engine interface by calling methods of
// its Java object. It keeps the creating environment's version, the JavaVM and a weak global
// reference, never a JNIEnv: each call gets the environment of the calling thread.
//
// A call is made only when the thread has an environment, the Java object is still alive, the
// method exists and no exception is pending; otherwise, and when the method throws, the call
// gives the failure value and a thrown exception stays pending, so no further Java call runs
// in that native method.
class CJavaCallback {
public:
    CJavaCallback() = default;
    // Drops the weak reference; left alone on a thread without an environment.
    ~CJavaCallback();
    CJavaCallback(const CJavaCallback&) = delete;
    CJavaCallback& operator=(const CJavaCallback&) = delete;

    // 0, or -999 when the VM or the weak reference cannot be had (or obj is null).
    int Attach(JNIEnv* env, jobject obj);
    bool IsAttached() const { return m_pVm != nullptr; }

    // A method of the object's class; null (exception cleared) when there is none.
    static jmethodID FindMethod(JNIEnv* env, jobject obj, const char* name, const char* signature);

    template <typename... A>
    jint CallInt(jmethodID method, jint failure, A... args) const
    {
        return Call(method, failure, &JNIEnv::CallIntMethod, args...);
    }
    template <typename... A>
    jboolean CallBoolean(jmethodID method, jboolean failure, A... args) const
    {
        return Call(method, failure, &JNIEnv::CallBooleanMethod, args...);
    }
    template <typename... A>
    jlong CallLong(jmethodID method, jlong failure, A... args) const
    {
        return Call(method, failure, &JNIEnv::CallLongMethod, args...);
    }
    // A local reference of the calling thread's frame, or null.
    template <typename... A>
    jobject CallObject(jmethodID method, A... args) const
    {
        return Call(method, static_cast<jobject>(nullptr), &JNIEnv::CallObjectMethod, args...);
    }
    // False when the method was not called or threw.
    template <typename... A>
    bool CallVoid(jmethodID method, A... args) const
    {
        JNIEnv* env;
        jobject obj;
        if (!Begin(method, &env, &obj))
            return false;
        env->CallVoidMethod(obj, method, args...);
        return End(env, obj);
    }

    // The calling thread's environment, or null.
    JNIEnv* Env() const;
    // A new local reference to the Java object; null once it was collected.
    jobject NewLocalObject(JNIEnv* env) const { return m_weak ? env->NewLocalRef(m_weak) : nullptr; }

private:
    template <typename R, typename F, typename... A>
    R Call(jmethodID method, R failure, F function, A... args) const
    {
        JNIEnv* env;
        jobject obj;
        if (!Begin(method, &env, &obj))
            return failure;
        R result = (env->*function)(obj, method, args...);
        return End(env, obj) ? result : failure;
    }

    // The environment and a local reference of the object, or false with nothing to release.
    bool Begin(jmethodID method, JNIEnv** env, jobject* obj) const;
    // Releases the local reference; false when the call threw.
    static bool End(JNIEnv* env, jobject obj);

    jint m_nVersion = 0;
    JavaVM* m_pVm = nullptr;
    jweak m_weak = nullptr;
};

#endif

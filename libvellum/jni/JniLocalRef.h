#ifndef VELLUM_JNI_JNILOCALREF_H
#define VELLUM_JNI_JNILOCALREF_H

#include <jni.h>

// A local reference deleted at the end of the scope.
class CLocalRef {
public:
    CLocalRef(JNIEnv* env, jobject obj) : m_env(env), m_obj(obj) {}
    ~CLocalRef()
    {
        if (m_obj)
            m_env->DeleteLocalRef(m_obj);
    }
    CLocalRef(const CLocalRef&) = delete;
    CLocalRef& operator=(const CLocalRef&) = delete;

    jobject Get() const { return m_obj; }

private:
    JNIEnv* m_env;
    jobject m_obj;
};

#endif

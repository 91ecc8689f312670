/*
 * Carries calls from native code to one Java object. Attach stores the VM and a weak reference;
 * each call then runs between Begin, which checks that it may be made and takes a local reference,
 * and End, which drops that reference and reports an exception.
 */
#include "jni/JavaCallback.h"

#include "core/PdfErrors.h"

CJavaCallback::~CJavaCallback()
{
    JNIEnv* env = m_weak ? Env() : nullptr;
    if (env)
        env->DeleteWeakGlobalRef(m_weak);
}

int CJavaCallback::Attach(JNIEnv* env, jobject obj)
{
    JavaVM* vm = nullptr;
    if (!obj || env->GetJavaVM(&vm) != JNI_OK || !vm)
        return PDF_ERR_INVALID;
    jweak weak = env->NewWeakGlobalRef(obj);
    if (!weak)
        return PDF_ERR_INVALID;
    // The new reference already exists, so an Attach that fails leaves an earlier attachment
    // working.
    if (m_weak)
        env->DeleteWeakGlobalRef(m_weak);
    m_nVersion = env->GetVersion();
    m_pVm = vm;
    m_weak = weak;
    return PDF_OK;
}

jmethodID CJavaCallback::FindMethod(JNIEnv* env, jobject obj, const char* name, const char* signature)
{
    if (!obj)
        return nullptr;
    jclass cls = env->GetObjectClass(obj);
    jmethodID method = cls ? env->GetMethodID(cls, name, signature) : nullptr;
    if (!method)
        env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return method;
}

JNIEnv* CJavaCallback::Env() const
{
    void* env = nullptr;
    if (!m_pVm || m_pVm->GetEnv(&env, m_nVersion) != JNI_OK)
        return nullptr;
    return static_cast<JNIEnv*>(env);
}

bool CJavaCallback::Begin(jmethodID method, JNIEnv** env, jobject* obj) const
{
    if (!method)
        return false;
    *env = Env();
    if (!*env || (*env)->ExceptionCheck())
        return false;
    *obj = (*env)->NewLocalRef(m_weak);
    // Null means the object was collected; otherwise this reference keeps it alive during the
    // call.
    return *obj != nullptr;
}

bool CJavaCallback::End(JNIEnv* env, jobject obj)
{
    env->DeleteLocalRef(obj);
    return !env->ExceptionCheck();
}

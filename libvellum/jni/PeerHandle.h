#ifndef VELLUM_JNI_PEERHANDLE_H
#define VELLUM_JNI_PEERHANDLE_H

#include <jni.h>
#include <stdint.h>

// A Java peer keeps its native object in the long field "_handle". Pointers travel as the full
// 64-bit value, in fields, long arguments, "(J)V" constructors and long results alike.
inline jlong HandleToJava(const void* p)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(p));
}

template <typename T>
T* HandleFromJava(jlong value)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

// The "_handle" field of the object's class; null, with the lookup's exception cleared, for a
// null object or a class without a long "_handle".
jfieldID PeerHandleField(JNIEnv* env, jobject obj);

template <typename T>
T* GetHandle(JNIEnv* env, jobject obj)
{
    jfieldID field = PeerHandleField(env, obj);
    return field ? HandleFromJava<T>(env->GetLongField(obj, field)) : nullptr;
}

// False when the object cannot carry a peer.
template <typename T>
bool SetHandle(JNIEnv* env, jobject obj, T* p)
{
    jfieldID field = PeerHandleField(env, obj);
    if (!field)
        return false;
    env->SetLongField(obj, field, HandleToJava(p));
    return true;
}

// destroy of a peer that holds one reference of its engine object: the handle is cleared
// before the reference goes.
template <typename T>
void DestroySharedPeer(JNIEnv* env, jobject self)
{
    T* p = GetHandle<T>(env, self);
    if (!p)
        return;
    SetHandle<T>(env, self, nullptr);
    p->Release();
}

// The peer of an argument that must be an instance of the class; null for null, another class
// (the native answers -996) or no peer.
template <typename T>
T* GetHandleOf(JNIEnv* env, jobject obj, jclass cls)
{
    if (!obj || !cls || !env->IsInstanceOf(obj, cls))
        return nullptr;
    return GetHandle<T>(env, obj);
}

// The same for a class named by its JNI name; null also when the class cannot be found (the
// lookup's exception cleared).
jclass FindPeerClass(JNIEnv* env, const char* className);

template <typename T>
T* GetHandleOf(JNIEnv* env, jobject obj, const char* className)
{
    jclass cls = obj ? FindPeerClass(env, className) : nullptr;
    T* p = GetHandleOf<T>(env, obj, cls);
    if (cls)
        env->DeleteLocalRef(cls);
    return p;
}

#endif

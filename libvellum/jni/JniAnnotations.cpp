/*
 * Translates between native annotation types and Java peer classes through one table, indexed by
 * type when a peer is made and searched by class for the way back.
 */
#include "jni/JniAnnotations.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfTrace.h"
#include "jni/JavaClassTables.h"
#include "jni/PeerHandle.h"

namespace {

// The peer class of a type, null for types outside 0..23 (loaded files also give -1) or
// without a Java class.
jclass PeerClass(int type)
{
    return type >= 0 && type < kNoAnnotationType ? AnnotationClassTable[type] : nullptr;
}

}  // namespace

jobject CreateAnnotation(JNIEnv* env, CPdfAnnotation* annotation)
{
    if (!annotation)
        return nullptr;
    int type = annotation->GetType();
    jclass cls = PeerClass(type);
    if (!cls) {
        PdfTrace("WARNING: CreateAnnotation() failed: Unsupported annotation type '%d'\n", type);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    if (!init) {
        env->ExceptionClear();
        return nullptr;
    }
    jobject peer = env->NewObject(cls, init);
    if (!peer)
        return nullptr;
    if (!SetHandle(env, peer, annotation)) {
        // The caller gets null and could not delete this reference itself.
        env->DeleteLocalRef(peer);
        return nullptr;
    }
    // The reference is taken last, once the peer carries the pointer, so none of the failure
    // returns above has one to give back.
    annotation->Retain();
    return peer;
}

int AnnotationTypeFromClass(JNIEnv* env, jclass cls)
{
    return ClassTableIndex(env, cls, AnnotationClassTable, kNoAnnotationType);
}

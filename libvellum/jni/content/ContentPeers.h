#ifndef VELLUM_JNI_CONTENT_CONTENTPEERS_H
#define VELLUM_JNI_CONTENT_CONTENTPEERS_H

#include "core/PdfErrors.h"
#include "jni/JniErrors.h"
#include "jni/JniGeometry.h"

#include <jni.h>

class CPdfContentGroup;
class CPdfContentObject;
class CPdfContentPage;
class CPdfContentPath;

// The content type of a Java class: the index of the content class table entry equal to it,
// 3 for any other class.
int ContentTypeFromClass(JNIEnv* env, jclass cls);

// A new Java peer of the object's type class through its "(J)V" constructor, holding one new
// reference of the object. Null, with no reference taken, for a null object, a type without a
// class (with a warning) and when the object cannot be made.
jobject CreateContentObject(JNIEnv* env, CPdfContentObject* pObject);

// The peer's engine object: -999 without one; -996 when a group or path peer holds an object of
// another type (its natives would use it as the wrong class).
int FetchPeer(JNIEnv* env, jobject self, CPdfContentPage** ppPage);
int FetchPeer(JNIEnv* env, jobject self, CPdfContentObject** ppObject);
int FetchPeer(JNIEnv* env, jobject self, CPdfContentGroup** ppGroup);
int FetchPeer(JNIEnv* env, jobject self, CPdfContentPath** ppPath);

// A status native on the peer's object: the fetch's failure, or the call's status.
template <typename T, typename F>
jint PeerStatus(JNIEnv* env, jobject self, F call)
{
    T* p = nullptr;
    int status = FetchPeer(env, self, &p);
    return status != PDF_OK ? status : call(p);
}

// A native with another result: the fetch's failure is thrown and the neutral value returned.
template <typename T, typename R, typename F>
R PeerValue(JNIEnv* env, jobject self, R neutral, F call)
{
    T* p = nullptr;
    int status = FetchPeer(env, self, &p);
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return neutral;
    }
    return call(p);
}

// Two corners into two points (x, y), each through its own object's class; -999 for a null or
// fieldless object.
int SetJavaCorners(JNIEnv* env, jobject p1, jobject p2, float x1, float y1, float x2, float y2);

// The two corners the peer's object gives, written by write; a failure is thrown.
template <typename T, typename W>
void CornersToJava(JNIEnv* env, jobject self, void (T::*get)(CPdfPoint*, CPdfPoint*) const, W write)
{
    int status = PeerStatus<T>(env, self, [&](T* p) {
        CPdfPoint c1, c2;
        (p->*get)(&c1, &c2);
        return write(c1, c2);
    });
    if (status != PDF_OK)
        ThrowPDFError(env, status);
}

// The corners into a Java rect, or into two Java points.
template <typename T>
void CornersToJavaRect(JNIEnv* env, jobject self, void (T::*get)(CPdfPoint*, CPdfPoint*) const, jobject rect)
{
    CornersToJava(env, self, get, [&](const CPdfPoint& c1, const CPdfPoint& c2) {
        return SetJavaRect(env, rect, c1.x, c1.y, c2.x, c2.y);
    });
}

template <typename T>
void CornersToJavaPoints(JNIEnv* env, jobject self, void (T::*get)(CPdfPoint*, CPdfPoint*) const, jobject p1,
                         jobject p2)
{
    CornersToJava(env, self, get, [&](const CPdfPoint& c1, const CPdfPoint& c2) {
        return SetJavaCorners(env, p1, p2, c1.x, c1.y, c2.x, c2.y);
    });
}

#endif

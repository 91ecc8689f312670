#ifndef VELLUM_JNI_ANNOTATION_ANNOTATIONPEER_H
#define VELLUM_JNI_ANNOTATION_ANNOTATIONPEER_H

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfVector.h"
#include "jni/PeerHandle.h"

#include <jni.h>

// The engine annotation of a peer as the class a native needs; null for a peer without one (never
// made, or destroyed) and for an annotation of another class.
template <typename T = CPdfAnnotation>
T* AnnotationPeer(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = GetHandle<CPdfAnnotation>(env, self);
    return pAnnotation ? dynamic_cast<T*>(pAnnotation) : nullptr;
}

// A status native: -999 without the annotation.
template <typename T, typename F>
jint AnnotationCall(JNIEnv* env, jobject self, F action)
{
    T* pAnnotation = AnnotationPeer<T>(env, self);
    return pAnnotation ? action(pAnnotation) : PDF_ERR_INVALID;
}

// A Java string as a zero-terminated copy of its units, for the engine's text members.
class CJavaText {
public:
    CJavaText(JNIEnv* env, jstring string);
    CJavaText(const CJavaText&) = delete;
    CJavaText& operator=(const CJavaText&) = delete;

    // 0; -999 for a null string; -1000 when the units cannot be had or copied.
    int Status() const { return m_nStatus; }
    const PdfAnnotationChar* Get() const { return m_units.Data(); }

private:
    CPdfVector<PdfAnnotationChar, 64> m_units;
    int m_nStatus;
};

// The engine call with the string's zero-terminated units, or with null for a null string.
template <typename F>
int WithJavaText(JNIEnv* env, jstring string, F action)
{
    if (!string)
        return action(nullptr);
    CJavaText text(env, string);
    return text.Status() == PDF_OK ? action(text.Get()) : text.Status();
}

#endif

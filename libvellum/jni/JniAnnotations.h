#ifndef VELLUM_JNI_JNIANNOTATIONS_H
#define VELLUM_JNI_JNIANNOTATIONS_H

#include <jni.h>

class CPdfAnnotation;

// A new Java peer of the annotation's type class holding one reference of it (released by the
// peer's destroy). Null for a null annotation and, with a warning, for a type without a class.
// Null without a reference taken when the object cannot be made; an exception raised by the
// construction stays pending for the caller.
jobject CreateAnnotation(JNIEnv* env, CPdfAnnotation* annotation);

// The annotation type whose peer class is exactly the given class; 24 for any other class
// (the scrollable content's included) and for null.
int AnnotationTypeFromClass(JNIEnv* env, jclass cls);

#endif

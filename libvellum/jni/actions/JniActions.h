#ifndef VELLUM_JNI_ACTIONS_JNIACTIONS_H
#define VELLUM_JNI_ACTIONS_JNIACTIONS_H

#include <jni.h>

class CPdfAction;

// A new Java peer of the action's class over the action, which it borrows: the annotation, field
// or outline item that owns the action must outlive the peer. Null for a null action and, logged,
// for a type without a Java class; null also when the object cannot be made (any exception of
// the construction cleared).
jobject CreateAction(JNIEnv* env, const CPdfAction* pAction);

#endif

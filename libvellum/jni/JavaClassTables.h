#ifndef VELLUM_JNI_JAVACLASSTABLES_H
#define VELLUM_JNI_JAVACLASSTABLES_H

#include <jni.h>

// Global references of the Java classes that native code creates, filled once by JNI_OnLoad
// and read from any thread afterwards.

// Peer classes by annotation type 0-23; entry 24 (no annotation type) is the widget's
// scrollable content. Types without a Java class stay null.
enum { kAnnotationClassCount = 25, kNoAnnotationType = 24 };
extern jclass AnnotationClassTable[kAnnotationClassCount];
// java/lang/Class, for its "equals".
extern jclass g_javaLangClass;

// Content peer classes by content type: group, form, path.
enum { kContentClassCount = 3 };
extern jclass ContentClassTable[kContentClassCount];

// Form-field peer classes by field type 0-4.
enum { kFormFieldClassCount = 5 };
extern jclass FormFieldClassTable[kFormFieldClassCount];

extern jclass g_quadrilateralClass;
extern jclass g_pointClass;

namespace JavaClasses {
extern jclass arrayListClass;
// ArrayList.add "(Ljava/lang/Object;)Z".
extern jmethodID arrayListAdd;
int init(JNIEnv* env);
}  // namespace JavaClasses

// A global reference of the named class; null, the lookup's exception cleared and *ok set to 0
// when it cannot be had. *ok is never set to 1, so one failure fails a whole step.
jclass FindClassGlobalRef(JNIEnv* env, const char* name, int* ok);

// The index of the first set table entry whose "equals" is true for the class, tried in index
// order; count for none, for null and once a call has thrown (the exception stays pending).
int ClassTableIndex(JNIEnv* env, jclass cls, const jclass* table, int count);

// The load steps; each 1 on success, 0 once any class of its step is missing.
int InitAnnotations(JNIEnv* env);
int InitContentObjects(JNIEnv* env);
int InitFormFields(JNIEnv* env);
int QuadStaticInit(JNIEnv* env);
// Entry 24 of the annotation table.
int InitWidgetScrollableContent(JNIEnv* env);

#endif

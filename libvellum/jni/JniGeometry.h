#ifndef VELLUM_JNI_JNIGEOMETRY_H
#define VELLUM_JNI_JNIGEOMETRY_H

#include "core/PdfGeometry.h"

#include <jni.h>

// Points and quadrilaterals are read and written through the cached PDFPoint and
// PDFQuadrilateral classes. Each gives 1, or 0 (a lookup's exception cleared, the output
// untouched) for a null or fieldless object.
int GetJavaPoint(JNIEnv* env, jobject point, CPdfPoint* out);
int SetJavaPoint(JNIEnv* env, const CPdfPoint& point, jobject out);
int GetJavaQuadrilateral(JNIEnv* env, jobject quad, CPdfQuadrilateral* out);
int SetJavaQuadrilateral(JNIEnv* env, const CPdfQuadrilateral& quad, jobject out);
// A new PDFQuadrilateral, or null.
jobject NewJavaQuadrilateral(JNIEnv* env);

// The float fields a to f of any object into the matrix; a missing field keeps the value the
// matrix had (callers start from the identity). 0 for a null object.
int GetJavaMatrix(JNIEnv* env, jobject matrix, CPdfMatrix* out);
// The matrix into the float fields a to f of any object; 0 (exception cleared, nothing
// written) for a null object or one without all six.
int SetJavaMatrix(JNIEnv* env, const CPdfMatrix& matrix, jobject out);
// Named float fields of any object, looked up on its own class; 0 as for SetJavaMatrix.
int SetJavaFloatFields(JNIEnv* env, jobject out, const char* const* names, const float* values, int n);
// Two corners into a Java rectangle's left, bottom, right and top, through its own class; -999
// for a null or fieldless object.
int SetJavaRect(JNIEnv* env, jobject rect, float x1, float y1, float x2, float y2);

// A new PDFObjectIdentifier, or null (retried on the next call when the class is missing).
jobject CreatePDFObjectIdentifier(JNIEnv* env, int object, int generation);

#endif

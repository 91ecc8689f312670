#ifndef VELLUM_JNI_UI_JAVASAMPLEBUFFER_H
#define VELLUM_JNI_UI_JAVASAMPLEBUFFER_H

#include <jni.h>

// The samples method "([SII)I" of the object's class (the track's write, the recorder's
// readSamples) and a new short[] of one call's samples: -999 without the method, -1000 without
// the array; the caller deletes the array.
int NewJavaSampleBuffer(JNIEnv* env, jobject target, const char* method, jmethodID* pMethod, jshortArray* pBuffer);

#endif

#ifndef VELLUM_JNI_JNIERRORS_H
#define VELLUM_JNI_JNIERRORS_H

#include <jni.h>

// Throws com.quiverdocs.pdf.PDFError with the status when the native returns. An exception that
// is already pending is kept (it is the first failure); when the error cannot be made nothing is
// thrown. The native then returns its neutral value.
void ThrowPDFError(JNIEnv* env, int status);

#endif

/*
 * Prepares the method ID and the single reusable Java array that playback and recording pass to
 * each of their sample calls.
 */
#include "jni/ui/JavaSampleBuffer.h"

#include "core/PdfErrors.h"
#include "jni/ui/AndroidSoundStream.h"

int NewJavaSampleBuffer(JNIEnv* env, jobject target, const char* method, jmethodID* pMethod, jshortArray* pBuffer)
{
    jclass cls = env->GetObjectClass(target);
    *pMethod = env->GetMethodID(cls, method, "([SII)I");
    env->DeleteLocalRef(cls);
    // The failed lookup leaves NoSuchMethodError pending; it is cleared so that only the status
    // reports it.
    if (!*pMethod) {
        env->ExceptionClear();
        return PDF_ERR_INVALID;
    }
    *pBuffer = env->NewShortArray(kSoundBufferSamples);
    if (!*pBuffer) {
        env->ExceptionClear();
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

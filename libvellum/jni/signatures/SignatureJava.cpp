/*
 * Converts engine text, bytes and dates to Java objects for the signature getters. Creation
 * results pass through Made, which turns a null into a PDFError, so callers can simply return what
 * they get.
 */
#include "jni/signatures/SignatureJava.h"

#include "jni/JniErrors.h"
#include "jni/JniLocalRef.h"
#include "jni/JniStrings.h"
#include "jni/signatures/CertificateViews.h"

namespace {

template <typename J>
J Made(JNIEnv* env, J value)
{
    if (!value)
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
    return value;
}

}  // namespace

jstring TextToJava(JNIEnv* env, const CPdfStringT<unsigned short>& text)
{
    // Gives NewString a valid pointer for text without data; with length 0 the unit is not read.
    static const jchar kEmpty = 0;
    // jsize is a signed 32-bit type: a length of 0x80000000 would turn negative in the cast.
    if (text.Length() > 0x7FFFFFFFu)
        return Made<jstring>(env, nullptr);
    const jchar* units = text.Data() ? reinterpret_cast<const jchar*>(text.Data()) : &kEmpty;
    return Made(env, env->NewString(units, static_cast<jsize>(text.Length())));
}

jstring BytesTextToJava(JNIEnv* env, const char* text)
{
    return Made(env, NewJavaStringUTF(env, text ? text : ""));
}

jbyteArray BytesToJava(JNIEnv* env, const unsigned char* pData, unsigned nLength)
{
    if (nLength > 0x7FFFFFFFu)
        return Made<jbyteArray>(env, nullptr);
    jsize n = static_cast<jsize>(nLength);
    jbyteArray array = Made(env, env->NewByteArray(n));
    // Empty input skips the copy, so pData may be null then.
    if (array && n > 0)
        env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(pData));
    return array;
}

jstring DateToJava(JNIEnv* env, const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    return FormatSetDate(date, text) ? Made(env, env->NewStringUTF(text.CStr())) : nullptr;
}

jobject NewHandleObject(JNIEnv* env, const char* className, const void* pObject)
{
    CLocalRef cls(env, env->FindClass(className));
    jmethodID init = cls.Get() ? env->GetMethodID(static_cast<jclass>(cls.Get()), "<init>", "(J)V") : nullptr;
    if (!init) {
        // The failed lookup left an exception pending, which must not reach the caller.
        env->ExceptionClear();
        return nullptr;
    }
    return env->NewObject(static_cast<jclass>(cls.Get()), init, HandleToJava(pObject));
}

/*
 * Carries engine calls to a Java object and converts values between the two sides. Attach comes
 * first; after each call TakeException clears and traces whatever the method threw. The converters
 * for arguments clear their own failures too and return null.
 */
#include "jni/signatures/JavaService.h"

#include "core/PdfTrace.h"
#include "jni/JniLocalRef.h"
#include "jni/PdfCancellationSignalImpl.h"

int CJavaService::Attach(JNIEnv* env, jobject obj, const SJavaMethod* methods, unsigned nCount)
{
    int status = m_java.Attach(env, obj);
    return status == PDF_OK ? FindJavaMethods(env, obj, methods, nCount) : status;
}

bool CJavaService::TakeException(JNIEnv* env, const char* name)
{
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown)
        return false;
    // JNI allows very few calls while an exception is pending, so it is cleared before the class
    // is looked up. The local reference in thrown stays valid.
    env->ExceptionClear();
    CLocalRef error(env, thrown);
    CLocalRef cls(env, env->GetObjectClass(thrown));
    CLocalRef classClass(env, env->FindClass("java/lang/Class"));
    jmethodID getName = classClass.Get() ? env->GetMethodID(static_cast<jclass>(classClass.Get()), "getName",
                                                            "()Ljava/lang/String;")
                                         : nullptr;
    CLocalRef text(env, getName ? env->CallObjectMethod(cls.Get(), getName) : nullptr);
    // Looking up the name can throw as well; the trace then says "an exception" instead.
    env->ExceptionClear();
    const char* chars = text.Get() ? env->GetStringUTFChars(static_cast<jstring>(text.Get()), nullptr) : nullptr;
    PdfTrace("WARNING: %s threw %s\n", name, chars ? chars : "an exception");
    if (chars)
        env->ReleaseStringUTFChars(static_cast<jstring>(text.Get()), chars);
    env->ExceptionClear();
    return true;
}

jobject NewJavaSignal(JNIEnv* env, CPdfCancellationSignal* pCancel)
{
    CPdfCancellationSignalImpl* pJava = dynamic_cast<CPdfCancellationSignalImpl*>(pCancel);
    return pJava ? pJava->NewJavaObject(env) : nullptr;
}

jbyteArray NewCallbackBytes(JNIEnv* env, const unsigned char* pData, unsigned nLength)
{
    // A jsize is a signed 32-bit number, so a length above 2147483647 would turn negative in the
    // cast.
    if (nLength > 0x7FFFFFFFu)
        return nullptr;
    jsize n = static_cast<jsize>(nLength);
    jbyteArray array = env->NewByteArray(n);
    if (!array) {
        env->ExceptionClear();
        return nullptr;
    }
    if (n > 0)
        env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(pData));
    return array;
}

jstring NewCallbackString(JNIEnv* env, const CPdfStringT<unsigned short>& text)
{
    static const jchar kEmpty = 0;
    if (text.Length() > 0x7FFFFFFFu)
        return nullptr;
    // An empty text may have no data; one static unit with length 0 still makes an empty string.
    const jchar* units = text.Data() ? reinterpret_cast<const jchar*>(text.Data()) : &kEmpty;
    jstring string = env->NewString(units, static_cast<jsize>(text.Length()));
    if (!string)
        env->ExceptionClear();
    return string;
}

int CopyJavaBytes(JNIEnv* env, jbyteArray array, CPdfByteVector& out)
{
    if (!array)
        return PDF_ERR_INVALID;
    unsigned n = static_cast<unsigned>(env->GetArrayLength(array));
    // A length of 27 reserves 30 and one of 30 reserves 40, so the new capacity is above the
    // length. The largest Java length, 2147483647, gives 2147483650, which still fits an unsigned.
    if (n > out.Capacity() && out.Reserve(n - n % 10 + 10) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    out.SetSize(n);
    if (n > 0)
        env->GetByteArrayRegion(array, 0, static_cast<jsize>(n), reinterpret_cast<jbyte*>(out.Data()));
    return PDF_OK;
}

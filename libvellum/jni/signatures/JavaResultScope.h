#ifndef VELLUM_JNI_SIGNATURES_JAVARESULTSCOPE_H
#define VELLUM_JNI_SIGNATURES_JAVARESULTSCOPE_H

#include "jni/PeerHandle.h"

#include <jni.h>

// What a native address handed to a Java callback points at.
enum PdfJavaResultKind {
    PDF_JAVA_RESULT_NAME = 1,
    PDF_JAVA_RESULT_CERTIFICATE = 2,
    PDF_JAVA_RESULT_BYTES = 3,
    PDF_JAVA_RESULT_HASH = 4,
};

// An address Java may use in a setter or match native while the callback that got it runs on
// this thread. Java can keep a long after it returned, or make one up; only addresses of a
// running callback are taken, and only as what they are.
class CJavaResultScope {
public:
    CJavaResultScope(const void* p, int nKind);
    ~CJavaResultScope();
    CJavaResultScope(const CJavaResultScope&) = delete;
    CJavaResultScope& operator=(const CJavaResultScope&) = delete;

    // False when the thread holds too many (callbacks nested too deep): the call is not made.
    bool IsOpen() const { return m_bOpen; }

private:
    bool m_bOpen;
};

// Whether the address is one of a running callback of this thread, of that kind.
bool IsJavaResultInFlight(const void* p, int nKind);

// The object behind a long of a setter or match native, or null for any other long.
template <typename T>
T* JavaResult(jlong value, int nKind)
{
    T* p = HandleFromJava<T>(value);
    return p && IsJavaResultInFlight(p, nKind) ? p : nullptr;
}

#endif

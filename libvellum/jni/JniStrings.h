#ifndef VELLUM_JNI_JNISTRINGS_H
#define VELLUM_JNI_JNISTRINGS_H

#include "core/PdfVector.h"

#include <jni.h>
#include <stddef.h>

// Java strings out of engine texts; null gives null.
jstring NewJavaString(JNIEnv* env, const unsigned short* text);
// Bytes from files and certificates: modified UTF-8 as it is, anything else one byte per unit.
jstring NewJavaStringUTF(JNIEnv* env, const char* text);
// Text that Java gave as UTF-8 (passwords): back as the same characters; text that is not
// UTF-8 goes one byte per unit.
jstring NewJavaStringFromUtf8(JNIEnv* env, const char* text);
// An ASCII name, each byte one unit.
jstring NewJavaStringWidened(JNIEnv* env, const char* bytes, size_t length);

// True when the bytes are well-formed modified UTF-8 (the only form NewStringUTF accepts).
bool IsModifiedUtf8(const unsigned char* bytes, size_t length);
// Each byte one UTF-16 unit; 0 or -1000.
int WidenBytes(const unsigned char* bytes, size_t length, CPdfVector<jchar, 64>& out);
// A PDF text string's units: UTF-16 big-endian after FE FF (an odd last byte left out), else
// PDFDocEncoding byte by byte. 0 or -1000.
int DecodePdfText(const unsigned char* bytes, size_t length, CPdfVector<jchar, 64>& out);
// The decoded units of a PDF text string; null for null bytes or without memory.
jstring NewJavaStringFromPdfText(JNIEnv* env, const unsigned char* bytes, size_t length);
// Real UTF-8 of UTF-16 units, pairs joined; -999 for U+0000 or a lone surrogate. The output is
// zero-terminated; 0, -999 or -1000.
int Utf16ToUtf8(const jchar* units, size_t length, CPdfByteVector& out);

// A non-owning view of a Java string's UTF-16 units, valid while the object lives.
class CJavaStringChars {
public:
    CJavaStringChars(JNIEnv* env, jstring string);
    ~CJavaStringChars();
    CJavaStringChars(const CJavaStringChars&) = delete;
    CJavaStringChars& operator=(const CJavaStringChars&) = delete;

    // Null for a null string or when the characters could not be had.
    const jchar* Data() const { return m_pChars; }
    unsigned Length() const { return m_nLength; }

private:
    JNIEnv* m_pEnv;
    jstring m_string;
    const jchar* m_pChars = nullptr;
    unsigned m_nLength = 0;
};

// A path, password or key as zero-terminated UTF-8 bytes, wiped when the object goes.
class CJavaStringUtf8 {
public:
    CJavaStringUtf8(JNIEnv* env, jstring string);
    ~CJavaStringUtf8();
    CJavaStringUtf8(const CJavaStringUtf8&) = delete;
    CJavaStringUtf8& operator=(const CJavaStringUtf8&) = delete;

    // 0; -999 for null, U+0000 or a lone surrogate; -1000.
    int Status() const { return m_nStatus; }
    const char* CStr() const { return reinterpret_cast<const char*>(m_bytes.Data()); }

private:
    CPdfByteVector m_bytes;
    int m_nStatus;
};

#endif

/*
 * Gives Java the target of a remote go-to action as either a URL or a file name. The file
 * specification's file system decides which: for "URL" getURL answers and getFile gives null,
 * otherwise the reverse, so at most one of them returns a string.
 */
#include "com_quiverdocs_pdf_actions_PDFActionGoToRemote.h"

#include "annotations/PdfActionTypes.h"
#include "core/PdfTrace.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

#include <string.h>

namespace {

const CPdfFileSpecification* FileOf(JNIEnv* env, jobject self)
{
    const CPdfActionGoToRemote* pAction = GetHandle<const CPdfActionGoToRemote>(env, self);
    return pAction ? &pAction->GetFile() : nullptr;
}

// The match is exact and case-sensitive; a specification without a file system counts as a file.
bool IsUrl(const CPdfFileSpecification& file)
{
    const char* pSystem = file.FileSystem();
    return pSystem && strcmp(pSystem, "URL") == 0;
}

// The /F bytes, each one unit; no bytes give the empty string.
jstring WidenedFileName(JNIEnv* env, const CPdfFileSpecification& file)
{
    unsigned nLength = 0;
    const unsigned char* pBytes = file.GetFileName(&nLength);
    return NewJavaStringWidened(env, pBytes ? reinterpret_cast<const char*>(pBytes) : "", pBytes ? nLength : 0);
}

}  // namespace

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_actions_PDFActionGoToRemote_getURL(JNIEnv* env, jobject self)
{
    PdfTrace("PDFActionGoToRemote.getURL()");
    const CPdfFileSpecification* pFile = FileOf(env, self);
    if (!pFile || !IsUrl(*pFile))
        return nullptr;
    return WidenedFileName(env, *pFile);
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_actions_PDFActionGoToRemote_getFile(JNIEnv* env, jobject self)
{
    PdfTrace("PDFActionGoToRemote.getFile()");
    const CPdfFileSpecification* pFile = FileOf(env, self);
    if (!pFile || IsUrl(*pFile))
        return nullptr;
    // The Unicode name wins when there is one; the raw bytes are the fallback. getURL uses the
    // bytes alone.
    const unsigned short* pUnicode = pFile->GetUnicodeFileName();
    return pUnicode ? NewJavaString(env, pUnicode) : WidenedFileName(env, *pFile);
}

// The device services of a document handle, answered by the Java document.

#include "jni/DocumentHandle.h"

#include "annotations/PdfSystemIcon.h"
#include "core/PdfByteStringList.h"
#include "core/PdfErrors.h"
#include "core/PdfParser.h"
#include "core/PdfTrace.h"
#include "fonts/PdfCMapParser.h"
#include "fonts/PdfEmbeddedFont.h"
#include "jni/DocumentHandleFile.h"
#include "jni/JniLocalRef.h"
#include "jni/JniStrings.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <lcms2.h>

#include <string.h>

#include <memory>
#include <new>

namespace {

// A Java exception from a callback whose failure is reported by status alone.
bool ClearException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

// Read this many bytes at most per call of the stream's read.
const jsize kCMapChunk = 1000;

int HexDigitValue(jchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

bool IsAscii(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 0x80)
            return false;
    }
    return true;
}

// A new file on a path Java gave, opened in the mode or, when that finds no file (-993), in
// the fallback mode (0: none).
int OpenJavaPath(JNIEnv* env, jobject path, int nMode, int nFallbackMode, CDocumentHandle::CFile** ppFile)
{
    *ppFile = nullptr;
    // The converted path only has to last for this function: it is used by one or two Open calls
    // and not handed on.
    CJavaStringUtf8 utf8(env, static_cast<jstring>(path));
    if (utf8.Status() != PDF_OK)
        return utf8.Status();
    CDocumentHandle::CFile* pFile = new (std::nothrow) CDocumentHandle::CFile;
    if (!pFile)
        return PDF_ERR_NO_MEMORY;
    int status = pFile->Open(utf8.CStr(), nMode);
    if (status == PDF_ERR_ACCESS_DENIED && nFallbackMode != 0)
        status = pFile->Open(utf8.CStr(), nFallbackMode);
    // The file is handed over only after a successful open; on failure it is given up here and
    // *ppFile stays null, so the caller has nothing to release.
    if (status != PDF_OK) {
        pFile->Release();
        return status;
    }
    *ppFile = pFile;
    return PDF_OK;
}

}  // namespace

// ---- fonts ----

jobject CDocumentHandle::CallFontPath(JNIEnv* env, const char* fontName, const char* collection, int nFlags,
                                      int nWeight, int nCandidate, int* pStatus)
{
    *pStatus = PDF_OK;
    CLocalRef name(env, fontName ? NewJavaStringWidened(env, fontName, strlen(fontName)) : nullptr);
    CLocalRef second(env, NewJavaStringUTF(env, collection));
    // A null name is a valid argument, so the pending exception, not a null string, tells that a
    // conversion failed.
    if (env->ExceptionCheck()) {
        *pStatus = PDF_ERR_NO_MEMORY;
        return nullptr;
    }
    jobject path = m_java.CallObject(m_fontPath, name.Get(), second.Get(), static_cast<jint>(nFlags),
                                     static_cast<jint>(nWeight), static_cast<jint>(nCandidate));
    // Null without an exception counts as no font for this candidate. With an exception the
    // request itself failed, and the exception is left pending.
    if (!path)
        *pStatus = env->ExceptionCheck() ? PDF_ERR_INVALID : PDF_ERR_NOT_FOUND;
    return path;
}

int CDocumentHandle::GetSystemFontPath(CPdfDocument*, const char* fontName, const char* collection, int nFlags,
                                       int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace)
{
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    CLocalRef path(env, CallFontPath(env, fontName, collection, nFlags, nWeight, nCandidate, &status));
    if (!path.Get())
        return status;
    CJavaStringUtf8 utf8(env, static_cast<jstring>(path.Get()));
    if (utf8.Status() != PDF_OK)
        return utf8.Status();
    FT_Error error = FT_New_Face(pLibrary, utf8.CStr(), 0, ppFace);
    if (error == FT_Err_Out_Of_Memory)
        return PDF_ERR_NO_MEMORY;
    return error ? PDF_ERR_INVALID : PDF_OK;
}

// Gets its path as GetSystemFontPath does, but with no collection and flags 0, and reads the file
// through CFile. PDF_OK means only that the file could be opened.
int CDocumentHandle::OpenSystemFont(CPdfDocument*, const char* fontName, int nWeight, int nCandidate,
                                    CPdfEmbeddedFont* pFont)
{
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    CLocalRef path(env, CallFontPath(env, fontName, nullptr, 0, nWeight, nCandidate, &status));
    if (!path.Get())
        return status;
    CFile* pFile = nullptr;
    status = OpenJavaPath(env, path.Get(), CFile::kModeRead, 0, &pFile);
    if (status != PDF_OK)
        return status;
    // The caller judges the loaded font: whether the file held one is not this call's failure.
    pFont->Load(pFile, fontName);
    pFile->Release();
    return PDF_OK;
}

// ---- CMaps ----

int CDocumentHandle::LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap)
{
    PdfTrace("LoadSystemCMap()");
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    if (!name)
        return PDF_ERR_WRONG_TYPE;
    // The buffer and the name are made before Java opens the stream, so running out of memory here
    // leaves no open stream behind.
    CLocalRef buffer(env, env->NewByteArray(kCMapChunk));
    CLocalRef javaName(env, NewJavaStringUTF(env, name));
    if (!buffer.Get() || !javaName.Get()) {
        ClearException(env);
        return PDF_ERR_NO_MEMORY;
    }
    CLocalRef stream(env, m_java.CallObject(m_cmapStream, javaName.Get()));
    if (ClearException(env))
        return PDF_ERR_INVALID;
    if (!stream.Get())
        return PDF_ERR_NOT_FOUND;
    int status = ReadCMapStream(env, stream.Get(), static_cast<jbyteArray>(buffer.Get()), pDocument, pCMap);
    // The stream is the caller's resource: it is closed whatever the reading gave.
    jmethodID close = CJavaCallback::FindMethod(env, stream.Get(), "close", "()V");
    // ReadCMapStream has already cleared what read threw, so this call may run. What close itself
    // throws is cleared below, and the status of the reading stands.
    if (close)
        env->CallVoidMethod(stream.Get(), close);
    ClearException(env);
    return status;
}

// Feeds the stream to the CMap parser in pieces of up to 1000 bytes; the parser keeps its state
// between them. For 2500 bytes the reads may give 1000, 1000 and 500, then a negative count ends
// the loop and the closing Parse call follows.
int CDocumentHandle::ReadCMapStream(JNIEnv* env, jobject stream, jbyteArray buffer, CPdfDocument* pDocument,
                                    CPdfGenericCMap* pCMap)
{
    jmethodID read = CJavaCallback::FindMethod(env, stream, "read", "([B)I");
    if (!read)
        return PDF_ERR_INVALID;
    CPdfCMapParser cmap(pDocument, pCMap);
    CPdfParser* pParser = cmap.GetInterpreter()->GetParser();
    bool bRegistered = false;
    bool bStopped = false;
    int status = PDF_OK;
    for (;;) {
        jint nCount = env->CallIntMethod(stream, read, buffer);
        if (ClearException(env))
            return PDF_ERR_INVALID;
        if (nCount < 0)
            break;
        // More than asked for would read past the array; nothing at all would never end.
        if (nCount == 0 || nCount > kCMapChunk)
            return PDF_ERR_INVALID;
        // Once the parser has stopped without an error, the rest is read and dropped; an exception
        // or a bad count in it still fails the load.
        if (bStopped)
            continue;
        if (!bRegistered) {
            bRegistered = true;
            status = cmap.RegisterOperators();
            if (status != PDF_OK)
                return status;
        }
        jbyte chunk[kCMapChunk];
        // Only the first nCount bytes come from this read, and the check above keeps them within
        // chunk.
        env->GetByteArrayRegion(buffer, 0, nCount, chunk);
        // A result of 0 ends the parsing, and the status tells why: an error returns at once,
        // while PDF_OK lets the loop read the stream to its end.
        if (pParser->Parse(chunk, static_cast<size_t>(nCount), false) == 0) {
            bStopped = true;
            status = pParser->GetStatus();
            if (status != PDF_OK)
                return status;
        }
    }
    if (bStopped)
        return status;
    // An empty stream never reached the registration in the loop, so it is made up for here,
    // before the closing Parse call.
    if (!bRegistered && (status = cmap.RegisterOperators()) != PDF_OK)
        return status;
    // This call brings no bytes, only the final flag that the calls in the loop leave false. The
    // status is read after it, so an error that shows only at the end of the data is reported too.
    pParser->Parse(nullptr, 0, true);
    return pParser->GetStatus();
}

// ---- icons, colour profile, edit-state file ----

int CDocumentHandle::LoadSystemXObject(CPdfDocument*, const char* iconName, CPdfDictionary* pParameters,
                                       CPdfIndirectObject* pTarget)
{
    PdfTrace("LoadSystemXObject(%s)", iconName ? iconName : "");
    if (!pTarget)
        return PDF_ERR_INVALID;
    return PdfLoadSystemIcon(iconName, pParameters, pTarget);
}

// On success the caller receives an lcms2 profile handle as a void pointer; on every failure
// *ppProfile is null.
int CDocumentHandle::LoadSystemCMYKProfile(void** ppProfile)
{
    PdfTrace("LoadSystemCMYKProfile()");
    *ppProfile = nullptr;
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    CLocalRef array(env, m_java.CallObject(m_cmykProfile));
    if (ClearException(env))
        return PDF_ERR_INVALID;
    if (!array.Get())
        return PDF_ERR_NOT_FOUND;
    jbyteArray bytes = static_cast<jbyteArray>(array.Get());
    jsize nLength = env->GetArrayLength(bytes);
    jbyte* pBytes = env->GetByteArrayElements(bytes, nullptr);
    if (!pBytes) {
        ClearException(env);
        return PDF_ERR_NO_MEMORY;
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(pBytes, static_cast<cmsUInt32Number>(nLength));
    // lcms2 copies the block when it opens a profile from memory, so the Java bytes can go at
    // once. JNI_ABORT skips copying them back, since they were only read.
    env->ReleaseByteArrayElements(bytes, pBytes, JNI_ABORT);
    // Bytes that are no profile are the device's fault, not "no profile".
    if (!profile)
        return PDF_ERR_FORMAT;
    *ppProfile = profile;
    return PDF_OK;
}

int CDocumentHandle::OpenUpdateFile(CPdfDocument* pDocument, CPdfFile** ppFile)
{
    *ppFile = nullptr;
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    CLocalRef path(env, m_java.CallObject(m_updatePath, pDocument != &m_document ? JNI_TRUE : JNI_FALSE));
    if (env->ExceptionCheck())
        return PDF_ERR_INVALID;
    // No path: the document keeps no edit states and is read-only.
    if (!path.Get())
        return PDF_ERR_ACCESS_DENIED;
    CFile* pFile = nullptr;
    // The existing file is tried first, because mode 5 opens with "w+b" and would empty the edit
    // states already in it. A new file is made only after the -993 status.
    int status = OpenJavaPath(env, path.Get(), CFile::kModeEditOpen, CFile::kModeEditNew, &pFile);
    *ppFile = pFile;
    return status;
}

// ---- names, identifiers, random bytes, passwords ----

int CDocumentHandle::GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName)
{
    return DefaultFieldName(nFieldType, pName);
}

int CDocumentHandle::DefaultFieldName(int nFieldType, CPdfStringBuffer* pName)
{
    static const char* const kNames[] = {"Field", "Button", "Text", "Choice", "Signature"};
    // Type 2 gives "Text"; a type outside 1 to 4, such as 0 or 7, gives "Field" instead of reading
    // past the table.
    const char* name = kNames[nFieldType >= 1 && nFieldType <= 4 ? nFieldType : 0];
    // The longest name, "Signature", takes 9 of the 16 units; a name added to the table must fit
    // as well, as the loop does not check.
    unsigned short units[16];
    unsigned n = 0;
    for (const char* p = name; *p; ++p)
        units[n++] = static_cast<unsigned short>(*p);
    return pName->Assign(units, n);
}

// Packs hex text into bytes, two digits to a byte, stepping over dashes. "3f-a0" gives 3 * 16 + 15
// = 63 and then 10 * 16 + 0 = 160. nHigh is -1 while no first digit is waiting, which keeps a
// waiting digit 0 apart from none. A last digit without a partner adds nothing.
int CDocumentHandle::PackDocId(const jchar* text, unsigned nLength, CPdfByteVector* pId)
{
    int nHigh = -1;
    for (unsigned i = 0; i < nLength; ++i) {
        if (text[i] == '-')
            continue;
        int nDigit = HexDigitValue(text[i]);
        if (nHigh < 0) {
            nHigh = nDigit;
            continue;
        }
        int status = pId->Append(static_cast<unsigned char>(nHigh * 16 + nDigit));
        if (status != PDF_OK)
            return status;
        nHigh = -1;
    }
    return PDF_OK;
}

int CDocumentHandle::GenerateDocId(CPdfDocument*, CPdfByteVector* pId)
{
    pId->Clear();
    JNIEnv* env = m_java.Env();
    if (!env)
        return PDF_ERR_INVALID;
    CLocalRef text(env, m_java.CallObject(m_docId));
    if (!text.Get())
        return PDF_ERR_INVALID;
    CJavaStringChars chars(env, static_cast<jstring>(text.Get()));
    if (!chars.Data())
        return PDF_ERR_NO_MEMORY;
    int status = PackDocId(chars.Data(), chars.Length(), pId);
    // Bytes appended before the failure are removed, so the caller gets a whole identifier or an
    // empty one.
    if (status != PDF_OK)
        pId->Clear();
    return status;
}

int CDocumentHandle::GenerateRandomSequence(unsigned char* pBuffer, size_t nLength)
{
    JNIEnv* env = m_java.Env();
    // Java array lengths are signed 32-bit numbers, so a larger request is refused before the cast
    // to jsize could change it.
    if (!env || nLength > 0x7FFFFFFF)
        return PDF_ERR_INVALID;
    jsize n = static_cast<jsize>(nLength);
    CLocalRef array(env, m_java.CallObject(m_randomBytes, static_cast<jint>(n)));
    // Keys and vectors come from these bytes: anything but n of them is a failure.
    if (!array.Get() || env->GetArrayLength(static_cast<jbyteArray>(array.Get())) < n)
        return PDF_ERR_INVALID;
    env->GetByteArrayRegion(static_cast<jbyteArray>(array.Get()), 0, n, reinterpret_cast<jbyte*>(pBuffer));
    return PDF_OK;
}

int CDocumentHandle::GetCharSetRepresentations(const char* password, CPdfByteStringList* pList)
{
    JNIEnv* env = m_java.Env();
    if (!env || !password)
        return PDF_ERR_INVALID;
    // An ASCII password is added as it stands, as a single entry, and Java is not asked. Only
    // other passwords need the conversions below.
    if (IsAscii(password))
        return pList->Append(reinterpret_cast<const unsigned char*>(password), static_cast<unsigned>(strlen(password)));
    CLocalRef text(env, NewJavaStringFromUtf8(env, password));
    if (!text.Get()) {
        ClearException(env);
        return PDF_ERR_NO_MEMORY;
    }
    CLocalRef list(env, m_java.CallObject(m_charSets, text.Get()));
    int status = list.Get() ? AppendRepresentations(env, list.Get(), pList) : PDF_ERR_INVALID;
    // This drops the entries added before the one that failed, and also whatever the list held
    // before the call.
    if (status != PDF_OK)
        pList->Clear();
    return status;
}

// Walks the Java list through its own size and get methods and adds each byte array in list order.
// It stops at the first failure and leaves the entries added so far for GetCharSetRepresentations
// to clear.
int CDocumentHandle::AppendRepresentations(JNIEnv* env, jobject list, CPdfByteStringList* pList)
{
    jmethodID size = CJavaCallback::FindMethod(env, list, "size", "()I");
    jmethodID get = CJavaCallback::FindMethod(env, list, "get", "(I)Ljava/lang/Object;");
    CLocalRef byteArray(env, env->FindClass("[B"));
    if (!size || !get || !byteArray.Get()) {
        ClearException(env);
        return PDF_ERR_INVALID;
    }
    jint nCount = env->CallIntMethod(list, size);
    if (env->ExceptionCheck())
        return PDF_ERR_INVALID;
    for (jint i = 0; i < nCount; ++i) {
        CLocalRef element(env, env->CallObjectMethod(list, get, i));
        if (env->ExceptionCheck())
            return PDF_ERR_INVALID;
        // get is declared to return Object, so the element's class is checked first: the array
        // functions below are undefined for anything but a byte array.
        if (!element.Get() || !env->IsInstanceOf(element.Get(), static_cast<jclass>(byteArray.Get())))
            return PDF_ERR_INVALID;
        jbyteArray bytes = static_cast<jbyteArray>(element.Get());
        jsize nLength = env->GetArrayLength(bytes);
        jbyte* pBytes = env->GetByteArrayElements(bytes, nullptr);
        if (!pBytes) {
            ClearException(env);
            return PDF_ERR_NO_MEMORY;
        }
        int status = pList->Append(reinterpret_cast<const unsigned char*>(pBytes), static_cast<unsigned>(nLength));
        // The elements are released before the status is looked at, so a failed Append does not
        // leave them held.
        env->ReleaseByteArrayElements(bytes, pBytes, JNI_ABORT);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

/*
 * Connects a Java text object to the native text store behind its handle. init puts the store
 * there and destroy takes it away; each native between them fetches it afresh through Store and
 * copes with its absence. The rest is conversion: Java's signed ints are checked or clamped where
 * the store takes unsigned values, and geometry is copied into Java objects. Failed searches
 * answer -1, apart from the -999 of a missing store.
 */
#include "com_quiverdocs_pdf_PDFText.h"

#include "core/PdfErrors.h"
#include "fonts/PdfText.h"
#include "jni/JavaClassTables.h"
#include "jni/JniGeometry.h"
#include "jni/JniPeerInit.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

#include <new>

// This class reports misuse with Java's standard exceptions; natives without a store answer
// -999, null or false.

namespace {

CPdfText* Store(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfText>(env, self);
}

// An offset of the text: 0 to the length, the length included.
bool IsOffset(const CPdfText* pText, jint nOffset)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. With a length of 5,
    // offsets 0 to 5 pass and 6 does not.
    return nOffset >= 0 && static_cast<unsigned>(nOffset) <= pText->GetLength();
}

jobject NewQuadrilateral(JNIEnv* env, const CPdfQuadrilateral& quad)
{
    // When the Java object cannot be made there is nothing to fill, and the caller gets null.
    jobject out = NewJavaQuadrilateral(env);
    if (out)
        SetJavaQuadrilateral(env, quad, out);
    return out;
}

bool IsPoint(JNIEnv* env, jobject obj)
{
    // The null test is needed because JNI counts a null reference as an instance of every class.
    return obj && g_pointClass && env->IsInstanceOf(obj, g_pointClass);
}

// Both ends of a caret into two PDFPoint objects; nothing is written unless both are points.
bool SetCaret(JNIEnv* env, const CPdfPoint* pCaret, jobject first, jobject second)
{
    // Both objects are checked before the first write, so a wrong second argument cannot leave the
    // first one changed.
    if (!IsPoint(env, first) || !IsPoint(env, second))
        return false;
    SetJavaPoint(env, pCaret[0], first);
    SetJavaPoint(env, pCaret[1], second);
    return true;
}

void Throw(JNIEnv* env, const char* className, const char* message)
{
    jclass cls = env->FindClass(className);
    // If the class is not found, the exception of the lookup itself stays pending instead.
    if (cls) {
        env->ThrowNew(cls, message);
        env->DeleteLocalRef(cls);
    }
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_init(JNIEnv* env, jobject self)
{
    CPdfText* pText = nullptr;
    return StoreJavaPeer(env, self, &pText);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFText_destroy(JNIEnv* env, jobject self)
{
    DestroyJavaPeer<CPdfText>(env, self);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_length(JNIEnv* env, jobject self)
{
    CPdfText* pText = Store(env, self);
    return pText ? static_cast<jint>(pText->GetLength()) : PDF_ERR_INVALID;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_PDFText_extractText(JNIEnv* env, jobject self, jint nStart,
                                                                     jint nEnd)
{
    CPdfText* pText = Store(env, self);
    // nEnd needs no sign test of its own: once nStart is known to be 0 or more, an end not below
    // it is too. That makes the unsigned casts below valid.
    if (!pText || nEnd < nStart || !IsOffset(pText, nStart))
        return nullptr;
    // Only the units that exist are asked for, so an end far past the text costs nothing.
    unsigned nLength = pText->GetLength();
    // With a length of 10, start 4 and end 50, the last unit becomes 10 and the count 6. A start
    // equal to the length gives a count of 0 and so an empty range.
    unsigned nLast = static_cast<unsigned>(nEnd) < nLength ? static_cast<unsigned>(nEnd) : nLength;
    unsigned nCount = nLast - static_cast<unsigned>(nStart);
    // The non-throwing form is used because a C++ exception must not pass through a JNI frame into
    // Java. An empty range still gets one unit, so null can only mean that memory ran out.
    unsigned short* pBuffer = new (std::nothrow) unsigned short[nCount ? nCount : 1];
    if (!pBuffer) {
        Throw(env, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    unsigned nCopied = pText->ExtractText(static_cast<unsigned>(nStart), nCount, pBuffer);
    // The string is built from the number of units really copied, not the number asked for. If it
    // cannot be created, the result is null with Java's exception pending, and the buffer is freed
    // all the same.
    jstring result = env->NewString(reinterpret_cast<const jchar*>(pBuffer), static_cast<jsize>(nCopied));
    delete[] pBuffer;
    return result;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_indexOf(JNIEnv* env, jobject self, jstring text, jint nFrom)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return PDF_ERR_INVALID;
    CJavaStringChars chars(env, text);
    if (!chars.Data())
        return -1;
    // A negative start searches from the beginning, as with Java's own indexOf. The variable then
    // serves both ways: the start goes in and the position of the match comes out.
    unsigned nOffset = nFrom > 0 ? static_cast<unsigned>(nFrom) : 0;
    CPdfStringT<unsigned short> pattern(reinterpret_cast<const unsigned short*>(chars.Data()), chars.Length());
    return pText->IndexOf(pattern, &nOffset) ? static_cast<jint>(nOffset) : -1;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFText_setCursor(JNIEnv* env, jobject self, jint nOffset,
                                                                jboolean bExtend)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return;
    if (!IsOffset(pText, nOffset)) {
        Throw(env, "java/lang/IndexOutOfBoundsException", nullptr);
        return;
    }
    // Offsets outside the text were refused above, so whatever failure is left is reported as lack
    // of memory.
    if (pText->SetCursor(static_cast<unsigned>(nOffset), bExtend != JNI_FALSE) != PDF_OK)
        Throw(env, "java/lang/OutOfMemoryError", "ops");
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getSelectionStart(JNIEnv* env, jobject self)
{
    CPdfText* pText = Store(env, self);
    return pText ? static_cast<jint>(pText->GetSelectionStart()) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getSelectionEnd(JNIEnv* env, jobject self)
{
    CPdfText* pText = Store(env, self);
    return pText ? static_cast<jint>(pText->GetSelectionEnd()) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_quadrilaterals(JNIEnv* env, jobject self)
{
    CPdfText* pText = Store(env, self);
    return pText ? static_cast<jint>(pText->GetQuadrilateralCount()) : PDF_ERR_INVALID;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFText_getQuadrilateral(JNIEnv* env, jobject self, jint nIndex)
{
    CPdfText* pText = Store(env, self);
    // Valid indexes end one below the count, unlike text offsets, which may equal the length.
    if (!pText || nIndex < 0 || static_cast<unsigned>(nIndex) >= pText->GetQuadrilateralCount())
        return nullptr;
    return NewQuadrilateral(env, pText->GetSelectionQuadrilateral(static_cast<unsigned>(nIndex)));
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFText_getCursorPoints(JNIEnv* env, jobject self, jobject first,
                                                                      jobject second)
{
    CPdfText* pText = Store(env, self);
    // The result is dropped: without a store, or with arguments that are not both points, the
    // objects simply stay as they were.
    if (pText)
        SetCaret(env, pText->GetCaret(), first, second);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFText_getAltCursorPoints(JNIEnv* env, jobject self,
                                                                             jobject first, jobject second)
{
    CPdfText* pText = Store(env, self);
    // The points are written before the store is asked whether it has a second caret, so a false
    // result does not mean that they were left untouched.
    if (!pText || !SetCaret(env, pText->GetAltCaret(), first, second))
        return JNI_FALSE;
    return pText->HasAltCaret() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_PDFText_getOffsetNative(JNIEnv* env, jobject self, jfloat x, jfloat y,
                                                                       jboolean bFlag, jboolean bWithCount)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return PDF_ERR_INVALID;
    unsigned nOffset = 0, nCount = 0;
    // The count is requested only when Java wants it; otherwise it stays 0 and the result is the
    // plain offset.
    if (!pText->GetOffset(CPdfPoint{x, y}, bFlag != JNI_FALSE, &nOffset, bWithCount ? &nCount : nullptr))
        return -1;
    // The count fills the upper 32 bits and the offset the lower: count 2 and offset 5 give
    // 8589934597. The count is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. Results stay apart from the negative error values as long as the count is below
    // 2^31.
    return static_cast<jlong>((static_cast<uint64_t>(nCount) << 32) | nOffset);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getTextOffset(JNIEnv* env, jobject self, jfloat x, jfloat y,
                                                                    jboolean bFlag)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return PDF_ERR_INVALID;
    unsigned nOffset = 0;
    // Java's flag means the opposite of the store's: true passes false.
    return pText->GetTextOffset(x, y, bFlag == JNI_FALSE, &nOffset) ? static_cast<jint>(nOffset) : -1;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFText_getWordNative(JNIEnv* env, jobject self, jint nOffset,
                                                                        jintArray result)
{
    CPdfText* pText = Store(env, self);
    // The array must have room for two values, or SetIntArrayRegion would throw.
    if (!pText || nOffset < 0 || !result || env->GetArrayLength(result) < 2)
        return JNI_FALSE;
    unsigned nStart = 0, nLength = 0;
    if (!pText->GetWord(static_cast<unsigned>(nOffset), &nStart, &nLength))
        return JNI_FALSE;
    // The second value is a length, not an end offset: a word over offsets 4 to 9 is returned as 4
    // and 5.
    const jint word[2] = {static_cast<jint>(nStart), static_cast<jint>(nLength)};
    env->SetIntArrayRegion(result, 0, 2, word);
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getNextWordBorder(JNIEnv* env, jobject self, jint nOffset,
                                                                        jboolean bForward)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return PDF_ERR_INVALID;
    unsigned nBorder = 0;
    // With a negative offset or no border to be found, the caller gets its own offset back, so an
    // unchanged value means there was no move.
    if (nOffset < 0 || !pText->GetNextWordBorder(static_cast<unsigned>(nOffset), bForward != JNI_FALSE, &nBorder))
        return nOffset;
    return static_cast<jint>(nBorder);
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFText_getLineQuadrilateral(JNIEnv* env, jobject self,
                                                                              jint nLine)
{
    CPdfText* pText = Store(env, self);
    CPdfQuadrilateral quad = {};
    if (!pText || nLine < 0 || !pText->GetLineQuadrilateral(static_cast<unsigned>(nLine), &quad))
        return nullptr;
    return NewQuadrilateral(env, quad);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getLineStart(JNIEnv* env, jobject self, jint nLine)
{
    CPdfText* pText = Store(env, self);
    return pText ? pText->GetLineStart(nLine) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getLineEnd(JNIEnv* env, jobject self, jint nLine)
{
    CPdfText* pText = Store(env, self);
    return pText ? static_cast<jint>(pText->GetLineEnd(nLine)) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFText_getLineIndex(JNIEnv* env, jobject self, jint nOffset)
{
    CPdfText* pText = Store(env, self);
    if (!pText)
        return PDF_ERR_INVALID;
    // A negative offset lies on no line and is answered here, before the cast could make it a huge
    // one.
    return nOffset < 0 ? -1 : pText->GetLineIndex(static_cast<unsigned>(nOffset));
}

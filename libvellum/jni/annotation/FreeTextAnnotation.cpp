/*
 * Connects the Java free text annotation to its engine counterpart for text size, font and
 * editing. Setters and startEditing return the engine's status through FreeTextCall, which gives
 * -999 when the peer has no free text annotation. Getters have different ways to report failure:
 * the dimensions come with a status, the font size packs value and status into one long, the
 * typeface gives null and the colour 0. Float results go into arrays that Java supplies, checked
 * for length before they are written.
 */
#include "com_quiverdocs_pdf_annotation_FreeTextAnnotation.h"

#include "annotations/PdfFreeTextAnnotation.h"
#include "jni/JniStrings.h"
#include "jni/annotation/AnnotationPeer.h"

#include <stdint.h>

namespace {

// The cast inside AnnotationPeer also gives null when the handle holds an annotation of another
// class, so the natives here treat that like a destroyed peer.
CPdfFreeTextAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer<CPdfFreeTextAnnotation>(env, self);
}

template <typename F>
jint FreeTextCall(JNIEnv* env, jobject self, F action)
{
    return AnnotationCall<CPdfFreeTextAnnotation>(env, self, action);
}

// An array that can take n values; a shorter one is left alone rather than left with a pending
// ArrayIndexOutOfBoundsException.
bool Holds(JNIEnv* env, jfloatArray out, jsize n)
{
    return out && env->GetArrayLength(out) >= n;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_getTextDimensionsNative(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jfloatArray out)
{
    return FreeTextCall(env, self, [&](CPdfFreeTextAnnotation* p) -> int {
        if (!Holds(env, out, 2))
            return PDF_ERR_INVALID;
        // The values are gathered in a local first and copied on success alone, so after a failure
        // Java's array still holds what it held before.
        float size[2] = {0, 0};
        int status = p->GetTextDimensions(&size[0], &size[1]);
        if (status == PDF_OK)
            env->SetFloatArrayRegion(out, 0, 2, size);
        return status;
    });
}

// left, top, right, bottom.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_getDiffsNative(JNIEnv* env, jobject self,
                                                                                           jfloatArray out)
{
    // With no status to return, a missing annotation or an array shorter than 4 leaves the array
    // untouched, and Java cannot tell this from a call that worked.
    CPdfFreeTextAnnotation* pFreeText = Peer(env, self);
    if (!pFreeText || !Holds(env, out, 4))
        return;
    float diffs[4] = {0, 0, 0, 0};
    pFreeText->GetDiffs(&diffs[0], &diffs[1], &diffs[2], &diffs[3]);
    env->SetFloatArrayRegion(out, 0, 4, diffs);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_setFontSizeNative(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jint nSize)
{
    // The size is passed on unchecked; whether it is acceptable is for the engine to say through
    // the status.
    return FreeTextCall(env, self, [&](CPdfFreeTextAnnotation* p) { return p->SetFontSize(nSize); });
}

// The size in the low 32 bits on success; a failure's status in the high 32 bits, 0 below it.
JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_getFontSizeNative(JNIEnv* env,
                                                                                               jobject self)
{
    CPdfFreeTextAnnotation* pFreeText = Peer(env, self);
    int nSize = 0;
    int status = pFreeText ? pFreeText->GetFontSize(&nSize) : PDF_ERR_INVALID;
    // For -999 the low half is 0 and the high half 0xFFFFFC19, so Java gets the status back with
    // (int)(v >> 32). Going through unsigned types keeps the shift from working on a negative
    // number.
    if (status != PDF_OK)
        return static_cast<jlong>(static_cast<uint64_t>(static_cast<uint32_t>(status)) << 32);
    // A size of 12 gives the long 12, with a high half of 0 that means success. The cast to
    // uint32_t matters: a negative size would otherwise be sign-extended into the high half and
    // read as a failure.
    return static_cast<jlong>(static_cast<uint32_t>(nSize));
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_setFontColorNative(JNIEnv* env,
                                                                                               jobject self, jint r,
                                                                                               jint g, jint b)
{
    return FreeTextCall(env, self, [&](CPdfFreeTextAnnotation* p) {
        // Each component keeps its low 8 bits, so 256 turns into 0; callers must stay within 0 to
        // 255.
        return p->SetFontColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_getFontColorRGB(JNIEnv* env,
                                                                                            jobject self)
{
    CPdfFreeTextAnnotation* pFreeText = Peer(env, self);
    // The 0 is not a distinct error value, since a colour may be 0 as well.
    return pFreeText ? pFreeText->GetFontColorRGB() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_startEditingNative(JNIEnv* env,
                                                                                               jobject self)
{
    return FreeTextCall(env, self, [](CPdfFreeTextAnnotation* p) { return p->StartEditing(); });
}

// The name as UTF-8; -999 for null, U+0000 or a lone surrogate.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_setFontTypefaceNative(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jstring name)
{
    return FreeTextCall(env, self, [&](CPdfFreeTextAnnotation* p) {
        // The UTF-8 copy lives until the lambda returns, so the pointer from CStr is valid during
        // SetFontTypeface and not after it. A failed conversion returns its own status and leaves
        // the typeface as it was.
        CJavaStringUtf8 utf8(env, name);
        return utf8.Status() == PDF_OK ? p->SetFontTypeface(utf8.CStr()) : utf8.Status();
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_FreeTextAnnotation_getFontTypeface(JNIEnv* env,
                                                                                               jobject self)
{
    CPdfFreeTextAnnotation* pFreeText = Peer(env, self);
    CPdfAsciiStringBuffer name;
    // The peer is tested first, so GetFontTypeface is not called through a null pointer; its
    // failure status is dropped and Java sees null in both cases.
    if (!pFreeText || pFreeText->GetFontTypeface(&name) != PDF_OK)
        return nullptr;
    return NewJavaStringUTF(env, name.CStr());
}

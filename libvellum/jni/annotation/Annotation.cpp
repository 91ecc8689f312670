/*
 * Forwards the calls of a Java annotation to the engine annotation behind its handle. Natives that
 * report a status go through Call, setters without a result through Apply, and getters fetch the
 * annotation with Peer and choose their own neutral value. Nothing is cached here, so each call
 * looks the handle up again. The peer holds one reference to the annotation until destroy clears
 * the handle and gives the reference back; from then on the other natives find no annotation.
 */
#include "com_quiverdocs_pdf_annotation_Annotation.h"

#include "annotations/PdfContentPage.h"
#include "jni/JniGeometry.h"
#include "jni/JniStrings.h"
#include "jni/annotation/AnnotationPeer.h"

// Every native answers a peer without an annotation (never made, or destroyed) with -999 or a
// neutral value, so a late call from Java cannot reach freed memory.

namespace {

CPdfAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer(env, self);
}

// For natives whose Java side reads a status: the action's own result comes back, or -999 when
// there is no annotation to run it on.
template <typename F>
jint Call(JNIEnv* env, jobject self, F action)
{
    return AnnotationCall<CPdfAnnotation>(env, self, action);
}

// For natives that return nothing: without an annotation the action is skipped, and Java gets no
// sign of it.
template <typename F>
void Apply(JNIEnv* env, jobject self, F action)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    if (pAnnotation)
        action(pAnnotation);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setRectNative(JNIEnv* env, jobject self,
                                                                                  jint nRotation, jfloat x1,
                                                                                  jfloat y1, jfloat x2, jfloat y2)
{
    // The two corners go to the engine as given, together with the rotation; they are not put in
    // order here.
    return Call(env, self, [&](CPdfAnnotation* p) { return p->SetBoundingBox(nRotation, {x1, y1}, {x2, y2}); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getBoundingBox(JNIEnv* env, jobject self,
                                                                                   jobject rect, jint nRotation)
{
    Apply(env, self, [&](CPdfAnnotation* p) {
        if (!rect)
            return;
        // Both corners start at 0, so the rectangle gets defined values even if the engine leaves
        // them unwritten. Without an annotation, or with a null rect, nothing is written to Java.
        CPdfPoint a = {0, 0};
        CPdfPoint b = {0, 0};
        p->GetBoundingBox(nRotation, &a, &b);
        SetJavaRect(env, rect, a.x, a.y, b.x, b.y);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_serializeNative(JNIEnv* env, jobject self)
{
    return Call(env, self, [](CPdfAnnotation* p) { return p->Serialize(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_reloadNative(JNIEnv* env, jobject self)
{
    return Call(env, self, [](CPdfAnnotation* p) { return p->Reload(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_isModified(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    return pAnnotation && pAnnotation->IsModified() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setContentsNative(JNIEnv* env, jobject self,
                                                                                      jstring contents)
{
    return Call(env, self, [&](CPdfAnnotation* p) {
        // A null string reaches SetContents as a null pointer, not as an error. Otherwise pText
        // points into a temporary copy that is gone once the call returns, and a failed copy
        // returns its status without SetContents being called.
        return WithJavaText(env, contents, [&](const PdfAnnotationChar* pText) { return p->SetContents(pText); });
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getContents(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    // Unlike the setter, the getter has no status to give: null is its answer for a missing
    // annotation.
    return pAnnotation ? NewJavaString(env, pAnnotation->GetContents()) : nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getModificationDate(JNIEnv* env,
                                                                                           jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    return pAnnotation ? NewJavaString(env, pAnnotation->GetModificationDate()) : nullptr;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setColorNative(JNIEnv* env, jobject self,
                                                                                   jint r, jint g, jint b)
{
    return Call(env, self, [&](CPdfAnnotation* p) {
        // The casts keep the low 8 bits and do not clamp: 255 stays 255, but 256 becomes 0 and -1
        // becomes 255. Callers must pass 0 to 255 to get the colour they mean.
        return p->SetColorRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getColorRGB(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    // The 0 for a missing annotation looks the same as a colour value of 0, so it cannot serve as
    // an error check.
    return pAnnotation ? static_cast<jint>(pAnnotation->GetColorRGB()) : 0;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setBorderWidth(JNIEnv* env, jobject self,
                                                                                   jfloat fWidth)
{
    // Java sets just the width; the two border values before it are passed as 0 on each call.
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetBorder(0, 0, fWidth); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getBorderWidth(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    return pAnnotation ? pAnnotation->GetBorderWidth() : 0.0f;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getPage(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    // -1 marks a missing annotation, because 0 could be read as a page.
    return pAnnotation ? pAnnotation->GetPageNumber() : -1;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_isVisible(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    return pAnnotation && pAnnotation->IsVisible() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setHidden(JNIEnv* env, jobject self,
                                                                              jboolean b)
{
    // Comparing with JNI_FALSE makes a plain bool of the jboolean, which is an 8-bit number in
    // C++; the other flag setters do the same.
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetHidden(b != JNI_FALSE); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setPrint(JNIEnv* env, jobject self, jboolean b)
{
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetPrint(b != JNI_FALSE); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setNoView(JNIEnv* env, jobject self,
                                                                              jboolean b)
{
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetNoView(b != JNI_FALSE); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setLockedFlag(JNIEnv* env, jobject self,
                                                                                  jboolean b)
{
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetLocked(b != JNI_FALSE); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setLockedContentsFlag(JNIEnv* env,
                                                                                          jobject self, jboolean b)
{
    Apply(env, self, [&](CPdfAnnotation* p) { p->SetLockedContents(b != JNI_FALSE); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_isLocked(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    // The answer comes from the annotation's m_bEditing member, whereas setLockedFlag goes through
    // SetLocked; the two natives are not a getter and setter of one value.
    return pAnnotation && pAnnotation->m_bEditing ? JNI_TRUE : JNI_FALSE;
}

// The long is the handle of a content page peer (0: none); the annotation takes its own reference.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_setAppearanceContentNative(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jlong content,
                                                                                               jint nRotation,
                                                                                               jint nFitMode)
{
    return Call(env, self, [&](CPdfAnnotation* p) {
        // SetAppearanceContent's outcome is not passed on: Java sees 0 whenever there is an
        // annotation and -999 otherwise.
        p->SetAppearanceContent(HandleFromJava<CPdfContentPage>(content), nRotation, nFitMode);
        return PDF_OK;
    });
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_getId(JNIEnv* env, jobject self)
{
    CPdfAnnotation* pAnnotation = Peer(env, self);
    // The identifier is built from the object number and generation read now, so an identifier
    // fetched earlier does not follow later changes.
    return pAnnotation ? CreatePDFObjectIdentifier(env, pAnnotation->GetObjectNumber(), pAnnotation->GetGeneration())
                       : nullptr;
}

// Gives back the peer's reference; the handle is cleared first, so a second destroy does nothing.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_Annotation_destroy(JNIEnv* env, jobject self)
{
    // The pointer is kept in a local, since after the handle is cleared the peer can no longer
    // supply it for Release.
    CPdfAnnotation* pAnnotation = GetHandle<CPdfAnnotation>(env, self);
    if (!pAnnotation)
        return;
    SetHandle<CPdfAnnotation>(env, self, nullptr);
    pAnnotation->Release();
}

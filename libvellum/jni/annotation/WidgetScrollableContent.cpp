/*
 * Backs the Java view of a widget's scrollable content, passing sizes and scroll offsets both ways
 * and scrolling to a choice option. InitWidgetScrollableContent must run first, because it stores
 * the Java class that CreateScrollableContent needs to make a peer. The peer keeps the address of
 * the content as its handle. Each later native fetches that handle through Read or Write, which
 * decide what happens when it is missing.
 */
#include "jni/annotation/WidgetScrollableContent.h"

#include "com_quiverdocs_pdf_annotation_WidgetScrollableContent.h"

#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfErrors.h"
#include "jni/JavaClassTables.h"
#include "jni/PeerHandle.h"

// The Java class is kept in the annotation class table, in the slot for no annotation type.
// Whatever else uses that table must leave this slot alone, or the peers would be made from the
// wrong class.
int InitWidgetScrollableContent(JNIEnv* env)
{
    int ok = 1;
    // A global reference is needed because the class is used in later calls, and a local one would
    // end with the native call that made it. The lookup reports failure through ok, which starts
    // at 1.
    AnnotationClassTable[kNoAnnotationType] =
        FindClassGlobalRef(env, "com/quiverdocs/pdf/annotation/WidgetScrollableContent", &ok);
    return ok;
}

jobject CreateScrollableContent(JNIEnv* env, jobject widget, CPdfWidgetScrollableContent* pContent)
{
    jclass cls = AnnotationClassTable[kNoAnnotationType];
    // A class that was never stored ends here with null, before any JNI call is made with it.
    if (!cls || !pContent)
        return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "(Lcom/quiverdocs/pdf/annotation/WidgetAnnotation;)V");
    // A constructor that is not found leaves a NoSuchMethodError pending, so the caller gets null
    // together with that exception.
    if (!init)
        return nullptr;
    jobject peer = env->NewObject(cls, init, widget);
    // A peer whose handle cannot be set would look like a view without content, so it is dropped
    // and null returned. The content itself is not freed, since the peer only borrows it.
    if (peer && !SetHandle(env, peer, pContent)) {
        env->DeleteLocalRef(peer);
        return nullptr;
    }
    return peer;
}

// A peer without a content (never made) answers 0, -1 for the visible size as before a layout,
// and -999 from the two scroll natives.

namespace {

CPdfWidgetScrollableContent* Peer(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfWidgetScrollableContent>(env, self);
}

// R comes from the fallback's type, and the lambda runs only with a content that is not null, so
// the lambdas below need no check of their own.
template <typename R, typename F>
R Read(JNIEnv* env, jobject self, R none, F read)
{
    CPdfWidgetScrollableContent* pContent = Peer(env, self);
    return pContent ? read(pContent) : none;
}

// The writing counterpart of Read. Without a content the value is dropped, and since the setters
// return nothing, Java does not learn of it.
template <typename F>
void Write(JNIEnv* env, jobject self, F write)
{
    CPdfWidgetScrollableContent* pContent = Peer(env, self);
    if (pContent)
        write(pContent);
}

}  // namespace

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getVisibleWidth(JNIEnv* env,
                                                                                                   jobject self)
{
    return Read(env, self, -1.0f, [](CPdfWidgetScrollableContent* p) { return p->GetVisibleWidth(); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getVisibleHeight(JNIEnv* env,
                                                                                                    jobject self)
{
    return Read(env, self, -1.0f, [](CPdfWidgetScrollableContent* p) { return p->GetVisibleHeight(); });
}

// Sizes below 0 and values that are not finite store 0: they would reach the layout's
// float-to-int conversions.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_setVisibleWidth(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jfloat f)
{
    // The float is handed on unchanged from here, so a caller that needs the value really stored
    // has to read it back with getVisibleWidth.
    Write(env, self, [f](CPdfWidgetScrollableContent* p) { p->SetVisibleWidth(f); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_setVisibleHeight(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jfloat f)
{
    Write(env, self, [f](CPdfWidgetScrollableContent* p) { p->SetVisibleHeight(f); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getContentWidth(JNIEnv* env,
                                                                                                   jobject self)
{
    return Read(env, self, 0.0f, [](CPdfWidgetScrollableContent* p) { return p->GetContentWidth(); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getContentHeight(JNIEnv* env,
                                                                                                    jobject self)
{
    return Read(env, self, 0.0f, [](CPdfWidgetScrollableContent* p) { return p->GetContentHeight(); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getScrollX(JNIEnv* env,
                                                                                              jobject self)
{
    // 0 is also the offset of a view that has not been scrolled, so it does not show whether the
    // peer has a content.
    return Read(env, self, 0.0f, [](CPdfWidgetScrollableContent* p) { return p->GetScrollX(); });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_getScrollY(JNIEnv* env,
                                                                                              jobject self)
{
    return Read(env, self, 0.0f, [](CPdfWidgetScrollableContent* p) { return p->GetScrollY(); });
}

// Finite offsets are kept as given, beyond the content too; others store 0.
JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_setScrollX(JNIEnv* env,
                                                                                            jobject self, jfloat f)
{
    // Because an offset beyond the content is not pulled back, getScrollX can later return more
    // than the content width.
    Write(env, self, [f](CPdfWidgetScrollableContent* p) { p->SetScrollX(f); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_setScrollY(JNIEnv* env,
                                                                                            jobject self, jfloat f)
{
    Write(env, self, [f](CPdfWidgetScrollableContent* p) { p->SetScrollY(f); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_showChoiceOption(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jint nOption)
{
    // The cast makes the template's result type jint; without it, the type would follow the error
    // constant.
    return Read(env, self, static_cast<jint>(PDF_ERR_INVALID),
                [nOption](CPdfWidgetScrollableContent* p) { return p->ShowChoiceOption(nOption); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetScrollableContent_showFirstSelectedChoice(
    JNIEnv* env, jobject self)
{
    return Read(env, self, static_cast<jint>(PDF_ERR_INVALID), [](CPdfWidgetScrollableContent* p) {
        // The selection is read from the widget the content belongs to, then takes the same route
        // as showChoiceOption. The index is not tested in between, so a widget with nothing
        // selected is left for ShowChoiceOption to answer.
        return p->ShowChoiceOption(p->GetWidget()->GetFirstSelectedChoice());
    });
}

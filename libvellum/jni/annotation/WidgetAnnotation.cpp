/*
 * Opens a form field's widget to Java: its state, colours, geometry, actions, field and scrolling
 * view. Plain values go through Read, which looks up the widget and falls back to a given default,
 * so a missing widget never raises an error there. Drawing the background and reloading the field
 * value go through AnnotationCall and report a status. Natives that return objects wrap what the
 * widget hands out in a new Java peer, or answer null when there is no widget.
 */
#include "com_quiverdocs_pdf_annotation_WidgetAnnotation.h"

#include "annotations/PdfWidgetAnnotation.h"
#include "jni/JavaIntBitmap.h"
#include "jni/JniGeometry.h"
#include "jni/actions/JniActions.h"
#include "jni/annotation/AnnotationPeer.h"
#include "jni/annotation/WidgetScrollableContent.h"
#include "jni/form/FormPeers.h"
#include "raster/PdfRasterDevice.h"

#include <string.h>

namespace {

CPdfWidgetAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer<CPdfWidgetAnnotation>(env, self);
}

// R is deduced from the fallback alone, and the lambda's result is converted to it. The fallback
// must therefore have the type the native returns: 0.0f for a jfloat, Boolean(false) for a
// jboolean.
template <typename R, typename F>
R Read(JNIEnv* env, jobject self, R none, F read)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    return pWidget ? read(pWidget) : none;
}

jboolean Boolean(bool b)
{
    return b ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

// A peer of the field's type class, with a reference of its own.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getField(JNIEnv* env, jobject self)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    return pWidget ? CreateFormFieldObj(env, pWidget->GetField()) : nullptr;
}

// The view borrows the widget's content: a new peer a call, each with the content's address.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getScrollableContentNative(JNIEnv* env,
                                                                                                       jobject self)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    // Null has two sources, no widget and a widget without scrollable content, and Java cannot
    // tell them apart.
    CPdfWidgetScrollableContent* pContent = pWidget ? pWidget->GetScrollableContent() : nullptr;
    return pContent ? CreateScrollableContent(env, self, pContent) : nullptr;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getFirstSelectedChoice(JNIEnv* env,
                                                                                                 jobject self)
{
    // The fallback is -1 and not 0, which could be taken for the first option.
    return Read(env, self, -1, [](CPdfWidgetAnnotation* p) { return p->GetFirstSelectedChoice(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_drawBackground(JNIEnv* env, jobject self,
                                                                                         jobject matrix,
                                                                                         jintArray pixels,
                                                                                         jint nWidth)
{
    return AnnotationCall<CPdfWidgetAnnotation>(env, self, [&](CPdfWidgetAnnotation* p) {
        // The pixels must be cleared before DrawBackground runs, or the clearing would wipe out
        // what was drawn. The byte count treats the rows as packed, with no gap between them: 100
        // by 50 pixels at 4 bytes each make 20000 bytes. The factors are widened to size_t first,
        // so the product is not computed in int.
        return DrawIntoJavaPixels(env, matrix, pixels, nWidth, [&](CPdfRasterDevice* pDevice, CPdfBitmap* pBitmap) {
            // Background and border go onto transparent pixels.
            memset(pBitmap->pixels, 0,
                   static_cast<size_t>(pBitmap->width) * static_cast<size_t>(pBitmap->height) * sizeof(uint32_t));
            return p->DrawBackground(pDevice);
        });
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_reloadFieldValueNative(JNIEnv* env,
                                                                                                 jobject self)
{
    // Java receives the status of ReloadFieldValue as it is.
    return AnnotationCall<CPdfWidgetAnnotation>(env, self, [](CPdfWidgetAnnotation* p) { return p->ReloadFieldValue(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_isComboBox(JNIEnv* env, jobject self)
{
    // Boolean(false) makes the result a jboolean; a plain false would make the template work in
    // bool.
    return Read(env, self, Boolean(false), [](CPdfWidgetAnnotation* p) { return Boolean(p->IsComboBox()); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_isEditableComboBox(JNIEnv* env,
                                                                                                 jobject self)
{
    return Read(env, self, Boolean(false), [](CPdfWidgetAnnotation* p) { return Boolean(p->IsEditableComboBox()); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_isPushButton(JNIEnv* env, jobject self)
{
    return Read(env, self, Boolean(false), [](CPdfWidgetAnnotation* p) { return Boolean(p->IsPushButton()); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_isBoxChecked(JNIEnv* env, jobject self)
{
    // False also stands for a missing widget, so it does not prove that there is a box and that it
    // is clear.
    return Read(env, self, Boolean(false), [](CPdfWidgetAnnotation* p) { return Boolean(p->IsBoxChecked()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getBgrColor(JNIEnv* env, jobject self)
{
    // The cast keeps all 32 bits, so a value with the top bit set turns negative in Java:
    // 0xFF0000FF would arrive as -16776961. Callers should mask the bytes and not compare sizes.
    return Read(env, self, 0, [](CPdfWidgetAnnotation* p) { return static_cast<jint>(p->GetBgrColor()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getBorderColor(JNIEnv* env, jobject self)
{
    // Without a widget the answer is 0, the same as a colour whose bits are all zero.
    return Read(env, self, 0, [](CPdfWidgetAnnotation* p) { return static_cast<jint>(p->GetBorderColor()); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getRotation(JNIEnv* env, jobject self)
{
    // The widget counts quarter turns and Java gets degrees: a stored 3 comes out as 270.
    return Read(env, self, 0, [](CPdfWidgetAnnotation* p) { return p->GetRotation() * 90; });
}

JNIEXPORT jfloat JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getFontSize(JNIEnv* env, jobject self)
{
    return Read(env, self, 0.0f, [](CPdfWidgetAnnotation* p) { return p->GetFontSize(); });
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getContentBoxNative(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jobject rect)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    // On either failure the Java rectangle keeps its old contents and nothing is reported, so the
    // caller must not read them as the content box.
    if (!pWidget || !rect)
        return;
    // The box is fetched once into a local, so all four values written to Java belong to the same
    // answer.
    const CPdfRect box = pWidget->GetContentBox();
    SetJavaRect(env, rect, box.x1, box.y1, box.x2, box.y2);
}

// The action peers borrow the widget's actions: they must not outlive the widget's peer.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getAction(JNIEnv* env, jobject self)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    return pWidget ? CreateAction(env, pWidget->GetAction()) : nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getActionDown(JNIEnv* env, jobject self)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    // Unlike getAction, this asks for the action tied to one trigger, here the press.
    return pWidget ? CreateAction(env, pWidget->GetTriggerAction(PDF_WIDGET_TRIGGER_DOWN)) : nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_WidgetAnnotation_getActionUp(JNIEnv* env, jobject self)
{
    CPdfWidgetAnnotation* pWidget = Peer(env, self);
    // Takes the same path as getActionDown with the release trigger, so the two can return
    // different actions for one widget.
    return pWidget ? CreateAction(env, pWidget->GetTriggerAction(PDF_WIDGET_TRIGGER_UP)) : nullptr;
}

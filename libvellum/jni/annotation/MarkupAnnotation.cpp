/*
 * Carries the opacity and title of a markup annotation between Java and the native object. Every
 * native first resolves the Java object to its annotation. The opacity setter and both getters
 * settle a missing annotation with a quiet default, while the title setter reports a status
 * through AnnotationCall.
 */
#include "com_quiverdocs_pdf_annotation_MarkupAnnotation.h"

#include "annotations/PdfMarkupAnnotation.h"
#include "jni/JniStrings.h"
#include "jni/annotation/AnnotationPeer.h"

namespace {

CPdfMarkupAnnotation* Peer(JNIEnv* env, jobject self)
{
    return AnnotationPeer<CPdfMarkupAnnotation>(env, self);
}

}  // namespace

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_annotation_MarkupAnnotation_setOpacity(JNIEnv* env, jobject self,
                                                                                     jint nOpacity)
{
    CPdfMarkupAnnotation* pAnnotation = Peer(env, self);
    // The method returns nothing, so without an annotation the new opacity is dropped and Java is
    // not told.
    if (pAnnotation)
        pAnnotation->SetOpacity(static_cast<unsigned>(nOpacity));
}

// An opacity never set shows as opaque.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_MarkupAnnotation_getOpacity(JNIEnv* env, jobject self)
{
    CPdfMarkupAnnotation* pAnnotation = Peer(env, self);
    // The mask keeps the low eight bits, so the result lies in 0 to 255: 0x180 would come back as
    // 0x80, or 128.
    return pAnnotation ? static_cast<jint>(pAnnotation->GetShownOpacity() & 0xFF) : 0;
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_annotation_MarkupAnnotation_getTitle(JNIEnv* env, jobject self)
{
    CPdfMarkupAnnotation* pAnnotation = Peer(env, self);
    return pAnnotation ? NewJavaString(env, pAnnotation->GetTitle()) : nullptr;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_annotation_MarkupAnnotation_setTitleNative(JNIEnv* env, jobject self,
                                                                                         jstring title)
{
    return AnnotationCall<CPdfMarkupAnnotation>(env, self, [&](CPdfMarkupAnnotation* p) {
        // The status of SetTitle travels back through both wrappers to Java.
        return WithJavaText(env, title, [&](const PdfAnnotationChar* pText) { return p->SetTitle(pText); });
    });
}

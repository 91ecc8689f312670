#include "com_quiverdocs_pdf_annotation_LinkAnnotation.h"

#include "annotations/PdfLinkAnnotation.h"
#include "jni/actions/JniActions.h"
#include "jni/annotation/AnnotationPeer.h"

// The peer borrows the link's action: it must not outlive the link's peer.
JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_annotation_LinkAnnotation_getAction(JNIEnv* env, jobject self)
{
    CPdfLinkAnnotation* pLink = AnnotationPeer<CPdfLinkAnnotation>(env, self);
    return pLink ? CreateAction(env, pLink->GetAction()) : nullptr;
}

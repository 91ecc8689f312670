/*
 * Returns the named action's code to Java, with PDF_NAMED_OTHER also answering for a peer without
 * an action.
 */
#include "com_quiverdocs_pdf_actions_PDFActionNamed.h"

#include "annotations/PdfActionTypes.h"
#include "jni/PeerHandle.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_actions_PDFActionNamed_getAction(JNIEnv* env, jobject self)
{
    const CPdfActionNamed* pAction = GetHandle<const CPdfActionNamed>(env, self);
    return pAction ? pAction->GetNamedAction() : PDF_NAMED_OTHER;
}

/*
 * Hands the script text of a JavaScript action to Java as a string, without running it; a peer
 * with no action gives null.
 */
#include "com_quiverdocs_pdf_actions_PDFActionJS.h"

#include "annotations/PdfActionTypes.h"
#include "core/PdfTrace.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_actions_PDFActionJS_getScript(JNIEnv* env, jobject self)
{
    PdfTrace("PDFActionJS.getScript()");
    const CPdfActionJS* pAction = GetHandle<const CPdfActionJS>(env, self);
    return pAction ? NewJavaString(env, pAction->GetScript().CStr()) : nullptr;
}

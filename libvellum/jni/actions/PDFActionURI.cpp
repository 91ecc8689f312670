/*
 * Reads a URI action for Java: the address as a string and its map flag. A peer without an action
 * answers null and false, so a false from isMap does not prove that there is an action.
 */
#include "com_quiverdocs_pdf_actions_PDFActionURI.h"

#include "annotations/PdfActionTypes.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_actions_PDFActionURI_getURI(JNIEnv* env, jobject self)
{
    const CPdfActionURI* pAction = GetHandle<const CPdfActionURI>(env, self);
    // The file's bytes need not be modified UTF-8, which NewStringUTF alone would demand.
    return pAction ? NewJavaStringUTF(env, pAction->GetURI()) : nullptr;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_actions_PDFActionURI_isMap(JNIEnv* env, jobject self)
{
    const CPdfActionURI* pAction = GetHandle<const CPdfActionURI>(env, self);
    return pAction && pAction->GetIsMap() ? JNI_TRUE : JNI_FALSE;
}

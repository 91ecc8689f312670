/*
 * Copies a Java string's units into an engine vector and ends them with a zero, recording the
 * first failure as the status.
 */
#include "jni/annotation/AnnotationPeer.h"

#include "jni/JniStrings.h"

CJavaText::CJavaText(JNIEnv* env, jstring string)
{
    if (!string) {
        m_nStatus = PDF_ERR_INVALID;
        return;
    }
    CJavaStringChars chars(env, string);
    if (!chars.Data()) {
        env->ExceptionClear();
        m_nStatus = PDF_ERR_NO_MEMORY;
        return;
    }
    // A string of 5 units reserves 6; an empty one still gets its zero.
    m_nStatus = m_units.Reserve(chars.Length() + 1);
    if (m_nStatus == PDF_OK)
        m_nStatus = m_units.Append(reinterpret_cast<const PdfAnnotationChar*>(chars.Data()), chars.Length());
    if (m_nStatus == PDF_OK)
        m_nStatus = m_units.Append(0);
}

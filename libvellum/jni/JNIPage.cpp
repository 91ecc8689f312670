/*
 * Ties a native page to its Java page: Attach must succeed first, since OnWarning answers false
 * without the method found there.
 */
#include "jni/JNIPage.h"

#include "core/PdfErrors.h"

int JNIPage::Attach(JNIEnv* env, jobject page)
{
    int status = m_callback.Attach(env, page);
    if (status != PDF_OK)
        return status;
    m_onWarning = CJavaCallback::FindMethod(env, page, "onWarning", "(I)Z");
    return m_onWarning ? PDF_OK : PDF_ERR_INVALID;
}

bool JNIPage::OnWarning(int nStatus)
{
    return m_callback.CallBoolean(m_onWarning, JNI_FALSE, static_cast<jint>(nStatus)) != JNI_FALSE;
}

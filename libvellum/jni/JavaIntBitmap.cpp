/*
 * Borrows the elements of a Java int array for the object's lifetime and lays a bitmap over them;
 * the destructor hands them back in the mode last set.
 */
#include "jni/JavaIntBitmap.h"

#include "core/PdfErrors.h"

#include <stdint.h>

CJavaBitmap::CJavaBitmap(JNIEnv* env, jintArray pixels, jint nWidth) : m_pEnv(env), m_pixels(pixels)
{
    jsize nLength = pixels ? env->GetArrayLength(pixels) : 0;
    if (nWidth < 1 || nLength / nWidth < 1) {
        m_nStatus = PDF_ERR_WRONG_TYPE;
        return;
    }
    m_pElements = env->GetIntArrayElements(pixels, nullptr);
    if (!m_pElements) {
        env->ExceptionClear();
        m_nStatus = PDF_ERR_NO_MEMORY;
        return;
    }
    // Ten elements at width 4 give 10 / 4 = 2 rows; the last two stay outside the bitmap.
    m_bitmap = {reinterpret_cast<uint32_t*>(m_pElements), nWidth, nLength / nWidth};
    m_nStatus = PDF_OK;
}

CJavaBitmap::~CJavaBitmap()
{
    if (m_pElements)
        m_pEnv->ReleaseIntArrayElements(m_pixels, m_pElements, m_nMode);
}

/*
 * Backs a Java object with a native string buffer that holds a JavaScript literal. The literal is
 * kept as given and parsed afresh at each toString, so a bad one shows up there and not in init.
 */
#include "com_quiverdocs_pdf_js_JSValue.h"

#include "annotations/PdfJSValue.h"
#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "jni/JniPeerInit.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"
#include "jni/js/JSEngine.h"

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_js_JSValue_init(JNIEnv* env, jobject self, jstring literal)
{
    PdfTrace("JSValue.init()\n");
    // Without a literal no buffer is made; the code still tells a peer that already has one from
    // an empty peer.
    if (!literal)
        return GetHandle<CPdfStringBuffer>(env, self) ? PDF_ERR_BUSY : PDF_ERR_INVALID;
    CPdfStringBuffer* pBuffer = nullptr;
    int status = StoreJavaPeer(env, self, &pBuffer);
    if (status != PDF_OK)
        return status;
    return FillFromJava(env, literal, pBuffer);
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_js_JSValue_toString(JNIEnv* env, jobject self)
{
    PdfTrace("JSValue.toString()\n");
    CPdfStringBuffer* pLiteral = GetHandle<CPdfStringBuffer>(env, self);
    CPdfStringBuffer text;
    // Java gets null both for an empty peer and for a literal that does not parse.
    if (!pLiteral || ParseJSValue(*pLiteral, &text) != PDF_OK)
        return nullptr;
    // Units as parsed: a literal may hold a NUL, which a zero-terminated copy would cut.
    return NewCallbackString(env, text);
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_js_JSValue_destroy(JNIEnv* env, jobject self)
{
    PdfTrace("JSValue.destroy()\n");
    DestroyJavaPeer<CPdfStringBuffer>(env, self);
}

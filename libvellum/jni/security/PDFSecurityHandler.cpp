/*
 * Ties a Java peer to a reference-counted security handler. The peer gets its handler either from
 * init, which shares an existing one by its address, or from create, which makes one for a
 * document. The queries fetch the handler through the stored handle on each call and answer false
 * or 0 when there is none. After destroy the peer is empty again.
 */
#include "com_quiverdocs_pdf_security_PDFSecurityHandler.h"

#include "core/PdfErrors.h"
#include "filters/PdfSecurityHandler.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"

// A peer holds one reference of its handler from init or create until destroy.

namespace {

CPdfSecurityHandler* Handler(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfSecurityHandler>(env, self);
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_init(JNIEnv* env, jobject self,
                                                                                jlong handler)
{
    // Overwriting the handle of a peer in use would lose the pointer that destroy needs to release
    // the reference already held.
    if (Handler(env, self))
        return PDF_ERR_BUSY;
    CPdfSecurityHandler* pHandler = HandleFromJava<CPdfSecurityHandler>(handler);
    if (!pHandler || !SetHandle(env, self, pHandler))
        return PDF_ERR_INVALID;
    // The count goes up only once the handle is stored, so a failed SetHandle leaves nothing to
    // undo.
    pHandler->Retain();
    return PDF_OK;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_create(JNIEnv* env, jobject self,
                                                                                  jint type, jlong document)
{
    if (Handler(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pDocument = HandleFromJava<CDocumentHandle>(document);
    if (!pDocument)
        return PDF_ERR_INVALID;
    // A new handler derives its keys from the document's first /ID, as the save writes it.
    const CPdfByteVector& id = pDocument->Document()->GetFirstId();
    CPdfSecurityHandler* pHandler = nullptr;
    int status = CPdfSecurityHandler::CreateNew(pDocument->Document(), pDocument, id.Data(), id.Size(), type,
                                                &pHandler);
    if (status != PDF_OK)
        return status;
    // Unlike init there is no Retain: the reference that comes with the new handler becomes the
    // peer's. If it cannot be stored, it has to be released here, or the handler would leak.
    if (!SetHandle(env, self, pHandler)) {
        pHandler->Release();
        return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_destroy(JNIEnv* env, jobject self)
{
    CPdfSecurityHandler* pHandler = Handler(env, self);
    if (!pHandler)
        return;
    // The handle is cleared before the release, so the peer never points at a handler whose last
    // reference has gone. A second destroy finds null and returns.
    SetHandle<CPdfSecurityHandler>(env, self, nullptr);
    pHandler->Release();
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_isEncrypted(JNIEnv* env, jobject self)
{
    CPdfSecurityHandler* pHandler = Handler(env, self);
    return pHandler && pHandler->IsEncrypted();
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_encryptMetadata(JNIEnv* env,
                                                                                               jobject self)
{
    CPdfSecurityHandler* pHandler = Handler(env, self);
    return pHandler && pHandler->GetEncryptMetadata();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_cryptMethod(JNIEnv* env, jobject self)
{
    CPdfSecurityHandler* pHandler = Handler(env, self);
    return pHandler ? pHandler->GetCryptMethod() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFSecurityHandler_keylenInBits(JNIEnv* env, jobject self)
{
    CPdfSecurityHandler* pHandler = Handler(env, self);
    return pHandler ? pHandler->GetKeyLength() : 0;
}

/*
 * Sets and reads password encryption on the handler held by a Java peer. The natives reach it
 * through a helper that checks the handler's type before casting it down, so a plain handler is
 * never read as a standard one. The setter reports an empty peer and a wrong type as different
 * errors, while the queries answer false or 0 for both.
 */
#include "com_quiverdocs_pdf_security_PDFStandardSecurityHandler.h"

#include "core/PdfErrors.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

namespace {

// The standard handler of the peer; null for an empty peer or a plain handler, which a standard
// peer may have been given by create(1).
CPdfStandardSecurityHandler* Standard(JNIEnv* env, jobject self)
{
    // The handle is stored as the base type, so it is read as that and narrowed only once the type
    // matches. Asking GetHandle for the derived type would skip the check.
    CPdfSecurityHandler* pHandler = GetHandle<CPdfSecurityHandler>(env, self);
    return pHandler && pHandler->GetHandlerType() == CPdfSecurityHandler::kStandard
               ? static_cast<CPdfStandardSecurityHandler*>(pHandler)
               : nullptr;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_setNative(
    JNIEnv* env, jobject self, jstring userPassword, jstring ownerPassword, jint permissions, jboolean encryptMetadata,
    jint cryptMethod, jint keyLengthBits)
{
    // Standard returns null for an empty peer and for a plain handler alike, so the empty peer is
    // ruled out first to give each its own error.
    if (!GetHandle<CPdfSecurityHandler>(env, self))
        return PDF_ERR_INVALID;
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    if (!pHandler)
        return PDF_ERR_WRONG_TYPE;
    // Real UTF-8, the characters other readers derive keys from (modified UTF-8 would change
    // U+0000 and every character beyond the BMP); null is the empty password.
    CJavaStringUtf8 user(env, userPassword), owner(env, ownerPassword);
    // The status counts only for a string that was given, so a null password is not refused. A
    // failed conversion returns before SetEncryption is reached, and the handler keeps its
    // settings.
    if (userPassword && user.Status() != PDF_OK)
        return user.Status();
    if (ownerPassword && owner.Status() != PDF_OK)
        return owner.Status();
    return pHandler->SetEncryption(userPassword ? user.CStr() : "", ownerPassword ? owner.CStr() : "", permissions,
                                   encryptMetadata, cryptMethod, keyLengthBits);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_userPasswordExists(JNIEnv* env,
                                                                                                          jobject self)
{
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    return pHandler && pHandler->UserPasswordExists();
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_ownerPasswordExists(JNIEnv* env,
                                                                                                           jobject self)
{
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    return pHandler && pHandler->OwnerPasswordExists();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_pdfPermissions(JNIEnv* env,
                                                                                                 jobject self)
{
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    return pHandler ? pHandler->GetP() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_revision(JNIEnv* env, jobject self)
{
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    return pHandler ? pHandler->GetR() : 0;
}

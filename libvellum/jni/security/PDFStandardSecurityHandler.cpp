#include "com_quiverdocs_pdf_security_PDFStandardSecurityHandler.h"

#include "core/PdfErrors.h"
#include "core/PdfVector.h"
#include "filters/PdfStandardSecurityHandler.h"
#include "filters/PdfWipe.h"
#include "jni/JniStrings.h"
#include "jni/PeerHandle.h"

namespace {

// The standard handler of the peer; null for an empty peer or a plain handler, which a standard
// peer may have been given by create(1).
CPdfStandardSecurityHandler* Standard(JNIEnv* env, jobject self)
{
    CPdfSecurityHandler* pHandler = GetHandle<CPdfSecurityHandler>(env, self);
    return pHandler && pHandler->GetHandlerType() == CPdfSecurityHandler::kStandard
               ? static_cast<CPdfStandardSecurityHandler*>(pHandler)
               : nullptr;
}

// A password as real UTF-8, the characters other readers derive keys from (modified UTF-8 would
// change U+0000 and every character beyond the BMP). Null is the empty password. The bytes are
// wiped when done; room for the longest encoding is taken first so that no copy is left behind
// by growing.
class CPassword {
public:
    CPassword(JNIEnv* env, jstring text)
    {
        if (!text) {
            m_nStatus = m_bytes.Append(0);
            return;
        }
        CJavaStringChars chars(env, text);
        if (!chars.Data()) {
            m_nStatus = PDF_ERR_NO_MEMORY;
            return;
        }
        m_nStatus = m_bytes.Reserve(chars.Length() * 3 + 1);
        if (m_nStatus == PDF_OK)
            m_nStatus = Utf16ToUtf8(chars.Data(), chars.Length(), m_bytes);
    }
    ~CPassword() { PdfWipe(m_bytes.Data(), m_bytes.Size()); }
    CPassword(const CPassword&) = delete;
    CPassword& operator=(const CPassword&) = delete;

    // 0; -999 for U+0000 or a lone surrogate; -1000.
    int Status() const { return m_nStatus; }
    const char* CStr() const { return reinterpret_cast<const char*>(m_bytes.Data()); }

private:
    CPdfByteVector m_bytes;
    int m_nStatus = PDF_OK;
};

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_security_PDFStandardSecurityHandler_setNative(
    JNIEnv* env, jobject self, jstring userPassword, jstring ownerPassword, jint permissions, jboolean encryptMetadata,
    jint cryptMethod, jint keyLengthBits)
{
    if (!GetHandle<CPdfSecurityHandler>(env, self))
        return PDF_ERR_INVALID;
    CPdfStandardSecurityHandler* pHandler = Standard(env, self);
    if (!pHandler)
        return PDF_ERR_WRONG_TYPE;
    CPassword user(env, userPassword), owner(env, ownerPassword);
    if (user.Status() != PDF_OK)
        return user.Status();
    if (owner.Status() != PDF_OK)
        return owner.Status();
    return pHandler->SetEncryption(user.CStr(), owner.CStr(), permissions, encryptMetadata, cryptMethod,
                                   keyLengthBits);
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

/*
 * Signs for the engine with a key that stays on the Java side. init loads the certificate and
 * attaches the Java sign method; Sign then hands the data to Java, which delivers the signature
 * value through setHash before its method returns. The value is checked against the certificate's
 * public key and only then copied to the caller. The key object owns one reference of its
 * certificate, which also answers the questions about key algorithm and size.
 */
#include "jni/signatures/PdfPrivateKeyImpl.h"

#include "com_quiverdocs_pdf_signatures_PDFPrivateKeyImpl.h"

#include "jni/JniLocalRef.h"
#include "jni/signatures/JavaResultScope.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfCertificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>

bool VerifiesWithCertificate(const CPdfCertificateImpl& certificate, int nDigestAlgorithm, const unsigned char* pData,
                             unsigned nLength, const CPdfHash& signature)
{
    X509* pX509 = certificate.GetX509();
    // X509_get0_pubkey lends the key without adding a reference, so it must not be freed here.
    EVP_PKEY* pKey = pX509 ? X509_get0_pubkey(pX509) : nullptr;
    // An algorithm OpenSSL does not know gives a null digest, which counts as not verified.
    const EVP_MD* pMd = EVP_get_digestbynid(DigestFlagToNid(nDigestAlgorithm));
    if (!pKey || !pMd || signature.Size() == 0)
        return false;
    // A failed check queues errors that a later check would take for its own.
    ERR_set_mark();
    EVP_MD_CTX* pContext = EVP_MD_CTX_new();
    // The verify call digests pData itself, so callers pass the plain data and not its hash. The
    // results are compared with 1 because OpenSSL reports a mismatch as 0 and other failures
    // possibly as negative numbers, which a plain truth test would accept.
    bool bVerified = pContext && EVP_DigestVerifyInit(pContext, nullptr, pMd, nullptr, pKey) == 1 &&
                     EVP_DigestVerify(pContext, signature.Data(), signature.Size(), pData, nLength) == 1;
    EVP_MD_CTX_free(pContext);
    // Drops only the errors queued since the mark; those queued earlier by other code remain.
    ERR_pop_to_mark();
    return bVerified;
}

CPdfPrivateKeyImpl::~CPdfPrivateKeyImpl()
{
    if (m_pCertificate)
        m_pCertificate->Release();
}

int CPdfPrivateKeyImpl::LoadCertificate(const unsigned char* pData, int nLength)
{
    CPdfCertificateImpl* pCertificate = CreateCertificate();
    if (!pCertificate)
        return PDF_ERR_NO_MEMORY;
    // Loading comes before the old certificate is let go, so a failed load leaves the member as it
    // was.
    int status = pCertificate->Load(pData, nLength);
    if (status != PDF_OK) {
        pCertificate->Release();
        return status;
    }
    if (m_pCertificate)
        m_pCertificate->Release();
    m_pCertificate = pCertificate;
    return PDF_OK;
}

int CPdfPrivateKeyImpl::Attach(JNIEnv* env, jobject key)
{
    // The signature stands for the data, the digest algorithm, the handle of the result and the
    // cancellation signal; Sign must pass its arguments in this order.
    const SJavaMethod methods[] = {
        {&m_sign, "sign", "([BIJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
    };
    return m_java.Attach(env, key, methods, sizeof methods / sizeof methods[0]);
}

int CPdfPrivateKeyImpl::SignDigest(const CPdfHash&, CPdfHash*, CPdfCancellationSignal*)
{
    return PDF_ERR_NOT_IMPLEMENTED;
}

int CPdfPrivateKeyImpl::Sign(const unsigned char* pData, unsigned nLength, int nDigestAlgorithm,
                             CPdfHash* pSignature, CPdfCancellationSignal* pCancel)
{
    JNIEnv* env = m_java.Env();
    // Empty data may come with a null pointer: null with length 0 passes, null with length 5 is
    // refused.
    if (!m_pCertificate || !env || !pSignature || (!pData && nLength > 0))
        return PDF_ERR_INVALID;
    CLocalRef bytes(env, NewCallbackBytes(env, pData, nLength));
    if (!bytes.Get())
        return PDF_ERR_NO_MEMORY;
    CLocalRef signal(env, NewJavaSignal(env, pCancel));
    // Java fills this local hash, so a value that is missing or fails the check never touches
    // pSignature.
    CPdfHash value;
    CJavaResultScope scope(&value, PDF_JAVA_RESULT_HASH);
    if (!scope.IsOpen())
        return PDF_ERR_INVALID;
    int status = m_java.CallInt(env, m_sign, "sign", bytes.Get(), static_cast<jint>(nDigestAlgorithm),
                                HandleToJava(&value), signal.Get());
    if (status != PDF_OK)
        return status;
    // A wrong key or digest would embed a value no reader can verify, reported as signed.
    if (!VerifiesWithCertificate(*m_pCertificate, nDigestAlgorithm, pData, nLength, value))
        return PDF_ERR_SIGNER;
    status = pSignature->SetData(value.Data(), static_cast<int>(value.Size()));
    if (status == PDF_OK) {
        // The algorithms copied are those Java gave to setHash, and they are set only once the
        // value itself has been stored.
        pSignature->SetDigestAlgorithm(value.GetDigestAlgorithm());
        pSignature->SetEncryptAlgorithm(value.GetEncryptAlgorithm());
    }
    return status;
}

CPdfCertificate* CPdfPrivateKeyImpl::GetCertificate()
{
    // No reference is added, so the pointer is good only while the key keeps this certificate.
    return m_pCertificate;
}

int CPdfPrivateKeyImpl::GetKeyAlgorithm()
{
    return m_pCertificate ? m_pCertificate->GetPublicKeyAlgorithm() : 0;
}

int CPdfPrivateKeyImpl::GetKeySize()
{
    return m_pCertificate ? m_pCertificate->GetPublicKeySize() : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFPrivateKeyImpl_init(JNIEnv* env, jobject self,
                                                                                 jbyteArray certificate)
{
    CPdfPrivateKeyImpl* pKey = nullptr;
    int status = StoreJavaPeer(env, self, &pKey);
    if (status != PDF_OK)
        return status;
    CPdfByteVector der;
    // Certificate first, then the Java method: Sign needs both, and the key algorithm written to
    // the Java field below is read from the certificate.
    status = CopyJavaBytes(env, certificate, der);
    if (status == PDF_OK)
        status = pKey->LoadCertificate(der.Data(), static_cast<int>(der.Size()));
    if (status == PDF_OK)
        status = pKey->Attach(env, self);
    if (status != PDF_OK)
        return status;
    CLocalRef cls(env, env->GetObjectClass(self));
    jfieldID field = cls.Get() ? env->GetFieldID(static_cast<jclass>(cls.Get()), "_keyAlgorithm", "I") : nullptr;
    if (!field) {
        // A failed field lookup leaves a Java exception pending; it is cleared because the failure
        // is reported as a status.
        env->ExceptionClear();
        return PDF_ERR_INVALID;
    }
    env->SetIntField(self, field, pKey->GetKeyAlgorithm());
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFPrivateKeyImpl_destroy(JNIEnv* env, jobject self)
{
    DestroyJavaPeer<CPdfPrivateKeyImpl>(env, self);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFPrivateKeyImpl_getCertificateNative(JNIEnv* env,
                                                                                                  jobject self)
{
    CPdfPrivateKeyImpl* pKey = GetHandle<CPdfPrivateKeyImpl>(env, self);
    // The handle refers to the key's own certificate and this function takes no reference for it.
    return pKey ? HandleToJava(pKey->GetCertificate()) : 0;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFPrivateKeyImpl_setHash(JNIEnv* env, jobject,
                                                                                    jbyteArray value,
                                                                                    jint digestAlgorithm,
                                                                                    jint encryptAlgorithm, jlong hash)
{
    CPdfHash* pHash = JavaResult<CPdfHash>(hash, PDF_JAVA_RESULT_HASH);
    if (!pHash || !value)
        return PDF_ERR_INVALID;
    // Both algorithms are written even if copying the bytes then fails. Sign copes with that,
    // since a value of size 0 does not pass its check.
    pHash->SetDigestAlgorithm(digestAlgorithm);
    pHash->SetEncryptAlgorithm(encryptAlgorithm);
    CPdfByteVector bytes;
    int status = CopyJavaBytes(env, value, bytes);
    return status == PDF_OK ? pHash->SetData(bytes.Data(), static_cast<int>(bytes.Size())) : status;
}

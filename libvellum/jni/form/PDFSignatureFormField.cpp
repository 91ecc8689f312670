#include "com_quiverdocs_pdf_form_PDFSignatureFormField.h"

#include "annotations/PdfSignatureFormField.h"
#include "core/PdfDocument.h"
#include "jni/DocumentHandleFile.h"
#include "jni/PdfCancellationSignalImpl.h"
#include "jni/PeerHandle.h"
#include "jni/SaveTarget.h"
#include "jni/form/FormPeers.h"
#include "jni/signatures/PdfPrivateKeyImpl.h"
#include "signatures/PdfSigningInfo.h"

namespace {

// The signed document goes to a new file beside the path, put in place only when signing
// succeeded: a failed signing leaves no output, and an existing file as it was. The path
// may not name the document's own file, which the signer reads while it writes.
int SignInto(CPdfSignatureFormField* pField, CPdfPrivateKey* pKey, CPdfSigningInfo* pInfo, const char* path,
             CPdfCancellationSignal* pCancel)
{
    CPdfDocument* pDocument = pField->GetDocument();
    const auto* pOwnFile = pDocument ? dynamic_cast<const CDocumentHandle::CFile*>(pDocument->GetFile()) : nullptr;
    if (!pOwnFile)
        return PDF_ERR_INVALID;
    CSaveTarget target;
    int status = target.Open(path, *pOwnFile);
    if (status == PDF_OK)
        status = pField->Sign(pKey, pInfo, target.File(), pCancel);
    return target.Finish(status);
}

} // namespace

// The signer would use a missing key or signing info, or a key's missing certificate.
JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_signNative(JNIEnv* env, jobject self,
                                                                                   jlong privateKey,
                                                                                   jlong signingInfo,
                                                                                   jstring outputPath, jlong cancel)
{
    auto sign = [&](CPdfSignatureFormField* pField) -> int {
        CPdfPrivateKeyImpl* pKey = HandleFromJava<CPdfPrivateKeyImpl>(privateKey);
        CPdfSigningInfo* pInfo = HandleFromJava<CPdfSigningInfo>(signingInfo);
        if (!pKey || !pInfo || !pKey->GetCertificate())
            return PDF_ERR_INVALID;
        CJavaStringUtf8 path(env, outputPath);
        if (path.Status() != PDF_OK)
            return path.Status();
        return SignInto(pField, pKey, pInfo, path.CStr(), HandleFromJava<CPdfCancellationSignalImpl>(cancel));
    };
    return FieldStatus<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, sign);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_isSigned(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jboolean>(JNI_FALSE),
                                              [](CPdfSignatureFormField* p) {
                                                  return static_cast<jboolean>(p->GetSignature() ? JNI_TRUE : JNI_FALSE);
                                              });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_hasSeed(JNIEnv* env, jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jboolean>(JNI_FALSE),
                                              [](CPdfSignatureFormField* p) {
                                                  return static_cast<jboolean>(p->GetSeed() ? JNI_TRUE : JNI_FALSE);
                                              });
}

// The full address: the Java PDFSignature peer takes its own reference.
JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_form_PDFSignatureFormField_getSignatureHandle(JNIEnv* env,
                                                                                           jobject self)
{
    return FieldValue<CPdfSignatureFormField>(env, self, PDF_FIELD_SIGNATURE, static_cast<jlong>(0),
                                              [](CPdfSignatureFormField* p) { return HandleToJava(p->GetSignature()); });
}

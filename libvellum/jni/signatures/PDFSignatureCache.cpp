#include "com_quiverdocs_pdf_signatures_PDFSignatureCache.h"

#include "core/PdfDocument.h"
#include "jni/DocumentHandle.h"
#include "jni/JniErrors.h"
#include "jni/signatures/SignatureJava.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"

// A peer holds one reference of a document's signature cache from init until destroy; it
// outlives the document only for reading. Signatures travel as plain longs.

namespace {

CPdfSignatureCache* Cache(JNIEnv* env, jobject self)
{
    return GetHandle<CPdfSignatureCache>(env, self);
}

// The signature of the long when it is one of the cache's (compared as an address only), else
// null: the cache's own search reads the signature it is given.
CPdfSignature* Member(const CPdfSignatureCache& cache, jlong signature)
{
    for (unsigned i = 0; i < cache.GetCount(); ++i) {
        if (HandleToJava(cache.GetAt(i)) == signature)
            return cache.GetAt(i);
    }
    return nullptr;
}

// The one after (or before) the given signature; the first (or last) for 0; 0 for a long that
// is not one of the cache's signatures, which may be gone by now.
jlong Neighbour(JNIEnv* env, jobject self, jlong signature, bool bNext)
{
    const CPdfSignatureCache* pCache = Cache(env, self);
    if (!pCache)
        return 0;
    CPdfSignature* pFrom = signature ? Member(*pCache, signature) : nullptr;
    if (signature && !pFrom)
        return 0;
    return HandleToJava(bNext ? pCache->FindNext(pFrom) : pCache->FindPrev(pFrom));
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureCache_init(JNIEnv* env, jobject self,
                                                                                jlong document)
{
    if (Cache(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(document);
    CPdfSignatureCache* pCache = pHandle ? pHandle->Document()->GetSignatureCache() : nullptr;
    if (!pCache || !SetHandle(env, self, pCache))
        return PDF_ERR_INVALID;
    pCache->Retain();
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureCache_destroy(JNIEnv* env, jobject self)
{
    DestroySharedPeer<CPdfSignatureCache>(env, self);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureCache_findNextNative(JNIEnv* env, jobject self,
                                                                                           jlong signature)
{
    return Neighbour(env, self, signature, true);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureCache_findPrevNative(JNIEnv* env, jobject self,
                                                                                           jlong signature)
{
    return Neighbour(env, self, signature, false);
}

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_signatures_PDFSignatureCache_findNative(JNIEnv* env, jobject self,
                                                                                       jbyteArray digest)
{
    const CPdfSignatureCache* pCache = Cache(env, self);
    if (!pCache || !digest)
        return 0;
    jsize nLength = env->GetArrayLength(digest);
    jbyte* pBytes = env->GetByteArrayElements(digest, nullptr);
    if (!pBytes) {
        ThrowPDFError(env, PDF_ERR_NO_MEMORY);
        return 0;
    }
    CPdfHash hash;
    int status = hash.SetData(pBytes, nLength);
    env->ReleaseByteArrayElements(digest, pBytes, JNI_ABORT);
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return 0;
    }
    return HandleToJava(pCache->FindByHash(hash));
}

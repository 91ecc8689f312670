/*
 * Builds the native handle behind a Java PDFDocument and carries the engine's lock requests to the
 * Java object. Create makes the handle, and AttachJavaObject must succeed before a lock request
 * can reach Java: it looks up the method IDs that the lock calls pass to m_java. The lock counts
 * are separate bookkeeping: they record owner and depth per kind, and no method here ties them to
 * Lock or Unlock.
 */
#include "jni/DocumentHandle.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "jni/DocumentHandleFile.h"
#include "jni/JniPeerInit.h"
#include "jni/PeerHandle.h"

#include <new>

int CDocumentHandle::Create(uint32_t nCacheBudget, CDocumentHandle** ppHandle)
{
    *ppHandle = nullptr;
    CDocumentHandle* pHandle = new (std::nothrow) CDocumentHandle(nCacheBudget);
    if (!pHandle)
        return PDF_ERR_NO_MEMORY;
    // The constructor cannot report a failed file allocation, so it is checked here.
    if (!pHandle->m_pFile) {
        pHandle->Release();
        return PDF_ERR_NO_MEMORY;
    }
    *ppHandle = pHandle;
    return PDF_OK;
}

CDocumentHandle::CDocumentHandle(uint32_t nCacheBudget)
    : m_pFile(new (std::nothrow) CFile), m_document(this, this, nCacheBudget)
{
}

CDocumentHandle::~CDocumentHandle()
{
    PdfTrace("~CDocumentHandle()");
    // The members go in reverse order: the document, then its file, then the Java reference.
    PdfTrace("[DONE]");
}

int CDocumentHandle::AttachJavaObject(JNIEnv* env, jobject document)
{
    int status = m_java.Attach(env, document);
    if (status != PDF_OK)
        return status;
    const SJavaMethod methods[] = {
        {&m_fontPath, "getSystemFontPath", "(Ljava/lang/String;Ljava/lang/String;III)Ljava/lang/String;"},
        {&m_cmapStream, "getSystemCMapStream", "(Ljava/lang/String;)Ljava/io/InputStream;"},
        {&m_cmykProfile, "getSystemCMYKProfile", "()[B"},
        {&m_updatePath, "getUpdatePath", "(Z)Ljava/lang/String;"},
        {&m_docId, "generateDocId", "()Ljava/lang/String;"},
        {&m_randomBytes, "generateRandomSequence", "(I)[B"},
        {&m_lock, "onLock", "(I)V"},
        {&m_unlock, "onUnlock", "(I)V"},
        {&m_tryLock, "onTryLock", "(I)I"},
        {&m_hasLock, "onHasLock", "(I)Z"},
        {&m_charSets, "getCharSetRepresentations", "(Ljava/lang/String;)Ljava/util/ArrayList;"},
    };
    // A missing method leaves its requests failing; the document still opens.
    for (const SJavaMethod& method : methods)
        *method.pId = CJavaCallback::FindMethod(env, document, method.name, method.signature);
    return PDF_OK;
}

// ---- the Java side's lock counts ----

CDocumentHandle::SLockCount* CDocumentHandle::FindLockCount(int nKind)
{
    return nKind == 0 || nKind == 1 ? &m_lockCounts[nKind] : nullptr;
}

// The first lock takes ownership and the same owner may nest; another owner gets PDF_ERR_BUSY
// until the count is back at 0.
int CDocumentHandle::IncrementLockCount(int nKind, int nOwner)
{
    SLockCount* pCount = FindLockCount(nKind);
    if (!pCount)
        return PDF_ERR_INVALID;
    if (pCount->nCount == 0)
        pCount->nOwner = nOwner;
    else if (pCount->nOwner != nOwner)
        return PDF_ERR_BUSY;
    ++pCount->nCount;
    return PDF_OK;
}

int CDocumentHandle::DecrementLockCount(int nKind, int nOwner)
{
    SLockCount* pCount = FindLockCount(nKind);
    if (!pCount || pCount->nCount == 0 || pCount->nOwner != nOwner)
        return PDF_ERR_INVALID;
    // Only the last release returns PDF_OK. With a count of 2 the first call leaves 1 and returns
    // PDF_ERR_BUSY, which here means still held, not failed.
    return --pCount->nCount == 0 ? PDF_OK : PDF_ERR_BUSY;
}

int CDocumentHandle::GetLockCount(int nKind, int nOwner) const
{
    if (nKind != 0 && nKind != 1)
        return 0;
    const SLockCount& count = m_lockCounts[nKind];
    return count.nOwner == nOwner ? count.nCount : 0;
}

// ---- the engine's lock, held on the Java side ----

int CDocumentHandle::Lock(int nKind)
{
    return m_java.CallVoid(m_lock, static_cast<jint>(nKind)) ? PDF_OK : PDF_ERR_INVALID;
}

int CDocumentHandle::Unlock(int nKind)
{
    return m_java.CallVoid(m_unlock, static_cast<jint>(nKind)) ? PDF_OK : PDF_ERR_INVALID;
}

int CDocumentHandle::TryLock(int nKind)
{
    // Java's integer is returned as the status unchanged; PDF_ERR_INVALID stands in when the call
    // fails.
    return m_java.CallInt(m_tryLock, PDF_ERR_INVALID, static_cast<jint>(nKind));
}

int CDocumentHandle::HasLock(int nKind)
{
    return m_java.CallBoolean(m_hasLock, JNI_FALSE, static_cast<jint>(nKind)) ? 1 : 0;
}

CPdfDocument* JavaDocumentOf(JNIEnv* env, jobject document)
{
    CDocumentHandle* pHandle = GetHandleOf<CDocumentHandle>(env, document, "com/quiverdocs/pdf/PDFDocument");
    // The result points into the handle, so it is valid only while the handle lives.
    return pHandle ? pHandle->Document() : nullptr;
}

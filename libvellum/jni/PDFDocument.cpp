/*
 * Implements the natives of the Java document by forwarding each call to the CDocumentHandle
 * stored in the Java object, which gives access to the document and its file. init or
 * initFromHandle stores that handle and destroy clears and releases it; closing keeps it, so the
 * same object can be opened again. Small helpers fetch the handle, turn Java text into UTF-8 or
 * find the pending update before the real work runs. Failures go back as a status in the return
 * value, or as a thrown PDFError with a neutral value where the result is an answer.
 */
#include "com_quiverdocs_pdf_PDFDocument.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfUpdate.h"
#include "filters/PdfSecurityHandler.h"
#include "jni/DocumentHandle.h"
#include "jni/DocumentHandleFile.h"
#include "jni/JniErrors.h"
#include "jni/JniStrings.h"
#include "jni/PdfCancellationSignalImpl.h"
#include "jni/PdfProgressListenerImpl.h"
#include "jni/PeerHandle.h"
#include "jni/SaveTarget.h"

#include <stdint.h>
#include <sys/stat.h>

#include <memory>
#include <new>

namespace {

typedef CDocumentHandle::CFile CFile;

CDocumentHandle* Handle(JNIEnv* env, jobject self)
{
    return GetHandle<CDocumentHandle>(env, self);
}

// The type named here must be the one whose pointer was put in the Java long; the conversion to
// the base class comes only after that.
CPdfCancellationSignal* CancelFromJava(jlong value)
{
    return HandleFromJava<CPdfCancellationSignalImpl>(value);
}

CPdfProgressListener* ProgressFromJava(jlong value)
{
    return HandleFromJava<CPdfProgressListenerImpl>(value);
}

// The cache budget is 32 bits: larger asks get all of it, negative ones none.
uint32_t CacheBudget(jlong nBudget)
{
    // Without this test a budget of -1 would be cast to 0xFFFFFFFF, the largest one.
    if (nBudget < 0)
        return 0;
    return nBudget > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(nBudget);
}

// The handle's pending update, or its failure (-999 without a handle).
int FindUpdate(JNIEnv* env, jobject self, CPdfUpdate** ppUpdate)
{
    *ppUpdate = nullptr;
    CDocumentHandle* pHandle = Handle(env, self);
    return pHandle ? pHandle->Document()->GetUpdate(ppUpdate) : PDF_ERR_INVALID;
}

// A status native of a document given a text (path or password) as UTF-8: -999 without a
// handle, or the text's failure.
template <typename F>
jint WithText(JNIEnv* env, jobject self, jstring text, F action)
{
    // The handle is looked up before the text is converted, so a missing handle is reported ahead
    // of a bad string.
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle)
        return PDF_ERR_INVALID;
    // The bytes live until the action returns and are then wiped, so an action must not keep the
    // pointer it is given.
    CJavaStringUtf8 utf8(env, text);
    if (utf8.Status() != PDF_OK)
        return utf8.Status();
    return action(pHandle, utf8.CStr());
}

// A status native of the pending update.
template <typename F>
jint UpdateCall(JNIEnv* env, jobject self, F action)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = FindUpdate(env, self, &pUpdate);
    // The action runs only when the update was found, so actions use the pointer without testing
    // it.
    return status == PDF_OK ? action(pUpdate) : status;
}

// A boolean answer of the update; failures are thrown.
jboolean UpdateQuestion(JNIEnv* env, jobject self, bool (CPdfUpdate::*question)() const)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = FindUpdate(env, self, &pUpdate);
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return JNI_FALSE;
    }
    // False with no exception pending is the update's own answer; false with one means that it was
    // not asked.
    return (pUpdate->*question)() ? JNI_TRUE : JNI_FALSE;
}

// A boolean answer of an open document; without a handle PDFError(-999).
template <typename F>
jboolean DocumentQuestion(JNIEnv* env, jobject self, F question)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return JNI_FALSE;
    }
    return question(pHandle->Document()) ? JNI_TRUE : JNI_FALSE;
}

// Opens the handle's file first and then the document on it, and a file that fails to open keeps
// the document call from running. The end offset is used only for reading; a new document ignores
// it.
int OpenDocument(CDocumentHandle* pHandle, const char* path, jboolean bCreate, jint nEndOffset)
{
    CFile* pFile = pHandle->File();
    if (bCreate) {
        int status = pFile->Open(path, CFile::kModeCreate);
        return status == PDF_OK ? pHandle->Document()->CreateNew(pFile) : status;
    }
    // The cast below would turn -1 into the largest 64-bit offset.
    if (nEndOffset < 0)
        return PDF_ERR_INVALID;
    int status = pFile->Open(path, CFile::kModeRead);
    return status == PDF_OK ? pHandle->Document()->Open(pFile, static_cast<uint64_t>(nEndOffset)) : status;
}

// A save of the document onto a path: through the document (the state counts as saved), or
// straight through the update (it does not).
int SaveToPath(CDocumentHandle* pHandle, const char* path, CPdfCancellationSignal* pCancel,
               CPdfProgressListener* pProgress, bool bRecord)
{
    CSaveTarget target;
    // The target is told of the document's own file as well as the path. When it does not open,
    // nothing has been written and Finish is not called.
    int status = target.Open(path, *pHandle->File());
    if (status != PDF_OK)
        return status;
    CPdfDocument* pDocument = pHandle->Document();
    if (bRecord) {
        status = pDocument->Save(target.File(), pCancel, pProgress);
    } else {
        // This way takes no progress listener: pProgress is used only for a recorded save.
        CPdfUpdate* pUpdate = nullptr;
        status = pDocument->GetUpdate(&pUpdate);
        if (status == PDF_OK)
            status = pUpdate->Save(target.File(), pCancel, nullptr);
    }
    // Finish is given the status whether the save worked or not, and its result is the one
    // returned.
    return target.Finish(status);
}

// A descriptor given by Java may hold a longer file: what the save did not overwrite is cut.
int CutAtWrittenEnd(CFile* pFile, int fd)
{
    struct stat st;
    uint64_t nEnd = 0;
    // Buffered bytes must reach the descriptor before its end is measured and cut.
    int status = pFile->Flush();
    if (status == PDF_OK)
        status = pFile->Tell(&nEnd);
    // Saving 300 bytes over a file of 1000 cuts the last 700. A pipe or socket has no length to
    // cut, so it is left alone and the save still counts as done.
    if (status == PDF_OK && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        status = pFile->Truncate(nEnd);
    return status;
}

}  // namespace

// ---- life ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_init(JNIEnv* env, jobject self, jstring path,
                                                                jboolean create, jlong cacheBudget, jint endOffset)
{
    // Storing a second handle over the first would lose the only pointer through which destroy can
    // release it.
    if (Handle(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pHandle = nullptr;
    int status = CDocumentHandle::Create(CacheBudget(cacheBudget), &pHandle);
    if (status != PDF_OK)
        return status;
    // A failure here is held back until the handle is stored, so that the Java object owns the
    // handle in that case too.
    status = pHandle->AttachJavaObject(env, self);
    if (!SetHandle(env, self, pHandle)) {
        // The Java object could not take the handle, so destroy will never see it and it is
        // released here.
        pHandle->Release();
        return PDF_ERR_INVALID;
    }
    // From here on destroy releases the handle, whatever the open gives.
    if (status != PDF_OK)
        return status;
    CJavaStringUtf8 utf8(env, path);
    if (utf8.Status() != PDF_OK)
        return utf8.Status();
    return OpenDocument(pHandle, utf8.CStr(), create, endOffset);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_initFromHandle(JNIEnv* env, jobject self, jlong handle)
{
    // The same rule as in init: an object that already has a handle keeps it.
    if (Handle(env, self))
        return PDF_ERR_BUSY;
    CDocumentHandle* pHandle = HandleFromJava<CDocumentHandle>(handle);
    if (!pHandle)
        return PDF_ERR_INVALID;
    if (!SetHandle(env, self, pHandle))
        return PDF_ERR_INVALID;
    // Two Java objects can now share one handle, and each destroy gives back one reference. Taking
    // it after the store means a failed store has nothing to undo.
    pHandle->Retain();
    return PDF_OK;
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFDocument_destroy(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle)
        return;
    // The field is cleared before the release, so a later native finds no handle instead of one
    // that may be gone.
    SetHandle<CDocumentHandle>(env, self, nullptr);
    pHandle->Release();
}

JNIEXPORT void JNICALL Java_com_quiverdocs_pdf_PDFDocument_closeNative(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle)
        return;
    // The document is closed while its file is still open. The handle stays in the Java object,
    // and reopenNative opens into the same file and document objects.
    pHandle->Document()->Close(false);
    pHandle->File()->Close();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_reopenNative(JNIEnv* env, jobject self, jstring path)
{
    return WithText(env, self, path, [](CDocumentHandle* pHandle, const char* utf8) {
        // Unlike reopenFromFile, this opens the document again on the file, with the end offset 0,
        // and takes no lock.
        int status = pHandle->File()->Open(utf8, CFile::kModeRead);
        return status == PDF_OK ? pHandle->Document()->Open(pHandle->File(), 0) : status;
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_reopenFromFile(JNIEnv* env, jobject self, jstring path)
{
    return WithText(env, self, path, [](CDocumentHandle* pHandle, const char* utf8) {
        // The new file is opened first: a path that does not open leaves the document as it was.
        CFile opened;
        int status = opened.Open(utf8, CFile::kModeRead);
        if (status != PDF_OK)
            return status;
        // Until the lock is held the handle's own file is untouched, so a refused lock also leaves
        // the document as it was.
        status = pHandle->Lock(0);
        if (status != PDF_OK)
            return status;
        pHandle->File()->Close();
        // Only the file under the document is exchanged; the document itself is not opened again.
        status = pHandle->File()->TakeOver(&opened);
        // The unlock runs even when the takeover failed, so no return leaves the lock held. The
        // takeover's failure is then reported ahead of the unlock's.
        int nUnlock = pHandle->Unlock(0);
        return status != PDF_OK ? status : nUnlock;
    });
}

// ---- pages, passwords, paths ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_loadPageCount(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    return pHandle ? pHandle->Document()->InitPageCount() : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_pageCount(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    // Without a handle the result is -999 in place of a count, and nothing is thrown.
    return pHandle ? pHandle->Document()->GetPageCount() : PDF_ERR_INVALID;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_requiresPassword(JNIEnv* env, jobject self)
{
    return DocumentQuestion(env, self, [](CPdfDocument* pDocument) { return pDocument->RequiresPassword(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_setPassword(JNIEnv* env, jobject self, jstring password)
{
    return WithText(env, self, password, [](CDocumentHandle* pHandle, const char* utf8) {
        return pHandle->Document()->SetPassword(utf8);
    });
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_PDFDocument_getPassword(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return nullptr;
    }
    CPdfDocument* pDocument = pHandle->Document();
    CPdfUpdate* pUpdate = pDocument->FindUpdate();
    // A security handler chosen for the output takes precedence over the document's own password,
    // so after such a change Java reads the new one. Without an update or an output handler the
    // document's password is given.
    CPdfSecurityHandler* pOutput = pUpdate ? pUpdate->GetOutputSecurityHandler() : nullptr;
    return NewJavaStringFromUtf8(env, pOutput ? pOutput->GetPassword() : pDocument->GetPassword());
}

JNIEXPORT jstring JNICALL Java_com_quiverdocs_pdf_PDFDocument_getFilePath(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return nullptr;
    }
    // Paths enter as real UTF-8, so they go back the same way; NewJavaStringUTF would split a
    // four-byte character into four units.
    return NewJavaStringFromUtf8(env, pHandle->File()->GetPath());
}

// ---- saving ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_saveToPath(JNIEnv* env, jobject self, jstring path,
                                                                      jlong cancel, jlong progress)
{
    return WithText(env, self, path, [cancel, progress](CDocumentHandle* pHandle, const char* utf8) {
        // The two longs are turned into pointers only here, after the handle and the path have
        // been accepted.
        return SaveToPath(pHandle, utf8, CancelFromJava(cancel), ProgressFromJava(progress), true);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_saveTempNative(JNIEnv* env, jobject self, jstring path,
                                                                          jlong cancel)
{
    return WithText(env, self, path, [cancel](CDocumentHandle* pHandle, const char* utf8) {
        // Going straight through the update means the document still counts as modified after a
        // temporary save.
        return SaveToPath(pHandle, utf8, CancelFromJava(cancel), nullptr, false);
    });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_saveToFileDescriptor(JNIEnv* env, jobject self, jint fd,
                                                                                jlong cancel, jlong progress)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle)
        return PDF_ERR_INVALID;
    CFile target;
    int status = target.OpenFd(fd, CFile::kModeWriteFd);
    if (status != PDF_OK)
        return status;
    // The save writes directly to the descriptor, with no CSaveTarget between, so whatever was
    // written before a failure stays there.
    status = pHandle->Document()->Save(&target, CancelFromJava(cancel), ProgressFromJava(progress));
    // A failed save has no meaningful end, so the file is cut only after success.
    if (status == PDF_OK)
        status = CutAtWrittenEnd(&target, fd);
    // Closing comes after a failed save too. Its own failure is reported only when the steps
    // before it succeeded, so the first error wins.
    int nClose = target.Close();
    return status != PDF_OK ? status : nClose;
}

// ---- state ----

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_isModified(JNIEnv* env, jobject self)
{
    return DocumentQuestion(env, self, [](CPdfDocument* pDocument) { return pDocument->IsModified(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_isReadOnly(JNIEnv* env, jobject self)
{
    CPdfUpdate* pUpdate = nullptr;
    // The handle is tested on its own because its absence is an error, while an update that cannot
    // be had is an answer: read-only.
    if (!Handle(env, self)) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return JNI_FALSE;
    }
    // The order matters: pUpdate is asked for its cache file only after FindUpdate has set it.
    return FindUpdate(env, self, &pUpdate) != PDF_OK || !pUpdate->HasCacheFile() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_hasSignatures(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return JNI_FALSE;
    }
    // A document never examined would count as signed.
    CPdfDocument* pDocument = pHandle->Document();
    // State 0 stands for not examined yet, so the signatures are loaded on the first question
    // only; a state already known is used as it is.
    int status = pDocument->GetSignatureState() == 0 ? pDocument->LoadSignatureState() : PDF_OK;
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return JNI_FALSE;
    }
    // State 1 alone means unsigned; any other value, 2 for example, answers true.
    return pDocument->GetSignatureState() != 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_isCertifyAllowed(JNIEnv* env, jobject self)
{
    return DocumentQuestion(env, self, [](CPdfDocument* pDocument) { return pDocument->IsCertifyAllowed(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_getSignaturesStatusNative(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        // The zero is only a filler behind the pending exception and not a signature status.
        return 0;
    }
    return pHandle->Document()->GetSignaturesStatus();
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_verifyAllSignaturesNative(JNIEnv* env, jobject self,
                                                                                     jboolean reset, jlong cancel,
                                                                                     jlong progress)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle)
        return PDF_ERR_INVALID;
    // The document takes the progress listener before the cancellation signal, the reverse of this
    // native's parameters and of Save.
    return pHandle->Document()->VerifyAllSignatures(reset != JNI_FALSE, ProgressFromJava(progress),
                                                    CancelFromJava(cancel));
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_isPermissionGrantedNative(JNIEnv* env, jobject self,
                                                                                         jlong mask)
{
    // One shared bit is enough: mask 6 against permissions 4 gives true, and mask 0 is never
    // granted. A caller that needs several permissions together must ask for them one at a time.
    uint64_t nMask = static_cast<uint64_t>(mask);
    return DocumentQuestion(env, self,
                            [nMask](CPdfDocument* pDocument) { return (nMask & pDocument->GetPermissions()) != 0; });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_requiresFullAccessNative(JNIEnv* env, jobject self,
                                                                                        jlong mask)
{
    // The same one-bit test as for granted permissions, made against the set that needs full
    // access.
    uint64_t nMask = static_cast<uint64_t>(mask);
    return DocumentQuestion(
        env, self, [nMask](CPdfDocument* pDocument) { return (nMask & pDocument->GetFullAccessPermissions()) != 0; });
}

// ---- security ----

JNIEXPORT jobject JNICALL Java_com_quiverdocs_pdf_PDFDocument_getSecurityHandler(JNIEnv* env, jobject self)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        ThrowPDFError(env, PDF_ERR_INVALID);
        return nullptr;
    }
    CPdfSecurityHandler* pSecurity = pHandle->Document()->GetSecurityHandler();
    // A document without a security handler gives null and no exception, so Java can tell it from
    // a missing handle.
    if (!pSecurity)
        return nullptr;
    const char* className = nullptr;
    if (pSecurity->GetHandlerType() == CPdfSecurityHandler::kPlain)
        className = "com/quiverdocs/pdf/security/PDFSecurityHandler";
    else if (pSecurity->GetHandlerType() == CPdfSecurityHandler::kStandard)
        className = "com/quiverdocs/pdf/security/PDFStandardSecurityHandler";
    // Each lookup runs only when the one before it succeeded, so the single test of init below
    // covers an unknown handler type, a missing class and a missing constructor.
    jclass cls = className ? env->FindClass(className) : nullptr;
    jmethodID init = cls ? env->GetMethodID(cls, "<init>", "(J)V") : nullptr;
    if (!init) {
        // Clearing is allowed with nothing pending, as when the handler type had no class name.
        env->ExceptionClear();
        if (cls)
            env->DeleteLocalRef(cls);
        return nullptr;
    }
    // The pointer travels to the Java constructor as a long, and no reference is added here. A
    // constructor that throws gives null with its exception left pending.
    jobject handler = env->NewObject(cls, init, HandleToJava(pSecurity));
    env->DeleteLocalRef(cls);
    return handler;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_setOutputSecurityHandlerNative(JNIEnv* env, jobject self,
                                                                                          jlong handler)
{
    CPdfSecurityHandler* pHandler = HandleFromJava<CPdfSecurityHandler>(handler);
    return UpdateCall(env, self, [pHandler](CPdfUpdate* pUpdate) {
        // The null handler is refused inside the action, so a failure to find the update is
        // reported first.
        return pHandler ? pUpdate->SetOutputSecurityHandler(pHandler) : PDF_ERR_INVALID;
    });
}

// ---- edit states ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_pushStateNative(JNIEnv* env, jobject self)
{
    return UpdateCall(env, self, [](CPdfUpdate* pUpdate) { return pUpdate->PushState(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_popStateNative(JNIEnv* env, jobject self, jboolean commit)
{
    return UpdateCall(env, self, [commit](CPdfUpdate* pUpdate) { return pUpdate->PopState(commit == JNI_TRUE); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_undoNative(JNIEnv* env, jobject self)
{
    return UpdateCall(env, self, [](CPdfUpdate* pUpdate) { return pUpdate->Undo(); });
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_redoNative(JNIEnv* env, jobject self)
{
    return UpdateCall(env, self, [](CPdfUpdate* pUpdate) { return pUpdate->Redo(); });
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_canUndoNative(JNIEnv* env, jobject self)
{
    // A document without an update throws here, so a plain false means that there is nothing to
    // undo.
    return UpdateQuestion(env, self, &CPdfUpdate::CanUndo);
}

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFDocument_canRedoNative(JNIEnv* env, jobject self)
{
    return UpdateQuestion(env, self, &CPdfUpdate::CanRedo);
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_restoreLastStableStateNative(JNIEnv* env, jobject self)
{
    return UpdateCall(env, self, [](CPdfUpdate* pUpdate) { return pUpdate->RestoreLastStableState(); });
}

// ---- the Java side's lock counts ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_incrementLockCount(JNIEnv* env, jobject self, jint kind,
                                                                              jint owner)
{
    CDocumentHandle* pHandle = Handle(env, self);
    return pHandle ? pHandle->IncrementLockCount(kind, owner) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_decrementLockCount(JNIEnv* env, jobject self, jint kind,
                                                                              jint owner)
{
    CDocumentHandle* pHandle = Handle(env, self);
    return pHandle ? pHandle->DecrementLockCount(kind, owner) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_getLockCount(JNIEnv* env, jobject self, jint kind, jint owner)
{
    CDocumentHandle* pHandle = Handle(env, self);
    if (!pHandle) {
        // The two natives above return -999 in this case; here the result is a count, so the
        // failure is thrown.
        ThrowPDFError(env, PDF_ERR_INVALID);
        return 0;
    }
    return pHandle->GetLockCount(kind, owner);
}

// ---- page tree ----

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_insertPageNative(JNIEnv* env, jobject self, jint index,
                                                                            jfloat llx, jfloat lly, jfloat urx,
                                                                            jfloat ury)
{
    CDocumentHandle* pHandle = Handle(env, self);
    // The index and the corners are passed on as given, neither checked nor sorted here.
    return pHandle ? pHandle->Document()->InsertPage(index, llx, lly, urx, ury, 1.0f) : PDF_ERR_INVALID;
}

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_PDFDocument_removePagesNative(JNIEnv* env, jobject self, jint first,
                                                                             jint count)
{
    CDocumentHandle* pHandle = Handle(env, self);
    return pHandle ? pHandle->Document()->RemovePages(first, count) : PDF_ERR_INVALID;
}

// ---- private data ----

JNIEXPORT jlong JNICALL Java_com_quiverdocs_pdf_PDFDocument_getPrivateDataNative(JNIEnv* env, jobject self)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = FindUpdate(env, self, &pUpdate);
    // Missing private data is made a failure, so Java gets an exception and never a zero that
    // looks like a valid handle.
    if (status == PDF_OK && !pUpdate->GetPrivateData())
        status = PDF_ERR_INVALID;
    if (status != PDF_OK) {
        ThrowPDFError(env, status);
        return 0;
    }
    // The long is the bare pointer and no reference is taken for it here.
    return HandleToJava(pUpdate->GetPrivateData());
}

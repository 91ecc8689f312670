// Saving: an incremental section after a copy of the opened file (or appended to it in place,
// after signing), or the whole document rewritten from its catalog.

#include "core/PdfUpdate.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfIndirectObjectCopy.h"
#include "core/PdfObject.h"
#include "core/PdfObjectStreamBuilder.h"
#include "core/PdfProgressListener.h"
#include "core/PdfTrace.h"
#include "core/PdfWriter.h"
#include "core/PdfWrittenObjectSet.h"
#include "filters/PdfSecurityHandler.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kChunkSize = 1000;
const size_t kReadAhead = 64 * kChunkSize;
// Granted only with full access (after owner authentication of an encrypted document).
const uint64_t kFullAccessPermission = 0x80000000u;

bool Cancelled(CPdfCancellationSignal* pCancel)
{
    return pCancel && pCancel->IsCancelled();
}

// One step further, never past the maximum: a step the maximum did not foresee (the catalog's
// new version) does not overshoot it.
void AdvanceProgress(CPdfProgressListener* pProgress)
{
    if (!pProgress)
        return;
    uint32_t nProgress = pProgress->GetProgress();
    if (nProgress < pProgress->GetProgressMax())
        pProgress->SetProgress(nProgress + 1);
}

// Copies nLength bytes from nStart of one file to the position of another in chunks of at most
// 1,000 bytes, asking the signal before each and setting the progress to the chunks done. The
// source is read ahead in larger blocks, so that a file without a buffer of its own is not read
// a thousand bytes at a time.
int CopyBytes(CPdfFile* pFrom, uint64_t nStart, uint64_t nLength, CPdfFile* pTo, CPdfCancellationSignal* pCancel,
              CPdfProgressListener* pProgress)
{
    size_t nBlock = nLength < kReadAhead ? static_cast<size_t>(nLength) : kReadAhead;
    unsigned char* pBuffer = static_cast<unsigned char*>(malloc(nBlock ? nBlock : 1));
    if (!pBuffer)
        return PDF_ERR_NO_MEMORY;
    uint32_t nChunks = 0;
    int status = pFrom->Seek(nStart);
    while (status == PDF_OK && nLength > 0) {
        size_t nWant = nLength < nBlock ? static_cast<size_t>(nLength) : nBlock;
        size_t nCount = 0;
        status = pFrom->Read(pBuffer, nWant, &nCount);
        if (status == PDF_OK && nCount != nWant)
            status = PDF_ERR_NOT_FOUND;
        for (size_t nDone = 0; status == PDF_OK && nDone < nWant; nDone += kChunkSize) {
            if (Cancelled(pCancel)) {
                status = PDF_ERR_CANCELLED;
                break;
            }
            size_t nChunk = nWant - nDone < kChunkSize ? nWant - nDone : kChunkSize;
            status = pTo->Write(pBuffer + nDone, nChunk);
            if (status == PDF_OK && pProgress)
                pProgress->SetProgress(++nChunks);
        }
        nLength -= nWant;
    }
    free(pBuffer);
    return status;
}

uint32_t ProgressSteps(uint64_t nSteps)
{
    return nSteps > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(nSteps);
}

bool GetReference(const CPdfDictionary* pDictionary, const char* pKey, SPdfObjectRef* pRef)
{
    int n = 0, g = 0;
    if (!pDictionary || pDictionary->GetReference(pKey, &n, &g) != PDF_OK || n <= 0 || g < 0)
        return false;
    pRef->nNumber = static_cast<uint32_t>(n);
    pRef->nGeneration = static_cast<uint32_t>(g);
    return true;
}

// An object still to be copied, with the mode its referrer gives it.
struct SPendingObject {
    uint32_t nNumber;
    uint32_t nGeneration;
    int nMode;
};

typedef CPdfVector<SPendingObject, 1024> PendingStack;

// The mode of a value inside a container of the given mode: under the catalog's /Metadata 1,
// elsewhere under the catalog 2; inside metadata everything stays 1, everything else 2.
int ChildMode(int nMode, const char* pKey)
{
    if (nMode == CPdfIndirectObjectCopy::kModeCatalog)
        return pKey && strcmp(pKey, "Metadata") == 0 ? CPdfIndirectObjectCopy::kModeMetadata
                                                      : CPdfIndirectObjectCopy::kModeOther;
    return nMode == CPdfIndirectObjectCopy::kModeMetadata ? CPdfIndirectObjectCopy::kModeMetadata
                                                          : CPdfIndirectObjectCopy::kModeOther;
}

// Pushes the references inside a value so that they come off the stack in the value's order
// (dictionary keys in key order, array elements in order): the copy then walks the objects
// depth first, as a recursion would, without using the call stack for nesting depth.
int PushReferences(const CPdfObject* pValue, int nMode, bool bSkipLength, PendingStack* pPending)
{
    struct SLevel {
        const CPdfObject* pValue;
        int nMode;
    };
    CPdfVector<SLevel, 16> values;
    CPdfVector<SPendingObject, 16> found;
    int status = values.Append(SLevel{pValue, nMode});
    bool bTop = true;
    // Values are visited in order with their own stack, their references collected in order.
    while (status == PDF_OK && values.Size() > 0) {
        SLevel level = values[values.Size() - 1];
        values.SetSize(values.Size() - 1);
        const CPdfObject* p = level.pValue;
        if (!p)
            continue;
        if (p->GetType() == PDF_TYPE_REFERENCE) {
            int n = 0, g = 0;
            static_cast<const CPdfSimpleObject*>(p)->GetReference(&n, &g);
            if (n > 0 && g >= 0)
                status = found.Append(SPendingObject{static_cast<uint32_t>(n), static_cast<uint32_t>(g), level.nMode});
        } else if (p->GetType() == PDF_TYPE_DICTIONARY) {
            // Reversed onto the value stack, so that the first key is visited first.
            CPdfVector<SLevel, 16> children;
            const CPdfDictionary* pDictionary = static_cast<const CPdfDictionary*>(p);
            for (CPdfDictionary::Entry* e = pDictionary->First(); e && status == PDF_OK; e = CPdfDictionary::Next(e)) {
                if (bTop && bSkipLength && strcmp(e->key, "Length") == 0)
                    continue;
                status = children.Append(SLevel{e->value, ChildMode(level.nMode, e->key)});
            }
            for (unsigned i = children.Size(); i > 0 && status == PDF_OK; --i)
                status = values.Append(children[i - 1]);
        } else if (p->GetType() == PDF_TYPE_ARRAY) {
            CPdfVector<SLevel, 16> children;
            const CPdfArray* pArray = static_cast<const CPdfArray*>(p);
            for (CPdfArray::Node* node = pArray->Head(); node && status == PDF_OK; node = node->next)
                status = children.Append(SLevel{node->value, ChildMode(level.nMode, nullptr)});
            for (unsigned i = children.Size(); i > 0 && status == PDF_OK; --i)
                status = values.Append(children[i - 1]);
        }
        bTop = false;
    }
    for (unsigned i = found.Size(); i > 0 && status == PDF_OK; --i)
        status = pPending->Append(found[i - 1]);
    return status == PDF_OK ? PDF_OK : PDF_ERR_NO_MEMORY;
}

// Writes the builder's objects as one object stream and records it.
int FlushBuilder(CPdfObjectStreamBuilder* pBuilder, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                 CPdfWrittenObjectSet* pWritten)
{
    uint64_t nOffset = 0;
    int status = pBuilder->Flush(pTarget, pSecurity, &nOffset);
    if (status == PDF_OK)
        status = pWritten->AddAtOffset(pBuilder->GetStreamNumber(), 0, nOffset);
    return status;
}

// A failure of reading the object's own bytes, as opposed to memory, a password, writing or
// cancelling.
bool IsUnreadable(int status)
{
    return status == PDF_ERR_INVALID || status == PDF_ERR_FORMAT || status == PDF_ERR_WRONG_TYPE;
}

// The object as null, in place of whatever part of it a failed copy wrote.
int WriteNull(CPdfFile* pTarget, const SPendingObject& object, uint64_t nPosition)
{
    int status = pTarget->Seek(nPosition);
    uint64_t nSize = 0;
    // A file that cannot be cut has what follows written over the rest.
    if (status == PDF_OK && pTarget->GetSize(&nSize) == PDF_OK && nSize > nPosition) {
        int nCut = pTarget->Truncate(nPosition);
        status = nCut == PDF_ERR_UNSUPPORTED ? PDF_OK : nCut;
    }
    if (status == PDF_OK)
        status = CPdfWriter::BeginObject(pTarget, object.nNumber, object.nGeneration);
    if (status == PDF_OK)
        status = pTarget->Write("null", 4);
    return status == PDF_OK ? CPdfWriter::EndObject(pTarget) : status;
}

// Copies one object unless the set has it, and pushes what it refers to when there is a
// pending stack. A missing object is skipped. The builder that passes 200 objects is written
// and replaced by the next one.
int CopyOne(CPdfDocument* pDocument, const SPendingObject& object, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
            CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, CPdfCancellationSignal* pCancel,
            CPdfProgressListener* pProgress, PendingStack* pPending)
{
    if (Cancelled(pCancel))
        return PDF_ERR_CANCELLED;
    if (pWritten->Contains(object.nNumber, object.nGeneration))
        return PDF_OK;
    if (object.nNumber > 0x7FFFFFFFu || object.nGeneration > 0x7FFFFFFFu)
        return PDF_OK;
    uint64_t nPosition = 0;
    int status = pTarget->Tell(&nPosition);
    if (status != PDF_OK)
        return status;
    // Metadata stays in the clear when the output's handler leaves it so.
    CPdfSecurityHandler* pObjectSecurity = pSecurity;
    if (object.nMode == CPdfIndirectObjectCopy::kModeMetadata && pSecurity && !pSecurity->GetEncryptMetadata())
        pObjectSecurity = nullptr;
    CPdfObjectStreamBuilder* pBuilder = *ppBuilder;
    CPdfIndirectObjectCopy copy(pDocument, pTarget, pBuilder, pObjectSecurity, object.nMode);
    copy.SetStartPosition(nPosition);
    status = pDocument->LoadObject(static_cast<int>(object.nNumber), static_cast<int>(object.nGeneration), &copy);
    // A signature dictionary of an encrypted document is copied with its strings as stored:
    // its /Contents is in the clear, and decrypting it changes it or fails. Only a failure of
    // reading can be one; one of writing stands.
    bool bMaybeSignature = pDocument->GetEncryptDictionary() && status != PDF_OK && status != PDF_ERR_NOT_FOUND &&
                           status != PDF_ERR_CANCELLED && status != PDF_ERR_WRITE && status != PDF_ERR_NO_SPACE &&
                           status != PDF_ERR_NO_MEMORY;
    if (copy.NeedsRawStrings() || bMaybeSignature) {
        copy.SetNoDecryption(true);
        copy.SetSignatureOnly(true);
        int nRaw = pDocument->LoadObject(static_cast<int>(object.nNumber), static_cast<int>(object.nGeneration), &copy);
        // Not a signature after all: the first failure stands.
        status = nRaw == PDF_OK || !bMaybeSignature ? nRaw : status;
    }
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    // One damaged object of the file must not block every save of the document: it goes out as
    // null. An edit that cannot be read back is not the file's damage, and fails the save.
    CPdfUpdate* pUpdate = pDocument->FindUpdate();
    if (IsUnreadable(status) && !(pUpdate && pUpdate->HasObject(object.nNumber, object.nGeneration))) {
        PdfTrace("WARNING: PdfUpdate: object %u %u cannot be read (%d), written as null\n", object.nNumber,
                 object.nGeneration, status);
        status = WriteNull(pTarget, object, nPosition);
        if (status == PDF_OK)
            status = pWritten->AddAtOffset(object.nNumber, object.nGeneration, nPosition + kPdfObjectFrameLead);
        if (status == PDF_OK)
            AdvanceProgress(pProgress);
        return status;
    }
    if (status != PDF_OK)
        return status;
    if (copy.IsInObjectStream())
        status = pWritten->AddInObjectStream(object.nNumber, copy.GetObjectStreamNumber(), copy.GetObjectStreamIndex());
    else
        status = pWritten->AddAtOffset(object.nNumber, object.nGeneration, nPosition + kPdfObjectFrameLead);
    if (status == PDF_OK && pBuilder && pBuilder->Count() > CPdfObjectStreamBuilder::kMaxObjects) {
        status = FlushBuilder(pBuilder, pTarget, pSecurity, pWritten);
        uint32_t nNext = pBuilder->GetStreamNumber() + 1;
        delete pBuilder;
        *ppBuilder = new (std::nothrow) CPdfObjectStreamBuilder(nNext);
        if (status == PDF_OK && !*ppBuilder)
            status = PDF_ERR_NO_MEMORY;
    }
    if (status != PDF_OK)
        return status;
    AdvanceProgress(pProgress);
    return pPending ? PushReferences(copy.GetObject(), object.nMode, copy.IsStream(), pPending) : PDF_OK;
}

// Copies the pending objects and everything they refer to, depth first.
int CopyPending(CPdfDocument* pDocument, PendingStack* pPending, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, CPdfCancellationSignal* pCancel,
                CPdfProgressListener* pProgress)
{
    int status = PDF_OK;
    while (status == PDF_OK && pPending->Size() > 0) {
        SPendingObject object = (*pPending)[pPending->Size() - 1];
        pPending->SetSize(pPending->Size() - 1);
        status = CopyOne(pDocument, object, pTarget, pSecurity, pWritten, ppBuilder, pCancel, pProgress, pPending);
    }
    return status;
}

// The handler that writes the document's own encryption again, or null when it has none.
CPdfSecurityHandler* EncryptingHandler(CPdfDocument* pDocument)
{
    CPdfSecurityHandler* pHandler = pDocument->GetSecurityHandler();
    return pHandler && pDocument->GetEncryptDictionary() && pHandler->IsEncrypted() ? pHandler : nullptr;
}

}  // namespace

int CPdfUpdate::BeginSave()
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    if (m_pDocument->HasLock())
        return PDF_ERR_BUSY;
    return m_pDocument->LockWriter();
}

void CPdfUpdate::EndSave()
{
    m_pDocument->UnlockWriter();
}

int CPdfUpdate::TakeSavedSnapshot()
{
    if (m_pSavedSnapshot)
        m_pSavedSnapshot->Release();
    m_pSavedSnapshot = nullptr;
    CPdfUpdate* pSnapshot = new (std::nothrow) CPdfUpdate(nullptr);
    if (!pSnapshot)
        return PDF_ERR_NO_MEMORY;
    if (pSnapshot->ApplyState(this) != PDF_OK) {
        pSnapshot->Release();
        return PDF_ERR_NO_MEMORY;
    }
    m_pSavedSnapshot = pSnapshot;
    return PDF_OK;
}

int CPdfUpdate::Save(CPdfFile* pTarget, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    if (!pTarget)
        return PDF_ERR_INVALID;
    int status = BeginSave();
    if (status != PDF_OK)
        return status;
    status = TakeSavedSnapshot();
    if (status == PDF_OK && !m_pOutputSecurity && IsOutputSecurityLost()) {
        // Saving without the encryption that was asked for would hand out the document in
        // the clear.
        PdfTrace("PdfUpdate: Security handler for saving lost on reopening, save refused\n");
        status = PDF_ERR_ACCESS_DENIED;
    } else if (status == PDF_OK && (m_pDocument->IsRepaired() || m_pOutputSecurity)) {
        // A repaired encrypted document is written with its own encryption again.
        CPdfSecurityHandler* pSecurity = m_pOutputSecurity ? m_pOutputSecurity : EncryptingHandler(m_pDocument);
        status = WriteFullRewrite(pTarget, pSecurity, pCancel, pProgress);
    } else if (status == PDF_OK) {
        CPdfFile* pSource = nullptr;
        if (m_pDocument->GetTrailer())
            status = m_pDocument->GetFile() ? m_pDocument->GetFile()->Clone(&pSource) : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = WriteIncremental(pSource, pTarget, false, pCancel, pProgress);
        if (pSource)
            pSource->Release();
    }
    EndSave();
    return status;
}

int CPdfUpdate::SaveForSigning()
{
    int status = BeginSave();
    if (status != PDF_OK)
        return status;
    status = TakeSavedSnapshot();
    CPdfFile* pFile = m_pDocument->GetFile();
    if (status == PDF_OK && !pFile)
        status = PDF_ERR_INVALID;
    CPdfFile* pTarget = nullptr;
    CPdfFile* pSource = nullptr;
    if (status == PDF_OK)
        status = pFile->Clone(&pTarget);
    if (status == PDF_OK)
        status = pFile->Clone(&pSource);
    uint64_t nOldSize = 0;
    if (status == PDF_OK)
        status = pTarget->GetSize(&nOldSize);
    if (status == PDF_OK) {
        m_nWrittenSize = 0;
        status = WriteIncremental(pSource, pTarget, true, nullptr, nullptr);
        // The section is part of the document's file now: the next save copies it and links
        // to it, and never reuses its numbers.
        uint64_t nNewSize = 0;
        if (status == PDF_OK)
            status = pTarget->GetSize(&nNewSize);
        if (status == PDF_OK) {
            pFile->SetEndLimit(nNewSize);
            MarkNumbersUsed(m_nWrittenSize);
        }
        // The document's own file must not keep half a section.
        if (status != PDF_OK && pTarget->Truncate(nOldSize) != PDF_OK)
            PdfTrace("WARNING: PdfUpdate: Could not cut the file back to %llu bytes\n",
                     static_cast<unsigned long long>(nOldSize));
    }
    if (pSource)
        pSource->Release();
    if (pTarget)
        pTarget->Release();
    EndSave();
    return status;
}

int CPdfUpdate::WriteIncremental(CPdfFile* pSource, CPdfFile* pTarget, bool bAppend, CPdfCancellationSignal* pCancel,
                                 CPdfProgressListener* pProgress)
{
    uint32_t nRootNumber = 0, nRootGeneration = 0;
    SPdfObjectRef trailerRoot = {0, 0};
    CPdfDictionary* pTrailer = m_pDocument ? m_pDocument->GetTrailer() : nullptr;
    GetRoot(&nRootNumber, &nRootGeneration);
    bool bRootChanged = !GetReference(pTrailer, "Root", &trailerRoot) || trailerRoot.nNumber != nRootNumber ||
                        trailerRoot.nGeneration != nRootGeneration;
    bool bChanged = m_pCacheFile && (m_changes.Count() > 0 || bRootChanged);
    uint32_t nSteps = bChanged && m_changes.Count() > 0 ? m_changes.Count() : 1;

    int status = PDF_OK;
    if (bAppend) {
        if (pProgress)
            pProgress->SetProgressMax(nSteps);
        status = pTarget->SeekToEnd();
    } else if (pSource) {
        uint64_t nCopy = pSource->GetEndLimit();
        if (nCopy == 0)
            status = pSource->GetSize(&nCopy);
        if (status == PDF_OK && pProgress)
            pProgress->SetProgressMax(ProgressSteps(nSteps + (nCopy + kChunkSize - 1) / kChunkSize));
        if (status == PDF_OK)
            status = CopyBytes(pSource, 0, nCopy, pTarget, pCancel, pProgress);
    } else {
        if (pProgress)
            pProgress->SetProgressMax(nSteps);
        status = WriteHeader(pTarget, m_outputVersion.ToString());
    }
    if (status != PDF_OK || !bChanged)
        return status == PDF_OK ? pTarget->Flush() : status;

    status = UpdateCatalogVersion();
    uint64_t nPrevious = 0;
    bool bClassic = false;
    if (status == PDF_OK && pSource) {
        status = pSource->FindStartXRef(pSource->GetEndLimit());
        nPrevious = pSource->GetXRefPosition() - pSource->GetHeaderOffset();
        bClassic = pSource->IsClassicXRef();
    }
    CPdfFile* pCache = nullptr;
    if (status == PDF_OK)
        status = m_pCacheFile->Clone(&pCache);
    CPdfObjectStreamBuilder* pBuilder = nullptr;
    if (status == PDF_OK && !bClassic) {
        pBuilder = new (std::nothrow) CPdfObjectStreamBuilder(m_nNextObjectNumber);
        if (!pBuilder)
            status = PDF_ERR_NO_MEMORY;
    }
    CPdfSecurityHandler* pSecurity = m_pDocument->GetSecurityHandler();
    // The section goes after a copy of the source with whatever precedes its header.
    CPdfWrittenObjectSet written(pSource ? pSource->GetHeaderOffset() : 0);
    for (unsigned i = 0; status == PDF_OK && i < m_changes.Count(); ++i) {
        if (Cancelled(pCancel)) {
            status = PDF_ERR_CANCELLED;
            break;
        }
        const SPdfChangeEntry entry = m_changes.At(i);
        if (bClassic) {
            // The cache holds the object exactly as the section needs it.
            uint64_t nPosition = 0;
            status = pTarget->Tell(&nPosition);
            if (status == PDF_OK)
                status = written.AddAtOffset(entry.nNumber, entry.nGeneration, nPosition + kPdfObjectFrameLead);
            if (status == PDF_OK)
                status = CopyBytes(pCache, entry.nOffset, entry.nLength, pTarget, nullptr, nullptr);
        } else {
            bool bCatalog = entry.nNumber == nRootNumber && entry.nGeneration == nRootGeneration;
            status = CopyObject(entry.nNumber, entry.nGeneration, pTarget, pSecurity, &written, &pBuilder,
                                bCatalog ? CPdfIndirectObjectCopy::kModeCatalog : CPdfIndirectObjectCopy::kModeOther,
                                pCancel, nullptr, false);
        }
        AdvanceProgress(pProgress);
    }
    if (pCache)
        pCache->Release();
    if (status == PDF_OK && pBuilder && pBuilder->Count() > 0)
        status = FlushBuilder(pBuilder, pTarget, pSecurity, &written);
    delete pBuilder;

    SPdfObjectRef encrypt = {0, 0};
    const SPdfObjectRef* pEncrypt = GetReference(pTrailer, "Encrypt", &encrypt) ? &encrypt : nullptr;
    if (status == PDF_OK)
        status = bClassic ? WriteXRefTable(pTarget, &written, nPrevious, pSecurity, pEncrypt)
                          : WriteXRefStream(pTarget, &written, nPrevious, pSecurity, pEncrypt);
    if (status == PDF_OK)
        status = pTarget->Flush();
    if (status == PDF_OK && pProgress)
        pProgress->SetProgress(pProgress->GetProgressMax());
    return status;
}

int CPdfUpdate::WriteFullRewrite(CPdfFile* pTarget, CPdfSecurityHandler* pSecurity, CPdfCancellationSignal* pCancel,
                                 CPdfProgressListener* pProgress)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    if (m_pDocument->GetSignatureState() == 0)
        m_pDocument->LoadSignatureState();
    if (!(m_pDocument->GetPermissions() & kFullAccessPermission) || m_pDocument->GetSignatureState() != 1)
        return PDF_ERR_ACCESS_DENIED;
    int status = WriteHeader(pTarget, m_outputVersion.ToString());
    if (status != PDF_OK)
        return status;
    if (pProgress)
        pProgress->SetProgressMax(m_nNextObjectNumber);
    CPdfObjectStreamBuilder* pBuilder = new (std::nothrow) CPdfObjectStreamBuilder(m_nNextObjectNumber);
    if (!pBuilder)
        return PDF_ERR_NO_MEMORY;
    CPdfWrittenObjectSet written;
    status = CopyObject(m_nRootNumber, m_nRootGeneration, pTarget, pSecurity, &written, &pBuilder,
                        CPdfIndirectObjectCopy::kModeCatalog, pCancel, pProgress, true);
    // The trailer keeps naming the information dictionary, so it is written even when
    // nothing under the catalog refers to it.
    SPdfObjectRef info = {0, 0};
    if (status == PDF_OK && GetReference(m_pDocument->GetTrailer(), "Info", &info))
        status = CopyObject(info.nNumber, info.nGeneration, pTarget, pSecurity, &written, &pBuilder,
                            CPdfIndirectObjectCopy::kModeOther, pCancel, pProgress, true);
    if (status == PDF_OK && pBuilder && pBuilder->Count() > 0)
        status = FlushBuilder(pBuilder, pTarget, pSecurity, &written);
    delete pBuilder;
    if (status == PDF_OK)
        status = WriteXRefStream(pTarget, &written, 0, pSecurity, nullptr);
    if (status == PDF_OK)
        status = pTarget->Flush();
    if (status == PDF_OK && pProgress)
        pProgress->SetProgress(pProgress->GetProgressMax());
    return status;
}

int CPdfUpdate::CopyObject(uint32_t nNumber, uint32_t nGeneration, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                           CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, int nMode,
                           CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress, bool bFollowReferences)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    PendingStack pending;
    SPendingObject object = {nNumber, nGeneration, nMode};
    if (!bFollowReferences)
        return CopyOne(m_pDocument, object, pTarget, pSecurity, pWritten, ppBuilder, pCancel, pProgress, nullptr);
    if (pending.Append(object) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    return CopyPending(m_pDocument, &pending, pTarget, pSecurity, pWritten, ppBuilder, pCancel, pProgress);
}

int CPdfUpdate::CopyReferences(const CPdfObject* pValue, CPdfFile* pTarget, CPdfSecurityHandler* pSecurity,
                               CPdfWrittenObjectSet* pWritten, CPdfObjectStreamBuilder** ppBuilder, int nMode,
                               bool bSkipLength, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    PendingStack pending;
    int status = PushReferences(pValue, nMode, bSkipLength, &pending);
    if (status == PDF_OK)
        status = CopyPending(m_pDocument, &pending, pTarget, pSecurity, pWritten, ppBuilder, pCancel, pProgress);
    return status;
}

void CPdfUpdate::MarkNumbersUsed(uint32_t nSize)
{
    auto raise = [nSize](CPdfUpdate* pUpdate) {
        if (pUpdate && pUpdate->m_nNextObjectNumber < nSize)
            pUpdate->m_nNextObjectNumber = nSize;
    };
    raise(this);
    raise(m_pStableState);
    raise(m_pSavedSnapshot);
    for (unsigned i = 0; i < GetStateCount(); ++i)
        raise(GetState(i));
}

int CPdfUpdate::UpdateCatalogVersion()
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    if (m_pDocument->GetVersion().GetValue() >= kOutputVersion)
        return PDF_OK;
    CPdfIndirectObject catalog(m_pDocument);
    int status = m_pDocument->LoadObject(static_cast<int>(m_nRootNumber), static_cast<int>(m_nRootGeneration), &catalog);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = catalog.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pCatalog = static_cast<CPdfDictionary*>(pValue);
    // A catalog that already names the output version (or a later one) stays as it is.
    const char* pName = nullptr;
    CPdfVersion stated;
    if (pCatalog->GetName("Version", &pName) == PDF_OK && stated.Parse(pName) == PDF_OK &&
        stated.GetValue() >= kOutputVersion)
        return PDF_OK;
    status = pCatalog->SetName("Version", m_outputVersion.ToString());
    if (status == PDF_OK)
        status = WriteObject(m_nRootNumber, m_nRootGeneration, pCatalog, false);
    return status;
}

/*
 * Keeps a document's signatures in a tree ordered by signed size, largest first, with a reference
 * held on each. Lookups by number, type or hash walk from the front, so the match with the largest
 * signed size wins. For the stepping methods, "next" means towards larger sizes and "previous"
 * towards smaller ones. VerifyAll runs the verifications, and GetOverallStatus combines the stored
 * results.
 */
#include "signatures/PdfSignatureCache.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "core/PdfProgressListener.h"
#include "signatures/PdfHash.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

int CPdfSignatureCache::SSizeOrder::Compare(CPdfSignature* a, CPdfSignature* b)
{
    // Larger sizes sort first: 300 against 100 gives -1. Subtracting instead would wrap for
    // unsigned values.
    uint32_t nA = a->GetSignedSize(), nB = b->GetSignedSize();
    return nA > nB ? -1 : nA < nB ? 1 : 0;
}

CPdfSignatureCache::~CPdfSignatureCache()
{
    m_tree.Clear([](Node* pNode) {
        // Detach comes first because Release may destroy the signature; one still held elsewhere
        // lives on with a null document.
        pNode->key->Detach();
        pNode->key->Release();
    });
}

int CPdfSignatureCache::Add(CPdfSignature* pSignature)
{
    int status = m_tree.Insert(pSignature);
    // Taken only after the insert worked, to match the one Release in the destructor.
    if (status == PDF_OK)
        pSignature->Retain();
    return status;
}

CPdfSignature* CPdfSignatureCache::GetAt(unsigned nIndex) const
{
    Node* pNode = m_tree.At(nIndex);
    return pNode ? pNode->key : nullptr;
}

CPdfSignature* CPdfSignatureCache::FindByDictionary(int nNumber, int nGeneration) const
{
    // Direct dictionaries share number 0, so it identifies none of them.
    if (nNumber == 0)
        return nullptr;
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode)) {
        if (pNode->key->GetDictionaryNumber() == nNumber && pNode->key->GetDictionaryGeneration() == nGeneration)
            return pNode->key;
    }
    return nullptr;
}

// Matches the form field's number, not the signature dictionary's; 0 means no field.
CPdfSignature* CPdfSignatureCache::FindByObject(int nNumber, int nGeneration) const
{
    if (nNumber == 0)
        return nullptr;
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode)) {
        if (pNode->key->GetFieldNumber() == nNumber && pNode->key->GetFieldGeneration() == nGeneration)
            return pNode->key;
    }
    return nullptr;
}

CPdfSignature* CPdfSignatureCache::FindByType(int nType) const
{
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode)) {
        if (pNode->key->GetType() == nType)
            return pNode->key;
    }
    return nullptr;
}

CPdfSignature* CPdfSignatureCache::FindByHash(const CPdfHash& hash) const
{
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode)) {
        CPdfSignatureValue* pValue = pNode->key->GetValue();
        if (pValue && hash.Size() != 0 && CPdfHash::Equals(pValue->GetHash(), hash))
            return pNode->key;
    }
    return nullptr;
}

CPdfSignatureCache::Node* CPdfSignatureCache::Prev(Node* pNode)
{
    // The predecessor is the rightmost node of the left subtree or, without one, the first
    // ancestor reached from its right side. Climbing past the root gives null: the node was the
    // first.
    if (pNode->left) {
        pNode = pNode->left;
        while (pNode->right)
            pNode = pNode->right;
        return pNode;
    }
    while (pNode->parent && pNode->parent->left == pNode)
        pNode = pNode->parent;
    return pNode->parent;
}

CPdfSignatureCache::Node* CPdfSignatureCache::Last() const
{
    Node* pNode = m_tree.Root();
    while (pNode && pNode->right)
        pNode = pNode->right;
    return pNode;
}

CPdfSignatureCache::Node* CPdfSignatureCache::Locate(CPdfSignature* pSignature) const
{
    if (!pSignature)
        return nullptr;
    // Equal sizes lie next to each other in order: back to the first of them, then forward.
    Node* pNode = m_tree.Find(pSignature);
    if (!pNode)
        return nullptr;
    // Find compares sizes alone, so it may return a different signature of equal size. With 500,
    // 200 (A), 200 (B), 100 and a search for A, a hit on B steps back to A, stops at 500, and then
    // matches A by pointer.
    const uint32_t nSize = pSignature->GetSignedSize();
    for (Node* pBefore = Prev(pNode); pBefore && pBefore->key->GetSignedSize() == nSize; pBefore = Prev(pBefore))
        pNode = pBefore;
    for (; pNode && pNode->key->GetSignedSize() == nSize; pNode = CTree::Next(pNode)) {
        if (pNode->key == pSignature)
            return pNode;
    }
    return nullptr;
}

CPdfSignature* CPdfSignatureCache::FindNext(CPdfSignature* pSignature) const
{
    Node* pNode = pSignature ? Locate(pSignature) : nullptr;
    // An unknown signature ends the walk here; falling through would restart at the smallest size,
    // as a null argument does.
    if (pSignature && !pNode)
        return nullptr;
    Node* pNext = pNode ? Prev(pNode) : Last();
    return pNext ? pNext->key : nullptr;
}

CPdfSignature* CPdfSignatureCache::FindPrev(CPdfSignature* pSignature) const
{
    Node* pNode = pSignature ? Locate(pSignature) : nullptr;
    if (pSignature && !pNode)
        return nullptr;
    Node* pPrev = pNode ? CTree::Next(pNode) : m_tree.First();
    return pPrev ? pPrev->key : nullptr;
}

CPdfSignature* CPdfSignatureCache::FindNextTimeStamped(CPdfSignature* pSignature) const
{
    Node* pNode = nullptr;
    if (pSignature) {
        pNode = Locate(pSignature);
        // Steps off the given signature first, so it is never its own result.
        pNode = pNode ? Prev(pNode) : nullptr;
    } else {
        pNode = Last();
    }
    for (; pNode; pNode = Prev(pNode)) {
        CPdfSignatureValue* pValue = pNode->key->GetValue();
        CPdfTimeStamp* pStamp = pValue ? pValue->GetTimeStamp() : nullptr;
        if (pStamp && pStamp->GetStatus() == PDF_TS_VALID)
            return pNode->key;
    }
    return nullptr;
}

int CPdfSignatureCache::VerifyAll(bool bForce, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    // Resetting all of them up front keeps a cancelled run from leaving old results on signatures
    // it did not reach.
    if (bForce) {
        for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode))
            pNode->key->ResetVerification();
    }
    if (pProgress)
        pProgress->SetProgressMax(m_tree.Count());
    int status = PDF_OK;
    uint32_t nDone = 0;
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode)) {
        status = pNode->key->Verify(this, bForce, pCancel);
        // The signal is asked directly, whatever Verify returned, and the current signature is
        // reset even if it had just finished. Those done before keep their outcome.
        if (pCancel && pCancel->IsCancelled()) {
            pNode->key->ResetVerification();
            status = PDF_ERR_CANCELLED;
            break;
        }
        if (pProgress)
            pProgress->SetProgress(++nDone);
    }
    // Also reached after a cancel, so signed revisions opened along the way are closed.
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode))
        pNode->key->ReleaseVerification();
    return status;
}

int CPdfSignatureCache::GetOverallStatus() const
{
    // Unsigned is the neutral start, so an empty cache reports it. Statuses 2, 1 and 3 give 3; a 0
    // among them gives 0.
    int nStatus = PDF_SIGSTATUS_UNSIGNED;
    for (Node* pNode = m_tree.First(); pNode; pNode = CTree::Next(pNode))
        nStatus = CombineSignatureStatus(nStatus, pNode->key->GetStatus());
    return nStatus;
}

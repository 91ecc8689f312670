/*
 * Looks up byte-string keys in a PDF name tree and walks all of its entries. A lookup descends by
 * the upper /Limits of the kids to one leaf, then scans that leaf's sorted pairs. The iterator
 * instead keeps a stack of frames, one per node on the current path, each owning its node, a copy
 * of its pairs or its sorted kids. LoadNode has to run first; after it and after each successful
 * Next, the top frame stands on a valid pair or the stack is empty, which is what IsEnd, GetKey
 * and GetValue rely on.
 */
#include "core/PdfNameTree.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Byte order, a proper prefix first.
int CompareKeys(const void* a, unsigned na, const void* b, unsigned nb)
{
    // Bytes compare as unsigned, and lengths decide only when the shared part is equal: "ab"
    // against "abc" compares 2 equal bytes, then gives 0 - 1 = -1.
    int c = memcmp(a, b, na < nb ? na : nb);
    if (c != 0)
        return c;
    return (na > nb) - (na < nb);
}

// Element i of /Limits of a kid.
int ReadLimit(CPdfDocument* pDocument, CPdfDictionary* pKid, unsigned nIndex, const char** ppKey, unsigned* pLength,
              CPdfIndirectObject* pKeyResolver)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pLimits = nullptr;
    int status = pKid->GetArray("Limits", &pLimits, &resolver);
    if (status != PDF_OK)
        return status;
    // The key must outlive this resolver: read it through the caller's.
    CPdfObject* pKey = pLimits->GetValue(nIndex);
    if (!pKey)
        return PDF_ERR_NOT_FOUND;
    // GetValue hands back a reference unresolved, so it is loaded here into the caller's resolver,
    // which then keeps the string behind *ppKey alive.
    if (pKey->GetType() == PDF_TYPE_REFERENCE) {
        int n = 0, g = 0;
        static_cast<CPdfSimpleObject*>(pKey)->GetReference(&n, &g);
        pKeyResolver->Clear();
        status = pDocument->LoadObject(n, g, pKeyResolver);
        if (status != PDF_OK)
            return status;
        pKey = pKeyResolver->GetObject();
    } else {
        // Retained before the caller's resolver is cleared and given to it, because the array
        // holding a direct key may go when the local resolver does.
        pKey->Retain();
        pKeyResolver->Clear();
        pKeyResolver->KeepAlive(pKey);
    }
    // The type has to be checked before the cast: a loaded limit can be null, an array or a
    // dictionary.
    if (!pKey || pKey->IsContainer())
        return PDF_ERR_WRONG_TYPE;
    return static_cast<CPdfSimpleObject*>(pKey)->GetString(ppKey, pLength);
}

}  // namespace

CPdfNameTree::CPdfNameTree(CPdfDocument* pDocument, CPdfDictionary* pRoot)
    : m_pDocument(pDocument), m_leaf(pDocument), m_names(pDocument), m_pRoot(pRoot)
{
}

// The result is borrowed from the pairs array, with no reference taken here. The member resolvers
// keep what was loaded for it, and the next Find clears them, so a caller must not count on an
// earlier result after that. The value may itself be an unresolved reference.
CPdfObject* CPdfNameTree::Find(const char* pKey, unsigned nLength)
{
    m_names.Clear();
    m_leaf.Clear();
    if (!m_pRoot)
        return nullptr;
    CPdfArray* pNames = nullptr;
    if (m_pRoot->GetArray("Names", &pNames, &m_names) == PDF_OK)
        return FindInNames(pKey, nLength, pNames);
    int nNumber = 0, nGeneration = 0;
    FindLeaf(m_pRoot, pKey, nLength, &nNumber, &nGeneration);
    if (nNumber == 0 || m_pDocument->LoadObject(nNumber, nGeneration, &m_leaf) != PDF_OK)
        return nullptr;
    CPdfObject* pLeaf = m_leaf.GetObject();
    if (!pLeaf || pLeaf->GetType() != PDF_TYPE_DICTIONARY ||
        static_cast<CPdfDictionary*>(pLeaf)->GetArray("Names", &pNames, &m_names) != PDF_OK)
        return nullptr;
    return FindInNames(pKey, nLength, pNames);
}

CPdfObject* CPdfNameTree::FindInNames(const char* pKey, unsigned nLength, CPdfArray* pNames)
{
    CPdfIndirectObject resolver(m_pDocument);
    // An odd last element has no partner and is ignored: 5 elements give 2 pairs.
    unsigned nPairs = pNames->Size() / 2;
    for (unsigned i = 0; i < nPairs; ++i) {
        const char* pData = nullptr;
        unsigned nDataLength = 0;
        if (pNames->GetString(2 * i, &pData, &nDataLength, &resolver) != PDF_OK)
            return nullptr;
        int c = CompareKeys(pKey, nLength, pData, nDataLength);
        if (c == 0)
            return pNames->GetValue(2 * i + 1);
        // The pairs are sorted: the key cannot come later.
        if (c < 0)
            return nullptr;
    }
    return nullptr;
}

// Reports the leaf by object number, 0 when no kid fits. Lower limits are not checked: with upper
// limits "f", "m" and "z", the key "h" passes over the first kid and takes the second, even if
// that one starts at "k"; the scan of its pairs then finds nothing. A node without /Kids ends the
// descent, leaving the number set one level above.
void CPdfNameTree::FindLeaf(CPdfDictionary* pNode, const char* pKey, unsigned nLength, int* pNumber, int* pGeneration)
{
    *pNumber = 0;
    *pGeneration = 0;
    CPdfDictionaryHolder current;
    pNode->Retain();
    current.Reset(pNode);
    CPdfSet<int, CPdfIntOrder> visited;
    // The deepest kid whose largest key is not below the key is the leaf.
    for (unsigned nDepth = 0; nDepth < kMaxDepth; ++nDepth) {
        CPdfIndirectObject kidsResolver(m_pDocument);
        CPdfArray* pKids = nullptr;
        if (current.Get()->GetArray("Kids", &pKids, &kidsResolver) != PDF_OK)
            return;
        CPdfDictionaryHolder next;
        int nNext = 0, nNextGeneration = 0;
        for (CPdfArray::Node* pElement = pKids->Head(); pElement; pElement = pElement->next) {
            int n = 0, g = 0;
            CPdfDictionaryHolder kid;
            CPdfIndirectObject keyResolver(m_pDocument);
            const char* pLargest = nullptr;
            unsigned nLargest = 0;
            if (pKids->GetNodeReference(pElement, &n, &g) != PDF_OK ||
                PdfLoadDictionary(m_pDocument, n, g, kid.Out()) != PDF_OK ||
                ReadLimit(m_pDocument, kid.Get(), 1, &pLargest, &nLargest, &keyResolver) != PDF_OK)
                return;
            if (CompareKeys(pKey, nLength, pLargest, nLargest) > 0)
                continue;
            nNext = n;
            nNextGeneration = g;
            // Both holders now refer to the same dictionary and each gives up a reference, so one
            // more is taken before kid leaves scope.
            next.Reset(kid.Get());
            kid.Get()->Retain();
            break;
        }
        // A kid met again means a cycle: the search ends at the deepest kid so far.
        if (nNext == 0 || visited.Find(nNext) || visited.Insert(nNext) != PDF_OK)
            return;
        *pNumber = nNext;
        *pGeneration = nNextGeneration;
        current.Reset(next.Get());
        next.Get()->Retain();
    }
}

// ---- iteration ----

void CPdfNameTreeIterator::Clear()
{
    while (m_frames.Size())
        Pop();
    m_visited.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
}

void CPdfNameTreeIterator::Pop()
{
    SFrame& frame = m_frames[m_frames.Size() - 1];
    if (frame.pNode)
        frame.pNode->Release();
    if (frame.pNames)
        frame.pNames->Release();
    for (unsigned i = 0; i < frame.nKids; ++i)
        free(frame.pKids[i].pKey);
    // pKids is null for a leaf or a node without kids, and free accepts that.
    free(frame.pKids);
    m_frames.SetSize(m_frames.Size() - 1);
}

int CPdfNameTreeIterator::LoadNode()
{
    // Emptying the visited set as well lets the same nodes be entered again on a reload.
    Clear();
    int status = Descend(0, 0);
    return status == PDF_OK ? Settle() : status;
}

bool CPdfNameTreeIterator::IsEnd() const
{
    SFrame* pTop = Top();
    if (!pTop)
        return true;
    if (pTop->pNames)
        return pTop->nPosition >= pTop->pNames->Size() / 2;
    return pTop->nPosition >= pTop->nKids;
}

int CPdfNameTreeIterator::GetKey(const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver)
{
    SFrame* pTop = Top();
    if (!pTop || !pTop->pNames)
        return PDF_ERR_INVALID;
    return pTop->pNames->GetString(2 * pTop->nPosition, ppData, pLength, pResolver);
}

CPdfObject* CPdfNameTreeIterator::GetValue() const
{
    SFrame* pTop = Top();
    return pTop && pTop->pNames ? pTop->pNames->GetValue(2 * pTop->nPosition + 1) : nullptr;
}

int CPdfNameTreeIterator::Next()
{
    SFrame* pTop = Top();
    if (!pTop)
        return PDF_OK;
    ++pTop->nPosition;
    return Settle();
}

// Moves forward to the next existing pair. Nodes with nothing left are popped and their parent
// advanced, so empty leaves are skipped. With two leaves of 2 pairs, position 2 in the first pops
// it, moves the root to kid 1 and descends there. The top is fetched anew each round because
// Descend and Pop change the stack.
int CPdfNameTreeIterator::Settle()
{
    for (;;) {
        SFrame* pTop = Top();
        if (!pTop)
            return PDF_OK;
        if (pTop->pNames && pTop->nPosition < pTop->pNames->Size() / 2)
            return PDF_OK;
        if (pTop->pKids && pTop->nPosition < pTop->nKids) {
            const SKid& kid = pTop->pKids[pTop->nPosition];
            int status = Descend(kid.nNumber, kid.nGeneration);
            if (status != PDF_OK)
                return status;
            continue;
        }
        Pop();
        if (SFrame* pParent = Top())
            ++pParent->nPosition;
    }
}

// Pushes one node; number 0 stands for the root, which has no number here to record. A frame
// pushed before a later failure stays on the stack, and Clear releases what it holds.
int CPdfNameTreeIterator::Descend(int nNumber, int nGeneration)
{
    CPdfDocument* pDocument = m_pTree->GetDocument();
    // Every node is met once in a tree: a node met again, or a tree too deep, is malformed.
    if (m_frames.Size() >= CPdfNameTree::kMaxDepth)
        return PDF_ERR_INVALID;
    if (nNumber != 0) {
        // Numbers stay in the set after their frame is popped, so a node shared by two parents is
        // rejected too, not just a cycle.
        if (m_visited.Find(nNumber))
            return PDF_ERR_INVALID;
        int status = m_visited.Insert(nNumber);
        if (status != PDF_OK)
            return status;
    }
    SFrame frame = {nullptr, nullptr, nullptr, 0, 0};
    if (nNumber == 0) {
        CPdfObject* pCopy = nullptr;
        if (!m_pTree->GetRoot())
            return PDF_ERR_INVALID;
        int status = m_pTree->GetRoot()->Clone(&pCopy);
        if (status != PDF_OK)
            return status;
        frame.pNode = static_cast<CPdfDictionary*>(pCopy);
    } else if (PdfLoadDictionary(pDocument, nNumber, nGeneration, &frame.pNode) != PDF_OK) {
        return PDF_ERR_INVALID;
    }
    int status = m_frames.Append(frame);
    if (status != PDF_OK) {
        // The frame never reached the stack, so Pop will not release its node.
        frame.pNode->Release();
        return status;
    }
    SFrame* pTop = Top();
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pArray = nullptr;
    // A node with /Kids counts as intermediate and its /Names is not read. One with neither key
    // yields no entries, and Settle pops it.
    if (pTop->pNode->Find("Kids")) {
        if (pTop->pNode->GetArray("Kids", &pArray, &resolver) != PDF_OK)
            return PDF_ERR_INVALID;
        return SortKids(pArray, pTop);
    }
    if (!pTop->pNode->Find("Names"))
        return PDF_OK;
    if (pTop->pNode->GetArray("Names", &pArray, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    CPdfObject* pCopy = nullptr;
    // The array is reached through the local resolver, so the frame keeps its own copy for later
    // GetKey and GetValue calls.
    status = pArray->Clone(&pCopy);
    if (status == PDF_OK)
        pTop->pNames = static_cast<CPdfArray*>(pCopy);
    return status;
}

// Orders the kids by smallest key, so leaves are visited in key order even when /Kids is stored
// out of order. The pairs inside a leaf keep their stored order.
int CPdfNameTreeIterator::SortKids(CPdfArray* pKids, SFrame* pFrame)
{
    CPdfDocument* pDocument = m_pTree->GetDocument();
    unsigned nCount = pKids->Size();
    if (nCount == 0)
        return PDF_OK;
    pFrame->pKids = static_cast<SKid*>(calloc(nCount, sizeof(SKid)));
    if (!pFrame->pKids)
        return PDF_ERR_NO_MEMORY;
    unsigned i = 0;
    for (CPdfArray::Node* pElement = pKids->Head(); pElement; pElement = pElement->next, ++i) {
        SKid& kid = pFrame->pKids[i];
        int status = pKids->GetNodeReference(pElement, &kid.nNumber, &kid.nGeneration);
        if (status != PDF_OK)
            return status;
        CPdfDictionaryHolder dict;
        if (PdfLoadDictionary(pDocument, kid.nNumber, kid.nGeneration, dict.Out()) != PDF_OK)
            return PDF_ERR_INVALID;
        CPdfIndirectObject keyResolver(pDocument);
        const char* pSmallest = nullptr;
        unsigned nSmallest = 0;
        status = ReadLimit(pDocument, dict.Get(), 0, &pSmallest, &nSmallest, &keyResolver);
        if (status != PDF_OK)
            return status;
        // The key is copied because its resolver ends with this round. An empty key still asks for
        // 1 byte, since malloc(0) may return null and would pass for lack of memory.
        kid.pKey = static_cast<unsigned char*>(malloc(nSmallest ? nSmallest : 1));
        if (!kid.pKey)
            return PDF_ERR_NO_MEMORY;
        memcpy(kid.pKey, pSmallest, nSmallest);
        kid.nKeyLength = nSmallest;
        kid.nOrder = i;
        // Raised only once the kid's key is stored, so after a failure Pop frees exactly the keys
        // that were allocated.
        pFrame->nKids = i + 1;
    }
    qsort(pFrame->pKids, pFrame->nKids, sizeof(SKid), [](const void* a, const void* b) {
        const SKid* x = static_cast<const SKid*>(a);
        const SKid* y = static_cast<const SKid*>(b);
        int c = CompareKeys(x->pKey, x->nKeyLength, y->pKey, y->nKeyLength);
        // qsort is not stable; the original index keeps kids with equal keys in their stored
        // order.
        return c != 0 ? c : (x->nOrder > y->nOrder) - (x->nOrder < y->nOrder);
    });
    return PDF_OK;
}

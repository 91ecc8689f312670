// The document's catalog, page count and page-tree walks.

#include "core/PdfPageTree.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfMap.h"
#include "core/PdfObject.h"
#include "core/PdfPageCount.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"

#include <new>
#include <string.h>

// The dictionary is retained, so it stays valid after pObject is gone. On failure *ppDict is not
// written; a missing value and one of another type give the same error.
int PdfTakeDictionary(CPdfIndirectObject* pObject, CPdfDictionary** ppDict)
{
    CPdfObject* pValue = pObject->GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    pValue->Retain();
    *ppDict = static_cast<CPdfDictionary*>(pValue);
    return PDF_OK;
}

// On success the caller owns one reference and must release it, which is why the callers in this
// code mostly pass a CPdfDictionaryHolder.
int PdfLoadDictionary(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfDictionary** ppDict)
{
    CPdfIndirectObject object(pDocument);
    int status = pDocument->LoadObject(nNumber, nGeneration, &object);
    return status == PDF_OK ? PdfTakeDictionary(&object, ppDict) : status;
}

// Takes over the caller's reference to pDict without retaining it again, and gives up the one held
// before. Null just empties the holder.
void CPdfDictionaryHolder::Reset(CPdfDictionary* pDict)
{
    if (m_pDict)
        m_pDict->Release();
    m_pDict = pDict;
}

namespace {

// A missing /Type is no match. Where a node without /Type is acceptable, as for the root in
// FindPage, the caller looks for the key first.
bool HasType(CPdfDictionary* pDict, const char* pType)
{
    const char* pName = nullptr;
    return pDict->GetName("Type", &pName) == PDF_OK && strcmp(pName, pType) == 0;
}

// Every page is an object of its own: no subtree holds more pages than the document has
// objects, those of the pending update included.
int64_t ObjectBound(CPdfDocument* pDocument)
{
    // With 100 objects in the table and an update whose next number is 120, the bound is 120.
    // Without the update, pages just inserted could make a true /Count look impossible.
    int64_t nBound = pDocument->GetXRefTable().Count();
    CPdfUpdate* pUpdate = pDocument->FindUpdate();
    if (pUpdate && pUpdate->GetNextObjectNumber() > nBound)
        nBound = pUpdate->GetNextObjectNumber();
    return nBound;
}

// /Kids of a node (a reference is followed), retained for the caller.
int ReadKids(CPdfDocument* pDocument, CPdfDictionary* pNode, CPdfArray** ppKids)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pKids = nullptr;
    if (pNode->GetArray("Kids", &pKids, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    // The array may belong to the resolver, which ends with this function, so it is retained
    // first.
    pKids->Retain();
    *ppKids = pKids;
    return PDF_OK;
}

// The pages below node nNumber found by walking its subtree, for a /Count that cannot be true.
// Kids that do not load or are neither page nor node count nothing; a node met again (a cycle)
// is not walked again, and the walk ends at nBound pages.
int CountPagesByWalk(CPdfDocument* pDocument, int nNumber, CPdfDictionary* pNode, int64_t nBound, int64_t* pCount)
{
    // The walk uses its own stack instead of recursion. stack holds the retained /Kids arrays from
    // the start node down, and next holds, at the same depth, the kid to visit next; both grow and
    // shrink together.
    CPdfVector<CPdfArray*, 16> stack;
    CPdfSet<int, CPdfIntOrder> visited;
    int status = visited.Insert(nNumber);
    CPdfArray* pKids = nullptr;
    // Unreadable /Kids leave status at PDF_OK and the stack empty, so the count is 0. Only a
    // failed Insert or Append makes the walk itself fail.
    if (status == PDF_OK && ReadKids(pDocument, pNode, &pKids) == PDF_OK && (status = stack.Append(pKids)) != PDF_OK)
        pKids->Release();
    int64_t nCount = 0;
    CPdfVector<CPdfArray::Node*, 16> next;
    if (stack.Size() > 0 && status == PDF_OK)
        status = next.Append(stack[0]->Head());
    while (status == PDF_OK && stack.Size() > 0 && nCount < nBound) {
        unsigned top = stack.Size() - 1;
        CPdfArray::Node* pKid = next[top];
        if (!pKid) {
            stack[top]->Release();
            stack.SetSize(top);
            next.SetSize(top);
            continue;
        }
        // Moved on before the kid is looked at, so that each continue below goes to the next kid
        // and not to the same one again.
        next[top] = pKid->next;
        int n = 0, g = 0;
        CPdfDictionaryHolder kid;
        if (stack[top]->GetNodeReference(pKid, &n, &g) != PDF_OK || PdfLoadDictionary(pDocument, n, g, kid.Out()) != PDF_OK)
            continue;
        if (HasType(kid.Get(), "Page")) {
            // A page is counted each time it is listed, without a look at visited; the limit
            // nBound in the loop condition is what ends such counting.
            ++nCount;
        } else if (HasType(kid.Get(), "Pages") && !visited.Find(n) && stack.Size() < CPdfPageRefCache::kMaxDepth &&
                   (status = visited.Insert(n)) == PDF_OK && ReadKids(pDocument, kid.Get(), &pKids) == PDF_OK) {
            // An array that did not get onto the stack must be released here, as the clean-up
            // after the loop only sees those on the stack.
            if ((status = stack.Append(pKids)) != PDF_OK)
                pKids->Release();
            else
                status = next.Append(pKids->Head());
        }
    }
    // Arrays are left on the stack when the walk stopped at nBound or on an error.
    for (unsigned i = 0; i < stack.Size(); ++i)
        stack[i]->Release();
    *pCount = nCount;
    return status;
}

// /Count of page-tree node nNumber: an integer (references resolved) of at least nMinimum.
// One larger than the document's object count cannot be true, and the walk gives the count.
int ReadCount(CPdfDocument* pDocument, int nNumber, CPdfDictionary* pNode, int nMinimum, int* pCount)
{
    // nMinimum is 1 where a page must be found and 0 where an empty tree or subtree is acceptable.
    // *pCount is written only on success.
    CPdfIndirectObject resolver(pDocument);
    int nCount = 0;
    if (pNode->GetInteger("Count", &nCount, &resolver) != PDF_OK || nCount < nMinimum)
        return PDF_ERR_INVALID;
    const int64_t nBound = ObjectBound(pDocument);
    // Only an impossible /Count costs a walk: with 50 objects a claim of 1000 is checked by
    // counting, while a wrong claim of 40 is taken as it stands.
    if (nCount > nBound) {
        int64_t nWalked = 0;
        int status = CountPagesByWalk(pDocument, nNumber, pNode, nBound, &nWalked);
        if (status != PDF_OK)
            return status;
        PdfTrace("WARNING: /Count %d of page tree node %d is more than the %lld objects; %lld pages found\n", nCount,
                 nNumber, static_cast<long long>(nBound), static_cast<long long>(nWalked));
        if (nWalked < nMinimum)
            return PDF_ERR_INVALID;
        // The cast cannot lose anything: the walk stops at nBound, which is below the int that
        // /Count held.
        nCount = static_cast<int>(nWalked);
    }
    *pCount = nCount;
    return PDF_OK;
}

// The catalog's /Pages reference.
int PagesReference(CPdfDocument* pDocument, int* pNumber, int* pGeneration)
{
    // Loads the catalog on first use, so the page functions need no set-up call before them.
    int status = pDocument->LoadCatalog();
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pCatalog = pDocument->GetCatalog()->GetDictionary();
    if (!pCatalog)
        return PDF_ERR_NOT_FOUND;
    return pCatalog->GetReference("Pages", pNumber, pGeneration);
}

// What a kid of a page-tree node is: a page, or a node with its /Count.
struct SKid {
    // nCount has a meaning only when bNode is true. The dictionary stays held here, so that Build
    // can read a node's /Kids without loading the node again.
    int nNumber = 0;
    int nGeneration = 0;
    bool bNode = false;
    int nCount = 0;
    CPdfDictionaryHolder dict;
};

// Loads a kid and tells page from node. Whatever fails on the way (no reference, no dictionary, no
// /Type, another type, a bad /Count) fails the kid as a whole, and pKid may then be partly filled.
int ReadKid(CPdfDocument* pDocument, CPdfArray* pKids, CPdfArray::Node* pNode, SKid* pKid)
{
    int status = pKids->GetNodeReference(pNode, &pKid->nNumber, &pKid->nGeneration);
    if (status == PDF_OK)
        status = PdfLoadDictionary(pDocument, pKid->nNumber, pKid->nGeneration, pKid->dict.Out());
    const char* pType = nullptr;
    if (status == PDF_OK)
        status = pKid->dict.Get()->GetName("Type", &pType);
    if (status != PDF_OK)
        return status;
    if (strcmp(pType, "Page") == 0)
        return PDF_OK;
    if (strcmp(pType, "Pages") != 0)
        return PDF_ERR_INVALID;
    pKid->bNode = true;
    return ReadCount(pDocument, pKid->nNumber, pKid->dict.Get(), 0, &pKid->nCount);
}

}  // namespace

// ---- catalog and page count ----

int CPdfDocument::LoadCatalog()
{
    // The catalog is created once and kept until ReleaseParts, so later calls cost nothing.
    if (m_pCatalog)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    // A document without a trailer gets a catalog with number 0 and generation 0; a trailer
    // without a usable /Root is an error.
    CPdfDictionary* pTrailer = GetTrailer();
    if (pTrailer) {
        int status = pTrailer->GetReference("Root", &nNumber, &nGeneration);
        if (status != PDF_OK)
            return status;
    }
    CPdfCatalog* pCatalog = new (std::nothrow) CPdfCatalog(this, nNumber, nGeneration);
    if (!pCatalog)
        return PDF_ERR_NO_MEMORY;
    int status = pCatalog->Reload();
    if (status == PDF_OK)
        status = RegisterPart(pCatalog);
    if (status != PDF_OK) {
        pCatalog->Release();
        return status;
    }
    // From here on the document holds the catalog's reference and ReleaseParts gives it back;
    // before this point a failure has to release it.
    m_pCatalog = pCatalog;
    // A catalog /Version above the header's is the document's version.
    CPdfIndirectObject resolver(this);
    // /Version is optional, and its absence is a success. The name is used while the resolver that
    // may hold it is alive.
    const char* pVersion = nullptr;
    if (pCatalog->GetDictionary()->GetName("Version", &pVersion, &resolver) != PDF_OK)
        return PDF_OK;
    CPdfVersion version;
    status = version.Parse(pVersion);
    if (status != PDF_OK)
        return status;
    // The version is only raised: with a header of 1.4 a catalog saying 1.7 counts, one saying 1.3
    // does not.
    if (version.GetValue() > m_version.GetValue())
        m_version.Parse(pVersion);
    return PDF_OK;
}

int CPdfPageCount::Serialize()
{
    return PDF_ERR_NOT_IMPLEMENTED;
}

// Reads the count afresh from the root node. It is set to -1 first and ReadCount writes only on
// success, so after a failure GetPageCount gives -1 and not the old number.
int CPdfPageCount::Reload()
{
    m_nCount = -1;
    int nNumber = 0, nGeneration = 0;
    int status = PagesReference(m_pDocument, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder root;
    status = PdfLoadDictionary(m_pDocument, nNumber, nGeneration, root.Out());
    if (status != PDF_OK)
        return PDF_ERR_INVALID;
    // A root without /Type is accepted, but one with another type is not. A /Count of 0 is valid
    // here, unlike in FindPage, which needs a page to find.
    if (root.Get()->Find("Type") && !HasType(root.Get(), "Pages"))
        return PDF_ERR_INVALID;
    return ReadCount(m_pDocument, nNumber, root.Get(), 0, &m_nCount);
}

// Creates the page count on the first call and reads it again on each one. The part is kept even
// if Reload fails, so a later call only has to reload.
int CPdfDocument::InitPageCount()
{
    if (!m_pPageCount) {
        CPdfPageCount* pPageCount = new (std::nothrow) CPdfPageCount(this);
        if (!pPageCount)
            return PDF_ERR_NO_MEMORY;
        int status = RegisterPart(pPageCount);
        if (status != PDF_OK) {
            pPageCount->Release();
            return status;
        }
        m_pPageCount = pPageCount;
    }
    // The page references are dropped with the old count, so that FindPage cannot answer from a
    // tree read earlier.
    m_pageRefs.Clear();
    return m_pPageCount->Reload();
}

int CPdfDocument::GetPageCount() const
{
    int nCount = m_pPageCount ? m_pPageCount->GetCount() : -1;
    if (nCount == -1)
        PdfTrace("PDF_INVALID_PAGE_COUNT==pageCount\n");
    return nCount;
}

// Drops what was loaded from the document. The pointers are set to null so that LoadCatalog and
// InitPageCount can create the parts again, and so that a second call releases nothing twice.
void CPdfDocument::ReleaseParts(bool bFinal)
{
    ReleaseForm();
    if (m_pCatalog)
        m_pCatalog->Release();
    m_pCatalog = nullptr;
    if (m_pPageCount)
        m_pPageCount->Release();
    m_pPageCount = nullptr;
    m_pageRefs.Clear();
    m_firstId.Clear();
    m_secondId.Clear();
    // Without an open document no permission is withheld: all 64 bits are set in both masks.
    m_nPermissions = m_nFullAccessPermissions = ~0ull;
    if (bFinal)
        DeleteCMYKTransform();
}

// ---- page position ----

int CPdfDocument::GetPageIndex(int nNumber, int nGeneration, int* pIndex)
{
    CPdfDictionaryHolder child;
    int status = PdfLoadDictionary(this, nNumber, nGeneration, child.Out());
    // An object that is not a dictionary is reported like a dictionary that is not a page; other
    // load errors pass through.
    if (status != PDF_OK)
        return status == PDF_ERR_INVALID ? PDF_ERR_WRONG_TYPE : status;
    const char* pType = nullptr;
    status = child.Get()->GetName("Type", &pType);
    if (status != PDF_OK)
        return status;
    if (strcmp(pType, "Page") != 0)
        return PDF_ERR_WRONG_TYPE;
    int nParent = 0, nParentGeneration = 0;
    status = child.Get()->GetReference("Parent", &nParent, &nParentGeneration);
    if (status != PDF_OK)
        return status;

    // Summed in 64 bits, as the counts of several kids together may exceed an int; the total is
    // checked after each level.
    int64_t nIndex = 0;
    int nChild = nNumber, nChildGeneration = nGeneration;
    CPdfSet<int, CPdfIntOrder> visited;
    for (unsigned nLevel = 0;; ++nLevel) {
        // A /Parent chain that comes back or does not end is a malformed tree.
        if (nLevel >= kPdfMaxParentChain || visited.Find(nParent))
            return PDF_ERR_INVALID;
        status = visited.Insert(nParent);
        if (status != PDF_OK)
            return status;
        CPdfDictionaryHolder node;
        if (PdfLoadDictionary(this, nParent, nParentGeneration, node.Out()) != PDF_OK)
            return PDF_ERR_INVALID;
        // A wrong or missing /Type on an ancestor is only traced, since its /Kids can still be
        // searched.
        if (!HasType(node.Get(), "Pages"))
            PdfTrace(nLevel == 0 ? "WARNING: Invalid page tree node (% d %d obj). Expected /Type /Pages\n"
                                 : "WARNING: Invalid page tree node (%d %d obj). Expected /Type /Pages\n",
                     nParent, nParentGeneration);
        CPdfArray* pKids = nullptr;
        CPdfIndirectObject resolver(this);
        if (node.Get()->GetArray("Kids", &pKids, &resolver) != PDF_OK)
            return PDF_ERR_INVALID;
        bool bFound = false;
        for (CPdfArray::Node* pKid = pKids->Head(); pKid && !bFound; pKid = pKid->next) {
            int n = 0, g = 0;
            // The comparison comes before ReadKid, so the kid being looked for is not loaded again
            // and its own pages are not added.
            if (pKids->GetNodeReference(pKid, &n, &g) == PDF_OK && n == nChild && g == nChildGeneration) {
                bFound = true;
                break;
            }
            SKid kid;
            status = ReadKid(this, pKids, pKid, &kid);
            if (status != PDF_OK)
                return status == PDF_ERR_NOT_FOUND ? status : PDF_ERR_INVALID;
            nIndex += kid.bNode ? kid.nCount : 1;
        }
        // The child must be listed by the node that its /Parent names; otherwise it has no
        // position in the tree.
        if (!bFound || nIndex > 0x7FFFFFFF)
            return PDF_ERR_INVALID;
        // The node just searched becomes the child to look for one level up. A node without a
        // usable /Parent reference is taken as the root and ends the climb.
        nChild = nParent;
        nChildGeneration = nParentGeneration;
        if (node.Get()->GetReference("Parent", &nParent, &nParentGeneration) != PDF_OK)
            break;
    }
    *pIndex = static_cast<int>(nIndex);
    return PDF_OK;
}

// Gives the reference of page nIndex, counted from 0. The first call walks the whole tree into
// m_pageRefs; later ones need only the catalog's /Pages reference and a search in the cache, until
// it is cleared.
int CPdfDocument::FindPage(int nIndex, int* pNumber, int* pGeneration)
{
    int nRoot = 0, nRootGeneration = 0;
    int status = PagesReference(this, &nRoot, &nRootGeneration);
    if (status != PDF_OK)
        return status;
    // Every change clears the cache, so while it stands the root's /Count is the one it was
    // built for: the root, with its huge /Kids, need not be parsed again for every page.
    bool bBuilt = m_pageRefs.IsBuiltFor(nRoot, nRootGeneration);
    int nCount = m_pageRefs.GetCount();
    CPdfDictionaryHolder root;
    if (!bBuilt) {
        if (PdfLoadDictionary(this, nRoot, nRootGeneration, root.Out()) != PDF_OK)
            return PDF_ERR_INVALID;
        if (root.Get()->Find("Type") && !HasType(root.Get(), "Pages"))
            return PDF_ERR_INVALID;
        status = ReadCount(this, nRoot, root.Get(), 1, &nCount);
        if (status != PDF_OK)
            return status;
    }
    // Checked before Build, so an index out of range does not start a walk of the tree. Find
    // relies on it as well.
    if (nIndex < 0 || nIndex >= nCount)
        return PDF_ERR_NOT_FOUND;
    if (!bBuilt) {
        status = m_pageRefs.Build(this, nRoot, nRootGeneration, root.Get(), nCount);
        if (status != PDF_OK)
            return status;
    }
    return m_pageRefs.Find(nIndex, pNumber, pGeneration);
}

// Gives a node without its /Kids, with a reference for the caller. A node not yet kept is loaded
// and put in the cache, so the next page with the same ancestor finds it there.
int CPdfDocument::LoadPageTreeNode(int nNumber, int nGeneration, CPdfDictionary** ppNode)
{
    if (CPdfDictionary* pKept = m_pageRefs.FindNode(nNumber, nGeneration)) {
        pKept->Retain();
        *ppNode = pKept;
        return PDF_OK;
    }
    CPdfDictionaryHolder node;
    int status = PdfLoadDictionary(this, nNumber, nGeneration, node.Out());
    return status == PDF_OK ? m_pageRefs.AddNode(nNumber, nGeneration, node.Get(), ppNode) : status;
}

// ---- the page-reference cache ----

void CPdfPageRefCache::Clear()
{
    m_runs.Clear();
    m_nFilled = 0;
    m_bBuilt = false;
    m_nCount = 0;
    // Each kept node holds one reference taken in AddNode, which has to be released before the map
    // forgets it.
    m_nodes.Clear([](CPdfMap<int, SNode, CPdfIntOrder>::Node* pNode) { pNode->value.pDict->Release(); });
}

CPdfDictionary* CPdfPageRefCache::FindNode(int nNumber, int nGeneration) const
{
    CPdfMap<int, SNode, CPdfIntOrder>::Node* pNode = m_nodes.Find(nNumber);
    // The map is keyed by number alone, so the generation is compared here; a node kept under
    // another generation counts as not found.
    return pNode && pNode->value.nGeneration == nGeneration ? pNode->value.pDict : nullptr;
}

int CPdfPageRefCache::AddNode(int nNumber, int nGeneration, CPdfDictionary* pNode, CPdfDictionary** ppKept)
{
    // A new dictionary takes over the entries, so that the caller's node keeps its /Kids. The copy
    // starts with one reference: the map retains another if it stores it, and the first goes to
    // *ppKept or is released.
    CPdfDictionary* pKept = CPdfDictionary::Create();
    int status = pKept ? PDF_OK : PDF_ERR_NO_MEMORY;
    for (CPdfDictionary::Entry* pEntry = pNode->First(); pEntry && status == PDF_OK; pEntry = CPdfDictionary::Next(pEntry)) {
        if (strcmp(pEntry->key, "Kids") != 0)
            status = pKept->SetValue(pEntry->key, pEntry->value);
    }
    // A number that is already kept stays as it is, whatever its generation, but a caller who
    // passed ppKept still gets the new copy.
    if (status == PDF_OK && !m_nodes.Find(nNumber)) {
        status = m_nodes.Insert(nNumber, SNode{nGeneration, pKept});
        if (status == PDF_OK)
            pKept->Retain();
    }
    if (status == PDF_OK && ppKept)
        *ppKept = pKept;
    else if (pKept)
        pKept->Release();
    return status;
}

int CPdfPageRefCache::Add(int64_t nLength, int nNumber, int nGeneration, int nStatus)
{
    // Build may ask for no slots, as for a node filled exactly; such a run is left out. Each run
    // starts where the last one ended, so the runs are sorted and without gaps, which the search
    // in Find depends on.
    if (nLength <= 0)
        return PDF_OK;
    int status = m_runs.Append(SRun{m_nFilled, nLength, nNumber, nGeneration, nStatus});
    m_nFilled += nLength;
    return status;
}

namespace {

// One node on the way down in Build: its retained /Kids, the kid to read next and the slots still
// to hand out.
struct SFrame {
    CPdfArray* pKids;
    CPdfArray::Node* pNext;
    int64_t nRemaining;  // slots of this node not yet given out
};

void ReleaseFrames(CPdfVector<SFrame, 16>& frames)
{
    for (unsigned i = 0; i < frames.Size(); ++i)
        frames[i].pKids->Release();
    frames.Clear();
}

}  // namespace

// Walks the tree once with a stack of frames and gives out exactly nCount slots. Example: the root
// claims 5 and lists page A, node N claiming 2 but listing only page B, and page C. Slot 0 is A, 1
// is B, 2 is an error because N fell short, 3 is C, and 4 is an error because the root fell short.
int CPdfPageRefCache::Build(CPdfDocument* pDocument, int nRootNumber, int nRootGeneration, CPdfDictionary* pRoot,
                            int nCount)
{
    Clear();
    CPdfVector<SFrame, 16> frames;
    CPdfSet<int, CPdfIntOrder> visited;
    CPdfArray* pRootKids = nullptr;
    int status = visited.Insert(nRootNumber);
    // The root is kept as an attribute node too, so it is put in before its kids are walked. If
    // that fails the cache is emptied again.
    if (status == PDF_OK)
        status = AddNode(nRootNumber, nRootGeneration, pRoot, nullptr);
    if (status != PDF_OK) {
        Clear();
        return status;
    }
    int nKidsStatus = ReadKids(pDocument, pRoot, &pRootKids);
    // A root with unreadable /Kids does not fail the build: all its slots hold the error, and Find
    // returns it for any index.
    if (nKidsStatus != PDF_OK)
        status = Add(nCount, 0, 0, nKidsStatus);
    else if ((status = frames.Append(SFrame{pRootKids, pRootKids->Head(), nCount})) != PDF_OK)
        pRootKids->Release();
    while (status == PDF_OK && frames.Size() > 0) {
        SFrame& top = frames[frames.Size() - 1];
        // A node is finished when its kids run out or its slots do. Kids beyond the claimed /Count
        // are not even loaded.
        if (!top.pNext || top.nRemaining == 0) {
            // Slots that the kids did not fill: the node's /Count was wrong.
            status = Add(top.nRemaining, 0, 0, PDF_ERR_INVALID);
            top.pKids->Release();
            frames.SetSize(frames.Size() - 1);
            continue;
        }
        CPdfArray::Node* pNode = top.pNext;
        top.pNext = pNode->next;
        SKid kid;
        int nKid = ReadKid(pDocument, top.pKids, pNode, &kid);
        if (nKid != PDF_OK) {
            // Every later slot of this node reaches the broken kid first.
            status = Add(top.nRemaining, 0, 0, nKid);
            // With no slots left the frame is closed on the next round, and the kids after the
            // broken one are not read.
            top.nRemaining = 0;
            continue;
        }
        if (!kid.bNode) {
            status = Add(1, kid.nNumber, kid.nGeneration, PDF_OK);
            --top.nRemaining;
            continue;
        }
        // A kid gets no more than its parent has left: if it claims 10 and 4 remain, it gets 4.
        // The parent's slots are reduced now, because top refers into the vector that Append below
        // may move.
        int64_t nSlots = kid.nCount < top.nRemaining ? kid.nCount : top.nRemaining;
        top.nRemaining -= nSlots;
        // An empty node takes no slot, so it is neither walked nor marked as visited.
        if (nSlots == 0)
            continue;
        CPdfArray* pKids = nullptr;
        // A node met a second time or lying too deep is not entered, but its slots are still
        // filled with the error, so that the pages after it keep their index.
        if (visited.Find(kid.nNumber) || frames.Size() >= kMaxDepth) {
            status = Add(nSlots, 0, 0, PDF_ERR_INVALID);
        } else if ((status = visited.Insert(kid.nNumber)) != PDF_OK) {
        } else if ((status = AddNode(kid.nNumber, kid.nGeneration, kid.dict.Get(), nullptr)) != PDF_OK) {
        } else if ((nKidsStatus = ReadKids(pDocument, kid.dict.Get(), &pKids)) != PDF_OK) {
            status = Add(nSlots, 0, 0, nKidsStatus);
        } else if ((status = frames.Append(SFrame{pKids, pKids->Head(), nSlots})) != PDF_OK) {
            pKids->Release();
        }
    }
    // After an error the open frames still hold their arrays; after a complete walk there are none
    // left. A failed walk leaves the cache empty, not half built.
    ReleaseFrames(frames);
    if (status != PDF_OK) {
        Clear();
        return status;
    }
    // Set last, so that IsBuiltFor gives true only after a complete walk.
    m_bBuilt = true;
    m_nRootNumber = nRootNumber;
    m_nRootGeneration = nRootGeneration;
    m_nCount = nCount;
    return PDF_OK;
}

// Binary search over the sorted runs; a run ends before nFirst + nLength. For runs of 1, 1 and 3
// slots, index 3 first meets the run at 1, which ends before it, and then the run from 2 to 4. The
// outputs are written only for a page, not for an error slot.
int CPdfPageRefCache::Find(int nIndex, int* pNumber, int* pGeneration) const
{
    unsigned nLow = 0, nHigh = m_runs.Size();
    while (nLow < nHigh) {
        unsigned nMid = nLow + (nHigh - nLow) / 2;
        const SRun& run = m_runs[nMid];
        if (nIndex < run.nFirst) {
            nHigh = nMid;
        } else if (nIndex >= run.nFirst + run.nLength) {
            nLow = nMid + 1;
        } else {
            if (run.nStatus != PDF_OK)
                return run.nStatus;
            *pNumber = run.nNumber;
            *pGeneration = run.nGeneration;
            return PDF_OK;
        }
    }
    return PDF_ERR_INVALID;
}

// ---- page insertion and removal ----

namespace {

// A /Pages node on the way down from the root, retained.
struct SPathNode {
    // nCount is the count that ReadCount accepted, which may differ from the node's /Count entry;
    // InsertPage adds its page to this value.
    int nNumber;
    int nGeneration;
    CPdfDictionary* pDict;
    int nCount;
};

class CNodePath {
public:
    CNodePath() = default;
    // Copying is forbidden because the destructor releases the dictionaries, and a copy would
    // release them a second time.
    CNodePath(const CNodePath&) = delete;
    CNodePath& operator=(const CNodePath&) = delete;
    ~CNodePath()
    {
        for (unsigned i = 0; i < m_nodes.Size(); ++i)
            m_nodes[i].pDict->Release();
    }
    // Takes over the reference of pDict, also on failure.
    int Append(int nNumber, int nGeneration, CPdfDictionary* pDict, int nCount)
    {
        int status = m_nodes.Append(SPathNode{nNumber, nGeneration, pDict, nCount});
        if (status != PDF_OK)
            pDict->Release();
        return status;
    }
    unsigned Size() const { return m_nodes.Size(); }
    const SPathNode& operator[](unsigned i) const { return m_nodes[i]; }

private:
    CPdfVector<SPathNode, 16> m_nodes;
};

// A malformed tree is -999 whatever made it so; memory stays memory.
int Malformed(int status)
{
    return status == PDF_OK || status == PDF_ERR_NO_MEMORY ? status : PDF_ERR_INVALID;
}

// Follows the index down the tree to the node that takes the new page and the position in its
// /Kids; the nodes passed are appended to the path, the deepest last.
int FindInsertionPoint(CPdfDocument* pDocument, int nNumber, int nGeneration, int nIndex, CNodePath* pPath,
                       unsigned* pPosition)
{
    CPdfSet<int, CPdfIntOrder> visited;
    int64_t nLocal = nIndex;
    for (;;) {
        if (pPath->Size() >= kPdfMaxParentChain || visited.Find(nNumber))
            return PDF_ERR_INVALID;
        int status = visited.Insert(nNumber);
        CPdfDictionary* pNode = nullptr;
        if (status == PDF_OK)
            status = Malformed(PdfLoadDictionary(pDocument, nNumber, nGeneration, &pNode));
        if (status != PDF_OK)
            return status;
        if (!HasType(pNode, "Pages")) {
            pNode->Release();
            return PDF_ERR_INVALID;
        }
        int nCount = 0;
        status = ReadCount(pDocument, nNumber, pNode, 0, &nCount);
        if (status == PDF_OK)
            status = pPath->Append(nNumber, nGeneration, pNode, nCount);
        if (status != PDF_OK)
            return status;
        // An index equal to the count is allowed and means behind the last page; anything above it
        // is an error of the caller, not of the tree.
        if (nLocal < 0 || nCount < nLocal)
            return PDF_ERR_WRONG_TYPE;
        CPdfArray* pKids = nullptr;
        status = ReadKids(pDocument, pNode, &pKids);
        if (status != PDF_OK)
            return status;
        int64_t nBefore = 0;
        unsigned nPosition = 0;
        bool bDescend = false;
        for (CPdfArray::Node* pKid = pKids->Head(); pKid; pKid = pKid->next, ++nPosition) {
            SKid kid;
            status = ReadKid(pDocument, pKids, pKid, &kid);
            if (status != PDF_OK)
                break;
            // The test is strict: an index just behind a node's last page does not go into that
            // node but stays in the parent, after it. An empty node is passed over for the same
            // reason.
            if (kid.bNode && nLocal - nBefore < kid.nCount) {
                nLocal -= nBefore;
                nNumber = kid.nNumber;
                nGeneration = kid.nGeneration;
                bDescend = true;
                break;
            }
            if (!kid.bNode && nBefore == nLocal)
                break;
            nBefore += kid.bNode ? kid.nCount : 1;
        }
        pKids->Release();
        if (status != PDF_OK)
            return Malformed(status);
        if (!bDescend) {
            *pPosition = nPosition;
            return PDF_OK;
        }
    }
}

// {/Type /Page /Parent /UserUnit /Resources {} /MediaBox}, written as a new object.
int CreatePageObject(CPdfUpdate* pUpdate, const SPathNode& parent, const float box[4], float fUserUnit,
                     uint32_t* pNumber, uint32_t* pGeneration)
{
    // Each step runs only if the earlier ones succeeded, and both dictionaries are released at the
    // end on every path; the update and the page keep what they need themselves.
    CPdfDictionary* pPage = CPdfDictionary::Create();
    CPdfDictionary* pResources = CPdfDictionary::Create();
    int status = pPage && pResources ? PDF_OK : PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pPage->SetName("Type", "Page");
    if (status == PDF_OK)
        status = pPage->SetReference("Parent", parent.nNumber, parent.nGeneration);
    if (status == PDF_OK)
        status = pPage->SetReal("UserUnit", fUserUnit);
    if (status == PDF_OK)
        status = pPage->SetValue("Resources", pResources);
    if (status == PDF_OK)
        status = pPage->SetReals("MediaBox", box, 4);
    if (status == PDF_OK)
        status = pUpdate->AddObject(pPage, pNumber, pGeneration, false);
    if (pResources)
        pResources->Release();
    if (pPage)
        pPage->Release();
    return status;
}

// The node's /Kids with the page's reference inserted at nPosition.
int InsertKid(CPdfDocument* pDocument, const SPathNode& node, unsigned nPosition, uint32_t nPage,
              uint32_t nPageGeneration)
{
    CPdfArray* pKids = nullptr;
    int status = ReadKids(pDocument, node.pDict, &pKids);
    if (status != PDF_OK)
        return status;
    // The new list is built beside the old one, so a failure on the way leaves the node as it was.
    // The finished array is set directly in the node, even where /Kids was a reference before, so
    // writing the node is enough to save it.
    CPdfArray* pNew = CPdfArray::Create();
    status = pNew ? PDF_OK : PDF_ERR_NO_MEMORY;
    for (CPdfArray::Node* pKid = pKids->Head(); pKid && status == PDF_OK; pKid = pKid->next)
        status = pNew->AddValue(pKid->value);
    if (status == PDF_OK)
        status = pNew->InsertReference(nPosition, static_cast<int>(nPage), static_cast<int>(nPageGeneration));
    if (status == PDF_OK)
        status = node.pDict->SetValue("Kids", pNew);
    if (pNew)
        pNew->Release();
    pKids->Release();
    return status;
}

}  // namespace

// Inserts an empty page so that it gets index nIndex. The position is found first, as its errors
// must come before anything is written; then the page object is created, because its number is
// needed for the parent's /Kids.
int CPdfDocument::InsertPage(int nIndex, float x1, float y1, float x2, float y2, float fUserUnit)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = GetUpdate(&pUpdate);
    int nRoot = 0, nRootGeneration = 0;
    if (status == PDF_OK)
        status = PagesReference(this, &nRoot, &nRootGeneration);
    // Keeps the nodes on the way down alive until the end of the function; parent and the loop
    // below use the dictionaries it holds.
    CNodePath path;
    unsigned nPosition = 0;
    if (status == PDF_OK)
        status = FindInsertionPoint(this, nRoot, nRootGeneration, nIndex, &path, &nPosition);
    if (status != PDF_OK)
        return status;

    const SPathNode& parent = path[path.Size() - 1];
    const float box[4] = {x1, y1, x2, y2};
    uint32_t nPage = 0, nPageGeneration = 0;
    status = CreatePageObject(pUpdate, parent, box, fUserUnit, &nPage, &nPageGeneration);
    if (status == PDF_OK)
        status = InsertKid(this, parent, nPosition, nPage, nPageGeneration);
    // Every node on the way down counts one page more, the deepest first.
    for (unsigned i = path.Size(); status == PDF_OK && i-- > 0;) {
        const SPathNode& node = path[i];
        status = node.nCount < 0x7FFFFFFF ? node.pDict->SetInteger("Count", node.nCount + 1) : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pUpdate->WriteObject(static_cast<uint32_t>(node.nNumber), static_cast<uint32_t>(node.nGeneration),
                                          node.pDict, false);
    }
    // Cleared after a failure as well, since some nodes may have been written by then.
    m_pageRefs.Clear();
    if (status == PDF_OK && m_pPageCount)
        status = m_pPageCount->Reload();
    return status;
}

namespace {

struct SRemoval {
    CPdfDocument* pDocument;
    CPdfUpdate* pUpdate;
    // Shared by the whole recursion, so a node listed under two parents is refused, not only a
    // node that contains itself.
    CPdfSet<int, CPdfIntOrder> visited;
};

// /Type of a kid met while removing: a page or a node; -999 for a kid that is not a
// dictionary, -996 for any other type.
int RemovalKid(CPdfDocument* pDocument, CPdfArray* pKids, CPdfArray::Node* pNode, int* pNumber, int* pGeneration,
               bool* pIsNode)
{
    int status = pKids->GetNodeReference(pNode, pNumber, pGeneration);
    CPdfDictionaryHolder kid;
    if (status == PDF_OK)
        status = PdfLoadDictionary(pDocument, *pNumber, *pGeneration, kid.Out());
    if (status != PDF_OK)
        return Malformed(status);
    if (HasType(kid.Get(), "Page"))
        *pIsNode = false;
    else if (HasType(kid.Get(), "Pages"))
        *pIsNode = true;
    else
        return PDF_ERR_WRONG_TYPE;
    return PDF_OK;
}

// Removes up to nLeft pages from position nStart of the subtree on; gives the node's /Count
// before and after. Nodes that lose nothing are not written again.
int RemoveInNode(SRemoval& removal, int nNumber, int nGeneration, unsigned nDepth, int64_t nStart, int64_t nLeft,
                 int* pOld, int* pNew)
{
    if (nDepth >= kPdfMaxParentChain || removal.visited.Find(nNumber))
        return PDF_ERR_INVALID;
    int status = removal.visited.Insert(nNumber);
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder node;
    status = PdfLoadDictionary(removal.pDocument, nNumber, nGeneration, node.Out());
    if (status != PDF_OK)
        return status == PDF_ERR_NO_MEMORY ? status : PDF_ERR_WRONG_TYPE;
    if (!HasType(node.Get(), "Pages"))
        return PDF_ERR_WRONG_TYPE;
    int nCount = 0;
    status = ReadCount(removal.pDocument, nNumber, node.Get(), 0, &nCount);
    if (status != PDF_OK)
        return status == PDF_ERR_NO_MEMORY ? status : PDF_ERR_FORMAT;
    *pOld = *pNew = nCount;
    // The range starts behind this node. The equal old and new counts tell the caller that nothing
    // was removed, and it then skips nCount pages.
    if (nStart >= nCount)
        return PDF_OK;

    CPdfArray* pKids = nullptr;
    status = ReadKids(removal.pDocument, node.Get(), &pKids);
    if (status != PDF_OK)
        return status;
    // The kids that stay are collected in a new array, and the node is not changed until all its
    // kids have been handled without error.
    CPdfArray* pKept = CPdfArray::Create();
    status = pKept ? PDF_OK : PDF_ERR_NO_MEMORY;
    int nNew = nCount;
    for (CPdfArray::Node* pKid = pKids->Head(); pKid && status == PDF_OK; pKid = pKid->next) {
        int nKid = 0, nKidGeneration = 0;
        bool bNode = false;
        status = RemovalKid(removal.pDocument, pKids, pKid, &nKid, &nKidGeneration, &bNode);
        if (status != PDF_OK)
            break;
        if (!bNode && nStart > 0) {
            --nStart;
        } else if (!bNode && nLeft > 0) {
            --nNew;
            --nLeft;
            // The page's reference is left out of the new list; the page object itself is not
            // touched here.
            continue;
        } else if (bNode && nLeft > 0) {
            int nKidOld = 0, nKidNew = 0;
            status = RemoveInNode(removal, nKid, nKidGeneration, nDepth + 1, nStart, nLeft, &nKidOld, &nKidNew);
            if (status != PDF_OK)
                break;
            // The parent falls by what the subtree really lost. The start falls by the subtree's
            // old count, not its new one, since nStart refers to positions before the removal.
            nNew -= nKidOld - nKidNew;
            nLeft -= nKidOld - nKidNew;
            nStart = nStart > nKidOld ? nStart - nKidOld : 0;
        }
        // A node stays in /Kids even if all its pages are gone; its /Count is 0 then.
        status = pKept->AddValue(pKid->value);
    }
    if (status == PDF_OK && nNew != nCount) {
        status = node.Get()->SetValue("Kids", pKept);
        if (status == PDF_OK)
            status = node.Get()->SetInteger("Count", nNew);
        if (status == PDF_OK)
            status = removal.pUpdate->WriteObject(static_cast<uint32_t>(nNumber), static_cast<uint32_t>(nGeneration),
                                                  node.Get(), false);
    }
    if (pKept)
        pKept->Release();
    pKids->Release();
    if (status == PDF_OK)
        *pNew = nNew;
    return status;
}

}  // namespace

// Removes up to nCount pages from index nFirst. A range reaching past the end removes what is
// there, and one that starts behind the last page changes nothing and still succeeds.
int CPdfDocument::RemovePages(int nFirst, int nCount)
{
    if (nFirst < 0 || nCount < 0)
        return PDF_ERR_WRONG_TYPE;
    CPdfUpdate* pUpdate = nullptr;
    int status = GetUpdate(&pUpdate);
    if (status == PDF_OK)
        status = pUpdate->PushState();
    if (status != PDF_OK)
        return status;
    int nRoot = 0, nRootGeneration = 0;
    status = PagesReference(this, &nRoot, &nRootGeneration);
    // There is no early return once PushState has succeeded, because each pushed state has to be
    // matched by the PopState below.
    if (status == PDF_OK) {
        SRemoval removal{this, pUpdate, {}};
        int nOld = 0, nNew = 0;
        status = RemoveInNode(removal, nRoot, nRootGeneration, 0, nFirst, nCount, &nOld, &nNew);
    }
    // All or nothing: a failure returns the document to the state before the removal.
    int nPop = pUpdate->PopState(status != PDF_OK);
    if (status == PDF_OK)
        status = nPop;
    // Cleared whether the removal succeeded or was undone. The page count is read again only after
    // success, since otherwise the old one still holds.
    m_pageRefs.Clear();
    if (status == PDF_OK && m_pPageCount)
        status = m_pPageCount->Reload();
    return status;
}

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

#include <new>
#include <string.h>

int PdfLoadDictionary(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfDictionary** ppDict)
{
    CPdfIndirectObject object(pDocument);
    int status = pDocument->LoadObject(nNumber, nGeneration, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    pValue->Retain();
    *ppDict = static_cast<CPdfDictionary*>(pValue);
    return PDF_OK;
}

void CPdfDictionaryHolder::Reset(CPdfDictionary* pDict)
{
    if (m_pDict)
        m_pDict->Release();
    m_pDict = pDict;
}

namespace {

bool HasType(CPdfDictionary* pDict, const char* pType)
{
    const char* pName = nullptr;
    return pDict->GetName("Type", &pName) == PDF_OK && strcmp(pName, pType) == 0;
}

// /Count of a page-tree node: an integer (references resolved) of at least nMinimum.
int ReadCount(CPdfDocument* pDocument, CPdfDictionary* pNode, int nMinimum, int* pCount)
{
    CPdfIndirectObject resolver(pDocument);
    int nCount = 0;
    if (pNode->GetInteger("Count", &nCount, &resolver) != PDF_OK || nCount < nMinimum)
        return PDF_ERR_INVALID;
    *pCount = nCount;
    return PDF_OK;
}

// The catalog's /Pages reference.
int PagesReference(CPdfDocument* pDocument, int* pNumber, int* pGeneration)
{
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
    int nNumber = 0;
    int nGeneration = 0;
    bool bNode = false;
    int nCount = 0;
    CPdfDictionaryHolder dict;
};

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
    return ReadCount(pDocument, pKid->dict.Get(), 0, &pKid->nCount);
}

// /Kids of a node (a reference is followed), retained for the caller.
int ReadKids(CPdfDocument* pDocument, CPdfDictionary* pNode, CPdfArray** ppKids)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pKids = nullptr;
    if (pNode->GetArray("Kids", &pKids, &resolver) != PDF_OK)
        return PDF_ERR_INVALID;
    pKids->Retain();
    *ppKids = pKids;
    return PDF_OK;
}

}  // namespace

// ---- catalog and page count ----

int CPdfDocument::LoadCatalog()
{
    if (m_pCatalog)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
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
    m_pCatalog = pCatalog;
    // A catalog /Version above the header's is the document's version.
    CPdfIndirectObject resolver(this);
    const char* pVersion = nullptr;
    if (pCatalog->GetDictionary()->GetName("Version", &pVersion, &resolver) != PDF_OK)
        return PDF_OK;
    CPdfVersion version;
    status = version.Parse(pVersion);
    if (status != PDF_OK)
        return status;
    if (version.GetValue() > m_version.GetValue())
        m_version.Parse(pVersion);
    return PDF_OK;
}

int CPdfPageCount::Serialize()
{
    return PDF_ERR_NOT_IMPLEMENTED;
}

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
    if (root.Get()->Find("Type") && !HasType(root.Get(), "Pages"))
        return PDF_ERR_INVALID;
    return ReadCount(m_pDocument, root.Get(), 0, &m_nCount);
}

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

void CPdfDocument::ReleaseParts(bool bFinal)
{
    if (m_pCatalog)
        m_pCatalog->Release();
    m_pCatalog = nullptr;
    if (m_pPageCount)
        m_pPageCount->Release();
    m_pPageCount = nullptr;
    m_pageRefs.Clear();
    m_firstId.Clear();
    m_secondId.Clear();
    m_nPermissions = m_nFullAccessPermissions = ~0ull;
    if (bFinal)
        DeleteCMYKTransform();
}

// ---- page position ----

int CPdfDocument::GetPageIndex(int nNumber, int nGeneration, int* pIndex)
{
    CPdfDictionaryHolder child;
    int status = PdfLoadDictionary(this, nNumber, nGeneration, child.Out());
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
        if (!bFound || nIndex > 0x7FFFFFFF)
            return PDF_ERR_INVALID;
        nChild = nParent;
        nChildGeneration = nParentGeneration;
        if (node.Get()->GetReference("Parent", &nParent, &nParentGeneration) != PDF_OK)
            break;
    }
    *pIndex = static_cast<int>(nIndex);
    return PDF_OK;
}

int CPdfDocument::FindPage(int nIndex, int* pNumber, int* pGeneration)
{
    int nRoot = 0, nRootGeneration = 0;
    int status = PagesReference(this, &nRoot, &nRootGeneration);
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder root;
    if (PdfLoadDictionary(this, nRoot, nRootGeneration, root.Out()) != PDF_OK)
        return PDF_ERR_INVALID;
    if (root.Get()->Find("Type") && !HasType(root.Get(), "Pages"))
        return PDF_ERR_INVALID;
    int nCount = 0;
    status = ReadCount(this, root.Get(), 1, &nCount);
    if (status != PDF_OK)
        return status;
    if (nIndex < 0 || nIndex >= nCount)
        return PDF_ERR_NOT_FOUND;
    if (!m_pageRefs.IsValidFor(nRoot, nRootGeneration, nCount)) {
        status = m_pageRefs.Build(this, nRoot, nRootGeneration, root.Get(), nCount);
        if (status != PDF_OK)
            return status;
    }
    return m_pageRefs.Find(nIndex, pNumber, pGeneration);
}

// ---- the page-reference cache ----

void CPdfPageRefCache::Clear()
{
    m_runs.Clear();
    m_nFilled = 0;
    m_bBuilt = false;
}

int CPdfPageRefCache::Add(int64_t nLength, int nNumber, int nGeneration, int nStatus)
{
    if (nLength <= 0)
        return PDF_OK;
    int status = m_runs.Append(SRun{m_nFilled, nLength, nNumber, nGeneration, nStatus});
    m_nFilled += nLength;
    return status;
}

namespace {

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

int CPdfPageRefCache::Build(CPdfDocument* pDocument, int nRootNumber, int nRootGeneration, CPdfDictionary* pRoot,
                            int nCount)
{
    Clear();
    CPdfVector<SFrame, 16> frames;
    CPdfSet<int, CPdfIntOrder> visited;
    CPdfArray* pRootKids = nullptr;
    int status = visited.Insert(nRootNumber);
    if (status != PDF_OK)
        return status;
    int nKidsStatus = ReadKids(pDocument, pRoot, &pRootKids);
    if (nKidsStatus != PDF_OK)
        status = Add(nCount, 0, 0, nKidsStatus);
    else if ((status = frames.Append(SFrame{pRootKids, pRootKids->Head(), nCount})) != PDF_OK)
        pRootKids->Release();
    while (status == PDF_OK && frames.Size() > 0) {
        SFrame& top = frames[frames.Size() - 1];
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
            top.nRemaining = 0;
            continue;
        }
        if (!kid.bNode) {
            status = Add(1, kid.nNumber, kid.nGeneration, PDF_OK);
            --top.nRemaining;
            continue;
        }
        int64_t nSlots = kid.nCount < top.nRemaining ? kid.nCount : top.nRemaining;
        top.nRemaining -= nSlots;
        if (nSlots == 0)
            continue;
        CPdfArray* pKids = nullptr;
        if (visited.Find(kid.nNumber) || frames.Size() >= kMaxDepth) {
            status = Add(nSlots, 0, 0, PDF_ERR_INVALID);
        } else if ((status = visited.Insert(kid.nNumber)) != PDF_OK) {
        } else if ((nKidsStatus = ReadKids(pDocument, kid.dict.Get(), &pKids)) != PDF_OK) {
            status = Add(nSlots, 0, 0, nKidsStatus);
        } else if ((status = frames.Append(SFrame{pKids, pKids->Head(), nSlots})) != PDF_OK) {
            pKids->Release();
        }
    }
    ReleaseFrames(frames);
    if (status != PDF_OK) {
        Clear();
        return status;
    }
    m_bBuilt = true;
    m_nRootNumber = nRootNumber;
    m_nRootGeneration = nRootGeneration;
    m_nCount = nCount;
    return PDF_OK;
}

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

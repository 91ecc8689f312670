/*
 * Keeps handlers in a list with the latest used at the head, so that eviction can take the tail.
 * The list owns one reference per entry, and the running total follows the sizes recorded in the
 * entries, so both change together whenever an entry comes or goes.
 */
#include "graphics/PdfXObjectCache.h"

#include "core/PdfDocument.h"
#include "filters/PdfFilter.h"

class CPdfXObjectCache::CLock {
public:
    explicit CLock(CPdfDocument* pDocument) : m_pDocument(pDocument) { m_pDocument->Lock(); }
    ~CLock() { m_pDocument->Unlock(); }

private:
    CPdfDocument* m_pDocument;
};

CPdfXObjectCache::CPdfXObjectCache(CPdfDocument* pDocument, uint64_t nBudget)
    : m_pDocument(pDocument), m_nBudget(nBudget ? nBudget : CPdfFilter::kDefaultOutputLimit)
{
}

CPdfXObjectCache::~CPdfXObjectCache()
{
    Clear();
}

CPdfXObjectCache::Node* CPdfXObjectCache::FindNode(int nNumber, int nGeneration) const
{
    for (Node* node = Head(); node; node = node->next)
        if (node->value.nNumber == nNumber && node->value.nGeneration == nGeneration)
            return node;
    return nullptr;
}

// The caller must hold the lock. The size and handler are read first because Unlink frees the
// node.
void CPdfXObjectCache::Drop(Node* node)
{
    m_nTotal -= node->value.nSize;
    node->value.pHandler->Release();
    Unlink(node);
}

CPdfXObjectStream::CDataHandler* CPdfXObjectCache::Find(int nNumber, int nGeneration)
{
    CLock lock(m_pDocument);
    Node* node = FindNode(nNumber, nGeneration);
    if (!node)
        return nullptr;
    // Copied out before the node goes. The caller's reference is added first, so the handler
    // survives if the list has to give up its own below.
    TItem item = node->value;
    item.pHandler->AddRef();
    // To the front; re-linking cannot fail for want of memory after the unlink freed a node,
    // but when it does the entry is simply no longer cached.
    Unlink(node);
    if (CPdfList<TItem>::Insert(0, item) != PDF_OK) {
        m_nTotal -= item.nSize;
        item.pHandler->Release();
    }
    return item.pHandler;
}

void CPdfXObjectCache::Remove(int nNumber, int nGeneration)
{
    CLock lock(m_pDocument);
    Node* node = FindNode(nNumber, nGeneration);
    if (node)
        Drop(node);
}

void CPdfXObjectCache::Release(CPdfXObjectStream::CDataHandler* pHandler)
{
    CLock lock(m_pDocument);
    pHandler->Release();
}

int CPdfXObjectCache::Insert(int nNumber, int nGeneration, CPdfXObjectStream::CDataHandler* pHandler)
{
    CLock lock(m_pDocument);
    // The caller needs its own reference to pHandler: if that handler is already cached under this
    // key, the drop gives up the list's.
    if (Node* node = FindNode(nNumber, nGeneration))
        Drop(node);
    const uint64_t nSize = pHandler->GetMemorySize();
    // Counted before evicting to make room in advance: with a budget of 100, 90 held and 30
    // coming, entries go until at most 70 remain.
    m_nTotal += nSize;
    while (m_nTotal > m_nBudget) {
        if (!Tail()) {
            m_nTotal = 0;
            return PDF_OK;
        }
        Drop(Tail());
    }
    int status = CPdfList<TItem>::Insert(0, TItem{nNumber, nGeneration, pHandler, nSize});
    if (status != PDF_OK) {
        m_nTotal -= nSize;
        return status;
    }
    pHandler->AddRef();
    return PDF_OK;
}

void CPdfXObjectCache::Clear()
{
    CLock lock(m_pDocument);
    while (Head())
        Drop(Head());
    m_nTotal = 0;
}

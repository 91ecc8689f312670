#ifndef VELLUM_GRAPHICS_PDFXOBJECTCACHE_H
#define VELLUM_GRAPHICS_PDFXOBJECTCACHE_H

#include "core/PdfList.h"
#include "graphics/PdfXObjectStream.h"

#include <stdint.h>

class CPdfDocument;

// One entry of the XObject cache.
struct SPdfXObjectCacheItem {
    int nNumber;
    int nGeneration;
    CPdfXObjectStream::CDataHandler* pHandler;  // one reference held
    uint64_t nSize;                              // counted at insertion
};

// Decoded images shared by every page of a document, keyed by object number and generation,
// most recently used first, within a byte budget. Pages render on several threads: every
// operation, and every change of a held handler's count, runs under the document lock.
class CPdfXObjectCache : private CPdfList<SPdfXObjectCacheItem> {
public:
    typedef SPdfXObjectCacheItem TItem;

    // nBudget 0: the default stream output limit.
    CPdfXObjectCache(CPdfDocument* pDocument, uint64_t nBudget);
    ~CPdfXObjectCache() override;

    // The handler with one reference added for the caller (who drops it with Release), or
    // null. A hit becomes the most recently used entry.
    CPdfXObjectStream::CDataHandler* Find(int nNumber, int nGeneration);
    void Remove(int nNumber, int nGeneration);
    void Release(CPdfXObjectStream::CDataHandler* pHandler);
    // Replaces an entry of the key; evicts the least recently used entries while the total
    // passes the budget. A handler larger than the budget empties the cache and is not kept
    // (still 0). -1000.
    int Insert(int nNumber, int nGeneration, CPdfXObjectStream::CDataHandler* pHandler);
    // Drops every entry: the document's objects changed, or it closes.
    void Clear();

    unsigned Count() const { return CPdfList<TItem>::Count(); }
    uint64_t TotalSize() const { return m_nTotal; }
    uint64_t Budget() const { return m_nBudget; }

private:
    class CLock;
    Node* FindNode(int nNumber, int nGeneration) const;
    void Drop(Node* node);

    CPdfDocument* m_pDocument;
    uint64_t m_nTotal = 0;
    uint64_t m_nBudget;
};

#endif

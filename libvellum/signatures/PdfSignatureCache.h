#ifndef VELLUM_SIGNATURES_PDFSIGNATURECACHE_H
#define VELLUM_SIGNATURES_PDFSIGNATURECACHE_H

#include "core/PdfMap.h"
#include "core/PdfRefHandler.h"

#include <stdint.h>

class CPdfCancellationSignal;
class CPdfDocument;
class CPdfHash;
class CPdfProgressListener;
class CPdfSignature;

// Every signature an open document has loaded, from its fields and from /Perms, the newest
// revision (largest signed size) first; equal sizes keep the order they were added in.
class CPdfSignatureCache : public CPdfRefHandler {
public:
    explicit CPdfSignatureCache(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

    // Retains the signature; -1000 leaves the cache unchanged.
    int Add(CPdfSignature* pSignature);
    unsigned GetCount() const { return m_tree.Count(); }
    // The n-th signature in order, or null.
    CPdfSignature* GetAt(unsigned nIndex) const;

    // The first in order with that signature dictionary, or that field; number 0 finds none.
    CPdfSignature* FindByDictionary(int nNumber, int nGeneration) const;
    CPdfSignature* FindByObject(int nNumber, int nGeneration) const;
    CPdfSignature* FindByType(int nType) const;
    // The first whose value has this hash.
    CPdfSignature* FindByHash(const CPdfHash& hash) const;
    // The next later revision (null: the oldest), the next older one (null: the newest), and
    // the next later one whose value has a valid time stamp (null: from the oldest on). The
    // given signature is found by identity; one that is not in the cache gives null.
    CPdfSignature* FindNext(CPdfSignature* pSignature) const;
    CPdfSignature* FindPrev(CPdfSignature* pSignature) const;
    CPdfSignature* FindNextTimeStamped(CPdfSignature* pSignature) const;

    // Verifies every signature in order; the result of the last verification that ran, or
    // -984 when cancelled (that signature reset). The signed revisions are closed after.
    int VerifyAll(bool bForce, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress);
    // Every status folded with CombineSignatureStatus from 1 (unsigned) on.
    int GetOverallStatus() const;

    CPdfDocument* GetDocument() const { return m_pDocument; }

protected:
    // The signatures are released and cut off the document, which is going.
    ~CPdfSignatureCache() override;

private:
    // Larger signed sizes first.
    struct SSizeOrder {
        static int Compare(CPdfSignature* a, CPdfSignature* b);
    };
    typedef CPdfSet<CPdfSignature*, SSizeOrder> CTree;
    typedef CTree::Node Node;

    Node* Locate(CPdfSignature* pSignature) const;
    static Node* Prev(Node* pNode);
    Node* Last() const;

    CPdfDocument* m_pDocument;
    CTree m_tree;
};

#endif

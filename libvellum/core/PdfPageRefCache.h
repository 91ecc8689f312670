#ifndef VELLUM_CORE_PDFPAGEREFCACHE_H
#define VELLUM_CORE_PDFPAGEREFCACHE_H

#include "core/PdfMap.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfDocument;

// The page references of a whole page tree, found by one walk, so that opening page i does
// not load the kids before it again each time. The walk gives each /Pages kid exactly the
// slots its /Count claims, as a descent by index would: slots a subtree does not fill, and
// those after a malformed kid, hold the error that descent would meet. Valid for the root
// it was built for, until Clear: every change of the document clears it.
//
// It also keeps the /Pages nodes that pages inherit attributes from, each without its /Kids,
// so that opening a page of a flat tree does not parse the root's huge /Kids again.
class CPdfPageRefCache {
public:
    // Walks at most this deep; deeper chains are malformed trees.
    static const unsigned kMaxDepth = 256;

    CPdfPageRefCache() = default;
    CPdfPageRefCache(const CPdfPageRefCache&) = delete;
    CPdfPageRefCache& operator=(const CPdfPageRefCache&) = delete;
    ~CPdfPageRefCache() { Clear(); }

    bool IsBuiltFor(int nRootNumber, int nRootGeneration) const
    {
        return m_bBuilt && m_nRootNumber == nRootNumber && m_nRootGeneration == nRootGeneration;
    }
    // The root's /Count when it was built.
    int GetCount() const { return m_nCount; }
    // pRoot: the loaded root node whose /Count is nCount (at least 1).
    int Build(CPdfDocument* pDocument, int nRootNumber, int nRootGeneration, CPdfDictionary* pRoot, int nCount);
    // The page in slot nIndex (below the count it was built for), or that slot's error.
    int Find(int nIndex, int* pNumber, int* pGeneration) const;
    void Clear();

    // The kept node n g (without /Kids, shared: read only), or null.
    CPdfDictionary* FindNode(int nNumber, int nGeneration) const;
    // The loaded node without /Kids, kept unless its number is kept already, and retained for
    // the caller when ppKept is given.
    int AddNode(int nNumber, int nGeneration, CPdfDictionary* pNode, CPdfDictionary** ppKept);

private:
    // A run of slots from nFirst: one page (nStatus 0) or nLength slots that give nStatus.
    struct SRun {
        int64_t nFirst;
        int64_t nLength;
        int nNumber;
        int nGeneration;
        int nStatus;
    };
    int Add(int64_t nLength, int nNumber, int nGeneration, int nStatus);

    struct SNode {
        int nGeneration;
        CPdfDictionary* pDict;
    };

    CPdfVector<SRun, 64> m_runs;
    CPdfMap<int, SNode, CPdfIntOrder> m_nodes;
    int64_t m_nFilled = 0;
    bool m_bBuilt = false;
    int m_nRootNumber = 0;
    int m_nRootGeneration = 0;
    int m_nCount = 0;
};

#endif

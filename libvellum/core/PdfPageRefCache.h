#ifndef VELLUM_CORE_PDFPAGEREFCACHE_H
#define VELLUM_CORE_PDFPAGEREFCACHE_H

#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfDocument;

// The page references of a whole page tree, found by one walk, so that opening page i does
// not load the kids before it again each time. The walk gives each /Pages kid exactly the
// slots its /Count claims, as a descent by index would: slots a subtree does not fill, and
// those after a malformed kid, hold the error that descent would meet. Valid for the root
// and /Count it was built for.
class CPdfPageRefCache {
public:
    // Walks at most this deep; deeper chains are malformed trees.
    static const unsigned kMaxDepth = 256;

    bool IsValidFor(int nRootNumber, int nRootGeneration, int nCount) const
    {
        return m_bBuilt && m_nRootNumber == nRootNumber && m_nRootGeneration == nRootGeneration && m_nCount == nCount;
    }
    // pRoot: the loaded root node whose /Count is nCount (at least 1).
    int Build(CPdfDocument* pDocument, int nRootNumber, int nRootGeneration, CPdfDictionary* pRoot, int nCount);
    // The page in slot nIndex (below the count it was built for), or that slot's error.
    int Find(int nIndex, int* pNumber, int* pGeneration) const;
    void Clear();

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

    CPdfVector<SRun, 64> m_runs;
    int64_t m_nFilled = 0;
    bool m_bBuilt = false;
    int m_nRootNumber = 0;
    int m_nRootGeneration = 0;
    int m_nCount = 0;
};

#endif

#ifndef VELLUM_CORE_PDFNAMETREE_H
#define VELLUM_CORE_PDFNAMETREE_H

#include "core/PdfIndirectObject.h"
#include "core/PdfMap.h"
#include "core/PdfVector.h"

class CPdfArray;
class CPdfDictionary;
class CPdfDocument;
class CPdfObject;

// A name tree: string keys mapped to values through /Kids nodes with /Limits and /Names leaves.
class CPdfNameTree {
public:
    // Walks at most this deep; deeper trees are malformed.
    static const unsigned kMaxDepth = 64;

    // The root is not retained: the caller keeps it alive while the tree is used.
    CPdfNameTree(CPdfDocument* pDocument, CPdfDictionary* pRoot);
    CPdfNameTree(const CPdfNameTree&) = delete;
    CPdfNameTree& operator=(const CPdfNameTree&) = delete;

    // The value under the key, unresolved, valid until the next Find; null when absent or unreadable.
    CPdfObject* Find(const char* pKey, unsigned nLength);
    CPdfObject* FindInNames(const char* pKey, unsigned nLength, CPdfArray* pNames);
    // The leaf that can hold the key; (0, 0) when there is none.
    void FindLeaf(CPdfDictionary* pNode, const char* pKey, unsigned nLength, int* pNumber, int* pGeneration);

    CPdfDocument* GetDocument() const { return m_pDocument; }
    CPdfDictionary* GetRoot() const { return m_pRoot; }

private:
    CPdfDocument* m_pDocument;
    CPdfIndirectObject m_leaf;
    CPdfIndirectObject m_names;
    CPdfDictionary* m_pRoot;
};

// Visits every entry of a name tree: leaves in the order of their smallest keys, the pairs of
// a leaf in array order. Construct, LoadNode, then GetKey/GetValue/Next until IsEnd.
class CPdfNameTreeIterator {
public:
    explicit CPdfNameTreeIterator(CPdfNameTree* pTree) : m_pTree(pTree) {}
    CPdfNameTreeIterator(const CPdfNameTreeIterator&) = delete;
    CPdfNameTreeIterator& operator=(const CPdfNameTreeIterator&) = delete;
    ~CPdfNameTreeIterator() { Clear(); }

    int LoadNode();
    bool IsEnd() const;
    int GetKey(const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver);
    CPdfObject* GetValue() const;
    int Next();
    void Clear();

private:
    struct SKid {
        unsigned char* pKey;  // owned copy of the kid's smallest key
        unsigned nKeyLength;
        unsigned nOrder;  // position in /Kids, so that equal keys keep it
        int nNumber;
        int nGeneration;
    };
    struct SFrame {
        CPdfDictionary* pNode;
        CPdfArray* pNames;
        SKid* pKids;
        unsigned nKids;
        unsigned nPosition;
    };

    // Makes node n g (0: the root) the current node.
    int Descend(int nNumber, int nGeneration);
    // Moves on until the current node is a leaf with a pair at its position, or to the end.
    int Settle();
    int SortKids(CPdfArray* pKids, SFrame* pFrame);
    void Pop();
    SFrame* Top() const { return m_frames.Size() ? &const_cast<SFrame&>(m_frames[m_frames.Size() - 1]) : nullptr; }

    CPdfNameTree* m_pTree;
    CPdfVector<SFrame, 8> m_frames;
    CPdfSet<int, CPdfIntOrder> m_visited;
};

#endif

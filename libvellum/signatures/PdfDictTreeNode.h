#ifndef VELLUM_SIGNATURES_PDFDICTTREENODE_H
#define VELLUM_SIGNATURES_PDFDICTTREENODE_H

#include "core/PdfIndirectObject.h"
#include "core/PdfMap.h"

class CPdfDictionary;
class CPdfDocument;
class CPdfObject;

// A dictionary with its /Parent chain, for values inherited from ancestors (page attributes,
// field entries). Parents load on demand and stay until the node is deleted. A chain longer
// than kMaxDepth or one that returns to a node already on it ends there: the key is not found.
class CPdfDictTreeNode {
public:
    static const unsigned kMaxDepth = 256;

    // The dictionary is not retained; nNumber names its object (0: a direct dictionary). The
    // parents of a page come from the document's shared page-tree nodes, read once per document.
    CPdfDictTreeNode(CPdfDocument* pDocument, CPdfDictionary* pDictionary, int nNumber = 0, int nGeneration = 0,
                     bool bPage = false);
    virtual ~CPdfDictTreeNode();
    CPdfDictTreeNode(const CPdfDictTreeNode&) = delete;
    CPdfDictTreeNode& operator=(const CPdfDictTreeNode&) = delete;

    // The nearest value of the key, unresolved, or loaded through the resolver when it is a
    // reference and a resolver is given; 0 with a null value when no node has it.
    int Lookup(const char* pKey, CPdfObject** ppValue, CPdfIndirectObject* pResolver);
    // The parent node, made on first use; null at the top of the chain.
    CPdfDictTreeNode* Parent();
    CPdfDictionary* GetDictionary() const { return m_pDictionary; }
    CPdfDocument* GetDocument() const { return m_pDocument; }

private:
    struct SId {
        int nNumber;
        int nGeneration;
    };
    struct CIdOrder {
        static int Compare(const SId& a, const SId& b)
        {
            if (a.nNumber != b.nNumber)
                return a.nNumber < b.nNumber ? -1 : 1;
            return (a.nGeneration > b.nGeneration) - (a.nGeneration < b.nGeneration);
        }
    };

    CPdfDictTreeNode(CPdfDictTreeNode* pChild, CPdfDictionary* pDictionary);

    CPdfDocument* m_pDocument;
    CPdfDictionary* m_pDictionary;
    CPdfIndirectObject m_resolver;
    CPdfDictTreeNode* m_pParent = nullptr;
    CPdfDictTreeNode* m_pRoot;
    bool m_bPage;
    // A shared page-tree node this node stands for, one reference held.
    CPdfDictionary* m_pShared = nullptr;
    bool m_bParentMayExist = true;
    unsigned m_nDepth = 0;
    // The chain's object ids, kept by the node it starts from.
    CPdfSet<SId, CIdOrder> m_visited;
};

#endif

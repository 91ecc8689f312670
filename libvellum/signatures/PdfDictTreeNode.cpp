/*
 * Finds inherited values by walking from a dictionary up its /Parent links, making each parent
 * node only when the search gets that far. The start node owns the whole chain through m_pParent
 * and holds the one set of visited ids, which the other nodes reach through m_pRoot.
 */
#include "signatures/PdfDictTreeNode.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <new>

CPdfDictTreeNode::CPdfDictTreeNode(CPdfDocument* pDocument, CPdfDictionary* pDictionary, int nNumber, int nGeneration,
                                   bool bPage)
    : m_pDocument(pDocument), m_pDictionary(pDictionary), m_resolver(pDocument), m_pRoot(this), m_bPage(bPage)
{
    // The start object counts as visited, so a /Parent that leads back to it ends the chain. If
    // its id cannot be stored, no parent is looked for at all.
    if (nNumber > 0 && m_visited.Insert({nNumber, nGeneration}) != PDF_OK)
        m_bParentMayExist = false;
}

CPdfDictTreeNode::CPdfDictTreeNode(CPdfDictTreeNode* pChild, CPdfDictionary* pDictionary)
    : m_pDocument(pChild->m_pDocument), m_pDictionary(pDictionary), m_resolver(pChild->m_pDocument),
      m_pRoot(pChild->m_pRoot), m_bPage(pChild->m_bPage), m_nDepth(pChild->m_nDepth + 1)
{
}

CPdfDictTreeNode::~CPdfDictTreeNode()
{
    if (m_pShared)
        m_pShared->Release();
    // Iteratively, so that a long chain does not deepen the stack.
    CPdfDictTreeNode* pNode = m_pParent;
    // Each node is unlinked before it is deleted, so its own destructor finds no parent and does
    // not recurse.
    m_pParent = nullptr;
    while (pNode) {
        CPdfDictTreeNode* pNext = pNode->m_pParent;
        pNode->m_pParent = nullptr;
        delete pNode;
        pNode = pNext;
    }
}

CPdfDictTreeNode* CPdfDictTreeNode::Parent()
{
    if (m_pParent || !m_bParentMayExist)
        return m_pParent;
    // Cleared before the attempt, so a failure or the top of the chain is remembered and not tried
    // again.
    m_bParentMayExist = false;
    // The start node has depth 0. At depth 255 the test is 255 + 1 >= 256, so a chain has at most
    // 256 nodes.
    if (!m_pDictionary || m_nDepth + 1 >= kMaxDepth)
        return nullptr;
    CPdfObject* pStored = m_pDictionary->Find("Parent");
    SId id = {0, 0};
    if (pStored && pStored->GetType() == PDF_TYPE_REFERENCE) {
        static_cast<CPdfSimpleObject*>(pStored)->GetReference(&id.nNumber, &id.nGeneration);
        if (m_pRoot->m_visited.Find(id) || m_pRoot->m_visited.Insert(id) != PDF_OK)
            return nullptr;
    }
    // A page's ancestors are shared by all its siblings: each is read once, without its /Kids.
    if (m_bPage && id.nNumber > 0) {
        CPdfDictionary* pShared = nullptr;
        if (m_pDocument->LoadPageTreeNode(id.nNumber, id.nGeneration, &pShared) != PDF_OK)
            return nullptr;
        m_pParent = new (std::nothrow) CPdfDictTreeNode(this, pShared);
        if (m_pParent)
            m_pParent->m_pShared = pShared;
        else
            pShared->Release();
        return m_pParent;
    }
    // Loaded through the member resolver, not a local one, because the parent node does not retain
    // this dictionary and uses it after the call.
    CPdfDictionary* pParent = nullptr;
    if (m_pDictionary->GetDictionary("Parent", &pParent, &m_resolver) != PDF_OK)
        return nullptr;
    m_pParent = new (std::nothrow) CPdfDictTreeNode(this, pParent);
    return m_pParent;
}

int CPdfDictTreeNode::Lookup(const char* pKey, CPdfObject** ppValue, CPdfIndirectObject* pResolver)
{
    *ppValue = nullptr;
    for (CPdfDictTreeNode* pNode = this; pNode; pNode = pNode->Parent()) {
        CPdfObject* pValue = pNode->m_pDictionary ? pNode->m_pDictionary->Find(pKey) : nullptr;
        if (!pValue)
            continue;
        if (pResolver && pValue->GetType() == PDF_TYPE_REFERENCE)
            return pNode->m_pDictionary->GetResolvedValue(pKey, pResolver, ppValue);
        *ppValue = pValue;
        return PDF_OK;
    }
    return PDF_OK;
}

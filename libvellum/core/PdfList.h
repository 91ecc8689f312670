#ifndef VELLUM_CORE_PDFLIST_H
#define VELLUM_CORE_PDFLIST_H

#include "core/PdfErrors.h"

#include <new>

// A doubly linked list of values. Destroying or clearing it frees the nodes only: an owner that
// keeps references in a list releases them first.
template <typename T>
class CPdfList {
public:
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };

    CPdfList() = default;
    CPdfList(const CPdfList&) = delete;
    CPdfList& operator=(const CPdfList&) = delete;
    virtual ~CPdfList() { Clear(); }

    unsigned Count() const { return m_nCount; }
    Node* Head() const { return m_pHead; }
    Node* Tail() const { return m_pTail; }

    // The node at an index, walking from the head; null past the end.
    Node* NodeAt(unsigned index) const
    {
        if (index >= m_nCount)
            return nullptr;
        Node* node = m_pHead;
        while (index--)
            node = node->next;
        return node;
    }

    int Append(const T& value) { return InsertBefore(nullptr, value); }

    // Inserts before the node at index; index == Count() appends, a larger one is -998.
    int Insert(unsigned index, const T& value)
    {
        if (index > m_nCount)
            return PDF_ERR_NOT_FOUND;
        return InsertBefore(NodeAt(index), value);
    }

    int Remove(unsigned index)
    {
        Node* node = NodeAt(index);
        if (!node)
            return PDF_ERR_NOT_FOUND;
        Unlink(node);
        return PDF_OK;
    }

    void Unlink(Node* node)
    {
        (node->prev ? node->prev->next : m_pHead) = node->next;
        (node->next ? node->next->prev : m_pTail) = node->prev;
        delete node;
        --m_nCount;
    }

    void Clear()
    {
        Node* node = m_pHead;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

private:
    // Links a new node before `before`, or at the tail when it is null.
    int InsertBefore(Node* before, const T& value)
    {
        Node* node = new (std::nothrow) Node{value, nullptr, before};
        if (!node)
            return PDF_ERR_NO_MEMORY;
        node->prev = before ? before->prev : m_pTail;
        (node->prev ? node->prev->next : m_pHead) = node;
        (before ? before->prev : m_pTail) = node;
        ++m_nCount;
        return PDF_OK;
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    unsigned m_nCount = 0;
};

#endif

#ifndef VELLUM_CORE_PDFMAP_H
#define VELLUM_CORE_PDFMAP_H

#include "core/PdfErrors.h"

#include <new>
#include <string.h>

// Key orders of the trees: C strings by strcmp, integers by value.
struct CPdfStrOrder {
    static int Compare(const char* a, const char* b) { return strcmp(a, b); }
};
struct CPdfIntOrder {
    static int Compare(int a, int b) { return (a > b) - (a < b); }
};

template <typename K, typename V>
struct CPdfMapNode {
    K key;
    V value;
    CPdfMapNode* parent;
    CPdfMapNode* left;
    CPdfMapNode* right;
    int level;
};

template <typename K>
struct CPdfSetNode {
    K key;
    CPdfSetNode* parent;
    CPdfSetNode* left;
    CPdfSetNode* right;
    int level;
};

// An ordered tree with the AA balancing rule. Entries are only added (callers look a key up
// first, so keys are unique); the tree is emptied as a whole. Nothing here recurses.
template <typename TNode, typename K, typename Order>
class CPdfAATree {
public:
    typedef TNode Node;

    CPdfAATree() = default;
    CPdfAATree(const CPdfAATree&) = delete;
    CPdfAATree& operator=(const CPdfAATree&) = delete;
    // Frees the nodes only; owners release what the entries refer to first.
    ~CPdfAATree() { FreeNodes(); }

    unsigned Count() const { return m_nCount; }
    Node* Root() const { return m_pRoot; }

    Node* Find(const K& key) const
    {
        Node* node = m_pRoot;
        while (node) {
            int c = Order::Compare(key, node->key);
            if (c == 0)
                return node;
            node = c < 0 ? node->left : node->right;
        }
        return nullptr;
    }

    Node* First() const { return m_pRoot ? Leftmost(m_pRoot) : nullptr; }

    static Node* Next(Node* node)
    {
        if (node->right)
            return Leftmost(node->right);
        while (node->parent && node->parent->right == node)
            node = node->parent;
        return node->parent;
    }

    // The n-th entry in key order, or null.
    Node* At(unsigned n) const
    {
        if (n >= m_nCount)
            return nullptr;
        Node* node = First();
        while (n--)
            node = Next(node);
        return node;
    }

    // Exchanges the entries of two trees.
    void Swap(CPdfAATree& other)
    {
        Node* pRoot = m_pRoot;
        unsigned nCount = m_nCount;
        m_pRoot = other.m_pRoot;
        m_nCount = other.m_nCount;
        other.m_pRoot = pRoot;
        other.m_nCount = nCount;
    }

    // Calls visit(node) for every entry in key order, then frees all nodes.
    template <typename F>
    void Clear(F visit)
    {
        for (Node* node = First(); node; node = Next(node))
            visit(node);
        FreeNodes();
    }

protected:
    // Links a fresh leaf (children null, level 1) and rebalances along its path.
    void Link(Node* leaf)
    {
        Node* parent = nullptr;
        Node** place = &m_pRoot;
        while (*place) {
            parent = *place;
            place = Order::Compare(leaf->key, parent->key) < 0 ? &parent->left : &parent->right;
        }
        leaf->parent = parent;
        *place = leaf;
        for (Node* node = parent; node; node = node->parent)
            node = Split(Skew(node));
        ++m_nCount;
    }

private:
    static Node* Leftmost(Node* node)
    {
        while (node->left)
            node = node->left;
        return node;
    }

    void ReplaceChild(Node* parent, Node* old, Node* fresh)
    {
        if (!parent)
            m_pRoot = fresh;
        else if (parent->left == old)
            parent->left = fresh;
        else
            parent->right = fresh;
    }

    // Rotates right when the left child has the node's level; returns the subtree's root.
    Node* Skew(Node* t)
    {
        Node* l = t->left;
        if (!l || l->level != t->level)
            return t;
        t->left = l->right;
        if (t->left)
            t->left->parent = t;
        l->right = t;
        l->parent = t->parent;
        t->parent = l;
        ReplaceChild(l->parent, t, l);
        return l;
    }

    // Rotates left and raises the new root when the right grandchild has the node's level.
    Node* Split(Node* t)
    {
        Node* r = t->right;
        if (!r || !r->right || r->right->level != t->level)
            return t;
        t->right = r->left;
        if (t->right)
            t->right->parent = t;
        r->left = t;
        r->parent = t->parent;
        t->parent = r;
        ReplaceChild(r->parent, t, r);
        ++r->level;
        return r;
    }

    // Bottom-up, without recursion.
    void FreeNodes()
    {
        Node* node = m_pRoot;
        while (node) {
            if (node->left) {
                node = node->left;
            } else if (node->right) {
                node = node->right;
            } else {
                Node* parent = node->parent;
                if (parent)
                    (parent->left == node ? parent->left : parent->right) = nullptr;
                delete node;
                node = parent;
            }
        }
        m_pRoot = nullptr;
        m_nCount = 0;
    }

    Node* m_pRoot = nullptr;
    unsigned m_nCount = 0;
};

template <typename K, typename V, typename Order>
class CPdfMap : public CPdfAATree<CPdfMapNode<K, V>, K, Order> {
public:
    typedef CPdfMapNode<K, V> Node;

    // Adds an entry for a key that is not present yet; -1000 leaves the map unchanged.
    int Insert(const K& key, const V& value, Node** added = nullptr)
    {
        Node* node = new (std::nothrow) Node{key, value, nullptr, nullptr, nullptr, 1};
        if (!node)
            return PDF_ERR_NO_MEMORY;
        this->Link(node);
        if (added)
            *added = node;
        return PDF_OK;
    }
};

template <typename K, typename Order>
class CPdfSet : public CPdfAATree<CPdfSetNode<K>, K, Order> {
public:
    typedef CPdfSetNode<K> Node;

    int Insert(const K& key)
    {
        Node* node = new (std::nothrow) Node{key, nullptr, nullptr, nullptr, 1};
        if (!node)
            return PDF_ERR_NO_MEMORY;
        this->Link(node);
        return PDF_OK;
    }
};

#endif

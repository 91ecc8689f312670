#ifndef VELLUM_ANNOTATIONS_PDFOUTLINE_H
#define VELLUM_ANNOTATIONS_PDFOUTLINE_H

#include "core/PdfMap.h"

#include <stdint.h>

class CPdfAction;
class CPdfDictionary;
class CPdfDocument;

// One bookmark: its title, flags and action, and its place in the tree. The visible count is
// the number of rows below the item while it is expanded; a collapsed item keeps its count but
// adds nothing to its ancestors'.
class CPdfOutlineItem {
public:
    enum : uint32_t { kItalic = 1, kBold = 2, kExpanded = 4 };

    // An item without children, title or flags, appended as the parent's last child; the item
    // owns the action. A top-level item (no parent) is linked by its outline.
    CPdfOutlineItem(CPdfOutlineItem* pParent, CPdfAction* pAction);
    CPdfOutlineItem(const CPdfOutlineItem&) = delete;
    CPdfOutlineItem& operator=(const CPdfOutlineItem&) = delete;
    // Deletes the action, the title and the whole subtree, without recursion.
    ~CPdfOutlineItem();

    // The title from a PDF text string (UTF-16BE after FE FF, else PDFDocEncoding); false
    // without memory.
    bool SetTitle(const char* pBytes, unsigned nLength);
    // The title copied from zero-terminated UTF-16; false without memory.
    bool SetUnicodeTitle(const unsigned short* pText);
    void SetExpanded(bool bExpanded);
    // The item's /A action, else a GoTo from its /Dest, else none (0, *ppAction null).
    static int LoadAction(CPdfDocument* pDocument, CPdfDictionary* pItem, CPdfAction** ppAction);

    CPdfOutlineItem* GetParent() const { return m_pParent; }
    CPdfOutlineItem* GetNext() const { return m_pNext; }
    CPdfOutlineItem* GetFirstChild() const { return m_pFirst; }
    CPdfOutlineItem* GetLastChild() const { return m_pLast; }
    int GetVisibleCount() const { return m_nVisible; }
    // Zero-terminated UTF-16; null before a title is set.
    const unsigned short* GetTitle() const { return m_pTitle; }
    uint32_t GetFlags() const { return m_nFlags; }
    bool IsExpanded() const { return (m_nFlags & kExpanded) != 0; }
    const CPdfAction* GetAction() const { return m_pAction; }

private:
    friend class CPdfOutline;

    // Deletes a sibling chain and everything below it, one item at a time.
    static void DeleteChain(CPdfOutlineItem* pFirst);
    void SetTitleUnits(unsigned short* pTitle);

    CPdfOutlineItem* m_pParent;
    CPdfOutlineItem* m_pNext = nullptr;
    CPdfOutlineItem* m_pFirst = nullptr;
    CPdfOutlineItem* m_pLast = nullptr;
    int m_nVisible = 0;
    unsigned short* m_pTitle = nullptr;
    uint32_t m_nFlags = 0;
    CPdfAction* m_pAction;
    // The outline's change count, so that its row cursor knows when rows moved; null for an
    // item outside an outline.
    unsigned* m_pChanges = nullptr;
};

// The document's outline read once from the catalog's /Outlines, with a flat view over the
// visible rows in display order. It never writes the outline back.
class CPdfOutline {
public:
    // A First/Next chain deeper than this ends the load.
    static constexpr int kMaxDepth = 256;

    CPdfOutline() = default;
    CPdfOutline(const CPdfOutline&) = delete;
    CPdfOutline& operator=(const CPdfOutline&) = delete;
    ~CPdfOutline() { Clear(); }

    // Reads the whole outline; a failure keeps the items read before it. -998 without an
    // outline, -996 without a catalog, -999 for a chain that comes back to an item already
    // read or nests too deep.
    int Load(CPdfDocument* pDocument);
    // Loads the sibling chain that starts at the reference under the parent (null: top level).
    int LoadItems(CPdfOutlineItem* pParent, int nNumber, int nGeneration);
    void Clear();

    // The visible rows: each top-level item, and the rows below the expanded ones.
    int GetCount() const;
    // The item in visible row n (from 0); null when n is not below the count.
    CPdfOutlineItem* GetItem(int n);
    CPdfOutlineItem* GetFirst() const { return m_pFirst; }

private:
    // Reads one item dictionary into a new item under the parent.
    int LoadItem(CPdfOutlineItem* pParent, CPdfDictionary* pItem, int nDepth, CPdfOutlineItem** ppItem);
    int LoadChain(CPdfOutlineItem* pParent, int nNumber, int nGeneration, int nDepth);
    void Append(CPdfOutlineItem* pItem);
    // The row after the item in display order.
    static CPdfOutlineItem* NextRow(CPdfOutlineItem* pItem);

    CPdfDocument* m_pDocument = nullptr;
    CPdfOutlineItem* m_pFirst = nullptr;
    CPdfOutlineItem* m_pLast = nullptr;
    CPdfSet<int, CPdfIntOrder> m_loaded;
    unsigned m_nChanges = 0;
    // The last row GetItem served, valid while m_nCursorChanges equals m_nChanges; rows in
    // order then cost one step each.
    CPdfOutlineItem* m_pCursor = nullptr;
    int m_nCursorRow = 0;
    unsigned m_nCursorChanges = 0;
};

#endif

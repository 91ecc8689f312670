/*
 * Reads a document's outline into a tree of items and finds the item in a given visible row. Load
 * clears the old tree and follows the catalog's /Outlines to LoadChain, which walks the siblings,
 * while LoadItem goes down through /First by calling it again. An item's m_nVisible is the number
 * of rows below it when it is expanded, so GetCount and GetItem can pass over whole branches. The
 * items share the outline's m_nChanges through a pointer, and a changed count makes GetItem drop
 * its remembered row.
 */
#include "annotations/PdfOutline.h"

#include "annotations/PdfAction.h"
#include "annotations/PdfActionTypes.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfDocEncoding.h"

#include <stdlib.h>

#include <new>

// Takes over pAction. Only the direct parent's row count grows, so children belong in before the
// parent is expanded, as LoadItem does it. An item without a parent is linked by
// CPdfOutline::Append.
CPdfOutlineItem::CPdfOutlineItem(CPdfOutlineItem* pParent, CPdfAction* pAction)
    : m_pParent(pParent), m_pAction(pAction)
{
    if (!pParent)
        return;
    (pParent->m_pLast ? pParent->m_pLast->m_pNext : pParent->m_pFirst) = this;
    pParent->m_pLast = this;
    ++pParent->m_nVisible;
    m_pChanges = pParent->m_pChanges;
}

// Does not unlink the item from its parent or siblings, so a single item must not be deleted out
// of a living tree.
CPdfOutlineItem::~CPdfOutlineItem()
{
    DeleteChain(m_pFirst);
    delete m_pAction;
    free(m_pTitle);
}

void CPdfOutlineItem::DeleteChain(CPdfOutlineItem* pFirst)
{
    // Each item's children join the end of the list before it goes, so no destructor ever
    // meets a child: a deep chain cannot overflow the stack.
    CPdfOutlineItem* pLast = pFirst;
    while (pLast && pLast->m_pNext)
        pLast = pLast->m_pNext;
    while (pFirst) {
        CPdfOutlineItem* pItem = pFirst;
        // With A (children B and C) followed by D, the list A, D becomes A, D, B, C.
        if (pItem->m_pFirst) {
            pLast->m_pNext = pItem->m_pFirst;
            pLast = pItem->m_pLast;
            pItem->m_pFirst = pItem->m_pLast = nullptr;
        }
        // Read after the splice: when pItem was the last in the list, its next is now its own
        // first child.
        pFirst = pItem->m_pNext;
        delete pItem;
    }
}

// Takes ownership of pTitle, which must come from malloc. Both setters call this only once the new
// text is complete, so a failed one keeps the old title.
void CPdfOutlineItem::SetTitleUnits(unsigned short* pTitle)
{
    free(m_pTitle);
    m_pTitle = pTitle;
}

bool CPdfOutlineItem::SetTitle(const char* pBytes, unsigned nLength)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pBytes);
    // FE FF 00 41 30 42 gives (6 - 2) / 2 = 2 units, 0x0041 and 0x3042. Without the mark each byte
    // is one unit in PDFDocEncoding.
    bool bUtf16 = nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF;
    // A trailing odd byte of UTF-16 is dropped.
    size_t nUnits = bUtf16 ? (nLength - 2) / 2 : nLength;
    unsigned short* pTitle = static_cast<unsigned short*>(malloc((nUnits + 1) * sizeof(unsigned short)));
    if (!pTitle)
        return false;
    for (size_t i = 0; i < nUnits; ++i)
        pTitle[i] = bUtf16 ? static_cast<unsigned short>(p[2 + 2 * i] << 8 | p[3 + 2 * i])
                           : static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, p[i]));
    pTitle[nUnits] = 0;
    SetTitleUnits(pTitle);
    return true;
}

bool CPdfOutlineItem::SetUnicodeTitle(const unsigned short* pText)
{
    size_t nUnits = 0;
    while (pText[nUnits])
        ++nUnits;
    unsigned short* pTitle = static_cast<unsigned short*>(malloc((nUnits + 1) * sizeof(unsigned short)));
    if (!pTitle)
        return false;
    // Copies the terminator too, and runs before the old title is freed, so pText may be the
    // item's own title.
    for (size_t i = 0; i <= nUnits; ++i)
        pTitle[i] = pText[i];
    SetTitleUnits(pTitle);
    return true;
}

void CPdfOutlineItem::SetExpanded(bool bExpanded)
{
    if (IsExpanded() == bExpanded)
        return;
    m_nFlags ^= kExpanded;
    // Expanding an item with 3 rows, inside an expanded A inside a collapsed R, adds 3 to both A
    // and R. The ancestors of R get R's whole count once R is expanded.
    int nDelta = bExpanded ? m_nVisible : -m_nVisible;
    // The first collapsed ancestor takes the change and hides it from those above.
    for (CPdfOutlineItem* pAncestor = m_pParent; pAncestor; pAncestor = pAncestor->m_pParent) {
        pAncestor->m_nVisible += nDelta;
        if (!pAncestor->IsExpanded())
            break;
    }
    if (m_pChanges)
        ++*m_pChanges;
}

int CPdfOutlineItem::LoadAction(CPdfDocument* pDocument, CPdfDictionary* pItem, CPdfAction** ppAction)
{
    *ppAction = nullptr;
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pAction = nullptr;
    // An /A dictionary settles the matter even when its action fails: /Dest is then not tried.
    // With neither entry the status is PDF_OK and *ppAction stays null.
    if (pItem->GetDictionary("A", &pAction, &resolver) == PDF_OK)
        return CPdfAction::Create(pDocument, pAction, ppAction);
    CPdfObject* pDest = nullptr;
    if (pItem->GetResolvedValue("Dest", &resolver, &pDest) == PDF_OK && pDest)
        return CPdfActionGoTo::CreateFromDestination(pDocument, pDest, ppAction);
    return PDF_OK;
}

void CPdfOutline::Clear()
{
    CPdfOutlineItem::DeleteChain(m_pFirst);
    m_pFirst = m_pLast = nullptr;
    m_pDocument = nullptr;
    m_loaded.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
    m_pCursor = nullptr;
    ++m_nChanges;
}

void CPdfOutline::Append(CPdfOutlineItem* pItem)
{
    (m_pLast ? m_pLast->m_pNext : m_pFirst) = pItem;
    m_pLast = pItem;
    // Children copy this pointer from their parent in the constructor, so a top-level item must be
    // appended before its children are read. The outline must stay at its address while it has
    // items.
    pItem->m_pChanges = &m_nChanges;
    ++m_nChanges;
}

int CPdfOutline::Load(CPdfDocument* pDocument)
{
    Clear();
    // Set after Clear, which nulls it. An error while the items are read keeps those already
    // linked in the tree.
    m_pDocument = pDocument;
    CPdfCatalog* pCatalog = pDocument->GetCatalog();
    CPdfDictionary* pCatalogDict = pCatalog ? pCatalog->GetDictionary() : nullptr;
    if (!pCatalogDict)
        return PDF_ERR_WRONG_TYPE;
    int nNumber = 0, nGeneration = 0;
    int status = pCatalogDict->GetReference("Outlines", &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject outlines(pDocument);
    status = pDocument->LoadObject(nNumber, nGeneration, &outlines);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = outlines.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    status = static_cast<CPdfDictionary*>(pValue)->GetReference("First", &nNumber, &nGeneration);
    return status == PDF_OK ? LoadChain(nullptr, nNumber, nGeneration, 0) : status;
}

int CPdfOutline::LoadItems(CPdfOutlineItem* pParent, int nNumber, int nGeneration)
{
    // Top-level items have depth 0, so the children of one start at 1, as they do when LoadItem
    // goes down.
    int nDepth = 0;
    for (CPdfOutlineItem* p = pParent; p; p = p->m_pParent)
        ++nDepth;
    return LoadChain(pParent, nNumber, nGeneration, nDepth);
}

int CPdfOutline::LoadChain(CPdfOutlineItem* pParent, int nNumber, int nGeneration, int nDepth)
{
    // Siblings are read in a loop, so only nesting uses up stack, and kMaxDepth limits it.
    if (nDepth >= kMaxDepth || !m_pDocument)
        return PDF_ERR_INVALID;
    for (;;) {
        // A chain that comes back to an item already read would never end.
        if (m_loaded.Find(nNumber))
            return PDF_ERR_INVALID;
        // Entered before the item is read, so a /First further down that leads back here is found
        // too.
        int status = m_loaded.Insert(nNumber);
        if (status != PDF_OK)
            return status;
        CPdfIndirectObject object(m_pDocument);
        status = m_pDocument->LoadObject(nNumber, nGeneration, &object);
        if (status != PDF_OK)
            return status;
        CPdfObject* pValue = object.GetObject();
        if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_INVALID;
        CPdfDictionary* pItem = static_cast<CPdfDictionary*>(pValue);
        CPdfOutlineItem* pNew = nullptr;
        status = LoadItem(pParent, pItem, nDepth, &pNew);
        if (status != PDF_OK)
            return status;
        if (!pItem->Find("Next"))
            return PDF_OK;
        if (pItem->GetReference("Next", &nNumber, &nGeneration) != PDF_OK)
            return PDF_ERR_INVALID;
    }
}

int CPdfOutline::LoadItem(CPdfOutlineItem* pParent, CPdfDictionary* pItem, int nDepth, CPdfOutlineItem** ppItem)
{
    CPdfAction* pAction = nullptr;
    // A broken action leaves the item without one; only a lack of memory stops the load.
    int status = CPdfOutlineItem::LoadAction(m_pDocument, pItem, &pAction);
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    CPdfOutlineItem* pNew = new (std::nothrow) CPdfOutlineItem(pParent, pAction);
    if (!pNew) {
        delete pAction;
        return PDF_ERR_NO_MEMORY;
    }
    // The constructor has already linked a child to its parent. Either way the tree owns pNew from
    // here on, so the error returns below do not delete it.
    if (!pParent)
        Append(pNew);
    else
        ++m_nChanges;
    *ppItem = pNew;
    CPdfIndirectObject resolver(m_pDocument);
    const char* pTitle = nullptr;
    unsigned nLength = 0;
    status = pItem->GetString("Title", &pTitle, &nLength, &resolver);
    if (status != PDF_OK)
        return status;
    if (!pNew->SetTitle(pTitle, nLength))
        return PDF_ERR_NO_MEMORY;
    int nNumber = 0, nGeneration = 0;
    if (pItem->GetReference("First", &nNumber, &nGeneration) == PDF_OK) {
        status = LoadChain(pNew, nNumber, nGeneration, nDepth + 1);
        if (status != PDF_OK)
            return status;
        int nCount = 0;
        status = pItem->GetInteger("Count", &nCount, &resolver);
        if (status != PDF_OK)
            return status;
        // Comes after LoadChain because SetExpanded passes m_nVisible on to the ancestors, and
        // that count is complete only now. /Count just decides between expanded and collapsed; the
        // rows are counted from the items read.
        if (nCount >= 1)
            pNew->SetExpanded(true);
    }
    int nFlags = 0;
    // The mask keeps the other bits of the file's /F out of m_nFlags.
    if (pItem->GetInteger("F", &nFlags, &resolver) == PDF_OK)
        pNew->m_nFlags |= static_cast<uint32_t>(nFlags) & (CPdfOutlineItem::kItalic | CPdfOutlineItem::kBold);
    return PDF_OK;
}

int CPdfOutline::GetCount() const
{
    int nCount = 0;
    // Three top-level items, one of them expanded with 4 rows below it, give 3 + 4 = 7.
    for (CPdfOutlineItem* p = m_pFirst; p; p = p->m_pNext)
        nCount += 1 + (p->IsExpanded() ? p->m_nVisible : 0);
    return nCount;
}

CPdfOutlineItem* CPdfOutline::NextRow(CPdfOutlineItem* pItem)
{
    if (pItem->IsExpanded() && pItem->m_pFirst)
        return pItem->m_pFirst;
    // Climbs to the nearest level with a next sibling; null means pItem was in the last row.
    for (; pItem; pItem = pItem->m_pParent) {
        if (pItem->m_pNext)
            return pItem->m_pNext;
    }
    return nullptr;
}

CPdfOutlineItem* CPdfOutline::GetItem(int n)
{
    if (n < 0)
        return nullptr;
    // Rows asked in order step on from the last one served.
    if (m_pCursor && m_nCursorChanges == m_nChanges && n >= m_nCursorRow) {
        CPdfOutlineItem* pItem = m_pCursor;
        for (int nRow = m_nCursorRow; pItem && nRow < n; ++nRow)
            pItem = NextRow(pItem);
        if (pItem) {
            m_pCursor = pItem;
            m_nCursorRow = n;
        }
        return pItem;
    }
    CPdfOutlineItem* pItem = m_pFirst;
    int nLeft = n;
    while (pItem) {
        if (nLeft == 0)
            break;
        // From here nLeft counts from the item's first child. With A expanded over B and C, then
        // D, row 3 becomes 2, loses A's 2 rows and reaches 0 at D; row 1 becomes 0, which is below
        // 2, and so leads to B.
        --nLeft;
        if (pItem->IsExpanded() && nLeft < pItem->m_nVisible) {
            pItem = pItem->m_pFirst;
            continue;
        }
        if (pItem->IsExpanded())
            nLeft -= pItem->m_nVisible;
        pItem = pItem->m_pNext;
    }
    if (pItem) {
        m_pCursor = pItem;
        m_nCursorRow = n;
        // The remembered row holds only while this count stands; expanding, collapsing or adding
        // an item raises it.
        m_nCursorChanges = m_nChanges;
    }
    return pItem;
}

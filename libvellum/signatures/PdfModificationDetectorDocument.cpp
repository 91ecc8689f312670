/*
 * Compares two states of a document from the top: the catalog with its page tree, actions,
 * permissions and name trees, then the document information. Pages are matched by position, except
 * that pages made from a template are checked against that template in the old document. The
 * content of the pages is compared first and their annotations in a second pass, with m_pagePairs
 * carrying the matched pages from one to the other. Differences are mostly added as pending and
 * get their code from the next SetPendingCode, so that call has to follow its step directly.
 * m_pairs records what has been compared, so nothing recorded there is compared twice.
 */
#include "signatures/PdfModificationDetector.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfNameTree.h"
#include "core/PdfObject.h"
#include "signatures/PdfDictTreeNode.h"

#include <initializer_list>
#include <string.h>

namespace {

// Triggers of additional-actions dictionaries, in the order they are compared.
const char* const kTriggerKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "O", "C", "K", "F", "V",
                                    "C", "WC", "WS", "DS", "WP", "DP", "PO", "PC", "PV", "PI"};
// Entries that ordinary saving updates, such as /ModDate or /Producer, are not listed.
const char* const kInfoKeys[] = {"Title", "Author", "Keywords", "Subject"};
// The page attributes that PDF lets a page inherit from the nodes above it, so they must be looked
// up through the tree and not only on the page.
const char* const kInheritedPageKeys[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

// {0, 0} stands for "no reference"; callers test nNumber > 0.
SPdfObjectId ReferenceId(CPdfObject* pValue)
{
    SPdfObjectId id = {0, 0};
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE)
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&id.nNumber, &id.nGeneration);
    return id;
}

// Object n g of the document as a dictionary (null for another value) through a plain loader.
int LoadDictionary(CPdfDocument* pDocument, SPdfObjectId id, CPdfIndirectObject* pLoader, CPdfDictionary** ppDict)
{
    *ppDict = nullptr;
    // A value that is no dictionary still returns PDF_OK, so callers have to check the pointer as
    // well as the status. The dictionary belongs to the loader's object and is to be used only
    // while the loader holds it.
    int status = pDocument->LoadObject(id.nNumber, id.nGeneration, pLoader);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = pLoader->GetObject();
    if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY)
        *ppDict = static_cast<CPdfDictionary*>(pValue);
    return PDF_OK;
}

}  // namespace

// Runs the whole comparison. A missing catalog on either side is an error, not a difference.
int CPdfModificationDetector::CompareDocuments()
{
    CPdfCatalog* pOldCatalog = m_pOld->GetCatalog();
    CPdfCatalog* pNewCatalog = m_pNew->GetCatalog();
    if (!pOldCatalog || !pNewCatalog || !pOldCatalog->GetDictionary() || !pNewCatalog->GetDictionary())
        return PDF_ERR_INVALID;
    SPdfComparedPair pair = {pOldCatalog->GetObjectNumber(), pOldCatalog->GetGeneration(),
                             pNewCatalog->GetObjectNumber(), pNewCatalog->GetGeneration()};
    // Recorded before the comparison starts, so a reference that leads back to the catalog finds
    // the pair already there.
    if (!m_pairs.Find(pair)) {
        int status = m_pairs.Insert(pair);
        if (status == PDF_OK)
            status = CompareCatalogs(pOldCatalog->GetDictionary(), pNewCatalog->GetDictionary(), PDF_CC_PLAIN);
        if (status != PDF_OK)
            return status;
        SetPendingCode(PDF_MC_CATALOG);
    }
    // The information dictionary hangs on the trailer and not on the catalog, so it is compared
    // separately, even if the catalogs were already recorded as compared.
    int status = CompareInfo(m_pOld->GetTrailer(), m_pNew->GetTrailer(), PDF_CC_PLAIN);
    SetPendingCode(PDF_MC_INFO);
    return status;
}

int CPdfModificationDetector::CompareCatalogs(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    // The page tree first: an object it shares with other parts is then judged as page content.
    int status = CompareDictEntry(pOld, pNew, "Pages", &CPdfModificationDetector::ComparePageTrees, nContext);
    // Names only what ComparePageTrees left pending; pages and annotations set more exact codes on
    // their own.
    SetPendingCode(PDF_MC_PAGE_TREE);
    if (status == PDF_OK)
        status = CompareCatalogEntries(pOld, pNew, nContext);
    return status;
}

// Each entry is compared and its pending differences named before the next entry is touched, so
// that a change to /Legal, for example, is not reported under the code for /Perms. Moving a
// SetPendingCode call away from its step would change the reported code.
int CPdfModificationDetector::CompareCatalogEntries(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    int status = CompareDictEntry(pOld, pNew, "AA", &CPdfModificationDetector::CompareAdditionalActions, nContext);
    SetPendingCode(PDF_MC_ACTIONS);
    // What runs when the document opens.
    if (status == PDF_OK)
        status = CompareStoredEntry(pOld, pNew, "OpenAction", nContext);
    SetPendingCode(PDF_MC_ACTIONS);
    if (status == PDF_OK)
        status = CompareDictEntry(pOld, pNew, "Legal", &CPdfModificationDetector::CompareDictionaries, nContext);
    SetPendingCode(PDF_MC_LEGAL);
    // This step gets a context of its own instead of the one passed in.
    if (status == PDF_OK)
        status = CompareDictEntry(pOld, pNew, "Perms", &CPdfModificationDetector::ComparePerms, PDF_CC_PERMS);
    SetPendingCode(PDF_MC_PERMS);
    if (status == PDF_OK)
        status = CompareDictEntry(pOld, pNew, "Names", &CPdfModificationDetector::CompareNames, nContext);
    SetPendingCode(PDF_MC_NAMES);
    // Layers switched on or off change what the pages show.
    if (status == PDF_OK)
        status = CompareStoredEntry(pOld, pNew, "OCProperties", nContext);
    SetPendingCode(PDF_MC_CATALOG);
    return status;
}

int CPdfModificationDetector::CompareInfo(CPdfDictionary* pOldTrailer, CPdfDictionary* pNewTrailer, int nContext)
{
    if (!pOldTrailer || !pNewTrailer)
        return PDF_ERR_INVALID;
    int status = CompareListedEntries(pOldTrailer, pNewTrailer, "Info", kInfoKeys,
                                      sizeof(kInfoKeys) / sizeof(kInfoKeys[0]), nContext);
    SetPendingCode(PDF_MC_INFO_TEXT);
    return status;
}

// Covers three of the name trees; others, such as /Dests, are not looked at here. Scripts have no
// code of their own and are reported as PDF_MC_NAMES.
int CPdfModificationDetector::CompareNames(CPdfObject* pOldObject, CPdfObject* pNewObject, int nContext)
{
    CPdfDictionary* pOld = static_cast<CPdfDictionary*>(pOldObject);
    CPdfDictionary* pNew = static_cast<CPdfDictionary*>(pNewObject);
    int status = CompareDictEntry(pOld, pNew, "Templates", &CPdfModificationDetector::CompareNameTrees, nContext);
    SetPendingCode(PDF_MC_TEMPLATES);
    if (status == PDF_OK)
        status =
            CompareDictEntry(pOld, pNew, "EmbeddedFiles", &CPdfModificationDetector::CompareNameTrees, nContext);
    SetPendingCode(PDF_MC_EMBEDDED_FILES);
    // Document scripts added after signing run when the document opens.
    if (status == PDF_OK)
        status = CompareDictEntry(pOld, pNew, "JavaScript", &CPdfModificationDetector::CompareNameTrees, nContext);
    SetPendingCode(PDF_MC_NAMES);
    return status;
}

// Walks both trees in step and compares names and values pair by pair. With old names a, c and new
// names a, b, c, the second round meets c against b and reports a difference; there is no attempt
// to find c again further on, as the caller gives one code to the whole tree.
int CPdfModificationDetector::CompareNameTrees(CPdfObject* pOldRoot, CPdfObject* pNewRoot, int nContext)
{
    if (!pOldRoot && !pNewRoot)
        return PDF_OK;
    if (!pOldRoot || !pNewRoot)
        return AddResult(PDF_MC_PENDING);
    CPdfNameTree oldTree(m_pOld, static_cast<CPdfDictionary*>(pOldRoot));
    CPdfNameTree newTree(m_pNew, static_cast<CPdfDictionary*>(pNewRoot));
    CPdfNameTreeIterator oldWalk(&oldTree);
    CPdfNameTreeIterator newWalk(&newTree);
    // Both walks need their first node loaded before IsEnd or GetKey is asked.
    int status = oldWalk.LoadNode();
    if (status == PDF_OK)
        status = newWalk.LoadNode();
    while (status == PDF_OK) {
        // Both at the end means equal; if only one is, the other tree has more names.
        if (oldWalk.IsEnd() || newWalk.IsEnd())
            return oldWalk.IsEnd() && newWalk.IsEnd() ? PDF_OK : AddResult(PDF_MC_PENDING);
        // Made anew in each round and kept to its end, because the key pointers may refer to
        // strings these resolvers hold.
        CPdfIndirectObject oldKeyResolver(m_pOld), newKeyResolver(m_pNew);
        const char* pOldKey = nullptr;
        const char* pNewKey = nullptr;
        unsigned nOldKey = 0, nNewKey = 0;
        status = oldWalk.GetKey(&pOldKey, &nOldKey, &oldKeyResolver);
        if (status == PDF_OK)
            status = newWalk.GetKey(&pNewKey, &nNewKey, &newKeyResolver);
        if (status != PDF_OK)
            return status;
        // Compared with their lengths, since PDF strings may contain zero bytes.
        if (CPdfStringT<char>(pOldKey, nOldKey).Compare(CPdfStringT<char>(pNewKey, nNewKey)) != 0)
            return AddResult(PDF_MC_PENDING);
        CPdfObject* pOldValue = oldWalk.GetValue();
        CPdfObject* pNewValue = newWalk.GetValue();
        if (!pOldValue || !pNewValue)
            return PDF_ERR_INVALID;
        status = CompareValues(pOldValue, pNewValue, nContext);
        if (status != PDF_OK || LeavesPending())
            return status;
        status = oldWalk.Next();
        if (status == PDF_OK)
            status = newWalk.Next();
    }
    return status;
}

// Deliberately one-sided: what the old document has must be there unchanged, while additions pass.
// With only /DocMDP before and /DocMDP and /UR3 now, just /DocMDP is compared.
int CPdfModificationDetector::ComparePerms(CPdfObject* pOldObject, CPdfObject* pNewObject, int)
{
    // Permissions that only the current document has restrict it further.
    if (!pOldObject)
        return PDF_OK;
    if (!pNewObject)
        return AddResult(PDF_MC_PENDING);
    CPdfDictionary* pOld = static_cast<CPdfDictionary*>(pOldObject);
    CPdfDictionary* pNew = static_cast<CPdfDictionary*>(pNewObject);
    for (CPdfDictionary::Entry* entry = pOld->First(); entry; entry = CPdfDictionary::Next(entry)) {
        // The entries are signature dictionaries, hence the signature context in place of the one
        // passed in. An entry missing from the new side arrives as null.
        int status = CompareValues(entry->value, pNew->Find(entry->key), PDF_CC_SIGNATURE);
        if (status != PDF_OK || LeavesPending())
            return status;
    }
    return PDF_OK;
}

int CPdfModificationDetector::CompareAdditionalActions(CPdfObject* pOldObject, CPdfObject* pNewObject, int nContext)
{
    if (!pOldObject && !pNewObject)
        return PDF_OK;
    if (!pOldObject || !pNewObject)
        return AddResult(PDF_MC_PENDING);
    CPdfDictionary* pOld = static_cast<CPdfDictionary*>(pOldObject);
    CPdfDictionary* pNew = static_cast<CPdfDictionary*>(pNewObject);
    // Goes through all triggers unless one fails; a pending difference does not end the loop, and
    // the caller names whatever is left.
    for (const char* key : kTriggerKeys) {
        int status = CompareDictEntry(pOld, pNew, key, &CPdfModificationDetector::CompareOptionalDictionaries, nContext);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// Appends the ids of the pages below pNode to pPages in document order and checks the tree on the
// way. pNodes collects the id of each kid visited, pages included. For a root with /Count 3
// holding a node of two pages and a single page, the inner call returns 2, the page makes it 3,
// and the check at the end passes.
int CPdfModificationDetector::CollectPages(CPdfDocument* pDocument, CPdfDictionary* pNode, SPdfObjectId nodeId,
                                           int* pCount, CPageList* pPages, CIdSet* pNodes, unsigned nDepth)
{
    *pCount = 0;
    // Bounds the recursion for trees nested too deeply.
    if (nDepth >= kMaxDepth)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(pDocument);
    const char* type = nullptr;
    int nExpected = 0;
    int status = pNode->GetName("Type", &type, &resolver);
    if (status == PDF_OK && strcmp(type, "Pages") != 0)
        status = PDF_ERR_INVALID;
    if (status == PDF_OK)
        status = pNode->GetInteger("Count", &nExpected, &resolver);
    // A node that claims no pages is rejected, so a document with an empty page tree fails here.
    if (status == PDF_OK && nExpected <= 0)
        status = PDF_ERR_INVALID;
    // Only the root is entered here, and only if the caller knows its id; kids are entered by the
    // loop below before the recursion, which is why that passes {0, 0}.
    if (status == PDF_OK && nodeId.nNumber > 0 && !pNodes->Find(nodeId))
        status = pNodes->Insert(nodeId);
    CPdfIndirectObject kidsResolver(pDocument);
    CPdfArray* pKids = nullptr;
    if (status == PDF_OK)
        status = pNode->GetArray("Kids", &pKids, &kidsResolver);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject kidResolver(pDocument);
    for (CPdfArray::Node* node = pKids->Head(); node; node = node->next) {
        // Page ids are what the later steps work with, so a kid written as a direct dictionary is
        // an error.
        SPdfObjectId kidId = ReferenceId(node->value);
        // A kid met before (a cycle or a kid listed twice) would count its pages again.
        if (kidId.nNumber <= 0 || pNodes->Find(kidId))
            return PDF_ERR_INVALID;
        if ((status = pNodes->Insert(kidId)) != PDF_OK)
            return status;
        CPdfDictionary* pKid = nullptr;
        // kidResolver serves all kids in turn, so pKid must not be used after the next round loads
        // into it. The recursion has its own resolver.
        if ((status = LoadDictionary(pDocument, kidId, &kidResolver, &pKid)) != PDF_OK)
            return status;
        const char* kidType = nullptr;
        CPdfIndirectObject kidTypeResolver(pDocument);
        // Without a dictionary, status still says PDF_OK from the load, so that case needs its own
        // error code.
        if (!pKid || (status = pKid->GetName("Type", &kidType, &kidTypeResolver)) != PDF_OK)
            return pKid ? status : PDF_ERR_INVALID;
        if (strcmp(kidType, "Pages") == 0) {
            int nKidCount = 0;
            status = CollectPages(pDocument, pKid, {0, 0}, &nKidCount, pPages, pNodes, nDepth + 1);
            if (status != PDF_OK)
                return status;
            *pCount += nKidCount;
        } else if (strcmp(kidType, "Page") == 0) {
            if ((status = pPages->Append(kidId)) != PDF_OK)
                return status;
            ++*pCount;
        } else {
            return PDF_ERR_INVALID;
        }
        // Gives up as soon as the count is exceeded instead of walking the rest: with /Count 1,
        // the second page ends it.
        if (*pCount > nExpected)
            return PDF_ERR_INVALID;
    }
    // Too few pages are an error as well, so a page list that comes back with PDF_OK matches
    // /Count at every level.
    return *pCount == nExpected ? PDF_OK : PDF_ERR_INVALID;
}

// Fills the sets that IsPageTreeObject reads for one of the two documents. bLoaded is set before
// the work, so the tree is walked at most once per document.
int CPdfModificationDetector::LoadPageTree(bool bNew)
{
    SPageTree& tree = m_trees[bNew ? 1 : 0];
    if (tree.bLoaded)
        return PDF_OK;
    tree.bLoaded = true;
    CPdfDocument* pDocument = Document(bNew);
    CPdfCatalog* pCatalog = pDocument->GetCatalog();
    // Takes the entry as stored, because the id of the root is wanted and resolving the reference
    // would lose it.
    CPdfObject* pRoot = pCatalog && pCatalog->GetDictionary() ? pCatalog->GetDictionary()->Find("Pages") : nullptr;
    SPdfObjectId rootId = ReferenceId(pRoot);
    if (rootId.nNumber <= 0)
        return PDF_ERR_INVALID;
    CPdfIndirectObject loader(pDocument);
    CPdfDictionary* pRootDict = nullptr;
    int status = LoadDictionary(pDocument, rootId, &loader, &pRootDict);
    if (status != PDF_OK)
        return status;
    if (!pRootDict)
        return PDF_ERR_INVALID;
    CPageList pages;
    int nCount = 0;
    status = CollectPages(pDocument, pRootDict, rootId, &nCount, &pages, &tree.nodes, 0);
    // CollectPages has already put pages and inner nodes alike into tree.nodes; the separate set
    // of leaves is what tells them apart.
    for (unsigned i = 0; i < pages.Size() && status == PDF_OK; ++i)
        if (!tree.leaves.Find(pages[i]))
            status = tree.leaves.Insert(pages[i]);
    return status;
}

// Needs LoadPageTree to have run for that document, as empty sets answer false. For an inner node
// the id must be in nodes but not in leaves, since pages are in both.
bool CPdfModificationDetector::IsPageTreeObject(bool bNew, SPdfObjectId id, bool bLeaf)
{
    const SPageTree& tree = m_trees[bNew ? 1 : 0];
    return bLeaf ? tree.leaves.Find(id) != nullptr : tree.nodes.Find(id) && !tree.leaves.Find(id);
}

// First pass: collect both page lists and compare content. Second pass: load each matched pair
// again and compare its annotations. An object shared by a page's content and an annotation is
// thus met as content first.
int CPdfModificationDetector::ComparePageTrees(CPdfObject* pOld, CPdfObject* pNew, int)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    CPageList oldPages, newPages;
    CIdSet oldNodes, newNodes;
    int nOldCount = 0, nNewCount = 0;
    int status = CollectPages(m_pOld, static_cast<CPdfDictionary*>(pOld), {0, 0}, &nOldCount, &oldPages, &oldNodes, 0);
    if (status == PDF_OK)
        status =
            CollectPages(m_pNew, static_cast<CPdfDictionary*>(pNew), {0, 0}, &nNewCount, &newPages, &newNodes, 0);
    if (status != PDF_OK)
        return status;
    // Only pairs added by this call are worked off and cut away again below; pairs already in the
    // list stay untouched.
    unsigned nFirstPair = m_pagePairs.Size();
    status = CompareCollectedPages(oldPages, newPages);
    // Annotations only once every page's content has been compared.
    for (unsigned i = nFirstPair; i < m_pagePairs.Size() && status == PDF_OK; ++i) {
        SPagePair pair = m_pagePairs[i];
        // Restores the page positions the pair had in the first pass, so that annotation results
        // refer to the right pages.
        m_nOldPage = pair.nOldIndex;
        m_nNewPage = pair.nNewIndex;
        CPdfIndirectObject oldLoader(m_pOld), newLoader(m_pNew);
        CPdfDictionary* pOldPage = nullptr;
        CPdfDictionary* pNewPage = nullptr;
        status = LoadDictionary(m_pOld, pair.oldPage, &oldLoader, &pOldPage);
        if (status == PDF_OK)
            status = LoadDictionary(m_pNew, pair.newPage, &newLoader, &pNewPage);
        if (status == PDF_OK)
            status = ComparePageAnnotations(pOldPage, pNewPage, PDF_CC_PLAIN);
    }
    // Reached on failure too, so neither pairs nor page positions are left behind; -1 means no
    // current page.
    m_pagePairs.SetSize(nFirstPair);
    m_nOldPage = -1;
    m_nNewPage = -1;
    return status;
}

// Tells by pFound whether the page was made from a template. A missing or non-name entry is no
// error; it is simply an ordinary page.
int CPdfModificationDetector::ReadTemplateName(CPdfDictionary* pPage, CPdfByteVector* pName, bool* pFound)
{
    *pFound = false;
    pName->Clear();
    CPdfObject* pValue = pPage ? pPage->Find("TemplateInstantiated") : nullptr;
    if (!pValue || pValue->GetType() != PDF_TYPE_NAME)
        return PDF_OK;
    const char* name = nullptr;
    static_cast<CPdfSimpleObject*>(pValue)->GetName(&name);
    *pFound = true;
    // Copied with its terminating zero, so NameText can hand it out as a C string after the page's
    // loader is gone.
    return pName->Append(reinterpret_cast<const unsigned char*>(name), static_cast<unsigned>(strlen(name) + 1));
}

namespace {

// Valid only if ReadTemplateName found a name, and only until the vector is filled again.
const char* NameText(const CPdfByteVector& name)
{
    return reinterpret_cast<const char*>(name.Data());
}

}  // namespace

// Walks both lists by position; nNew runs ahead of nOld by the template pages inserted so far. Old
// A, B and new A, T, B with T from a template gives A/A, then T as added, then B/B. An ordinary
// page X in place of T is not recognised as inserted: B is compared with X, and the B left over at
// the end is reported as added.
int CPdfModificationDetector::CompareCollectedPages(const CPageList& oldPages, const CPageList& newPages)
{
    int nOld = 0, nNew = 0;
    int nOldCount = static_cast<int>(oldPages.Size());
    int nNewCount = static_cast<int>(newPages.Size());
    CPdfByteVector oldTemplate, newTemplate;
    int status = PDF_OK;
    while (nOld < nOldCount && status == PDF_OK) {
        m_nOldPage = nOld;
        m_nNewPage = nNew;
        CPdfIndirectObject oldLoader(m_pOld), newLoader(m_pNew);
        CPdfDictionary* pOldPage = nullptr;
        CPdfDictionary* pNewPage = nullptr;
        bool bOldTemplate = false, bNewTemplate = false;
        status = LoadDictionary(m_pOld, oldPages[nOld], &oldLoader, &pOldPage);
        if (status == PDF_OK)
            status = ReadTemplateName(pOldPage, &oldTemplate, &bOldTemplate);
        if (status != PDF_OK)
            return status;
        // The new list is used up while old pages remain. One result stands for all of them, as
        // the return ends the walk.
        if (nNew >= nNewCount)
            return AddResult(PDF_MC_PAGE_REMOVED);
        status = LoadDictionary(m_pNew, newPages[nNew], &newLoader, &pNewPage);
        if (status == PDF_OK)
            status = ReadTemplateName(pNewPage, &newTemplate, &bNewTemplate);
        if (status != PDF_OK)
            return status;
        if (!bOldTemplate && bNewTemplate) {
            // A page made from a template was inserted before the old page.
            status = CompareTemplatePage(NameText(newTemplate), newPages[nNew], PDF_CC_PLAIN);
            SetPendingCode(PDF_MC_PAGE_CHANGED);
            if (status == PDF_OK)
                status = AddResult(PDF_MC_TEMPLATE_PAGE_ADDED);
            ++nNew;
            // nOld stays where it is, so the same old page is tried against the next new one.
            continue;
        }
        if (bOldTemplate && (!bNewTemplate || strcmp(NameText(oldTemplate), NameText(newTemplate)) != 0))
            status = AddResult(PDF_MC_PAGE_ADDED);
        // For a page that was already made from a template, the reference is the template itself
        // and not the old page.
        if (status == PDF_OK)
            status = bOldTemplate ? CompareTemplatePage(NameText(oldTemplate), newPages[nNew], PDF_CC_PLAIN)
                                  : ComparePageObjects(oldPages[nOld], newPages[nNew], PDF_CC_PLAIN);
        SetPendingCode(PDF_MC_PAGE_CHANGED);
        ++nOld;
        ++nNew;
    }
    // Old pages are used up, so what remains is new. nOld now equals the old page count, one past
    // the last old index.
    for (; nNew < nNewCount && status == PDF_OK; ++nNew) {
        m_nOldPage = nOld;
        m_nNewPage = nNew;
        CPdfIndirectObject newLoader(m_pNew);
        CPdfDictionary* pNewPage = nullptr;
        bool bTemplate = false;
        status = LoadDictionary(m_pNew, newPages[nNew], &newLoader, &pNewPage);
        if (status == PDF_OK)
            status = ReadTemplateName(pNewPage, &newTemplate, &bTemplate);
        if (status != PDF_OK)
            return status;
        if (!bTemplate) {
            status = AddResult(PDF_MC_PAGE_ADDED);
            continue;
        }
        status = CompareTemplatePage(NameText(newTemplate), newPages[nNew], PDF_CC_PLAIN);
        SetPendingCode(PDF_MC_PAGE_CHANGED);
        if (status == PDF_OK)
            status = AddResult(PDF_MC_TEMPLATE_PAGE_ADDED);
    }
    return status;
}

// Checks that a page really shows what its template holds, by comparing it like an old page with
// its new state. The matched pair is also queued there, so the page's annotations are checked
// against the template's too.
int CPdfModificationDetector::CompareTemplatePage(const char* pName, SPdfObjectId newPage, int nContext)
{
    SPdfObjectId templateId = {0, 0};
    int status = FindTemplate(pName, &templateId);
    if (status != PDF_OK)
        return status;
    if (templateId.nNumber <= 0)
        return AddResult(PDF_MC_TEMPLATE_MISSING);
    status = ComparePageObjects(templateId, newPage, nContext);
    SetPendingCode(PDF_MC_PAGE_CHANGED);
    return status;
}

// Searches the old document only, so a template that exists just in the new one does not count.
// Anything not found or not usable returns PDF_OK with {0, 0}, which the caller reports as a
// missing template; it is not a failure.
int CPdfModificationDetector::FindTemplate(const char* pName, SPdfObjectId* pTemplate)
{
    *pTemplate = {0, 0};
    CPdfCatalog* pCatalog = m_pOld->GetCatalog();
    if (!pCatalog || !pCatalog->GetDictionary())
        return PDF_OK;
    CPdfIndirectObject namesResolver(m_pOld);
    CPdfDictionary* pNames = nullptr;
    if (pCatalog->GetDictionary()->GetDictionary("Names", &pNames, &namesResolver) != PDF_OK)
        return PDF_OK;
    unsigned nLength = static_cast<unsigned>(strlen(pName));
    // /Pages is searched before /Templates, and the first tree that has the name decides: if its
    // value is no reference to a dictionary, the second tree is not tried.
    for (const char* key : {"Pages", "Templates"}) {
        CPdfIndirectObject rootResolver(m_pOld);
        CPdfDictionary* pRoot = nullptr;
        if (pNames->GetDictionary(key, &pRoot, &rootResolver) != PDF_OK)
            continue;
        CPdfNameTree tree(m_pOld, pRoot);
        CPdfObject* pValue = tree.Find(pName, nLength);
        if (!pValue)
            continue;
        SPdfObjectId id = ReferenceId(pValue);
        if (id.nNumber <= 0)
            return PDF_OK;
        CPdfIndirectObject loader(m_pOld);
        CPdfDictionary* pPage = nullptr;
        if (LoadDictionary(m_pOld, id, &loader, &pPage) == PDF_OK && pPage)
            *pTemplate = id;
        return PDF_OK;
    }
    return PDF_OK;
}

// Compares the content of two pages once per pair of ids and queues them for the annotation pass.
// Two pages made from one template form different pairs, so both are compared.
int CPdfModificationDetector::ComparePageObjects(SPdfObjectId oldPage, SPdfObjectId newPage, int nContext)
{
    SPdfComparedPair pair = {oldPage.nNumber, oldPage.nGeneration, newPage.nNumber, newPage.nGeneration};
    if (m_pairs.Find(pair))
        return PDF_OK;
    int status = m_pairs.Insert(pair);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject oldLoader(m_pOld), newLoader(m_pNew);
    CPdfDictionary* pOld = nullptr;
    CPdfDictionary* pNew = nullptr;
    status = LoadDictionary(m_pOld, oldPage, &oldLoader, &pOld);
    if (status == PDF_OK)
        status = LoadDictionary(m_pNew, newPage, &newLoader, &pNew);
    if (status == PDF_OK)
        status = ComparePageContent(pOld, pNew, nContext);
    // Queued only after the content was compared without failure, together with the current page
    // positions, which will have moved on by the time the annotations are compared.
    if (status == PDF_OK)
        status = m_pagePairs.Append({oldPage, newPage, m_nOldPage, m_nNewPage});
    return status;
}

// Does content and annotations in one go, without the queue that ComparePageTrees uses to hold
// annotations back.
int CPdfModificationDetector::ComparePages(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    int status = ComparePageContent(static_cast<CPdfDictionary*>(pOld), static_cast<CPdfDictionary*>(pNew), nContext);
    if (status == PDF_OK)
        status = ComparePageAnnotations(static_cast<CPdfDictionary*>(pOld), static_cast<CPdfDictionary*>(pNew),
                                        nContext);
    return status;
}

// Leaves annotations out, so the callers decide when those follow. A page that could not be loaded
// as a dictionary arrives as null and is an error here.
int CPdfModificationDetector::ComparePageContent(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    CPdfDictTreeNode oldNode(m_pOld, pOld, 0, 0, true);
    CPdfDictTreeNode newNode(m_pNew, pNew, 0, 0, true);
    int status = PDF_OK;
    for (const char* key : kInheritedPageKeys) {
        status = CompareInheritedEntry(&oldNode, &newNode, key, &CPdfModificationDetector::CompareValues, nContext);
        // Comes before the status check, so a pending difference gets its code even when the step
        // also failed.
        SetPendingCode(PDF_MC_PAGE_CHANGED);
        if (status != PDF_OK)
            return status;
    }
    status = CompareStoredEntry(pOld, pNew, "Contents", nContext);
    SetPendingCode(PDF_MC_PAGE_CHANGED);
    if (status == PDF_OK)
        status = CompareDictEntry(pOld, pNew, "AA", &CPdfModificationDetector::CompareAdditionalActions, nContext);
    // By now the changes to /Contents have their code, so only those from /AA are named as
    // actions.
    SetPendingCode(PDF_MC_ACTIONS);
    return status;
}

int CPdfModificationDetector::ComparePageAnnotations(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    int status = CompareArrayEntry(pOld, pNew, "Annots", &CPdfModificationDetector::CompareAnnotationArrays, nContext);
    // Single annotations get their codes while the arrays are compared; this one is for what is
    // still pending after that, such as a difference in the entry itself.
    SetPendingCode(PDF_MC_ANNOTS_CHANGED);
    return status;
}

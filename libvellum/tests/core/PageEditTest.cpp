/*
 * Builds small PDF files with known page trees, inserts and removes pages through CPdfDocument and
 * checks what comes of it. An edit is checked by the order of the page object numbers, by walking
 * the tree for its counts and parent links, and in many tests by saving, running outside tools and
 * reopening. The fixture holds one open document at a time; Open replaces it and TearDown drops it
 * and deletes its files. Tests that loop over cases call TearDown themselves so that no case sees
 * the edit state of the one before.
 */
#include "SaveTestSupport.h"
#include "TestDiskFile.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A page tree below the root: each entry of kids is a page (kPage) or a /Pages node holding
// that many pages.
const int kPage = -1;

struct STree {
    std::string bytes;
    std::vector<int> pages;  // page object numbers in document order
    std::vector<int> nodes;  // the root (2) first, then the nodes of kids in order
};

// These pages measure 200 by 300, so a 612 by 792 box found later must come from the insert.
std::string PageText(int nParent)
{
    return "<< /Type /Page /Parent " + std::to_string(nParent) + " 0 R /MediaBox [0 0 200 300] >>";
}

// Object number n sits at objects[n - 1]. For {3, kPage} the catalog is 1, the root 2, the node 3,
// its pages 4 to 6 and the root's own page 7, which gives pages {4, 5, 6, 7}, nodes {2, 3} and a
// root count of 4.
STree BuildTree(const std::vector<int>& kids)
{
    STree tree;
    // The root's slot is reserved now and filled at the end, when its kids and total are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string rootKids;
    int nTotal = 0;
    tree.nodes.push_back(2);
    for (int kid : kids) {
        int nNumber = static_cast<int>(objects.size()) + 1;
        rootKids += std::to_string(nNumber) + " 0 R ";
        if (kid == kPage) {
            objects.push_back(PageText(2));
            tree.pages.push_back(nNumber);
            ++nTotal;
            continue;
        }
        tree.nodes.push_back(nNumber);
        // Reserving the node's slot before adding its pages fixes its number, which the pages need
        // for /Parent. The text follows once the kids are numbered.
        objects.push_back("");
        std::string nodeKids;
        for (int i = 0; i < kid; ++i) {
            int nPage = static_cast<int>(objects.size()) + 1;
            nodeKids += std::to_string(nPage) + " 0 R ";
            objects.push_back(PageText(nNumber));
            tree.pages.push_back(nPage);
        }
        objects[nNumber - 1] = "<< /Type /Pages /Parent 2 0 R /Kids [" + nodeKids +
                               "] /Count " + std::to_string(kid) + " >>";
        nTotal += kid;
    }
    objects[1] = "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(nTotal) + " >>";
    tree.bytes = BuildPdf(objects);
    return tree;
}

// A document with an edit-state cache file of its own.
class PageEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A cache file left by an interrupted run would otherwise be there when the document
        // opens.
        unlink(m_cachePath.c_str());
    }
    void TearDown() override
    {
        // The document is closed first, while its cache file still exists, and the files are
        // deleted after that.
        m_document = STestDocument();
        unlink(m_cachePath.c_str());
        unlink(m_savedPath.c_str());
    }

    // The returned reference belongs to m_document and ends with the next Open or TearDown.
    CPdfDocument& Open(const std::string& bytes)
    {
        m_document = OpenPdfBytes(bytes, &m_resources);
        EXPECT_EQ(m_document.status, PDF_OK);
        EXPECT_EQ(m_document.document->InitPageCount(), PDF_OK);
        return *m_document.document;
    }

    // Page object numbers in document order, as the document finds them (the status where it
    // finds none).
    std::vector<int> Pages(CPdfDocument& document)
    {
        std::vector<int> pages;
        for (int i = 0; i < document.GetPageCount(); ++i) {
            int nNumber = 0, nGeneration = 0;
            int status = document.FindPage(i, &nNumber, &nGeneration);
            // An index without a page leaves its error code in the list, so the positions still
            // match and a test can expect the error at an exact place.
            pages.push_back(status == PDF_OK ? nNumber : status);
        }
        return pages;
    }

    // Every node's /Count is the number of pages below it and every kid names it as /Parent.
    int CheckNode(CPdfDocument& document, int nNumber, int nParent, unsigned nDepth = 0)
    {
        CPdfDictionaryHolder node;
        EXPECT_EQ(PdfLoadDictionary(&document, nNumber, 0, node.Out()), PDF_OK);
        // The depth limit ends the walk if the links form a loop, which a faulty edit could
        // produce.
        if (!node.Get() || nDepth > 8)
            return -1;
        int nParentNumber = 0, nParentGeneration = 0;
        // The root is called with parent 0 and has no /Parent to read, so the number stays 0 and
        // the comparison below holds for it too.
        if (nParent) {
            EXPECT_EQ(node.Get()->GetReference("Parent", &nParentNumber, &nParentGeneration), PDF_OK);
        }
        EXPECT_EQ(nParentNumber, nParent) << nNumber;
        const char* pType = nullptr;
        node.Get()->GetName("Type", &pType);
        if (strcmp(pType, "Page") == 0)
            return 1;
        CPdfArray* pKids = nullptr;
        EXPECT_EQ(node.Get()->GetArray("Kids", &pKids), PDF_OK);
        int nPages = 0;
        for (CPdfArray::Node* pKid = pKids ? pKids->Head() : nullptr; pKid; pKid = pKid->next) {
            int n = 0, g = 0;
            EXPECT_EQ(pKids->GetNodeReference(pKid, &n, &g), PDF_OK);
            nPages += CheckNode(document, n, nNumber, nDepth + 1);
        }
        // Starting at -1 keeps a missing /Count from passing as the count of an empty node.
        int nCount = -1;
        EXPECT_EQ(node.Get()->GetInteger("Count", &nCount), PDF_OK);
        EXPECT_EQ(nCount, nPages) << "node " << nNumber;
        return nPages;
    }

    // Saves, checks the file with qpdf and pdfinfo, and reopens it without edits.
    std::vector<int> SaveAndReopen(CPdfDocument& document)
    {
        CTestDiskFile* pTarget = nullptr;
        EXPECT_EQ(CTestDiskFile::Open(m_savedPath.c_str(), "w+b", &pTarget), PDF_OK);
        // The empty list returned on a failure can't pass as a result, since the callers each
        // expect at least one page.
        if (!pTarget)
            return {};
        EXPECT_EQ(document.FindUpdate()->Save(pTarget, nullptr, nullptr), PDF_OK);
        // The target is given up before the tools and the reopening read the same path.
        pTarget->Release();
        std::string check;
        EXPECT_EQ(QpdfCheck(m_savedPath, "", &check), 0) << check;
        // An outside reader has to find as many pages in the file as the edited document reports.
        EXPECT_EQ(PdfInfoPageCount(m_savedPath), document.GetPageCount());
        STestDocument saved = OpenPdfPath(m_savedPath);
        EXPECT_EQ(saved.status, PDF_OK);
        if (saved.status != PDF_OK || saved.document->InitPageCount() != PDF_OK)
            return {};
        return Pages(*saved.document);
    }

    std::string m_cachePath = TempPath("page-edit-cache");
    std::string m_savedPath = TempPath("page-edit-saved.pdf");
    // Members are built in the order written and destroyed in reverse: the path must come before
    // the resource manager that takes it, and the document goes before the manager it was opened
    // with.
    CTestResourceManager m_resources{m_cachePath};
    STestDocument m_document;
};

struct SInsertCase {
    const char* name;
    std::vector<int> kids;
    int nIndex;
    int nParentNode;  // index into STree::nodes of the node that takes the page
};

TEST_F(PageEditTest, InsertedPagesLandWhereTheIndexSays)
{
    // An index at a border could belong to either neighbour, and the last column settles which.
    // With {3, kPage, 2}, index 3 is the root's own page, so the new page goes into the root and
    // not at the end of the first node. Index 4 is the first page of the last node, so that node
    // takes it.
    const SInsertCase cases[] = {
        {"at 0 into the first node", {3, kPage}, 0, 1},
        {"at the end of the root", {3, kPage}, 4, 0},
        {"at 4 into the last node's first place", {3, kPage, 2}, 4, 2},
        {"at 3 before the root's page", {3, kPage, 2}, 3, 0},
        {"into an empty tree", {}, 0, 0},
    };
    for (const SInsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        STree tree = BuildTree(c.kids);
        CPdfDocument& document = Open(tree.bytes);
        ASSERT_EQ(document.InsertPage(c.nIndex, 0, 0, 612, 792, 1), PDF_OK);
        std::vector<int> pages = Pages(document);
        ASSERT_EQ(pages.size(), tree.pages.size() + 1);
        // The new page's number is not known beforehand, so it is read from its expected position.
        // The comparison then proves that the other pages kept their order, and the parent and box
        // checks below show that this one is the new page.
        int nNew = pages[static_cast<size_t>(c.nIndex)];
        std::vector<int> expected = tree.pages;
        expected.insert(expected.begin() + c.nIndex, nNew);
        EXPECT_EQ(pages, expected);
        EXPECT_EQ(CheckNode(document, 2, 0), static_cast<int>(expected.size()));

        CPdfDictionaryHolder page;
        ASSERT_EQ(PdfLoadDictionary(&document, nNew, 0, page.Out()), PDF_OK);
        int nParent = 0, nParentGeneration = 0;
        EXPECT_EQ(page.Get()->GetReference("Parent", &nParent, &nParentGeneration), PDF_OK);
        EXPECT_EQ(nParent, tree.nodes[static_cast<size_t>(c.nParentNode)]);
        CPdfArray* pBox = nullptr;
        ASSERT_EQ(page.Get()->GetArray("MediaBox", &pBox), PDF_OK);
        float box[4] = {};
        for (unsigned i = 0; i < 4; ++i)
            pBox->GetReal(i, &box[i]);
        EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 612, 792}));
        int nIndex = -1;
        // The lookup from number to index has to agree with the order that FindPage gave.
        EXPECT_EQ(document.GetPageIndex(nNew, 0, &nIndex), PDF_OK);
        EXPECT_EQ(nIndex, c.nIndex);

        EXPECT_EQ(SaveAndReopen(document), expected);
        // Closes this case before the next one opens. GoogleTest calls it once more after the
        // test, which then finds an empty document and no files to delete.
        TearDown();
    }
}

// A root that claims 10^8 pages over one kid holds one: the insert appends after it and the
// tree's /Count becomes true.
TEST_F(PageEditTest, InsertIntoATreeWithAnImpossibleCountCountsTheWalkedPages)
{
    CPdfDocument& document = Open(BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 100000000 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}));
    ASSERT_EQ(document.GetPageCount(), 1);
    // The limit is the one page found, not the claimed count: index 2 is refused, while index 1,
    // equal to the count, appends.
    EXPECT_EQ(document.InsertPage(2, 0, 0, 612, 792, 1), PDF_ERR_WRONG_TYPE);
    ASSERT_EQ(document.InsertPage(1, 0, 0, 612, 792, 1), PDF_OK);
    EXPECT_EQ(document.GetPageCount(), 2);
    std::vector<int> pages = Pages(document);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], 3);
    EXPECT_EQ(CheckNode(document, 2, 0), 2);
}

TEST_F(PageEditTest, InsertBeyondTheCountIsRefused)
{
    CPdfDocument& document = Open(BuildTree({2}).bytes);
    // With two pages, index 2 would still append; 3 is the first index too far.
    EXPECT_EQ(document.InsertPage(3, 0, 0, 612, 792, 1), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(document.InsertPage(-1, 0, 0, 612, 792, 1), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(document.GetPageCount(), 2);
}

// The range may reach past the last page or start there; the cases expect it to be cut at the end
// without an error.
struct SRemoveCase {
    const char* name;
    std::vector<int> kids;
    int nFirst;
    int nCount;
};

TEST_F(PageEditTest, RemovedPagesLeaveTheOthersInOrder)
{
    // For {3, kPage, 2} the pages are 4, 5, 6, 7, 9 and 10, as 8 is the second node. Removing
    // three from index 2 takes 6, 7 and 9, one from each kid of the root, and leaves 4, 5 and 10.
    const SRemoveCase cases[] = {
        {"pages 1 and 2 of five", {kPage, kPage, kPage, kPage, kPage}, 1, 2},
        {"a whole subtree", {kPage, 2, kPage}, 1, 2},
        {"across three kids", {3, kPage, 2}, 2, 3},
        {"more than there are", {2, kPage}, 1, 10},
        {"nothing beyond the end", {2}, 5, 1},
    };
    for (const SRemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        STree tree = BuildTree(c.kids);
        CPdfDocument& document = Open(tree.bytes);
        ASSERT_EQ(document.RemovePages(c.nFirst, c.nCount), PDF_OK);
        std::vector<int> expected = tree.pages;
        // Both ends are cut to the list before erasing. For two pages and a start of 5 they both
        // become 2, an empty range; for three pages, start 1 and count 10, they are 1 and 3.
        size_t nFirst = std::min(expected.size(), static_cast<size_t>(c.nFirst));
        size_t nLast = std::min(expected.size(), nFirst + static_cast<size_t>(c.nCount));
        expected.erase(expected.begin() + static_cast<long>(nFirst), expected.begin() + static_cast<long>(nLast));
        EXPECT_EQ(Pages(document), expected);
        EXPECT_EQ(document.GetPageCount(), static_cast<int>(expected.size()));
        // An emptied node may be gone or remain with a count of 0; the walk accepts both.
        EXPECT_EQ(CheckNode(document, 2, 0), static_cast<int>(expected.size()));
        EXPECT_EQ(SaveAndReopen(document), expected);
        TearDown();
    }
}

// The removal meets a kid that is no page after it changed the first node: the edit state
// puts that node back, and nothing of the removal stays.
TEST_F(PageEditTest, AFailedRemovalLeavesTheDocumentAsBefore)
{
    std::string bytes = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>",
        PageText(3),
        PageText(3),
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>",
        PageText(6),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    CPdfDocument& document = Open(bytes);
    std::vector<int> before = Pages(document);
    // Object 8 is a font in the place of a page, so the fourth index gives an error code before
    // any edit.
    ASSERT_EQ(before, (std::vector<int>{4, 5, 7, PDF_ERR_INVALID}));
    // The range covers objects 5, 7 and 8. Object 5 is in the first node, so that node is already
    // changed when the font stops the removal.
    EXPECT_EQ(document.RemovePages(1, 3), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(document.GetPageCount(), 4);
    EXPECT_EQ(Pages(document), before);
    CPdfDictionaryHolder node;
    ASSERT_EQ(PdfLoadDictionary(&document, 3, 0, node.Out()), PDF_OK);
    int nCount = 0;
    EXPECT_EQ(node.Get()->GetInteger("Count", &nCount), PDF_OK);
    // Node 3 shows its old count again, and the change list is empty, so a later save would carry
    // nothing of the attempt.
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(document.FindUpdate()->GetChangeList().Count(), 0u);
}

// Trees whose links come back to a node are refused, not walked for ever.
TEST_F(PageEditTest, CyclesAreMalformedTrees)
{
    // Node 3 names the root as its kid, so going down from 2 leads to 3 and back to 2.
    std::string bytes = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 2 >>",
    });
    CPdfDocument& document = Open(bytes);
    EXPECT_EQ(document.InsertPage(1, 0, 0, 612, 792, 1), PDF_ERR_INVALID);
    EXPECT_EQ(document.RemovePages(0, 1), PDF_ERR_INVALID);
}

// A changed catalog is written as a new version of its object and named as the next /Root.
TEST_F(PageEditTest, TheCatalogWritesItselfBack)
{
    CPdfDocument& document = Open(BuildTree({kPage}).bytes);
    CPdfCatalog* pCatalog = document.GetCatalog();
    ASSERT_EQ(pCatalog->AddDeveloperExtension("ADBE", "1.7", 8), PDF_OK);
    ASSERT_EQ(pCatalog->Serialize(), PDF_OK);
    // Serialize clears the modified mark once the new version is in the update, where object 1 is
    // then found.
    EXPECT_FALSE(pCatalog->IsModified());
    CPdfUpdate* pUpdate = document.FindUpdate();
    EXPECT_TRUE(pUpdate->HasObject(1, 0));
    uint32_t nRoot = 0, nRootGeneration = 0;
    pUpdate->GetRoot(&nRoot, &nRootGeneration);
    EXPECT_EQ(nRoot, 1u);
    EXPECT_EQ(nRootGeneration, 0u);
    // BuildTree numbers its objects the same way on each call, so a second build supplies the
    // expected pages. A catalog change must not touch them.
    EXPECT_EQ(SaveAndReopen(document), BuildTree({kPage}).pages);
    STestDocument saved = OpenPdfPath(m_savedPath);
    ASSERT_EQ(saved.status, PDF_OK);
    CPdfDictionary* pExtensions = nullptr;
    CPdfDictionary* pAdbe = nullptr;
    int nLevel = 0;
    // Read from the reopened file, so the extension must have been saved and not just kept in
    // memory.
    ASSERT_EQ(saved.document->GetCatalog()->GetDictionary()->GetDictionary("Extensions", &pExtensions), PDF_OK);
    ASSERT_EQ(pExtensions->GetDictionary("ADBE", &pAdbe), PDF_OK);
    EXPECT_EQ(pAdbe->GetInteger("ExtensionLevel", &nLevel), PDF_OK);
    EXPECT_EQ(nLevel, 8);
}

// Undoing an edit that kept the page count must not leave old page references behind.
TEST_F(PageEditTest, UndoShowsThePagesOfTheEarlierState)
{
    STree tree = BuildTree({kPage, kPage, kPage});
    CPdfDocument& document = Open(tree.bytes);
    CPdfUpdate* pUpdate = nullptr;
    ASSERT_EQ(document.GetUpdate(&pUpdate), PDF_OK);
    // Looking the pages up before the edit gives the document a chance to remember them, which is
    // what could go stale.
    EXPECT_EQ(Pages(document), tree.pages);
    // One page out and one in keeps the count at three, so a check of the count alone would miss
    // the change.
    ASSERT_EQ(document.RemovePages(1, 1), PDF_OK);
    ASSERT_EQ(document.InsertPage(1, 0, 0, 612, 792, 1), PDF_OK);
    // Closes the edits into a state of their own, so one Undo takes back both the removal and the
    // insert, and one Redo brings both back.
    ASSERT_EQ(pUpdate->PushState(), PDF_OK);
    std::vector<int> edited = Pages(document);
    EXPECT_NE(edited, tree.pages);
    ASSERT_EQ(pUpdate->Undo(), PDF_OK);
    EXPECT_EQ(Pages(document), tree.pages);
    ASSERT_EQ(pUpdate->Redo(), PDF_OK);
    EXPECT_EQ(Pages(document), edited);
}

}  // namespace

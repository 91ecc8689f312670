/*
 * Builds small PDF files in memory, opens them through the engine and checks which page an index
 * leads to, what boxes, rotation and resources an opened page reports, and how the catalog handles
 * its version and developer extensions. Broken page trees are described as tables of object bodies
 * with the expected object number or status per index. Page attributes are mostly compared as one
 * line of text from Geometry(), so that inheritance, caching, undo and redo can be checked by
 * repeating the same call. Where the corpus or the command line tools are installed, pdfinfo,
 * pdftoppm and qpdf act as the independent reference. A page object has to be opened before it is
 * asked for anything, and closed before it is opened again.
 */
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfUpdate.h"

#include "ObjectHelpers.h"
#include "TestEditSession.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

namespace {

// Pages are given up through Release() and not with delete, so unique_ptr needs its own deleter.
// It is not called for an empty pointer, hence no null check.
struct PageDeleter {
    void operator()(CPdfPage* page) const { page->Release(); }
};
typedef std::unique_ptr<CPdfPage, PageDeleter> PagePtr;

// Index counts from 0. The page object comes back even if opening it failed, so callers look at
// status before they use the page.
PagePtr OpenPage(CPdfDocument* document, int index, int* status)
{
    PagePtr page(new CPdfPage());
    *status = page->Open(document, index);
    return page;
}

// Corners in the order x1, y1, x2, y2. A rotation of -1 means that no rotation line was read for
// the page, which keeps missing pdfinfo output from passing as rotation 0.
struct SBoxes {
    float media[4] = {0, 0, 0, 0};
    float crop[4] = {0, 0, 0, 0};
    int rotate = -1;
};

// Puts the lower corner first, in place. The engine keeps corners in the order the file gives
// them, so a crop box of 100 0 10 20 has to become 10 0 100 20 before two readers can be compared.
void Normalise(float* box)
{
    float x1 = fminf(box[0], box[2]), x2 = fmaxf(box[0], box[2]);
    float y1 = fminf(box[1], box[3]), y2 = fmaxf(box[1], box[3]);
    box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2;
}

// What pdfinfo reports: the page count and each page's boxes and rotation.
bool PdfinfoPages(const std::string& path, int* count, std::map<int, SBoxes>* pages)
{
    std::string text = RunCommand("pdfinfo '" + path + "' 2>/dev/null");
    // The leading newline ties the match to the start of a line, so the same word inside a
    // document title is not taken for the count; the + 1 below steps over that newline.
    size_t at = text.find("\nPages:");
    if (at == std::string::npos || sscanf(text.c_str() + at + 1, "Pages: %d", count) != 1)
        return false;
    // With no pages there is nothing to ask for in the second run, and the empty map already fits
    // the count.
    if (*count == 0)
        return true;
    // The page range makes pdfinfo print its rotation and box lines for each page instead of one
    // set for the first page.
    text = RunCommand("pdfinfo -f 1 -l " + std::to_string(*count) + " -box '" + path + "' 2>/dev/null");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int n = 0, r = 0;
        float b[4];
        char label[16];
        // A box line yields only the page number here, because the literal "rot:" does not match,
        // and falls through to the second pattern. A size line such as "612 x 792" stops that one
        // at the x, with fewer than six values, and is skipped. A blank in the pattern matches any
        // run of blanks, so the column padding does not matter.
        if (sscanf(line.c_str(), "Page %d rot: %d", &n, &r) == 2)
            (*pages)[n].rotate = r;
        else if (sscanf(line.c_str(), "Page %d %15[A-Za-z]: %f %f %f %f", &n, label, &b[0], &b[1], &b[2], &b[3]) == 6) {
            // The label buffer holds 15 letters and the terminator, which matches the width in the
            // pattern. Bleed, trim and art boxes are parsed as well but not kept.
            if (strcmp(label, "MediaBox") == 0)
                memcpy((*pages)[n].media, b, sizeof(b));
            else if (strcmp(label, "CropBox") == 0)
                memcpy((*pages)[n].crop, b, sizeof(b));
        }
    }
    // Entries appear in the map only when a line for that page was read, so a page that pdfinfo
    // stayed silent about makes the call fail rather than compare against zeros.
    return static_cast<int>(pages->size()) == *count;
}

// The tree the catalog names is unreadable to a reader that does not rebuild it.
bool QpdfSeesNoPageTree(const std::string& path)
{
    // The whole output has to be a zero and a newline. If qpdf fails and prints something else or
    // nothing, the answer is false and the file goes on to the full comparison.
    return RunCommand("qpdf --show-npages '" + path + "' 2>/dev/null") == "0\n";
}

// The ASSERT macros leave only this function, so one bad file does not keep the caller from going
// on to the next.
void ExpectPagesAsPdfinfo(const std::string& path, const std::string& label)
{
    SCOPED_TRACE(label);
    STestDocument d = OpenPdfPath(path);
    ASSERT_EQ(d.status, PDF_OK);
    if (d.document->GetEncryptDictionary())
        return;  // its page tree may sit in encrypted object streams
    // The status is kept and judged later, because what is expected of it depends on whether qpdf
    // finds a tree in the file.
    int status = d.document->InitPageCount();
    if (QpdfSeesNoPageTree(path)) {
        // The catalog names no usable tree; pdfinfo rebuilds one by scanning, the engine says so.
        EXPECT_NE(status, PDF_OK);
        return;
    }
    int expected = 0;
    std::map<int, SBoxes> reference;
    ASSERT_TRUE(PdfinfoPages(path, &expected, &reference));
    ASSERT_EQ(status, PDF_OK);
    ASSERT_EQ(d.document->GetPageCount(), expected);
    for (int i = 0; i < expected; ++i) {
        // Pages are traced and looked up by pdfinfo's numbers, which start at 1, while the
        // engine's index starts at 0: index 0 is compared with reference[1].
        SCOPED_TRACE(i + 1);
        PagePtr page = OpenPage(d.document.get(), i, &status);
        ASSERT_EQ(status, PDF_OK);
        SBoxes got;
        page->GetMediaBox(&got.media[0], &got.media[1], &got.media[2], &got.media[3]);
        const CPdfRect& crop = page->GetLoadedCropBox();
        float c[4] = {crop.x1, crop.y1, crop.x2, crop.y2};
        memcpy(got.crop, c, sizeof(c));
        Normalise(got.media);
        Normalise(got.crop);
        const SBoxes& want = reference[i + 1];
        for (int k = 0; k < 4; ++k) {
            // pdfinfo prints two decimals, so its value can be off by 0.005 from rounding alone;
            // the rest of the tolerance is for float arithmetic.
            EXPECT_NEAR(got.media[k], want.media[k], 0.006) << "media " << k;
            EXPECT_NEAR(got.crop[k], want.crop[k], 0.006) << "crop " << k;
        }
        EXPECT_EQ(page->GetRotation(), want.rotate);
        // The way back: the object number of the page that index i opened must lead to index i
        // again. Starting from -1 shows a call that set nothing.
        int index = -1;
        EXPECT_EQ(d.document->GetPageIndex(page->GetObjectNumber(), page->GetGeneration(), &index), PDF_OK);
        EXPECT_EQ(index, i);
    }
}

TEST(PageTreeCorpusTest, PageCountBoxesAndRotationEqualPdfinfoInOriginalsAndVariants)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdfinfo", "qpdf");
    // Each variant holds the same pages in another file layout, with objects packed in streams or
    // ordered for page-at-a-time reading, so the results must not change. Empty options stand for
    // the corpus file as it is.
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"original", ""},
        {"objstm", "--object-streams=generate"},
        {"linearized", "--linearize"},
    };
    for (const std::string& path : CorpusPdfPaths()) {
        for (const auto& v : variants) {
            std::string file = path;
            if (!v.second.empty()) {
                file = TempPath("pages.pdf");
                // system() returns a wait status, which WEXITSTATUS turns into the exit code. qpdf
                // ends with 3 when it wrote the file but had warnings, and such a file is still
                // compared.
                int rc = system(("qpdf " + v.second + " '" + path + "' '" + file + "' >/dev/null 2>&1").c_str());
                if (rc != 0 && WEXITSTATUS(rc) != 3)
                    continue;  // qpdf cannot rewrite it (it needs a password)
            }
            ExpectPagesAsPdfinfo(file, path + " " + v.first);
            // Guards the corpus file: only the rewritten copy is deleted.
            if (file != path)
                unlink(file.c_str());
        }
    }
}

// ---- built trees ----

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";

// Objects in the lists given to BuildPdf are numbered from 1 by their position, so the catalog is
// object 1 and the tree root object 2. A parent of 2 therefore hangs the page directly under the
// root.
std::string Page(int parent, const std::string& extra = "")
{
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + ">>";
}

// Opens every index from 0 to count (one beyond) and gives each status, page object number
// for a page.
std::vector<int> OpenEach(CPdfDocument* document, int count)
{
    // Object numbers and statuses share one list, which lets a whole tree be checked with a single
    // comparison. The loop includes count itself, so the result has count + 1 entries.
    std::vector<int> results;
    for (int i = 0; i <= count; ++i) {
        int status = 0;
        PagePtr page = OpenPage(document, i, &status);
        results.push_back(status == PDF_OK ? page->GetObjectNumber() : status);
    }
    return results;
}

struct SOpenCase {
    const char* name;
    std::vector<std::string> objects;
    int count;                  // indices opened: 0 .. count
    std::vector<int> expected;  // object number or status per index
};

// An index at or beyond a positive /Count is PDF_ERR_NOT_FOUND. An index below it that the kids
// cannot supply is mostly PDF_ERR_INVALID, as the tree contradicts itself; a kid written directly
// in the array gives PDF_ERR_WRONG_TYPE. A root count of zero makes even index 0 invalid.
TEST(PageTreeTest, OpeningEveryIndexOfMalformedTrees)
{
    // Inner nodes are stepped over by their /Count. In "node that is its own kid", node 3 claims
    // two pages, so indices 0 and 1 descend into it and meet the cycle, while index 2 skips it and
    // finds page 4. In "kid of another type" the font comes first and blocks index 1 too, although
    // a good page follows. With /Count 1 over two kids, the second kid cannot be reached.
    const std::vector<SOpenCase> cases = {
        {"flat", {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", Page(2), Page(2)}, 2, {3, 4, PDF_ERR_NOT_FOUND}},
        {"count above the kids", {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>", Page(2), Page(2)}, 4,
         {3, 4, PDF_ERR_INVALID, PDF_ERR_INVALID, PDF_ERR_NOT_FOUND}},
        {"count below the kids", {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", Page(2), Page(2)}, 1,
         {3, PDF_ERR_NOT_FOUND}},
        // An inner node claiming one page holds two: index 1 is the root's next kid.
        {"inner count that lies",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>", "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 1 >>",
          Page(3), Page(3), Page(2)},
         2, {4, 6, PDF_ERR_NOT_FOUND}},
        {"cycle through the root", {kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 3 >>", Page(2)}, 3,
         {3, PDF_ERR_INVALID, PDF_ERR_INVALID, PDF_ERR_NOT_FOUND}},
        {"node that is its own kid",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>", Page(2)}, 3,
         {PDF_ERR_INVALID, PDF_ERR_INVALID, 4, PDF_ERR_NOT_FOUND}},
        {"kids not an array", {kCatalog, "<< /Type /Pages /Kids 3 /Count 1 >>", Page(2)}, 1, {PDF_ERR_INVALID, PDF_ERR_NOT_FOUND}},
        {"kid of another type", {kCatalog, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>", Page(2), "<< /Type /Font >>"}, 2,
         {PDF_ERR_INVALID, PDF_ERR_INVALID, PDF_ERR_NOT_FOUND}},
        {"direct kid", {kCatalog, "<< /Type /Pages /Kids [3 0 R << /Type /Page >>] /Count 2 >>", Page(2)}, 2,
         {3, PDF_ERR_WRONG_TYPE, PDF_ERR_NOT_FOUND}},
        {"count zero", {kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}, 0, {PDF_ERR_INVALID}},
        {"root of another type", {kCatalog, "<< /Type /Page /Kids [3 0 R] /Count 1 >>", Page(2)}, 0, {PDF_ERR_INVALID}},
        {"inner node without /Type",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>", Page(3)},
         1, {4, PDF_ERR_NOT_FOUND}},
    };
    for (const SOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // InitPageCount() is not called in this test, so pages must open without the count having
        // been read first.
        STestDocument d = OpenPdfBytes(BuildPdf(c.objects));
        ASSERT_EQ(d.status, PDF_OK);
        EXPECT_EQ(OpenEach(d.document.get(), c.count), c.expected);
        // A second round answers from the page-reference cache: the same.
        EXPECT_EQ(OpenEach(d.document.get(), c.count), c.expected);
    }
}

// A /Count above the document's object count cannot be true: the pages are counted by walking
// the tree. A count that can be true is believed without a walk.
TEST(PageTreeTest, ImpossibleCountsComeFromWalkingTheTree)
{
    // The limit is the number of objects in the file. The second case has five, so 10^8 is refused
    // and the walk finds pages 3 and 5, a count of 2; index 1 still fails, because the lookup ends
    // at the missing object 9. In the fourth case the root's 2 is believed, but node 3's 99999999
    // is replaced by its one real page, so index 1 moves on to page 5.
    const std::vector<SOpenCase> cases = {
        {"one kid claiming 213,804,087 pages", {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 213804087 >>", Page(2)}, 1,
         {3, PDF_ERR_NOT_FOUND}},
        {"10^8 with a broken kid and one of another type",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 5 0 R] /Count 100000000 >>", Page(2), "<< /Type /Font >>", Page(2)}, 2,
         {3, PDF_ERR_NOT_FOUND, PDF_ERR_NOT_FOUND}},
        {"10^8 through a cycle back to the root",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 100000000 >>", Page(2), Page(2)}, 2,
         {3, PDF_ERR_INVALID, PDF_ERR_NOT_FOUND}},
        {"an inner node's impossible count",
         {kCatalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 99999999 >>", Page(3), Page(2)}, 2,
         {4, 5, PDF_ERR_NOT_FOUND}},
        // Three objects could be three pages: believed, though two kids are missing.
        {"a count that can be true", {kCatalog, "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /Count 3 >>", Page(2)}, 3,
         {3, PDF_ERR_NOT_FOUND, PDF_ERR_NOT_FOUND, PDF_ERR_NOT_FOUND}},
    };
    for (const SOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        STestDocument d = OpenPdfBytes(BuildPdf(c.objects));
        ASSERT_EQ(d.status, PDF_OK);
        // The count is read first here, so the lookups that follow run with the corrected number
        // already in the document.
        ASSERT_EQ(d.document->InitPageCount(), PDF_OK);
        EXPECT_EQ(d.document->GetPageCount(), c.count);
        EXPECT_EQ(OpenEach(d.document.get(), c.count), c.expected);
    }
}

TEST(PageTreeTest, PageCountReadsRootCountAndIsUnknownBeforeItIsRead)
{
    STestDocument d = OpenPdfBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", Page(2)}));
    ASSERT_EQ(d.status, PDF_OK);
    // -1 stands for a count that has not been read, which keeps it apart from a document with zero
    // pages.
    EXPECT_EQ(d.document->GetPageCount(), -1);
    ASSERT_EQ(d.document->InitPageCount(), PDF_OK);
    EXPECT_EQ(d.document->GetPageCount(), 1);

    // A negative count is refused outright, unlike one that is too large, which is replaced by
    // walking the tree. The failed read leaves the count unknown.
    STestDocument negative = OpenPdfBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [] /Count -2 >>"}));
    ASSERT_EQ(negative.status, PDF_OK);
    EXPECT_EQ(negative.document->InitPageCount(), PDF_ERR_INVALID);
    EXPECT_EQ(negative.document->GetPageCount(), -1);
}

TEST(PageTreeTest, CatalogVersionRaisesTheHeaderVersion)
{
    // The value is 100 times the major version plus the minor one, so 1.7 is 107. The built file's
    // header says 1.4, as the last case shows: a catalog version of 1.2 is lower and leaves 104 in
    // place.
    const std::vector<std::pair<std::string, unsigned>> cases = {{"/1.7", 107}, {"/2.0", 200}, {"/1.2", 104}};
    for (const auto& c : cases) {
        STestDocument d = OpenPdfBytes(BuildPdf({"<< /Type /Catalog /Version " + c.first + " /Pages 2 0 R >>"}));
        ASSERT_EQ(d.status, PDF_OK) << c.first;
        EXPECT_EQ(d.document->GetVersion().GetValue(), c.second) << c.first;
        ASSERT_NE(d.document->GetCatalog(), nullptr);
        // Object 2 is not in these files. Opening a document and reading its catalog does not need
        // the page tree, and Find sees the entry itself.
        EXPECT_NE(d.document->GetCatalog()->GetDictionary()->Find("Pages"), nullptr);
    }
    // A version that cannot be parsed fails the opening of the whole document instead of falling
    // back to the header.
    EXPECT_EQ(OpenPdfBytes(BuildPdf({"<< /Type /Catalog /Version /1.x >>"})).status, PDF_ERR_INVALID);
}

TEST(PageTreeTest, PageIndexWalksUpAndStopsOnCycles)
{
    // Root [A(2 pages), page 7]; page 6 is index 1, page 7 index 2.
    std::vector<std::string> objects = {
        kCatalog, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 3 >>", "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 4 0 R /Kids [8 0 R] /Count 1 >>", Page(3), Page(3), Page(2), Page(4)};
    STestDocument d = OpenPdfBytes(BuildPdf(objects));
    ASSERT_EQ(d.status, PDF_OK);
    int index = -1;
    // Page 6 has one sibling before it in node 3, and node 3 is the root's first kid, which adds
    // nothing: 1 + 0.
    EXPECT_EQ(d.document->GetPageIndex(6, 0, &index), PDF_OK);
    EXPECT_EQ(index, 1);
    // Node 3 stands before page 7 and counts for its two pages, so the index is 2.
    EXPECT_EQ(d.document->GetPageIndex(7, 0, &index), PDF_OK);
    EXPECT_EQ(index, 2);
    // Page 8's parent 4 is its own parent.
    EXPECT_EQ(d.document->GetPageIndex(8, 0, &index), PDF_ERR_INVALID);
    // Object 2 exists but is a tree node, and only pages have an index.
    EXPECT_EQ(d.document->GetPageIndex(2, 0, &index), PDF_ERR_WRONG_TYPE);
}

// Counts, parents and kids all agree and there is no cycle, so depth alone is the reason for
// refusal. Code that recursed once per level could exhaust the stack here instead of returning a
// status.
TEST(PageTreeTest, HundredThousandLevelsEndWithoutStackOverflow)
{
    const int kLevels = 100000;
    // Object 2 is the root; node n (2 .. kLevels+1) has the single kid n + 1; the last object is the page.
    std::vector<std::string> objects = {kCatalog};
    for (int n = 2; n <= kLevels + 1; ++n)
        objects.push_back("<< /Type /Pages " + (n > 2 ? "/Parent " + std::to_string(n - 1) + " 0 R " : std::string()) +
                          "/Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 /Rotate 90 >>");
    objects.push_back("<< /Type /Page /Parent " + std::to_string(kLevels + 1) + " 0 R >>");
    STestDocument d = OpenPdfBytes(BuildPdf(objects));
    ASSERT_EQ(d.status, PDF_OK);
    int status = 0;
    OpenPage(d.document.get(), 0, &status);
    EXPECT_EQ(status, PDF_ERR_INVALID);
    int index = 0;
    // The nodes are objects 2 to 100001, which makes the page object 100002.
    int leaf = kLevels + 2;
    EXPECT_EQ(d.document->GetPageIndex(leaf, 0, &index), PDF_ERR_INVALID);
    // Opening by object number does not descend from the root, so it succeeds where opening index
    // 0 failed. The climb for an inherited value then meets the depth limit, since no node on the
    // way has a /MediaBox to end it.
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->OpenObject(d.document.get(), leaf, 0), PDF_OK);
    CPdfObject* value = nullptr;
    EXPECT_EQ(page->GetInheritedAttribute("MediaBox", &value), PDF_ERR_INVALID);
}

// ---- page attributes ----

struct SAttributeCase {
    const char* name;
    // Entries added to the tree root, from which the page may inherit, and below them entries of
    // the page itself. The remaining fields are the expected results.
    std::string rootExtra;
    std::string pageExtra;
    CPdfRect media;
    CPdfRect crop;
    int rotate;
    float unit;
};

TEST(PageTest, InheritedBoxesRotationAndUserUnit)
{
    // Without a media box a page is 612 by 792. A crop box is cut to the media box corner by
    // corner: 150 becomes 100 and -5 becomes 0, while 10 and 20 stay, giving 100 0 10 20. Rotation
    // is brought into 0 to 270, so -90 is 270 and 450 is 90, and anything that is not a multiple
    // of 90 counts as 0. A user unit must be positive and on the page itself, otherwise it is 1.
    const std::vector<SAttributeCase> cases = {
        {"defaults", "", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"inherited media box and rotation", "/MediaBox [0 0 200 100] /Rotate 180", "", {0, 0, 200, 100}, {0, 0, 200, 100}, 180, 1},
        {"page values win", "/MediaBox [0 0 200 100] /Rotate 90", "/MediaBox [0 0 50 60] /Rotate 0", {0, 0, 50, 60}, {0, 0, 50, 60}, 0, 1},
        {"crop box clamped, not reordered", "", "/MediaBox [0 0 100 100] /CropBox [150 -5 10 20]", {0, 0, 100, 100}, {100, 0, 10, 20}, 0, 1},
        {"unreadable crop box gives the media box", "", "/MediaBox [0 0 100 100] /CropBox [1 2 3]", {0, 0, 100, 100}, {0, 0, 100, 100}, 0, 1},
        {"crop box of names", "", "/MediaBox [0 0 100 100] /CropBox [/a 2 3 4]", {0, 0, 100, 100}, {0, 0, 100, 100}, 0, 1},
        {"media box by reference", "", "/MediaBox 4 0 R", {1, 2, 3, 4}, {1, 2, 3, 4}, 0, 1},
        {"rotate -90", "", "/Rotate -90", {0, 0, 612, 792}, {0, 0, 612, 792}, 270, 1},
        {"rotate 450", "", "/Rotate 450", {0, 0, 612, 792}, {0, 0, 612, 792}, 90, 1},
        {"rotate 45", "", "/Rotate 45", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"rotate real 270.0", "", "/Rotate 270.0", {0, 0, 612, 792}, {0, 0, 612, 792}, 270, 1},
        {"rotate at the integer limits", "", "/Rotate -2147483648", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"rotate huge real", "", "/Rotate 99999999999.0", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"user unit of the page", "", "/UserUnit 2", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 2},
        {"user unit is not inherited", "/UserUnit 3", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"user unit zero", "", "/UserUnit 0", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
        {"user unit negative", "", "/UserUnit -4", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, 1},
    };
    for (const SAttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The array at the end is object 4, the target of the case that names its media box by
        // reference; the other cases leave it unused.
        STestDocument d = OpenPdfBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.rootExtra + ">>",
                                                 Page(2, c.pageExtra), "[1 2 3 4]"}));
        ASSERT_EQ(d.status, PDF_OK);
        int status = 0;
        PagePtr page = OpenPage(d.document.get(), 0, &status);
        ASSERT_EQ(status, PDF_OK);
        CPdfRect media;
        page->GetMediaBox(&media.x1, &media.y1, &media.x2, &media.y2);
        EXPECT_TRUE(media.IsEqual(c.media)) << media.x1 << " " << media.y1 << " " << media.x2 << " " << media.y2;
        const CPdfRect& crop = page->GetLoadedCropBox();
        EXPECT_TRUE(crop.IsEqual(c.crop)) << crop.x1 << " " << crop.y1 << " " << crop.x2 << " " << crop.y2;
        EXPECT_EQ(page->GetRotation(), c.rotate);
        EXPECT_EQ(page->GetUserUnit(), c.unit);
    }
}

// Media box, crop box and rotation of page index as "x1 y1 x2 y2 / x1 y1 x2 y2 / r", or the
// status of opening it.
std::string Geometry(CPdfDocument* document, int index)
{
    int status = 0;
    // A new page object is made on each call, so anything remembered between two calls is held by
    // the document.
    PagePtr page = OpenPage(document, index, &status);
    if (status != PDF_OK)
        return std::to_string(status);
    CPdfRect media;
    page->GetMediaBox(&media.x1, &media.y1, &media.x2, &media.y2);
    const CPdfRect& crop = page->GetLoadedCropBox();
    std::ostringstream text;
    text << media.x1 << " " << media.y1 << " " << media.x2 << " " << media.y2 << " / " << crop.x1 << " " << crop.y1 << " "
         << crop.x2 << " " << crop.y2 << " / " << page->GetRotation();
    return text.str();
}

TEST(PageTest, AttributesFromEveryLevelAgreeInAnyOpeningOrder)
{
    // Root [node 3 [page 5, page 6], page 4]; each level names some attributes.
    STestDocument d = OpenPdfBytes(BuildPdf(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 200 100] /Rotate 90 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [10 10 50 50] /Rotate 180 >>",
         Page(2, "/MediaBox [0 0 30 30]"), Page(3, "/Rotate 0"), Page(3, "/CropBox 7 0 R"), "[0 0 20 300]"}));
    ASSERT_EQ(d.status, PDF_OK);
    // Index 0 is object 5: media box from the root, crop box from node 3, its own rotation 0.
    // Index 1 is object 6, whose own crop box of height 300 is cut to the media box's 100. Index 2
    // is object 4, directly under the root; the crop box of node 3 is not above it, so its own
    // media box serves as both. Index 3 is past the end and gives a status.
    const std::vector<std::string> expected = {"0 0 200 100 / 10 10 50 50 / 0", "0 0 200 100 / 0 0 20 100 / 180",
                                               "0 0 30 30 / 0 0 30 30 / 90", "-998"};
    // Values kept from one page must not leak into the next, so the pages are opened forwards,
    // backwards after a failed opening, and with one repeated.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 0, 2}};
    for (const std::vector<int>& order : orders)
        for (int index : order)
            EXPECT_EQ(Geometry(d.document.get(), index), expected[index]) << index;
}

TEST(PageTest, InheritedValuesAreTheCallersOwn)
{
    STestDocument d = OpenPdfBytes(
        BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>", Page(2), Page(2)}));
    ASSERT_EQ(d.status, PDF_OK);
    // Opening the sibling first gives the document the chance to keep the root's attributes before
    // the caller changes its own value below.
    ASSERT_EQ(Geometry(d.document.get(), 1), "0 0 200 100 / 0 0 200 100 / 0");
    int status = 0;
    PagePtr page = OpenPage(d.document.get(), 0, &status);
    ASSERT_EQ(status, PDF_OK);
    CPdfObject* value = nullptr;
    // The value comes with a reference that the caller has to release.
    ASSERT_EQ(page->GetInheritedAttribute("MediaBox", &value), PDF_OK);
    ASSERT_EQ(value->GetType(), PDF_TYPE_ARRAY);
    // Element 2 is the right edge. If the array were shared with the document, the other page
    // would report a width of 999 instead of 200.
    EXPECT_EQ(static_cast<CPdfArray*>(value)->SetReal(2, 999), PDF_OK);
    value->Release();
    // A change the caller makes to its value reaches no other page.
    EXPECT_EQ(Geometry(d.document.get(), 1), "0 0 200 100 / 0 0 200 100 / 0");
    // Whatever the document keeps of the root, it still has its /Kids for anybody asking.
    ASSERT_EQ(page->GetInheritedAttribute("Kids", &value), PDF_OK);
    ASSERT_EQ(value->GetType(), PDF_TYPE_ARRAY);
    EXPECT_EQ(static_cast<CPdfArray*>(value)->Size(), 2u);
    value->Release();
}

TEST(PageTest, InheritedAttributesFollowEditsUndoAndRedo)
{
    const std::string before = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] /Rotate 90 >>";
    const std::string after =
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] /CropBox [10 10 20 20] /Rotate 180 >>";
    // Writing objects needs an edit session; a document opened from plain bytes is read-only.
    CTestEditSession session(BuildPdf({kCatalog, before, Page(2), Page(2, "/Rotate 0")}), "page-inherited-edits");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfDocument* document = session.Document();
    const std::vector<std::string> old = {"0 0 200 100 / 0 0 200 100 / 90", "0 0 200 100 / 0 0 200 100 / 0"};
    const std::vector<std::string> edited = {"0 0 300 400 / 10 10 20 20 / 180", "0 0 300 400 / 10 10 20 20 / 0"};
    // Reading both pages before the edit matters: inherited values kept from this round would show
    // up as stale ones after it.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Geometry(document, i), old[i]);

    CPdfUpdate* update = nullptr;
    ASSERT_EQ(document->GetUpdate(&update), PDF_OK);
    CPdfObject* root = LoadValue(after);
    ASSERT_NE(root, nullptr);
    // Object 2 is the root, so both pages are affected without being written themselves. The
    // second page has its own /Rotate 0, which holds through edit, undo and redo. The caller still
    // owns its reference to the value and releases it afterwards.
    ASSERT_EQ(update->WriteObject(2, 0, root, false), PDF_OK);
    root->Release();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Geometry(document, i), edited[i]) << i;
    // The write is closed off as a state first, so that Undo has a step to take back and Redo one
    // to bring again.
    ASSERT_EQ(update->PushState(), PDF_OK);
    ASSERT_EQ(update->Undo(), PDF_OK);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Geometry(document, i), old[i]) << i;
    ASSERT_EQ(update->Redo(), PDF_OK);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Geometry(document, i), edited[i]) << i;
}

TEST(PageTest, ContentSizeAndMappingToARectangle)
{
    STestDocument d = OpenPdfBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             Page(2, "/MediaBox [0 0 612 792] /UserUnit 2 /Rotate 90")}));
    ASSERT_EQ(d.status, PDF_OK);
    int status = 0;
    PagePtr page = OpenPage(d.document.get(), 0, &status);
    ASSERT_EQ(status, PDF_OK);
    float w = 0, h = 0;
    ASSERT_EQ(page->GetContentSize(&w, &h), PDF_OK);
    // The user unit doubles 612 by 792 to 1224 by 1584, and the quarter turn swaps the two.
    EXPECT_EQ(w, 1584);
    EXPECT_EQ(h, 1224);
    // Rotated 90: page point (0, 0) lands at the top left, (612, 792) at the bottom right.
    CPdfMatrix m;
    ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 792, 612), PDF_OK);
    // A point maps to x' = a*x + c*y + e and y' = b*x + d*y + f. The input is in plain page
    // points, without the user unit, so the rectangle of 792 by 612 is filled at scale 1 with x
    // and y exchanged.
    EXPECT_FLOAT_EQ(0 * m.a + 0 * m.c + m.e, 0);
    EXPECT_FLOAT_EQ(0 * m.b + 0 * m.d + m.f, 0);
    EXPECT_FLOAT_EQ(612 * m.a + 792 * m.c + m.e, 792);
    EXPECT_FLOAT_EQ(612 * m.b + 792 * m.d + m.f, 612);

    // A page that was never opened has no geometry to map and must say so rather than fill the
    // matrix.
    PagePtr closed(new CPdfPage());
    EXPECT_EQ(closed->MakeTransformMappingContentToRect(&m, 0, 0, 100, 100), PDF_ERR_INVALID);
}

// The page sizes pdftoppm renders at 72 dpi, page by page.
std::vector<std::pair<int, int>> PdftoppmSizes(const std::string& path, int count)
{
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i <= count; ++i) {
        std::string ppm = RunCommand("pdftoppm -r 72 -f " + std::to_string(i) + " -l " + std::to_string(i) + " '" +
                                     path + "' 2>/dev/null");
        // At 72 dpi one point is one pixel, so the image header gives the page size directly. The
        // pixels after the header are not looked at, and a failed run leaves -1, which equals no
        // real size.
        int w = -1, h = -1;
        sscanf(ppm.c_str(), "P6 %d %d", &w, &h);
        sizes.push_back({w, h});
    }
    return sizes;
}

// Boxes without area: the page is still drawn, at the size of the box that has one.
TEST(PageTest, BoxesWithoutAreaFallBackToOnesWithArea)
{
    // The last crop box lies wholly outside the media box: cut to 300 by 400, both its corners
    // become 300 400, which leaves no area, so the media box is used. An empty media box gives way
    // to the default of 612 by 792.
    struct {
        const char* boxes;
        const char* geometry;
        int width, height;
        bool bPdfinfoAgrees;  // pdfinfo shows a crop box of no area for the last
    } const table[] = {
        {"/MediaBox [0 0 0 0]", "0 0 612 792 / 0 0 612 792 / 0", 612, 792, true},
        {"/MediaBox [0 0 300 400] /CropBox [0 0 0 0]", "0 0 300 400 / 0 0 300 400 / 0", 300, 400, true},
        {"/MediaBox [0 0 300 400] /CropBox [500 500 600 700]", "0 0 300 400 / 0 0 300 400 / 0", 300, 400, false},
    };
    std::vector<std::string> objects = {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (const auto& row : table)
        objects.push_back(Page(2, row.boxes));
    std::string bytes = BuildPdf(objects);
    STestDocument d = OpenPdfBytes(bytes);
    ASSERT_EQ(d.status, PDF_OK);
    std::string path = WriteTempFile("empty-boxes.pdf", bytes);
    // The tools are optional here. Without them the engine's results are still checked against the
    // table, and the loop leaves before it touches the empty list of rendered sizes.
    bool bPeers = system("pdfinfo -v >/dev/null 2>&1 && pdftoppm -v >/dev/null 2>&1") == 0;
    int count = 0;
    std::map<int, SBoxes> reference;
    if (bPeers) {
        ASSERT_TRUE(PdfinfoPages(path, &count, &reference));
    }
    std::vector<std::pair<int, int>> rendered = bPeers ? PdftoppmSizes(path, 3) : std::vector<std::pair<int, int>>();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(table[i].boxes);
        EXPECT_EQ(Geometry(d.document.get(), i), table[i].geometry);
        int status = 0;
        PagePtr page = OpenPage(d.document.get(), i, &status);
        ASSERT_EQ(status, PDF_OK);
        float w = 0, h = 0;
        ASSERT_EQ(page->GetContentSize(&w, &h), PDF_OK);
        EXPECT_EQ(w, table[i].width);
        EXPECT_EQ(h, table[i].height);
        CPdfMatrix m;
        // The content size serves as the target rectangle, so a page that had kept an empty box
        // would have nothing to scale.
        EXPECT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, w, h), PDF_OK);
        if (!bPeers)
            continue;
        EXPECT_EQ(rendered[i], std::make_pair(table[i].width, table[i].height));
        if (!table[i].bPdfinfoAgrees)
            continue;
        const SBoxes& want = reference[i + 1];
        float media[4], crop[4];
        page->GetMediaBox(&media[0], &media[1], &media[2], &media[3]);
        page->GetCropBox(&crop[0], &crop[1], &crop[2], &crop[3]);
        for (int k = 0; k < 4; ++k) {
            // The boxes in the table are whole numbers, so two printed decimals lose nothing and
            // exact comparison holds.
            EXPECT_EQ(media[k], want.media[k]) << "media " << k;
            EXPECT_EQ(crop[k], want.crop[k]) << "crop " << k;
        }
    }
    unlink(path.c_str());
}

// Box numbers held in objects of their own: each is followed once, as the box array itself is.
TEST(PageTest, BoxNumbersMayBeIndirect)
{
    // The pages are objects 3 to 6, so the values start at 7. In the second row object 11 gives a
    // height of 400.5 and object 10 a lower crop edge of 50. In the last row object 13 holds a
    // reference to object 9; one step does not reach the number 250, so the box is unreadable and
    // the default applies.
    struct {
        const char* boxes;
        const char* geometry;
        // GetBox tells a box that is there but unreadable from one that is absent, a difference
        // that the geometry hides, since both end in the fallback.
        int mediaStatus, cropStatus;  // of GetBox
    } const table[] = {
        {"/MediaBox [7 0 R 8 0 R 9 0 R 10 0 R] /CropBox [7 0 R 8 0 R 9 0 R 10 0 R]", "0 0 250 50 / 0 0 250 50 / 0", PDF_OK,
         PDF_OK},
        {"/MediaBox [0 0 300 11 0 R] /CropBox [8 0 R 10 0 R 200 300]", "0 0 300 400.5 / 0 50 200 300 / 0", PDF_OK, PDF_OK},
        {"/MediaBox [0 0 300 400] /CropBox [0 12 0 R 100 200]", "0 0 300 400 / 0 0 300 400 / 0", PDF_OK, PDF_ERR_INVALID},
        {"/MediaBox [0 0 13 0 R 200]", "0 0 612 792 / 0 0 612 792 / 0", PDF_ERR_INVALID, PDF_ERR_NOT_FOUND},
    };
    // Objects 7 to 13: the numbers, a name, and a reference to a number.
    std::vector<std::string> objects = {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
    for (const auto& row : table)
        objects.push_back(Page(2, row.boxes));
    for (const char* value : {"0", "0", "250", "50", "400.5", "/Ten", "9 0 R"})
        objects.push_back(value);
    std::string bytes = BuildPdf(objects);
    STestDocument d = OpenPdfBytes(bytes);
    ASSERT_EQ(d.status, PDF_OK);
    const int count = 4;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].boxes);
        EXPECT_EQ(Geometry(d.document.get(), i), table[i].geometry);
        int status = 0;
        PagePtr page = OpenPage(d.document.get(), i, &status);
        ASSERT_EQ(status, PDF_OK);
        float b[4];
        EXPECT_EQ(page->GetBox("MediaBox", &b[0], &b[1], &b[2], &b[3]), table[i].mediaStatus);
        EXPECT_EQ(page->GetBox("CropBox", &b[0], &b[1], &b[2], &b[3]), table[i].cropStatus);
    }

    // vellum-tool pages prints what pdfinfo -box reads from the same file.
    if (system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    // Both tools read from a path, so the bytes go to disk only now; the engine's own checks above
    // have already run even when pdfinfo is missing.
    std::string path = WriteTempFile("indirect-box-numbers.pdf", bytes);
    int pdfinfoCount = 0;
    std::map<int, SBoxes> reference;
    ASSERT_TRUE(PdfinfoPages(path, &pdfinfoCount, &reference));
    ASSERT_EQ(pdfinfoCount, count);
    SToolRun run = RunVellumTool("pages " + QuoteArgument(path));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int pages = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        int n = 0, r = -1;
        SBoxes got;
        float* m = got.media;
        float* c = got.crop;
        // Ten values are the page number, four numbers for each box and the rotation. A line in
        // any other form ends the test.
        ASSERT_EQ(sscanf(line.c_str(), "%d mediabox %f %f %f %f cropbox %f %f %f %f rotate %d", &n, &m[0], &m[1], &m[2], &m[3],
                         &c[0], &c[1], &c[2], &c[3], &r),
                  10);
        ++pages;
        // The tool prints page numbers from 1, as pdfinfo does, so n is the key without an offset.
        const SBoxes& want = reference[n];
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(m[k], want.media[k], 0.006) << "media " << k;
            EXPECT_NEAR(c[k], want.crop[k], 0.006) << "crop " << k;
        }
        EXPECT_EQ(r, want.rotate);
    }
    // Without this check an empty output would pass, because the loop would not have compared
    // anything.
    EXPECT_EQ(pages, count);
    unlink(path.c_str());
}

TEST(PageTest, OpenStatesAndResources)
{
    STestDocument d = OpenPdfBytes(BuildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 5 0 R >>", Page(2),
                                             Page(2, "/Resources [1 2]"), "<< /Font << >> >>"}));
    ASSERT_EQ(d.status, PDF_OK);
    int status = 0;
    PagePtr page = OpenPage(d.document.get(), 0, &status);
    ASSERT_EQ(status, PDF_OK);
    // Index 1 is a good page; the refusal comes from the page object being open already.
    EXPECT_EQ(page->Open(d.document.get(), 1), PDF_ERR_BUSY);
    CPdfDictionary* resources = nullptr;
    ASSERT_EQ(page->GetResources(&resources), PDF_OK);
    ASSERT_NE(resources, nullptr);
    // The page has no resources of its own, so this dictionary is object 5, inherited from the
    // root through a reference.
    EXPECT_NE(resources->Find("Font"), nullptr);
    resources->Release();
    page->Close();
    EXPECT_FALSE(page->IsOpen());
    ASSERT_EQ(page->Open(d.document.get(), 1), PDF_OK);
    // The page's own /Resources is an array. It is an error and does not fall back to the usable
    // dictionary in the root. The pointer was released above, so it must not be used after this
    // failed call.
    EXPECT_EQ(page->GetResources(&resources), PDF_ERR_INVALID);
    // Opening by object number keeps the same rule as opening by index: close first.
    EXPECT_EQ(page->OpenObject(d.document.get(), 3, 0), PDF_ERR_BUSY);
    PagePtr other(new CPdfPage());
    EXPECT_EQ(other->OpenObject(d.document.get(), 0, 0), PDF_ERR_WRONG_TYPE);
}

}  // namespace

namespace {

// /Extensions /ADBE of the catalog as "version level", or what is wrong with it.
std::string AdbeExtension(CPdfCatalog* catalog)
{
    CPdfDictionary* extensions = nullptr;
    CPdfDictionary* adbe = nullptr;
    const char* version = nullptr;
    int level = 0;
    // Each lookup needs the result of the one before it, and the short circuit ends the chain at
    // the first failure, before a null dictionary is used.
    if (catalog->GetDictionary()->GetDictionary("Extensions", &extensions) != PDF_OK ||
        extensions->GetDictionary("ADBE", &adbe) != PDF_OK || adbe->GetName("BaseVersion", &version) != PDF_OK ||
        adbe->GetInteger("ExtensionLevel", &level) != PDF_OK)
        return "none";
    // The number at the end counts the entries of all developers, so "1.7 8 of 2" also shows that
    // the entry of XYZ was kept and that no second one for ADBE appeared.
    return std::string(version) + " " + std::to_string(level) + " of " + std::to_string(extensions->Size());
}

TEST(CatalogTest, DeveloperExtensionsKeepTheNewest)
{
    STestDocument d = OpenPdfBytes(BuildPdf({"<< /Type /Catalog /Extensions << /XYZ << /BaseVersion /1.7 >> >> >>"}));
    ASSERT_EQ(d.status, PDF_OK);
    CPdfCatalog* catalog = d.document->GetCatalog();
    EXPECT_FALSE(catalog->IsModified());
    // The steps build on each other in one catalog. Versions are compared first and levels only
    // within the same version: 1.6 level 9 loses to 1.7 level 8, while 2.0 level 1 wins over it.
    const std::vector<std::pair<std::pair<const char*, int>, std::string>> steps = {
        {{"1.7", 8}, "1.7 8 of 2"},  // added beside XYZ
        {{"1.7", 8}, "1.7 8 of 2"},  // the same again: one entry
        {{"1.7", 5}, "1.7 8 of 2"},  // a lower level of the same version
        {{"1.6", 9}, "1.7 8 of 2"},  // an older version
        {{"2.0", 1}, "2.0 1 of 2"},  // a newer version replaces both
    };
    for (const auto& step : steps) {
        // An extension that is not newer is ignored without an error, so the status alone does not
        // tell whether anything was stored.
        EXPECT_EQ(catalog->AddDeveloperExtension("ADBE", step.first.first, step.first.second), PDF_OK);
        EXPECT_EQ(AdbeExtension(catalog), step.second);
    }
    EXPECT_TRUE(catalog->IsModified());
    // Without an edit-state cache file the document is read-only and the change stays pending.
    EXPECT_EQ(catalog->Serialize(), PDF_ERR_ACCESS_DENIED);
    // The failed write must not clear the mark, or the pending change would be forgotten.
    EXPECT_TRUE(catalog->IsModified());
    EXPECT_EQ(catalog->AddDeveloperExtension("XYZ", "x", 1), PDF_ERR_INVALID);

    // An /Extensions entry that is no dictionary is refused instead of being replaced, and the
    // refusal leaves the catalog unmodified.
    STestDocument bad = OpenPdfBytes(BuildPdf({"<< /Type /Catalog /Extensions 5 >>"}));
    ASSERT_EQ(bad.status, PDF_OK);
    EXPECT_EQ(bad.document->GetCatalog()->AddDeveloperExtension("ADBE", "1.7", 8), PDF_ERR_INVALID);
    EXPECT_FALSE(bad.document->GetCatalog()->IsModified());
    // The same catalog still takes other changes. Only the reference is stored: object 7 does not
    // exist in this file, and GetReference reads the entry back without following it.
    EXPECT_EQ(bad.document->GetCatalog()->SetPerms(7, 0), PDF_OK);
    int n = 0, g = 0;
    EXPECT_EQ(bad.document->GetCatalog()->GetDictionary()->GetReference("Perms", &n, &g), PDF_OK);
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(bad.document->GetCatalog()->IsModified());
}

}  // namespace

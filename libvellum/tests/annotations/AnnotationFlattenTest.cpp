/*
 * Checks flattening, which takes annotations off a page's list and draws their appearances from
 * the page content as form XObjects. The tests run EmbedAnnotations, read the streams and
 * resources back from the document, then Serialize and look at the list again. Injected write
 * failures, a picture comparison with other tools and the command-line tool exercise the same
 * operation in other ways. Object numbers tie the data together: the page is 3 and the objects
 * handed to OnePagePdf follow from 4, so kObjects, kPage and the expected lists must change
 * together.
 */
#include "AnnotationTestSupport.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestEditSession.h"
#include "TestFailingFile.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestTool.h"

#include "annotations/PdfFormFieldContainer.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "graphics/PdfBufferedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Page 3: content 4, annotations 5 (a square with form 9), 6 (Locked), 7 (a check box whose /AS
// stream 10 has no /Subtype), 8 (no appearance); /annot1 is taken in the resources.
const std::vector<std::string> kObjects = {
    StreamObject("0 0 1 rg 0 0 100 20 re f"),
    "<< /Subtype /Square /Rect [10 30 30 50] /AP << /N 9 0 R >> >>",
    "<< /Subtype /Square /Rect [40 30 60 50] /F 128 /AP << /N 9 0 R >> >>",
    "<< /Subtype /Widget /Rect [70 30 90 50] /AS /On /AP << /N << /On 10 0 R /Off 11 0 R >> >> >>",
    "<< /Subtype /Text /Rect [0 60 10 70] >>",
    StreamObject("0 1 0 rg 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 5 5]"),
    StreamObject("1 0 0 rg 0 0 5 5 re f", "/BBox [0 0 5 5] /Resources << >>"),
    StreamObject("0 0 0 rg 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 5 5]"),
    StreamObject("", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]"),
};
// The resource name annot1 leads to object 12, an empty form, so the names given to flattened
// appearances have to start at annot2.
const std::string kPage =
    "/MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /annot1 12 0 R >> >> "
    "/Annots [5 0 R 6 0 R 7 0 R 8 0 R]";

std::vector<int> Listed(CPdfPage* pPage)
{
    std::vector<int> numbers;
    for (unsigned i = 0; i < pPage->GetAnnotationCount(); ++i)
        numbers.push_back(pPage->GetAnnotation(i)->GetObjectNumber());
    return numbers;
}

// The page's content as one text, stream after stream.
std::string PageContent(CPdfDocument* pDocument)
{
    // Reads object 3 from the document, not from the CPdfPage, so a test sees what
    // EmbedAnnotations has put there before Serialize runs.
    CPdfDictionaryHolder page;
    EXPECT_EQ(PdfLoadDictionary(pDocument, 3, 0, page.Out()), PDF_OK);
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pContents = nullptr;
    // A single /Contents reference gives the bare text, an array gives a bar after each stream,
    // and no /Contents gives an empty string. Expected text without bars therefore means that
    // /Contents was left as it was.
    if (page.Get()->GetArray("Contents", &pContents, &resolver) != PDF_OK) {
        int n = 0, g = 0;
        return page.Get()->GetReference("Contents", &n, &g) == PDF_OK ? StreamText(pDocument, n, g) : "";
    }
    std::string text;
    for (unsigned i = 0; i < pContents->Size(); ++i) {
        int n = 0, g = 0;
        pContents->GetReference(i, &n, &g);
        text += StreamText(pDocument, n, g) + "|";
    }
    return text;
}

}  // namespace

TEST(AnnotationFlattenTest, ChosenAppearancesBecomePageContent)
{
    struct SCase {
        // With 0 the references are the ones to spare, with 1 the only ones to flatten. So an
        // empty list means everything possible under 0, here objects 5 and 7, and nothing under 1.
        int selector;
        std::vector<SPdfObjectId> references;
        // Object 6, which is locked, and object 8, which has no appearance, stay listed in each
        // case, even where 6 is asked for by number.
        std::vector<int> listed;
        // The old content sits between streams holding q and Q, so the state it leaves behind does
        // not reach the forms, which follow together in one more stream. Each cm fits the form's
        // box to the rectangle: for object 5 the scale is 20 / 5 = 4 and the offset 10 30.
        std::string content;
    };
    const std::vector<SCase> cases = {
        {1, {}, {5, 6, 7, 8}, "0 0 1 rg 0 0 100 20 re f"},
        {0, {}, {6, 8},
         "q\n|0 0 1 rg 0 0 100 20 re f|\nQ|\nq\n4.000000 0.000000 0.000000 4.000000 10.000000 30.000000 cm\n/annot2 "
         "Do\nQ\n\nq\n4.000000 0.000000 0.000000 4.000000 70.000000 30.000000 cm\n/annot3 Do\nQ\n|"},
        {1, {{7, 0}, {6, 0}}, {5, 6, 8},
         "q\n|0 0 1 rg 0 0 100 20 re f|\nQ|\nq\n4.000000 0.000000 0.000000 4.000000 70.000000 30.000000 cm\n/annot2 "
         "Do\nQ\n|"},
        {0, {{7, 0}}, {6, 7, 8},
         "q\n|0 0 1 rg 0 0 100 20 re f|\nQ|\nq\n4.000000 0.000000 0.000000 4.000000 10.000000 30.000000 cm\n/annot2 "
         "Do\nQ\n|"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(n);
        // Flattening changes the document, so each case starts from a new session under its own
        // name.
        CTestEditSession session(OnePagePdf(kPage, kObjects), "flatten" + std::to_string(n++));
        ASSERT_EQ(session.Open(), PDF_OK);
        PagePtr page(new CPdfPage());
        ASSERT_EQ(page->Open(session.Document(), 0), PDF_OK);
        ASSERT_EQ(page->EmbedAnnotations(c.selector, c.references.data(), static_cast<unsigned>(c.references.size())),
                  PDF_OK);
        EXPECT_EQ(Listed(page.get()), c.listed);
        EXPECT_EQ(PageContent(session.Document()), c.content);
        // A call that flattens nothing, such as selector 1 without references, must not mark the
        // page as modified.
        EXPECT_EQ(page->IsModified(), c.listed.size() < 4);
        if (c.listed.size() == 4)
            continue;
        // The names are new entries beside the old; the check box's state stream became a form.
        CPdfDictionaryHolder resources;
        ASSERT_EQ(page->GetResources(resources.Out()), PDF_OK);
        CPdfIndirectObject resolver(session.Document());
        CPdfDictionary* pXObjects = nullptr;
        ASSERT_EQ(resources.Get()->GetDictionary("XObject", &pXObjects, &resolver), PDF_OK);
        EXPECT_NE(pXObjects->Find("annot1"), nullptr);
        for (const char* pName : {"annot2", "annot3"}) {
            int nNumber = 0, nGeneration = 0;
            // annot3 exists only in the case that flattens two annotations.
            if (pXObjects->GetReference(pName, &nNumber, &nGeneration) != PDF_OK)
                continue;
            CPdfDictionaryHolder form;
            ASSERT_EQ(PdfLoadDictionary(session.Document(), nNumber, nGeneration, form.Out()), PDF_OK);
            const char* pSubtype = nullptr;
            EXPECT_EQ(form.Get()->GetName("Subtype", &pSubtype), PDF_OK);
            EXPECT_STREQ(pSubtype, "Form");
            // Object 10 has no /Subtype, so the check box has to be drawn through another object
            // that carries it.
            EXPECT_NE(nNumber, 10);
            // Looks into the stream as well, since a form with the right dictionary but no drawing
            // would pass the checks above.
            EXPECT_NE(StreamText(session.Document(), nNumber, nGeneration).find(" re f"), std::string::npos);
        }
        // Saving writes the shorter list.
        ASSERT_EQ(page->Serialize(), PDF_OK);
        // A second page object has to read the list from the document, so it cannot repeat what
        // the first one holds in memory.
        PagePtr reopened(new CPdfPage());
        ASSERT_EQ(reopened->Open(session.Document(), 0), PDF_OK);
        EXPECT_EQ(Listed(reopened.get()), c.listed);
    }
}

TEST(AnnotationFlattenTest, PageWithoutContentGetsTheNewStreams)
{
    // The q and Q streams are added even with no content to go between them. The form's box is 0
    // wide, so no scale can be worked out and both factors stay 1.
    CTestEditSession session(OnePagePdf("/MediaBox [0 0 100 100] /Annots [4 0 R]",
                                        {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
                                         StreamObject("0 0 5 5 re f", "/Subtype /Form /BBox [0 0 0 5]")}),
                             "flatten-empty");
    ASSERT_EQ(session.Open(), PDF_OK);
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(session.Document(), 0), PDF_OK);
    ASSERT_EQ(page->EmbedAnnotations(0, nullptr, 0), PDF_OK);
    EXPECT_EQ(page->GetAnnotationCount(), 0u);
    // A /BBox without area draws the form unscaled.
    EXPECT_EQ(PageContent(session.Document()),
              "q\n|\nQ|\nq\n1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 cm\n/annot1 Do\nQ\n|");
}

// A write that fails at any step leaves every annotation listed.
TEST(AnnotationFlattenTest, FailedWritesKeepTheList)
{
    // Moves the failure through the operation: each round starts a new session and allows one step
    // more than the last, until flattening gets through. The 400 only bounds the loop, and the
    // check after it fails if no round succeeded.
    bool bCompleted = false;
    for (long nAllowed = 0; nAllowed < 400 && !bCompleted; ++nAllowed) {
        SCOPED_TRACE(nAllowed);
        CTestEditSession session(OnePagePdf(kPage, kObjects), "flatten-failing");
        // Set by the callback below, which must have run before FailAfter is called. The wrapper
        // is handed over through the return value and is not deleted here.
        CTestFailingFile* failing = nullptr;
        session.Resources().SetUpdateFileWrapper([&](CPdfFile* file) {
            failing = new CTestFailingFile(file);
            return failing;
        });
        ASSERT_EQ(session.Open(), PDF_OK);
        PagePtr page(new CPdfPage());
        ASSERT_EQ(page->Open(session.Document(), 0), PDF_OK);
        // Armed after both opens, so the allowance is spent on EmbedAnnotations and not on setting
        // up.
        failing->FailAfter(nAllowed);
        int status = page->EmbedAnnotations(0, nullptr, 0);
        if (status == PDF_OK) {
            bCompleted = true;
            EXPECT_EQ(Listed(page.get()), (std::vector<int>{6, 8}));
        } else {
            // Ties the error to the injected failure, so an unrelated error cannot pass for one.
            EXPECT_TRUE(failing->HasFailed());
            EXPECT_EQ(Listed(page.get()), (std::vector<int>{5, 6, 7, 8}));
        }
    }
    EXPECT_TRUE(bCompleted);
}

// Our flattened page looks as qpdf's flattening of the same file does to mutool, and as mutool
// draws the annotations themselves.
TEST(AnnotationFlattenTest, FlattenedPageLooksLikeThePeers)
{
    if (!ToolsAvailable() || !MutoolAvailable())
        GTEST_SKIP() << "qpdf or mutool is not installed";
    // Object 6 is stretched unevenly, 40 / 5 = 8 across and 20 / 5 = 4 up. The /Matrix of form 9
    // turns its 10 by 5 box into one 5 wide and 10 high, with x from -5 to 0, so it scales by 4
    // and 2 into a 20 by 20 rectangle. The page content leaves its colours and a line width of 5
    // set, which must not change how the forms look.
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R 7 0 R 6 0 R]",
        {StreamObject("1 0 0 RG 0 0 1 rg 5 w 0 0 100 20 re B"),
         "<< /Subtype /Square /Rect [10 30 30 50] /AP << /N 8 0 R >> >>",
         "<< /Subtype /Square /Rect [50 50 90 70] /F 16 /AP << /N 8 0 R >> >>",
         "<< /Subtype /Square /Rect [70 30 90 50] /AS /On /AP << /N << /On 9 0 R /Off 8 0 R >> >> >>",
         StreamObject("0 1 0 rg 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 5 5]"),
         StreamObject("1 0 1 rg 0 0 10 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Matrix [0 1 -1 0 0 0]")});
    CTestEditSession session(pdf, "flatten-peers");
    ASSERT_EQ(session.Open(), PDF_OK);
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(session.Document(), 0), PDF_OK);
    ASSERT_EQ(page->EmbedAnnotations(0, nullptr, 0), PDF_OK);
    ASSERT_EQ(page->Serialize(), PDF_OK);
    const std::string ours = TempPath("flatten-ours.pdf");
    ASSERT_EQ(session.SaveTo(ours), PDF_OK);
    EXPECT_EQ(QpdfCheck(ours), 0);
    const std::string original = WriteTempFile("flatten-original.pdf", pdf);
    const std::string theirs = QpdfVariant(original, "--flatten-annotations=all");
    ASSERT_FALSE(theirs.empty());
    // mutool's picture of our flattened page against its picture of qpdf's flattening, against
    // its own and against our drawing of the original annotations.
    const SRgbImage a = RenderPdfWithMutool(ours, 72);
    const std::pair<SRgbImage, const char*> others[] = {{RenderPdfWithMutool(theirs, 72), "qpdf"},
                                                        {RenderPdfWithMutool(original, 72), "mutool"},
                                                        {RenderPdfWithTool(original, "--dpi 72"), "ours"}};
    // At 72 dpi one point is one pixel, so the page must come out 100 wide; a render that failed
    // stops here instead of being compared.
    ASSERT_EQ(a.width, 100);
    for (const auto& other : others) {
        ASSERT_EQ(other.first.width, 100) << other.second;
        const SRasterComparison cmp = CompareRasters(a, other.first, 1);
        EXPECT_EQ(cmp.interiorOff, 0) << other.second;
        EXPECT_EQ(cmp.edgeOver64, 0) << other.second;
    }
    remove(ours.c_str());
    remove(original.c_str());
    remove(theirs.c_str());
}

TEST(AnnotationFlattenTest, ToolFlattensTheChosenAnnotations)
{
    const std::string path = WriteTempFile("flatten-tool.pdf", OnePagePdf(kPage, kObjects));
    const std::string out = TempPath("flatten-tool-out.pdf");
    struct SCase {
        std::string options;
        int exitCode;
        std::string output;
    };
    // The first argument is the page index, so 1 lies past the end of this one-page file and exits
    // with 1, while --only together with --except exits with 2. A bare --only selects nothing but
    // still succeeds and writes a file. Naming 7 and 6 counts 1, because 6 is locked.
    const std::vector<SCase> cases = {
        {"0", 0, "flattened 2\n"},           {"0 --only", 0, "flattened 0\n"},
        {"0 --only 7 6", 0, "flattened 1\n"}, {"0 --except 7", 0, "flattened 1\n"},
        {"0 --only 5 --except 7", 2, ""},     {"1", 1, ""},
    };
    for (const SCase& c : cases) {
        SToolRun run = RunVellumTool("flatten " + QuoteArgument(path) + " " + QuoteArgument(out) + " " + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << run.err;
        EXPECT_EQ(run.out, c.output) << c.options;
        if (c.exitCode != 0)
            continue;
        EXPECT_EQ(QpdfCheck(out), 0) << c.options;
        SToolRun listed = RunVellumTool("annots " + QuoteArgument(out) + " 0");
        // Character 10 of the output is the digit after "flattened ", so this works for counts of
        // one digit. The annots command prints a line for each annotation left: "flattened 2" must
        // leave 4 - 2 = 2 lines.
        EXPECT_EQ(static_cast<int>(std::count(listed.out.begin(), listed.out.end(), '\n')),
                  4 - (c.output[10] - '0'))
            << c.options;
        remove(out.c_str());
    }
    remove(path.c_str());
}

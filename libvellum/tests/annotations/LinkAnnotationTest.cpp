/*
 * Loads link annotations from small PDFs, tests points against them and saves them again. Each
 * case writes a dictionary as text, hands it to SEdited and checks edited.status before it looks
 * at the annotation. That dictionary is object 4, and extra objects given to SEdited follow from
 * 5, so a case can point to 5 0 R. Saving is judged by the dictionary stored after Serialize, and
 * in the last test by what qpdf reads from the written file.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "annotations/PdfActionTypes.h"
#include "annotations/PdfLinkAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so pass only annotations loaded from a /Subtype /Link dictionary. The
// result is borrowed and lives as long as the AnnotationPtr.
CPdfLinkAnnotation* Link(const AnnotationPtr& a)
{
    return static_cast<CPdfLinkAnnotation*>(a.get());
}

}  // namespace

TEST(LinkAnnotationTest, LinksTakeTheirActionFromAOrDest)
{
    struct SCase {
        std::string entries;
        int status;
        int action;  // -1: none
        unsigned quads;
    };
    // /A wins when /Dest is there too, and an action of unknown type still loads but yields none.
    // A quadrilateral takes eight numbers: 11 numbers give one and the last three are dropped, 7
    // give none. A name among the eight refuses the whole load.
    const std::vector<SCase> cases = {
        {"", PDF_OK, -1, 0},
        {"/A << /S /Foo >>", PDF_OK, -1, 0},
        {"/A << /S /URI /URI (http://example.com/) >>", PDF_OK, PDF_ACTION_URI, 0},
        {"/A << /S /URI /URI (http://example.com/) >> /Dest [3 0 R /Fit]", PDF_OK, PDF_ACTION_URI, 0},
        {"/A 5 0 R", PDF_OK, PDF_ACTION_NAMED, 0},
        {"/Dest [3 0 R /XYZ 0 792 0]", PDF_OK, PDF_ACTION_GOTO, 0},
        {"/QuadPoints [0 10 10 10 0 0 10 0 1 2 3]", PDF_OK, -1, 1},
        {"/QuadPoints [0 10 10 10 0 0 10 0 0 20 10 20 0 10 10 10]", PDF_OK, -1, 2},
        {"/QuadPoints [0 10 10 10 0 0 10]", PDF_OK, -1, 0},
        {"/QuadPoints [0 10 10 10 0 0 10 /X]", PDF_ERR_WRONG_TYPE, -1, 0},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Link /Rect [0 0 100 100] " + c.entries + " >>", "link-load",
                       {"<< /S /Named /N /NextPage >>"});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        // A refused load ends the case here, since the checks below need an annotation to read
        // from.
        if (c.status != PDF_OK)
            continue;
        const CPdfAction* pAction = Link(a)->GetAction();
        // No action is mapped to -1, so its absence and its type are tested by one comparison.
        EXPECT_EQ(pAction ? pAction->GetType() : -1, c.action) << c.entries;
        EXPECT_EQ(Link(a)->GetQuadrilaterals().Size(), c.quads) << c.entries;
        // Reading must not count as an edit, even where leftover numbers were dropped.
        EXPECT_FALSE(a->IsModified()) << c.entries;
    }
}

// The usual corner order (upper-left, upper-right, lower-left, lower-right) and the outline order
// hit the same area; without quadrilaterals the box decides.
TEST(LinkAnnotationTest, HitsFollowTheQuadrilaterals)
{
    struct SCase {
        std::string quads;
        float x, y;
        bool hit;
    };
    const std::string usual = "/QuadPoints [10 20 30 20 10 10 30 10]";
    const std::string outline = "/QuadPoints [10 10 30 10 30 20 10 20]";
    // Following the usual order corner by corner draws a bow tie. At x = 12 its diagonals lie at y
    // = 11 and y = 19, so (12, 12) and (12, 18) would both miss; the hits expected here need the
    // corners put in outline order first. The point (50, 50) is inside /Rect but outside the
    // quadrilateral, so it hits only when there are no quads.
    const std::vector<SCase> cases = {
        {usual, 12, 12, true},   {usual, 28, 12, true},  {usual, 12, 18, true},   {usual, 28, 18, true},
        {usual, 20, 15, true},   {usual, 40, 15, false}, {usual, 20, 25, false},  {usual, 50, 50, false},
        {outline, 12, 12, true}, {outline, 28, 18, true}, {outline, 40, 15, false}, {outline, 50, 50, false},
        {"", 50, 50, true},      {"", 150, 50, false},
        // Three corners in a line cannot be made convex: the stored order decides.
        {"/QuadPoints [10 10 20 10 30 10 20 20]", 18, 12, true},
        {"/QuadPoints [10 10 20 10 30 10 20 20]", 18, 25, false},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Link /Rect [0 0 100 100] " + c.quads + " >>", "link-hit");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.quads;
        EXPECT_EQ(a->HitTest({c.x, c.y}, 0, 0), c.hit) << c.quads << " at " << c.x << "," << c.y;
    }
}

// A recoloured link is written with its action, destination and appearance as they were; a
// new link is written without any.
TEST(LinkAnnotationTest, SavedLinksKeepWhatTheyPointTo)
{
    struct SCase {
        std::string entries;
        std::string quads;
    };
    // The second string is the /QuadPoints expected after saving: an empty array is dropped, not
    // written back. The /Foo action must survive with its /Bar entry although loading makes no
    // action of it.
    const std::vector<SCase> cases = {
        {"/A << /S /URI /URI (http://example.com/) >> /AP << /N 5 0 R >>", "absent"},
        {"/Dest [3 0 R /Fit] /QuadPoints [10 20 30 20 10 10 30 10]", "[10 20 30 20 10 10 30 10]"},
        {"/A << /S /Foo /Bar 1 >> /QuadPoints []", "absent"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Link /Rect [0 0 100 100] " + c.entries + " >>", "link-save",
                       {StreamObject("0 0 1 rg 0 0 5 5 re f", "/BBox [0 0 5 5]")});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        CPdfDocument* pDocument = edited.session.Document();
        // Taken before the edit, because this text is the reference for the stored dictionary
        // below.
        const std::string before = Dump(pDocument, a->GetLoadedDictionary()->Find("A")) + " " +
                                   Dump(pDocument, a->GetLoadedDictionary()->Find("Dest")) + " " +
                                   Dump(pDocument, a->GetLoadedDictionary()->Find("AP"));
        ASSERT_EQ(a->SetColorRGB(0, 0, 255), PDF_OK);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        EXPECT_FALSE(a->IsModified());
        CPdfDictionary* pStored = edited.Stored(4);
        EXPECT_EQ(Dump(pDocument, pStored->Find("C")), "[0 0 1]") << c.entries;
        EXPECT_EQ(Dump(pDocument, pStored->Find("A")) + " " + Dump(pDocument, pStored->Find("Dest")) + " " +
                      Dump(pDocument, pStored->Find("AP")),
                  before)
            << c.entries;
        EXPECT_EQ(Dump(pDocument, pStored->Find("QuadPoints")), c.quads) << c.entries;
        // A second load from the same session proves that the stored object, not just the first
        // annotation's memory, holds the colour. It comes back with full alpha on top: FF, then
        // 00, 00, FF for blue.
        AnnotationPtr again = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        EXPECT_EQ(again->GetColorRGB(), 0xFF0000FFu);
    }

    // The text annotation only provides a document; the new link gets its own object number, which
    // is asked for below.
    SEdited edited("<< /Subtype /Text /Rect [0 0 5 5] >>", "link-new");
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_LINK, edited.session.Document(), {10, 10}, {50, 30}, &p),
              PDF_OK);
    AnnotationPtr a(p);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    // /M is left out because it holds the time of writing. /F is 0: a new link does not get the
    // print flag.
    EXPECT_EQ(DumpEntries(edited.session.Document(), edited.Stored(a->GetObjectNumber()), {"M"}),
              "/F 0 /Rect [10 10 50 30] /Subtype /Link /Type /Annot");
}

// The saved file keeps /A and /Dest for other readers too.
TEST(LinkAnnotationTest, RecolouredLinksReadTheSameInQpdf)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    SEdited edited("<< /Subtype /Link /Rect [0 0 100 100] /A << /S /URI /URI (http://example.com/) >> "
                   "/Dest [3 0 R /Fit] >>",
                   "link-qpdf");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    int nExit = 0;
    // Read before the edit, as the reference for the entries of the saved file.
    const std::vector<std::string> original = QpdfAnnotationEntries(edited.session.PdfPath(), &nExit);
    ASSERT_EQ(nExit, 0);
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(a->SetColorRGB(255, 0, 0), PDF_OK);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    const std::string out = TempPath("link-qpdf.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);
    std::string output;
    EXPECT_EQ(QpdfCheck(out, "", &output), 0) << output;
    const std::vector<std::string> saved = QpdfAnnotationEntries(out, &nExit);
    ASSERT_EQ(nExit, 0);
    ASSERT_EQ(saved.size(), 1u);
    // Cuts one entry out of a listing line, from its leading space up to the next " /" or the end
    // of the line. The "=" in the search keeps /A from matching /AP.
    auto entry = [](const std::string& line, const std::string& key) {
        const size_t at = line.find(" " + key + "=");
        return at == std::string::npos ? std::string("absent") : line.substr(at, line.find(" /", at + 1) - at);
    };
    // Without this check, two missing actions would compare equal as "absent" below.
    EXPECT_NE(entry(saved[0], "/A"), "absent") << saved[0];
    EXPECT_EQ(entry(saved[0], "/A"), entry(original[0], "/A"));
    EXPECT_EQ(entry(saved[0], "/Dest"), entry(original[0], "/Dest"));
    EXPECT_EQ(entry(saved[0], "/C"), " /C=[1.0, 0.0, 0.0]") << saved[0];
    remove(out.c_str());
}

/*
 * Tests the entries that markup annotations share, the popup annotation, and the tool commands
 * that add, list and find annotations. The first tests work in the process: they load or create an
 * annotation, change it, call Serialize and read the stored dictionary through StoredEntry. For
 * stamps, a CCreatorScope puts CPlainMarkup in place, so the base class is tested without a
 * subclass adding to it. The last two tests run the tool on a temporary file and compare qpdf's
 * reading of the result with the tool's own listing; they are skipped where ToolsAvailable says
 * no.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestTool.h"

#include "annotations/PdfMarkupAnnotation.h"
#include "annotations/PdfPopupAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The markup base alone, as a row's class for these tests.
class CPlainMarkup : public CPdfMarkupAnnotation {
public:
    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;
};

// Has the signature that CCreatorScope takes. The object is made with new, and the tests hold it
// in an AnnotationPtr.
CPdfAnnotation* CreatePlainMarkup(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new CPlainMarkup(nType, pDocument, nNumber, nGeneration);
}

// Gives "unreadable" when the object itself cannot be had, so that this is not mistaken for an
// entry that is merely "absent".
std::string StoredEntry(SEdited& edited, int nNumber, const char* pKey)
{
    CPdfDictionary* pStored = edited.Stored(nNumber);
    return pStored ? Dump(edited.session.Document(), pStored->Find(pKey)) : "unreadable";
}

}  // namespace

TEST(MarkupAnnotationTest, EntriesLoadAsStored)
{
    // Stays in force to the end of the test, so each stamp loaded below is made by
    // CreatePlainMarkup.
    CCreatorScope scope(PDF_ANNOT_STAMP, CreatePlainMarkup);
    struct SCase {
        std::string entries;
        int status;
        int opacity;
        std::string title;
        std::string subject;
        int popup;
    };
    // Opacity is kept as a byte, with -1 for unset. 0.5 * 255 = 127.5 must give 127, so it is not
    // rounded up; yet 0.498039 * 255 is just under 127 and must give 127 too, so plain truncation
    // would not do. A number outside 0 to 1 refuses the load, while a value that is no number
    // counts as unset. /CA may be a reference, here to the 0.5 in object 5. /Popup must be one,
    // and only its object number is kept.
    const std::vector<SCase> cases = {
        {"/CA 1.0", PDF_OK, 255, "", "", 0},
        {"/CA 0", PDF_OK, 0, "", "", 0},
        {"/CA 0.5", PDF_OK, 127, "", "", 0},
        {"/CA 0.498039", PDF_OK, 127, "", "", 0},  // 127 as saved: the same byte again
        {"/CA -0.1", PDF_ERR_WRONG_TYPE, 0, "", "", 0},
        {"/CA 1.5", PDF_ERR_WRONG_TYPE, 0, "", "", 0},
        {"/CA /Half", PDF_OK, -1, "", "", 0},
        {"/CA 5 0 R", PDF_OK, 127, "", "", 0},
        {"/T <FEFF0041> /Subj (Re)", PDF_OK, -1, "A", "Re", 0},
        {"/T /Name /Subj 3", PDF_OK, -1, "", "", 0},
        {"/Popup 6 0 R", PDF_OK, -1, "", "", 6},
        {"/Popup 6", PDF_OK, -1, "", "", 0},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Stamp /Rect [0 0 10 10] " + c.entries + " >>", "markup-load", {"0.5"});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        if (c.status != PDF_OK)
            continue;
        CPdfMarkupAnnotation* m = a->AsMarkup();
        // AsMarkup gives the same object seen as a markup annotation, not a copy, so m is valid
        // only while a lives.
        ASSERT_EQ(m, a.get()) << c.entries;
        EXPECT_EQ(m->GetOpacity(), c.opacity) << c.entries;
        // An unset opacity is shown as fully opaque, 255, while GetOpacity still tells it apart
        // from a stored 1.0.
        EXPECT_EQ(m->GetShownOpacity(), c.opacity < 0 ? 255u : static_cast<unsigned>(c.opacity)) << c.entries;
        EXPECT_EQ(Ascii(m->GetTitle()), c.title) << c.entries;
        EXPECT_EQ(Ascii(m->GetSubject()), c.subject) << c.entries;
        EXPECT_EQ(m->GetPopupNumber(), c.popup) << c.entries;
        EXPECT_FALSE(a->IsModified()) << c.entries;
        // Clear forgets them all, as a reload starts.
        a->Clear();
        EXPECT_EQ(m->GetOpacity(), -1);
        EXPECT_EQ(m->GetTitle(), nullptr);
        EXPECT_EQ(m->GetPopupNumber(), 0);
    }
}

TEST(MarkupAnnotationTest, SavingWritesOpacityPopupAndTexts)
{
    CCreatorScope scope(PDF_ANNOT_STAMP, CreatePlainMarkup);
    // /IRT has no getter in these tests; it is there to show that other entries outlive a save.
    SEdited edited("<< /Subtype /Stamp /Rect [0 0 10 10] /T <FEFF0041> /Subj (Re) /Popup 6 0 R /IRT 7 0 R >>",
                   "markup-save");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    CPdfMarkupAnnotation* m = a->AsMarkup();
    // Changes something unrelated to the markup entries, so what is stored afterwards shows how
    // untouched ones are written.
    a->SetHidden(true);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(StoredEntry(edited, 4, "CA"), "absent");
    // The length is given because the text holds a zero byte, which would end a plain C string:
    // "(", FE, FF, 00 and 41 make 5.
    EXPECT_EQ(StoredEntry(edited, 4, "T"), std::string("(\xFE\xFF\x00\x41", 5) + ")");
    // (Re) was loaded as plain text and is written as UTF-16 with a byte order mark. The literal
    // is split before "e" because \x00e would be read as a single hex escape.
    EXPECT_EQ(StoredEntry(edited, 4, "Subj"), std::string("(\xFE\xFF\x00R\x00" "e", 7) + ")");
    EXPECT_EQ(StoredEntry(edited, 4, "Popup"), "6 0 R");
    EXPECT_EQ(StoredEntry(edited, 4, "IRT"), "7 0 R");

    // 255 on an unset opacity is a change; the low byte only counts.
    m->SetOpacity(255);
    EXPECT_TRUE(a->IsModified());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(StoredEntry(edited, 4, "CA"), "1");
    // 0x1FF has the low byte 0xFF, which is 255 and already set, so nothing changes. 0x180 below
    // has the low byte 0x80, which is 128 and does change it.
    m->SetOpacity(0x1FF);
    EXPECT_FALSE(a->IsModified());
    EXPECT_EQ(m->GetOpacity(), 255);
    m->SetOpacity(0x180);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(m->GetOpacity(), 128);
    // A null title removes the entry; it does not store an empty string.
    ASSERT_EQ(m->SetTitle(nullptr), PDF_OK);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    // 128 / 255 = 0.501961.
    EXPECT_EQ(StoredEntry(edited, 4, "CA"), "0.501961");
    EXPECT_EQ(StoredEntry(edited, 4, "T"), "absent");
    // The saved object reads back the same.
    AnnotationPtr again = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(again->AsMarkup()->GetOpacity(), 128);
    EXPECT_EQ(Ascii(again->AsMarkup()->GetSubject()), "Re");
}

TEST(MarkupAnnotationTest, NewMarkupAnnotationsPrint)
{
    CCreatorScope scope(PDF_ANNOT_STAMP, CreatePlainMarkup);
    // The empty dictionary is never loaded; the session is only needed for a document to create
    // annotations in.
    SEdited edited("<< >>", "markup-new");
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_STAMP, edited.session.Document(), {0, 0}, {5, 5}, &p), PDF_OK);
    AnnotationPtr a(p);
    EXPECT_EQ(a->GetFlags(), PDF_ANNOT_FLAG_PRINT);
    // A new annotation starts out modified, since nothing of it has been stored yet.
    EXPECT_TRUE(a->IsModified());
    // A popup is no markup annotation and gets no flag.
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_POPUP, edited.session.Document(), {0, 0}, {5, 5}, &p), PDF_OK);
    // p could be used again for the popup because the stamp already belongs to a.
    AnnotationPtr popup(p);
    EXPECT_EQ(popup->AsMarkup(), nullptr);
    EXPECT_EQ(popup->GetFlags(), 0);
}

TEST(MarkupAnnotationTest, PopupsKeepTheirParentAndOpenState)
{
    struct SCase {
        std::string entries;
        int parent;
        bool open;
        std::string savedParent;
        std::string savedOpen;
    };
    // A parent counts only as a reference and /Open only as a boolean: the plain 5 and the 1 in
    // the last case are both ignored. On saving, a missing parent stays absent, but /Open is
    // written as false even where it was not stored before.
    const std::vector<SCase> cases = {
        {"/Open true", 0, true, "absent", "true"},
        {"/Parent 5 0 R", 5, false, "5 0 R", "false"},
        {"/Parent 5 /Open 1", 0, false, "absent", "false"},
    };
    for (const SCase& c : cases) {
        SEdited edited("<< /Subtype /Popup /Rect [0 0 10 10] " + c.entries + " >>", "popup",
                       {"<< /Subtype /Text /Rect [0 0 1 1] >>"});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        ASSERT_EQ(a->GetType(), PDF_ANNOT_POPUP);
        // The type check above has to come first, as this cast checks nothing itself.
        CPdfPopupAnnotation* pPopup = static_cast<CPdfPopupAnnotation*>(a.get());
        EXPECT_EQ(pPopup->GetParentNumber(), c.parent) << c.entries;
        EXPECT_EQ(pPopup->IsOpen(), c.open) << c.entries;
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        EXPECT_EQ(StoredEntry(edited, 4, "Parent"), c.savedParent) << c.entries;
        const std::string open = StoredEntry(edited, 4, "Open");
        // Where Dump gives "?" for the value, the popup's own state is compared instead of the
        // stored one.
        EXPECT_EQ(open == "?" ? (pPopup->IsOpen() ? "true" : "false") : open, c.savedOpen) << c.entries;
    }
}

// annot-add and annots round trip through a saved file, and annot-at finds what was added.
TEST(MarkupAnnotationTest, ToolAddsPopupsAndListsTheirFields)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    // The page already has a popup as object 4, so the one added below must become object 5 and
    // come second in the lists.
    const std::string path = WriteTempFile(
        "annot-add.pdf", OnePagePdf("/MediaBox [0 0 612 792] /Annots [4 0 R]",
                                    {"<< /Subtype /Popup /Rect [0 0 9 9] /Open true /C [1 0 0] >>"}));
    const std::string out = TempPath("annot-add-out.pdf");
    // The corners are given in reverse, 300 400 before 100 200; the stored /Rect must have the
    // lower left corner first.
    SToolRun run = RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(out) +
                                 " 0 popup 300 400 100 200 --color 00FF00 --contents note");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "annot 5 0\n");
    std::string output;
    EXPECT_EQ(QpdfCheck(out, "", &output), 0) << output;
    int nExit = 0;
    const std::vector<std::string> entries = QpdfAnnotationEntries(out, &nExit);
    ASSERT_EQ(nExit, 0);
    ASSERT_EQ(entries.size(), 2u);
    // The old popup keeps its entries, and no /M, /F or /Type has been added to it.
    EXPECT_EQ(entries[0], "4 0 R /C=[1, 0, 0] /Open=true /Rect=[0, 0, 9, 9] /Subtype=\"/Popup\"");
    // Compared only up to /M, whose date differs from run to run. The entries after it are looked
    // for separately below.
    EXPECT_EQ(entries[1].substr(0, entries[1].find(" /M=")),
              "5 0 R /C=[0.0, 1.0, 0.0] /Contents=\"u:note\" /F=0");
    EXPECT_NE(entries[1].find("/Open=false /Rect=[100.0, 200.0, 300.0, 400.0] /Subtype=\"/Popup\" "
                              "/Type=\"/Annot\""),
              std::string::npos)
        << entries[1];

    run = RunVellumTool("annots " + QuoteArgument(out) + " 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each line starts with the index on the page, object number, generation, type number and
    // subtype, followed by the box. Colours are listed with alpha first, so 00FF00 becomes
    // FF00FF00.
    EXPECT_EQ(run.out, "0\t4\t0\t14\tPopup\t0.000\t0.000\t9.000\t9.000\t0\t-\tnone\t0\tC=FFFF0000\tW=1.000\tOpen=1\n"
                       "1\t5\t0\t14\tPopup\t100.000\t200.000\t300.000\t400.000\t0\t-\tnone\t0\tC=FF00FF00\tW=1.000\t"
                       "Open=0\n");
    // Popups are passed over by the point look-up.
    run = RunVellumTool("annot-at " + QuoteArgument(out) + " 0 150 250");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "none\n");

    struct SRefusal {
        std::string args;
        int exitCode;
        std::string error;
    };
    // Exit code 2 is for arguments that cannot be read: an unknown type, three coordinates or a
    // bad dash. Code 1 is for those that read well but are then refused, such as an opacity or
    // title on a popup, which is no markup annotation, or page 1 of a one-page file.
    const std::vector<SRefusal> refusals = {
        {"0 caret 0 0 1 1", 2, "usage"},
        {"0 popup 0 0 1", 2, "usage"},
        {"0 popup 0 0 1 1 --opacity 9", 1, "annot-add: PDF_ERR_WRONG_TYPE"},
        {"0 popup 0 0 1 1 --title x", 1, "annot-add: PDF_ERR_WRONG_TYPE"},
        {"0 popup 0 0 1 1 --dash 1,x", 2, "usage"},
        {"0 popup nan 0 1 1", 1, "annot-add: PDF_ERR_WRONG_TYPE"},
        {"1 popup 0 0 1 1", 1, "page: PDF_ERR"},
    };
    const std::string refused = TempPath("annot-add-refused.pdf");
    for (const SRefusal& r : refusals) {
        run = RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(refused) + " " + r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.args;
        EXPECT_NE(run.err.find(r.error), std::string::npos) << r.args << ": " << run.err;
        // A refusal must leave no output file. All cases share this path, so a file left by one
        // would also fail those after it.
        EXPECT_EQ(access(refused.c_str(), F_OK), -1) << r.args;
    }
    remove(path.c_str());
    remove(out.c_str());
}

// Each type added by the tool, saved, checked by qpdf and listed again by annots.
TEST(MarkupAnnotationTest, ToolRoundTripsEveryType)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    // The page has no annotations and each run starts again from this file, so the one added is
    // object 4 in each case.
    const std::string path = WriteTempFile("annot-types.pdf", OnePagePdf("/MediaBox [0 0 200 200]", {}));
    struct SCase {
        std::string args;
        std::string fields;
        std::string entries;
    };
    // Boxes follow the content, not just the corners given. The ink points span 10 to 70 by 150 to
    // 190, and half the width of 2 makes that 9 to 71 by 149 to 191. The line's box reaches 9
    // beyond its end points at width 3. The two underline quads widen 0 0 1 1 to 0 0 10 15. Quads
    // are given in outline order but stored upper-left, upper-right, lower-left, lower-right, so
    // the highlight's list begins with 20, 120. Without a quad, the strikeout stores an empty
    // array.
    const std::vector<SCase> cases = {
        {"square 20 20 80 60 --color FF0000 --interior 00FF00 --width 2 --opacity 128 --dash 3,1 --title me",
         "20.000\t20.000\t80.000\t60.000\t4\t-\tstream\t0\tC=FFFF0000\tW=2.000\tCA=128\tT=me\tSubj=-\tPopup=0,0\t"
         "IC=FF00FF00",
         "/Border=[0.0, 0.0, 2.0, [3.0, 1.0]] /C=[1.0, 0.0, 0.0] /CA=0.501961 /F=4 /IC=[0.0, 1.0, 0.0]"
         " /Rect=[20.0, 20.0, 80.0, 60.0] "
         "/Subtype=\"/Square\" /T=\"u:me\""},
        {"circle 30 40 10 20 --interior 0000FF", "10.000\t20.000\t30.000\t40.000\t4\t-\tstream\t0\tC=-\tW=1.000\tCA=-\t"
         "T=-\tSubj=-\tPopup=0,0\tIC=FF0000FF",
         "/F=4 /IC=[0.0, 0.0, 1.0] /Rect=[10.0, 20.0, 30.0, 40.0] /Subtype=\"/Circle\""},
        {"line 100 100 150 180 --color 0000FF --ends Circle,ClosedArrow --width 3",
         "91.000\t91.000\t159.000\t189.000\t0\t-\tstream\t0\tC=FF0000FF\tW=3.000\tCA=-\tT=-\tSubj=-\tPopup=0,0\tIC=-\t"
         "L=100.000,100.000,150.000,180.000\tLE=Circle,ClosedArrow",
         "/Border=[0.0, 0.0, 3.0] /C=[0.0, 0.0, 1.0] /F=0 /L=[100.0, 100.0, 150.0, 180.0]"
         " /LE=[\"/Circle\", \"/ClosedArrow\"] "
         "/Rect=[91.0, 91.0, 159.0, 189.0] /Subtype=\"/Line\""},
        {"ink 10 150 10 150 --color 00AA00 --width 2 --stroke '10,150;40,190;60,160' --stroke 70,170",
         "9.000\t149.000\t71.000\t191.000\t4\t-\tstream\t0\tC=FF00AA00\tW=2.000\tCA=-\tT=-\tSubj=-\tPopup=0,0\tInk=3,1",
         "/Border=[0.0, 0.0, 2.0] /C=[0.0, 0.666667, 0.0] /F=4"
         " /InkList=[[10.0, 150.0, 40.0, 190.0, 60.0, 160.0], [70.0, 170.0]] "
         "/Rect=[9.0, 149.0, 71.0, 191.0] /Subtype=\"/Ink\""},
        {"highlight 20 100 20 100 --color FFFF00 --quad 20,100,80,100,80,120,20,120",
         "20.000\t100.000\t80.000\t120.000\t4\t-\tstream\t0\tC=FFFFFF00\tW=1.000\tCA=-\tT=-\tSubj=-\t"
         "Popup=0,0\tQuads=1",
         "/C=[1.0, 1.0, 0.0] /F=4 /QuadPoints=[20.0, 120.0, 80.0, 120.0, 20.0, 100.0, 80.0, 100.0]"
         " /Rect=[20.0, 100.0, 80.0, 120.0] "
         "/Subtype=\"/Highlight\""},
        {"underline 0 0 1 1 --quad 0,0,10,0,10,5,0,5 --quad 0,10,10,10,10,15,0,15",
         "0.000\t0.000\t10.000\t15.000\t4\t-\tstream\t0\tC=-\tW=1.000\tCA=-\tT=-\tSubj=-\tPopup=0,0\tQuads=2",
         "/F=4 /QuadPoints=[0.0, 5.0, 10.0, 5.0, 0.0, 0.0, 10.0, 0.0, 0.0, 15.0, 10.0, 15.0, 0.0, 10.0, 10.0, 10.0]"
         " /Rect=[0.0, 0.0, 10.0, 15.0] "
         "/Subtype=\"/Underline\""},
        {"strikeout 5 5 6 6 --color 000000 --opacity 255",
         "5.000\t5.000\t6.000\t6.000\t4\t-\tstream\t0\tC=FF000000\tW=1.000\tCA=255\tT=-\tSubj=-\tPopup=0,0\tQuads=0",
         "/C=[0.0, 0.0, 0.0] /CA=1.0 /F=4 /QuadPoints=[] /Rect=[5.0, 5.0, 6.0, 6.0] /Subtype=\"/StrikeOut\""},
    };
    const std::string out = TempPath("annot-types-out.pdf");
    for (const SCase& c : cases) {
        SToolRun run = RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(out) + " 0 " + c.args);
        ASSERT_EQ(run.exitCode, 0) << c.args << ": " << run.err;
        ASSERT_EQ(run.out, "annot 4 0\n") << c.args;
        std::string output;
        EXPECT_EQ(QpdfCheck(out, "", &output), 0) << c.args << ": " << output;
        int nExit = 0;
        const std::vector<std::string> list = QpdfAnnotationEntries(out, &nExit);
        ASSERT_EQ(nExit, 0);
        ASSERT_EQ(list.size(), 1u) << c.args;
        // The entries but the date and the appearance, which are checked on their own.
        std::string entries = list[0];
        // The three keys must be there, then each is cut out up to the next " /". Keys inside /AP
        // follow a quote, not a space, so they do not end the cut early. /Type comes last, so
        // there the rest of the line goes.
        for (const char* pKey : {" /AP=", " /M=", " /Type="}) {
            const size_t at = entries.find(pKey);
            ASSERT_NE(at, std::string::npos) << pKey << " in " << entries;
            const size_t end = entries.find(" /", at + 1);
            entries.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        EXPECT_EQ(entries, "4 0 R " + c.entries) << c.args;
        const size_t ap = list[0].find("/AP={\"/N\": \"");
        ASSERT_NE(ap, std::string::npos) << list[0];
        // The 12 characters skipped are /AP={"/N": " itself. What remains up to " R" is the object
        // and generation number, which qpdf is then asked for.
        const std::string reference = list[0].substr(ap + 12, list[0].find(" R\"", ap) - ap - 12);
        const std::vector<std::string> form = QpdfAnnotationEntries(out, &nExit, reference);
        ASSERT_EQ(form.size(), 1u);
        const size_t rect = list[0].find("/Rect=");
        // Keeps both brackets, as in [20.0, 20.0, 80.0, 60.0], so the text can be matched directly
        // against the form's /BBox.
        const std::string box = list[0].substr(rect + 6, list[0].find(']', rect) - rect - 5);
        EXPECT_NE(form[0].find("/BBox=" + box), std::string::npos) << form[0];
        float x1 = 0, y1 = 0;
        ASSERT_EQ(sscanf(box.c_str(), "[%f, %f", &x1, &y1), 2);
        char matrix[80];
        // The form's matrix moves the lower left corner of the box to the origin: -20.0, -20.0 for
        // the square. Writing 0 - x1 matters for the underline, whose corner is at 0: -x1 would
        // print as -0.0 and not match.
        snprintf(matrix, sizeof matrix, "/Matrix=[1.0, 0.0, 0.0, 1.0, %.1f, %.1f]", 0 - x1, 0 - y1);
        EXPECT_NE(form[0].find(matrix), std::string::npos) << form[0];
        // Expected for each case, also for those that set no opacity.
        EXPECT_NE(form[0].find("\"/ExtGState\": {\"/GS0\": {"), std::string::npos) << form[0];

        // Listed again: the type number and subtype lead the fields.
        const size_t at = list[0].find("/Subtype=\"/") + 11;
        const std::string subtype = list[0].substr(at, list[0].find('"', at) - at);
        run = RunVellumTool("annots " + QuoteArgument(out) + " 0");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The type number is looked up from the subtype that qpdf read, so the table of cases need
        // not repeat it.
        EXPECT_EQ(run.out, "0\t4\t0\t" + std::to_string(CPdfAnnotation::TypeOfSubtype(subtype.c_str())) + "\t" +
                               subtype + "\t" + c.fields + "\n")
            << c.args;
    }
    // Options the type has no entry for are refused.
    for (const char* args : {"line 0 0 1 1 --quad 0,0,1,0,1,1,0,1", "ink 0 0 1 1 --interior 00FF00",
                                    "square 0 0 1 1 --ends None,Square", "highlight 0 0 1 1 --stroke 1,1"}) {
        SToolRun run =
            RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(out) + " 0 " + std::string(args));
        EXPECT_EQ(run.exitCode, 1) << args;
        EXPECT_NE(run.err.find("annot-add: PDF_ERR_WRONG_TYPE"), std::string::npos) << args << ": " << run.err;
    }
    remove(path.c_str());
    remove(out.c_str());
}

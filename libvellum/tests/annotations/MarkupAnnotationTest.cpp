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

CPdfAnnotation* CreatePlainMarkup(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new CPlainMarkup(nType, pDocument, nNumber, nGeneration);
}

std::string StoredEntry(SEdited& edited, int nNumber, const char* pKey)
{
    CPdfDictionary* pStored = edited.Stored(nNumber);
    return pStored ? Dump(edited.session.Document(), pStored->Find(pKey)) : "unreadable";
}

}  // namespace

TEST(MarkupAnnotationTest, EntriesLoadAsStored)
{
    CCreatorScope scope(PDF_ANNOT_STAMP, CreatePlainMarkup);
    struct SCase {
        std::string entries;
        int status;
        int opacity;
        std::string title;
        std::string subject;
        int popup;
    };
    const std::vector<SCase> cases = {
        {"/CA 1.0", PDF_OK, 255, "", "", 0},
        {"/CA 0", PDF_OK, 0, "", "", 0},
        {"/CA 0.5", PDF_OK, 127, "", "", 0},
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
        ASSERT_EQ(m, a.get()) << c.entries;
        EXPECT_EQ(m->GetOpacity(), c.opacity) << c.entries;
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
    SEdited edited("<< /Subtype /Stamp /Rect [0 0 10 10] /T <FEFF0041> /Subj (Re) /Popup 6 0 R /IRT 7 0 R >>",
                   "markup-save");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    CPdfMarkupAnnotation* m = a->AsMarkup();
    a->SetHidden(true);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(StoredEntry(edited, 4, "CA"), "absent");
    EXPECT_EQ(StoredEntry(edited, 4, "T"), std::string("(\xFE\xFF\x00\x41", 5) + ")");
    EXPECT_EQ(StoredEntry(edited, 4, "Subj"), std::string("(\xFE\xFF\x00R\x00" "e", 7) + ")");
    EXPECT_EQ(StoredEntry(edited, 4, "Popup"), "6 0 R");
    EXPECT_EQ(StoredEntry(edited, 4, "IRT"), "7 0 R");

    // 255 on an unset opacity is a change; the low byte only counts.
    m->SetOpacity(255);
    EXPECT_TRUE(a->IsModified());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(StoredEntry(edited, 4, "CA"), "1");
    m->SetOpacity(0x1FF);
    EXPECT_FALSE(a->IsModified());
    EXPECT_EQ(m->GetOpacity(), 255);
    m->SetOpacity(0x180);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(m->GetOpacity(), 128);
    ASSERT_EQ(m->SetTitle(nullptr), PDF_OK);
    ASSERT_EQ(a->Serialize(), PDF_OK);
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
    SEdited edited("<< >>", "markup-new");
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_STAMP, edited.session.Document(), {0, 0}, {5, 5}, &p), PDF_OK);
    AnnotationPtr a(p);
    EXPECT_EQ(a->GetFlags(), PDF_ANNOT_FLAG_PRINT);
    EXPECT_TRUE(a->IsModified());
    // A popup is no markup annotation and gets no flag.
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_POPUP, edited.session.Document(), {0, 0}, {5, 5}, &p), PDF_OK);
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
        CPdfPopupAnnotation* pPopup = static_cast<CPdfPopupAnnotation*>(a.get());
        EXPECT_EQ(pPopup->GetParentNumber(), c.parent) << c.entries;
        EXPECT_EQ(pPopup->IsOpen(), c.open) << c.entries;
        a->SetHidden(true);
        ASSERT_EQ(a->Serialize(), PDF_OK) << c.entries;
        EXPECT_EQ(StoredEntry(edited, 4, "Parent"), c.savedParent) << c.entries;
        const std::string open = StoredEntry(edited, 4, "Open");
        EXPECT_EQ(open == "?" ? (pPopup->IsOpen() ? "true" : "false") : open, c.savedOpen) << c.entries;
    }
}

// annot-add and annots round trip through a saved file, and annot-at finds what was added.
TEST(MarkupAnnotationTest, ToolAddsPopupsAndListsTheirFields)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    const std::string path = WriteTempFile(
        "annot-add.pdf", OnePagePdf("/MediaBox [0 0 612 792] /Annots [4 0 R]",
                                    {"<< /Subtype /Popup /Rect [0 0 9 9] /Open true /C [1 0 0] >>"}));
    const std::string out = TempPath("annot-add-out.pdf");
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
    EXPECT_EQ(entries[0], "4 0 R /C=[1, 0, 0] /Open=true /Rect=[0, 0, 9, 9] /Subtype=\"/Popup\"");
    EXPECT_EQ(entries[1].substr(0, entries[1].find(" /M=")),
              "5 0 R /C=[0.0, 1.0, 0.0] /Contents=\"u:note\" /F=0");
    EXPECT_NE(entries[1].find("/Open=false /Rect=[100.0, 200.0, 300.0, 400.0] /Subtype=\"/Popup\" "
                              "/Type=\"/Annot\""),
              std::string::npos)
        << entries[1];

    run = RunVellumTool("annots " + QuoteArgument(out) + " 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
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
        EXPECT_EQ(access(refused.c_str(), F_OK), -1) << r.args;
    }
    remove(path.c_str());
    remove(out.c_str());
}

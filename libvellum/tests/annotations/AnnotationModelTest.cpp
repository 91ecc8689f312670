/*
 * Tests how annotations are loaded from a PDF document, edited, written back and kept in their
 * page's list, and how the command line tool lists and changes them. The model tests build a small
 * document whose first extra object, number 4, is the annotation, load it through the creator
 * installed for its type, and check the getters or the stored dictionary. Creators are installed
 * per type and not per document, so the scope that sets one has to exist before the load or
 * creation that needs it. An edit marks the annotation modified, and a successful Serialize clears
 * the mark.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <math.h>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// A class with the base behaviour, and one that reads /BS.
class CBaseAnnotation : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;
};

// Differs from the base in a single answer, and the save cases show what hangs on it: from /BS <<
// /S /I /W 2 >> a Square gets the border [0 0 2], while a Text annotation with the same entry
// keeps the default border and writes none.
class CStyledAnnotation : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;
    bool SupportsBorderStyle() const override { return true; }
};

// Has the signature of PdfAnnotationCreator, so it can be installed as a plain function pointer.
// The object is handed out as a raw pointer; the tests that receive one put it into an
// AnnotationPtr or call Release on it.
CPdfAnnotation* CreateBase(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new CBaseAnnotation(nType, pDocument, nNumber, nGeneration);
}

CPdfAnnotation* CreateStyled(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    return new CStyledAnnotation(nType, pDocument, nNumber, nGeneration);
}

// Text, Polygon and Link get the base class, Square the one with border styles.
struct SInstalled {
    // The tests declare this ahead of the document they load, since a load that runs earlier would
    // not get these classes. C++ destroys the members in reverse order, square first and text
    // last.
    SInstalled()
        : text(PDF_ANNOT_TEXT, CreateBase), polygon(PDF_ANNOT_POLYGON, CreateBase), link(PDF_ANNOT_LINK, CreateBase),
          square(PDF_ANNOT_SQUARE, CreateStyled)
    {
    }
    CCreatorScope text, polygon, link, square;
};

// Builds the date text expected for a moment in local time, without a zone suffix: 3 February
// 2020, 04:05:06 gives D:20200203040506. That is 16 characters plus the terminator, well within
// the buffer of 32.
std::string LocalStamp(time_t t)
{
    // localtime_r fills this caller-owned struct, so two stamps made in one expression do not
    // overwrite each other's broken-down time as they could with localtime.
    struct tm local;
    localtime_r(&t, &local);
    char buffer[32];
    strftime(buffer, sizeof buffer, "D:%Y%m%d%H%M%S", &local);
    return buffer;
}

}  // namespace

TEST(AnnotationModelTest, SavingWritesTheBaseEntriesAndKeepsTheOthers)
{
    // Each expected pair is a key and the dumped text of its value after the save; the word absent
    // stands for a key the stored dictionary does not have. Keys that are not listed are not
    // compared.
    struct SCase {
        std::string subtype;
        std::string entries;
        std::function<void(CPdfAnnotation*)> edit;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The smallest edit at hand: it only sets flag 2, so whatever else differs in the stored
    // dictionary comes from the save itself and not from the setter.
    const auto hide = [](CPdfAnnotation* p) { p->SetHidden(true); };
    // What a save normalizes: the corners of [200 100 50 20] are sorted to [50 20 200 100], a
    // border equal to the default [0 0 1] is dropped, and so is an empty /C. A border with a dash
    // array is kept. SetBorder with width 3 on a dashed /BS of width 2 gives [0 0 3], with no dash
    // array. Clearing Print from /F 4 leaves an explicit 0, not a missing entry.
    const std::vector<SCase> cases = {
        {"Text", "/Rect [200 100 50 20]", hide, {{"Rect", "[50 20 200 100]"}, {"F", "2"}, {"Type", "/Annot"}}},
        {"Text", "/Rect [0 0 1 1] /Border [0 0 1]", hide, {{"Border", "absent"}}},
        {"Text", "/Rect [0 0 1 1] /Border [0 0 2 [3 1]]", hide, {{"Border", "[0 0 2 [3 1]]"}}},
        // The base reads /Border only: /BS stays as it was.
        {"Text", "/Rect [0 0 1 1] /BS << /S /I /W 2 >>", hide, {{"Border", "absent"}}},
        {"Square", "/Rect [0 0 1 1] /BS << /S /I /W 2 >>", hide, {{"Border", "[0 0 2]"}, {"Subtype", "/Square"}}},
        {"Square", "/Rect [0 0 1 1] /BS << /S /D /W 2 >>",
         [](CPdfAnnotation* p) { p->SetBorder(0, 0, 3); }, {{"Border", "[0 0 3]"}}},
        {"Text", "/Rect [0 0 1 1] /C []", hide, {{"C", "absent"}}},
        {"Text", "/Rect [0 0 1 1] /C [0.5]", hide, {{"C", "[0.5]"}}},
        {"Polygon", "/Rect [0 0 1 1]", hide, {{"Subtype", "/Polygon"}}},
        {"Text", "/Rect [0 0 1 1] /OC 9 0 R /IRT 10 0 R /CreationDate (D:2020) /StructParent 3 /AS /On",
         [](CPdfAnnotation* p) { p->SetColorRGB(255, 0, 0); },
         {{"OC", "9 0 R"}, {"IRT", "10 0 R"}, {"CreationDate", "(D:2020)"}, {"StructParent", "3"}, {"C", "[1 0 0]"},
          {"AS", "/On"}}},
        {"Text", "/Rect [0 0 1 1] /Contents (x) /AS /On /NM (n)",
         [](CPdfAnnotation* p) {
             // Null takes the entry out, which differs from setting an empty text. /NM is not
             // touched here but is still rewritten: (n) becomes UTF-16 with its byte order mark,
             // FE FF 00 6E. The expected text gives the length 2 explicitly because a constructor
             // reading up to the terminator would stop at the zero byte.
             p->SetContents(nullptr);
             p->SetAppearanceState(nullptr);
         },
         {{"Contents", "absent"}, {"AS", "absent"}, {"NM", "(\xFE\xFF" + std::string("\0n", 2) + ")"}}},
        {"Link", "/Rect [0 0 1 1] /F 4", [](CPdfAnnotation* p) { p->SetPrint(false); }, {{"F", "0"}}},
    };
    SInstalled installed;
    int n = 0;
    for (const SCase& c : cases) {
        // The counter gives every case a name of its own, save0, save1 and so on, so that the
        // cases do not share one.
        SEdited edited("<< /Type /Annot /Subtype /" + c.subtype + " " + c.entries + " >>", "save" + std::to_string(n++));
        AnnotationPtr annotation = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        // Loading must leave the mark clear, otherwise the check after the edit would pass even if
        // the setter did nothing.
        EXPECT_FALSE(annotation->IsModified()) << c.entries;
        c.edit(annotation.get());
        EXPECT_TRUE(annotation->IsModified()) << c.entries;
        // Serialize brings the stored object up to date and clears the mark. Nothing is written to
        // a file here: the result is read back from the same session's document.
        ASSERT_EQ(annotation->Serialize(), PDF_OK) << c.entries;
        EXPECT_FALSE(annotation->IsModified()) << c.entries;
        // Object 4 is the annotation, because the builder numbers the given objects from 4 on and
        // the page itself is object 3.
        CPdfDictionary* pStored = edited.Stored(4);
        for (const auto& e : c.expected)
            EXPECT_EQ(Dump(edited.session.Document(), pStored->Find(e.first.c_str())), e.second)
                << c.entries << " /" << e.first;
        // The modification date is stamped and written.
        EXPECT_NE(pStored->Find("M"), nullptr) << c.entries;
    }
}

// One annotation with nearly all shared entries is read and each getter compared. Loading may
// convert and clamp values but must not mark the annotation modified or replace its stored
// modification date.
TEST(AnnotationModelTest, LoadingReadsTheSharedEntriesWithoutCountingAsAnEdit)
{
    SInstalled installed;
    // The colour has components outside 0 to 1 on purpose: 2 becomes 255, -1 becomes 0, and 0.5
    // gives 127.5, which is rounded to 128, hence 0xFFFF0080. The name is hexadecimal UTF-16 with
    // a byte order mark and reads as Hi.
    SEdited edited("<< /Subtype /Square /Rect [0 0 10 10] /Contents () /NM <FEFF00480069> /M (D:20200102030405)"
                   " /AS /On /AP << /N << /On 5 0 R >> >> /C [2 -1 0.5] /BS << /S /I /W 2 /D [3 1] >> /P 3 0 R >>",
                   "load");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_FALSE(a->IsModified());
    EXPECT_TRUE(a->UsesOriginalAppearance());
    // An empty /Contents gives an empty string and not null. Null is left for the missing entry,
    // so callers can tell the two apart.
    ASSERT_NE(a->GetContents(), nullptr);
    EXPECT_EQ(a->GetContents()[0], 0);
    EXPECT_EQ(Ascii(a->GetName()), "Hi");
    EXPECT_EQ(Ascii(a->GetModificationDate()), "D:20200102030405");
    // Components are clamped before they become bytes.
    EXPECT_EQ(a->GetColorRGB(), 0xFFFF0080u);
    EXPECT_EQ(a->GetBorderStyle(), PDF_BORDER_INSET);
    EXPECT_EQ(a->GetBorderWidth(), 2);
    // The two dash lengths are kept although the style is inset and not dashed.
    EXPECT_EQ(a->GetDash().Size(), 2u);
    // Two different numbers for the same page: 3 is the page's object number taken from /P, 0 is
    // its index in the document, counted from zero.
    EXPECT_EQ(a->GetPageObjectNumber(), 3);
    EXPECT_EQ(a->GetPageNumber(), 0);
    EXPECT_STREQ(a->GetColorSpaceName(), "DeviceRGB");
    // Reload reads it again, still unmodified.
    a->SetHidden(true);
    // The edit just before set the hidden flag and stamped a new date. Reload drops both: the
    // flags return to 0 and the date is again the one in the stored dictionary.
    ASSERT_EQ(a->Reload(), PDF_OK);
    EXPECT_FALSE(a->IsModified());
    EXPECT_EQ(a->GetFlags(), 0);
    EXPECT_EQ(Ascii(a->GetModificationDate()), "D:20200102030405");

    struct SColor {
        std::string color;
        uint32_t argb;
    };
    // The number of components picks the colour space: one is gray, three are RGB, four are CMYK,
    // where no ink at all gives white. An empty array or one of two components means no colour and
    // gives 0, with even the alpha zero. A real black such as [-3], clamped to 0, keeps the alpha
    // FF, so the two cannot be confused.
    const std::vector<SColor> colors = {{"[0.5]", 0xFF808080u}, {"[]", 0}, {"[1 0]", 0}, {"[0 0 0 0]", 0xFFFFFFFFu},
                                        {"[1 1 1]", 0xFFFFFFFFu}, {"[-3]", 0xFF000000u}};
    for (const SColor& c : colors) {
        SEdited colored("<< /Subtype /Text /Rect [0 0 1 1] /C " + c.color + " >>", "color");
        AnnotationPtr p = colored.Load();
        ASSERT_EQ(colored.status, PDF_OK) << c.color;
        EXPECT_EQ(p->GetColorRGB(), c.argb) << c.color;
    }
    // The components come out rounded to three decimals: 0x80 is 128/255 = 0.50196 and is expected
    // as 0.502, 0x40 is 64/255 = 0.25098 and is expected as 0.251. EXPECT_FLOAT_EQ tolerates only
    // four units in the last place, so the unrounded quotients would fail.
    float rgb[3];
    CPdfAnnotation::ARGBToComponents(0x80FF40, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.502f);
    EXPECT_FLOAT_EQ(rgb[1], 1.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.2510f);
}

// All cases run on one annotation in the listed order, and some depend on it: setting hidden again
// is no change only because the case before it set the flag.
TEST(AnnotationModelTest, SettersMarkModifiedOnlyWhenTheyChangeSomething)
{
    SInstalled installed;
    SEdited edited("<< /Subtype /Text /Rect [0 0 10 10] /Contents (abc) /AS /On >>", "setters");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    // The setter's result is compared with PDF_OK. A case that expects a refusal therefore turns
    // PDF_ERR_WRONG_TYPE into 0 and anything else into 1, and its modifies value is false, since a
    // refused value must leave the annotation unmarked.
    struct SCase {
        const char* name;
        std::function<int(CPdfAnnotation*)> set;
        bool modifies;
    };
    // The lambdas capture these by reference, so they have to stay in scope until the loop below
    // has run.
    const std::u16string same = u"abc", other = u"abd";
    const float nan = NAN, inf = INFINITY;
    const std::vector<SCase> cases = {
        {"contents same", [&](CPdfAnnotation* p) { return p->SetContents(Units(same)); }, false},
        {"contents other", [&](CPdfAnnotation* p) { return p->SetContents(Units(other)); }, true},
        {"state same", [](CPdfAnnotation* p) { return p->SetAppearanceState("On"); }, false},
        {"state other", [](CPdfAnnotation* p) { return p->SetAppearanceState("Off"); }, true},
        {"hidden", [](CPdfAnnotation* p) { p->SetHidden(true); return 0; }, true},
        {"hidden again", [](CPdfAnnotation* p) { p->SetHidden(true); return 0; }, false},
        {"locked contents", [](CPdfAnnotation* p) { p->SetLockedContents(true); return 0; }, true},
        {"border -1", [](CPdfAnnotation* p) { return p->SetBorder(0, 0, -1) == PDF_ERR_WRONG_TYPE ? 0 : 1; }, false},
        {"border NaN", [&](CPdfAnnotation* p) { return p->SetBorder(nan, 0, 1) == PDF_ERR_WRONG_TYPE ? 0 : 1; }, false},
        {"rect inf", [&](CPdfAnnotation* p) { return p->SetRect(0, 0, inf, 1) == PDF_ERR_WRONG_TYPE ? 0 : 1; }, false},
        {"points NaN",
         [&](CPdfAnnotation* p) { return p->InitFromPoints({nan, 0}, {1, 1}) == PDF_ERR_WRONG_TYPE ? 0 : 1; }, false},
        {"rect same", [](CPdfAnnotation* p) { return p->SetRect(10, 10, 0, 0); }, true},
        {"border 2", [](CPdfAnnotation* p) { return p->SetBorder(0, 0, 2); }, true},
    };
    for (const SCase& c : cases) {
        // Clears the mark left by the case before, so that each case shows only its own effect.
        // The values that case set are kept.
        a->SetModified(false);
        EXPECT_EQ(c.set(a.get()), PDF_OK) << c.name;
        EXPECT_EQ(a->IsModified(), c.modifies) << c.name;
    }
    // What has accumulated over the cases: the refused width -1 and the refused infinite box left
    // nothing behind, and both flags are set together. The box given as 10 10 0 0 was sorted, so
    // x2 is 10; it counted as an edit although the box is the same.
    EXPECT_EQ(a->GetBorderWidth(), 2);
    EXPECT_EQ(a->GetRect().x2, 10);
    EXPECT_EQ(a->GetFlags(), PDF_ANNOT_FLAG_HIDDEN | PDF_ANNOT_FLAG_LOCKEDCONTENTS);

    // Each edit stamps the local time.
    const time_t before = time(nullptr);
    EXPECT_EQ(a->SetColorRGB(255, 0, 0), PDF_OK);
    // The stamp is taken between the two clock readings and has a resolution of one second. If the
    // second changes during the call, the stamp matches one of the two readings, so either is
    // accepted.
    const time_t after = time(nullptr);
    EXPECT_EQ(a->GetColorRGB(), 0xFFFF0000u);
    const std::string stamp = Ascii(a->GetModificationDate());
    EXPECT_TRUE(stamp == LocalStamp(before) || stamp == LocalStamp(after)) << stamp;
}

// No creator is installed here. Subtypes without a class still load, so a page can list them, but
// they cannot be written. The lower-case text shows that the subtype is compared with regard to
// case.
TEST(AnnotationModelTest, UnsupportedAnnotationsLoadButDoNotSave)
{
    const std::vector<std::string> subtypes = {"Squiggly", "Caret", "text"};
    for (const std::string& subtype : subtypes) {
        SEdited edited("<< /Subtype /" + subtype + " /Rect [0 0 1 1] >>", "unsupported");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << subtype;
        EXPECT_EQ(a->GetType(), PDF_ANNOT_UNSUPPORTED) << subtype;
        a->SetHidden(true);
        // The refused save leaves the annotation marked as modified, so the pending edit is not
        // mistaken for a stored one.
        EXPECT_EQ(a->Serialize(), PDF_ERR_NOT_IMPLEMENTED) << subtype;
        EXPECT_TRUE(a->IsModified()) << subtype;
    }
    // A dictionary that is no annotation is not made into one.
    const std::vector<std::pair<std::string, int>> broken = {
        {"<< /Subtype /Text >>", PDF_ERR_NOT_FOUND}, {"<< /Rect [0 0 1 1] >>", PDF_ERR_NOT_FOUND},
        {"[1 2]", PDF_ERR_INVALID},                 {"<< /Subtype /Text /Rect [0 0 1 1] /P 3 >>", PDF_ERR_INVALID},
        {"<< /Subtype /Text /Rect [0 0 1 1] /Border [0 /a 1] >>", PDF_ERR_INVALID},
        {"<< /Subtype /Text /Rect [0 0 1 1] /C [1 /a] >>", PDF_ERR_WRONG_TYPE},
    };
    // Each of these fails while loading, gives no annotation and leaves the reason in the status.
    // A missing /Subtype or /Rect is not found, while an object that is no dictionary or a /P that
    // is no reference is invalid. A name among the numbers is reported differently for /Border and
    // for /C.
    for (const auto& b : broken) {
        SEdited edited(b.first, "broken");
        AnnotationPtr a = edited.Load();
        EXPECT_EQ(edited.status, b.second) << b.first;
        EXPECT_EQ(a, nullptr) << b.first;
    }
}

TEST(AnnotationModelTest, FactoryMakesTheClassOfEachRow)
{
    // A row with creatable false can be loaded from a file but not made new; Polygon and PolyLine
    // are the two.
    struct SRow {
        const char* subtype;
        int type;
        bool creatable;
    };
    // The numbers are written out instead of the constants, so a change in the numbering would
    // show up here.
    const std::vector<SRow> rows = {
        {"Text", 0, true},       {"Link", 1, true},       {"FreeText", 2, true}, {"Line", 3, true},
        {"Square", 4, true},     {"Circle", 5, true},     {"Polygon", 6, false}, {"PolyLine", 7, false},
        {"Highlight", 8, true},  {"Underline", 9, true},  {"StrikeOut", 10, true}, {"Stamp", 11, true},
        {"Ink", 13, true},       {"Popup", 14, true},     {"FileAttachment", 15, true}, {"Sound", 16, true},
        {"Widget", 18, true},
    };
    // Static because the recorder must convert to a plain function pointer, which a lambda with
    // captures cannot do. It is cleared for every row.
    static std::vector<int> made;
    const PdfAnnotationCreator record = [](int nType, CPdfDocument* pDocument, int nNumber,
                                           int nGeneration) -> CPdfAnnotation* {
        made.push_back(nType);
        return new CBaseAnnotation(nType, pDocument, nNumber, nGeneration);
    };
    SEdited edited("<< >>", "factory");
    for (const SRow& row : rows) {
        made.clear();
        CCreatorScope scope(row.type, record);
        SEdited stored(std::string("<< /Subtype /") + row.subtype + " /Rect [0 0 1 1] >>", "row");
        AnnotationPtr a = stored.Load();
        ASSERT_EQ(stored.status, PDF_OK) << row.subtype;
        EXPECT_EQ(a->GetType(), row.type) << row.subtype;
        CPdfAnnotation* pNew = nullptr;
        EXPECT_EQ(CPdfAnnotation::CreateNew(row.type, edited.session.Document(), &pNew),
                  row.creatable ? PDF_OK : PDF_ERR_UNSUPPORTED)
            << row.subtype;
        // Parentheses and not braces: a count and a value, where braces would list both as
        // elements. Link gives {1, 1}, one entry from Load and one from CreateNew, while Polygon
        // gives {6} because CreateNew refuses before it calls the creator.
        const std::vector<int> expected(row.creatable ? 2 : 1, row.type);
        EXPECT_EQ(made, expected) << row.subtype;
        if (pNew) {
            // The document already holds object 4, so a new annotation must get a higher number.
            // CreateNew alone does not mark it modified; giving it a box does, as CreateNewInRect
            // shows below.
            EXPECT_GT(pNew->GetObjectNumber(), 4) << row.subtype;
            EXPECT_FALSE(pNew->IsModified()) << row.subtype;
            pNew->Release();
        }
    }
    // Load-only rows and numbers outside the rows make nothing.
    for (int nType : {6, 7, 12, 17, 19, 23, 25, -1}) {
        CPdfAnnotation* pNew = nullptr;
        EXPECT_EQ(CPdfAnnotation::CreateNew(nType, edited.session.Document(), &pNew), PDF_ERR_UNSUPPORTED) << nType;
        EXPECT_EQ(pNew, nullptr);
    }
    CPdfAnnotation* pNew = nullptr;
    // Type none is a wrong argument and not an unsupported type, so its error differs from the one
    // in the loop above. Caret has no class to create, and a creator for it is refused in the same
    // way.
    EXPECT_EQ(CPdfAnnotation::CreateNew(PDF_ANNOT_NONE, edited.session.Document(), &pNew), PDF_ERR_WRONG_TYPE);
    PdfAnnotationCreator previous = nullptr;
    EXPECT_EQ(CPdfAnnotation::InstallCreator(PDF_ANNOT_CARET, CreateBase, &previous), PDF_ERR_WRONG_TYPE);

    SInstalled installed;
    // The corners are given upper right first; the box must come out sorted as 100 200 300 400.
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_TEXT, edited.session.Document(), {300, 400}, {100, 200}, &pNew),
              PDF_OK);
    AnnotationPtr created(pNew);
    EXPECT_TRUE(created->IsModified());
    EXPECT_EQ(created->GetRect().x1, 100);
    EXPECT_EQ(created->GetRect().y1, 200);
    EXPECT_EQ(created->GetRect().x2, 300);
    EXPECT_EQ(created->GetRect().y2, 400);
    // Never saved: Reload keeps the box and leaves it new.
    created->SetModified(false);
    // The mark was cleared just before, so the true found afterwards comes from Reload. With
    // nothing stored to read, it keeps the values and marks the annotation as still to be saved.
    EXPECT_EQ(created->Reload(), PDF_OK);
    EXPECT_TRUE(created->IsModified());
    EXPECT_EQ(created->GetRect().x2, 300);
    EXPECT_NE(created->GetModificationDate(), nullptr);
    EXPECT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_TEXT, edited.session.Document(), {NAN, 0}, {1, 1}, &pNew),
              PDF_ERR_WRONG_TYPE);
    // pNew still held the annotation made above, which the AnnotationPtr now owns. A failed
    // creation sets the output to null instead of leaving the old pointer in it.
    EXPECT_EQ(pNew, nullptr);

    // A document without an edit state takes no new objects.
    STestDocument plain = OpenPdfBytes(OnePagePdf("/MediaBox [0 0 10 10]", {}));
    ASSERT_EQ(plain.status, PDF_OK);
    EXPECT_EQ(CPdfAnnotation::CreateNew(PDF_ANNOT_TEXT, plain.document.get(), &pNew), PDF_ERR_ACCESS_DENIED);
}

// Works on the page's own list: index 0 is object 4, and the popup 5, the hidden link 6 and the
// square 7 with flag 128 follow. The page owns what it lists, so the pointers it hands out are not
// released here.
TEST(AnnotationModelTest, PageAddsRemovesFindsAndLocksAnnotations)
{
    SInstalled installed;
    SEdited edited("<< /Subtype /Text /Rect [0 0 100 100] >>", "pageops",
                   {"<< /Subtype /Popup /Rect [0 0 100 100] >>", "<< /Subtype /Link /Rect [50 50 60 60] /F 2 >>",
                    "<< /Subtype /Square /Rect [10 10 20 20] /F 128 >>"},
                   "/Annots [4 0 R 5 0 R 6 0 R 7 0 R]");
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(edited.session.Document(), 0), PDF_OK);
    ASSERT_EQ(page->GetAnnotationCount(), 4u);
    struct SHit {
        float x, y;
        int number;
    };
    // Popups and hidden annotations are passed over; the last listed is on top.
    for (const SHit& h : std::vector<SHit>{{55, 55, 4}, {15, 15, 7}, {100, 100, 4}, {101, 100, 0}}) {
        // At (55, 55) the hidden link and the popup are skipped and object 4 is found. At (15, 15)
        // the square, listed later, wins over 4. The edge (100, 100) still counts as inside, and
        // 101 hits nothing, shown as 0.
        CPdfAnnotation* p = page->GetAnnotationByPt(h.x, h.y, 0);
        EXPECT_EQ(p ? p->GetObjectNumber() : 0, h.number) << h.x << " " << h.y;
    }
    CPdfAnnotation* pAdded = nullptr;
    EXPECT_EQ(page->AddAnnotation(PDF_ANNOT_CARET, {0, 0}, {1, 1}, &pAdded), PDF_ERR_UNSUPPORTED);
    // The refused caret above added nothing, so this link is the fifth entry. It is listed last
    // and therefore found at (35, 35) before object 4, which covers the same point.
    ASSERT_EQ(page->AddAnnotation(PDF_ANNOT_LINK, {30, 30}, {40, 40}, &pAdded), PDF_OK);
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(pAdded->GetPageObjectNumber(), 3);
    EXPECT_EQ(page->GetAnnotationByPt(35, 35, 0), pAdded);
    ASSERT_EQ(page->GetAnnotationCount(), 5u);

    // Valid indexes run from 0 to 4, so 5 is just past the end. Index 3 is the square, whose flag
    // 128 forbids removing it. Both refusals leave the list as it was.
    EXPECT_EQ(page->RemoveAnnotation(5), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(page->RemoveAnnotation(3), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(page->GetAnnotationCount(), 5u);
    ASSERT_EQ(page->RemoveAnnotation(0), PDF_OK);
    ASSERT_EQ(page->GetAnnotationCount(), 4u);
    // Removing index 0 moves the others down by one: object 5 is now first, and the added link
    // goes from index 4 to 3 while its pointer stays the same.
    EXPECT_EQ(page->GetAnnotation(0)->GetObjectNumber(), 5);
    EXPECT_EQ(page->GetAnnotation(3), pAdded);

    // Locking sets the mark on the annotation and records it as the page's edited one; unlocking
    // has to undo both together.
    page->LockAnnotation(pAdded);
    EXPECT_TRUE(pAdded->m_bEditing);
    EXPECT_EQ(page->GetEditedAnnotation(), pAdded);
    page->UnlockAnnotation(pAdded);
    EXPECT_FALSE(pAdded->m_bEditing);
    EXPECT_EQ(page->GetEditedAnnotation(), nullptr);
}

// What a save keeps: qpdf reads the written list and the annotations' entries.
TEST(AnnotationModelTest, SavedListKeepsWhatCouldNotBeWritten)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not installed";
    SInstalled installed;
    // The objects run from 4 to 9. /Annots names 4, a direct dictionary, 5, 8 and 7. Number 8 has
    // no /Rect and cannot be loaded, and 6 is only the target of /IRT.
    SEdited edited("<< /Type /Annot /Subtype /Text /Rect [200 100 50 20] /IRT 6 0 R /CreationDate (D:2020) /OC 9 0 R >>",
                   "savelist",
                   {"<< /Subtype /Squiggly /Rect [0 0 5 5] >>", "<< /Subtype /Text /Rect [0 0 1 1] >>",
                    "<< /Subtype /Link /Rect [0 0 1 1] >>", "<< /Subtype /Link >>", "<< /Type /OCG /Name (l) >>"},
                   "/Annots [4 0 R << /Subtype /Link /Rect [1 1 2 2] /Contents (direct) >> 5 0 R 8 0 R 7 0 R]");
    // The argument true makes the hook collect warnings and go on, so the link without a box is
    // reported and the other four load. The raw pointer only serves to read the warnings; the
    // PagePtr below owns the page.
    CTestHookPage* pPage = new CTestHookPage(true);
    PagePtr page(pPage);
    ASSERT_EQ(page->Open(edited.session.Document(), 0), PDF_OK);
    ASSERT_EQ(page->GetAnnotationCount(), 4u);
    EXPECT_EQ(pPage->warnings, std::vector<int>{PDF_ERR_NOT_FOUND});
    CPdfAnnotation* pFirst = page->GetAnnotation(0);
    ASSERT_EQ(pFirst->SetContents(Units(u"Hi")), PDF_OK);
    ASSERT_EQ(pFirst->SetColorRGB(0, 0, 255), PDF_OK);
    page->GetAnnotation(2)->SetHidden(true);  // unsupported: keeps its stored object
    // The index counts loaded annotations only: 4, the direct one, 5 and 7. Index 3 is therefore
    // object 7, not the unreadable 8 that stands before it in /Annots.
    EXPECT_EQ(page->RemoveAnnotation(3), PDF_OK);
    CPdfAnnotation* pAdded = nullptr;
    ASSERT_EQ(page->AddAnnotation(PDF_ANNOT_TEXT, {10, 10}, {20, 30}, &pAdded), PDF_OK);
    // Succeeds although the unsupported annotation has an edit that cannot be written; its
    // reference stays in the list and its object is left alone.
    ASSERT_EQ(page->Serialize(), PDF_OK);
    EXPECT_FALSE(page->IsModified());
    const std::string out = TempPath("savelist.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);

    std::string output;
    EXPECT_EQ(QpdfCheck(out, "", &output), 0) << output;
    int nExit = 0;
    const std::vector<std::string> list = QpdfAnnotationEntries(out, &nExit);
    ASSERT_EQ(nExit, 0);
    // Five remain: 4, the direct dictionary, 5, the unreadable 8 in its old place, and the new one
    // at the end. Only 7 is gone.
    ASSERT_EQ(list.size(), 5u);
    const std::string stamp = Ascii(pFirst->GetModificationDate());
    EXPECT_EQ(stamp.size(), 16u);
    // The edited annotation has its box sorted and an explicit /F 0 it did not have before, and
    // keeps /IRT, /OC and /CreationDate.
    EXPECT_EQ(list[0], "4 0 R /C=[0.0, 0.0, 1.0] /Contents=\"u:Hi\" /CreationDate=\"u:D:2020\" /F=0 /IRT=\"6 0 R\" /M=\"u:" +
                           stamp + "\" /OC=\"9 0 R\" /Rect=[50.0, 20.0, 200.0, 100.0] /Subtype=\"/Text\" /Type=\"/Annot\"");
    EXPECT_EQ(list[1], "direct /Contents=\"u:direct\" /Rect=[1, 1, 2, 2] /Subtype=\"/Link\"");
    // There is no /F here: hiding the unsupported annotation did not reach its stored object.
    EXPECT_EQ(list[2], "5 0 R /Rect=[0, 0, 5, 5] /Subtype=\"/Squiggly\"");
    EXPECT_EQ(list[3], "8 0 R /Subtype=\"/Link\"");
    // The compared prefix is the object number followed by a space and 0, so its length is the
    // number's digits plus 2.
    EXPECT_EQ(list[4].substr(0, 2 + std::to_string(pAdded->GetObjectNumber()).size()),
              std::to_string(pAdded->GetObjectNumber()) + " 0")
        << list[4];
    EXPECT_NE(list[4].find("/Rect=[10.0, 10.0, 20.0, 30.0]"), std::string::npos) << list[4];
    // Texts are written as UTF-16 with the byte order mark.
    const std::string shown = RunCommand("qpdf --show-object=4 " + QuoteArgument(out));
    EXPECT_NE(shown.find("/Contents <feff00480069>"), std::string::npos) << shown;
    remove(out.c_str());
}

TEST(AnnotationModelTest, ToolListsThePageAnnotations)
{
    const std::string path = WriteTempFile(
        "annots.pdf",
        OnePagePdf("/MediaBox [0 0 612 792] /Rotate 90 /Annots [4 0 R << /Subtype /Link /Rect [1 2 3 4] >> 5 0 R 6 0 R]",
                   {"<< /Subtype /Widget /Rect [200 100 50 20.5] /F 20 /AS /On /AP << /N << /On 7 0 R >> >> >>",
                    "<< /Subtype /Squiggly /Rect [0 0 1 1] /AP << /N 7 0 R >> >>", "<< /Subtype /Text >>",
                    StreamObject("", "/BBox [0 0 1 1]")}));
    SToolRun run = RunVellumTool("annots " + QuoteArgument(path) + " 0");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The box is printed sorted but not turned by the page's /Rotate 90, and the flags are
    // hexadecimal: /F 20 shows as 14. A dash stands for a missing state, a direct annotation shows
    // object number 0, and one without a class has type -1. The text annotation without a /Rect
    // gets no row, only a warning, and the exit code stays 0.
    EXPECT_EQ(run.out, "0\t4\t0\t18\tWidget\t50.000\t20.500\t200.000\t100.000\t14\tOn\tstates\t0\n"
                       "1\t0\t0\t1\tLink\t1.000\t2.000\t3.000\t4.000\t0\t-\tnone\t0\tAction=-\n"
                       "2\t5\t0\t-1\tSquiggly\t0.000\t0.000\t1.000\t1.000\t0\t-\tstream\t0\n");
    EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
    // The file has a single page, so page 1 is a failure at run time with exit code 1. A surplus
    // argument is a usage error with exit code 2.
    EXPECT_EQ(RunVellumTool("annots " + QuoteArgument(path) + " 1").exitCode, 1);
    EXPECT_EQ(RunVellumTool("annots " + QuoteArgument(path) + " 0 0").exitCode, 2);
    remove(path.c_str());
}

// A subtype without a class cannot be written: the tool refuses and leaves no output.
TEST(AnnotationModelTest, ToolSetterRefusesWhatCannotBeWritten)
{
    const std::string path = WriteTempFile(
        "annot-set.pdf",
        OnePagePdf("/MediaBox [0 0 612 792] /Annots [4 0 R]", {"<< /Subtype /Caret /Rect [0 0 9 9] >>"}));
    const std::string out = TempPath("annot-set-out.pdf");
    struct SCase {
        std::string args;
        int exitCode;
        std::string error;
    };
    // Exit code 1 is for commands that are well formed but fail on the document, 2 for arguments
    // the tool does not accept, such as an unknown flag or a colour of three digits. In the first
    // case the setters work and the write is refused; index 1 in the fourth fails when the
    // annotation is fetched, hence the other prefix.
    const std::vector<SCase> cases = {
        {"0 0 --color FF0000 --flag Hidden=1 --contents x", 1, "annot-set: PDF_ERR_NOT_IMPLEMENTED"},
        {"0 0 --border -1", 1, "annot-set: PDF_ERR_WRONG_TYPE"},
        {"0 0 --rect 0 0 nan 1", 1, "annot-set: PDF_ERR_WRONG_TYPE"},
        {"0 1 --flag Print=1", 1, "annot: PDF_ERR_WRONG_TYPE"},
        {"0 0 --flag Bold=1", 2, "usage"},
        {"0 0 --color F00", 2, "usage"},
        {"0", 2, "usage"},
    };
    for (const SCase& c : cases) {
        SToolRun run = RunVellumTool("annot-set " + QuoteArgument(path) + " " + QuoteArgument(out) + " " + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args << ": " << run.err;
        // Checked after each case, so a case that leaves even a partial output behind is the one
        // that fails. This is also why only the input is removed at the end.
        EXPECT_EQ(access(out.c_str(), F_OK), -1) << c.args;
    }
    remove(path.c_str());
}

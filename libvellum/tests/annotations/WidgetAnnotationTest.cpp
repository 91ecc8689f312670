/*
 * Builds small PDF files as text, opens them through an edit session and checks how form widgets
 * are read, follow their field's value, and are added and saved. In the built files the objects
 * after the two pages start at number 5 and the widget under test is usually 6, so the numbers in
 * the PDF text and in the lookups must move together. A test first asserts the open status, then
 * fetches widgets by number, since the lookup gives null for whatever is not a widget. The toggle
 * test also has the field change several widgets on a page at once, and the last test compares
 * real forms with what qpdf reports.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include "annotations/PdfAction.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Catalog 1 (with the /AcroForm entries given, none when empty), pages 2, pages 3 and 4 with
// their /Annots, then the objects from 5 on.
std::string WidgetPdf(const std::string& acroForm, const std::vector<std::string>& objects,
                      const std::string& annots1 = "[6 0 R]", const std::string& annots2 = "[]")
{
    // The position in this list gives the object number, so the first string is object 1 and the
    // caller's first object is 5. An empty acroForm leaves the key out altogether, which makes a
    // document without a form rather than one with an empty form dictionary. The default annots1
    // lists only object 6, so a test with more widgets must pass its own array.
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R" + (acroForm.empty() ? std::string() : " /AcroForm << " + acroForm + " >>") +
            " >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots1 + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots2 + " >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return BuildPdf(all);
}

// An edit session over such a file with both pages open.
struct SWidgetFile {
    // The constructor reports failure only through status, which holds the first error met. A
    // failed session open skips both pages, and a failed first page leaves the second one null.
    // Tests therefore assert status before they use the form or a page.
    SWidgetFile(const std::string& bytes, const std::string& name, bool bCache = true) : session(bytes, name, bCache)
    {
        status = session.Open();
        for (int i = 0; status == PDF_OK && i < 2; ++i) {
            pages[i].reset(new CPdfPage());
            status = pages[i]->Open(session.Document(), i);
        }
    }
    CPdfWidgetAnnotation* Widget(int nNumber, int nPage = 0) const
    {
        // Looks only at generation 0, which the built files use throughout. A page that was not
        // opened, a number the page does not list and an annotation of another kind all give null,
        // and the type check is what makes the downcast valid.
        CPdfAnnotation* p = pages[nPage] ? pages[nPage]->FindAnnotation(nNumber, 0) : nullptr;
        return p && p->GetType() == PDF_ANNOT_WIDGET ? static_cast<CPdfWidgetAnnotation*>(p) : nullptr;
    }
    CPdfForm* Form() const { return session.Document()->GetForm(); }
    CTestEditSession session;
    // Declared after session so that the pages are destroyed before it: members go in reverse
    // order, and the pages were opened on the document that the session holds.
    PagePtr pages[2];
    int status = PDF_ERR_INVALID;
};

std::string State(const CPdfAnnotation* p)
{
    // The dash stands for both a null annotation and one without a state, since building a
    // std::string from a null pointer is undefined.
    return p && p->GetAppearanceState() ? p->GetAppearanceState() : "-";
}

}  // namespace

// What /MK, /H, /Q and /DA say, as the widget of a text field keeps it; odd values read soundly
// and never fail the page.
TEST(WidgetAnnotationTest, LoadReadsTheWidgetEntries)
{
    // Rotation is expected in quarter turns brought into the range 0 to 3: 450 less a full turn is
    // 90, so 1, and -90 plus a full turn is 270, so 3. Colours are ARGB with full alpha, which
    // lets 0 mean that no colour was given. A single component is a grey: 0.5 of 255 rounds to
    // 0x80, repeated in all three channels.
    struct SCase {
        const char* what;
        std::string entries;
        int rotation;
        int highlight;
        int quadding;
        uint32_t background;
        uint32_t border;
    } cases[] = {
        {"nothing given", "", 0, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"a quarter turn and colours", "/MK << /R 90 /BG [1 0 0] /BC [0.5] >>", 1, PDF_HIGHLIGHT_INVERT, 0,
         0xFFFF0000, 0xFF808080},
        {"270", "/MK << /R 270 >>", 3, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"-90 turns as 270", "/MK << /R -90 >>", 3, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"450", "/MK << /R 450 >>", 1, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"-180", "/MK << /R -180 >>", 2, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"a colour stops at a non-number: two components are no colour", "/MK << /BG [0 1 /x 1] >>", 0,
         PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"/H /N", "/H /N", 0, PDF_HIGHLIGHT_NONE, 0, 0, 0},
        {"/H /O", "/H /O", 0, PDF_HIGHLIGHT_OUTLINE, 0, 0, 0},
        {"/H /P", "/H /P", 0, PDF_HIGHLIGHT_PUSH, 0, 0, 0},
        {"/H /T is push", "/H /T", 0, PDF_HIGHLIGHT_PUSH, 0, 0, 0},
        {"an unknown /H inverts", "/H /Z", 0, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"/Q 2", "/Q 2", 0, PDF_HIGHLIGHT_INVERT, 2, 0, 0},
        {"/Q 3 reads as left", "/Q 3", 0, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
        {"/Q -1 reads as left", "/Q -1", 0, PDF_HIGHLIGHT_INVERT, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The field (5) and its widget (6) are separate objects here, so the check on the field's
        // number further down proves that the widget was bound through /Parent and not to a field
        // made from itself.
        SWidgetFile file(WidgetPdf("/Fields [5 0 R]", {"<< /FT /Tx /T (t) /Kids [6 0 R] >>",
                                                       "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 100 20] " +
                                                           c.entries + " >>"}),
                         "widgetload");
        ASSERT_EQ(file.status, PDF_OK);
        CPdfWidgetAnnotation* w = file.Widget(6);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetField(), nullptr);
        EXPECT_EQ(w->GetField()->GetId().nNumber, 5);
        EXPECT_EQ(w->GetRotation(), c.rotation);
        EXPECT_EQ(w->GetHighlightMode(), c.highlight);
        EXPECT_EQ(w->GetQuadding(), c.quadding);
        EXPECT_EQ(w->GetBgrColor(), c.background);
        EXPECT_EQ(w->GetBorderColor(), c.border);
        // A text field's widget has variable text from loading on; the push button in the actions
        // test has none.
        EXPECT_NE(w->GetVariableText(), nullptr);
        // Replacing an odd entry by its default while reading must not count as an edit, or
        // opening a file would be enough to have the widget rewritten.
        EXPECT_FALSE(w->IsModified());
    }
}

// The /DA of the widget, else up its /Parent chain, else the form's, else the fallback; a
// chain that loops ends at the form.
TEST(WidgetAnnotationTest, DefaultAppearanceComesFromTheNearestHolder)
{
    // The grandparent case goes from widget 6 to field 7 and on to 5, so the objects are not in
    // the order of the chain. The last two cases end differently: a cycle is given up and the
    // form's /DA is used, while a /Parent that is the number 42 leads straight to the built-in
    // fallback, although the form has a /DA.
    struct SCase {
        const char* what;
        std::string form;
        std::vector<std::string> objects;
        const char* expected;
    } cases[] = {
        {"the widget's own", "/DA (/F0 1 Tf)",
         {"<< /FT /Tx /T (t) /Kids [6 0 R] /DA (/Helv 0 Tf 0 g) >>",
          "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /DA (/Cour 8 Tf) >>"},
         "/Cour 8 Tf"},
        {"the parent's", "/DA (/F0 1 Tf)",
         {"<< /FT /Tx /T (t) /Kids [6 0 R] /DA (/Helv 0 Tf 0 g) >>",
          "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"},
         "/Helv 0 Tf 0 g"},
        {"the grandparent's", "",
         {"<< /T (a) /Kids [7 0 R] /DA (/Times 3 Tf) >>", "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 9 9] >>",
          "<< /FT /Tx /T (t) /Parent 5 0 R /Kids [6 0 R] >>"},
         "/Times 3 Tf"},
        {"the form's", "/DA (/Form 5 Tf)",
         {"<< /FT /Tx /T (t) /Kids [6 0 R] >>", "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"},
         "/Form 5 Tf"},
        {"an empty form /DA", "/DA ()",
         {"<< /FT /Tx /T (t) /Kids [6 0 R] >>", "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"}, ""},
        {"none anywhere", "",
         {"<< /FT /Tx /T (t) /Kids [6 0 R] >>", "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"},
         "/Helvetica 12 Tf 0 g"},
        {"a /Parent cycle ends at the form", "/DA (/Form 5 Tf)",
         {"<< /T (a) /Parent 7 0 R >>", "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>",
          "<< /T (b) /Parent 5 0 R >>"},
         "/Form 5 Tf"},
        {"a parent that is no dictionary falls back", "/DA (/Form 5 Tf)",
         {"42", "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"}, "/Helvetica 12 Tf 0 g"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SWidgetFile file(WidgetPdf("/Fields [5 0 R] " + c.form, c.objects), "widgetda");
        ASSERT_EQ(file.status, PDF_OK);
        CPdfWidgetAnnotation* w = file.Widget(6);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->GetDefaultAppearance(), c.expected);
    }
    // A chain longer than the walk allows also ends at the form: widget 6, then 7 .. 206 up.
    std::vector<std::string> chain = {"<< /T (top) >>", "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 9 9] >>"};
    // Objects 7 to 206 each point to the next one, and the last points to 207, the only one of
    // them with a /DA. Reaching it from the widget takes 201 steps, so getting the form's string
    // shows that the walk stopped earlier. Object 5 is not in the chain and only keeps the widget
    // at number 6.
    for (int n = 7; n < 7 + 200; ++n)
        chain.push_back("<< /Parent " + std::to_string(n + 1) + " 0 R >>");
    chain.push_back("<< /DA (/Far 1 Tf) >>");
    SWidgetFile file(WidgetPdf("/DA (/Form 5 Tf)", chain), "widgetdalong");
    ASSERT_EQ(file.status, PDF_OK);
    ASSERT_NE(file.Widget(6), nullptr);
    EXPECT_STREQ(file.Widget(6)->GetDefaultAppearance(), "/Form 5 Tf");
}

TEST(WidgetAnnotationTest, ActionsAndTriggersAreRead)
{
    // The triggers are given in different shapes: /D and /PV as direct dictionaries, /U as a
    // reference to object 7, and /Fo as a number, which is no action. The bad /Fo must read as
    // absent without failing the page or losing the triggers next to it.
    SWidgetFile file(
        WidgetPdf("/Fields [5 0 R]",
                  {"<< /FT /Btn /Ff 65536 /T (p) /Kids [6 0 R] >>",
                   "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /A << /S /URI /URI (http://x) >> /AA << /D << "
                   "/S /Named /N /NextPage >> /U 7 0 R /PV << /S /JavaScript /JS (1) >> /Fo 42 >> >>",
                   "<< /S /GoTo /D [3 0 R /Fit] >>"}),
        "widgetactions");
    ASSERT_EQ(file.status, PDF_OK);
    CPdfWidgetAnnotation* w = file.Widget(6);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetAction(), nullptr);
    EXPECT_EQ(w->GetAction()->GetType(), PDF_ACTION_URI);
    // A type of -1 means that no action is expected. The triggers left out of /AA are listed too,
    // so an action stored under the wrong trigger shows up twice, once where it is missing and
    // once where it should not be.
    const struct {
        int trigger;
        int type;
    } expected[] = {{PDF_WIDGET_TRIGGER_BLUR, -1},
                    {PDF_WIDGET_TRIGGER_FOCUS, -1},
                    {PDF_WIDGET_TRIGGER_PAGE_OPEN, -1},
                    {PDF_WIDGET_TRIGGER_PAGE_CLOSE, -1},
                    {PDF_WIDGET_TRIGGER_PAGE_VISIBLE, PDF_ACTION_JAVASCRIPT},
                    {PDF_WIDGET_TRIGGER_PAGE_INVISIBLE, -1},
                    {PDF_WIDGET_TRIGGER_DOWN, PDF_ACTION_NAMED},
                    {PDF_WIDGET_TRIGGER_UP, PDF_ACTION_GOTO}};
    for (const auto& e : expected) {
        CPdfAction* a = w->GetTriggerAction(e.trigger);
        EXPECT_EQ(a ? a->GetType() : -1, e.type) << e.trigger;
    }
    // Numbers outside the triggers, above or below, give null, so a caller needs no range check of
    // its own.
    EXPECT_EQ(w->GetTriggerAction(8), nullptr);
    EXPECT_EQ(w->GetTriggerAction(-1), nullptr);
    EXPECT_TRUE(w->IsPushButton());
    EXPECT_FALSE(w->IsComboBox());
    EXPECT_EQ(w->GetVariableText(), nullptr);
}

// The first name of the first dictionary of states that is not Off, "Yes" without one.
TEST(WidgetAnnotationTest, OnStateNamesComeFromTheAppearanceStates)
{
    // When /N is a single stream, the search moves on to /D, which gives "Down". When /N is a
    // dictionary that has only /Off, the search ends there with "Yes" and the /a under /D is not
    // used. First means first in name order, not in file order: /b written before /a still gives
    // "a".
    struct SCase {
        std::string ap;
        const char* expected;
    } cases[] = {
        {"/AP << /N << /Off 7 0 R /Yes2 7 0 R >> >>", "Yes2"},
        {"", "Yes"},
        {"/AP << /N 7 0 R /D << /Off 7 0 R /Down 7 0 R >> >>", "Down"},
        {"/AP << /N << /Off 7 0 R >> /D << /a 7 0 R >> >>", "Yes"},
        {"/AP << /N << /Yes << >> >> >>", "Yes"},
        {"/AP << /N << /b 7 0 R /a 7 0 R >> >>", "a"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.ap);
        SWidgetFile file(WidgetPdf("/Fields [5 0 R]",
                                   {"<< /FT /Btn /T (c) /Kids [6 0 R] >>",
                                    "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] " + c.ap + " >>",
                                    StreamObject("", "/BBox [0 0 9 9]")}),
                         "widgetonstate");
        ASSERT_EQ(file.status, PDF_OK);
        ASSERT_NE(file.Widget(6), nullptr);
        EXPECT_STREQ(file.Widget(6)->GetOnStateName(), c.expected);
    }
}

// While loading, the file's /AS stays even when it disagrees with /V; the next
// synchronisation sets it from the value, marking only the widget that changed.
TEST(WidgetAnnotationTest, ButtonsFollowTheirValueAfterLoading)
{
    SWidgetFile file(WidgetPdf("/Fields [5 0 R]",
                               {"<< /FT /Btn /Ff 32768 /T (r) /V /b /Kids [6 0 R 7 0 R] >>",
                                "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /AS /a /AP << /N << /a 8 0 R /Off "
                                "8 0 R >> >> >>",
                                "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /AS /Off /AP << /N << /b 8 0 R "
                                "/Off 8 0 R >> >> >>",
                                StreamObject("", "/BBox [0 0 9 9]")},
                               "[6 0 R 7 0 R]"),
                     "widgetsync");
    ASSERT_EQ(file.status, PDF_OK);
    // The value is /b, yet widget 6 is stored as on and widget 7 as off, so the two disagree with
    // the field in opposite ways and one sync has to correct both.
    CPdfWidgetAnnotation* a = file.Widget(6);
    CPdfWidgetAnnotation* b = file.Widget(7);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(State(a), "a");
    EXPECT_EQ(State(b), "Off");
    // Being checked follows the widget's own state, not the field's value: the box counts as
    // checked here although the value is /b, and stops doing so once the sync has set it to Off.
    EXPECT_TRUE(a->IsBoxChecked());
    EXPECT_FALSE(a->IsModified());
    ASSERT_EQ(file.pages[0]->SyncWidgets(false), PDF_OK);
    EXPECT_EQ(State(a), "Off");
    EXPECT_EQ(State(b), "b");
    EXPECT_TRUE(a->IsModified());
    EXPECT_FALSE(a->IsBoxChecked());
    EXPECT_TRUE(b->IsBoxChecked());
    // The field's value changes elsewhere; one widget follows on its own.
    ASSERT_EQ(static_cast<CPdfButtonField*>(a->GetField())->SetValue("a", true), PDF_OK);
    // Only this widget is reloaded. The other one goes on showing "b" although the value is now
    // "a", because neither setting the value nor reloading one widget reaches its siblings; that
    // takes a sync of the page.
    ASSERT_EQ(a->ReloadFieldValue(), PDF_OK);
    EXPECT_EQ(State(a), "a");
    EXPECT_EQ(State(b), "b");
    EXPECT_EQ(file.session.Lock().HasLock(0), 0);
}

namespace {

std::string ButtonWidget(const std::string& on, const std::string& as)
{
    // Every state points to object 10, one shared appearance stream, so the tests that use this
    // must put a stream at that number. The parent is fixed as object 5. Only the names of the
    // states matter here, not what they draw.
    return "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /AS /" + as + " /AP << /N << /" + on +
           " 10 0 R /Off 10 0 R >> >> >>";
}

}  // namespace

// Toggle by the button rules: the value, each widget's /AS on the page and the ids listed.
TEST(WidgetAnnotationTest, ToggleFollowsTheButtonRules)
{
    const std::string kSquare = "<< /Subtype /Square /Rect [0 0 1 1] >>";
    // The flags in the cases add up: 32768 is a radio group, 49152 adds 16384 to forbid turning
    // off the button that is on, and 33587200 adds 33554432 to make buttons of the same name
    // switch together. Check boxes of one name switch together without any such flag.
    struct SCase {
        const char* what;
        std::string field;
        std::vector<std::string> widgets;  // objects 6, 7, 8
        std::string annots2;
        int touched;
        int status;
        const char* value;
        const char* states;  // /AS of the widgets after
        // The touched widget comes first, then the others in field order, hence "7 6 8". Widgets
        // that were already Off are listed as well when another button turns on: with a on and b
        // touched, c stays Off but 8 is still in the list. Turning a button off lists only the
        // widgets switched off with it.
        const char* listed;
    } cases[] = {
        {"a check box turns off", "/V /Yes", {ButtonWidget("Yes", "Yes")}, "[]", 6, 0, "Off", "Off", "6"},
        {"a check box turns on", "/V /Off", {ButtonWidget("Yes", "Off")}, "[]", 6, 0, "Yes", "Yes", "6"},
        {"radios: b on turns a and c off", "/Ff 32768 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("c", "Off")}, "[]", 7, 0, "b", "Off b Off",
         "7 6 8"},
        {"radios: turning the on one off", "/Ff 32768 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("c", "Off")}, "[]", 6, 0, "Off",
         "Off Off Off", "6"},
        {"radios with NoToggleToOff keep the on one", "/Ff 49152 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("c", "Off")}, "[]", 6, 0, "a", "a Off Off",
         ""},
        {"radios in unison switch together", "/Ff 33587200 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("b", "Off")}, "[]", 7, 0, "b", "Off b b",
         "7 6 8"},
        {"radios apart switch alone", "/Ff 32768 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("b", "Off")}, "[]", 7, 0, "b", "Off b Off",
         "7 6 8"},
        {"check boxes of one name switch together", "/V /Off",
         {ButtonWidget("Yes", "Off"), ButtonWidget("Yes", "Off"), ButtonWidget("No", "No")}, "[]", 6, 0, "Yes",
         "Yes Yes Off", "6 7 8"},
        {"turning off leaves other names alone", "/V /Yes", {ButtonWidget("Yes", "Yes"), ButtonWidget("No", "No")},
         "[]", 6, 0, "Off", "Off No", "6"},
        {"a push button does nothing", "/Ff 65536 /V /Yes", {ButtonWidget("Yes", "Yes")}, "[]", 6, 0, "Yes", "Yes",
         ""},
        {"a read-only box does nothing", "/Ff 1 /V /Yes", {ButtonWidget("Yes", "Yes")}, "[]", 6, 0, "Yes", "Yes", ""},
        {"widgets on the other page are left for their sync", "/Ff 32768 /V /a",
         {ButtonWidget("a", "a"), ButtonWidget("b", "Off"), ButtonWidget("c", "Off")}, "[8 0 R]", 7, 0, "b",
         "Off b Off", "7 6"},
        {"the touched id is no widget", "/V /Off", {ButtonWidget("Yes", "Off"), kSquare}, "[]", 7, PDF_ERR_INVALID,
         "Off", "Off", ""},
        {"an id of the field on the page that is no widget", "/V /Off", {ButtonWidget("Yes", "Off"), kSquare}, "[]",
         6, PDF_ERR_INVALID, "Yes", "Yes", "6"},
    };
    // The last two cases differ in what is left behind by a failure. Touching the square itself
    // changes nothing. Touching the real widget sets the value and that widget's state before the
    // square is reached, so the error comes back with both already changed and 6 in the list.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The field lists its widgets; an annotation of another kind is listed after loading.
        std::string kids, annots1 = "[";
        // The first slot is object 5, the field, which can be written only after the loop has
        // collected its kids.
        std::vector<std::string> objects = {""};
        // Four slots, 6 to 9, are filled whatever the number of widgets, with empty dictionaries
        // as padding, so that the appearance stream added after the loop is object 10 in every
        // case.
        for (size_t i = 0; i < 4; ++i) {
            objects.push_back(i < c.widgets.size() ? c.widgets[i] : "<< >>");
            const std::string ref = std::to_string(6 + i) + " 0 R";
            // A widget goes on the first page unless the case puts it on the second: "[8 0 R]" in
            // annots2 keeps 8 out of this array, and it is then on one page only.
            if (i < c.widgets.size() && c.annots2.find(ref) == std::string::npos)
                annots1 += ref + " ";
            // The square stays on the page but out of /Kids, as it is no widget of the field.
            if (i < c.widgets.size() && c.widgets[i] != kSquare)
                kids += ref + " ";
        }
        objects[0] = "<< /FT /Btn /T (f) " + c.field + " /Kids [" + kids + "] >>";
        objects.push_back(StreamObject("", "/BBox [0 0 9 9]"));
        SWidgetFile file(WidgetPdf("/Fields [5 0 R]", objects, annots1 + "]", c.annots2), "widgettoggle");
        ASSERT_EQ(file.status, PDF_OK);
        CPdfButtonField* pField = static_cast<CPdfButtonField*>(file.Form()->GetChild(0));
        ASSERT_NE(pField, nullptr);
        // The cast above is unchecked, so the type is tested before any button method is called
        // through the pointer.
        ASSERT_EQ(pField->GetType(), PDF_FIELD_BUTTON);
        for (size_t i = 0; i < c.widgets.size(); ++i) {
            if (c.widgets[i] == kSquare) {
                // Makes the field list an id whose annotation on the page is a square, which is
                // the mismatch that the last two cases need.
                ASSERT_EQ(pField->AddWidget(static_cast<int>(6 + i), 0), PDF_OK);
            }
        }
        CPdfWidgetIdList changed;
        // The list starts with an id that no file here contains. Toggle has to empty it first,
        // even when it does nothing or fails; otherwise 99 would appear in the ids compared below.
        ASSERT_EQ(changed.Append({99, 0}), PDF_OK);
        EXPECT_EQ(pField->Toggle(file.pages[0].get(), c.touched, 0, &changed), c.status);
        EXPECT_STREQ(pField->GetValue(), c.value);
        std::string states, listed;
        for (int n = 6; n < 9; ++n) {
            // Widgets that are not on the first page are looked up on the second. The padding
            // objects and the square are found on neither as widgets, so they add nothing to the
            // string, which is why a case with one box expects a single state.
            CPdfWidgetAnnotation* p = file.Widget(n);
            if (!p)
                p = file.Widget(n, 1);
            if (p)
                states += (states.empty() ? "" : " ") + State(p);
        }
        for (unsigned i = 0; i < changed.Size(); ++i)
            listed += (i ? " " : "") + std::to_string(changed[i].nNumber);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(listed, c.listed);
    }
}

// A widget asked to hold the field it already holds keeps it alive.
TEST(WidgetAnnotationTest, SetFieldWithTheHeldField)
{
    SWidgetFile file(WidgetPdf("/Fields [5 0 R]", {"<< /FT /Tx /T (t) /Kids [6 0 R] >>",
                                                   "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>"}),
                     "widgetsetfield");
    ASSERT_EQ(file.status, PDF_OK);
    CPdfWidgetAnnotation* w = file.Widget(6);
    ASSERT_NE(w, nullptr);
    CPdfFormField* pField = w->GetField();
    ASSERT_NE(pField, nullptr);
    // The form lets go: the widget holds the only reference.
    file.Form()->Clear();
    // With one reference left, releasing the old field before holding the new one would destroy
    // the very object passed in. The type is read afterwards so that the field is really used and
    // not just compared by address.
    EXPECT_EQ(w->SetField(w->GetField()), PDF_OK);
    EXPECT_EQ(w->GetField(), pField);
    EXPECT_EQ(w->GetField()->GetType(), PDF_FIELD_TEXT);
    // Setting the same field still marks the widget as modified; there is no shortcut for an
    // unchanged pointer.
    EXPECT_TRUE(w->IsModified());
    // This gives up the last reference, so pField must not be used from here on.
    EXPECT_EQ(w->SetField(nullptr), PDF_OK);
    EXPECT_EQ(w->GetField(), nullptr);
}

// A document without a form gets one hidden signature field, written with the form and the
// page's widget; without the permission nothing is made.
TEST(WidgetAnnotationTest, AddInvisibleFieldMakesAHiddenField)
{
    SWidgetFile file(WidgetPdf("", {}, "[]"), "widgetinvisible");
    ASSERT_EQ(file.status, PDF_OK);
    CPdfForm* pForm = file.Form();
    ASSERT_NE(pForm, nullptr);
    CPdfFormField* pField = nullptr;
    CPdfWidgetAnnotation* pWidget = nullptr;
    ASSERT_EQ(pForm->AddInvisibleField(file.pages[0].get(), PDF_FIELD_SIGNATURE, &pField, &pWidget), PDF_OK);
    ASSERT_TRUE(pField && pWidget);
    EXPECT_EQ(pField->GetType(), PDF_FIELD_SIGNATURE);
    CPdfByteVector fullName;
    ASSERT_EQ(pField->GetFullName().ToUtf8(fullName), PDF_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fullName.Data()), fullName.Size()), "Signature1");
    // 131 is 128 + 2 + 1, in the PDF annotation flags locked, hidden and invisible. The print
    // flag, 4, is not set.
    EXPECT_EQ(pWidget->GetFlags(), 131);
    EXPECT_EQ(pWidget->GetField(), pField);
    // The link is checked from every side: widget to field, field to widget id, form lookup by
    // widget id, and the page's own list. A new field that is missing from one of them would work
    // for some callers only.
    EXPECT_TRUE(pField->HasWidget(pWidget->GetObjectNumber(), pWidget->GetGeneration()));
    EXPECT_EQ(pForm->GetFieldByWidget(pWidget->GetObjectNumber(), pWidget->GetGeneration()), pField);
    EXPECT_EQ(pForm->GetSigFlags(), 1);
    EXPECT_EQ(file.pages[0]->FindAnnotation(pWidget->GetObjectNumber(), pWidget->GetGeneration()), pWidget);
    // The form and the page are each serialized into the document before the save, because the new
    // field belongs to the one and the new widget to the other. The sync comes before the page is
    // serialized so that what it changes is written too.
    ASSERT_EQ(pForm->Serialize(), PDF_OK);
    ASSERT_EQ(file.pages[0]->SyncWidgets(true), PDF_OK);
    ASSERT_EQ(file.pages[0]->Serialize(), PDF_OK);
    const std::string out = TempPath("widgetinvisible-out.pdf");
    ASSERT_EQ(file.session.SaveTo(out), PDF_OK);
    // Only the outside check depends on the tools; reading the file back below is done in any
    // case.
    if (ToolsAvailable()) {
        std::string report;
        EXPECT_EQ(QpdfCheck(out, "", &report), 0) << report;
    }
    STestDocument saved = OpenPdfPath(out);
    ASSERT_EQ(saved.status, PDF_OK);
    // The form is loaded explicitly because it is examined before any page of the saved document
    // has been opened.
    ASSERT_EQ(saved.document->LoadForm(), PDF_OK);
    CPdfForm* pSaved = saved.document->GetForm();
    ASSERT_EQ(pSaved->GetChildCount(), 1u);
    EXPECT_EQ(pSaved->GetSigFlags(), 1);
    CPdfFormField* pSavedField = pSaved->GetChild(0);
    EXPECT_EQ(pSavedField->GetType(), PDF_FIELD_SIGNATURE);
    EXPECT_EQ(pSavedField->GetWidgetCount(), 1u);
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(saved.document.get(), 0), PDF_OK);
    ASSERT_EQ(page->GetAnnotationCount(), 1u);
    CPdfAnnotation* pSavedWidget = page->GetAnnotation(0);
    ASSERT_EQ(pSavedWidget->GetType(), PDF_ANNOT_WIDGET);
    EXPECT_EQ(pSavedWidget->GetFlags(), 131);
    EXPECT_EQ(static_cast<CPdfWidgetAnnotation*>(pSavedWidget)->GetField(), pSavedField);
    page.reset();
    remove(out.c_str());

    // A document that cannot keep edits permits no new field.
    SWidgetFile readOnly(WidgetPdf("", {}, "[]"), "widgetinvisibleno", false);
    ASSERT_EQ(readOnly.status, PDF_OK);
    // The pointer still holds the field from the first document when the loop starts, so the null
    // check proves that a refused call clears its output instead of leaving the old value there.
    // The page must not keep a half-made widget either.
    for (int nType : {PDF_FIELD_SIGNATURE, PDF_FIELD_TEXT}) {
        EXPECT_EQ(readOnly.Form()->AddInvisibleField(readOnly.pages[0].get(), nType, &pField, &pWidget),
                  PDF_ERR_ACCESS_DENIED);
        EXPECT_EQ(pField, nullptr);
    }
    EXPECT_EQ(readOnly.pages[0]->GetAnnotationCount(), 0u);
}

// Every widget of the corpus forms binds to the field qpdf lists it under, and names the
// on-state of its /AP /N.
TEST(WidgetAnnotationTest, CorpusWidgetsBindToTheirFields)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "/usr/bin/python3");
    for (const char* relative : {"010-pdflatex-forms/pdflatex-forms.pdf", "012-libreoffice-form/libreoffice-form.pdf"}) {
        SCOPED_TRACE(relative);
        const std::string path = CorpusPath(relative);
        int nExit = -1;
        // "widget|full name|on-state" for every widget qpdf lists.
        const std::string listing = RunCommand(
            "qpdf --json=2 --json-key=acroform --json-key=qpdf '" + path +
                "' | /usr/bin/python3 -c 'import json,sys\n"
                "d=json.load(sys.stdin)\n"
                "objs=d[\"qpdf\"][1]\n"
                "for f in d[\"acroform\"][\"fields\"]:\n"
                "  w=f[\"annotation\"][\"object\"]\n"
                "  ap=objs.get(\"obj:\"+w,{}).get(\"value\",{}).get(\"/AP\",{})\n"
                "  n=ap.get(\"/N\",{})\n"
                "  ks=[k[1:] for k in sorted(n) if k!=\"/Off\" and n[k]!={}] if isinstance(n,dict) else []\n"
                "  print(w.split()[0]+\"|\"+f[\"fullname\"]+\"|\"+(ks[0] if ks else \"Yes\"))'",
            &nExit);
        ASSERT_EQ(nExit, 0) << listing;
        STestDocument d = OpenPdfPath(path);
        ASSERT_EQ(d.status, PDF_OK);
        std::map<int, std::string> ours;
        PagePtr page(new CPdfPage());
        ASSERT_EQ(page->Open(d.document.get(), 0), PDF_OK);
        // Only the first page is read, so the counts at the end agree only for files that have all
        // their widgets there.
        for (unsigned i = 0; i < page->GetAnnotationCount(); ++i) {
            CPdfAnnotation* p = page->GetAnnotation(i);
            if (p->GetType() != PDF_ANNOT_WIDGET)
                continue;
            CPdfWidgetAnnotation* w = static_cast<CPdfWidgetAnnotation*>(p);
            ASSERT_NE(w->GetField(), nullptr) << p->GetObjectNumber();
            CPdfByteVector name;
            w->GetField()->GetFullName().ToUtf8(name);
            ours[p->GetObjectNumber()] = std::to_string(p->GetObjectNumber()) + "|" +
                                         std::string(reinterpret_cast<const char*>(name.Data()), name.Size()) + "|" +
                                         w->GetOnStateName();
        }
        std::istringstream lines(listing);
        std::string line;
        unsigned nListed = 0;
        while (std::getline(lines, line)) {
            ++nListed;
            // The conversion stops at the first bar, which gives the object number that opens the
            // line. A widget that was not found on the page yields an empty string and fails the
            // comparison.
            EXPECT_EQ(ours[std::stoi(line)], line);
        }
        // Guards against a listing that is empty or nearly so, with which the loop above would
        // pass without checking much. The size comparison then catches widgets that the page has
        // but qpdf does not list.
        EXPECT_GT(nListed, 2u);
        EXPECT_EQ(ours.size(), nListed);
    }
}

/*
 * Checks how the form engine loads, looks up, changes and writes interactive form fields. Small
 * PDFs are built in memory from object strings, then read in three ways: opened through the engine
 * classes, listed by vellum-tool, or opened in an edit session when undo or saving matters. Saved
 * and corpus files are also read by qpdf, and both readings are reduced to the same text records
 * so that they can be compared as sets. Object numbers follow from the position in the list given
 * to FormPdf, and the expected ids in the tests depend on that.
 */
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "annotations/PdfAction.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The catalog is object 1 and the page tree object 2, so the first object a test supplies is
// number 3. A test whose top-level fields differ from that one passes its own catalog.
const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>";
// No page is needed, because these fields reach their widgets through /Kids and not through a
// page's /Annots.
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

std::string Utf8(const CPdfStringT<unsigned short>& text)
{
    // The string is built from the pointer and the size, so it does not depend on a terminating
    // zero.
    CPdfByteVector bytes;
    text.ToUtf8(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// Turns each byte into one 16-bit unit in the caller's buffer and returns that same buffer. A
// second call with the same buffer replaces the text of the first, so a result must be used before
// the next call.
CPdfStringBuffer& Units(const std::string& ascii, CPdfStringBuffer& out)
{
    // Callers reuse one buffer for several names; without this the new text would be appended to
    // the last one.
    out.Empty();
    for (char c : ascii)
        out.AppendChar(static_cast<unsigned short>(static_cast<unsigned char>(c)));
    // The cast to unsigned char above keeps a byte of 0x80 or more from being sign-extended into a
    // unit such as 0xFF80.
    return out;
}

// A document of the catalog, the page tree and the given objects from number 3 on.
std::string FormPdf(const std::vector<std::string>& fields, const std::string& catalog = kCatalog)
{
    // This order fixes the numbering: fields[0] becomes object 3, fields[1] object 4 and so on,
    // which the /Kids and /Parent references in the tests rely on.
    std::vector<std::string> objects = {catalog, kPages};
    objects.insert(objects.end(), fields.begin(), fields.end());
    return BuildPdf(objects);
}

// vellum-tool fields over the bytes.
SToolRun Fields(const std::string& bytes)
{
    return RunVellumTool("fields " + QuoteArgument(WriteTempFile("fields.pdf", bytes)));
}

// Gives null both when the document did not open and when its form did not load, so callers check
// one pointer. The form is not retained here and must not be used after d is gone.
CPdfForm* LoadedForm(STestDocument& d)
{
    if (d.status != PDF_OK || d.document->LoadForm() != PDF_OK)
        return nullptr;
    return d.document->GetForm();
}

}  // namespace

// The tree as the tool lists it: inheritance, names, values of every kind and widget ids.
TEST(FormTest, FieldTreesListAsTheirDictionariesSay)
{
    // An expected line has five tab-separated columns: full name, type, flags, value and widget
    // ids joined by commas. "-" stands for no value or no widget, while a text field without a
    // usable text lists an empty value. In the first case the kid k has neither /FT nor /Ff, so it
    // lists Tx and 4096 from p, but its value column is empty. A kid without a name ends its full
    // name in a dot, as in "a.".
    struct SCase {
        const char* what;
        std::vector<std::string> objects;
        const char* expected;
    } cases[] = {
        {"type, flags and default inherited; a text kid does not take the parent's value",
         {"<< /T (p) /FT /Tx /Ff 4096 /V (parent) /Kids [4 0 R] >>", "<< /T (k) /Parent 3 0 R /Subtype /Widget >>"},
         "p.k\tTx\t4096\t\t4 0\n"},
        {"a button kid takes the parent's value",
         {"<< /T (b) /FT /Btn /V /On /Kids [4 0 R] >>", "<< /T (c) /Parent 3 0 R /Subtype /Widget >>"},
         "b.c\tBtn\t0\t/On\t4 0\n"},
        {"a radio group: widgets only, the field stays terminal",
         {"<< /T (r) /FT /Btn /Ff 49152 /V /a /Kids [4 0 R 5 0 R] >>", "<< /Subtype /Widget /Parent 3 0 R >>",
          "<< /Subtype /Widget /Parent 3 0 R >>"},
         "r\tBtn\t49152\t/a\t4 0,5 0\n"},
        {"a kid without a name, and a group without /FT",
         {"<< /T (a) /Kids [4 0 R 5 0 R] >>", "<< /Ff 1 /FT /Tx /V (x\ty\\\\) /Subtype /Widget >>",
          "<< /T (b) /FT /Ch /Opt [(Red) [(g) (Green)]] /V (Green) >>"},
         "a.\tTx\t1\tx\\ty\\\\\t4 0\na.b\tCh\t0\tg\t-\n"},
        {"unknown /FT, wrong value types",
         {"<< /T (x) /FT /Bogus /Kids [4 0 R 5 0 R 6 0 R] >>", "<< /T (t) /FT /Tx /V /Name >>",
          "<< /T (u) /FT /Btn /V (string) >>", "<< /T (v) /FT /Ch /Ff 2097152 /Opt [(A) (B)] /V [(B) (Nope) (A)] >>"},
         "x.t\tTx\t0\t\t-\nx.u\tBtn\t0\t-\t-\nx.v\tCh\t2097152\t[B|A]\t-\n"},
        {"an editable combo box keeps text that is no option; a password is not written",
         {"<< /T (c) /FT /Ch /Ff 393216 /Opt [(A)] /V (Blue) /Kids [4 0 R] >>",
          "<< /T (p) /FT /Tx /Ff 8192 /V (secret) >>"},
         "c.p\tTx\t8192\t-\t-\n"},
        {"a missing kid is skipped, a null kid too",
         {"<< /T (m) /FT /Tx /V (v) /Kids [99 0 R null 4 0 R] >>", "<< /Subtype /Widget >>"},
         "m\tTx\t0\tv\t4 0\n"},
    };
    // A group that has field kids is not listed itself, so the last line of a case may start with
    // the second or third object.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SToolRun run = Fields(FormPdf(c.objects));
        // The tool's error text is attached, since the exit code alone does not tell which object
        // was refused.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }
}

// Malformed trees end the form's load with -999 at once; the document still opens and keeps
// the fields loaded before the fault.
TEST(FormTest, HostileTreesFailWithoutEndlessWork)
{
    // Objects 3 to 100002 each list the next object as their kid, and the leaf pushed last is
    // object 100003. No reference dangles, so the depth of the tree is the one thing that can end
    // the load.
    std::vector<std::string> chain;
    for (int n = 3; n < 100003; ++n)
        chain.push_back("<< /T (n) /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    chain.push_back("<< /T (leaf) /FT /Tx >>");
    // Each case is a fault of its own: depth, a cycle, a kid or field listed twice, an entry of
    // the wrong type, or an /AcroForm that is no dictionary. The catalog is part of the case
    // because some faults sit in /Fields.
    struct SCase {
        const char* what;
        std::vector<std::string> objects;
        std::string catalog;
    } cases[] = {
        {"a chain of 10^5 levels", chain, kCatalog},
        {"a kid that lists its parent", {"<< /T (a) /Kids [4 0 R] >>", "<< /T (b) /Kids [3 0 R] >>"}, kCatalog},
        {"a kid listed twice", {"<< /T (a) /Kids [4 0 R 4 0 R] >>", "<< /T (b) /FT /Tx >>"}, kCatalog},
        {"a field listed twice in /Fields", {"<< /T (a) /FT /Tx >>"},
         "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 3 0 R] >> >>"},
        {"a number among /Fields", {"<< /T (a) /FT /Tx >>"},
         "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 7] >> >>"},
        {"a kid that is neither field nor widget", {"<< /T (a) /Kids [4 0 R] >>", "<< /Foo 1 >>"}, kCatalog},
        {"a malformed /AcroForm", {"<< /T (a) >>"}, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 >>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTestResourceManager resources;
        STestDocument d = OpenPdfBytes(FormPdf(c.objects, c.catalog), &resources);
        // A bad form must not keep the document from opening, so the status is still PDF_OK here
        // and the fault shows only in the form.
        ASSERT_EQ(d.status, PDF_OK);
        CPdfForm* pForm = d.document->GetForm();
        ASSERT_NE(pForm, nullptr);
        // Reload reads the tree again and reports the fault as its result, which opening the
        // document does not.
        EXPECT_EQ(pForm->Reload(), PDF_ERR_INVALID);
        // None of these catalogs names more than one distinct object in /Fields, so a second child
        // would mean that a repeated or invalid entry was taken as a field.
        EXPECT_LE(pForm->GetChildCount(), 1u);
    }
    // What loaded before the fault stays, and a form without a dictionary writes nothing.
    CTestResourceManager resources;
    // Two sound fields come before the number 7, so exactly two must remain after the load stops
    // at it.
    STestDocument d = OpenPdfBytes(FormPdf({"<< /T (a) /FT /Tx >>", "<< /T (b) /FT /Tx >>"},
                                           "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 4 0 R 7] >> >>"),
                                   &resources);
    ASSERT_EQ(d.status, PDF_OK);
    // The test calls neither LoadForm nor Reload here: the fields read before the fault are there
    // as soon as the form is fetched.
    CPdfForm* pForm = d.document->GetForm();
    EXPECT_EQ(pForm->GetChildCount(), 2u);
    STestDocument broken = OpenPdfBytes(FormPdf({"<< /T (a) >>"}, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 >>"),
                                        &resources);
    ASSERT_EQ(broken.status, PDF_OK);
    // The flag is changed first so that Serialize has something to write; the error then shows
    // that the change is refused and not silently dropped.
    broken.document->GetForm()->SetSigFlags(1, true);
    EXPECT_EQ(broken.document->GetForm()->Serialize(), PDF_ERR_INVALID);
}

// Look-ups by full name, id and widget; /CO with entries that name no field.
TEST(FormTest, LookUpsAndCalculationOrder)
{
    CTestResourceManager resources;
    // Object 3 is the group a, 4 its kid b, 5 a kid without a name, and 6 the widget of b. /CO has
    // four entries, of which the second is null and the third names an object that does not exist.
    STestDocument d = OpenPdfBytes(
        FormPdf({"<< /T (a) /Kids [4 0 R 5 0 R] >>", "<< /T (b) /FT /Tx /Kids [6 0 R] >>", "<< /FT /Tx /Ff 2 >>",
                 "<< /Subtype /Widget >>"},
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /CO [4 0 R null 99 0 R 5 0 R] "
                "/DA (/Helv 0 Tf) /SigFlags 3 >> >>"),
        &resources);
    CPdfForm* pForm = LoadedForm(d);
    ASSERT_NE(pForm, nullptr);
    CPdfStringBuffer name;
    CPdfFormField* pB = pForm->GetFieldByFullName(Units("a.b", name));
    // The kid without /T is found by the parent's name and the dot, with nothing after it.
    CPdfFormField* pUnnamed = pForm->GetFieldByFullName(Units("a.", name));
    ASSERT_NE(pB, nullptr);
    ASSERT_NE(pUnnamed, nullptr);
    EXPECT_EQ(pB->GetId().nNumber, 4);
    EXPECT_EQ(pUnnamed->GetId().nNumber, 5);
    // A partial name is not enough: b is found as "a.b" but not as "b", and a name no field has
    // gives null instead of the nearest parent.
    EXPECT_EQ(pForm->GetFieldByFullName(Units("a.c", name)), nullptr);
    EXPECT_EQ(pForm->GetFieldByFullName(Units("b", name)), nullptr);
    EXPECT_EQ(pForm->GetFieldById(5, 0), pUnnamed);
    // Widget 6 leads to the field that lists it. Object 3 is a field and no widget, so the same
    // look-up gives null for it.
    EXPECT_EQ(pForm->GetFieldByWidget(6, 0), pB);
    EXPECT_EQ(pForm->GetFieldByWidget(3, 0), nullptr);
    EXPECT_EQ(pUnnamed->GetFlags(), 2u);
    // Field kids make a non-terminal. The single kid of b is a widget, so b is still a terminal
    // field.
    EXPECT_FALSE(pForm->GetChild(0)->IsTerminal());
    EXPECT_TRUE(pB->IsTerminal());
    // Entries that name no field keep their place as null, so an index here is the index in /CO.
    // Callers must check each entry before they use it.
    ASSERT_EQ(pForm->GetCalculationOrderCount(), 4u);
    EXPECT_EQ(pForm->GetCalculationOrder(0), pB);
    EXPECT_EQ(pForm->GetCalculationOrder(1), nullptr);
    EXPECT_EQ(pForm->GetCalculationOrder(2), nullptr);
    EXPECT_EQ(pForm->GetCalculationOrder(3), pUnnamed);
    ASSERT_NE(pForm->GetDefaultAppearance(), nullptr);
    EXPECT_STREQ(pForm->GetDefaultAppearance()->CStr(), "/Helv 0 Tf");
    EXPECT_EQ(pForm->GetSigFlags(), 3);
    // The file is neither encrypted nor signed, so no permission bit is taken away and no field is
    // locked.
    EXPECT_EQ(pForm->GetPermissions(), ~0ull);
    EXPECT_FALSE(d.document->IsFieldLocked(Units("a.b", name)));
    // Clearing a bit that is clear changes nothing.
    pForm->SetSigFlags(4, false);
    // /SigFlags is 3, binary 011, so the bit of value 4 is already clear.
    EXPECT_FALSE(pForm->IsModified());
    // Clearing bit 1 turns 3 into 2, a real change, so the form now counts as modified.
    pForm->SetSigFlags(1, false);
    EXPECT_TRUE(pForm->IsModified());
}

// A new name takes the lowest free number after the prefix.
TEST(FormTest, DefaultNamesTakeTheLowestFreeNumber)
{
    // The digits after the prefix count as far as they go: "Text2x" takes 2 and "Text007" takes 7.
    // So the second case gives Text3, with 1, 2 and 4 taken, and the fourth gives Text8. "Text"
    // and "Textual" have no digits and take nothing, and numbers too large for an int do not
    // disturb the search for the lowest free one.
    struct SCase {
        std::vector<const char*> names;
        const char* expected;
    } cases[] = {
        {{}, "Text1"},
        {{"Text1", "Text2x", "Text4"}, "Text3"},
        {{"Text0", "Text", "Textual"}, "Text1"},
        {{"Text007", "Text1", "Text2", "Text3", "Text4", "Text5", "Text6"}, "Text8"},
        {{"Text1", "Text99999999999999999999", "Text2147483648"}, "Text2"},
        {{"text1", "Text1"}, "Text2"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> fields;
        std::string refs;
        // The names are put on kids of one group, so their full names start with "Group." while
        // the search goes by the last part alone.
        for (size_t i = 0; i < c.names.size(); ++i) {
            // Every other field sits under a group, which the search descends into.
            fields.push_back(std::string("<< /T (") + c.names[i] + ") /FT /Tx >>");
            // The group is inserted in front afterwards and becomes object 3, so the field at
            // index i ends up as object i + 4.
            refs += std::to_string(i + 4) + " 0 R ";
        }
        // For the case without names /Kids is empty, and the search has to cope with a form that
        // has no text field.
        fields.insert(fields.begin(), "<< /T (Group) /Kids [" + refs + "] >>");
        CTestResourceManager resources;
        STestDocument d = OpenPdfBytes(FormPdf(fields), &resources);
        CPdfForm* pForm = LoadedForm(d);
        ASSERT_NE(pForm, nullptr);
        CPdfStringBuffer name;
        ASSERT_EQ(pForm->GetDefaultFieldName(PDF_FIELD_TEXT, &name), PDF_OK);
        EXPECT_EQ(Utf8(name), c.expected);
    }
}

// Field values by kind: the setters and their limits.
TEST(FormTest, ValueSettersKeepTheirLimits)
{
    CTestResourceManager resources;
    // Objects 3 to 6 are the top-level children 0 to 3. Of the two choice fields only c has /Ff
    // 2097152, and it is the one that keeps several selections.
    STestDocument d = OpenPdfBytes(
        FormPdf({"<< /T (t) /FT /Tx /MaxLen 5 /DV (Default) >>", "<< /T (c) /FT /Ch /Ff 2097152 /Opt [(A) (B) (C)] >>",
                 "<< /T (b) /FT /Btn /V /Yes >>", "<< /T (s) /FT /Ch /Opt [(A) (B) (C)] >>"},
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 4 0 R 5 0 R 6 0 R] >> >>"),
        &resources);
    CPdfForm* pForm = LoadedForm(d);
    ASSERT_NE(pForm, nullptr);
    // The downcasts rely on /FT having decided the class of each child; change the order of
    // /Fields and they point at the wrong type.
    CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(pForm->GetChild(0));
    CPdfChoiceField* pList = static_cast<CPdfChoiceField*>(pForm->GetChild(1));
    CPdfButtonField* pButton = static_cast<CPdfButtonField*>(pForm->GetChild(2));
    CPdfChoiceField* pSingle = static_cast<CPdfChoiceField*>(pForm->GetChild(3));
    ASSERT_EQ(pText->GetType(), PDF_FIELD_TEXT);

    // Five units, but the fifth would split a surrogate pair.
    const unsigned short pair[] = {'a', 'b', 'c', 'd', 0xD83D, 0xDE00, 'e'};
    // Cutting the seven units at /MaxLen 5 would keep 0xD83D without 0xDE00, so the cut moves back
    // to four units.
    ASSERT_EQ(pText->SetValue(CPdfStringT<unsigned short>(pair, 7)), PDF_OK);
    EXPECT_EQ(pText->GetValue().Length(), 4u);
    const unsigned short plain[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_EQ(pText->SetValue(CPdfStringT<unsigned short>(plain, 6)), PDF_OK);
    // With no pair at the limit, all five allowed units stay and only "f" is dropped.
    EXPECT_EQ(pText->GetValue().Length(), 5u);
    // The formatted value is set just so that Reset has one to remove: it must return to /DV and
    // also forget the text shown for the old value.
    ASSERT_EQ(pText->SetFormattedValue(CPdfStringT<unsigned short>(plain, 2)), PDF_OK);
    ASSERT_EQ(pText->Reset(), PDF_OK);
    EXPECT_EQ(Utf8(pText->GetValue()), "Default");
    EXPECT_EQ(pText->GetFormattedValue(), nullptr);

    // Toggling 2, 0 and 2 again gives {2}, then {0, 2}, then {0}: a second toggle takes the option
    // out and leaves the others.
    EXPECT_EQ(pList->ToggleValue(2), PDF_OK);
    EXPECT_EQ(pList->ToggleValue(0), PDF_OK);
    EXPECT_EQ(pList->ToggleValue(2), PDF_OK);
    ASSERT_EQ(pList->GetSelectionCount(), 1u);
    EXPECT_EQ(pList->GetSelection(0), 0);
    // An index outside the selection gives -1 and not an error, so callers can tell it from option
    // 0.
    EXPECT_EQ(pList->GetSelection(1), -1);
    EXPECT_EQ(pList->GetSelection(-1), -1);
    // There are three options, so index 3 is just past the end and -1 just before the start; both
    // give null texts.
    EXPECT_EQ(pList->GetOptionText(3), nullptr);
    EXPECT_EQ(pList->GetOptionExportValue(-1), nullptr);
    // An option index outside the list is refused, unlike the getters, which answer with null or
    // -1.
    EXPECT_EQ(pList->ToggleValue(3), PDF_ERR_WRONG_TYPE);
    // The indices are passed in descending order to a field without the multi-select flag; option
    // 0 comes out first even so.
    const int both[] = {2, 0};
    EXPECT_EQ(pSingle->SelectMultipleValues(both, 2), PDF_OK);
    EXPECT_EQ(pSingle->GetSelection(0), 0);
    // The call reports an error and still leaves nothing selected, so a caller cannot count on the
    // old selection after a failure.
    EXPECT_EQ(pSingle->SelectValue(-1), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(pSingle->GetSelectionCount(), 0u);

    // The value given back to its own setter is copied before the old one goes.
    ASSERT_EQ(pButton->SetValue(pButton->GetValue(), true), PDF_OK);
    // GetValue hands out the field's own string, so the setter's argument and the value it
    // replaces are the same memory here.
    EXPECT_STREQ(pButton->GetValue(), "Yes");
    ASSERT_EQ(pButton->Reset(), PDF_OK);
    // The button has no /DV, so Reset has nothing to return to and falls back to "Off".
    EXPECT_STREQ(pButton->GetValue(), "Off");
}

// /AA: the triggers' actions, and a bad one fails the load after those before it were made.
TEST(FormTest, TriggersLoadFromTheAdditionalActions)
{
    CTestResourceManager resources;
    // /V and /F hold sound JavaScript actions; /K has an unknown action type and is the fault.
    STestDocument d = OpenPdfBytes(
        FormPdf({"<< /T (t) /FT /Tx /AA << /V << /S /JavaScript /JS (1) >> /F << /S /JavaScript /JS (2) >> "
                 "/K << /S /Bogus >> >> >>"}),
        &resources);
    ASSERT_EQ(d.status, PDF_OK);
    CPdfForm* pForm = d.document->GetForm();
    // The code is not pinned to one value, only to a failure.
    EXPECT_NE(pForm->Reload(), PDF_OK);
    // One action is given by reference and one inline; both ways must load.
    STestDocument good = OpenPdfBytes(
        FormPdf({"<< /T (t) /FT /Tx /AA << /C 4 0 R /K << /S /JavaScript /JS (k) >> >> >>",
                 "<< /S /JavaScript /JS (c) >>"}),
        &resources);
    CPdfForm* pGood = LoadedForm(good);
    ASSERT_NE(pGood, nullptr);
    CPdfFormField* pField = pGood->GetChild(0);
    ASSERT_NE(pField, nullptr);
    ASSERT_NE(pField->GetAction(PDF_TRIGGER_CALCULATE), nullptr);
    EXPECT_EQ(pField->GetAction(PDF_TRIGGER_CALCULATE)->GetType(), PDF_ACTION_JAVASCRIPT);
    EXPECT_NE(pField->GetAction(PDF_TRIGGER_KEYSTROKE), nullptr);
    // A trigger that /AA does not name gives null and not an empty action.
    EXPECT_EQ(pField->GetAction(PDF_TRIGGER_VALIDATE), nullptr);
}

// Fields held past the document's end answer -999 instead of reaching a closed document.
TEST(FormTest, FieldsOutliveTheirDocument)
{
    // Declared outside the inner block so that the resource manager outlives the document and the
    // field that is still held.
    CTestResourceManager resources;
    CPdfFormField* pField = nullptr;
    {
        STestDocument d = OpenPdfBytes(FormPdf({"<< /T (t) /FT /Tx /DV (x) >>"}), &resources);
        CPdfForm* pForm = LoadedForm(d);
        ASSERT_NE(pForm, nullptr);
        pField = pForm->GetChild(0);
        // The document's own hold on the field goes at the end of the block; without this
        // reference the pointer would dangle below. The Release at the end of the test balances
        // it.
        pField->Retain();
    }
    // The link back to the document is cleared, and the calls that follow must check for that
    // null.
    EXPECT_EQ(pField->GetDocument(), nullptr);
    EXPECT_EQ(pField->Reload(), PDF_ERR_INVALID);
    EXPECT_EQ(pField->Reset(), PDF_ERR_INVALID);
    // The result is left open here; the call just has to return without touching the closed
    // document.
    static_cast<CPdfTextFormField*>(pField)->SetValue(CPdfStringT<unsigned short>());
    EXPECT_EQ(pField->Serialize(), PDF_ERR_INVALID);
    EXPECT_FALSE(pField->IsLocked());
    pField->Release();
}

// Set, serialize, undo and redo in one session: the same field objects, the values of each state.
TEST(FormTest, UndoAndRedoReloadTheSameFields)
{
    // The form starts as a dictionary inside the catalog, which is what makes its first write a
    // special case below.
    CTestEditSession session(FormPdf({"<< /T (t) /FT /Tx /V (old) >>"},
                                     "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>"),
                             "form-undo");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfForm* pForm = session.Document()->GetForm();
    ASSERT_NE(pForm, nullptr);
    CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(pForm->GetChild(0));
    CPdfStringBuffer value;
    ASSERT_EQ(pText->SetValue(Units("new", value)), PDF_OK);
    // The field is written on its own; the form's Serialize below follows with the flags and the
    // move out of the catalog.
    ASSERT_EQ(pText->Serialize(), PDF_OK);
    // A form stored in the catalog becomes an object of its own on its first write.
    pForm->SetSigFlags(1, true);
    ASSERT_EQ(pForm->Serialize(), PDF_OK);
    // A form still inside the catalog has number 0, so a nonzero number shows that it has moved to
    // an object of its own.
    EXPECT_NE(pForm->GetId().nNumber, 0);
    int nNumber = 0, nGeneration = 0;
    // The catalog must follow the move: its /AcroForm is now a reference to the form's new object.
    EXPECT_EQ(session.Document()->GetCatalog()->GetDictionary()->GetReference("AcroForm", &nNumber, &nGeneration),
              PDF_OK);
    EXPECT_EQ(nNumber, pForm->GetId().nNumber);
    // Both writes are closed as one state, so a single Undo takes back the field's value and the
    // form's flags together.
    ASSERT_EQ(session.Update()->PushState(), PDF_OK);
    ASSERT_EQ(session.Update()->Undo(), PDF_OK);
    // Undo reloads the existing field objects and does not replace them, so pointers held by a
    // caller stay good over undo and redo.
    EXPECT_EQ(pForm->GetChild(0), pText);
    EXPECT_EQ(Utf8(pText->GetValue()), "old");
    EXPECT_EQ(pForm->GetSigFlags(), 0);
    ASSERT_EQ(session.Update()->Redo(), PDF_OK);
    EXPECT_EQ(pForm->GetChild(0), pText);
    EXPECT_EQ(Utf8(pText->GetValue()), "new");
    EXPECT_EQ(pForm->GetSigFlags(), 1);
    // Placed after the engine's own checks, so undo and redo are tested even on a machine without
    // qpdf.
    if (!MissingTools({"qpdf"}).empty())
        GTEST_SKIP() << "not installed: qpdf";
    std::string saved = TempPath("form-undo-saved.pdf");
    ASSERT_EQ(session.SaveTo(saved), PDF_OK);
    EXPECT_EQ(QpdfCheck(saved), 0);
    // Object 1 is the catalog, as FormPdf numbers it, and must name the same form object in the
    // saved file.
    std::string catalog = RunCommand("qpdf --show-object=1 " + QuoteArgument(saved));
    EXPECT_NE(catalog.find("/AcroForm " + std::to_string(nNumber) + " 0 R"), std::string::npos) << catalog;
}

// A new field: a reserved number, a default name, and what its first write puts in the file.
TEST(FormTest, NewFieldsAreWrittenWithTheirName)
{
    CTestEditSession session(FormPdf({"<< /T (Text1) /FT /Tx >>"}), "form-new");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfForm* pForm = session.Document()->GetForm();
    CPdfFormField* pField = nullptr;
    // The caller gets a reference of its own and must release it, whether or not the field is
    // added to the form.
    ASSERT_EQ(CPdfFormField::CreateNew(session.Document(), nullptr, PDF_FIELD_TEXT, &pField), PDF_OK);
    EXPECT_EQ(Utf8(pField->GetName()), "Text2");
    EXPECT_TRUE(pField->IsModified());
    // The document has no object 40: the field records the id alone, and it must come back both in
    // the widget look-up and in /Kids.
    ASSERT_EQ(pField->AddWidget(40, 0), PDF_OK);
    ASSERT_EQ(pForm->AddField(pField), PDF_OK);
    // The number is read before the release, and it is already the one under which the field will
    // be written.
    int nNumber = pField->GetId().nNumber;
    pField->Release();
    pForm->SetSigFlags(1, true);
    // One call on the form also writes the new field, whose own Serialize is not called here.
    ASSERT_EQ(pForm->Serialize(), PDF_OK);
    EXPECT_EQ(pForm->GetFieldByWidget(40, 0), pForm->GetChild(1));
    CPdfIndirectObject object(session.Document());
    ASSERT_EQ(session.Document()->LoadObject(nNumber, 0, &object), PDF_OK);
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(object.GetObject());
    const char* pType = nullptr;
    CPdfStringBuffer name;
    EXPECT_EQ(pDictionary->GetName("FT", &pType), PDF_OK);
    EXPECT_STREQ(pType, "Tx");
    EXPECT_EQ(pDictionary->GetText("T", name), PDF_OK);
    EXPECT_EQ(Utf8(name), "Text2");
    CPdfArray* pKids = nullptr;
    ASSERT_EQ(pDictionary->GetArray("Kids", &pKids), PDF_OK);
    EXPECT_EQ(pKids->Size(), 1u);
    // No value was ever set, and the first write puts a /V entry in the dictionary all the same.
    EXPECT_NE(pDictionary->Find("V"), nullptr);
}

// A new field has its full name at once: scripts, locks and look-ups by name need it before
// the form is read again.
TEST(FormTest, NewFieldsHaveTheirFullNameAtOnce)
{
    // The tree is a (3), a.b (4), a.b.Text1 (5), a top-level field without a name (6) and its kid
    // c (7). Text1 sits deep in the tree, yet no new field may take that number, whatever its
    // parent.
    CTestEditSession session(FormPdf({"<< /T (a) /Kids [4 0 R] >>", "<< /T (b) /Kids [5 0 R] >>",
                                      "<< /T (Text1) /FT /Tx >>", "<< /Kids [7 0 R] >>", "<< /T (c) /FT /Tx >>"},
                                     "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 6 0 R] >> >>"),
                             "form-new-name");
    ASSERT_EQ(session.Open(), PDF_OK);
    CPdfForm* pForm = session.Document()->GetForm();
    ASSERT_NE(pForm, nullptr);
    CPdfStringBuffer name;
    // A null parent means top level; an empty string stands for the parent without a name.
    struct SCase {
        const char* parent;
        const char* expected;
    } cases[] = {
        {nullptr, "Text2"},
        {"a", "a.Text2"},
        {"a.b", "a.b.Text2"},
        {"", "Text2"},  // a parent without a name adds no dot
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.parent ? c.parent : "top level");
        CPdfFormField* pParent = nullptr;
        if (c.parent) {
            // The nameless parent is taken by its position, as the second entry of /Fields.
            pParent = *c.parent ? pForm->GetFieldByFullName(Units(c.parent, name)) : pForm->GetChild(1);
            ASSERT_NE(pParent, nullptr);
        }
        CPdfFormField* pField = nullptr;
        ASSERT_EQ(CPdfFormField::CreateNew(session.Document(), pParent, PDF_FIELD_TEXT, &pField), PDF_OK);
        EXPECT_EQ(Utf8(pField->GetFullName()), c.expected);
        // The field was not added to the form, so its number is free again and each case expects
        // Text2.
        pField->Release();
    }
    // Added to the form, it is found by that name.
    CPdfFormField* pField = nullptr;
    ASSERT_EQ(CPdfFormField::CreateNew(session.Document(), nullptr, PDF_FIELD_CHOICE, &pField), PDF_OK);
    ASSERT_EQ(pForm->AddField(pField), PDF_OK);
    pField->Release();
    // The form took a reference in AddField, which keeps pField good after the release above.
    EXPECT_EQ(pForm->GetFieldByFullName(pField->GetFullName()), pField);
    // The prefix follows the type, and Text1 does not count for it, so numbering starts at 1.
    EXPECT_EQ(Utf8(pField->GetFullName()), "Choice1");
}

namespace {

// One record per widget: "full name|type|flags|value|widget", from the tool's lines.
std::set<std::string> ToolRecords(const std::string& out)
{
    // A set, because the tool and qpdf need not list fields in the same order.
    std::set<std::string> records;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        std::string column;
        while (std::getline(fields, column, '\t'))
            columns.push_back(column);
        // A tab inside a value is written as an escape by the tool, so five columns are certain
        // for a sound line. A bad line becomes the only record, which makes the comparison fail
        // and shows the line.
        if (columns.size() != 5)
            return {"malformed: " + line};
        // A radio group listed with "4 0,5 0" becomes two records, matching qpdf, which lists one
        // entry per widget.
        std::istringstream widgets(columns[4]);
        std::string widget;
        while (std::getline(widgets, widget, ','))
            records.insert(columns[0] + "|" + columns[1] + "|" + columns[2] + "|" + columns[3] + "|" + widget);
    }
    return records;
}

// The same records from qpdf's form JSON. Its value is /V as stored: a choice's empty text
// selects nothing, which the engine does not write back. Bytes that qpdf does not show as text
// are PDFDocEncoding, which is Latin-1 for the letters used here.
const char kQpdfRecords[] = R"PY(
import json, sys
form = json.load(sys.stdin)["acroform"]
for f in form["fields"]:
    v = f["value"]
    if v is None or (f["fieldtype"] == "/Ch" and v == "u:"):
        v = "-"
    elif v.startswith("u:") or v.startswith("b:"):
        if v.startswith("b:"):
            b = bytes.fromhex(v[2:])
            v = "u:" + (b[2:].decode("utf-16-be") if b[:2] == b"\xfe\xff" else b.decode("latin-1"))
        v = v[2:].replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
    print("%s|%s|%d|%s|%s" % (f["fullname"], f["fieldtype"][1:], f["fieldflags"], v, f["annotation"]["object"][:-2]))
)PY";

// Runs the script above over qpdf's JSON and returns its lines as records. The script drops the
// slash of the type and the " R" of the object reference, so "/Tx" and "6 0 R" become "Tx" and "6
// 0"; a button's value keeps its slash, as in the tool's output. An empty set may mean a failure,
// so callers must look at *pExit as well.
std::set<std::string> QpdfRecords(const std::string& path, int* pExit)
{
    std::string script = WriteTempFile("acroform.py", kQpdfRecords);
    std::string json = TempPath("acroform.json");
    // The JSON goes through a file instead of a pipe so that qpdf's own exit code is seen before
    // Python runs.
    RunCommand("qpdf --json --json-key=acroform " + QuoteArgument(path) + " > " + QuoteArgument(json), pExit);
    if (*pExit != 0)
        return {};
    std::string out = RunCommand("/usr/bin/python3 " + QuoteArgument(script) + " < " + QuoteArgument(json), pExit);
    std::set<std::string> records;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        records.insert(line);
    return records;
}

}  // namespace

// Real forms: every widget's field as qpdf reads it.
TEST(FormTest, CorpusFormsMatchQpdf)
{
    // Both macros can end the test at once, so they stand before anything that needs the files or
    // the tools.
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "/usr/bin/python3");
    const char* const files[] = {"010-pdflatex-forms/pdflatex-forms.pdf", "012-libreoffice-form/libreoffice-form.pdf",
                                 "013-reportlab-overlay/reportlab-overlay.pdf"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::string path = CorpusPath(file);
        SToolRun run = RunVellumTool("fields " + QuoteArgument(path));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Started at -1 so that a run that never sets it is not taken for success.
        int nExit = -1;
        std::set<std::string> expected = QpdfRecords(path, &nExit);
        ASSERT_EQ(nExit, 0);
        // Whole sets are compared, so a field that only one side lists fails as well as a
        // differing value.
        EXPECT_EQ(ToolRecords(run.out), expected);
    }
    // 012 keeps its form in the catalog and has a radio group of two widgets; 013 has no /Fields.
    CTestResourceManager resources;
    STestDocument d = OpenPdfPath(CorpusPath("012-libreoffice-form/libreoffice-form.pdf"), &resources);
    CPdfForm* pForm = LoadedForm(d);
    ASSERT_NE(pForm, nullptr);
    // Number 0 marks a form that is stored directly in the catalog.
    EXPECT_EQ(pForm->GetId().nNumber, 0);
    CPdfStringBuffer name;
    CPdfFormField* pRadio = pForm->GetFieldByFullName(Units("female", name));
    ASSERT_NE(pRadio, nullptr);
    EXPECT_EQ(pRadio->GetWidgetCount(), 2u);
    STestDocument empty = OpenPdfPath(CorpusPath("013-reportlab-overlay/reportlab-overlay.pdf"), &resources);
    // A form without /Fields loads without error and simply has no children.
    ASSERT_NE(LoadedForm(empty), nullptr);
    EXPECT_EQ(empty.document->GetForm()->GetChildCount(), 0u);
}

// field-set, saved incrementally and in full: qpdf finds the file sound and reads the values
// the engine reads back.
TEST(FormTest, FieldSetSavesWhatQpdfReads)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "/usr/bin/python3");
    // The record is the line expected from both readers. A button is set with "Yes" and listed as
    // "/Yes", and the accented letter has to come back as the same two UTF-8 bytes it had on the
    // command line.
    struct SCase {
        const char* name;
        const char* value;
        const char* record;
    } cases[] = {
        {"Last Name", "Zo\xc3\xab", "Last Name|Tx|0|Zo\xc3\xab|6 0"},
        {"gdpr", "Yes", "gdpr|Btn|0|/Yes|11 0"},
        {"Nationality", "German", "Nationality|Ch|131072|German|14 0"},
    };
    std::string source = CorpusPath("012-libreoffice-form/libreoffice-form.pdf");
    // The suffix is appended to the command as it stands, hence the space before --full.
    for (const char* mode : {"", " --full"}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + mode);
            std::string out = TempPath("field-set.pdf");
            SToolRun set = RunVellumTool("field-set " + QuoteArgument(source) + " " + QuoteArgument(out) + " " +
                                         QuoteArgument(c.name) + " " + QuoteArgument(c.value) + mode);
            ASSERT_EQ(set.exitCode, 0) << set.err;
            EXPECT_EQ(QpdfCheck(out), 0);
            int nExit = -1;
            std::set<std::string> qpdf = QpdfRecords(out, &nExit);
            EXPECT_EQ(nExit, 0);
            // The file has other fields too, so only the changed record is looked for.
            EXPECT_EQ(qpdf.count(c.record), 1u);
            SToolRun fields = RunVellumTool("fields " + QuoteArgument(out));
            EXPECT_EQ(ToolRecords(fields.out).count(c.record), 1u) << fields.out;
        }
    }
    // A name that matches no field must end the tool with exit code 1 and one line that names the
    // error.
    SToolRun unknown = RunVellumTool("field-set " + QuoteArgument(source) + " " +
                                     QuoteArgument(TempPath("unknown.pdf")) + " Nobody x");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "vellum-tool: field: PDF_ERR_NOT_FOUND\n");
}

namespace {

// A field's /V as the engine writes it: text, [a|b] for several, - for none, ? on failure.
std::string StoredValue(const CPdfFormField* pField)
{
    // GetValueObject hands over a reference, which is released at the end; the two early returns
    // have no object to release.
    CPdfObject* pValue = nullptr;
    if (pField->GetValueObject(&pValue) != PDF_OK)
        return "?";
    // Success with a null object means that the field would write no value, which is not the same
    // as the failure marked "?".
    if (!pValue)
        return "-";
    CPdfStringBuffer text;
    std::string out;
    if (pValue->GetType() == PDF_TYPE_ARRAY) {
        CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
        for (unsigned i = 0; i < pArray->Size(); ++i) {
            text.Empty();
            pArray->GetText(i, text);
            out += (i ? "|" : "") + Utf8(text);
        }
        // The brackets keep an array with one entry, "[g]", apart from the plain text "g".
        out = "[" + out + "]";
    } else {
        // Whatever is not an array is read as a simple object, so this helper does not suit a
        // field whose value is a dictionary.
        static_cast<CPdfSimpleObject*>(pValue)->GetText(text);
        out = Utf8(text);
    }
    pValue->Release();
    return out;
}

// Joins the selected option indices with commas in the field's order, such as "1,0,0"; nothing
// selected gives an empty string.
std::string SelectionOf(const CPdfChoiceField* pField)
{
    std::string out;
    for (unsigned i = 0; i < pField->GetSelectionCount(); ++i)
        out += (i ? "," : "") + std::to_string(pField->GetSelection(static_cast<int>(i)));
    return out;
}

}  // namespace

// /V names options by export value; files written before that named them by display text and
// still load. Callers see the display texts.
TEST(FormTest, ChoiceValuesAreStoredAsExportValues)
{
    // Export values are tried before display texts: with [(a) (b)] and [(b) (c)], /V (b) is option
    // 1, shown as "c", and not option 0. In the mixed case g, Red and r give 1, 0 and 0, the
    // unknown x is dropped, and the repeated option is kept, so [g|r|r] is stored. Typed text that
    // matches no option is stored by an editable combo box, while the plain one still shows "Blue"
    // but stores nothing.
    struct SCase {
        const char* what;
        const char* field;
        const char* selection;
        const char* editable;
        const char* stored;
    } cases[] = {
        {"an export value", "/Opt [(Red) [(g) (Green)]] /V (g)", "1", "Green", "g"},
        {"a display text, as older files have it", "/Opt [(Red) [(g) (Green)]] /V (Green)", "1", "Green", "g"},
        {"an export value that is another option's text", "/Opt [[(a) (b)] [(b) (c)]] /V (b)", "1", "c", "b"},
        {"a text shown on one line", "/Opt [[(x) (one\ntwo)]] /V (one two)", "0", "one two", "x"},
        {"several, mixed and unknown", "/Ff 2097152 /Opt [[(r) (Red)] [(g) (Green)]] /V [(g) (Red) (x) (r)]",
         "1,0,0", "", "[g|r|r]"},
        {"an editable combo box showing an option", "/Ff 393216 /Opt [[(g) (Green)]] /V (g)", "0", "Green", "g"},
        {"an editable combo box with typed text", "/Ff 393216 /Opt [[(g) (Green)]] /V (Blue)", "", "Blue", "Blue"},
        {"a combo box without such an option", "/Ff 131072 /Opt [[(g) (Green)]] /V (Blue)", "", "Blue", "-"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTestResourceManager resources;
        STestDocument d = OpenPdfBytes(FormPdf({std::string("<< /T (c) /FT /Ch ") + c.field + " >>"}), &resources);
        CPdfForm* pForm = LoadedForm(d);
        ASSERT_NE(pForm, nullptr);
        CPdfChoiceField* pChoice = static_cast<CPdfChoiceField*>(pForm->GetChild(0));
        // Three views of one value are checked: the option indices, the text a user sees, and what
        // would be written to the file.
        EXPECT_EQ(SelectionOf(pChoice), c.selection);
        EXPECT_EQ(Utf8(pChoice->GetEditableValue()), c.editable);
        EXPECT_EQ(StoredValue(pChoice), c.stored);
    }
    // Selecting by index or by display text stores the export value.
    CTestResourceManager resources;
    STestDocument d = OpenPdfBytes(FormPdf({"<< /T (c) /FT /Ch /Ff 393216 /Opt [(Red) [(g) (Green)]] >>"}), &resources);
    CPdfForm* pForm = LoadedForm(d);
    ASSERT_NE(pForm, nullptr);
    CPdfChoiceField* pChoice = static_cast<CPdfChoiceField*>(pForm->GetChild(0));
    // Option 1 is the pair (g) (Green), so the index leads to the export value g.
    ASSERT_EQ(pChoice->SelectValue(1), PDF_OK);
    EXPECT_EQ(StoredValue(pChoice), "g");
    CPdfStringBuffer text;
    ASSERT_EQ(pChoice->SetEditableValue(Units("Red", text)), PDF_OK);
    // An option given as a single string has the same text for display and export, so "Red" is
    // stored as it is.
    EXPECT_EQ(StoredValue(pChoice), "Red");
    ASSERT_EQ(pChoice->SetEditableValue(Units("g", text)), PDF_OK);
    // "g" is an export value but no option's display text, so it counts as typed text and selects
    // nothing.
    EXPECT_EQ(SelectionOf(pChoice), "") << "the caller's text is a display text";
}

// field-set of a display text saves the export value, which qpdf reads as the field's value,
// and the engine reads the saved file back to the same option.
TEST(FormTest, ChoiceExportValuesAreWhatQpdfReads)
{
    SKIP_WITHOUT_TOOLS("qpdf", "/usr/bin/python3");
    // Object 4 is field and widget in one dictionary, so it is listed in /Fields and in the page's
    // /Annots, and its id appears as the widget. The starting /V is the display text Red, as older
    // files have it.
    std::string source = WriteTempFile(
        "choice-pairs.pdf",
        BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                  "<< /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 10 110 30] /T (colour) /FT /Ch /Ff 131072 "
                  "/Opt [[(r) (Red)] [(g) (Green)]] /V (Red) >>"}));
    // Both modes start from the same source, so the second does not build on the result of the
    // first.
    for (const char* mode : {"", " --full"}) {
        SCOPED_TRACE(mode);
        std::string out = TempPath("choice-pairs-set.pdf");
        SToolRun set = RunVellumTool("field-set " + QuoteArgument(source) + " " + QuoteArgument(out) + " colour Green" +
                                     mode);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(QpdfCheck(out), 0);
        int nExit = -1;
        // The form has one field with one widget, so the full set can be compared. "Green" was
        // given and "g" must be stored.
        EXPECT_EQ(QpdfRecords(out, &nExit), std::set<std::string>{"colour|Ch|131072|g|4 0"});
        EXPECT_EQ(nExit, 0);
        CTestResourceManager resources;
        STestDocument saved = OpenPdfPath(out, &resources);
        CPdfForm* pForm = LoadedForm(saved);
        ASSERT_NE(pForm, nullptr);
        CPdfChoiceField* pChoice = static_cast<CPdfChoiceField*>(pForm->GetChild(0));
        // The new document reads the export value g back as option 1 and shows its display text.
        EXPECT_EQ(SelectionOf(pChoice), "1");
        EXPECT_EQ(Utf8(pChoice->GetEditableValue()), "Green");
    }
}

// In an encrypted file a field with an inline signature is not rewritten: the writer would
// encrypt the signature's /Contents, which every reader takes as stored.
TEST(FormTest, InlineSignaturesOfEncryptedFilesAreNotRewritten)
{
    SKIP_WITHOUT_TOOLS("qpdf");
    // The signature dictionary is written directly in /V and not as an object of its own, so
    // rewriting the field would mean rewriting the signature with it.
    std::string plain = WriteTempFile(
        "inline-sig.pdf", FormPdf({"<< /T (s) /FT /Sig /V << /Type /Sig /ByteRange [0 1 2 3] /Contents <0a0b> >> >>"}));
    std::string encrypted = QpdfVariant(plain, "--encrypt user owner 256 --");
    // An empty path means that qpdf could not make the encrypted copy, and opening it would then
    // fail for the wrong reason.
    ASSERT_FALSE(encrypted.empty());
    CTestEditSession session(STestEditFile(encrypted, "user"));
    ASSERT_EQ(session.Status(), PDF_OK);
    CPdfForm* pForm = session.Document()->GetForm();
    ASSERT_NE(pForm, nullptr);
    ASSERT_EQ(pForm->GetChildCount(), 1u);
    CPdfFormField* pField = pForm->GetChild(0);
    EXPECT_EQ(pField->GetType(), PDF_FIELD_SIGNATURE);
    CPdfStringBuffer name;
    // The rename succeeds in memory; the refusal comes only when the field is to be written.
    ASSERT_EQ(pField->SetName(Units("renamed", name)), PDF_OK);
    EXPECT_EQ(pField->Serialize(), PDF_ERR_ACCESS_DENIED);
}

/*
 * Builds small PDF forms in memory, queues field events on a CPdfJSEventQueue and checks the
 * generated scripts and what their outcomes do to the fields. Most tests use a fake engine whose
 * prepared answer gives rc, value and change, so each outcome rule is tried without running
 * JavaScript; two tests run the scripts in Duktape. A typical test loads a form, sets the answer,
 * queues an event, and then reads the field, the scripts the engine was given and its list of
 * field updates. With deferred answers an event waits until DeliverPending, which lets a test
 * change or close the document in between.
 */
#include "TestBufferFile.h"
#include "TestDuktapeEngine.h"
#include "TestFakeJSEngine.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestUtf16.h"

#include <gtest/gtest.h>

#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfJSEventQueue.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A PDF text string of any units: <FEFF...>.
std::string Hex16(const std::u16string& text)
{
    // The shift binds tighter than the mask, so each round picks one hex digit, highest first:
    // 0x00E9 gives 0, 0, E, 9. A surrogate pair is simply written as two units, and a zero unit
    // becomes 0000.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    for (char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kDigits[c >> shift & 15];
    return out + ">";
}

// The script lands in a PDF literal string without any escaping here, so callers must put a
// backslash before parentheses themselves, as the Duktape scripts further down do.
std::string JS(const std::string& script)
{
    return "<< /S /JavaScript /JS (" + script + ") >>";
}

// Counts holds of kind 0 over a real lock.
class CCountingLock : public IPdfLock {
public:
    // The count goes up before the real lock is taken and includes nested holds. TryLock is passed
    // on uncounted.
    int Lock(int nKind) override
    {
        if (nKind == 0)
            ++nLocks;
        return m_lock.Lock(nKind);
    }
    int Unlock(int nKind) override { return m_lock.Unlock(nKind); }
    int TryLock(int nKind) override { return m_lock.TryLock(nKind); }
    int HasLock(int nKind) override { return m_lock.HasLock(nKind); }

    std::atomic<int> nLocks{0};

private:
    CTestLock m_lock;
};

// A document over the fields (objects from 3 on) with its form loaded, on an optional lock.
struct SForm {
    // Field i becomes object 3 + i, because the catalog and the page tree take numbers 1 and 2.
    // References inside the field texts depend on this numbering. Loading errors end up in status,
    // which a test must check before it uses the form.
    SForm(const std::vector<std::string>& fields, const std::string& formExtra, IPdfLock* pLock = nullptr)
    {
        std::string list;
        // A text with /Parent is a kid and is reached through its parent's /Kids, so it stays out
        // of the top-level /Fields array.
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].find("/Parent") == std::string::npos)
                list += std::to_string(3 + i) + " 0 R ";
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + list + "] " + formExtra + " >> >>",
            "<< /Type /Pages /Kids [] /Count 0 >>"};
        objects.insert(objects.end(), fields.begin(), fields.end());
        file.reset(CTestBufferFile::Create(BuildPdf(objects)));
        document.reset(new CPdfDocument(nullptr, pLock, 64u << 20));
        // The form can only be loaded from an opened document, so a failed Open keeps its own
        // status and skips LoadForm.
        status = document->Open(file.get(), 0);
        if (status == PDF_OK)
            status = document->LoadForm();
    }
    // Takes the full name, with parent and kid joined by a dot as in group.kid. Gives null when
    // the document has no form, which is also the case if loading failed.
    CPdfFormField* Field(const std::u16string& name) const
    {
        return document->GetForm() ? document->GetForm()->GetFieldByFullName(Utf16View(name)) : nullptr;
    }
    std::u16string Value(const std::u16string& name) const
    {
        // The type is checked before the cast. A missing field or one of another kind gives a
        // marker text, so a comparison fails with a readable message instead of crashing.
        CPdfFormField* pField = Field(name);
        return pField && pField->GetType() == PDF_FIELD_TEXT ? Utf16Text(static_cast<CPdfTextFormField*>(pField)->GetValue())
                                                             : u"<not a text field>";
    }

    STestDocument::FileReleaser releaser;
    std::unique_ptr<CPdfFile, STestDocument::FileReleaser> file;
    // Declared after the file so that it is destroyed first, while the file it was opened on still
    // exists.
    std::unique_ptr<CPdfDocument> document;
    int status = PDF_ERR_INVALID;
};

// Fields of every kind, each with its place in the scripts below.
std::vector<std::string> KindsOfFields()
{
    // The order fixes the object numbers: the first entry is object 3, group is 12 and kid is 13,
    // so a new entry belongs at the end. Flag 65536 makes a push button, 131072 a combo box, and
    // 2097152 lets a list box hold several selections. Only the field t carries scripts of its
    // own.
    return {
        "<< /FT /Tx /T (t) /V (abcdef) /AA << /K " + JS("K") + " /V " + JS("V") + " /C " + JS("C") + " /F " + JS("F") +
            " >> >>",
        "<< /FT /Btn /T (check) /V /Yes >>",
        "<< /FT /Btn /T (none) >>",
        "<< /FT /Btn /Ff 65536 /T (push) >>",
        "<< /FT /Ch /Ff 131072 /T (combo) /Opt [(x) (y)] /V (typed) >>",
        "<< /FT /Ch /T (list) /Opt [(x) (y)] >>",
        "<< /FT /Ch /T (one) /Opt [(x) (y)] /V (y) >>",
        "<< /FT /Ch /Ff 2097152 /T (multi) /Opt [(a) (b) (c)] /V [(c) (a)] >>",
        "<< /FT /Sig /T (sig) >>",
        "<< /T (group) /Kids [13 0 R] >>",
        "<< /FT /Tx /T (kid) /Parent 12 0 R /V (q\"\\\\) >>",
        "<< /FT /Btn /T (wide) /V /#E9 >>",
    };
}

// The generated script assigns a global event object. These helpers spell out its pieces in the
// order Head, Target, value line, selection, Tail, and the comparison is exact down to tabs and
// line ends.
std::u16string Head(const std::string& name)
{
    return Utf16Ascii("event= {\n\tget type(){return \"Field\"},\n\tget name(){return \"" + name + "\";},\n");
}

// The argument is a finished JavaScript literal including its quotes, because it is written twice:
// once to construct the Field and once as the target name.
std::u16string Target(const std::string& quoted)
{
    return Utf16Ascii("\tget target(){ return new Field(" + quoted + ");},\n\tget targetName(){ return " + quoted + ";},\n");
}

// Takes JavaScript source, not plain text, so a row can pass a quoted string, null or an array.
// Mouse events have no value line at all.
std::u16string ValueLine(const std::string& value)
{
    return Utf16Ascii("\tvalue: " + value + ",\n");
}

// rc starts out as true, so a field without a script accepts the event. With an empty script the
// line still holds its lone semicolon, followed by the QDEventSync call.
std::u16string Tail(const std::string& script)
{
    return Utf16Ascii("\trc: true,\n};\n" + script + ";\nQDEventSync();\n");
}

// The value is given as a JavaScript literal, so the text 12 is passed with its quotes, while the
// change is plain text that goes into the field unparsed. By default the engine answers within the
// queueing call.
CTestFakeJSEngine::SAnswer Answer(const std::u16string& rc, const std::u16string& value = u"",
                                  const std::u16string& change = u"",
                                  CTestFakeJSEngine::Mode mode = CTestFakeJSEngine::kAtOnce)
{
    CTestFakeJSEngine::SAnswer answer;
    answer.mode = mode;
    answer.rc = rc;
    answer.value = value;
    answer.change = change;
    return answer;
}

// The quoted text after the key in a generated script ("" without the key).
std::string QuotedAfter(const std::u16string& script, const std::u16string& key)
{
    size_t at = script.find(key);
    if (at == std::u16string::npos)
        return "";
    // The search stops at the first quote and knows nothing of escapes, and the units are then
    // narrowed to char. This suits the plain ASCII names used with it, not names containing
    // quotes.
    size_t end = script.find(u'"', at + key.size());
    std::u16string text = script.substr(at + key.size(), end - at - key.size());
    return std::string(text.begin(), text.end());
}

// "Name:target" of each script, in order.
std::vector<std::string> Events(const std::vector<std::u16string>& scripts)
{
    // A mouse or field event without a matching key would show up as an empty part around the
    // colon, so a malformed script cannot pass for the expected one.
    std::vector<std::string> out;
    for (const std::u16string& script : scripts)
        out.push_back(QuotedAfter(script, u"get name(){return \"") + ":" +
                      QuotedAfter(script, u"get targetName(){ return \""));
    return out;
}

}  // namespace

// Every field event written exactly, and the failures of the table: -997, -996 and 0.
TEST(JSFieldEvent, ScriptsOfEveryEventAndFieldKind)
{
    typedef std::function<int(CPdfJSEventQueue&, CPdfFormField*)> Queue;
    // These texts are locals of the test because the lambdas below capture them, or a view of
    // them, by reference and run later in the loop.
    const std::u16string x = u"X", fullText = u"full";
    const CPdfStringT<unsigned short> full = Utf16View(fullText);
    Queue keystroke = [&](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldKeystroke(f, 2, 4, Utf16View(x), false, nullptr); };
    Queue validate = [](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldValidate(f); };
    Queue calculate = [](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldCalculate(f); };
    Queue format = [](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldFormat(f); };
    // A mouse event gets its script from the caller, whereas the other events take theirs from the
    // field's /AA dictionary. That is why mouse up works even on a signature field.
    Queue mouseUp = [](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldMouseUp(f, Utf16View(u"mu")); };
    const std::u16string selection = u"\tselStart: 2,\n\tselEnd: 4,\n\tget willCommit(){return false;},\n\tchange: \"X\",\n";
    // One row is one queueing call on one field. Status and script are checked separately because
    // an empty script goes with two results: PDF_OK when the event does not apply, as for format
    // on a button, and an error when the field or the arguments are refused.
    struct SCase {
        const char* what;
        std::u16string field;
        Queue queue;
        int status;
        std::u16string script;  // empty: nothing queued
    } cases[] = {
        {"keystroke", u"t", keystroke, PDF_OK, Head("Keystroke") + Target("\"t\"") + ValueLine("\"abcdef\"") + selection + Tail("K")},
        {"keystroke with changeEx, committing", u"t",
         [&](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldKeystroke(f, 0, 0, Utf16View(x), true, &full); }, PDF_OK,
         Head("Keystroke") + Target("\"t\"") + ValueLine("\"abcdef\"") +
             u"\tselStart: 0,\n\tselEnd: 0,\n\tget willCommit(){return true;},\n\tchange: \"X\",\n\tchangeEx: \"full\",\n" +
             Tail("K")},
        {"validate", u"t", validate, PDF_OK, Head("Validate") + Target("\"t\"") + ValueLine("\"abcdef\"") + Tail("V")},
        {"calculate", u"t", calculate, PDF_OK, Head("Calculate") + Target("\"t\"") + ValueLine("\"abcdef\"") + Tail("C")},
        {"format", u"t", format, PDF_OK, Head("Format") + Target("\"t\"") + ValueLine("\"abcdef\"") + Tail("F")},
        {"mouse down", u"t", [](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldMouseDown(f, Utf16View(u"md")); },
         PDF_OK, Head("Mouse Down") + Target("\"t\"") + Tail("md")},
        {"mouse up", u"t", mouseUp, PDF_OK, Head("Mouse Up") + Target("\"t\"") + Tail("mu")},
        {"check box", u"check", validate, PDF_OK, Head("Validate") + Target("\"check\"") + ValueLine("\"Yes\"") + Tail("")},
        {"button without a value", u"none", calculate, PDF_OK,
         Head("Calculate") + Target("\"none\"") + ValueLine("null") + Tail("")},
        {"keystroke on a button", u"check", keystroke, PDF_OK,
         Head("Keystroke") + Target("\"check\"") + ValueLine("\"Yes\"") + selection + Tail("")},
        {"combo box without a selection", u"combo", format, PDF_OK,
         Head("Format") + Target("\"combo\"") + ValueLine("\"typed\"") + Tail("")},
        {"list box without a selection", u"list", validate, PDF_OK,
         Head("Validate") + Target("\"list\"") + ValueLine("null") + Tail("")},
        {"one option", u"one", validate, PDF_OK, Head("Validate") + Target("\"one\"") + ValueLine("\"y\"") + Tail("")},
        {"options 2 and 0 in that order", u"multi", validate, PDF_OK,
         Head("Validate") + Target("\"multi\"") + ValueLine("[\"c\", \"a\"]") + Tail("")},
        {"a kid: full name, quoted value", u"group.kid", validate, PDF_OK,
         Head("Validate") + Target("\"group.kid\"") + ValueLine("\"q\\\"\\\\\"") + Tail("")},
        {"mouse up on a signature", u"sig", mouseUp, PDF_OK, Head("Mouse Up") + Target("\"sig\"") + Tail("mu")},
        {"validate on a signature", u"sig", validate, PDF_ERR_UNSUPPORTED, u""},
        {"calculate on a signature", u"sig", calculate, PDF_ERR_UNSUPPORTED, u""},
        {"keystroke on a signature", u"sig", keystroke, PDF_ERR_UNSUPPORTED, u""},
        {"calculate on a non-terminal field", u"group", calculate, PDF_ERR_UNSUPPORTED, u""},
        {"validate on a push button", u"push", validate, PDF_OK, u""},
        {"format on a button", u"check", format, PDF_OK, u""},
        {"format on a signature", u"sig", format, PDF_OK, u""},
        {"a byte above 126 in a button's value", u"wide", validate, PDF_ERR_WRONG_TYPE, u""},
        {"keystroke starting below 0", u"t",
         [&](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldKeystroke(f, -1, 2, Utf16View(x), false, nullptr); },
         PDF_ERR_WRONG_TYPE, u""},
        {"keystroke ending before its start", u"t",
         [&](CPdfJSEventQueue& q, CPdfFormField* f) { return q.FieldKeystroke(f, 3, 2, Utf16View(x), false, nullptr); },
         PDF_ERR_WRONG_TYPE, u""},
    };
    // One form serves all rows, while the engine and the queue are new for each, so an offered
    // script can only come from the current row.
    SForm form(KindsOfFields(), "");
    ASSERT_EQ(form.status, PDF_OK);
    for (const SCase& c : cases) {
        CPdfFormField* pField = form.Field(c.field);
        ASSERT_NE(pField, nullptr) << c.what;
        CTestFakeJSEngine engine;
        // Refused outcomes change nothing, so every case sees the same fields.
        engine.SetAnswer(Answer(u"false"));
        CPdfJSEventQueue queue(form.document.get(), &engine);
        EXPECT_EQ(c.queue(queue, pField), c.status) << c.what;
        std::vector<std::u16string> offered = engine.Offered();
        if (c.script.empty()) {
            // The status alone would not show this: validate on a push button returns PDF_OK and
            // still must not reach the engine.
            EXPECT_TRUE(offered.empty()) << c.what;
        } else {
            // Stops the test here if the count is wrong, since the next line reads element 0.
            ASSERT_EQ(offered.size(), 1u) << c.what;
            EXPECT_EQ(offered[0], c.script) << c.what;
        }
        // The answer arrives inside the call, so even a queued event must be gone by now.
        EXPECT_EQ(queue.GetCount(), 0u) << c.what;
    }
    // The engine refuses the first event: its status, and the queue is empty again.
    CTestFakeJSEngine busy;
    CTestFakeJSEngine::SAnswer refuse;
    refuse.mode = CTestFakeJSEngine::kRefuse;
    refuse.nStatus = PDF_ERR_BUSY;
    busy.SetAnswer(refuse);
    CPdfJSEventQueue queue(form.document.get(), &busy);
    EXPECT_EQ(queue.FieldValidate(form.Field(u"t")), PDF_ERR_BUSY);
    EXPECT_EQ(queue.GetCount(), 0u);
}

// An accepted keystroke keeps the text before the start, inserts the change and keeps the text
// from the end on: abcdef with 2..4 and X gives ab + X + ef. Whether it is accepted depends on the
// rc text: false, null, undefined, NaN and a number equal to zero refuse it, and other texts such
// as abc accept it.
TEST(JSFieldEvent, KeystrokeOutcomes)
{
    struct SCase {
        const char* what;
        std::u16string field;
        // Offsets beyond the value are pulled back to its length of 6: 4..99 acts as 4..6 and
        // gives abcd!, and 50..99 acts as 6..6 and appends.
        int nStart, nEnd;
        std::u16string change;
        std::u16string rc;
        // This text is inserted, not the typed one, so a script can rewrite the input. The
        // exception is the row with empty input and an empty selection, where the engine's junk is
        // ignored although rc is true.
        std::u16string engineChange;
        std::u16string expected;
    } cases[] = {
        {"the selection replaced", u"t", 2, 4, u"X", u"true", u"X", u"abXef"},
        {"rc false", u"t", 2, 4, u"X", u"false", u"X", u"abcdef"},
        {"rc 0", u"t", 2, 4, u"X", u"0", u"X", u"abcdef"},
        {"rc null", u"t", 2, 4, u"X", u"null", u"X", u"abcdef"},
        {"rc NaN", u"t", 2, 4, u"X", u"NaN", u"X", u"abcdef"},
        {"rc undefined", u"t", 2, 4, u"X", u"undefined", u"X", u"abcdef"},
        {"rc 1e0 counts as true", u"t", 0, 0, u"Z", u"1e0", u"Z", u"Zabcdef"},
        {"rc 0e5 counts as false", u"t", 0, 0, u"Z", u"0e5", u"Z", u"abcdef"},
        {"rc abc counts as true", u"t", 6, 6, u"Z", u"abc", u"Z", u"abcdefZ"},
        {"nothing typed and nothing selected", u"t", 3, 3, u"", u"true", u"junk", u"abcdef"},
        {"a deletion", u"t", 1, 5, u"", u"true", u"", u"af"},
        {"the engine's change is taken as it is", u"t", 2, 4, u"x", u"true", u"\"Q\\n\"", u"ab\"Q\\n\"ef"},
        {"a selection past the value is clamped", u"t", 4, 99, u"!", u"true", u"!", u"abcd!"},
        {"both past the value", u"t", 50, 99, u"!", u"true", u"!", u"abcdef!"},
    };
    for (const SCase& c : cases) {
        // An accepted keystroke changes the value, so each row needs a fresh form.
        SForm form({"<< /FT /Tx /T (t) /V (abcdef) >>"}, "");
        ASSERT_EQ(form.status, PDF_OK);
        CTestFakeJSEngine engine;
        engine.SetAnswer(Answer(c.rc, u"", c.engineChange));
        CPdfJSEventQueue queue(form.document.get(), &engine);
        EXPECT_EQ(queue.FieldKeystroke(form.Field(c.field), c.nStart, c.nEnd, Utf16View(c.change), false, nullptr), PDF_OK)
            << c.what;
        EXPECT_EQ(form.Value(u"t"), c.expected) << c.what;
        // The engine hears of a field only when its value really changed. No accepted edit in the
        // table happens to produce abcdef again, so comparing with the start value is enough.
        EXPECT_EQ(engine.Updates().size(), c.expected == u"abcdef" ? 0u : 1u) << c.what;
    }
    // A choice field's keystroke never changes it.
    SForm form(KindsOfFields(), "");
    CTestFakeJSEngine engine;
    engine.SetAnswer(Answer(u"true", u"", u"Q"));
    CPdfJSEventQueue queue(form.document.get(), &engine);
    CPdfChoiceField* pCombo = static_cast<CPdfChoiceField*>(form.Field(u"combo"));
    // The answer accepts the keystroke and offers Q, and the event is even a committing one, yet
    // the combo box keeps its text and the engine is told of no update.
    EXPECT_EQ(queue.FieldKeystroke(pCombo, 0, 2, Utf16View(u"Q"), true, nullptr), PDF_OK);
    EXPECT_EQ(Utf16Text(pCombo->GetEditableValue()), u"typed");
    EXPECT_TRUE(engine.Updates().empty());
}

// The value shrank while the keystroke waited: its selection is clamped at the outcome.
TEST(JSFieldEvent, KeystrokeWaitingForAnOutcomeSeesTheValueOfThen)
{
    SForm form({"<< /FT /Tx /T (t) /V (abcdef) >>"}, "");
    ASSERT_EQ(form.status, PDF_OK);
    CTestFakeJSEngine engine;
    // A deferred answer is held back until DeliverPending, which leaves room to change the field
    // while its event is in progress.
    engine.SetAnswer(Answer(u"true", u"", u"X", CTestFakeJSEngine::kDeferred));
    CPdfJSEventQueue queue(form.document.get(), &engine);
    CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(form.Field(u"t"));
    ASSERT_EQ(queue.FieldKeystroke(pText, 4, 6, Utf16View(u"X"), false, nullptr), PDF_OK);
    // Only two units remain, so the selection 4..6 taken from the old value shrinks to 2..2 and X
    // is appended.
    ASSERT_EQ(pText->SetValue(Utf16View(u"ab")), PDF_OK);
    ASSERT_TRUE(engine.DeliverPending());
    EXPECT_EQ(form.Value(u"t"), u"abX");
}

TEST(JSFieldEvent, CalculateAndFormatOutcomes)
{
    const std::vector<std::string> fields = {"<< /FT /Tx /T (t) /V (10) >>",
                                             "<< /FT /Ch /Ff 131072 /T (combo) /Opt [(x)] /V (typed) >>",
                                             "<< /FT /Ch /T (list) /Opt [(x)] /V (x) >>"};
    // A Calculate that changes the value queues a Format of the same field; a refused, equal or
    // unreadable result ends there. A Format never touches the value and only sets the separate
    // formatted text.
    struct SCase {
        const char* what;
        std::u16string field;
        bool bCalculate;
        std::u16string rc;
        // The same answer serves every event of a row. After Calculate stores 12, its Format also
        // answers 12, which equals the value, so no formatted text is kept. This is why the
        // calculate rows expect none.
        std::u16string value;
        // Compared for text fields only, so the rows for choice fields leave it empty.
        std::u16string expectedValue;
        std::u16string expectedFormatted;  // "-" for none
        std::vector<std::string> events;
    } cases[] = {
        {"a new value, then its Format", u"t", true, u"true", u"\"12\"", u"12", u"-", {"Calculate:t", "Format:t"}},
        {"a number literal is its text", u"t", true, u"true", u"12.5", u"12.5", u"-", {"Calculate:t", "Format:t"}},
        {"equal to the saved value: nothing, no Format", u"t", true, u"true", u"\"10\"", u"10", u"-", {"Calculate:t"}},
        {"rc false", u"t", true, u"false", u"\"12\"", u"10", u"-", {"Calculate:t"}},
        {"an invalid literal leaves the field", u"t", true, u"true", u"\"1\\q\"", u"10", u"-", {"Calculate:t"}},
        {"a quote inside the literal", u"t", true, u"true", u"\"say \\\"hi\\\"\"", u"say \"hi\"", u"-",
         {"Calculate:t", "Format:t"}},
        {"format of a text field", u"t", false, u"true", u"\"10 kg\"", u"10", u"10 kg", {"Format:t"}},
        {"format equal to the value", u"t", false, u"true", u"\"10\"", u"10", u"-", {"Format:t"}},
        {"format refused", u"t", false, u"0", u"\"10 kg\"", u"10", u"-", {"Format:t"}},
        {"format of a combo box", u"combo", false, u"true", u"\"TYPED\"", u"", u"TYPED", {"Format:combo"}},
        {"format of a list box stores nothing", u"list", false, u"true", u"\"X\"", u"", u"-", {"Format:list"}},
        {"calculate of a combo box stores nothing", u"combo", true, u"true", u"\"Q\"", u"", u"-", {"Calculate:combo"}},
    };
    for (const SCase& c : cases) {
        SForm form(fields, "");
        ASSERT_EQ(form.status, PDF_OK);
        CTestFakeJSEngine engine;
        engine.SetAnswer(Answer(c.rc, c.value));
        CPdfJSEventQueue queue(form.document.get(), &engine);
        CPdfFormField* pField = form.Field(c.field);
        EXPECT_EQ(c.bCalculate ? queue.FieldCalculate(pField) : queue.FieldFormat(pField), PDF_OK) << c.what;
        EXPECT_EQ(Events(engine.Accepted()), c.events) << c.what;
        const CPdfStringBuffer* pFormatted = nullptr;
        // Text and choice fields each have their own GetFormattedValue, so the type decides the
        // cast. The rows that are not text fields are all choice fields.
        if (pField->GetType() == PDF_FIELD_TEXT) {
            EXPECT_EQ(form.Value(c.field), c.expectedValue) << c.what;
            pFormatted = static_cast<CPdfTextFormField*>(pField)->GetFormattedValue();
        } else {
            pFormatted = static_cast<CPdfChoiceField*>(pField)->GetFormattedValue();
        }
        // A null pointer means that no formatted text is stored, which the table writes as a dash.
        EXPECT_EQ(pFormatted ? Utf16Text(*pFormatted) : u"-", c.expectedFormatted) << c.what;
    }
}

// Validate leads to Format and a recalculation, queued behind the events already waiting;
// the calculation order skips what has no value to calculate.
TEST(JSFieldEvent, ValidateFollowUpsQueueBehindWaitingEvents)
{
    // The objects are a = 3, b = 4, s = 5, g = 6, c = 7 and k = 8. The /CO array therefore lists
    // the signature, the non-terminal group, null, c and b, and only c and b are left to
    // calculate, in that order and not in field order.
    SForm form({"<< /FT /Tx /T (a) /V (1) >>", "<< /FT /Tx /T (b) /V (2) >>", "<< /FT /Sig /T (s) >>",
                "<< /T (g) /Kids [8 0 R] >>", "<< /FT /Tx /T (c) /V (3) >>", "<< /FT /Tx /T (k) /Parent 6 0 R >>"},
               "/CO [5 0 R 6 0 R null 7 0 R 4 0 R]");
    ASSERT_EQ(form.status, PDF_OK);
    CTestFakeJSEngine engine;
    // The answer 1 equals the value of a but not those of b and c, so both calculations change
    // something and each leads to a Format.
    engine.SetAnswer(Answer(u"true", u"\"1\"", u"", CTestFakeJSEngine::kDeferred));
    CPdfJSEventQueue queue(form.document.get(), &engine);
    ASSERT_EQ(queue.FieldValidate(form.Field(u"a")), PDF_OK);
    ASSERT_EQ(queue.FieldMouseUp(form.Field(u"b"), Utf16View(u"")), PDF_OK);
    // Delivering one outcome lets the next waiting event reach the engine, so the loop runs until
    // the follow-ups of follow-ups are done too. Format:c comes after Calculate:b because that
    // calculation was already queued when c changed.
    while (engine.DeliverPending()) {
    }
    EXPECT_EQ(Events(engine.Accepted()),
              std::vector<std::string>({"Validate:a", "Mouse Up:b", "Format:a", "Calculate:c", "Calculate:b", "Format:c",
                                        "Format:b"}));

    // Disabled calculations: nothing queued, 0.
    CTestFakeJSEngine quiet;
    CPdfJSEventQueue disabled(form.document.get(), &quiet);
    disabled.SetCalculationEnabled(false);
    EXPECT_EQ(disabled.CalculateForm(), PDF_OK);
    EXPECT_TRUE(quiet.Offered().empty());
}

// The event keeps its field alive; a field that is no longer in the form (the closing
// document let go of it) is left alone.
TEST(JSFieldEvent, OutcomesForFieldsOutsideTheFormChangeNothing)
{
    SForm form({"<< /FT /Tx /T (t) /V (abc) >>"}, "");
    ASSERT_EQ(form.status, PDF_OK);
    CPdfTextFormField* pText = static_cast<CPdfTextFormField*>(form.Field(u"t"));
    CTestFakeJSEngine engine;
    // Both the value and the change differ from abc and rc accepts them, so an outcome wrongly
    // applied after closing would be visible in the field.
    engine.SetAnswer(Answer(u"true", u"\"new\"", u"Q", CTestFakeJSEngine::kDeferred));
    {
        CPdfJSEventQueue queue(form.document.get(), &engine);
        ASSERT_EQ(queue.FieldCalculate(pText), PDF_OK);
        ASSERT_EQ(queue.FieldKeystroke(pText, 0, 1, Utf16View(u"Q"), false, nullptr), PDF_OK);
        // Format has to be queued last: its event is the one that keeps pText valid for the read
        // after the first two deliveries.
        ASSERT_EQ(queue.FieldFormat(pText), PDF_OK);
        // Only the events hold the field now (ASan sees a use after free otherwise).
        form.document->Close(false);
        ASSERT_TRUE(engine.DeliverPending());
        ASSERT_TRUE(engine.DeliverPending());
        // The Format event still holds it.
        EXPECT_EQ(Utf16Text(pText->GetValue()), u"abc");
        ASSERT_TRUE(engine.DeliverPending());
        // With the third outcome delivered the last holder is gone, so pText must not be used from
        // here on. The count of 3 also shows that the ignored Calculate queued no Format.
        EXPECT_EQ(engine.Accepted().size(), 3u);
        EXPECT_TRUE(engine.Updates().empty());
        EXPECT_EQ(queue.GetCount(), 0u);
    }
}

// Lock kind 0 is held around every change of a field and never while the engine hears of it.
TEST(JSFieldEvent, FieldChangesHoldTheDocumentLock)
{
    // Declared before the form so that it outlives the document, which keeps using it until it is
    // destroyed.
    CCountingLock lock;
    SForm form({"<< /FT /Tx /T (t) /V (abcdef) >>", "<< /FT /Ch /Ff 131072 /T (combo) /Opt [(x)] /V (typed) >>"},
               "/CO [3 0 R]", &lock);
    ASSERT_EQ(form.status, PDF_OK);
    CTestFakeJSEngine engine;
    int nUpdates = 0, nHeld = 0;
    // Runs inside the engine's notification, the moment at which the lock must already be
    // released. Calling out with it held could deadlock an engine that takes the lock itself.
    engine.onFieldUpdate = [&](CPdfFormField*) {
        ++nUpdates;
        if (lock.HasLock(0))
            ++nHeld;
    };
    engine.SetAnswer(Answer(u"true", u"\"v\"", u"X"));
    CPdfJSEventQueue queue(form.document.get(), &engine);
    // Read after loading, so that holds taken by Open and LoadForm do not count.
    int nBefore = lock.nLocks;
    // Keystroke, Calculate (its Format then finds the value it shows), Format of the combo box.
    ASSERT_EQ(queue.FieldKeystroke(form.Field(u"t"), 0, 1, Utf16View(u"X"), false, nullptr), PDF_OK);
    ASSERT_EQ(queue.FieldCalculate(form.Field(u"t")), PDF_OK);
    ASSERT_EQ(queue.FieldFormat(form.Field(u"combo")), PDF_OK);
    // The three changes are abcdef to Xbcdef, Xbcdef to v, and the formatted text v of the combo
    // box. The Format after the Calculate finds v equal to the value, so it adds neither an update
    // nor a hold.
    EXPECT_EQ(nUpdates, 3);
    EXPECT_EQ(nHeld, 0);
    EXPECT_EQ(lock.nLocks - nBefore, 3);
    EXPECT_FALSE(lock.HasLock(0));
    EXPECT_EQ(form.Value(u"t"), u"v");
}

// The scripts run in a real engine: the event object holds exactly what the field and the
// input hold, whatever their characters.
TEST(JSFieldEvent, HostileTextsReachTheScriptIntact)
{
    // The lengths are given explicitly because the texts contain a zero unit, at which
    // construction from a plain pointer would stop. Quotes, backslashes and line ends, among them
    // U+2028 and U+2029, could end or break a string literal if the script writer left them
    // unescaped.
    const std::u16string name = std::u16string(u"n\"a\\m\te\r\n\u2028\u2029\0\U0001F600\u00e9", 14);
    const std::u16string value = std::u16string(u"v\"\\\t\r\n\u2029\0\U0001F601\u4e2d'", 13);
    const std::u16string change = std::u16string(u"c\"\\\n\0\u2028\U00010000", 9);
    const std::u16string changeEx = std::u16string(u"x\r\t\u00ff\0", 5);
    // Hex strings carry these units into the PDF without any escaping of parentheses, backslashes
    // or line ends.
    SForm form({"<< /FT /Tx /T " + Hex16(name) + " /V " + Hex16(value) + " >>"}, "");
    ASSERT_EQ(form.status, PDF_OK);
    CPdfFormField* pField = form.Field(name);
    ASSERT_NE(pField, nullptr);
    CTestDuktapeEngine engine(form.document.get());
    CPdfJSEventQueue queue(form.document.get(), &engine);
    const CPdfStringT<unsigned short> changeExView = Utf16View(changeEx);
    ASSERT_EQ(queue.FieldKeystroke(pField, 1, 3, Utf16View(change), true, &changeExView), PDF_OK);
    EXPECT_TRUE(engine.Exceptions().empty());
    // The event object is global and outlives its script, so it can be examined afterwards.
    // Numbers and booleans go through String() to be compared as text like the other rows.
    struct SCheck {
        const char* expression;
        std::u16string expected;
    } checks[] = {
        {"event.type", u"Field"},         {"event.name", u"Keystroke"},    {"event.targetName", name},
        {"event.target.name", name},      {"event.value", value},          {"String(event.selStart)", u"1"},
        {"String(event.selEnd)", u"3"},   {"String(event.willCommit)", u"true"}, {"event.change", change},
        {"event.changeEx", changeEx},
    };
    for (const SCheck& c : checks)
        EXPECT_EQ(engine.Inspect(c.expression), c.expected) << c.expression;
    // The outcome came back through the literal texts: the change replaced units 1..3.
    EXPECT_EQ(form.Value(name), value.substr(0, 1) + change + value.substr(3));

    // The other events parse and run too.
    for (int i = 0; i < 4; ++i) {
        // Clears the previous event object, so that the target name read below can only come from
        // the script just run.
        engine.Inspect("event = undefined");
        int status = i == 0 ? queue.FieldValidate(pField) : i == 1 ? queue.FieldFormat(pField)
                         : i == 2 ? queue.FieldMouseDown(pField, Utf16View(u"")) : queue.FieldMouseUp(pField, Utf16View(u""));
        ASSERT_EQ(status, PDF_OK);
        EXPECT_EQ(engine.Inspect("event.targetName"), name) << i;
    }
    EXPECT_TRUE(engine.Exceptions().empty());
}

TEST(JSFieldEvent, ScriptsFilterCalculateAndFormat)
{
    // The backslash before each parenthesis is for the PDF string and is gone when the script
    // runs. The filter tests only the typed change, not the whole value, and an empty change
    // passes as well.
    const std::string digitsOnly = JS("event.rc = /^[0-9]*$/.test\\(event.change\\)");
    // Number() is needed because + joins strings: 20 and 3 would otherwise give 203 instead of 23.
    const std::string sum = JS("event.value = Number\\(getField\\('a'\\).value\\) + Number\\(getField\\('b'\\).value\\)");
    const std::string unit = JS("event.value = event.value + ' kg'");
    // Accepts up to two characters, so 20 passes and 12345 is refused.
    const std::string accept = JS("event.rc = event.value.length < 3");
    SForm form({"<< /FT /Tx /T (a) /V (2) /AA << /K " + digitsOnly + " /V " + accept + " >> >>",
                "<< /FT /Tx /T (b) /V (3) >>", "<< /FT /Tx /T (c) /AA << /C " + sum + " /F " + unit + " >> >>"},
               "/CO [5 0 R]");
    ASSERT_EQ(form.status, PDF_OK);
    CTestDuktapeEngine engine(form.document.get());
    CPdfJSEventQueue queue(form.document.get(), &engine);
    CPdfTextFormField* pA = static_cast<CPdfTextFormField*>(form.Field(u"a"));
    CPdfTextFormField* pC = static_cast<CPdfTextFormField*>(form.Field(u"c"));
    // Digits pass the keystroke filter, a letter does not.
    ASSERT_EQ(queue.FieldKeystroke(pA, 1, 1, Utf16View(u"0"), false, nullptr), PDF_OK);
    // The selection 1..1 is empty, so the 0 is inserted behind the 2.
    EXPECT_EQ(form.Value(u"a"), u"20");
    ASSERT_EQ(queue.FieldKeystroke(pA, 2, 2, Utf16View(u"x"), false, nullptr), PDF_OK);
    EXPECT_EQ(form.Value(u"a"), u"20");
    // Validate -> Format of a -> Calculate of c (the sum) -> Format of c (the unit).
    ASSERT_EQ(queue.FieldValidate(pA), PDF_OK);
    // The first two scripts belong to the keystrokes above and are skipped.
    EXPECT_EQ(Events(std::vector<std::u16string>(engine.Scripts().begin() + 2, engine.Scripts().end())),
              std::vector<std::string>({"Validate:a", "Format:a", "Calculate:c", "Format:c"}));
    // Calculated from the edited a: 20 + 3. The unit appears only in the formatted text, so later
    // calculations still read a plain number.
    EXPECT_EQ(form.Value(u"c"), u"23");
    ASSERT_NE(pC->GetFormattedValue(), nullptr);
    EXPECT_EQ(Utf16Text(*pC->GetFormattedValue()), u"23 kg");
    // One update for the accepted keystroke in a, then one for the new value of c and one for its
    // formatted text. The refused keystroke, the Validate and the Format of a, which changed
    // nothing, add none.
    EXPECT_EQ(engine.Updates(), std::vector<std::string>({"a", "c", "c"}));
    // A value the Validate script refuses: no Format, no calculation.
    ASSERT_EQ(pA->SetValue(Utf16View(u"12345")), PDF_OK);
    size_t nBefore = engine.Scripts().size();
    ASSERT_EQ(queue.FieldValidate(pA), PDF_OK);
    // Exactly one more script, the Validate itself: its rc is false for five characters, so the
    // chain stops there.
    EXPECT_EQ(engine.Scripts().size(), nBefore + 1);
    EXPECT_TRUE(engine.Exceptions().empty());
}

/*
 * Builds small PDF files in memory, creates actions from their dictionaries and compares the
 * result with a line of text per action. The table tests pass a list of object bodies through a
 * file builder to ExpectCreate, which loads object 4, calls CPdfAction::Create and checks status,
 * text and pointer together. Describe turns an action tree into that text, so order and depth of
 * /Next show up as line order and indentation. Further tests cover the trace line, the nesting
 * limit, actions made from a destination, and triggers reached through form fields and pages.
 */
#include "annotations/PdfAction.h"
#include "annotations/PdfActionTypes.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include "TestContent.h"
#include "TestPdfBuilder.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A one-page file whose objects from 4 on are the given ones.
std::string ActionFile(const std::vector<std::string>& more)
{
    // These three bodies become objects 1 to 3, so their order is fixed: the catalog names 2 0 R
    // as its page tree and the tree names 3 0 R as its page. The first string of the argument is
    // then object 4, the second 5 0 R and so on, which is how the tables refer to their own extra
    // objects.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return BuildPdf(objects);
}

std::string Text(const unsigned short* p, unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        // The longest output is six characters and the terminator, since a 16-bit unit never needs
        // more than four hex digits.
        char unit[8];
        if (p[i] >= 0x20 && p[i] < 0x7F)
            out += static_cast<char>(p[i]);
        else
            snprintf(unit, sizeof(unit), "\\u%04X", p[i]), out += unit;
    }
    return out;
}

// A null pointer gives an empty string, so an absent value and an empty one read alike in the
// result. Bytes are taken by length, which keeps NUL bytes.
std::string Bytes(const unsigned char* p, unsigned n)
{
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

// Tries the forms of a destination in turn: a name ends the matter at once, without kind or mask;
// otherwise a page reference goes before a page index. For example (chapter) gives "name=chapter",
// [3 0 R /FitH 700] gives "ref=3 kind=4 mask=1" and [0 /Fit] gives "page=0 kind=3 mask=0". The
// generation is fetched because the call returns it, but it is not printed.
std::string DestinationText(const CPdfDestination& d)
{
    const char* name = nullptr;
    int length = 0, number = 0, generation = 0, index = 0;
    if (d.GetName(&name, &length))
        return "name=" + std::string(name, static_cast<size_t>(length));
    std::string page = d.GetPageReference(&number, &generation) ? "ref=" + std::to_string(number)
                       : d.GetPageIndex(&index)                 ? "page=" + std::to_string(index)
                                                                : "none";
    return page + " kind=" + std::to_string(d.GetKind()) + " mask=" + std::to_string(d.GetPresentMask());
}

std::string FileText(const CPdfFileSpecification& f)
{
    unsigned n = 0;
    const unsigned char* p = f.GetFileName(&n);
    const char* fs = f.FileSystem();
    return (fs ? std::string(fs) + ":" : std::string()) + Bytes(p, n);
}

// Flags and field names, each name in brackets; "-" when /Fields is absent.
std::string FormText(const CPdfActionForm* f)
{
    std::string out = "flags=" + std::to_string(f->GetFlags()) + " fields=";
    const CPdfList<CPdfStringBuffer*>* names = f->GetFieldNames();
    // A null list and an empty one are different results: without /Fields the text ends in
    // "fields=-", while /Fields [] ends in "fields=" with nothing after it.
    if (!names)
        return out + "-";
    // The brackets make an empty name visible and keep its position, so a list of an unresolved
    // entry followed by b reads "[][b]".
    for (auto* node = names->Head(); node; node = node->next)
        out += "[" + Text(node->value->CStr(), node->value->Length()) + "]";
    return out;
}

// The action and its following actions depth-first, one line each, indented two blanks a level.
void Describe(const CPdfAction* a, int level, std::string* out)
{
    *out += std::string(2 * level, ' ');
    // The type number decides which class the pointer is cast to, so GetType must agree with the
    // concrete class; the casts are static and check nothing at run time.
    switch (a->GetType()) {
    case PDF_ACTION_GOTO:
        *out += "GoTo " + DestinationText(static_cast<const CPdfActionGoTo*>(a)->GetDestination());
        break;
    case PDF_ACTION_GOTOR: {
        auto r = static_cast<const CPdfActionGoToRemote*>(a);
        *out += "GoToR file=" + FileText(r->GetFile()) + " new-window=" + std::to_string(r->GetNewWindow()) + " " +
                DestinationText(r->GetDestination());
        break;
    }
    case PDF_ACTION_URI: {
        auto u = static_cast<const CPdfActionURI*>(a);
        *out += "URI uri=" + std::string(u->GetURI(), u->GetURILength()) + " map=" + std::to_string(u->GetIsMap());
        // The buffer must hold a terminator just past its stated length, so that it can also be
        // used as a C string. The length still counts, because the value itself may contain NUL
        // bytes, as one case of the table does.
        EXPECT_EQ(u->GetURI()[u->GetURILength()], 0);
        break;
    }
    case PDF_ACTION_LAUNCH: {
        auto l = static_cast<const CPdfActionLaunch*>(a);
        *out += "Launch file=" + FileText(l->GetFile()) + " new-window=" + std::to_string(l->GetNewWindow());
        break;
    }
    case PDF_ACTION_NAMED:
        *out += "Named " + std::to_string(static_cast<const CPdfActionNamed*>(a)->GetNamedAction());
        break;
    case PDF_ACTION_JAVASCRIPT: {
        const CPdfStringBuffer& js = static_cast<const CPdfActionJS*>(a)->GetScript();
        // The same rule for 16-bit text: a zero unit follows the last one, also for the empty
        // script, where the length is 0.
        EXPECT_EQ(js.CStr()[js.Length()], 0);
        *out += "JavaScript js=" + Text(js.CStr(), js.Length());
        break;
    }
    case PDF_ACTION_SUBMITFORM: {
        auto f = static_cast<const CPdfActionSubmitForm*>(a);
        EXPECT_EQ(f->GetURL().CStr()[f->GetURL().Length()], 0);
        *out += "SubmitForm url=" + std::string(f->GetURL().CStr(), f->GetURL().Length()) + " " + FormText(f);
        break;
    }
    case PDF_ACTION_RESETFORM:
        *out += "ResetForm " + FormText(static_cast<const CPdfActionResetForm*>(a));
        break;
    // An action of a type without a branch here prints its number, so it fails the text comparison
    // instead of passing unnoticed.
    default:
        *out += "type " + std::to_string(a->GetType());
    }
    *out += "\n";
    // Following actions come right after their parent and before its next sibling. With /Next [b
    // c] on a, and a further action under b, the lines are a, b, b's follower, c, indented by 0,
    // 2, 4 and 2 blanks.
    for (unsigned i = 0; i < a->GetNextCount(); ++i)
        Describe(a->GetNext(i), level + 1, out);
}

// One row of a table: a file given as object bodies and what Create must make of it. A row whose
// status is not PDF_OK must leave the expected text empty, because ExpectCreate then wants no
// action at all.
struct SActionCase {
    const char* what;
    std::vector<std::string> objects;  // object 4 is the action
    int status;
    std::string expected;
};

// Produces the zlib-wrapped data that /FlateDecode reads. The buffer starts at the worst-case
// size; compress then sets n to the size really written, and the resize drops the unused tail,
// which would otherwise be counted in /Length.
std::string Deflated(const std::string& data)
{
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(n);
    return out;
}

// The rows pin down which error a defect gives. A missing /S, /URI or /N is PDF_ERR_NOT_FOUND, but
// a missing /D, /F or /JS is PDF_ERR_WRONG_TYPE. Type names must match exactly, so /goto and
// /GoTo#20 (a trailing blank) are PDF_ERR_NOT_IMPLEMENTED. An error in a following action becomes
// the result of the whole call, and no partly built chain is returned.
std::vector<SActionCase> ActionCases()
{
    const std::string js = Deflated("app.alert(1)");
    // /Length is the compressed size, and the stream is joined as std::string because compressed
    // data may contain any byte, NUL included.
    const std::string jsStream =
        "<< /Length " + std::to_string(js.size()) + " /Filter /FlateDecode >>\nstream\n" + js + "\nendstream";
    // Some rows hang on small details. <41004200> is A, NUL, B, NUL, so its expected text is built
    // with an explicit length: 8 for "URI uri=", 4 for the value, 6 for " map=0" and 1 for the
    // line end make 19. /URI is followed through a reference but /IsMap is not, so 6 0 R to true
    // still gives map=0; likewise /NewWindow 5 is no boolean and gives 0. <FEFF004100> is a byte
    // order mark, one unit for A and a lone byte that is dropped.
    return {
        {"no /S", {"<< /D [0 /Fit] >>"}, PDF_ERR_NOT_FOUND, ""},
        {"/S not a name", {"<< /S (GoTo) /D [0 /Fit] >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"lower case type", {"<< /S /goto /D [0 /Fit] >>"}, PDF_ERR_NOT_IMPLEMENTED, ""},
        {"type with a blank", {"<< /S /GoTo#20 /D [0 /Fit] >>"}, PDF_ERR_NOT_IMPLEMENTED, ""},
        // Opening gives every document a form, empty without /AcroForm.
        {"reset without /AcroForm", {"<< /S /ResetForm /Fields [(a)] >>"}, PDF_OK, "ResetForm flags=0 fields=[a]\n"},
        {"/S by reference", {"<< /S 5 0 R /D [0 /Fit] >>", "/GoTo"}, PDF_OK, "GoTo page=0 kind=3 mask=0\n"},
        {"GoTo by reference", {"<< /S /GoTo /D [3 0 R /XYZ 1 2 0] >>"}, PDF_OK, "GoTo ref=3 kind=2 mask=5\n"},
        {"GoTo named", {"<< /S /GoTo /D (chapter) >>"}, PDF_OK, "GoTo name=chapter\n"},
        {"GoTo without /D", {"<< /S /GoTo >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"GoTo with a bad /D", {"<< /S /GoTo /D [-1 /Fit] >>"}, PDF_ERR_INVALID, ""},
        {"GoToR", {"<< /S /GoToR /F (other.pdf) /D [2 /Fit] /NewWindow true >>"}, PDF_OK,
         "GoToR file=other.pdf new-window=1 page=2 kind=3 mask=0\n"},
        {"GoToR URL", {"<< /S /GoToR /F << /FS /URL /F (http://h/a.pdf) >> /D (n) /NewWindow 5 >>"}, PDF_OK,
         "GoToR file=URL:http://h/a.pdf new-window=0 name=n\n"},
        {"GoToR without /F", {"<< /S /GoToR /D [2 /Fit] >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"GoToR without /D", {"<< /S /GoToR /F (a.pdf) >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"URI", {"<< /S /URI /URI (http://a/b) /IsMap true >>"}, PDF_OK, "URI uri=http://a/b map=1\n"},
        {"URI with a NUL byte", {"<< /S /URI /URI <41004200> >>"}, PDF_OK, std::string("URI uri=A\0B\0 map=0\n", 19)},
        {"URI by reference, IsMap by reference", {"<< /S /URI /URI 5 0 R /IsMap 6 0 R >>", "(u)", "true"}, PDF_OK,
         "URI uri=u map=0\n"},
        {"URI missing", {"<< /S /URI >>"}, PDF_ERR_NOT_FOUND, ""},
        {"URI not a string", {"<< /S /URI /URI /u >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"Launch", {"<< /S /Launch /F (run.sh) /NewWindow true >>"}, PDF_OK, "Launch file=run.sh new-window=1\n"},
        {"Launch without /F", {"<< /S /Launch >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"Named", {"<< /S /Named /N /NextPage >>"}, PDF_OK, "Named 3\n"},
        {"Named others",
         {"<< /S /Named /N /FirstPage /Next [5 0 R 6 0 R 7 0 R] >>", "<< /S /Named /N /PrevPage >>",
          "<< /S /Named /N /LastPage >>", "<< /S /Named /N /Print >>"},
         PDF_OK, "Named 1\n  Named 2\n  Named 4\n  Named 0\n"},
        {"Named without /N", {"<< /S /Named >>"}, PDF_ERR_NOT_FOUND, ""},
        {"JavaScript text", {"<< /S /JavaScript /JS (a\\(1\\)) >>"}, PDF_OK, "JavaScript js=a(1)\n"},
        {"JavaScript UTF-16, odd byte dropped", {"<< /S /JavaScript /JS <FEFF004100> >>"}, PDF_OK,
         "JavaScript js=A\n"},
        {"JavaScript PDFDocEncoding", {"<< /S /JavaScript /JS <80E9> >>"}, PDF_OK,
         "JavaScript js=\\u2022\\u00E9\n"},
        {"JavaScript empty", {"<< /S /JavaScript /JS () >>"}, PDF_OK, "JavaScript js=\n"},
        {"JavaScript Flate stream", {"<< /S /JavaScript /JS 5 0 R >>", jsStream}, PDF_OK,
         "JavaScript js=app.alert(1)\n"},
        {"JavaScript string by reference", {"<< /S /JavaScript /JS 5 0 R >>", "(x=1)"}, PDF_OK,
         "JavaScript js=x=1\n"},
        {"JavaScript stream missing", {"<< /S /JavaScript /JS 9 0 R >>"}, PDF_ERR_NOT_FOUND, ""},
        {"JavaScript without /JS", {"<< /S /JavaScript >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"JavaScript /JS a number", {"<< /S /JavaScript /JS 3 >>"}, PDF_ERR_WRONG_TYPE, ""},
        // /Next: a dictionary, an array in order, nesting; failures inside pass up.
        {"Next dictionary", {"<< /S /URI /URI (a) /Next << /S /URI /URI (b) >> >>"}, PDF_OK,
         "URI uri=a map=0\n  URI uri=b map=0\n"},
        {"Next array in order, nested",
         {"<< /S /URI /URI (a) /Next [5 0 R << /S /URI /URI (c) >>] >>",
          "<< /S /URI /URI (b) /Next << /S /Named /N /Print >> >>"},
         PDF_OK, "URI uri=a map=0\n  URI uri=b map=0\n    Named 0\n  URI uri=c map=0\n"},
        {"Next array by reference", {"<< /S /URI /URI (a) /Next 5 0 R >>", "[<< /S /URI /URI (b) >>]"}, PDF_OK,
         "URI uri=a map=0\n  URI uri=b map=0\n"},
        {"Next array with a number", {"<< /S /URI /URI (a) /Next [<< /S /URI /URI (b) >> 5] >>"},
         PDF_ERR_INVALID, ""},
        {"Next a name", {"<< /S /URI /URI (a) /Next /x >>"}, PDF_ERR_INVALID, ""},
        {"Next that fails", {"<< /S /URI /URI (a) /Next << /S /Bogus >> >>"}, PDF_ERR_NOT_IMPLEMENTED, ""},
        {"Next empty array", {"<< /S /URI /URI (a) /Next [] >>"}, PDF_OK, "URI uri=a map=0\n"},
        // Cycles end at once: the top action's own object comes round once more, then its
        // reference is on the chain.
        {"Next on itself", {"<< /S /URI /URI (a) /Next 4 0 R >>"}, PDF_ERR_INVALID, ""},
        {"Next cycle of two", {"<< /S /URI /URI (a) /Next 5 0 R >>", "<< /S /URI /URI (b) /Next [4 0 R] >>"},
         PDF_ERR_INVALID, ""},
        // The same object twice side by side is no cycle.
        {"Next shared, not a cycle",
         {"<< /S /URI /URI (a) /Next [5 0 R 5 0 R] >>", "<< /S /Named /N /Print >>"},
         PDF_OK, "URI uri=a map=0\n  Named 0\n  Named 0\n"},
    };
}

// Create on object 4 of the file, with the document's form loaded.
void ExpectCreate(const std::string& file, const SActionCase& c)
{
    // Names the failing row in the output. A failed ASSERT leaves this function alone, so the
    // loops over the tables still go on to the next row.
    SCOPED_TRACE(c.what);
    STestDocument doc = OpenPdfBytes(file);
    ASSERT_EQ(doc.status, PDF_OK);
    // ResetForm and SubmitForm need the form: it turns a field reference such as 7 0 R into the
    // full name a.c, and with no form at all they fail with PDF_ERR_WRONG_TYPE.
    ASSERT_EQ(doc.document->LoadForm(), PDF_OK);
    CPdfIndirectObject object(doc.document.get());
    ASSERT_EQ(doc.document->LoadObject(4, 0, &object), PDF_OK);
    // This check must come before the cast below, which would otherwise treat an object of another
    // type as a dictionary.
    ASSERT_EQ(object.GetObject()->GetType(), PDF_TYPE_DICTIONARY);
    // Starts as null so that the checks below can tell that a failed Create has left no action
    // behind.
    CPdfAction* action = nullptr;
    EXPECT_EQ(CPdfAction::Create(doc.document.get(), static_cast<CPdfDictionary*>(object.GetObject()), &action),
              c.status);
    std::string text;
    if (action)
        Describe(action, 0, &text);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(action != nullptr, c.status == PDF_OK);
    // The caller owns the action that Create returns. After a failure the pointer is null and the
    // delete does nothing.
    delete action;
}

TEST(Action, CreateTable)
{
    for (const SActionCase& c : ActionCases())
        ExpectCreate(ActionFile(c.objects), c);
}

TEST(Action, UnsupportedTypeIsTraced)
{
    STestDocument doc = OpenPdfBytes(ActionFile({"<< /S /goto /D [0 /Fit] >>"}));
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfIndirectObject object(doc.document.get());
    ASSERT_EQ(doc.document->LoadObject(4, 0, &object), PDF_OK);
    // Set up after the document is opened and the object loaded, right before the call whose trace
    // matters.
    android_host::LogCapture capture;
    CPdfAction* action = nullptr;
    EXPECT_EQ(CPdfAction::Create(doc.document.get(), static_cast<CPdfDictionary*>(object.GetObject()), &action),
              PDF_ERR_NOT_IMPLEMENTED);
    // One matching line is enough, whatever else is logged. The line must match in full, with the
    // type name without its slash and the line end included.
    bool traced = false;
    for (const std::string& line : capture.Texts("PdfTrace"))
        traced = traced || line == "Warning: Unsupported action type 'goto'\n";
    EXPECT_TRUE(traced);
}

// Graphs that grow without bound as written: each ends at once with -999.
TEST(Action, NextGraphsAreBounded)
{
    struct SGraph {
        const char* what;
        std::vector<std::string> objects;
    };
    std::vector<SGraph> graphs;
    {
        // Object 4 + i refers twice to 5 + i, 40 deep: 2^40 actions as a tree.
        SGraph g{"fan-out of two, 40 deep", {}};
        // Objects 4 to 43 refer onward and object 44 ends the graph, so even the first path down
        // is 41 actions long. That is beyond the limit of 32, and since a failure inside passes
        // up, the doubling at each level is never walked out.
        for (int i = 0; i < 40; ++i)
            g.objects.push_back("<< /S /Named /N /Print /Next [" + std::to_string(5 + i) + " 0 R " +
                                std::to_string(5 + i) + " 0 R] >>");
        g.objects.push_back("<< /S /Named /N /Print >>");
        graphs.push_back(g);
    }
    {
        SGraph g{"chain of 100000", {}};
        // No object repeats in this chain of 100001 actions, so a check for cycles alone would not
        // stop it; a loader that calls itself per action needs the nesting limit to keep its stack
        // small.
        for (int i = 0; i < 100000; ++i)
            g.objects.push_back("<< /S /Named /N /Print /Next " + std::to_string(5 + i) + " 0 R >>");
        g.objects.push_back("<< /S /Named /N /Print >>");
        graphs.push_back(g);
    }
    {
        // 31 deep is allowed: the chain of 32 actions loads.
        SGraph g{"chain at the nesting limit", {}};
        // Objects 4 to 34 are the 31 that refer onward and object 35 is the last, 32 actions in
        // all. One more link would pass the limit, so this graph and the constant checked below
        // must change together.
        for (int i = 0; i < 31; ++i)
            g.objects.push_back("<< /S /Named /N /Print /Next " + std::to_string(5 + i) + " 0 R >>");
        g.objects.push_back("<< /S /Named /N /Print >>");
        graphs.push_back(g);
    }
    for (const SGraph& g : graphs) {
        SCOPED_TRACE(g.what);
        STestDocument doc = OpenPdfBytes(ActionFile(g.objects));
        ASSERT_EQ(doc.status, PDF_OK);
        CPdfIndirectObject object(doc.document.get());
        ASSERT_EQ(doc.document->LoadObject(4, 0, &object), PDF_OK);
        CPdfAction* action = nullptr;
        int status = CPdfAction::Create(doc.document.get(), static_cast<CPdfDictionary*>(object.GetObject()), &action);
        // The graph that should load is recognised by its label, so the text here and the one
        // given above must stay the same; otherwise it would be held to the error expected of the
        // others.
        if (strcmp(g.what, "chain at the nesting limit") == 0) {
            ASSERT_EQ(status, PDF_OK);
            // Counting starts at 1 for the top action, and the 31 steps along the first followers
            // bring it to 32.
            unsigned length = 1;
            for (const CPdfAction* a = action; a->GetNextCount(); a = a->GetNext(0))
                ++length;
            EXPECT_EQ(length, CPdfAction::kMaxNesting);
        } else {
            EXPECT_EQ(status, PDF_ERR_INVALID);
        }
        delete action;
    }
}

TEST(Action, CreateFromDestination)
{
    // Object 4 is a bare destination array here, not an action dictionary. The first case reaches
    // it through a reference, the second gives a name, and the third is a type that cannot be a
    // destination.
    STestDocument doc = OpenPdfBytes(ActionFile({"[3 0 R /FitH 700]"}));
    ASSERT_EQ(doc.status, PDF_OK);
    struct SCase {
        CPdfObject* value;
        int status;
        const char* expected;
    } cases[] = {
        {CPdfSimpleObject::CreateReference(4, 0), PDF_OK, "GoTo ref=3 kind=4 mask=1\n"},
        {CPdfSimpleObject::CreateString("intro", 5), PDF_OK, "GoTo name=intro\n"},
        {CPdfSimpleObject::CreateInteger(3), PDF_ERR_WRONG_TYPE, ""},
    };
    for (const SCase& c : cases) {
        CPdfAction* action = nullptr;
        EXPECT_EQ(CPdfActionGoTo::CreateFromDestination(doc.document.get(), c.value, &action), c.status);
        std::string text;
        if (action) {
            EXPECT_EQ(action->GetNextCount(), 0u);
            Describe(action, 0, &text);
        }
        EXPECT_EQ(text, c.expected);
        delete action;
        // The test keeps its own hold on the value throughout, so it releases it once per case
        // whether or not an action was made, and after that action has been deleted.
        c.value->Release();
    }
}

// Object 4 is the action; the form holds a (with kid a.c, object 7) and b; 8 on are free.
std::string FormActionFile(const std::vector<std::string>& more, const std::string& a = "<< /T (a) /FT /Tx /Kids [7 0 R] >>",
                           const std::string& b = "<< /T (b) /FT /Btn >>")
{
    // Object numbers again follow from the order: the first extra string is object 4, the fields
    // a, b and c are 5, 6 and 7, and the second extra string becomes object 8. The list therefore
    // needs at least one entry. For example {action, "-7"} makes /Flags 8 0 R read -7.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        more[0],
        a,
        b,
        "<< /T (c) /Parent 5 0 R >>",
    };
    objects.insert(objects.end(), more.begin() + 1, more.end());
    return BuildPdf(objects);
}

// The two form actions differ in strictness. ResetForm keeps an entry that names no field as an
// empty name and succeeds, while SubmitForm fails with PDF_ERR_WRONG_TYPE for the same entry.
// Strings are taken as names without being looked up, so (x.y) stays although the form has no such
// field. 7 0 R gives a.c, the name with its parent's in front, but 7 1 R has another generation
// and gives an empty name.
std::vector<SActionCase> FormActionCases()
{
    // SubmitForm accepts /F just as a URL specification, and /FS is compared with its case: /Url
    // or a plain file string fails.
    const std::string url = "/F << /FS /URL /F (http://h/s) >>";
    return {
        {"reset, no fields, no flags", {"<< /S /ResetForm >>"}, PDF_OK, "ResetForm flags=0 fields=-\n"},
        {"reset with flags", {"<< /S /ResetForm /Flags 1 >>"}, PDF_OK, "ResetForm flags=1 fields=-\n"},
        {"reset flags by reference", {"<< /S /ResetForm /Flags 8 0 R >>", "-7"}, PDF_OK,
         "ResetForm flags=-7 fields=-\n"},
        {"reset, empty list", {"<< /S /ResetForm /Fields [] >>"}, PDF_OK, "ResetForm flags=0 fields=\n"},
        {"reset, names and references", {"<< /S /ResetForm /Fields [(a) 7 0 R 6 0 R <FEFF00E9>] >>"}, PDF_OK,
         "ResetForm flags=0 fields=[a][a.c][b][\\u00E9]\n"},
        {"reset, reference to a string", {"<< /S /ResetForm /Fields [8 0 R] >>", "(x.y)"}, PDF_OK,
         "ResetForm flags=0 fields=[x.y]\n"},
        // Whatever names no field stays in its place as an empty name.
        {"reset, no field of the form", {"<< /S /ResetForm /Fields [8 0 R (b)] >>", "<< /T (z) >>"}, PDF_OK,
         "ResetForm flags=0 fields=[][b]\n"},
        {"reset, missing object, other generation, number, null",
         {"<< /S /ResetForm /Fields [99 0 R 7 1 R 5 null (b)] >>"}, PDF_OK, "ResetForm flags=0 fields=[][][][][b]\n"},
        {"reset, fields not an array", {"<< /S /ResetForm /Fields (a) >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"reset, flags not an integer", {"<< /S /ResetForm /Flags /x >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit", {"<< /S /SubmitForm " + url + " /Fields [7 0 R (b)] /Flags 4 >>"}, PDF_OK,
         "SubmitForm url=http://h/s flags=4 fields=[a.c][b]\n"},
        {"submit, no fields", {"<< /S /SubmitForm " + url + " >>"}, PDF_OK,
         "SubmitForm url=http://h/s flags=0 fields=-\n"},
        {"submit, URL by reference", {"<< /S /SubmitForm /F 8 0 R /Fields [6 0 R] >>", "<< /FS /URL /F (u) >>"},
         PDF_OK, "SubmitForm url=u flags=0 fields=[b]\n"},
        {"submit without /F", {"<< /S /SubmitForm /Fields [(a)] >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit, /F a plain file", {"<< /S /SubmitForm /F (s.cgi) >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit, another file system", {"<< /S /SubmitForm /F << /FS /Url /F (u) >> >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit, no field of the form", {"<< /S /SubmitForm " + url + " /Fields [8 0 R] >>", "<< /T (z) >>"},
         PDF_ERR_WRONG_TYPE, ""},
        {"submit, a number", {"<< /S /SubmitForm " + url + " /Fields [(a) 5] >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit, fields not an array", {"<< /S /SubmitForm " + url + " /Fields 6 0 R >>"}, PDF_ERR_WRONG_TYPE, ""},
        {"submit, flags not an integer", {"<< /S /SubmitForm " + url + " /Flags 1.5 >>"}, PDF_ERR_WRONG_TYPE, ""},
        // In /Next chains, both ways, and a failure passes up.
        {"form actions following",
         {"<< /S /URI /URI (u) /Next [<< /S /ResetForm /Fields [(a)] >> 8 0 R] >>",
          "<< /S /SubmitForm " + url + " /Next << /S /Named /N /NextPage >> >>"},
         PDF_OK,
         "URI uri=u map=0\n  ResetForm flags=0 fields=[a]\n  SubmitForm url=http://h/s flags=0 fields=-\n    Named 3\n"},
        {"a failing submit following", {"<< /S /ResetForm /Next << /S /SubmitForm /F (s.cgi) >> >>"},
         PDF_ERR_WRONG_TYPE, ""},
    };
}

TEST(Action, FormActionTable)
{
    for (const SActionCase& c : FormActionCases())
        ExpectCreate(FormActionFile(c.objects), c);
}

// Before a form is loaded (and after Close) field names mean nothing: -996 before anything is read.
TEST(Action, FormActionsNeedAForm)
{
    // Built directly and never opened, so it has no form, which the next line makes sure of before
    // the real checks.
    CPdfDocument document(nullptr, nullptr, 0);
    ASSERT_EQ(document.GetForm(), nullptr);
    for (const char* type : {"ResetForm", "SubmitForm"}) {
        SCOPED_TRACE(type);
        CPdfDictionary* dictionary = CPdfDictionary::Create();
        ASSERT_NE(dictionary, nullptr);
        // /S is the sole entry. For ResetForm that is complete and succeeds once a form exists, so
        // its failure here comes from the missing form. SubmitForm without /F would give the same
        // status anyway.
        ASSERT_EQ(dictionary->SetName("S", type), PDF_OK);
        CPdfAction* action = nullptr;
        EXPECT_EQ(CPdfAction::Create(&document, dictionary, &action), PDF_ERR_WRONG_TYPE);
        EXPECT_EQ(action, nullptr);
        dictionary->Release();
    }
}

// A field's triggers may hold form actions: the form loads with them.
TEST(Action, FieldTriggersHoldFormActions)
{
    // The empty dictionary just fills object 4, so that the fields keep the numbers 5 to 7; the
    // actions under test sit in the /AA entries of a and b.
    STestDocument doc = OpenPdfBytes(FormActionFile(
        {"<< >>"}, "<< /T (a) /FT /Tx /Kids [7 0 R] /AA << /K << /S /ResetForm /Fields [(b) (a.c)] /Flags 1 >> >> >>",
        "<< /T (b) /FT /Btn /AA << /V << /S /SubmitForm /F << /FS /URL /F (http://h) >> /Fields [7 0 R] "
         "/Next << /S /ResetForm >> >> >> >>"));
    ASSERT_EQ(doc.status, PDF_OK);
    ASSERT_EQ(doc.document->LoadForm(), PDF_OK);
    CPdfForm* form = doc.document->GetForm();
    ASSERT_EQ(form->GetChildCount(), 2u);
    struct {
        unsigned field;
        int trigger;
        const char* expected;
    } cases[] = {
        {0, PDF_TRIGGER_KEYSTROKE, "ResetForm flags=1 fields=[b][a.c]\n"},
        {1, PDF_TRIGGER_VALIDATE, "SubmitForm url=http://h flags=0 fields=[a.c]\n  ResetForm flags=0 fields=-\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The field keeps its action, so unlike the result of Create it must not be deleted here.
        const CPdfAction* action = form->GetChild(c.field)->GetAction(c.trigger);
        ASSERT_NE(action, nullptr);
        std::string text;
        Describe(action, 0, &text);
        EXPECT_EQ(text, c.expected);
    }
}

// Triggers read once the whole tree is loaded: a form action may name the field itself, its
// kid or a field that comes later in /Fields.
TEST(Action, FieldTriggersNameAnyFieldOfTheForm)
{
    // Written on field a, this names b, which comes later in /Fields, then a itself, then its kid,
    // now object 8. Such names can be found just when the whole tree exists, hence the expected
    // [b][a][a.c].
    const std::string submit = "<< /S /SubmitForm /F << /FS /URL /F (http://h) >> /Fields [6 0 R 5 0 R 8 0 R] >>";
    STestDocument doc = OpenPdfBytes(FormActionFile(
        {"<< >>", "<< /T (c) /Parent 5 0 R /AA << /V << /S /ResetForm /Fields [6 0 R 7 0 R] >> >> >>"},
        "<< /T (a) /FT /Tx /Kids [8 0 R] /AA << /K " + submit + " >> >>",
        "<< /T (b) /FT /Btn /AA << /C << /S /ResetForm /Fields [5 0 R 8 0 R] >> >> >>"));
    ASSERT_EQ(doc.status, PDF_OK);
    ASSERT_EQ(doc.document->LoadForm(), PDF_OK);
    CPdfForm* form = doc.document->GetForm();
    ASSERT_EQ(form->GetChildCount(), 2u);
    // The kid list of a holds object 8 instead of the helper's object 7. Object 7 still names a as
    // its /Parent, but it is not reached from /Fields, so a reference to it gives the empty name
    // in the second case.
    CPdfFormField* a = form->GetChild(0);
    ASSERT_EQ(a->GetChildCount(), 1u);
    struct {
        CPdfFormField* field;
        int trigger;
        const char* expected;
    } cases[] = {
        {a, PDF_TRIGGER_KEYSTROKE, "SubmitForm url=http://h flags=0 fields=[b][a][a.c]\n"},
        {a->GetChild(0), PDF_TRIGGER_VALIDATE, "ResetForm flags=0 fields=[b][]\n"},
        {form->GetChild(1), PDF_TRIGGER_CALCULATE, "ResetForm flags=0 fields=[a][a.c]\n"},
    };
    // The first pass looks at the triggers as loaded with the form, the second at those read again
    // by Reload. The field pointers in the table are used in both passes, so the kid must survive
    // the reload of its parent, while the actions are fetched anew each time.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            const CPdfAction* action = c.field->GetAction(c.trigger);
            ASSERT_NE(action, nullptr);
            std::string text;
            Describe(action, 0, &text);
            EXPECT_EQ(text, c.expected);
        }
        // A field loaded again on its own reads its triggers again.
        ASSERT_EQ(a->Reload(), PDF_OK);
    }
}

}  // namespace

// The page keeps its /AA open and close actions while it is open; a broken one is left out
// and the page still loads.
TEST(Action, PageOpenAndCloseActions)
{
    // The /AA text goes straight into the page dictionary, and "-" in the last two members stands
    // for no action. The two actions are independent: an unknown type in /O leaves the /C action
    // in place.
    struct SCase {
        const char* what;
        std::string aa;
        std::vector<std::string> more;  // objects from 4 on
        std::string open;
        std::string close;
    } cases[] = {
        {"a script and a named action", "/AA << /O << /S /JavaScript /JS (go\\(\\)) >> /C << /S /Named /N /NextPage >> >>",
         {}, "JavaScript js=go()\n", "Named 3\n"},
        {"through references, with a chain", "/AA 4 0 R",
         {"<< /O 5 0 R >>", "<< /S /URI /URI (http://x) /Next << /S /Named /N /FirstPage >> >>"},
         "URI uri=http://x map=0\n  Named 1\n", "-"},
        {"an unknown type leaves it out", "/AA << /O << /S /Bogus >> /C << /S /Named /N /LastPage >> >>", {}, "-",
         "Named 4\n"},
        {"a /Next cycle leaves it out", "/AA << /C 4 0 R >>", {"<< /S /Named /N /PrevPage /Next 4 0 R >>"}, "-", "-"},
        {"not a dictionary", "/AA << /O 7 /C (x) >>", {}, "-", "-"},
        {"a missing object", "/AA << /O 9 0 R >>", {}, "-", "-"},
        {"/AA not a dictionary", "/AA [1]", {}, "-", "-"},
        {"no /AA", "", {}, "-", "-"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + c.aa + " >>"};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        STestDocument doc = OpenPdfBytes(BuildPdf(objects));
        ASSERT_EQ(doc.status, PDF_OK) << c.what;
        // Declared after the document and therefore destroyed before it, also when a failed check
        // ends the test early.
        PagePtr page(new CPdfPage());
        ASSERT_EQ(page->Open(doc.document.get(), 0), PDF_OK) << c.what;
        for (int i = 0; i < 2; ++i) {
            const CPdfAction* pAction = i == 0 ? page->GetOpenAction() : page->GetCloseAction();
            // The dash differs from anything Describe writes, so an absent action cannot be
            // mistaken for one with empty text.
            std::string text = "-";
            if (pAction) {
                text.clear();
                Describe(pAction, 0, &text);
            }
            EXPECT_EQ(text, i == 0 ? c.open : c.close) << c.what;
        }
        // Loading again replaces them; closing deletes them (LeakSanitizer watches both).
        ASSERT_EQ(page->Reload(), PDF_OK) << c.what;
        // After the reload the check is for presence, which must be the same as before: a broken
        // action stays left out and a good one is there again.
        EXPECT_EQ(page->GetOpenAction() != nullptr, c.open != "-") << c.what;
        page->Close();
        // Pointers got from the page earlier must not be used beyond this point, since closing has
        // deleted the actions; both getters must now return null.
        EXPECT_EQ(page->GetOpenAction(), nullptr);
        EXPECT_EQ(page->GetCloseAction(), nullptr);
    }
}

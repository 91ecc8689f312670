/*
 * Tests loading an outline from a PDF, the rows it shows as items open and close, and what is kept
 * when a load fails. Most tests describe a tree as a list of item specs, turn it into PDF bytes,
 * load those into a CPdfOutline and compare the visible titles. Some patch the bytes first to get
 * syntax the generator does not write. The remaining tests build items directly, or compare the
 * tree and the command-line tool's listing with qpdf, mutool or fixed text. Rows are numbered over
 * visible items only, so a row number is good only until the next SetExpanded call.
 */
#include "annotations/PdfOutline.h"

#include "annotations/PdfAction.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One outline item of a generated file: its children by index, its /Count sign and extras.
struct SItemSpec {
    // The defaults let {"a1"} stand for a closed leaf. The title goes between parentheses
    // unescaped, so a caller writes PDF escapes itself.
    SItemSpec(std::string t = "", std::vector<int> c = {}, bool o = false, std::string e = "")
        : title(std::move(t)), children(std::move(c)), open(o), extra(std::move(e))
    {
    }
    std::string title;
    // Indexes into the same list of specs, in sibling order.
    std::vector<int> children;
    // Decides only the sign of /Count, and so has no effect on an item without children, which
    // gets no /Count.
    bool open;
    // Raw dictionary text placed after the generated keys; it should not repeat one of them.
    std::string extra;
};

// A one-page file whose outline is the tree of specs under the top-level indexes; item i is
// object 4 + i.
std::string OutlineFile(const std::vector<SItemSpec>& items, const std::vector<int>& top)
{
    // Parents are derived from the child lists; -1 marks a top-level item.
    std::vector<int> parent(items.size(), -1);
    for (size_t i = 0; i < items.size(); ++i)
        for (int c : items[i].children)
            parent[c] = static_cast<int>(i);
    auto ref = [](int i) { return std::to_string(4 + i) + " 0 R"; };
    // Gives the sibling links for position k: the first of a chain gets no /Prev, the last no
    // /Next, and a single item neither.
    auto chainLinks = [&](const std::vector<int>& chain, size_t k) {
        std::string s;
        if (k + 1 < chain.size())
            s += " /Next " + ref(chain[k + 1]);
        if (k > 0)
            s += " /Prev " + ref(chain[k - 1]);
        return s;
    };
    // Objects 1 to 3 are fixed and the page comes after the items, so with four items it is object
    // 8. Object 3 is written even without items, to keep the numbering, but the catalog then does
    // not refer to it.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R" + std::string(items.empty() ? "" : " /Outlines 3 0 R") + " >>",
        "<< /Type /Pages /Kids [" + std::to_string(4 + items.size()) + " 0 R] /Count 1 >>",
        top.empty() ? "<< /Type /Outlines >>"
                    : "<< /Type /Outlines /First " + ref(top.front()) + " /Last " + ref(top.back()) + " >>",
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const SItemSpec& item = items[i];
        const std::vector<int>& chain = parent[i] < 0 ? top : items[parent[i]].children;
        size_t k = 0;
        // Has no bounds check: each item must be listed in some children list or in top, or the
        // search runs past the chain.
        while (chain[k] != static_cast<int>(i))
            ++k;
        std::string s = "<< /Title (" + item.title + ") /Parent " + (parent[i] < 0 ? "3 0 R" : ref(parent[i])) +
                        chainLinks(chain, k);
        // The number is that of the direct children: a closed item with two gets /Count -2. Open
        // grandchildren are not added, so the row counts expected by the tests cannot be read from
        // this number.
        if (!item.children.empty())
            s += " /First " + ref(item.children.front()) + " /Last " + ref(item.children.back()) + " /Count " +
                 (item.open ? "" : "-") + std::to_string(item.children.size());
        objects.push_back(s + " " + item.extra + " >>");
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    return BuildPdf(objects);
}

// Gives printable text for comparison, not UTF-8: ASCII stays as it is and any other code unit
// becomes U+ and its decimal value. A null title gives an empty string.
std::string Utf8Title(const CPdfOutlineItem* item)
{
    std::string out;
    for (const unsigned short* p = item->GetTitle(); p && *p; ++p)
        out += *p < 0x80 ? std::string(1, static_cast<char>(*p)) : "U+" + std::to_string(*p);
    return out;
}

// The titles of the visible rows, through GetItem.
std::vector<std::string> Rows(CPdfOutline& outline)
{
    std::vector<std::string> rows;
    for (int n = 0; n < outline.GetCount(); ++n) {
        CPdfOutlineItem* item = outline.GetItem(n);
        EXPECT_NE(item, nullptr) << n;
        // A placeholder keeps the later rows in position, so one missing item does not shift the
        // whole comparison.
        rows.push_back(item ? Utf8Title(item) : "?");
    }
    // One past the last row must give null; each caller gets this check for free.
    EXPECT_EQ(outline.GetItem(outline.GetCount()), nullptr);
    return rows;
}

// In the checks Strings{...} stands in parentheses, as the macro would otherwise split it at its
// commas.
typedef std::vector<std::string> Strings;

}  // namespace

TEST(OutlineTest, CountsRowsAndFollowsExpansion)
{
    std::vector<SItemSpec> items = {{"A", {2, 3, 4}, true}, {"B", {5, 6}, false}, {"a1"}, {"a2"}, {"a3"},
                                    {"b1"}, {"b2"}};
    STestDocument doc = OpenPdfBytes(OutlineFile(items, {0, 1}));
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfOutline outline;
    ASSERT_EQ(outline.Load(doc.document.get()), PDF_OK);
    // A, its three children and the closed B make five rows; B's two children do not count yet.
    EXPECT_EQ(outline.GetCount(), 5);
    EXPECT_EQ(Rows(outline), (Strings{"A", "a1", "a2", "a3", "B"}));
    CPdfOutlineItem* first = outline.GetItem(0);
    // The pointer is kept and used again after other items open and close; only row numbers move.
    first->SetExpanded(false);
    EXPECT_EQ(outline.GetCount(), 2);
    // With A closed, B moves up from row 4 to row 1.
    EXPECT_EQ(Utf8Title(outline.GetItem(1)), "B");
    // The closed item (Count -2) adds its rows only once opened.
    outline.GetItem(1)->SetExpanded(true);
    EXPECT_EQ(Rows(outline), (Strings{"A", "B", "b1", "b2"}));
    first->SetExpanded(true);
    // Reopening A puts its rows back above B without closing B.
    EXPECT_EQ(Rows(outline), (Strings{"A", "a1", "a2", "a3", "B", "b1", "b2"}));
    EXPECT_EQ(outline.GetItem(-1), nullptr);
}

TEST(OutlineTest, TitlesFlagsAndActions)
{
    // The first item's /Dest names object 4 + 4: the page follows the four items, which are
    // objects 4 to 7.
    std::vector<SItemSpec> items = {
        {"<FEFF004100>", {}, false, "/F 3 /Dest [" + std::to_string(4 + 4) + " 0 R /Fit]"},
        {"\\200x", {}, false, "/F 4 /A << /S /URI /URI (http://example.org) >>"},
        {"broken", {}, false, "/A << /S /NoSuchAction >>"},
        {"plain", {}, false, ""},
    };
    // The hex title is written as a hex string, not a literal.
    std::string bytes = OutlineFile(items, {0, 1, 2, 3});
    // The generator wraps every title in parentheses, so the 14 characters found here include them
    // and are replaced by the bare hex string.
    size_t at = bytes.find("(<FEFF004100>)");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 14, "<FEFF004100>");
    STestDocument doc = OpenPdfBytes(bytes);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfOutline outline;
    ASSERT_EQ(outline.Load(doc.document.get()), PDF_OK);
    ASSERT_EQ(outline.GetCount(), 4);
    // The odd trailing byte of the UTF-16 title is dropped; 0x80 is PDFDocEncoding's bullet.
    EXPECT_EQ(Utf8Title(outline.GetItem(0)), "A");
    EXPECT_EQ(Utf8Title(outline.GetItem(1)), "U+8226x");
    // /F 3 sets both style bits. /F 4 sets neither of them, and the other bit is not passed on.
    EXPECT_EQ(outline.GetItem(0)->GetFlags(), CPdfOutlineItem::kItalic | CPdfOutlineItem::kBold);
    EXPECT_EQ(outline.GetItem(1)->GetFlags(), 0u);
    ASSERT_NE(outline.GetItem(0)->GetAction(), nullptr);
    // A /Dest is offered as a go-to action, so callers have a single way to follow an item.
    EXPECT_EQ(outline.GetItem(0)->GetAction()->GetType(), PDF_ACTION_GOTO);
    ASSERT_NE(outline.GetItem(1)->GetAction(), nullptr);
    EXPECT_EQ(outline.GetItem(1)->GetAction()->GetType(), PDF_ACTION_URI);
    // An unknown action type costs the item its action only; the load itself succeeded and the
    // item is still listed.
    EXPECT_EQ(outline.GetItem(2)->GetAction(), nullptr);
    EXPECT_EQ(outline.GetItem(3)->GetAction(), nullptr);
}

TEST(OutlineTest, FailedLoadsKeepTheItemsRead)
{
    struct SCase {
        const char* what;
        std::vector<SItemSpec> items;
        std::vector<int> top;
        int status;
        // Rows that remain after the failed load.
        int count;
    };
    // The first case has no items, so its catalog has no /Outlines entry. In the second the broken
    // middle item stops the load, with two of the three items left.
    std::vector<SCase> cases = {
        {"no outline", {}, {}, PDF_ERR_NOT_FOUND, 0},
        {"missing title", {{"A"}, {"B", {}, false, ""}, {"C"}}, {0, 1, 2}, PDF_ERR_NOT_FOUND, 2},
    };
    for (const SCase& c : cases) {
        std::string bytes = OutlineFile(c.items, c.top);
        if (!c.items.empty()) {
            size_t at = bytes.find("/Title (B) ");
            ASSERT_NE(at, std::string::npos);
            // Both strings are 11 bytes long, so the misspelt key does not move any later object
            // in the file.
            bytes.replace(at, 11, "/Tittle (B)");
        }
        STestDocument doc = OpenPdfBytes(bytes);
        ASSERT_EQ(doc.status, PDF_OK) << c.what;
        CPdfOutline outline;
        EXPECT_EQ(outline.Load(doc.document.get()), c.status) << c.what;
        EXPECT_EQ(outline.GetCount(), c.count) << c.what;
    }
}

TEST(OutlineTest, CyclesAndDeepNestingEndTheLoad)
{
    // A Next chain back to the first item, and an item that is its own first child.
    for (const char* extra : {"/Next 4 0 R", "/First 5 0 R /Count 1"}) {
        // B is object 5, the last of its chain and childless, so it has no generated /Next or
        // /First that the extra text would repeat.
        std::vector<SItemSpec> items = {{"A"}, {"B", {}, false, extra}};
        std::string bytes = OutlineFile(items, {0, 1});
        STestDocument doc = OpenPdfBytes(bytes);
        ASSERT_EQ(doc.status, PDF_OK);
        CPdfOutline outline;
        EXPECT_EQ(outline.Load(doc.document.get()), PDF_ERR_INVALID) << extra;
        // A and B appear once each: the loop is noticed before either is listed again.
        EXPECT_EQ(outline.GetCount(), 2) << extra;
    }
    // Each item the only child of the one before, 300 deep.
    std::vector<SItemSpec> items(300);
    // Every item but the last is open, so nothing is hidden by the file itself. The test needs 300
    // to be beyond the accepted depth but does not fix the limit.
    for (int i = 0; i < 300; ++i) {
        items[i].title = "t" + std::to_string(i);
        items[i].open = true;
        if (i + 1 < 300)
            items[i].children = {i + 1};
    }
    STestDocument doc = OpenPdfBytes(OutlineFile(items, {0}));
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfOutline outline;
    EXPECT_EQ(outline.Load(doc.document.get()), PDF_ERR_INVALID);
    // The items made stay: the deepest chains were cut, the rest collapsed as loaded.
    ASSERT_GE(outline.GetCount(), 1);
    EXPECT_EQ(Utf8Title(outline.GetItem(0)), "t0");
}

TEST(OutlineTest, DeepTreesAreDeletedWithoutRecursion)
{
    CPdfOutlineItem* root = new CPdfOutlineItem(nullptr, nullptr);
    CPdfOutlineItem* item = root;
    // Each new item takes the previous one as its parent, which makes one chain of 200000 levels
    // below the root.
    for (int i = 0; i < 200000; ++i)
        item = new CPdfOutlineItem(item, nullptr);
    // New items start closed, so the root counts only itself.
    EXPECT_EQ(root->GetVisibleCount(), 1);
    // Only the root is deleted, as it owns the rest. There is no assertion: a destructor calling
    // itself once per level would be likely to exhaust the stack here.
    delete root;
}

TEST(OutlineTest, RandomTreesMatchAWalkAfterRandomExpansion)
{
    // A fixed seed and plain remainders give the same trees on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        int nItems = 1 + static_cast<int>(random() % 60);
        std::vector<SItemSpec> items(nItems);
        std::vector<int> top, parent(nItems, -1);
        for (int i = 0; i < nItems; ++i) {
            items[i].title = "i" + std::to_string(i);
            items[i].open = random() % 2;
            // The parent is -1 or an earlier item: for i = 3 the result lies between -1 and 2. No
            // cycle can arise, and siblings are appended in index order.
            int p = i == 0 ? -1 : static_cast<int>(random() % (i + 1)) - 1;
            parent[i] = p;
            (p < 0 ? top : items[p].children).push_back(i);
        }
        STestDocument doc = OpenPdfBytes(OutlineFile(items, top));
        ASSERT_EQ(doc.status, PDF_OK);
        CPdfOutline outline;
        ASSERT_EQ(outline.Load(doc.document.get()), PDF_OK);
        // The model's own open flags. A leaf counts as closed whatever its spec says, since the
        // file holds no /Count for it.
        std::vector<bool> open(nItems);
        for (int i = 0; i < nItems; ++i)
            open[i] = items[i].open && !items[i].children.empty();
        for (int step = 0; step < 12; ++step) {
            // The model: a depth-first walk through the open items.
            Strings expected;
            // Pushed in reverse, so that the first sibling is popped first and its children come
            // before the next sibling.
            std::vector<int> stack(top.rbegin(), top.rend());
            while (!stack.empty()) {
                int i = stack.back();
                stack.pop_back();
                expected.push_back(items[i].title);
                if (open[i])
                    stack.insert(stack.end(), items[i].children.rbegin(), items[i].children.rend());
            }
            ASSERT_EQ(outline.GetCount(), static_cast<int>(expected.size())) << round << " " << step;
            ASSERT_EQ(Rows(outline), expected) << round << " " << step;
            // Rows out of order, past the cursor and before it.
            int n = static_cast<int>(random() % expected.size());
            ASSERT_EQ(Utf8Title(outline.GetItem(n)), expected[n]);
            int k = static_cast<int>(random() % expected.size());
            CPdfOutlineItem* item = outline.GetItem(k);
            ASSERT_EQ(Utf8Title(item), expected[k]);
            // Toggle an item that has children (if any); its row tells which one it is.
            int i = std::stoi(expected[k].substr(1));
            bool bOpen = !item->IsExpanded();
            item->SetExpanded(bOpen);
            // A leaf is toggled as well, but the model stays unchanged: opening it must not add
            // rows.
            if (!items[i].children.empty())
                open[i] = bOpen;
        }
    }
}

TEST(OutlineTest, AgreesWithQpdf)
{
    if (!ToolsAvailable())
        GTEST_SKIP() << "qpdf is not available";
    std::vector<SItemSpec> items = {{"Intro", {2, 3}, true}, {"Body", {4}, false}, {"One"}, {"Two"},
                                    {"Deep", {5}, true},     {"Deeper"}};
    std::string path = TempPath("outline.pdf");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // qpdf reads it.
    std::ofstream(path, std::ios::binary) << OutlineFile(items, {0, 1});
    // Prints depth, title and state separated by tabs, parents before children. It uses single
    // quotes only, because the shell gets it inside double quotes.
    std::string script = "import json,sys\n"
                         "d=json.load(open(sys.argv[1]))['outlines']\n"
                         "def w(l,n):\n"
                         "  for o in l:\n"
                         "    print(n, o['title'], 'open' if o['open'] else 'closed', sep='\\t')\n"
                         "    w(o['kids'], n+1)\n"
                         "w(d,0)\n";
    std::string json = TempPath("outline.json");
    int nExit = -1;
    RunCommand("qpdf --json --json-key=outlines '" + path + "' > '" + json + "'", &nExit);
    ASSERT_EQ(nExit, 0);
    std::string peer = RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + json + "'", &nExit);
    ASSERT_EQ(nExit, 0) << peer;

    STestDocument doc = OpenPdfPath(path);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfOutline outline;
    ASSERT_EQ(outline.Load(doc.document.get()), PDF_OK);
    std::string ours;
    // Depth-first in document order.
    std::vector<std::pair<const CPdfOutlineItem*, int>> work;
    // Inserting at the front leaves the first top-level item at the back, where the loop takes its
    // next one.
    for (const CPdfOutlineItem* p = outline.GetFirst(); p; p = p->GetNext())
        work.insert(work.begin(), {p, 0});
    while (!work.empty()) {
        auto [item, depth] = work.back();
        work.pop_back();
        ours += std::to_string(depth) + "\t" + Utf8Title(item) + "\t" + (item->IsExpanded() ? "open" : "closed") + "\n";
        std::vector<std::pair<const CPdfOutlineItem*, int>> kids;
        for (const CPdfOutlineItem* c = item->GetFirstChild(); c; c = c->GetNext())
            kids.push_back({c, depth + 1});
        // Children are added in reverse for the same reason, so they come out in document order
        // directly after their parent.
        work.insert(work.end(), kids.rbegin(), kids.rend());
    }
    // qpdf says "open" for leaves by their missing Count; only items with children are compared.
    std::string peerWithKids, oursWithKids;
    // Both texts go through the same steps, and the address of the text decides which result is
    // stored.
    for (const std::string* text : {&peer, &ours}) {
        std::string out;
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            std::string line = text->substr(start, end - start);
            // A last line without a newline ends the loop; npos + 1 would wrap to 0 and start
            // over.
            start = end == std::string::npos ? text->size() : end + 1;
            std::string title = line.substr(line.find('\t') + 1);
            title = title.substr(0, title.find('\t'));
            // The leaves are named by hand, so this line must follow changes to the items above.
            bool leaf = title == "One" || title == "Two" || title == "Deeper";
            // Cuts a leaf's line at its last tab, which keeps depth and title in the comparison
            // and drops the state.
            out += leaf ? line.substr(0, line.rfind('\t')) + "\n" : line + "\n";
        }
        (text == &peer ? peerWithKids : oursWithKids) = out;
    }
    EXPECT_EQ(oursWithKids, peerWithKids);
    remove(path.c_str());
    remove(json.c_str());
}

// The tool's outline of corpus files against `mutool show FILE outline`: the same items in the
// same order, the same open, closed and leaf states, the same titles and pages (1-based there).
TEST(OutlineToolTest, AgreesWithMutool)
{
    if (!CorpusUnavailable().empty())
        GTEST_SKIP() << CorpusUnavailable();
    int nExit = -1;
    RunCommand("mutool -v 2>&1", &nExit);
    // Either 0 or 1 shows that mutool ran; a shell reports a missing command as 127.
    if (nExit != 0 && nExit != 1)
        GTEST_SKIP() << "mutool is not available";
    for (const char* file : {"006-pdflatex-outline/pdflatex-outline.pdf", "014-outlines/mistitled_outlines_example.pdf",
                             "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"}) {
        std::string path = CorpusPath(file);
        SToolRun run = RunVellumTool("outline " + QuoteArgument(path));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string peer = RunCommand("mutool show " + QuoteArgument(path) + " outline", &nExit);
        ASSERT_EQ(nExit, 0) << file;
        // Ours: LEVEL STATE FLAGS TITLE ACTION; mutool: MARK, LEVEL tabs, "TITLE", #page=N&...
        std::istringstream ours(run.out), theirs(peer);
        std::string a, b;
        int nItems = 0;
        // The peer's lines drive the loop, and each takes one of ours, so a missing item is
        // noticed at once.
        while (std::getline(theirs, b)) {
            ASSERT_TRUE(std::getline(ours, a)) << file << ": we list fewer items";
            std::vector<std::string> f;
            std::istringstream fields(a);
            for (std::string x; std::getline(fields, x, '\t');)
                f.push_back(x);
            // Splitting at tabs gives no field for an empty end of line, so the action column must
            // hold some text even where there is no action.
            ASSERT_EQ(f.size(), 5u) << a;
            const char* mark = f[1] == "open" ? "-" : f[1] == "closed" ? "+" : "|";
            EXPECT_EQ(b.substr(0, 1), mark) << file << ": " << a << " / " << b;
            // The mark is at position 0 and the tabs run up to the quote, so a quote at 2 means
            // one tab, which is level 0.
            size_t nTabs = b.find('"') - 1;
            EXPECT_EQ(static_cast<int>(nTabs), std::stoi(f[0]) + 1) << a << " / " << b;
            EXPECT_NE(b.find("\"" + f[3] + "\""), std::string::npos) << a << " / " << b;
            size_t at = f[4].find("page=");
            if (at != std::string::npos) {
                // Our page=4 must match "#page=5&" there. The closing & keeps page 5 from matching
                // 50.
                EXPECT_NE(b.find("#page=" + std::to_string(std::stoi(f[4].substr(at + 5)) + 1) + "&"), std::string::npos)
                    << a << " / " << b;
            }
            ++nItems;
        }
        // After the items we print one more line, starting with "rows ". If we listed too many
        // items, one of them would stand here instead and fail the check.
        EXPECT_TRUE(std::getline(ours, a) && a == "rows " + a.substr(5)) << file;
        // Without this an empty listing from the peer would pass unchecked.
        EXPECT_GT(nItems, 0) << file;
    }
}

TEST(OutlineToolTest, ActionChainsPrintTheirMembers)
{
    // Objects are numbered from 1, so the reset action is object 4 and the submit action, reached
    // through the first entry of its /Next array, is object 5.
    std::string bytes = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /S /ResetForm /Fields [(a) (b)] /Flags 1 /Next [5 0 R << /S /Named /N /NextPage >>] >>",
        "<< /S /SubmitForm /F << /FS /URL /F (http://example.org/s) >> /Next << /S /URI /URI (x:y) >> >>",
    });
    std::string path = WriteTempFile("actions.pdf", bytes);
    SToolRun run = RunVellumTool("action " + QuoteArgument(path) + " 4");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each step along /Next indents by two spaces. The submit action's own follower is printed
    // before the array's second entry, so the order is depth-first. Members absent from the file
    // show as 0 or a dash.
    EXPECT_EQ(run.out, "ResetForm flags=1 fields=a,b\n"
                       "  SubmitForm url=http://example.org/s flags=0 fields=-\n"
                       "    URI uri=x:y map=0\n"
                       "  Named NextPage\n");
    // An unknown destination name must be reported by exit code 1.
    SToolRun missing = RunVellumTool("dest " + QuoteArgument(path) + " nowhere");
    EXPECT_EQ(missing.exitCode, 1);
    remove(path.c_str());
}

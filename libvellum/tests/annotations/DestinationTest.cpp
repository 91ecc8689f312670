/*
 * Checks that a destination is read correctly from a PDF value, given directly or looked up by
 * name. The tests build small three-page PDFs in memory, load destinations from them, flatten each
 * result with Read and compare it with a record spelled out by Explicit or Named. The files and
 * cases from NamedFiles serve two tests: one compares with the expected records, the other with
 * what pdfinfo lists for the same bytes. A case added there therefore has to suit both.
 */
#include "annotations/PdfDestination.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <stdlib.h>
#include <string.h>

namespace {

// Three pages (objects 3, 4, 5) under object 2; the catalog (object 1) gets catalogExtra and
// the objects from 6 on follow.
std::string ThreePageFile(const std::string& catalogExtra, const std::vector<std::string>& more)
{
    // Objects are numbered by their place in this list, from 1, so the first entry of more becomes
    // 6 0 R. Another fixed entry would shift the references in the tables below.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return BuildPdf(objects);
}

// What a loaded record says, pages 0-based whether given by reference or by number (-1: none).
struct SRecord {
    // These defaults stand for an empty record. The tables write {} for a load that must fail, so
    // a failed load has to leave kind 0, no page, no bits and no name behind.
    int kind = 0;
    int page = -1;
    int mask = 0;
    float left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
    std::string name;
    // Tells an empty name, as in (), from no name at all.
    bool hasName = false;
};

// Flattens a destination so that the tests can compare it field by field. Values whose mask bit is
// clear stay 0, and their getters are not called.
SRecord Read(CPdfDocument* document, const CPdfDestination& d)
{
    SRecord r;
    r.kind = d.GetKind();
    r.mask = d.GetPresentMask();
    int number = 0, generation = 0, index = -1;
    if (d.GetPageReference(&number, &generation)) {
        // A record holds the page either as a reference or as a number, not both.
        EXPECT_FALSE(d.GetPageIndex(&index));
        EXPECT_EQ(document->GetPageIndex(number, generation, &r.page), PDF_OK) << number << " " << generation;
    } else if (d.GetPageIndex(&index)) {
        r.page = index;
    }
    const char* name = nullptr;
    int length = -1;
    // The name is copied by length and not up to a terminator, because it may contain a zero byte,
    // as <4300 41> does in ValueTable.
    if ((r.hasName = d.GetName(&name, &length)))
        r.name.assign(name, static_cast<size_t>(length));
    if (r.mask & PDF_DEST_HAS_LEFT)
        r.left = d.GetLeft();
    if (r.mask & PDF_DEST_HAS_TOP)
        r.top = d.GetTop();
    if (r.mask & PDF_DEST_HAS_RIGHT)
        r.right = d.GetRight();
    if (r.mask & PDF_DEST_HAS_BOTTOM)
        r.bottom = d.GetBottom();
    if (r.mask & PDF_DEST_HAS_ZOOM)
        r.zoom = d.GetZoom();
    return r;
}

// The arguments run left, top, right, bottom, which is not the order of a /FitR array: [0 /FitR 10
// 20 30 40] holds left, bottom, right, top and is expected as 10, 40, 30, 20.
SRecord Explicit(int kind, int page, int mask, float left = 0, float top = 0, float right = 0, float bottom = 0,
                 float zoom = 0)
{
    SRecord r;
    r.kind = kind;
    r.page = page;
    r.mask = mask;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.zoom = zoom;
    return r;
}

SRecord Named(const std::string& name)
{
    SRecord r;
    r.kind = PDF_DEST_NAMED;
    r.name = name;
    r.hasName = true;
    return r;
}

struct SLoadCase {
    const char* value;
    int status;
    SRecord expected;
};

// Exact comparison of the floats works because the numbers in the tables, such as 1.5 or 72, have
// an exact binary form.
void ExpectRecord(const SRecord& r, const SRecord& e)
{
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.page, e.page);
    EXPECT_EQ(r.mask, e.mask);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
    EXPECT_EQ(r.zoom, e.zoom);
    EXPECT_EQ(r.hasName, e.hasName);
    EXPECT_EQ(r.name, e.name);
}

TEST(DestinationLoad, ValueTable)
{
    // Objects: 6 [1 /Fit], 7 "7 0 R" (refers to itself), 8 42, 9 (fromref), 10 a dictionary,
    // 11 a reference to 12, 12 [1 /FitH 5].
    std::vector<std::string> more = {"[1 /Fit]", "7 0 R", "42", "(fromref)", "<< /D [0 /Fit] >>", "12 0 R", "[1 /FitH 5]"};
    STestDocument doc = OpenPdfBytes(ThreePageFile("", more));
    ASSERT_EQ(doc.status, PDF_OK);

    // In the masks top is 1, left 4 and zoom 16, so 5 means left and top, 21 all three of /XYZ,
    // and 15 the four sides of /FitR. A zoom of 0 counts as absent. A missing or non-numeric view
    // value merely leaves its bit clear, except in /FitR, where all four are needed. A page number
    // past the end still loads, as 3 does with pages 0 to 2, while -1 is refused.
    const SLoadCase cases[] = {
        {"[3 0 R /XYZ 100 700 0]", PDF_OK, Explicit(PDF_DEST_XYZ, 0, 5, 100, 700)},
        {"[3 /XYZ null null null]", PDF_OK, Explicit(PDF_DEST_XYZ, 3, 0)},
        {"[0 /FitR 10 20 30]", PDF_ERR_NOT_FOUND, {}},
        {"[-1 /Fit]", PDF_ERR_INVALID, {}},
        {"[5 0 R /Fit 1]", PDF_OK, Explicit(PDF_DEST_FIT, 2, 0)},
        {"(Chapter1)", PDF_OK, Named("Chapter1")},
        {"/Chapter1", PDF_OK, Named("Chapter1")},
        {"<4300 41>", PDF_OK, Named(std::string("C\0A", 3))},
        {"()", PDF_OK, Named("")},
        {"[0 /FitR 10 20 30 40]", PDF_OK, Explicit(PDF_DEST_FITR, 0, 15, 10, 40, 30, 20)},
        {"[4 0 R /XYZ 1.5 2 3]", PDF_OK, Explicit(PDF_DEST_XYZ, 1, 21, 1.5f, 2, 0, 0, 3)},
        {"[4 0 R /XYZ /a (b) 3]", PDF_OK, Explicit(PDF_DEST_XYZ, 1, 16, 0, 0, 0, 0, 3)},
        {"[4 0 R /XYZ 8 0 R]", PDF_OK, Explicit(PDF_DEST_XYZ, 1, 4, 42)},
        {"[2 /FitH]", PDF_OK, Explicit(PDF_DEST_FITH, 2, 0)},
        {"[2 /FitH 7]", PDF_OK, Explicit(PDF_DEST_FITH, 2, 1, 0, 7)},
        {"[2 /FitV 8]", PDF_OK, Explicit(PDF_DEST_FITV, 2, 4, 8)},
        {"[2 /FitV (x)]", PDF_OK, Explicit(PDF_DEST_FITV, 2, 0)},
        {"[2 /FitB]", PDF_OK, Explicit(PDF_DEST_FITB, 2, 0)},
        {"[2 /FitBH -3]", PDF_OK, Explicit(PDF_DEST_FITBH, 2, 1, 0, -3)},
        {"[2 /FitBV 9]", PDF_OK, Explicit(PDF_DEST_FITBV, 2, 4, 9)},
        {"[2.0 /Fit]", PDF_OK, Explicit(PDF_DEST_FIT, 2, 0)},
        {"[2 /Bogus]", PDF_ERR_WRONG_TYPE, {}},
        {"[2 5]", PDF_ERR_WRONG_TYPE, {}},
        {"[2]", PDF_ERR_NOT_FOUND, {}},
        {"[]", PDF_ERR_NOT_FOUND, {}},
        {"[(x) /Fit]", PDF_ERR_WRONG_TYPE, {}},
        {"[0 /FitR 10 20 (x) 40]", PDF_ERR_WRONG_TYPE, {}},
        {"[0 0 R /Fit]", PDF_ERR_INVALID, {}},
        {"12", PDF_ERR_WRONG_TYPE, {}},
        {"true", PDF_ERR_WRONG_TYPE, {}},
        {"<< /D [0 /Fit] >>", PDF_ERR_WRONG_TYPE, {}},
        {"null", PDF_ERR_WRONG_TYPE, {}},
        // References are followed; an object whose value is itself a reference ends the load
        // at once with -999, a loop on itself included.
        {"6 0 R", PDF_OK, Explicit(PDF_DEST_FIT, 1, 0)},
        {"9 0 R", PDF_OK, Named("fromref")},
        {"8 0 R", PDF_ERR_WRONG_TYPE, {}},
        {"10 0 R", PDF_ERR_WRONG_TYPE, {}},
        {"7 0 R", PDF_ERR_INVALID, {}},
        {"11 0 R", PDF_ERR_INVALID, {}},
        {"12 0 R", PDF_OK, Explicit(PDF_DEST_FITH, 1, 1, 0, 5)},
        {"99 0 R", PDF_ERR_NOT_FOUND, {}},
    };
    for (const SLoadCase& c : cases) {
        SCOPED_TRACE(c.value);
        // LoadValue is given no document, so a reference such as 6 0 R reaches Load unresolved,
        // and Load looks it up in doc. The value stays with holder until the release at the end of
        // the row.
        CPdfObject* holder = LoadValue(std::string("[") + c.value + "]");
        ASSERT_NE(holder, nullptr);
        CPdfObject* value = static_cast<CPdfArray*>(holder)->GetValue(0);
        // A record that held a name before must not keep it.
        CPdfDestination d;
        // With a name loaded first, the failing rows also show that Load clears the record, since
        // {} has kind 0 and no name.
        CPdfObject* old = CPdfSimpleObject::CreateName("old");
        ASSERT_EQ(d.Load(doc.document.get(), old), PDF_OK);
        old->Release();
        EXPECT_EQ(d.Load(doc.document.get(), value), c.status);
        ExpectRecord(Read(doc.document.get(), d), c.expected);
        holder->Release();
    }
}


struct SNamedCase {
    const char* name;
    int status;
    SRecord expected;
};

struct SNamedFile {
    const char* what;
    std::string catalogExtra;
    std::vector<std::string> more;
    std::vector<SNamedCase> cases;
};

// Names in a tree have to stay sorted and inside their node's /Limits, as PDF name trees require.
std::vector<SNamedFile> NamedFiles()
{
    // A name is looked up in the name tree first and then in the catalog's /Dests, so where both
    // hold a, page 0 from the tree wins over page 1. The value may be an array or a dictionary
    // with /D, direct or by reference. A value that is found but unusable gives PDF_ERR_INVALID,
    // and so does a catalog with neither /Names nor /Dests; a name missing when either key exists
    // gives PDF_ERR_NOT_FOUND. epsilon tests a gap, as it sorts inside the limits alpha to gamma.
    return {
        {"name tree with kids and limits",
         "/Names << /Dests 6 0 R >>",
         {"<< /Kids [7 0 R 8 0 R] >>",
          "<< /Limits [(alpha) (gamma)] /Names [(alpha) [3 0 R /XYZ 10 20 0] (beta) 9 0 R (delta) 10 0 R"
          " (gamma) [2 /FitBH 9]] >>",
          "<< /Limits [(nodest) (zeta)] /Names [(nodest) << /S /GoTo >> (noun) /alpha (str) (alpha)"
          " (zeta) [5 0 R /FitH 7]] >>",
          "<< /D [4 0 R /FitR 1 2 3 4] >>", "[5 0 R /FitV 72]"},
         {{"alpha", PDF_OK, Explicit(PDF_DEST_XYZ, 0, 5, 10, 20)},
          {"beta", PDF_OK, Explicit(PDF_DEST_FITR, 1, 15, 1, 4, 3, 2)},
          {"delta", PDF_OK, Explicit(PDF_DEST_FITV, 2, 4, 72)},
          {"gamma", PDF_OK, Explicit(PDF_DEST_FITBH, 2, 1, 0, 9)},
          {"zeta", PDF_OK, Explicit(PDF_DEST_FITH, 2, 1, 0, 7)},
          // A dictionary without /D, and values that are names: nothing to go to.
          {"nodest", PDF_ERR_INVALID, {}},
          {"noun", PDF_ERR_INVALID, {}},
          {"str", PDF_ERR_INVALID, {}},
          {"epsilon", PDF_ERR_NOT_FOUND, {}},
          {"", PDF_ERR_NOT_FOUND, {}}}},
        {"catalog /Dests only",
         "/Dests 6 0 R",
         {"<< /first [3 0 R /Fit] /second << /D [4 0 R /FitV 72] >> /third 7 0 R /bad << /S /GoTo >>"
          " /named (first) >>",
          "<< /D [5 0 R /XYZ null 300 2] >>"},
         {{"first", PDF_OK, Explicit(PDF_DEST_FIT, 0, 0)},
          {"second", PDF_OK, Explicit(PDF_DEST_FITV, 1, 4, 72)},
          {"third", PDF_OK, Explicit(PDF_DEST_XYZ, 2, 17, 0, 300, 0, 0, 2)},
          {"bad", PDF_ERR_INVALID, {}},
          {"named", PDF_ERR_INVALID, {}},
          {"fourth", PDF_ERR_NOT_FOUND, {}}}},
        {"/Names for scripts beside catalog /Dests",
         "/Names << /JavaScript << /Names [] >> >> /Dests << /old [4 0 R /Fit] >>",
         {},
         {{"old", PDF_OK, Explicit(PDF_DEST_FIT, 1, 0)}, {"new", PDF_ERR_NOT_FOUND, {}}}},
        {"name tree first, then catalog /Dests",
         "/Names << /Dests << /Names [(a) [3 0 R /Fit]] >> >> /Dests << /a [4 0 R /Fit] /b [5 0 R /FitB] >>",
         {},
         {{"a", PDF_OK, Explicit(PDF_DEST_FIT, 0, 0)},
          {"b", PDF_OK, Explicit(PDF_DEST_FITB, 2, 0)},
          {"c", PDF_ERR_NOT_FOUND, {}}}},
        {"/Names without /Dests, no catalog /Dests",
         "/Names << /JavaScript << /Names [] >> >>",
         {},
         {{"a", PDF_ERR_NOT_FOUND, {}}}},
        {"neither /Names nor /Dests", "", {}, {{"a", PDF_ERR_INVALID, {}}}},
    };
}

TEST(DestinationLoadNamed, Table)
{
    for (const SNamedFile& f : NamedFiles()) {
        SCOPED_TRACE(f.what);
        STestDocument doc = OpenPdfBytes(ThreePageFile(f.catalogExtra, f.more));
        ASSERT_EQ(doc.status, PDF_OK);
        for (const SNamedCase& c : f.cases) {
            SCOPED_TRACE(c.name);
            CPdfDestination d;
            EXPECT_EQ(d.LoadNamed(doc.document.get(), c.name, static_cast<int>(strlen(c.name))), c.status);
            ExpectRecord(Read(doc.document.get(), d), c.expected);
        }
    }
}

// One line of pdfinfo -dests: "   2 [ FitR    1    2    3    4] "beta"", pages from 1.
struct SPeerDest {
    int page = 0;
    std::string kind;
    std::vector<std::string> values;  // "null" for an absent one
    std::string name;
};

std::vector<SPeerDest> PdfInfoDests(const std::string& path)
{
    std::vector<SPeerDest> dests;
    std::istringstream lines(RunCommand("pdfinfo -dests " + QuoteArgument(path) + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find('['), close = line.find(']'), quote = line.find('"');
        // Lines without the brackets and a quote are not destinations and are skipped. The order
        // check keeps close - open - 1 below from wrapping round.
        if (open == std::string::npos || close == std::string::npos || quote == std::string::npos || close < open)
            continue;
        SPeerDest d;
        // For the line shown above, the part before the bracket gives page 2, the first word
        // inside gives FitR, and the rest become the values 1, 2, 3, 4. atoi skips the leading
        // blanks.
        d.page = atoi(line.substr(0, open).c_str());
        std::istringstream words(line.substr(open + 1, close - open - 1));
        words >> d.kind;
        for (std::string w; words >> w;)
            d.values.push_back(w);
        // Searching for the closing quote from the right keeps quotes that are part of the name.
        d.name = line.substr(quote + 1, line.rfind('"') - quote - 1);
        dests.push_back(d);
    }
    return dests;
}

const char* KindName(int kind)
{
    // Indexed by kind, so the order must follow the PDF_DEST_ constants from XYZ at 2 to FitBV at
    // 9. A kind added after that needs an entry here and a new bound below.
    static const char* const names[] = {"", "", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    return kind >= 0 && kind <= PDF_DEST_FITBV ? names[kind] : "";
}

// The view values in pdfinfo's order for the kind, "null" where the mask has no bit.
std::vector<float> PeerOrder(const SRecord& r, std::vector<int>* bits)
{
    // The bits and the returned values must have the same length and order, as SameAsPeer walks
    // them side by side.
    switch (r.kind) {
    case PDF_DEST_XYZ:
        *bits = {PDF_DEST_HAS_LEFT, PDF_DEST_HAS_TOP, PDF_DEST_HAS_ZOOM};
        return {r.left, r.top, r.zoom};
    case PDF_DEST_FITH:
    case PDF_DEST_FITBH:
        *bits = {PDF_DEST_HAS_TOP};
        return {r.top};
    case PDF_DEST_FITV:
    case PDF_DEST_FITBV:
        *bits = {PDF_DEST_HAS_LEFT};
        return {r.left};
    case PDF_DEST_FITR:
        *bits = {PDF_DEST_HAS_LEFT, PDF_DEST_HAS_BOTTOM, PDF_DEST_HAS_RIGHT, PDF_DEST_HAS_TOP};
        return {r.left, r.bottom, r.right, r.top};
    default:
        bits->clear();
        return {};
    }
}

bool SameAsPeer(const SRecord& r, const SPeerDest& p)
{
    // Our pages count from 0 and those of pdfinfo from 1.
    if (r.page + 1 != p.page || p.kind != KindName(r.kind))
        return false;
    std::vector<int> bits;
    std::vector<float> values = PeerOrder(r, &bits);
    if (values.size() != p.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        bool present = (r.mask & bits[i]) != 0;
        // A value that one side has and the other lacks is a mismatch, even where ours reads as 0.
        if (present != (p.values[i] != "null"))
            return false;
        // The peer's value went through printed text, so a small difference is allowed.
        if (present && std::abs(values[i] - strtof(p.values[i].c_str(), nullptr)) > 0.01f)
            return false;
    }
    return true;
}

TEST(DestinationLoadNamed, AgreesWithPdfInfo)
{
    SKIP_WITHOUT_TOOLS("pdfinfo");
    for (const SNamedFile& f : NamedFiles()) {
        SCOPED_TRACE(f.what);
        const std::string bytes = ThreePageFile(f.catalogExtra, f.more);
        const std::string path = WriteTempFile("dests.pdf", bytes);
        STestDocument doc = OpenPdfBytes(bytes);
        ASSERT_EQ(doc.status, PDF_OK);
        // pdfinfo lists both a name-tree entry and a catalog /Dests entry of the same name;
        // ours is the name tree's, so it must be one of the lines of its name.
        std::map<std::string, std::vector<SPeerDest>> byName;
        for (const SPeerDest& p : PdfInfoDests(path))
            byName[p.name].push_back(p);
        // Counts names and not lines, to match the keys of byName. The first file has five
        // loadable names, less gamma, so 4; files with nothing loadable expect an empty list.
        size_t expectedNames = 0;
        for (const SNamedCase& c : f.cases) {
            // pdfinfo leaves out destinations whose page is given by number.
            if (c.status == PDF_OK && c.name != std::string("gamma"))
                ++expectedNames;
        }
        EXPECT_EQ(byName.size(), expectedNames);
        for (const auto& entry : byName) {
            SCOPED_TRACE(entry.first);
            CPdfDestination d;
            ASSERT_EQ(d.LoadNamed(doc.document.get(), entry.first.data(), static_cast<int>(entry.first.size())), PDF_OK);
            SRecord r = Read(doc.document.get(), d);
            bool matched = false;
            // One matching line is enough. In the file with both sources, a is listed for two
            // pages, and ours agrees with the one from the name tree.
            for (const SPeerDest& p : entry.second)
                matched = matched || SameAsPeer(r, p);
            EXPECT_TRUE(matched) << "kind " << r.kind << " page " << r.page << " mask " << r.mask;
        }
        remove(path.c_str());
    }
}

}  // namespace

/*
 * Checks the glyph name lookup, the standard font aliases and the standard font width tables,
 * first with fixed samples and then against outside tools. Names and values printed by fontTools
 * are looked up one by one, and widths are compared with the boxes pdftotext reports for a PDF
 * built here. The last test runs the table generator again and compares its output with the
 * checked-in files. Tests that need python, perl or pdftotext probe for them first and skip when
 * the probe fails.
 */
#include "fonts/PdfGlyphList.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Climbs four levels from this source path: fonts, tests, libvellum, then the root. Moving the
// file to another depth breaks the paths built from it.
fs::path RepositoryRoot()
{
    return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

// Copies a zero-terminated list of 16-bit units without the terminator. Null gives an empty
// vector, so a name that is not found compares unequal to any expected value instead of crashing.
std::vector<unsigned short> Units(const unsigned short* p)
{
    std::vector<unsigned short> units;
    while (p && *p)
        units.push_back(*p++);
    return units;
}

struct SGlyphCase {
    const char* name;
    std::vector<unsigned short> units;  // empty: not in the list
};

class GlyphNameCases : public ::testing::TestWithParam<SGlyphCase> {};

TEST_P(GlyphNameCases, LooksTheNameUp)
{
    const SGlyphCase& c = GetParam();
    const unsigned short* p = LookupGlyphName(c.name);
    if (c.units.empty())
        EXPECT_EQ(p, nullptr) << c.name;
    else
        EXPECT_EQ(Units(p), c.units) << c.name;
}

// The unlisted names show that the match is exact: "Eurox" does not match on its prefix "Euro",
// and "uni20AC" is not decoded to 0x20AC. "dalethatafpatah" covers a name that stands for two
// units.
INSTANTIATE_TEST_SUITE_P(
    EdgeValues, GlyphNameCases,
    ::testing::Values(SGlyphCase{"Euro", {0x20AC}}, SGlyphCase{"bullet", {0x2022}}, SGlyphCase{"a1", {0x2701}},
                      SGlyphCase{"fi", {0xFB01}}, SGlyphCase{"uni20AC", {}}, SGlyphCase{"a80", {}},
                      SGlyphCase{"a113", {}}, SGlyphCase{"a206", {0x2770}}, SGlyphCase{"A", {0x0041}},
                      SGlyphCase{"zukatakana", {0x30BA}}, SGlyphCase{"dalethatafpatah", {0x05D3, 0x05B2}},
                      SGlyphCase{"", {}}, SGlyphCase{"Eurox", {}}, SGlyphCase{"ZZZZ", {}}));

TEST(GlyphListTest, NullNameIsNotListed)
{
    EXPECT_EQ(LookupGlyphName(nullptr), nullptr);
}

// Every name of fontTools' lists is found with its values, so the search and the order agree.
TEST(GlyphListTest, EveryListedNameIsFoundWithItsValues)
{
    // Prints one name per line, followed by its values in decimal. The second loop adds a1 to a206
    // and leaves out the numbers for which fontTools has no character.
    std::string out = RunCommand("/usr/bin/python3 -c \"import fontTools.agl as a\n"
                                 "for n, v in a.LEGACY_AGL2UV.items(): print(n, *v)\n"
                                 "for i in range(1, 207):\n"
                                 "    u = a._zapfDingbatsToUnicode('a%d' % i)\n"
                                 "    if u: print('a%d' % i, ord(u))\" 2>/dev/null");
    if (out.empty())
        GTEST_SKIP() << "/usr/bin/python3 with fontTools is not available";
    std::istringstream in(out);
    std::string line;
    unsigned nNames = 0;
    std::map<size_t, unsigned> bySize;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<unsigned short> expected;
        unsigned v;
        while (words >> v)
            expected.push_back(static_cast<unsigned short>(v));
        // An assertion, so the first wrong name ends the test instead of reporting thousands of
        // them.
        ASSERT_EQ(Units(LookupGlyphName(name.c_str())), expected) << name;
        ++bySize[expected.size()];
        ++nNames;
    }
    // The totals catch output that was cut short, which would otherwise pass with fewer names
    // compared.
    EXPECT_EQ(nNames, 4482u);
    EXPECT_EQ(bySize[2], 76u);
    EXPECT_EQ(bySize[3], 4u);
    EXPECT_EQ(bySize[4], 1u);
}

TEST(GlyphListTest, AliasesOnlyForTheExactNames)
{
    EXPECT_STREQ(GetStandardFontAlias("TimesNewRoman"), "Times-Roman");
    EXPECT_STREQ(GetStandardFontAlias("TimesNewRoman,Bold"), "Times-Bold");
    EXPECT_STREQ(GetStandardFontAlias("TimesNewRoman,Italic"), "Times-Italic");
    const char* other = "TimesNewRoman,BoldItalic";
    // Compares pointers, not text: a name without an alias must come back as the very pointer
    // passed in.
    EXPECT_EQ(GetStandardFontAlias(other), other);
    EXPECT_EQ(GetStandardFontAlias(nullptr), nullptr);
}

struct SWidthCase {
    const char* font;
    int nFirst;
    int nLast;
    // Pairs of character code and width; the code is not yet an index into the table.
    std::vector<std::pair<int, float>> samples;
};

class StandardWidthCases : public ::testing::TestWithParam<SWidthCase> {};

TEST_P(StandardWidthCases, TableHasItsRangeAndSamples)
{
    const SWidthCase& c = GetParam();
    int nFirst = -1, nLast = -1;
    const float* pWidths = GetStandardFontWidths(c.font, &nFirst, &nLast);
    ASSERT_NE(pWidths, nullptr);
    EXPECT_EQ(nFirst, c.nFirst);
    EXPECT_EQ(nLast, c.nLast);
    // The table starts at nFirst, so code 65 in a table from 32 is element 33. Whole numbers of
    // this size are exact in a float, so plain equality works.
    for (const auto& s : c.samples)
        EXPECT_EQ(pWidths[s.first - nFirst], s.second) << c.font << " code " << s.first;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeValues, StandardWidthCases,
    ::testing::Values(
        SWidthCase{"Helvetica", 32, 126, {{32, 278}, {39, 222}, {65, 667}, {96, 222}, {97, 556}, {126, 584}}},
        SWidthCase{"Times-Roman", 32, 126, {{32, 250}, {34, 408}, {37, 833}, {43, 564}}},
        SWidthCase{"Times-Bold", 32, 126, {{32, 250}, {34, 555}, {37, 1000}, {43, 570}}},
        SWidthCase{"Times-Italic", 32, 126, {{32, 250}, {34, 420}, {43, 675}}},
        SWidthCase{"Helvetica-Bold", 32, 126, {{32, 278}, {33, 333}, {34, 474}, {38, 722}}},
        SWidthCase{"Helvetica-Oblique", 32, 126, {{32, 278}, {39, 222}, {65, 667}, {96, 222}, {126, 584}}},
        SWidthCase{"ZapfDingbats",
                   32,
                   254,
                   {{32, 278}, {33, 974}, {34, 961}, {127, 400}, {142, 400}, {160, 400}, {240, 400}, {254, 918}}}));

TEST(StandardWidthsTest, ObliqueEqualsRegularAndOtherFontsHaveNoTable)
{
    int f1, l1, f2, l2;
    const float* a = GetStandardFontWidths("Helvetica", &f1, &l1);
    const float* b = GetStandardFontWidths("Helvetica-Oblique", &f2, &l2);
    ASSERT_TRUE(a && b);
    // Both ends are included: 32 to 126 gives 95 widths. The cases above hold both fonts to that
    // same range.
    for (int i = 0; i <= l1 - f1; ++i)
        EXPECT_EQ(a[i], b[i]) << "code " << i + f1;

    // Must exist before the failing lookups so that it sees their messages; Courier is looked up
    // first and so is expected in traces[0].
    android_host::LogCapture log;
    // 7 is no table's first code, so finding it unchanged shows that a failed lookup leaves the
    // output alone.
    int nFirst = 7, nLast = 7;
    EXPECT_EQ(GetStandardFontWidths("Courier", &nFirst, &nLast), nullptr);
    EXPECT_EQ(GetStandardFontWidths("Symbol", &nFirst, &nLast), nullptr);
    EXPECT_EQ(GetStandardFontWidths("helvetica", &nFirst, &nLast), nullptr);
    EXPECT_EQ(nFirst, 7);
    std::vector<std::string> traces = log.Texts("PdfTrace");
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces[0], "ERROR: Unknown standard font 'Courier' widths\n");
}

// A page per font, one character per line at size 1000, the fonts not embedded and without
// /Widths: pdftotext measures each character with its own metrics of the standard fonts.
std::string WidthsPdf(const std::vector<std::pair<std::string, std::pair<int, int>>>& fonts)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Object numbers are vector index plus one. Each font adds page, content and font in that
        // order, so the first takes 3, 4 and 5 and the second starts at 6.
        int nPage = static_cast<int>(objects.size()) + 1;
        const auto& font = fonts[i];
        int nLines = font.second.second - font.second.first + 1;
        std::string content = "BT /F 1000 Tf 0 " + std::to_string(nLines * 1200) + " Td\n";
        for (int c = font.second.first; c <= font.second.second; ++c) {
            char code[8];
            // Octal escapes keep parentheses and backslashes from ending or changing the string:
            // code 40 becomes \050.
            snprintf(code, sizeof code, "\\%03o", c);
            content += "0 -1200 Td (" + std::string(code) + ") Tj\n";
        }
        content += "ET\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3000 " + std::to_string(nLines * 1200 + 1200) +
                          "] /Resources << /Font << /F " + std::to_string(nPage + 2) + " 0 R >> >> /Contents " +
                          std::to_string(nPage + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + font.first + " >>");
        kids += std::to_string(nPage) + " 0 R ";
    }
    // Filled in last because the page numbers are known only after the loop; the slot was reserved
    // so that the page tree stays object 2.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(fonts.size()) + " >>";
    return BuildPdf(objects);
}

TEST(StandardWidthsTest, WidthsEqualPdftotextGlyphBoxes)
{
    int nExit = -1;
    RunCommand("pdftotext -v 2>/dev/null", &nExit);
    if (nExit != 0)
        GTEST_SKIP() << "pdftotext is not available";
    const char* names[] = {"Helvetica",      "Times-Roman",       "Times-Bold",  "Times-Italic",
                           "Helvetica-Bold", "Helvetica-Oblique", "ZapfDingbats"};
    std::vector<std::pair<std::string, std::pair<int, int>>> fonts;
    std::vector<const float*> tables;
    for (const char* name : names) {
        int nFirst = 0, nLast = 0;
        tables.push_back(GetStandardFontWidths(name, &nFirst, &nLast));
        ASSERT_NE(tables.back(), nullptr);
        fonts.push_back({name, {nFirst, nLast}});
    }
    std::string path = TempPath("widths.pdf");
    ASSERT_TRUE(WriteWholeFile(path, WidthsPdf(fonts)));
    std::string html = RunCommand("pdftotext -bbox '" + path + "' - 2>/dev/null");
    // <page ...> then <word xMin="..." yMin="..." xMax="..." yMax="...">...</word>
    size_t nPage = 0, nCompared = 0;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 6, "<page ") == 0) {
            ++nPage;
            continue;
        }
        double x1, y1, x2, y2;
        // Tags other than a word with four coordinates give fewer than 4 matches and are passed
        // over. The nPage test keeps nPage - 1 from wrapping below zero.
        if (nPage == 0 || sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x1, &y1,
                                 &x2, &y2) != 4)
            continue;
        // Line i has its baseline (i + 2) * 1200 below the top of the page.
        int nLine = static_cast<int>(floor((y1 + y2) / 2 / 1200)) - 1;
        int nCode = fonts[nPage - 1].second.first + nLine;
        ASSERT_LE(nCode, fonts[nPage - 1].second.second);
        float expected = tables[nPage - 1][nLine];
        // At font size 1000 a width in thousandths of the size equals the box width in points, so
        // no scaling is needed.
        EXPECT_NEAR(x2 - x1, expected, 0.01) << names[nPage - 1] << " code " << nCode;
        ++nCompared;
    }
    EXPECT_EQ(nPage, fonts.size());
    // Every character but the space is a word; pdftotext leaves out a few of ZapfDingbats'.
    EXPECT_GE(nCompared, 6u * 94 + 180);
}

TEST(GeneratedTablesTest, GeneratorReproducesTheCheckedInFiles)
{
    int nExit = -1;
    RunCommand("/usr/bin/python3 -c 'import fontTools.agl' 2>/dev/null", &nExit);
    if (nExit != 0)
        GTEST_SKIP() << "/usr/bin/python3 with fontTools is not available";
    RunCommand("perl -MEncode -e 'decode(\"AdobeSymbol\", \"a\")' 2>/dev/null", &nExit);
    if (nExit != 0)
        GTEST_SKIP() << "perl with Encode's Adobe tables is not available";
    fs::path root = RepositoryRoot();
    fs::path out = TempPath("fonttables");
    fs::create_directories(out);
    std::string log = RunCommand("/usr/bin/python3 '" + (root / "tools/fonttables/fonttables.py").string() + "' '" +
                                     out.string() + "' 2>&1",
                                 &nExit);
    ASSERT_EQ(nExit, 0) << log;
    for (const char* name : {"PdfGlyphListData.inc", "PdfStandardWidthsData.inc", "PdfCharsetData.inc", "LICENSE.AGL"}) {
        std::string fresh = ReadWholeFile((out / name).string());
        // Two empty strings would compare equal below, so the generated file must have content.
        EXPECT_FALSE(fresh.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps a failure message to the file name; EXPECT_EQ would
        // print both files.
        EXPECT_TRUE(fresh == ReadWholeFile((root / "libvellum/fonts" / name).string())) << name << " differs";
    }
    fs::remove_all(out);
}

}  // namespace

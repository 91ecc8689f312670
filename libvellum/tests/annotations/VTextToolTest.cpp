// vellum-tool vtext: laid-out text drawn with embedded system fonts, checked with poppler,
// qpdf, mutool and fontTools.
#include "RasterScript.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestPeerText.h"
#include "TestStext.h"
#include "TestTool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// DejaVu Serif has no Hebrew letters and DejaVu Sans does, so a text with both scripts needs both
// candidates. Run names the serif first.
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// "Hello " then Hebrew "shalom" (right to left).
const char kText[] = "Hello \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool HaveTools()
{
    // Starts as a failure, so a command that never reports an exit code counts as missing tools.
    // The && chain gives 0 only if every check in it passes.
    int nExit = -1;
    RunCommand("command -v pdffonts && command -v mutool && command -v pdftotext && command -v qpdf && "
               "/usr/bin/python3 -c 'import fontTools'",
               &nExit);
    return nExit == 0;
}

std::string OnePagePdf()
{
    // The page has no content of its own, so whatever ink or text the output shows was put there
    // by the tool. Its height of 200 enters the baseline check below.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] >>"});
}

// The ink of a picture: pixels clearly off white, and the box around them.
struct SInk {
    int count = 0;
    // The limits start inverted so that the first inked pixel sets all four; a blank picture keeps
    // x1 and y1 at -1.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

SInk InkOf(const SRgbImage& image)
{
    SInk ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // One dark channel is enough: the text is blue, so its red and green fall while blue
            // stays high. Faint edge pixels above the threshold are left out.
            if (p[0] < 160 || p[1] < 160 || p[2] < 160) {
                ++ink.count;
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
            }
        }
    return ink;
}

class VTextToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests may rely on the
        // fonts and on m_in and m_out being set.
        if (!Exists(kSerif) || !Exists(kSans))
            GTEST_SKIP() << "fonts-dejavu is not installed";
        if (!HaveTools())
            GTEST_SKIP() << "pdffonts, pdftotext, qpdf, mutool or fontTools is missing";
        m_in = WriteTempFile("vtext-in.pdf", OnePagePdf());
        m_out = TempPath("vtext-out.pdf");
    }

    SToolRun Run(const std::string& text, const std::string& extra)
    {
        // Writes on page 1 in the box from (20,100) to (380,180), 360 wide, in blue at 16 points.
        // The extra options are appended unquoted so that one string can carry an option and its
        // value.
        return RunVellumTool("vtext " + QuoteArgument(m_in) + " " + QuoteArgument(m_out) + " 1 20 100 380 180 " +
                             QuoteArgument(text) + " --da " + QuoteArgument("/Helv 16 Tf 0 0 1 rg") +
                             " --candidates " + QuoteArgument(kSerif + ":" + kSans) + " " + extra);
    }

    std::string m_in;
    std::string m_out;
};

TEST_F(VTextToolTest, LatinAndHebrewInTwoEmbeddedSubsets)
{
    SToolRun run = Run(kText, "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::vector<std::string>> printed;
    for (std::string line; std::getline(lines, line);)
        printed.push_back(Words(line));
    // One line for the single text line, then one for each of the two fonts. The third word is the
    // width of a text line or the object number of a font.
    ASSERT_EQ(printed.size(), 3u) << run.out;
    EXPECT_EQ(printed[0][0] + printed[0][1], "line0") << run.out;
    EXPECT_GT(std::stof(printed[0][2]), 40.0f);
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(printed[i].size(), 4u) << run.out;
        EXPECT_EQ(printed[i][0] + " " + printed[i][1], "font F" + std::to_string(i - 1)) << run.out;
    }
    EXPECT_EQ(QpdfCheck(m_out), 0);

    // pdffonts: name, "CID TrueType", encoding, emb, sub, uni, object, generation per font.
    const std::vector<std::vector<std::string>> rows = PdffontsRows(m_out);
    ASSERT_EQ(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& w = rows[i];
        ASSERT_GE(w.size(), 8u);
        // Columns are counted from the end because the type "CID TrueType" is itself two words.
        size_t n = w.size();
        EXPECT_EQ(w[n - 8] + " " + w[n - 7], "CID TrueType");
        EXPECT_EQ(w[n - 6], "Identity-H");
        EXPECT_EQ(w[n - 5], "yes") << "embedded";
        EXPECT_EQ(w[n - 3], "yes") << "ToUnicode";
        EXPECT_EQ(w[n - 2], printed[1 + i][2]) << "object of F" << i;
    }

    // The text reads back in logical order.
    std::string text = RunCommand("pdftotext -enc UTF-8 " + QuoteArgument(m_out) + " -");
    // pdftotext ends a page with a form feed, which is no part of the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f'))
        text.pop_back();
    // Direction marks are removed and both sides normalised, so the comparison is about the
    // letters and their order and not about how the extractor encodes them.
    EXPECT_EQ(Nfkc(WithoutBidiControls(text)), Nfkc(kText));

    // Positions: x rises through the Latin letters and falls through the Hebrew ones.
    bool bOk = false;
    std::vector<SStextChar> chars = MutoolStextChars(m_out, 1, &bOk);
    ASSERT_TRUE(bOk);
    std::vector<SStextChar> latin, hebrew;
    // Blanks are dropped, since they would otherwise be counted as Latin; U+05D0 to U+05EA are the
    // Hebrew letters.
    for (const SStextChar& c : chars)
        if (c.c != ' ')
            (c.c >= 0x5D0 && c.c <= 0x5EA ? hebrew : latin).push_back(c);
    ASSERT_GE(latin.size(), 5u);
    ASSERT_EQ(hebrew.size(), 4u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GT(latin[i].x, latin[i - 1].x) << i;
    // mutool lists the Hebrew characters in their logical order after bidi; map them by letter.
    auto xOf = [&](char32_t c) {
        // A missing letter gives -1, which makes one of the comparisons below fail.
        for (const SStextChar& h : hebrew)
            if (h.c == c)
                return h.x;
        return -1.0f;
    };
    // Shin, the first letter read, stands rightmost, then Lamed, Vav and final Mem, which is still
    // right of the "o" of Hello.
    EXPECT_GT(xOf(0x5E9), xOf(0x5DC));
    EXPECT_GT(xOf(0x5DC), xOf(0x5D5));
    EXPECT_GT(xOf(0x5D5), xOf(0x5DD));
    EXPECT_GT(xOf(0x5DD), latin[4].x);
    // The first baseline stands one font size below the top of the box (page y 180).
    EXPECT_NEAR(latin[0].y, 200 - (180 - 16), 0.5);
    EXPECT_NEAR(latin[0].x, 20, 0.5);

    // The embedded programs hold only the glyphs used, and .notdef: "Hello " and shalom.
    std::string dir = TempPath("vtext-extract");
    // Fonts left from an earlier run would be counted too, so the directory is emptied first.
    // mutool extract writes into the current directory, which is why the command changes into it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    int nExit = -1;
    RunCommand("cd " + QuoteArgument(dir) + " && mutool extract " + QuoteArgument(m_out) + " >/dev/null 2>&1", &nExit);
    ASSERT_EQ(nExit, 0);
    std::vector<int> glyphCounts;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ttf")
            continue;
        std::string count = RunCommand("/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; "
                                       "print(TTFont(sys.argv[1])[\"maxp\"].numGlyphs)' " +
                                           QuoteArgument(entry.path().string()),
                                       &nExit);
        ASSERT_EQ(nExit, 0) << count;
        glyphCounts.push_back(std::stoi(count));
    }
    std::sort(glyphCounts.begin(), glyphCounts.end());
    // Four Hebrew letters and .notdef make 5; H, e, l, o, the blank and .notdef make 6. The counts
    // are sorted because directory order is unspecified.
    EXPECT_EQ(glyphCounts, std::vector<int>({5, 6}));

    // Both renderers read it without a complaint.
    std::string log = RunCommand("mutool draw -q -r 72 -o /dev/null " + QuoteArgument(m_out) + " 1 2>&1", &nExit);
    EXPECT_EQ(nExit, 0);
    std::string icc = "warning: ICC support is not available\n";
    // A mutool built without ICC support says so first; that one line is accepted, and anything
    // after it fails the test.
    if (log.compare(0, icc.size(), icc) == 0)
        log.erase(0, icc.size());
    EXPECT_EQ(log, "");
    log = RunCommand("pdftoppm -r 72 " + QuoteArgument(m_out) + " " + QuoteArgument(TempPath("vtext-ppm")) + " 2>&1",
                     &nExit);
    EXPECT_EQ(nExit, 0);
    EXPECT_EQ(log, "");

    // Our picture of the page has the peers' ink: as much within 15%, in the same box within 2
    // pixels (glyph edges are where renderers differ).
    SToolRun render;
    const SRgbImage ours = RenderPdfWithTool(m_out, "--dpi 72", &render);
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const SInk inkOurs = InkOf(ours);
    // Makes sure there is ink to compare, as two blank pictures would agree with each other.
    ASSERT_GT(inkOurs.count, 100);
    for (const auto& peer : {std::make_pair(RenderPdfWithMutool(m_out, 72), "mutool"),
                             std::make_pair(RenderPdfWithPdftoppm(m_out, 72), "pdftoppm")}) {
        ASSERT_EQ(peer.first.width, ours.width) << peer.second;
        const SInk ink = InkOf(peer.first);
        EXPECT_NEAR(inkOurs.count, ink.count, ink.count * 0.15) << peer.second;
        EXPECT_NEAR(inkOurs.x0, ink.x0, 2) << peer.second;
        EXPECT_NEAR(inkOurs.x1, ink.x1, 2) << peer.second;
        EXPECT_NEAR(inkOurs.y0, ink.y0, 2) << peer.second;
        EXPECT_NEAR(inkOurs.y1, ink.y1, 2) << peer.second;
    }
}

TEST_F(VTextToolTest, LinesBreakForTheBoxWidth)
{
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "word ";
    SToolRun run = Run(words, "--align 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int nLines = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // The output also has font lines, which carry no width.
        if (line.compare(0, 5, "line ") != 0)
            continue;
        ++nLines;
        // The box is 380 - 20 = 360 wide.
        EXPECT_LE(std::stof(Words(line)[2]), 360.0f) << line;
    }
    EXPECT_GE(nLines, 2);
    std::string text = RunCommand("pdftotext -enc UTF-8 " + QuoteArgument(m_out) + " -");
    EXPECT_NE(text.find("word word"), std::string::npos) << text;
    EXPECT_EQ(QpdfCheck(m_out), 0);
}

TEST_F(VTextToolTest, Failures)
{
    const std::string files = "vtext " + QuoteArgument(m_in) + " " + QuoteArgument(m_out);
    // Exit code 2 is for arguments refused as such, a missing --da or a box of no width; 1 is for
    // a request that is well formed but cannot be carried out. The single quotes in args are for
    // the shell, so these strings are not quoted again.
    struct {
        const char* what;
        const char* args;
        int exitCode;
    } cases[] = {
        {"no --da", " 1 0 0 10 10 x", 2},
        {"empty box", " 1 10 0 10 10 x --da '/Helv 9 Tf'", 2},
        {"/DA without a font", " 1 0 0 10 10 x --da '0 g'", 1},
        {"no page 2", " 2 0 0 10 10 x --da '/Helv 9 Tf'", 1},
    };
    for (const auto& c : cases) {
        SToolRun run = RunVellumTool(files + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    }
}

} // namespace

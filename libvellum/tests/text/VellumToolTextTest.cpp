// The page-text commands of vellum-tool over real pages, against pdftotext and mutool's
// structured text.
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestStext.h"
#include "TestTool.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <ctype.h>
#include <string.h>
#include <algorithm>
#include <math.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tool numbers pages from 0 and the two peers from 1, so each call to pdftotext or mutool adds
// one to the page.
struct SCorpusPage {
    const char* file;
    int page;  // from 0
};

// Pages whose text the engine draws whole (009 and 026 page 1: TeX ligatures of a built-in
// encoding without /ToUnicode; 008: a non-embedded Helvetica). Left out until their drawing
// lands: 011 and 021 (form XObjects), 012 (widget text), 015 (pdftotext reorders the Arabic).
const SCorpusPage kPages[] = {
    {"001-trivial/minimal-document.pdf", 0},
    {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", 0},
    {"003-pdflatex-image/pdflatex-image.pdf", 0},
    {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 0},
    {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 3},
    {"006-pdflatex-outline/pdflatex-outline.pdf", 1},
    {"014-outlines/mistitled_outlines_example.pdf", 2},
    {"016-libre-office-link/libre-office-link.pdf", 0},
    {"022-pdfkit/pdfkit.pdf", 0},
    {"026-latex-multicolumn/multicolumn.pdf", 1},
    {"026-latex-multicolumn/multicolumn.pdf", 0},
    {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 0},
    {"008-reportlab-inline-image/inline-image.pdf", 0},
};

// A missing or empty corpus file gives an empty path. The tests assert on that before they run any
// tool, so a gap in the corpus shows up as such and not as a failed comparison.
std::string CorpusFile(const char* relative)
{
    std::string path = CorpusPath(relative);
    return ReadWholeFile(path).empty() ? std::string() : path;
}

// The tool writes a page's lines with no separator while pdftotext breaks them, so the texts can
// be compared only without whitespace. These are the one-byte characters; a no-break space in
// UTF-8 stays in.
std::string WithoutWhitespace(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            out += c;
    return out;
}

// -raw keeps the order of the content stream, which is also the order the tool prints in. -nopgbrk
// leaves out the form feed after the page, and the final "-" sends the text to standard output.
std::string Pdftotext(const std::string& path, int page)
{
    const std::string p = std::to_string(page + 1);
    return RunCommand("pdftotext -raw -enc UTF-8 -nopgbrk -f " + p + " -l " + p + " " + QuoteArgument(path) + " -");
}

// The rest goes in unquoted, so it can hold several arguments or none.
SToolRun Tool(const std::string& command, const std::string& path, const std::string& rest)
{
    return RunVellumTool(command + " " + QuoteArgument(path) + " " + rest);
}

struct SOurChar {
    char32_t c;
    float quad[8];
    unsigned offset;  // in UTF-16 units
};

// Reads the output of the chars command. It prints the store's units in order without gaps, so
// adding up unit lengths gives each character's offset in the store: one for most, two for a code
// point above U+FFFF.
std::vector<SOurChar> OurChars(const std::string& out)
{
    std::vector<SOurChar> chars;
    std::istringstream lines(out);
    std::string line;
    unsigned offset = 0;
    while (std::getline(lines, line)) {
        SOurChar c;
        unsigned u = 0;
        // The code point and eight coordinates make nine conversions. A line with fewer fails the
        // test and ends the reading, since the offsets after it would no longer be known.
        if (sscanf(line.c_str(), "U+%X %f %f %f %f %f %f %f %f", &u, &c.quad[0], &c.quad[1], &c.quad[2], &c.quad[3],
                   &c.quad[4], &c.quad[5], &c.quad[6], &c.quad[7]) != 9) {
            ADD_FAILURE() << "unreadable line: " << line;
            break;
        }
        c.c = u;
        c.offset = offset;
        offset += u > 0xFFFF ? 2 : 1;
        chars.push_back(c);
    }
    return chars;
}

// Works on code points, so the no-break space U+00A0 can be named here, which the byte-wise
// WithoutWhitespace cannot do.
bool IsSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0;
}

// Both sequences without whitespace, aligned one to one.
template <typename T>
std::vector<const T*> Visible(const std::vector<T>& chars)
{
    // The result points into the given vector, which must outlive it and must not grow meanwhile.
    std::vector<const T*> out;
    for (const T& c : chars)
        if (!IsSpace(c.c))
            out.push_back(&c);
    return out;
}

// The ampersand comes last so that text is decoded just once: "&amp;lt;" becomes "&lt;" and not
// "<". The search goes on one past each replacement, so a new "&" is not looked at again.
std::string XmlText(std::string s)
{
    const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& e : kEntities)
        for (size_t at = s.find(e.first); at != std::string::npos; at = s.find(e.first, at + 1))
            s.replace(at, strlen(e.first), e.second);
    return s;
}

// Each word of pdftotext -bbox starts where our character of that place starts.
void ExpectWordStartsLikePdftotext(const std::string& path, int page, const std::vector<const SOurChar*>& mine)
{
    const std::string p = std::to_string(page + 1);
    std::istringstream lines(RunCommand("pdftotext -bbox -f " + p + " -l " + p + " " + QuoteArgument(path) + " -"));
    std::string line;
    // i is the place in our characters and moves on by the number of code points of each word.
    // That needs a list without whitespace in the same order as the words, which the caller has
    // checked against mutool.
    size_t i = 0, nWords = 0;
    while (std::getline(lines, line) && i < mine.size()) {
        float xMin = 0;
        // The text of a word lies between the first ">" of its line and the closing tag. Lines
        // without a word, a closing tag or an xMin are passed over.
        size_t open = line.find('>'), close = line.rfind("</word>");
        if (line.find("<word") == std::string::npos || close == std::string::npos ||
            sscanf(line.c_str() + line.find("xMin="), "xMin=\"%f\"", &xMin) != 1)
            continue;
        const icu::UnicodeString word = icu::UnicodeString::fromUTF8(XmlText(line.substr(open + 1, close - open - 1)));
        EXPECT_EQ(static_cast<UChar32>(mine[i]->c), word.char32At(0)) << "word " << nWords;
        EXPECT_NEAR(mine[i]->quad[0], xMin, 0.05) << "word " << nWords;
        i += static_cast<size_t>(word.countChar32());
        ++nWords;
    }
    // Without this a page from which no word was read would pass with nothing compared.
    EXPECT_GT(nWords, 10u);
}

}  // namespace

TEST(VellumToolTextTest, PageTextEqualsPdftotextWithoutWhitespace)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdftotext");
    for (const SCorpusPage& p : kPages) {
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        const std::string path = CorpusFile(p.file);
        ASSERT_FALSE(path.empty());
        SToolRun run = Tool("text", path, std::to_string(p.page));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string ours = WithoutWhitespace(run.out);
        // Two empty texts would be equal, so an empty page must fail by itself.
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, WithoutWhitespace(Pdftotext(path, p.page)));
    }
}

TEST(VellumToolTextTest, WholeDocumentEndsEachPageWithAFormFeed)
{
    SKIP_WITHOUT_CORPUS();
    const std::string path = CorpusFile("004-pdflatex-4-pages/pdflatex-4-pages.pdf");
    ASSERT_FALSE(path.empty());
    SToolRun all = Tool("text", path, "");
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::string expected;
    // The form feed follows each page, the last one too, and is printed only when no page is
    // named. That is why it is added here to the output of the single pages.
    for (int page = 0; page < 4; ++page) {
        SToolRun one = Tool("text", path, std::to_string(page));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        expected += one.out + "\f";
    }
    EXPECT_EQ(all.out, expected);
    // One captured line per output line: the same units, newline-separated.
    SToolRun lines = Tool("text", path, "0 --lines");
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_GT(std::count(lines.out.begin(), lines.out.end(), '\n'), 10);
    std::string joined = lines.out;
    joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
    EXPECT_EQ(joined, Tool("text", path, "0").out);
}

TEST(VellumToolTextTest, CharsFollowMutoolAndHitTheirCharacters)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool", "pdftotext");
    // Taken from kPages by position, so a change to the order of that list changes the pages used
    // here and in the tests below.
    const SCorpusPage pages[] = {kPages[3], kPages[4], kPages[9]};
    for (const SCorpusPage& p : pages) {
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        const std::string path = CorpusFile(p.file);
        ASSERT_FALSE(path.empty());
        bool bOk = false;
        std::vector<SStextChar> peer = MutoolStextChars(path, p.page + 1, &bOk);
        ASSERT_TRUE(bOk);
        SToolRun run = Tool("chars", path, std::to_string(p.page));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<SOurChar> ours = OurChars(run.out);
        std::vector<const SStextChar*> theirs = Visible(peer);
        std::vector<const SOurChar*> mine = Visible(ours);
        // Equal counts come first, because the loop reads both lists with one index.
        ASSERT_EQ(mine.size(), theirs.size());
        ASSERT_FALSE(mine.empty());
        unsigned nSampled = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            ASSERT_EQ(mine[i]->c, theirs[i]->c) << "character " << i;
            // mutool places a line's later characters by the font program's widths (pdftotext
            // and we use /Widths): starts are compared at line starts here, per word below.
            if (i == 0 || theirs[i]->line != theirs[i - 1]->line) {
                EXPECT_NEAR(mine[i]->quad[0], theirs[i]->quad[0], 0.05) << "character " << i;
            }
            // Baseline start (y down) inside mutool's box.
            EXPECT_GE(mine[i]->quad[1], theirs[i]->quad[1] - 0.05);
            EXPECT_LE(mine[i]->quad[1], theirs[i]->quad[5] + 0.05);
            // Each sample starts a process of its own, so one character in 97 is tried. Index 0 is
            // among them, so a page that is not empty gives at least one sample.
            if (i % 97 != 0)
                continue;
            // The centre of mutool's quad finds this character.
            const float* q = theirs[i]->quad;
            char xy[64];
            // The centre is halfway between the first two corners in x and between the first and
            // third in y.
            snprintf(xy, sizeof xy, "%.3f %.3f", (q[0] + q[2]) / 2, (q[1] + q[5]) / 2);
            SToolRun hit = Tool("hit", path, std::to_string(p.page) + " " + xy);
            ASSERT_EQ(hit.exitCode, 0) << hit.err;
            // The nearest caret lies on either side of the character.
            unsigned nBoxes = 0, nNearest = 0;
            ASSERT_EQ(sscanf(hit.out.c_str(), "%u %u", &nBoxes, &nNearest), 2) << hit.out;
            // The tool answers in offsets of the store, which count whitespace and surrogate
            // pairs, so the expected value is the stored offset and not i.
            EXPECT_EQ(nBoxes, mine[i]->offset) << "at " << xy;
            EXPECT_TRUE(nNearest == mine[i]->offset || nNearest == mine[i]->offset + 1) << "at " << xy;
            ++nSampled;
        }
        EXPECT_GT(nSampled, 0u);
        ExpectWordStartsLikePdftotext(path, p.page, mine);
    }
}

TEST(VellumToolTextTest, HitOutsideAllTextFindsOnlyTheNearest)
{
    SKIP_WITHOUT_CORPUS();
    const std::string path = CorpusFile(kPages[3].file);
    ASSERT_FALSE(path.empty());
    // Above the first line, left of its start: no box holds it; the nearest character is the first.
    SToolRun run = Tool("hit", path, "0 1 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "-1 0\n");
    // The number parser of the C library accepts "nan"; the tool refuses it as not finite and
    // exits with its usage status 2.
    EXPECT_EQ(Tool("hit", path, "0 nan 5").exitCode, 2);
}

TEST(VellumToolTextTest, SearchHitsEqualASearchOverPdftotext)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdftotext");
    const std::string path = CorpusFile(kPages[3].file);
    ASSERT_FALSE(path.empty());
    // Hits are given in UTF-16 units, so the text is held in that form and a hit's start can index
    // it directly.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(Tool("text", path, "0").out);
    // The store joins lines without a separator and folds case.
    std::string peer = Pdftotext(path, 0);
    peer.erase(std::remove(peer.begin(), peer.end(), '\n'), peer.end());
    std::transform(peer.begin(), peer.end(), peer.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    for (const char* word : {"text", "information", "Hello", "zzz"}) {
        SCOPED_TRACE(word);
        std::string w = word;
        size_t nPeer = 0;
        std::string lower = w;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        // The search goes on behind each hit, as the tool does, so overlapping matches count alike
        // on both sides. "zzz" is there to find none.
        for (size_t at = peer.find(lower); at != std::string::npos; at = peer.find(lower, at + lower.size()))
            ++nPeer;
        SToolRun run = Tool("search", path, "0 " + w);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        std::string line;
        size_t nHits = 0, nQuads = 0;
        while (std::getline(lines, line)) {
            unsigned start = 0, length = 0;
            float q[8];
            // A line of eight numbers is a quadrilateral of the hit before it; a hit line has just
            // two and falls through to the check below.
            if (sscanf(line.c_str(), "%f %f %f %f %f %f %f %f", &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7]) ==
                8) {
                EXPECT_GT(q[2], q[0]);  // along the baseline
                EXPECT_LT(q[5], q[3]);  // top above the baseline, y down
                ++nQuads;
                continue;
            }
            ASSERT_EQ(sscanf(line.c_str(), "%u %u", &start, &length), 2) << line;
            EXPECT_EQ(length, w.size());
            std::string found;
            text.tempSubString(static_cast<int32_t>(start), static_cast<int32_t>(length)).toUTF8String(found);
            std::transform(found.begin(), found.end(), found.begin(), [](char c) { return static_cast<char>(tolower(c)); });
            EXPECT_EQ(found, lower);
            ++nHits;
        }
        EXPECT_EQ(nHits, nPeer);
        // A hit that runs over a line end has one quadrilateral per line, so there can be more of
        // them than hits.
        EXPECT_GE(nQuads, nHits);
    }
}

TEST(VellumToolTextTest, BlocksReadTheLeftColumnBeforeTheRight)
{
    SKIP_WITHOUT_CORPUS();
    const std::string path = CorpusFile(kPages[9].file);
    ASSERT_FALSE(path.empty());
    SToolRun run = Tool("blocks", path, "1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    // The page is 612 points wide, so the columns part at 306. A block that reaches over the
    // middle counts for neither side.
    const float kMiddle = 612 / 2.0f;
    int nLeft = 0, nRight = 0;
    while (std::getline(lines, line)) {
        float x1, y1, x2, y2;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f", &x1, &y1, &x2, &y2), 4) << line;
        EXPECT_LT(y1, y2);  // y upward
        if (x2 < kMiddle) {
            EXPECT_EQ(nRight, 0) << "left block after a right one: " << line;
            ++nLeft;
        } else if (x1 > kMiddle) {
            ++nRight;
        }
    }
    EXPECT_GT(nLeft, 5);
    EXPECT_GT(nRight, 5);
}

TEST(VellumToolTextTest, BadArgumentsAndPages)
{
    SKIP_WITHOUT_CORPUS();
    const std::string path = CorpusFile(kPages[0].file);
    ASSERT_FALSE(path.empty());
    // Status 2 stands for a command line that does not parse, such as a negative page or a missing
    // word, and 1 for a page the document does not have. A point far off the page is still a valid
    // question and gives 0.
    struct {
        const char* command;
        const char* rest;
        int exitCode;
    } const kCases[] = {
        {"chars", "", 2},        {"search", "0", 2},    {"search", "0 a b", 2}, {"hit", "0 1", 2},
        {"blocks", "-1", 2},     {"text", "0 1", 2},    {"chars", "99", 1},     {"text", "0 --lines", 0},
        {"blocks", "0", 0},      {"hit", "0 1e3 1e3", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.rest);
        EXPECT_EQ(Tool(c.command, path, c.rest).exitCode, c.exitCode);
    }
}

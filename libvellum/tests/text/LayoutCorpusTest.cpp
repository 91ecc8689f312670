// The layout analysis over real pages: the characters come from mutool's structured text,
// each shown as a string of its own, so the builder forms lines the way kerned text makes
// them; the blocks' text in reading order is compared with pdftotext's.
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestStext.h"

#include "core/PdfString.h"
#include "fonts/PdfLayoutAnalysis.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const float kPageHeight = 841.89f;

void Capture(CPdfText& text, const std::vector<SStextChar>& chars)
{
    CPdfTextBuilder builder(&text);
    const SStextChar* pPrevious = nullptr;
    for (const SStextChar& c : chars) {
        if (c.c == ' ')
            continue;
        float top = c.quad[1] < c.quad[5] ? c.quad[1] : c.quad[5];
        float bottom = c.quad[1] < c.quad[5] ? c.quad[5] : c.quad[1];
        // A character of a several-character mapping shares its glyph's place and advance.
        if (pPrevious && pPrevious->line == c.line && pPrevious->x == c.x) {
            ASSERT_EQ(builder.AddChar(c.c, 0), 0);
            continue;
        }
        ASSERT_EQ(builder.AddGlyph(CPdfMatrix{1, 0, 0, -1, c.quad[0], bottom}, bottom - top, bottom - c.y), 0);
        ASSERT_EQ(builder.AddChar(c.c, c.quad[2] - c.quad[0]), 0);
        pPrevious = &c;
    }
    ASSERT_EQ(builder.FlushRun(), 0);
}

std::string WithoutWhitespace(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            out += c;
    return out;
}

std::string BlockText(const CPdfText& text, const CPdfLayoutAnalysis::CBlock& block)
{
    std::string out;
    for (unsigned i = 0; i < block.lines.Size(); ++i) {
        const CPdfTextLine& line = text.GetLine(block.lines[i]);
        CPdfByteVector utf8;
        EXPECT_EQ(CPdfStringT<unsigned short>(line.m_pUnits, line.m_nCount).ToUtf8(utf8), 0);
        out.append(reinterpret_cast<const char*>(utf8.Data()), utf8.Size());
    }
    return out;
}

std::string PdftotextPage(const std::string& path, int page)
{
    int nExit = -1;
    std::string text = RunCommand("pdftotext -raw -enc UTF-8 -nopgbrk -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " '" + path + "' -",
                                  &nExit);
    EXPECT_EQ(nExit, 0) << "pdftotext failed on " << path;
    return WithoutWhitespace(text);
}

// The page's characters captured and analysed with y turned upward.
void AnalyzePage(CPdfText& text, const std::string& path, int page)
{
    bool ok = false;
    std::vector<SStextChar> chars = MutoolStextChars(path, page, &ok);
    ASSERT_TRUE(ok) << "mutool failed on page " << page;
    ASSERT_NO_FATAL_FAILURE(Capture(text, chars));
    ASSERT_EQ(text.AnalyzeLayout(CPdfMatrix{1, 0, 0, -1, 0, kPageHeight}), 0);
}

// Pages of two columns: beside the first gutter, the left column's blocks come first and the
// blocks of both columns follow pdftotext's order (which is the columns' content order).
TEST(LayoutCorpusTest, TwoColumnsReadColumnByColumn)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool", "pdftotext");
    std::string path = CorpusPath("026-latex-multicolumn/multicolumn.pdf");
    for (int page = 1; page <= 2; ++page) {
        CPdfText text;
        ASSERT_NO_FATAL_FAILURE(AnalyzePage(text, path, page));
        const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
        ASSERT_GT(pLayout->GetGutterCount(), 0u) << "page " << page;
        const CPdfRect& gutter = pLayout->GetGutter(0);
        std::string expected = PdftotextPage(path, page);
        size_t at = 0;
        unsigned nLeft = 0, nRight = 0;
        for (unsigned b = 0; b < pLayout->GetBlockCount(); ++b) {
            const CPdfLayoutAnalysis::CBlock& block = pLayout->GetBlock(b);
            if (!(gutter.y1 < block.fPosition && block.fPosition < gutter.y2))
                continue;
            bool bLeft = block.fRight <= gutter.x1, bRight = block.fLeft >= gutter.x2;
            ASSERT_TRUE(bLeft || bRight) << "a block across the gutter on page " << page;
            if (bLeft) {
                EXPECT_EQ(nRight, 0u) << "a left block after a right one on page " << page;
            }
            ++(bLeft ? nLeft : nRight);
            std::string s = WithoutWhitespace(BlockText(text, block));
            if (s.size() < 4)
                continue;
            size_t found = expected.find(s, at);
            ASSERT_NE(found, std::string::npos) << "out of order on page " << page << ": " << s;
            at = found + s.size();
        }
        EXPECT_GT(nLeft, 10u);
        EXPECT_GT(nRight, 10u);
    }
}

// Single-column pages find no gutter and keep pdftotext's text.
TEST(LayoutCorpusTest, SingleColumnFindsNoGutter)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool", "pdftotext");
    std::string path = CorpusPath("004-pdflatex-4-pages/pdflatex-4-pages.pdf");
    for (int page = 1; page <= 4; ++page) {
        CPdfText text;
        ASSERT_NO_FATAL_FAILURE(AnalyzePage(text, path, page));
        const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
        EXPECT_EQ(pLayout->GetGutterCount(), 0u) << "page " << page;
        std::string all;
        for (unsigned b = 0; b < pLayout->GetBlockCount(); ++b)
            all += BlockText(text, pLayout->GetBlock(b));
        EXPECT_EQ(WithoutWhitespace(all), PdftotextPage(path, page)) << "page " << page;
    }
}

}  // namespace

/*
 * Checks the page layout analysis on small made-up texts. A text test places lines, runs
 * AnalyzeLayout, where 0 means success, and reads blocks, gutters and rotation back through
 * GetLayoutAnalysis. Lines are known by their index in order of insertion, so an expected reading
 * order is a list of numbers. The last two tests use no text and drive the whitespace queue
 * directly.
 */
#include "TextTestSupport.h"

#include "fonts/PdfLayoutAnalysis.h"
#include "fonts/PdfText.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// The first line of each block, in reading order.
std::vector<unsigned> BlockHeads(const CPdfText& text)
{
    std::vector<unsigned> heads;
    const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
    for (unsigned i = 0; pLayout && i < pLayout->GetBlockCount(); ++i)
        heads.push_back(pLayout->GetBlock(i).lines[0]);
    return heads;
}

std::vector<unsigned> Range(unsigned from, unsigned to, unsigned step = 1)
{
    std::vector<unsigned> v;
    for (unsigned i = from; i < to; i += step)
        v.push_back(i);
    return v;
}

// Two lines of every three are 18 units of 6 wide, 108 in all, the third only 30. The white space
// beside a short line is one line tall and must not count as a gutter.
TEST(LayoutAnalysisTest, SingleColumnReadsTopToBottom)
{
    CPdfText text;
    for (int i = 0; i < 12; ++i)
        AddTextLine(text, i % 3 ? u"some words of text" : u"short", TextLineMatrix(0, 1000.0f - 20 * i), 10, 6);
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
    ASSERT_NE(pLayout, nullptr);
    EXPECT_FLOAT_EQ(pLayout->GetMainRotation(), 0);
    EXPECT_FLOAT_EQ(pLayout->GetMeanHeight(), 10);
    EXPECT_EQ(pLayout->GetGutterCount(), 0u);
    EXPECT_EQ(BlockHeads(text), Range(0, 12));
}

// Rows of a left and a right column line each, 50 units apart; extra marker lines (page
// numbers) in each column.
void AddColumns(CPdfText& text, int nRows, int nMarkers)
{
    // Both strings have 11 characters, so each line is 100 wide: the left column covers x 0 to
    // 100, the right one 150 to 250. Left lines get even indices and right lines odd ones.
    for (int i = 0; i < nRows; ++i) {
        float y = 1000.0f - 20 * i;
        AddTextLine(text, u"left column", TextLineMatrix(0, y), 10, 100.0f / 11);
        AddTextLine(text, u"right colum", TextLineMatrix(150, y), 10, 100.0f / 11);
    }
    for (int i = 0; i < nMarkers; ++i) {
        float y = 1000.0f - 20 * (nRows + i);
        AddTextLine(text, u"12", TextLineMatrix(0, y), 10, 5);
        AddTextLine(text, u"\u2022 ", TextLineMatrix(150, y), 10, 5);
    }
}

TEST(LayoutAnalysisTest, TwoColumnsReadColumnByColumn)
{
    CPdfText text;
    AddColumns(text, 8, 0);
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
    ASSERT_GE(pLayout->GetGutterCount(), 1u);
    const CPdfRect& g = pLayout->GetGutter(0);
    EXPECT_GE(g.x1, 100);
    EXPECT_LE(g.x2, 150);
    std::vector<unsigned> expected = Range(0, 16, 2);
    for (unsigned i : Range(1, 16, 2))
        expected.push_back(i);
    EXPECT_EQ(BlockHeads(text), expected);
}

// With 3 rows and 3 markers there are six lines on each side and still no gutter, so page numbers
// and bullets do not count toward the four.
TEST(LayoutAnalysisTest, GutterNeedsFourColumnLinesOnEachSide)
{
    struct {
        int rows, markers;
        bool gutter;
    } cases[] = {{4, 0, true}, {3, 0, false}, {3, 3, false}, {4, 3, true}};
    for (const auto& c : cases) {
        CPdfText text;
        AddColumns(text, c.rows, c.markers);
        ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
        EXPECT_EQ(text.GetLayoutAnalysis()->GetGutterCount() > 0, c.gutter) << c.rows << " rows, " << c.markers;
    }
}

// The lists name the lines that survive. Of equal texts the right one stays; where one text begins
// the other, the longer stays, whichever was added first.
TEST(LayoutAnalysisTest, OverprintedCopiesLeaveTheirRow)
{
    struct {
        const char* what;
        std::u16string second;
        float shift;
        std::vector<unsigned> lines;  // of the one block
    } cases[] = {
        {"equal copies: the left one goes", u"Bold", 0.5f, {1}},
        {"a shorter copy goes", u"Bol", 0.3f, {0}},
        {"a longer line stays, the copy goes", u"Bold!", 0.3f, {1}},
        {"different text stays", u"Thin", 0.5f, {0, 1}},
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLine(text, u"Bold", TextLineMatrix(0, 1000));
        AddTextLine(text, c.second, TextLineMatrix(c.shift, 1000));
        ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
        const CPdfLayoutAnalysis* pLayout = text.GetLayoutAnalysis();
        ASSERT_EQ(pLayout->GetBlockCount(), 1u) << c.what;
        const auto& lines = pLayout->GetBlock(0).lines;
        EXPECT_EQ(std::vector<unsigned>(lines.Data(), lines.Data() + lines.Size()), c.lines) << c.what;
    }
}

TEST(LayoutAnalysisTest, RotatedPageIsReadInItsOwnOrientation)
{
    CPdfText text;
    // Turned a quarter counterclockwise in a y-up space: lines follow one another to the right.
    for (int i = 0; i < 6; ++i)
        AddTextLine(text, u"turned", CPdfMatrix{0, 1, -1, 0, 100.0f + 20 * i, 100});
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    EXPECT_FLOAT_EQ(text.GetLayoutAnalysis()->GetMainRotation(), 90);
    EXPECT_EQ(BlockHeads(text), Range(0, 6));
    // A y-down device (pixels) flipped by P reads upright text top to bottom too.
    CPdfText pixels;
    // The matrix passed below maps y to 800 - y, so rows at 100, 120 and 140 land at 700, 680 and
    // 660.
    for (int i = 0; i < 5; ++i)
        AddTextLine(pixels, u"row", TextLineMatrix(10, 100.0f + 20 * i, 1, -1));
    ASSERT_EQ(pixels.AnalyzeLayout(CPdfMatrix{1, 0, 0, -1, 0, 800}), 0);
    EXPECT_FLOAT_EQ(pixels.GetLayoutAnalysis()->GetMainRotation(), 0);
    EXPECT_EQ(BlockHeads(pixels), Range(0, 5));
}

// The arguments give the direction in which the text's top points, the result is in tenths of a
// degree: up is 0, left 900, right -900. Upside down gives -1800, not 1800, and the NaN case falls
// back to 0.
TEST(LayoutAnalysisTest, Rotations)
{
    struct {
        float x, y;
        int tenths;
    } cases[] = {{0, 1, 0}, {-1, 0, 900}, {1, 0, -900}, {0, -1, -1800}, {1, 1, -450}, {NAN, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CPdfLayoutAnalysis::GetRotation(c.x, c.y), c.tenths) << c.x << "," << c.y;

    CPdfMap<int, unsigned long long, CPdfIntOrder> histogram;
    EXPECT_EQ(CPdfLayoutAnalysis::GetDominantRotation(histogram), 0);
    for (int key = 0; key <= 10; ++key)
        ASSERT_EQ(histogram.Insert(key, 1), 0);
    // Keys 0 to 10 weigh 11 together against 10 for key 30, and the answer is the middle of the
    // winning span.
    ASSERT_EQ(histogram.Insert(30, 10), 0);
    // Eleven keys within one degree outweigh the single heavier key.
    EXPECT_EQ(CPdfLayoutAnalysis::GetDominantRotation(histogram), 5);
    // The span from -5 to 5 holds only seven keys, so 0 to 10 still wins.
    ASSERT_EQ(histogram.Insert(-5, 1), 0);
    EXPECT_EQ(CPdfLayoutAnalysis::GetDominantRotation(histogram), 5);
}

// The five lines are equal in text and place, yet none may be dropped as an overprinted copy: a
// size that is zero, NaN or too large for a float (3e38 times 10) must still give one block per
// line.
TEST(LayoutAnalysisTest, DegenerateTextGetsARowPerLine)
{
    struct {
        const char* what;
        CPdfMatrix m;
        float height;
    } cases[] = {
        {"zero size", {0, 0, 0, 0, 10, 10}, 0},
        {"zero height", {1, 0, 0, 1, 10, 10}, 0},
        {"NaN matrix", {NAN, 0, 0, NAN, 10, 10}, 10},
        {"huge", {3e38f, 0, 0, 3e38f, 3e38f, -3e38f}, 10},
    };
    for (const auto& c : cases) {
        CPdfText text;
        for (int i = 0; i < 5; ++i)
            AddTextLine(text, u"same", c.m, c.height);
        ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0) << c.what;
        EXPECT_EQ(text.GetLayoutAnalysis()->GetBlockCount(), 5u) << c.what;
    }
}

TEST(LayoutAnalysisTest, ManyBlocksKeepRowOrder)
{
    CPdfText text;
    for (int i = 0; i < 1500; ++i)
        AddTextLine(text, u"line", TextLineMatrix(static_cast<float>(i % 7), -20.0f * i));
    android_host::LogCapture log;
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    EXPECT_EQ(BlockHeads(text), Range(0, 1500));
    // The right order alone would not show which path was taken, so the trace line must appear as
    // well. The capture therefore starts before the analysis.
    bool bTraced = false;
    for (const std::string& line : log.Texts("PdfTrace"))
        bTraced |= line.find("kept in row order") != std::string::npos;
    EXPECT_TRUE(bTraced);
}

// An empty text still gets an analysis, with no blocks. A later AnalyzeLayout takes in lines added
// since, and Clear drops the result.
TEST(LayoutAnalysisTest, AnalysisLivesUntilClear)
{
    CPdfText text;
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    ASSERT_NE(text.GetLayoutAnalysis(), nullptr);
    EXPECT_EQ(text.GetLayoutAnalysis()->GetBlockCount(), 0u);
    AddTextLines(text, {u"a"});
    ASSERT_EQ(text.AnalyzeLayout(kIdentity), 0);
    EXPECT_EQ(text.GetLayoutAnalysis()->GetBlockCount(), 1u);
    text.Clear();
    EXPECT_EQ(text.GetLayoutAnalysis(), nullptr);
}

// Accepted rectangles are left to the queue; one refused with -994 stays with the caller, who has
// to delete it.
TEST(LayoutAnalysisTest, QueueGivesBestFirstAndDropsDuplicates)
{
    WhitespaceQueue queue;
    const CPdfRect rects[] = {{0, 0, 10, 10}, {0, 0, 10, 40}, {0, 0, 40, 10}, {5, 5, 15, 15}};
    for (const CPdfRect& r : rects)
        ASSERT_EQ(queue.Insert(new Whitespace(r)), 0);
    Whitespace* pDuplicate = new Whitespace(rects[1]);
    EXPECT_EQ(queue.Insert(pDuplicate), -994);
    delete pDuplicate;
    ASSERT_EQ(queue.Count(), 4u);
    // Tall before wide; of equal qualities the newer first.
    for (int expected : {1, 2, 3, 0}) {
        CPdfRect found = {};
        ASSERT_EQ(queue.FindMaxWhitespace(1, 1, &found), 0);
        EXPECT_TRUE(found.IsEqual(rects[expected])) << expected;
    }
    EXPECT_EQ(queue.Count(), 0u);
    // Once taken off, the same rectangle may be queued again.
    Whitespace* pAgain = new Whitespace(rects[1]);
    EXPECT_EQ(queue.Insert(pAgain), 0);
}

// The boxes are 8 tall at a pitch of 10, so the gaps between them are only 2 high. The strip from
// x 40 to 60 is free over the full height and must win.
TEST(LayoutAnalysisTest, MaxWhitespaceAvoidsObstacles)
{
    WhitespaceQueue queue;
    Whitespace* pAll = new Whitespace(CPdfRect{0, 0, 100, 100});
    // A wall of boxes with one tall free strip between x 40 and 60.
    for (int y = 0; y < 100; y += 10) {
        pAll->m_obstacles.Append(CPdfRect{0, static_cast<float>(y), 40, y + 8.0f});
        pAll->m_obstacles.Append(CPdfRect{60, static_cast<float>(y), 100, y + 8.0f});
    }
    ASSERT_EQ(queue.Insert(pAll), 0);
    CPdfRect found = {};
    ASSERT_EQ(queue.FindMaxWhitespace(5, 20, &found), 0);
    EXPECT_FLOAT_EQ(found.x1, 40);
    EXPECT_FLOAT_EQ(found.x2, 60);
    EXPECT_FLOAT_EQ(found.y1, 0);
    EXPECT_FLOAT_EQ(found.y2, 100);
}

}  // namespace

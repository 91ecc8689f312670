/*
 * Checks the way from a point to a text offset, and from an offset to carets and selection shapes.
 * Offsets count UTF-16 units across the lines, line feeds included. SetCursor with false sets
 * cursor and anchor together, with true it moves the cursor alone, and the selection lies between
 * the two. Lines from AddTextLines start at x 0 with units 5 wide and 10 high, the first at y
 * 1000, the next 20 lower.
 */
#include "TextTestSupport.h"

#include "fonts/PdfText.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

void ExpectPoint(const CPdfPoint& p, float x, float y, const char* what)
{
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
}

// The corners go round from the baseline's start, so y0 is the baseline and y1 the top. This fits
// only text that runs along the x axis.
void ExpectQuad(const CPdfQuadrilateral& q, float x0, float y0, float x1, float y1)
{
    ExpectPoint(q.p[0], x0, y0, "baseline start");
    ExpectPoint(q.p[1], x1, y0, "baseline end");
    ExpectPoint(q.p[2], x1, y1, "top end");
    ExpectPoint(q.p[3], x0, y1, "top start");
}

// The arguments are the first unit, the number of units and the point. The box is closed at the
// top but open at the bottom and both sides: y 110 counts, while y 100, x 0 and x 10 do not. A
// count of zero contains nothing.
TEST(TextSelectionTest, ContainsPointCountsTopEdgeNotBottomOrSides)
{
    CPdfText text;
    AddTextLine(text, u"ab", TextLineMatrix(0, 100));  // box x 0..10, y 100..110, y up
    const CPdfTextLine& line = text.GetLine(0);
    struct {
        float x, y;
        bool inside;
    } cases[] = {{5, 110, true}, {5, 100, false}, {5, 105, true}, {0, 105, false},
                 {10, 105, false}, {5, 111, false}, {5, 99, false}, {NAN, 105, false}};
    for (const auto& c : cases)
        EXPECT_EQ(line.ContainsPoint(0, 2, CPdfPoint{c.x, c.y}), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(line.ContainsPoint(0, 0, CPdfPoint{5, 105}));
    EXPECT_TRUE(line.ContainsPoint(1, 1, CPdfPoint{7, 105}));
    EXPECT_FALSE(line.ContainsPoint(1, 1, CPdfPoint{3, 105}));
}

// The first line holds offsets 0 to 2, the second starts at 3. Without exactOnly, a point before
// or after a line in its own direction counts as its start or end, but a point level with no line
// is still not found. Right of the line feed gives 2, in front of it, which keeps the cursor on
// that line.
TEST(TextSelectionTest, OffsetByCharacterBoxes)
{
    struct {
        const char* what;
        CPdfMatrix first, second;  // "ab\n" and "cd"
        float x, y;
        bool exactOnly;
        bool found;
        unsigned offset, lineFeeds;
    } cases[] = {
        {"y up, inside the second unit", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 27, 105, true, true, 1, 0},
        {"y up, inside the second line", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 22, 75, true, true, 3, 1},
        {"between the lines, exact", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 22, 90, true, false, 0, 0},
        {"between the lines, nearest", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 22, 90, false, false, 0, 0},
        {"pixels, left of the start", TextLineMatrix(20, 100, 1, -1), TextLineMatrix(20, 130, 1, -1), 10, 95, false,
         true, 0, 0},
        {"pixels, right of a line feed", TextLineMatrix(20, 100, 1, -1), TextLineMatrix(20, 130, 1, -1), 50, 95, false,
         true, 2, 0},
        {"pixels, right of the second line", TextLineMatrix(20, 100, 1, -1), TextLineMatrix(20, 130, 1, -1), 50, 125,
         false, true, 5, 1},
        {"pixels, below everything", TextLineMatrix(20, 100, 1, -1), TextLineMatrix(20, 130, 1, -1), 10, 200, false,
         false, 0, 0},
        {"y up, left of the start", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 10, 105, false, true, 0, 0},
        {"y up, right of a line feed", TextLineMatrix(20, 100), TextLineMatrix(20, 70), 50, 105, false, true, 2, 0},
        {"pixels, running down, above the start", CPdfMatrix{0, 1, 1, 0, 100, 20}, CPdfMatrix{0, 1, 1, 0, 130, 20},
         105, 10, false, true, 0, 0},
        {"pixels, running down, below the end", CPdfMatrix{0, 1, 1, 0, 100, 20}, CPdfMatrix{0, 1, 1, 0, 130, 20}, 105,
         60, false, true, 2, 0},
        {"pixels, running up, below the start", CPdfMatrix{0, -1, -1, 0, 100, 60}, CPdfMatrix{0, -1, -1, 0, 130, 60},
         95, 70, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLine(text, u"ab\n", c.first);
        AddTextLine(text, u"cd", c.second);
        // No case expects 77, so a value left unset shows up.
        unsigned offset = 77, lineFeeds = 77;
        ASSERT_EQ(text.GetOffset(CPdfPoint{c.x, c.y}, c.exactOnly, &offset, &lineFeeds), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(lineFeeds, c.lineFeeds) << c.what;
        unsigned again = 0;
        // The line feed count is optional, and leaving it out must not change the offset.
        ASSERT_TRUE(text.GetOffset(CPdfPoint{c.x, c.y}, c.exactOnly, &again, nullptr)) << c.what;
        EXPECT_EQ(again, c.offset) << c.what;
    }
}

// The flag has the opposite sense of GetOffset's: true accepts the nearest line, even one far
// above or below. Exact mode still rounds to the nearest unit border, so x 8 on the second line
// gives 2 + 2 = 4. Points past a trailing space or line break give the offset in front of it.
TEST(TextSelectionTest, OffsetByNearestLine)
{
    struct {
        const char* what;
        std::vector<std::u16string> lines;
        float x, y;
        bool nearest;
        bool found;
        unsigned offset;
    } cases[] = {
        {"right of a trailing space", {u"ab "}, 30, 1005, true, true, 2},
        {"right half of a unit", {u"ab"}, 4, 1005, true, true, 1},
        {"left half of a unit", {u"ab"}, 6, 1005, true, true, 1},
        {"right of CR LF", {u"ab\r\n"}, 40, 1005, true, true, 2},
        {"over the LF of CR LF", {u"ab\r\n"}, 16, 1005, true, true, 2},
        {"far above, nearest", {u"ab", u"cd"}, 5, 2000, true, true, 1},
        {"far below, nearest", {u"ab", u"cd"}, 5, -500, true, true, 3},
        {"far above, exact", {u"ab", u"cd"}, 5, 2000, false, false, 0},
        {"inside, exact", {u"ab", u"cd"}, 8, 985, false, true, 4},
        {"past the end, exact", {u"ab", u"cd"}, 40, 985, false, false, 0},
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLines(text, c.lines);
        unsigned offset = 77;
        ASSERT_EQ(text.GetTextOffset(c.x, c.y, c.nearest, &offset), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(offset, c.offset) << c.what;
        }
    }
}

// The zero matrix puts all of xyz on the point (5, 1005). It can't be hit, but its three units
// still count: in the line ab, x 7 is nearest to the border at 5, which gives 3 + 1 = 4.
TEST(TextSelectionTest, SingularLineIsNeverHit)
{
    CPdfText text;
    AddTextLine(text, u"xyz", CPdfMatrix{0, 0, 0, 0, 5, 1005});
    AddTextLine(text, u"ab", TextLineMatrix(0, 1000));
    unsigned offset = 0;
    ASSERT_TRUE(text.GetTextOffset(7, 1005, false, &offset));
    EXPECT_EQ(offset, 4u);
    ASSERT_TRUE(text.GetTextOffset(5, 1005, true, &offset));
    EXPECT_EQ(offset, 4u);
    ASSERT_TRUE(text.GetOffset(CPdfPoint{7, 1005}, true, &offset, nullptr));
    EXPECT_EQ(offset, 4u);
    // Above the real line, level with nothing: the singular line's lone point must not answer.
    EXPECT_FALSE(text.GetOffset(CPdfPoint{5, 1015}, false, &offset, nullptr));
}

TEST(TextSelectionTest, CursorCaretAndSelection)
{
    CPdfText text;
    AddTextLines(text, {u"abc", u"def"});  // y 1000..1010 and 980..990
    ASSERT_EQ(text.SetCursor(2, false), 0);
    ExpectPoint(text.GetCaret()[0], 10, 1000, "caret bottom");
    ExpectPoint(text.GetCaret()[1], 10, 1010, "caret top");
    EXPECT_EQ(text.GetQuadrilateralCount(), 0u);
    EXPECT_FALSE(text.HasAltCaret());

    // Units 2 and 3 are selected, c ending the first line and d starting the second, so each line
    // gives a shape.
    ASSERT_EQ(text.SetCursor(4, true), 0);
    EXPECT_EQ(text.GetSelectionStart(), 2u);
    EXPECT_EQ(text.GetSelectionEnd(), 4u);
    ASSERT_EQ(text.GetQuadrilateralCount(), 2u);
    ExpectQuad(text.GetSelectionQuadrilateral(0), 10, 1000, 15, 1010);
    ExpectQuad(text.GetSelectionQuadrilateral(1), 0, 980, 5, 990);

    // The cursor before the anchor selects the same way.
    ASSERT_EQ(text.SetCursor(0, true), 0);
    ASSERT_EQ(text.GetQuadrilateralCount(), 1u);
    ExpectQuad(text.GetSelectionQuadrilateral(0), 0, 1000, 10, 1010);

    // Back on the anchor, the selection is empty and has no shape.
    ASSERT_EQ(text.SetCursor(2, true), 0);
    EXPECT_EQ(text.GetQuadrilateralCount(), 0u);

    // At the length: the end of the last line.
    ASSERT_EQ(text.SetCursor(6, false), 0);
    ExpectPoint(text.GetCaret()[0], 15, 980, "end bottom");
    ExpectPoint(text.GetCaret()[1], 15, 990, "end top");
}

// Without text the caret stands at the last run, here with its origin at (10, 20) and its top at
// 20 + 2 * 5 = 30. A new store gives zeros.
TEST(TextSelectionTest, CaretPastAllText)
{
    CPdfText fresh;
    ASSERT_EQ(fresh.SetCursor(0, false), 0);
    ExpectPoint(fresh.GetCaret()[0], 0, 0, "new store bottom");
    ExpectPoint(fresh.GetCaret()[1], 0, 0, "new store top");

    CPdfText text;
    text.SetLastRun(CPdfMatrix{2, 0, 0, 2, 10, 20}, 5);
    ASSERT_EQ(text.SetCursor(3, false), 0);
    ExpectPoint(text.GetCaret()[0], 10, 20, "last run bottom");
    ExpectPoint(text.GetCaret()[1], 10, 30, "last run top");
}

// The anchor of 10 lies beyond the 4 units, so the selection runs from 1 to 4: b, then the whole
// second line.
TEST(TextSelectionTest, AnchorBeyondTheTextStopsAtItsEnd)
{
    CPdfText text;
    AddTextLines(text, {u"ab", u"cd"});
    ASSERT_EQ(text.SetCursor(10, false), 0);
    ASSERT_EQ(text.SetCursor(1, true), 0);
    ASSERT_EQ(text.GetQuadrilateralCount(), 2u);
    ExpectQuad(text.GetSelectionQuadrilateral(0), 5, 1000, 10, 1010);
    ExpectQuad(text.GetSelectionQuadrilateral(1), 0, 980, 10, 990);
}

// The selection leaves out only the first and last of 6000 units, so it touches every line. The
// last shape is one unit wide, at y -20 * 2999 = -59980.
TEST(TextSelectionTest, LongSelectionGetsOneQuadrilateralPerLine)
{
    CPdfText text;
    for (int i = 0; i < 3000; ++i)
        AddTextLine(text, u"ab", TextLineMatrix(0, static_cast<float>(-20 * i)));
    ASSERT_EQ(text.SetCursor(1, false), 0);
    ASSERT_EQ(text.SetCursor(5999, true), 0);
    ASSERT_EQ(text.GetQuadrilateralCount(), 3000u);
    ExpectQuad(text.GetSelectionQuadrilateral(2999), 0, -59980, 5, -59970);
}

// Three runs on one laid-out line: left to right, right to left (against the paragraph), left
// to right.
class CMixedRunsTest : public ::testing::Test {
protected:
    // The last argument of AddTextLine is the index of the line's range. The runs cover x 0 to 15,
    // 15 to 30 and 30 to 45, and the 1 in the second range makes it right to left.
    void SetUp() override
    {
        ASSERT_EQ(text.SetRangeCount(3), 0);
        text.RangeAt(0) = CPdfTextRange{3, 0, 0, 0, 0};
        text.RangeAt(1) = CPdfTextRange{3, 0, 0, 1, 0};
        text.RangeAt(2) = CPdfTextRange{3, 0, 0, 0, 0};
        AddTextLine(text, u"abc", TextLineMatrix(0, 1000), 10, 5, {}, 0);
        AddTextLine(text, u"DEF", TextLineMatrix(15, 1000), 10, 5, {}, 1);
        AddTextLine(text, u"ghi", TextLineMatrix(30, 1000), 10, 5, {}, 2);
    }
    CPdfText text;
};

// Where the direction changes, one offset has two places: 3 is the end of abc at 15 and the start
// of DEF at 30, 6 the start of ghi at 30 and the end of DEF at 15. The main caret keeps to the
// left-to-right run. Offset 4 is one unit in from DEF's right end, 30 - 5 = 25.
TEST_F(CMixedRunsTest, CaretsAtRunBorders)
{
    struct {
        unsigned offset;
        bool alt;
        float caretX, altX;
    } cases[] = {
        {3, true, 15, 30},   // start of the reversed run: its visual right end
        {6, true, 30, 15},   // start of the run after it
        {4, false, 25, 0},   // inside the reversed run, counted from its end
        {1, false, 5, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(text.SetCursor(c.offset, false), 0);
        EXPECT_EQ(text.HasAltCaret(), c.alt) << c.offset;
        EXPECT_FLOAT_EQ(text.GetCaret()[0].x, c.caretX) << c.offset;
        EXPECT_FLOAT_EQ(text.GetCaret()[1].y, 1010) << c.offset;
        if (c.alt) {
            EXPECT_FLOAT_EQ(text.GetAltCaret()[0].x, c.altX) << c.offset;
        }
    }
}

TEST_F(CMixedRunsTest, HitsInsideTheReversedRun)
{
    struct {
        float x;
        unsigned offset;
    } cases[] = {
        {16, 4},  // near the run's start in line space
        {25, 6},  // deeper in: the run's logical end
        {2, 0},
        {44, 9},  // past the last run
    };
    for (const auto& c : cases) {
        unsigned offset = 77;
        ASSERT_TRUE(text.GetTextOffset(c.x, 1005, true, &offset)) << c.x;
        EXPECT_EQ(offset, c.offset) << c.x;
    }
}

// The second range claims 50 units while its line has 3. Only the upper bound is checked: the
// offset must not pass the text's length of 6.
TEST(TextSelectionTest, RangeLongerThanTheTextStaysInside)
{
    CPdfText text;
    ASSERT_EQ(text.SetRangeCount(2), 0);
    text.RangeAt(0) = CPdfTextRange{3, 0, 0, 0, 0};
    text.RangeAt(1) = CPdfTextRange{50, 0, 0, 1, 0};
    AddTextLine(text, u"abc", TextLineMatrix(0, 1000), 10, 5, {}, 0);
    AddTextLine(text, u"DEF", TextLineMatrix(15, 1000), 10, 5, {}, 1);
    unsigned offset = 0;
    ASSERT_TRUE(text.GetTextOffset(25, 1005, true, &offset));
    EXPECT_LE(offset, text.GetLength());
}

}  // namespace

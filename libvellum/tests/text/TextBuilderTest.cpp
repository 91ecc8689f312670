/*
 * Checks how the text builder turns placed strings into lines. AddGlyph gives a string's matrix,
 * box height and baseline offset, then AddChar adds each character with its advance. Strings that
 * continue the run share a line, and FlushRun ends the last run, so it comes before the lines are
 * read. The later tests first set source ranges, whose byte lengths become unit counts, and check
 * which range a line is matched with.
 */
#include "TextTestSupport.h"

#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

// Box height 10 and baseline offset 2 unless a case says otherwise.
const float kSize = 10;

// Places one string and returns the first nonzero status, after which no more characters are
// added. Units go in one by one as code points, so s should hold no surrogate pairs.
int Show(CPdfTextBuilder& builder, const CPdfMatrix& m, const std::u16string& s, float fAdvance = 5,
         float fSize = kSize)
{
    int status = builder.AddGlyph(m, fSize, 2);
    for (char16_t c : s)
        if (status == 0)
            status = builder.AddChar(c, fAdvance);
    return status;
}

std::vector<std::u16string> Lines(const CPdfText& text)
{
    std::vector<std::u16string> lines;
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& l = text.GetLine(i);
        lines.emplace_back(reinterpret_cast<const char16_t*>(l.m_pUnits), l.m_nCount);
    }
    return lines;
}

// The first string runs from x 100 to 110 at height 10, so a second one joins if it starts less
// than 2, a fifth of the height, to either side of 110: 111.9 joins, 112 and 108 do not. A change
// of size, baseline or direction starts a new line even without a gap.
TEST(TextBuilderTest, JoinsStringsThatContinueTheRun)
{
    struct {
        const char* what;
        CPdfMatrix second;
        float secondSize;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"kerned closer", {1, 0, 0, 1, 109, 50}, kSize, {u"abcd"}},
        {"kerned apart, under a fifth", {1, 0, 0, 1, 111.9f, 50}, kSize, {u"abcd"}},
        {"exactly a fifth apart", {1, 0, 0, 1, 112, 50}, kSize, {u"ab", u"cd"}},
        {"exactly a fifth back", {1, 0, 0, 1, 108, 50}, kSize, {u"ab", u"cd"}},
        {"other size at the run's end", {1, 0, 0, 1, 110, 50}, 12, {u"ab", u"cd"}},
        {"NaN size", {1, 0, 0, 1, 110, 50}, NAN, {u"ab", u"cd"}},
        {"baseline moved", {1, 0, 0, 1, 110, 50.01f}, kSize, {u"ab", u"cd"}},
        {"rotated", {0.9998477f, 0.01745241f, -0.01745241f, 0.9998477f, 110, 50}, kSize, {u"ab", u"cd"}},
        {"mirrored", {-1, 0, 0, 1, 110, 50}, kSize, {u"ab", u"cd"}},
        {"singular", {1, 0, 1, 0, 110, 50}, kSize, {u"ab", u"cd"}},
    };
    for (const auto& c : cases) {
        CPdfText text;
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(Show(builder, CPdfMatrix{1, 0, 0, 1, 100, 50}, u"ab"), 0);
        ASSERT_EQ(Show(builder, c.second, u"cd", 5, c.secondSize), 0);
        ASSERT_EQ(builder.FlushRun(), 0);
        EXPECT_EQ(Lines(text), c.lines) << c.what;
    }
}

TEST(TextBuilderTest, GapGoesIntoThePreviousAdvance)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    // Scaled by 2: the gap of 1.5 device units is 0.75 text units.
    ASSERT_EQ(Show(builder, CPdfMatrix{2, 0, 0, 2, 100, 50}, u"ab"), 0);
    // The run ends at 100 + 2 * (5 + 5) = 120, so c starts 1.5 beyond it and b's advance grows
    // from 5 to 5.75.
    ASSERT_EQ(Show(builder, CPdfMatrix{2, 0, 0, 2, 121.5f, 50}, u"c"), 0);
    ASSERT_EQ(builder.FlushRun(), 0);
    ASSERT_EQ(text.GetLineCount(), 1u);
    const CPdfTextLine& line = text.GetLine(0);
    EXPECT_FLOAT_EQ(line.m_pAdvances[0], 5);
    EXPECT_FLOAT_EQ(line.m_pAdvances[1], 5.75f);
    EXPECT_FLOAT_EQ(line.m_pAdvances[2], 5);
    EXPECT_FLOAT_EQ(line.m_fWidth, 15.75f);
    EXPECT_FLOAT_EQ(line.m_fHeight, kSize);
    EXPECT_FLOAT_EQ(line.m_fBaselineOffset, 2);
    // The third character starts where the string was placed.
    CPdfQuadrilateral q;
    line.GetQuadrilateral(2, 1, &q);
    EXPECT_FLOAT_EQ(q.p[0].x, 121.5f);
}

// The first string runs upward from y 50 to 60, exactly where the second starts. They stay two
// lines even so, because the baseline is not horizontal.
TEST(TextBuilderTest, RotatedBaselineStartsALinePerString)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    const CPdfMatrix up = {0, 1, -1, 0, 100, 50};
    ASSERT_EQ(Show(builder, up, u"ab"), 0);
    ASSERT_EQ(Show(builder, CPdfMatrix{0, 1, -1, 0, 100, 60}, u"cd"), 0);
    ASSERT_EQ(builder.FlushRun(), 0);
    EXPECT_EQ(Lines(text), (std::vector<std::u16string>{u"ab", u"cd"}));
}

// A code point above 0xFFFF takes two units: the first carries the whole advance, the second 0.
// Beyond 0x10FFFF, the end of Unicode, AddChar returns -996 and stores no unit, but the run goes
// on.
TEST(TextBuilderTest, CodePointsBeyondTheBasicPlane)
{
    struct {
        unsigned codePoint;
        int status;
        std::u16string units;
    } cases[] = {
        {0x1F600, 0, u"a\U0001F600"},
        {0x10000, 0, u"a\U00010000"},
        {0x10FFFF, 0, u"a\U0010FFFF"},
        {0x110000, -996, u"a"},
        {0xFFFFFF, -996, u"a"},
    };
    for (const auto& c : cases) {
        CPdfText text;
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(Show(builder, CPdfMatrix{1, 0, 0, 1, 0, 0}, u"a"), 0);
        EXPECT_EQ(builder.AddChar(c.codePoint, 7), c.status) << std::hex << c.codePoint;
        ASSERT_EQ(builder.AddChar('z', 3), 0);
        ASSERT_EQ(builder.FlushRun(), 0);
        ASSERT_EQ(text.GetLineCount(), 1u);
        EXPECT_EQ(Lines(text)[0], c.units + u"z") << std::hex << c.codePoint;
        const CPdfTextLine& line = text.GetLine(0);
        if (c.status == 0) {
            EXPECT_FLOAT_EQ(line.m_pAdvances[1], 7);
            EXPECT_FLOAT_EQ(line.m_pAdvances[2], 0);
        }
        // A refused character still takes its room: z starts at 5 + 7 either way.
        EXPECT_FLOAT_EQ(line.X(line.m_nCount - 1), 12) << std::hex << c.codePoint;
        EXPECT_FLOAT_EQ(line.m_fWidth, 15);
    }
}

// No earlier character can take the advance of 4, so the run's start moves by 2 * 4, from 100 to
// 108; x is 2 * 5 wide and ends at 118.
TEST(TextBuilderTest, RefusedFirstCharacterMovesTheRunStart)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    ASSERT_EQ(builder.AddGlyph(CPdfMatrix{2, 0, 0, 2, 100, 50}, kSize, 2), 0);
    EXPECT_EQ(builder.AddChar(0xFFFFFF, 4), -996);
    ASSERT_EQ(builder.AddChar('x', 5), 0);
    ASSERT_EQ(builder.FlushRun(), 0);
    CPdfQuadrilateral q;
    text.GetLine(0).GetQuadrilateral(0, 1, &q);
    EXPECT_FLOAT_EQ(q.p[0].x, 108);
    EXPECT_FLOAT_EQ(q.p[1].x, 118);
}

// Covers both empty runs: before any AddGlyph, and after one that no character followed.
TEST(TextBuilderTest, FlushOfAnEmptyRunAddsNoLine)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    EXPECT_EQ(builder.FlushRun(), 0);
    ASSERT_EQ(builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, 0, 0}, kSize, 2), 0);
    EXPECT_EQ(builder.FlushRun(), 0);
    EXPECT_EQ(text.GetLineCount(), 0u);
}

// AddGlyph alone records the run's matrix and height. With no text in the store, the caret stands
// at that origin, (30, 40), and reaches up by 12 to y 52.
TEST(TextBuilderTest, ConstructionClearsTheStoreAndRecordsTheLastRun)
{
    CPdfText text;
    AddTextLines(text, {u"old"});
    CPdfTextBuilder builder(&text);
    EXPECT_EQ(text.GetLineCount(), 0u);
    ASSERT_EQ(builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, 30, 40}, 12, 3), 0);
    ASSERT_EQ(text.SetCursor(0, false), 0);
    EXPECT_FLOAT_EQ(text.GetCaret()[0].x, 30);
    EXPECT_FLOAT_EQ(text.GetCaret()[0].y, 40);
    EXPECT_FLOAT_EQ(text.GetCaret()[1].y, 52);
}

// A float holds whole numbers exactly up to 2^24, so adding up 100000 advances of 1 brings no
// rounding.
TEST(TextBuilderTest, LongRunsGrowTheirBuffers)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    ASSERT_EQ(builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, 0, 0}, kSize, 2), 0);
    std::u16string expected;
    for (int i = 0; i < 100000; ++i) {
        char16_t c = static_cast<char16_t>('a' + i % 26);
        ASSERT_EQ(builder.AddChar(c, 1), 0);
        expected += c;
    }
    ASSERT_EQ(builder.FlushRun(), 0);
    EXPECT_EQ(TextOf(text), expected);
    EXPECT_FLOAT_EQ(text.GetLine(0).m_fWidth, 100000);
}

// Makes one entry per byte length, numbered from 0. Each is marked right to left, so a test can
// see when the flag has been cleared.
std::vector<CPdfVariableTextLine> Source(std::vector<unsigned> byteLengths)
{
    std::vector<CPdfVariableTextLine> entries;
    unsigned line = 0;
    for (unsigned n : byteLengths) {
        entries.push_back(CPdfVariableTextLine{n, line, 40.5f + static_cast<float>(line), 1, 0});
        ++line;
    }
    return entries;
}

int SetSource(CPdfTextBuilder& builder, const std::vector<CPdfVariableTextLine>& entries)
{
    CPdfVariableTextLineTable table;
    for (const auto& e : entries)
        if (table.Append(e) != 0)
            return -1000;
    return builder.SetSourceRanges(table);
}

// Two bytes make a unit: 10 bytes give 5 units, and 6 give 3, plus 1 for the last range. A new
// call replaces the earlier ranges, and an empty table leaves none.
TEST(TextBuilderTest, SourceRangesCountUnits)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    ASSERT_EQ(SetSource(builder, Source({10, 6})), 0);
    ASSERT_EQ(text.GetRangeCount(), 2u);
    EXPECT_EQ(text.RangeAt(0).nLength, 5u);
    EXPECT_EQ(text.RangeAt(1).nLength, 4u);  // the last one grows by one
    EXPECT_EQ(text.RangeAt(1).nSourceLine, 1u);
    EXPECT_EQ(text.RangeAt(1).fWidth, 41.5f);
    EXPECT_EQ(text.RangeAt(1).bRightToLeft, 1);
    ASSERT_EQ(SetSource(builder, {}), 0);
    EXPECT_EQ(text.GetRangeCount(), 0u);
    std::vector<unsigned> many(5000, 2);
    ASSERT_EQ(SetSource(builder, Source(many)), 0);
    EXPECT_EQ(text.GetRangeCount(), 5000u);
}

// Each string has a baseline of its own and so becomes a line. The first takes all of range 0 and
// 2 units of range 1, the second the other 3, the third all of range 2. The last line gets index
// 3, equal to the range count, and GetLineRange returns null for it.
TEST(TextBuilderTest, RunsMatchRanges)
{
    CPdfText text;
    CPdfTextBuilder builder(&text);
    ASSERT_EQ(SetSource(builder, Source({10, 10, 8})), 0);  // 5, 5 and 4 + 1 units
    const char16_t* runs[] = {u"abcdefg", u"hij", u"klmno", u"pq"};
    float y = 100;
    for (const char16_t* run : runs) {
        ASSERT_EQ(Show(builder, CPdfMatrix{1, 0, 0, 1, 0, y}, run), 0);
        y -= 20;
    }
    ASSERT_EQ(builder.FlushRun(), 0);
    ASSERT_EQ(text.GetLineCount(), 4u);
    // 7 units over the first two ranges: the first range loses its direction.
    EXPECT_EQ(text.GetLine(0).m_nRangeIndex, 0u);
    EXPECT_EQ(text.RangeAt(0).bRightToLeft, 0);
    EXPECT_EQ(text.RangeAt(1).bRightToLeft, 1);
    // 3 more end exactly with the second range.
    EXPECT_EQ(text.GetLine(1).m_nRangeIndex, 1u);
    EXPECT_EQ(text.GetLine(2).m_nRangeIndex, 2u);
    // The ranges are used up.
    EXPECT_EQ(text.GetLine(3).m_nRangeIndex, 3u);
    EXPECT_EQ(text.GetLineRange(3), nullptr);
    ASSERT_NE(text.GetLineRange(2), nullptr);
    EXPECT_EQ(text.GetLineRange(2)->nSourceLine, 2u);
}

// A new builder clears the lines but not the ranges set through an earlier one. The 6 bytes give 3
// + 1 units, which abcd fills exactly.
TEST(TextBuilderTest, RangesSurviveANewPass)
{
    CPdfText text;
    {
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(SetSource(builder, Source({6})), 0);
    }
    CPdfTextBuilder builder(&text);
    ASSERT_EQ(Show(builder, CPdfMatrix{1, 0, 0, 1, 0, 0}, u"abcd"), 0);
    ASSERT_EQ(builder.FlushRun(), 0);
    EXPECT_EQ(text.GetLine(0).m_nRangeIndex, 0u);
}

}  // namespace

/*
 * Exercises the text store CPdfText on its own, without a page or a font: the helpers AddTextLine
 * and AddTextLines put lines into it, and each test then asks it for offsets, words, borders,
 * search hits, boxes or copied text. Offsets count UTF-16 units through the lines in the order
 * they were added, with nothing between two lines, so the lines "abc" and "def" make six units and
 * offset 3 is the "d". The larger tests walk a table of cases with a fresh store per case and
 * stream the offset into the message, so a failure names its case.
 */
#include "TextTestSupport.h"

#include "fonts/PdfText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// char16_t and unsigned short are distinct types of the same size here, hence the cast. The length
// is passed explicitly, so an empty pattern arrives as length 0 and does not depend on a
// terminator.
CPdfStringT<unsigned short> View(const std::u16string& s)
{
    return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(s.data()),
                                       static_cast<unsigned>(s.size()));
}

TEST(TextStoreTest, EmptyStoreAnswersNothing)
{
    CPdfText text;
    unsigned a = 7, b = 7;
    CPdfQuadrilateral q;
    unsigned short buffer[4];
    EXPECT_EQ(text.GetLength(), 0u);
    // A line that does not exist has start -1 but an end equal to the length of the store, which
    // is 0 here. LinesAndOffsets checks the same pair of answers with six units in the store.
    EXPECT_EQ(text.GetLineStart(0), -1);
    EXPECT_EQ(text.GetLineEnd(0), 0u);
    EXPECT_EQ(text.GetLineEnd(-1), 0u);
    EXPECT_EQ(text.GetLineIndex(0), -1);
    EXPECT_EQ(text.LocateOffset(0, &a), -1);
    EXPECT_FALSE(text.GetWord(0, &a, &b));
    EXPECT_FALSE(text.GetNextWordBorder(0, true, &a));
    std::u16string empty;
    unsigned offset = 0;
    // An empty pattern matches at an offset below the length, as Search shows. In an empty store
    // offset 0 is already the length, so even this search fails.
    EXPECT_FALSE(text.IndexOf(View(empty), &offset));
    EXPECT_FALSE(text.GetLineQuadrilateral(0, &q));
    EXPECT_EQ(text.ExtractText(0, 4, buffer), 0u);
    EXPECT_EQ(text.GetLineRange(0), nullptr);
}

TEST(TextStoreTest, LinesAndOffsets)
{
    CPdfText text;
    AddTextLines(text, {u"abc", u"def"});
    EXPECT_EQ(text.GetLength(), 6u);
    struct {
        int line;
        int start;
        unsigned end;
    } lines[] = {{0, 0, 3}, {1, 3, 6}, {2, -1, 6}, {7, -1, 6}, {-1, -1, 6}};
    for (const auto& c : lines) {
        EXPECT_EQ(text.GetLineStart(c.line), c.start) << c.line;
        EXPECT_EQ(text.GetLineEnd(c.line), c.end) << c.line;
    }
    struct {
        unsigned offset;
        int index;     // GetLineIndex
        int located;   // LocateOffset
        unsigned inLine;
    } offsets[] = {{0, 0, 0, 0}, {2, 0, 0, 2}, {3, 1, 1, 0}, {5, 1, 1, 2}, {6, -1, 1, 3}, {7, -1, -1, 0}};
    for (const auto& c : offsets) {
        EXPECT_EQ(text.GetLineIndex(c.offset), c.index) << c.offset;
        unsigned k = 0;
        EXPECT_EQ(text.LocateOffset(c.offset, &k), c.located) << c.offset;
        if (c.located >= 0) {
            EXPECT_EQ(k, c.inLine) << c.offset;
        }
    }
}

TEST(TextStoreTest, LineQuadrilateralMapsTheBox)
{
    CPdfText text;
    // Scaled by 2 and moved: units of 5 and height 10 in line space.
    AddTextLine(text, u"ab", CPdfMatrix{2, 0, 0, 2, 100, 50});
    CPdfQuadrilateral q;
    ASSERT_TRUE(text.GetLineQuadrilateral(0, &q));
    // Two units of 5 are 10 wide and the height is 10; scaled by 2 that is a square of 20, moved
    // to (100, 50). The corners come as bottom left, bottom right, top right, top left.
    const float expected[8] = {100, 50, 120, 50, 120, 70, 100, 70};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.p[i].x, expected[2 * i]) << i;
        EXPECT_FLOAT_EQ(q.p[i].y, expected[2 * i + 1]) << i;
    }
    EXPECT_FALSE(text.GetLineQuadrilateral(1, &q));
    // The value -1 turns into when it is passed as an unsigned index; it must be refused like any
    // other missing line.
    EXPECT_FALSE(text.GetLineQuadrilateral(0xFFFFFFFFu, &q));
}

TEST(TextStoreTest, Words)
{
    // A word is found from its own units and from the one whitespace unit right after it, so
    // offset 2 in "ab cd" still gives "ab". The start is an offset in the whole store, so "cd" on
    // the second line starts at 2, not at 0.
    struct {
        std::vector<std::u16string> lines;
        unsigned offset;
        bool found;
        unsigned start, length;
    } cases[] = {
        {{u"ab cd"}, 2, true, 0, 2},   // on the space after a word
        {{u"ab cd"}, 3, true, 3, 2},
        {{u"ab cd"}, 4, true, 3, 2},
        {{u"ab cd"}, 0, true, 0, 2},
        {{u"a  b"}, 2, false, 0, 0},   // between two spaces
        {{u"a  b"}, 1, true, 0, 1},
        {{u" ab"}, 0, false, 0, 0},    // whitespace at the line start
        {{u"ab", u"cd"}, 1, true, 0, 2},  // a word ends with its line
        {{u"ab", u"cd"}, 2, true, 2, 2},
        {{u"ab\r\n"}, 2, true, 0, 2},
        {{u"ab"}, 2, false, 0, 0},     // the length itself
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLines(text, c.lines);
        unsigned start = 99, length = 99;
        ASSERT_EQ(text.GetWord(c.offset, &start, &length), c.found) << c.offset;
        if (c.found) {
            EXPECT_EQ(start, c.start) << c.offset;
            EXPECT_EQ(length, c.length) << c.offset;
        }
    }
}

TEST(TextStoreTest, WordBorders)
{
    // Unlike GetWord, borders ignore line ends: from 0 in "abc", "def" the next border is 6.
    // Forward skips whitespace first and then the word, so from 2 in "ab cd" it passes the space
    // and "cd" and stops at 5. Back from 3, a word start, it goes to the start of the word before,
    // 0.
    struct {
        std::vector<std::u16string> lines;
        unsigned offset;
        bool forward;
        unsigned border;
    } cases[] = {
        {{u"abc", u"def"}, 0, true, 6},   // a line end is no border
        {{u"abc", u"def"}, 3, false, 0},
        {{u"abc", u"def"}, 4, false, 0},  // nor is a line start
        {{u"ab cd"}, 0, true, 2},
        {{u"ab cd"}, 2, true, 5},         // whitespace is skipped first
        {{u"ab cd"}, 4, false, 3},
        {{u"ab cd"}, 3, false, 0},
        {{u"ab  cd"}, 1, true, 2},
        {{u"ab", u" cd"}, 0, true, 2},    // whitespace that begins the next line
        {{u"ab ", u"cd"}, 4, false, 3},
        {{u"ab ", u"cd"}, 2, true, 5},
        {{u"a"}, 0, true, 1},
        {{u"a"}, 0, false, 0},
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLines(text, c.lines);
        unsigned border = 99;
        ASSERT_TRUE(text.GetNextWordBorder(c.offset, c.forward, &border)) << c.offset;
        EXPECT_EQ(border, c.border) << c.lines[0].size() << " " << c.offset << (c.forward ? " forward" : " back");
    }
    CPdfText text;
    AddTextLines(text, {u"ab"});
    unsigned border = 5;
    // The length is no place to start from, in contrast to LocateOffset, which accepts it.
    EXPECT_FALSE(text.GetNextWordBorder(2, true, &border));
    EXPECT_FALSE(text.GetNextWordBorder(0xFFFFFFFFu, false, &border));
}

TEST(TextStoreTest, Search)
{
    // The case "xa", "ab" needs a restart inside a failed candidate: the "a" at 1 is followed by
    // another "a", and the match begins at that second one, offset 2. "aaab" does the same within
    // a line. The emoji takes two units, so its pattern is three units long.
    struct {
        std::vector<std::u16string> lines;
        std::u16string pattern;
        unsigned from;
        bool found;
        unsigned at;
    } cases[] = {
        {{u"abc", u"def"}, u"cd", 0, true, 2},   // across a line end
        {{u"abc", u"def"}, u"cdef", 0, true, 2},
        {{u"abc", u"def"}, u"AB", 0, true, 0},   // case folded
        {{u"abc", u"def"}, u"ab", 1, false, 0},
        {{u"abc", u"def"}, u"f", 5, true, 5},
        {{u"xa", u"ab"}, u"ab", 0, true, 2},     // a failed candidate spanning the line end
        {{u"abc", u"def"}, u"", 1, true, 1},     // empty pattern
        {{u"abc", u"def"}, u"", 6, false, 0},
        {{u"abc", u"def"}, u"a", 6, false, 0},
        {{u"abc", u"def"}, u"abcdefg", 0, false, 0},
        {{u"\u0101b"}, u"\u0100B", 0, false, 0},  // above U+00FF nothing folds
        {{u"x\U0001F600y"}, u"\U0001F600Y", 0, true, 1},
        {{u"aaab"}, u"aab", 0, true, 1},
    };
    for (const auto& c : cases) {
        CPdfText text;
        AddTextLines(text, c.lines);
        unsigned offset = c.from;
        ASSERT_EQ(text.IndexOf(View(c.pattern), &offset), c.found) << c.pattern.size() << " from " << c.from;
        // A failed search leaves the offset as the caller set it.
        EXPECT_EQ(offset, c.found ? c.at : c.from);
    }
}

TEST(TextStoreTest, ExtractTextCrossesLines)
{
    CPdfText text;
    AddTextLines(text, {u"abc", u"def"});
    struct {
        unsigned start, count;
        std::u16string expected;
    } cases[] = {{4, 10, u"ef"}, {2, 3, u"cde"}, {0, 6, u"abcdef"}, {3, 0, u""}, {6, 2, u""}, {100, 2, u""}};
    for (const auto& c : cases) {
        // One unit more than asked for, filled with a marker: the unit after the reported count
        // must still hold it. The extra unit also gives a count of 0 a buffer with an address.
        std::u16string buffer(c.count + 1, u'#');
        unsigned n = text.ExtractText(c.start, c.count, reinterpret_cast<unsigned short*>(&buffer[0]));
        EXPECT_EQ(buffer.substr(0, n), c.expected) << c.start;
        EXPECT_EQ(buffer[n], u'#') << "wrote past what it reported";
    }
}

TEST(TextStoreTest, ClearKeepsSelectionStateAndRanges)
{
    CPdfText text;
    AddTextLines(text, {u"abc", u"def"});
    ASSERT_EQ(text.SetRangeCount(2), 0);
    // False places the cursor and true extends the selection to the new offset, giving 1 to 5.
    // That covers "bc" on the first line and "de" on the second, hence two quadrilaterals.
    ASSERT_EQ(text.SetCursor(1, false), 0);
    ASSERT_EQ(text.SetCursor(5, true), 0);
    EXPECT_EQ(text.GetQuadrilateralCount(), 2u);
    text.Clear();
    EXPECT_EQ(text.GetLineCount(), 0u);
    EXPECT_EQ(text.GetQuadrilateralCount(), 0u);
    EXPECT_EQ(text.GetSelectionStart(), 1u);
    EXPECT_EQ(text.GetSelectionEnd(), 5u);
    EXPECT_EQ(text.GetRangeCount(), 2u);
    AddTextLines(text, {u"xy"});
    EXPECT_EQ(TextOf(text), u"xy");
}

TEST(TextStoreTest, RejectsALineWithoutUnits)
{
    CPdfText text;
    CPdfTextLine line = {};
    EXPECT_EQ(text.AddLine(line), -999);
    EXPECT_EQ(text.GetLineCount(), 0u);
}

TEST(TextStoreTest, ManyLinesAndRanges)
{
    CPdfText text;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(AddTextLine(text, u"ab", TextLineMatrix(0, static_cast<float>(i))), 0);
    EXPECT_EQ(text.GetLength(), 2000u);
    EXPECT_EQ(text.GetLineStart(999), 1998);
    // The counts rise and then fall back to 3, so the range list is both grown and shortened.
    for (unsigned n : {1u, 9u, 10u, 11u, 500u, 3u})
        ASSERT_EQ(text.SetRangeCount(n), 0);
    EXPECT_EQ(text.GetRangeCount(), 3u);
}

}  // namespace

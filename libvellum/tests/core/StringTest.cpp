/*
 * Checks how strings compare, convert and format, for both the byte and the 16-bit form. Most
 * tests walk a table: each row is wrapped by View, passed through one operation, and the result is
 * compared as a std::string made by Bytes. The conversions share one output vector across rows, so
 * they must replace its old content and not add to it. The PDFDocEncoding tests check the mapping
 * in both directions, which the choice of text string format depends on.
 */
#include "core/PdfString.h"
#include "fonts/PdfDocEncoding.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

std::u16string U(const char16_t* s) { return s; }

// The length comes from the string object and not from a terminator, so embedded zeros count. A
// temporary passed here lives until the end of the full expression, which covers the uses in these
// tests.
CPdfStringT<unsigned short> View(const std::u16string& s)
{
    return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(s.data()),
                                       static_cast<unsigned>(s.size()));
}

CPdfStringT<char> View(const std::string& s)
{
    return CPdfStringT<char>(s.data(), static_cast<unsigned>(s.size()));
}

// Passing the size keeps zero bytes, which UTF-16 results contain.
std::string Bytes(const CPdfByteVector& v)
{
    return std::string(reinterpret_cast<const char*>(v.Data()), v.Size());
}

// Reduces a comparison result to -1, 0 or 1, because Compare may return other magnitudes, such as
// an element's value.
int Sign(int x) { return (x > 0) - (x < 0); }

}  // namespace

TEST(StringCompareTest, OrderAndPrefixRule)
{
    // In the last row FF counts as 255 and sorts after "a" (97); read as a signed char it would be
    // -1 and sort before it.
    struct {
        const char* a;
        const char* b;
        int sign;
    } const table[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
        {"abc", "abc", 0},  {"", "a", -1},     {"\xFF", "a", 1},  // bytes compare unsigned
    };
    for (const auto& row : table) {
        std::string a = row.a, b = row.b;
        EXPECT_EQ(Sign(View(a).Compare(View(b))), row.sign) << a << " vs " << b;
    }
    // The prefix result is the next element as stored.
    EXPECT_EQ(View(std::string("ab")).Compare(View(std::string("abc"))), -'c');
    EXPECT_EQ(View(std::string("abc")).Compare(View(std::string("ab"))), 'c');
    // A stored zero after a common prefix still tells the texts apart.
    EXPECT_LT(View(std::string("ab")).Compare(View(std::string("ab\0", 3))), 0);

    std::u16string wide1 = U(u"a\u4e00"), wide2 = U(u"a\u4e01");
    EXPECT_LT(View(wide1).Compare(View(wide2)), 0);
    // With a limit of 3 only the equal "abc" is looked at; a limit of 4 reaches X against Y.
    EXPECT_EQ(View(U(u"abcX")).CompareN(View(U(u"abcY")), 3), 0);
    EXPECT_LT(View(U(u"abcX")).CompareN(View(U(u"abcY")), 4), 0);
    // The limit lies beyond the end of the shorter text, so the prefix rule still decides.
    EXPECT_LT(View(U(u"ab")).CompareN(View(U(u"abc")), 3), 0);
}

TEST(StringCompareTest, NoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(View(U(u"abc")).CompareNoCase(View(U(u"ABC"))), 0);
    // Accented and Cyrillic letters differ from their capitals here, as folding stops at ASCII.
    EXPECT_NE(View(U(u"\u00e9")).CompareNoCase(View(U(u"\u00c9"))), 0);
    EXPECT_NE(View(U(u"\u0430")).CompareNoCase(View(U(u"\u0410"))), 0);
    EXPECT_EQ(View(U(u"abcdef")).CompareNoCaseN(View(U(u"ABCxyz")), 3), 0);
    // "a" sorts after "[" by value but before it once folded to "A".
    EXPECT_LT(View(U(u"[")).Compare(View(U(u"a"))), 0);
    // "[" is 5B, "a" is 61 and "A" is 41, so folding to upper case reverses the order.
    EXPECT_GT(View(U(u"[")).CompareNoCase(View(U(u"a"))), 0);
}

TEST(StringCompareTest, FreeHelpers)
{
    EXPECT_EQ(PdfStrCmpNoCase("Helvetica", "HELVETICA"), 0);
    // The extra element is returned after folding, hence the capital C where the exact comparison
    // gives a small one.
    EXPECT_EQ(PdfStrCmpNoCase("ab", "abc"), -'C');
    EXPECT_GT(PdfStrCmpNoCase("b", "A"), 0);
    // The extreme values catch a comparison done by subtraction: INT_MIN minus 3 overflows and
    // would give the wrong sign. INT_MIN also appears twice to cover equal elements.
    int values[] = {5, INT_MIN, 3, INT_MAX, -1, 0, INT_MIN};
    qsort(values, 7, sizeof(int), PdfCompareInts);
    EXPECT_TRUE(std::is_sorted(values, values + 7));
}

TEST(StringConvertTest, Utf8EncodesEachUnitAlone)
{
    // U+07FF is the last value of two bytes and U+0800 the first of three. The surrogate D83D
    // becomes ED A0 BD on its own, where standard UTF-8 would join the pair into one sequence of
    // four bytes.
    struct {
        std::u16string text;
        std::string utf8;
    } const table[] = {
        {U(u"A"), "A"},
        {U(u"\u00e9"), "\xC3\xA9"},
        {U(u"\u20ac"), "\xE2\x82\xAC"},
        {U(u"\u07ff\u0800"), "\xDF\xBF\xE0\xA0\x80"},
        {U(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80"},  // a surrogate pair: two 3-byte sequences
        {U(u""), ""},
    };
    CPdfByteVector out;
    for (const auto& row : table) {
        ASSERT_EQ(View(row.text).ToUtf8(out), PDF_OK);
        EXPECT_EQ(Bytes(out), row.utf8);
    }
}

TEST(StringConvertTest, TextStringChoosesPdfDocEncodingOrUtf16)
{
    // One character without a PDFDocEncoding byte switches the whole text to big-endian UTF-16
    // behind the mark FE FF. A lone U+00FE may stay a single byte, because the mark needs FF after
    // it.
    struct {
        std::u16string text;
        std::string bytes;
    } const table[] = {
        {U(u"Hello"), "Hello"},
        {U(u"caf\u00e9"), "caf\xE9"},
        {U(u"\u2022\u20ac\u02d8\u017e"), "\x80\xA0\x18\x9E"},
        {U(u"\u4e00"), std::string("\xFE\xFF\x4E\x00", 4)},
        // No-break space and C1/C0 controls have no byte of their own in PDFDocEncoding.
        {U(u"a\u00a0b"), std::string("\xFE\xFF\x00" "a\x00\xA0\x00" "b", 8)},
        {U(u"\u0018"), std::string("\xFE\xFF\x00\x18", 4)},
        {U(u"\u0085"), std::string("\xFE\xFF\x00\x85", 4)},
        // As PDFDocEncoding this would begin with the UTF-16 mark and read back as other text.
        {U(u"\u00fe\u00ffa"), std::string("\xFE\xFF\x00\xFE\x00\xFF\x00" "a", 8)},
        {U(u"\u00fe"), "\xFE"},
    };
    CPdfByteVector out;
    for (const auto& row : table) {
        ASSERT_EQ(View(row.text).ToTextString(out), PDF_OK);
        EXPECT_EQ(Bytes(out), row.bytes);
    }
    // Asked for directly, an encoding does not switch: a character it lacks turns into a question
    // mark. ToAscii does this even for U+00E9, which PDFDocEncoding has.
    ASSERT_EQ(View(U(u"x\u4e00")).ToPdfDocEncoding(out), PDF_OK);
    EXPECT_EQ(Bytes(out), "x?");
    ASSERT_EQ(View(U(u"x\u00e9")).ToAscii(out), PDF_OK);
    EXPECT_EQ(Bytes(out), "x?");
}

TEST(PdfDocEncodingTest, EveryByteRoundTripsAndEveryEncodableCharacterToo)
{
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 24), 0x02D8u);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 31), 0x02DCu);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 128), 0x2022u);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 158), 0x017Eu);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 160), 0x20ACu);
    // Bytes without a character of their own, such as 159 and 173, map to their own value, and so
    // does 300, which is no byte at all.
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 159), 159u);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 173), 173u);
    EXPECT_EQ(PdfDocEncodingToUnicode(nullptr, 300), 300u);
    // This direction covers all 256 bytes, including those that map to themselves.
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(UnicodeToPdfDocEncoding(nullptr, PdfDocEncodingToUnicode(nullptr, b)), b) << b;
    // The encoding is one to one: no two characters share a byte.
    for (unsigned u = 0; u < 0x10000; ++u) {
        unsigned b = UnicodeToPdfDocEncoding(nullptr, u);
        // A result above 255 means that the character has no byte, so there is nothing to map
        // back.
        if (b < 256) {
            ASSERT_EQ(PdfDocEncodingToUnicode(nullptr, b), u) << std::hex << u;
        }
    }
    // Byte 160 stands for the euro sign, which leaves U+00A0 without a byte although its value
    // would fit.
    EXPECT_GT(UnicodeToPdfDocEncoding(nullptr, 0xA0), 255u);
    EXPECT_GT(UnicodeToPdfDocEncoding(nullptr, 0x0100), 255u);
    EXPECT_EQ(UnicodeToPdfDocEncoding(nullptr, 0xE9), 233u);
}

TEST(EscapedNameTest, DelimitersControlsAndHighBytesBecomeHex)
{
    // Bytes from 21 to 7E stay as they are unless they are delimiters or "#" itself; the others
    // become "#" and two lower-case hex digits. A zero byte ends the name, so "ab", zero, "cd"
    // gives just "ab".
    struct {
        std::string name;
        std::string syntax;
    } const table[] = {
        {"A B", "A#20B"},
        {"\t", "#09"},
        {"a#b", "a#23b"},
        {std::string("ab\0cd", 5), "ab"},
        {"%()/<>[]{}", "#25#28#29#2f#3c#3e#5b#5d#7b#7d"},
        {"\x7F\x80\xFF!~", "#7f#80#ff!~"},
        {"Type", "Type"},
    };
    for (const auto& row : table) {
        CPdfByteVector out;
        ASSERT_EQ(View(row.name).ToEscapedName(out, false), PDF_OK);
        EXPECT_EQ(Bytes(out), row.syntax);
        ASSERT_EQ(View(row.name).ToEscapedName(out, true), PDF_OK);
        // The second form takes two bytes for each character of the syntax and one more at the
        // end: "A#20B" has 5 characters and gives 11 bytes.
        EXPECT_EQ(out.Size(), 2 * row.syntax.size() + 1);
        EXPECT_EQ(out[out.Size() - 1], 0);
    }
}

TEST(AppendFormatTest, LocalBufferThenExactHeapPass)
{
    // The lengths around 128 try both sides of a buffer border, and 5000 goes far past it. For n =
    // 127 the call adds 128 characters to the "<" already there, 129 in total.
    for (unsigned n : {0u, 1u, 127u, 128u, 129u, 5000u}) {
        CPdfAsciiStringBuffer text;
        ASSERT_EQ(text.Append("<", 1), PDF_OK);
        std::string body(n, 'x');
        ASSERT_EQ(text.AppendFormat("%s%d", body.c_str(), 7), PDF_OK);
        EXPECT_EQ(std::string(text.CStr()), "<" + body + "7");
        EXPECT_EQ(text.Length(), n + 2);
    }
    CPdfAsciiStringBuffer text;
    ASSERT_EQ(text.AppendFormat("%.2f|%5s|%x", 1.5, "ab", 255u), PDF_OK);
    EXPECT_STREQ(text.CStr(), "1.50|   ab|ff");
}

TEST(AppendFormatTest, FormatterErrorLeavesTheBufferUnchanged)
{
    CPdfAsciiStringBuffer text;
    // Text is put in first so that a failed format can be seen to leave it whole, neither cut nor
    // extended.
    ASSERT_EQ(text.Append("kept", 4), PDF_OK);
    // A wide character the C locale cannot represent makes vsnprintf fail.
    const wchar_t bad[] = {0x4E00, 0};
    EXPECT_EQ(text.AppendFormat("%ls", bad), PDF_ERR_INVALID);
    EXPECT_STREQ(text.CStr(), "kept");
}

TEST(StringDumpTest, LabelTextAndEmptyForms)
{
    android_host::LogCapture capture;
    View(std::string("hello")).Dump("name");
    View(std::string()).Dump("empty");
    View(U(u"t\u00e9xt")).Dump("wide");
    // Each Dump makes one record. An empty text loses the space after the colon as well, and a
    // character outside ASCII shows as a question mark.
    ASSERT_EQ(capture.Records().size(), 3u);
    EXPECT_EQ(capture.Records()[0].text, "name: hello\n");
    EXPECT_EQ(capture.Records()[1].text, "empty:\n");
    EXPECT_EQ(capture.Records()[2].text, "wide: t?xt\n");
}

/*
 * Checks the built-in bitmap font: the packed data, its decoding into glyphs, the lookup by UTF-8
 * text and the decoder for such text. The font holds 7540 glyphs, 95 for ASCII 0x20 to 0x7E
 * followed by 7445 in GB2312 code order, and that order is checked against the C library's
 * conversion. Decoding fills one shared font, so the fixture loads it before each test and decodes
 * the good data again afterwards.
 */
#include "screen/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iconv.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Reads little-endian whatever the host; the cast keeps the top byte from being shifted into the
// sign bit of an int.
uint32_t get32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

std::vector<uint8_t> builtin()
{
    size_t size;
    const uint8_t* data = font_data(&size);
    return std::vector<uint8_t>(data, data + size);
}

// The GB2312 characters in code order, as the C library converts them.
std::vector<uint32_t> gb2312_order()
{
    std::vector<uint32_t> out;
    iconv_t cd = iconv_open("UCS-4LE", "GB2312");
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int col = 0xA1; col <= 0xFE; ++col) {
            char in[2] = {(char)row, (char)col};
            char* ip = in;
            size_t il = 2, ol = 4;
            uint32_t cp = 0;
            char* op = (char*)&cp;
            // Resets the converter, so a pair that has no character cannot affect the next one. Of
            // the 94 by 94 codes, 7445 convert.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 0)
                out.push_back(cp);
        }
    }
    iconv_close(cd);
    return out;
}

int set_pixels(int index)
{
    int w = 0, h = 0;
    const uint8_t* g = font_glyph(index, &w, &h);
    int n = 0;
    for (int i = 0; g && i < w * h; ++i)
        n += g[i] != 0;
    return n;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(font_load(), 7540); }
    void TearDown() override
    {
        std::vector<uint8_t> b = builtin();
        ASSERT_EQ(font_decode(b.data(), b.size()), 7540);
    }
};

TEST_F(FontTest, BlobHeaderTableAndPixelStream)
{
    std::vector<uint8_t> b = builtin();
    ASSERT_GT(b.size(), 20u + 4 * 7540);
    EXPECT_EQ(get32(&b[0]), 7540u);
    EXPECT_EQ(get32(&b[4]), 18u);
    EXPECT_EQ(get32(&b[8]), 35u);
    EXPECT_EQ(get32(&b[12]), 29u);
    EXPECT_EQ(get32(&b[16]), 35u);

    std::vector<uint32_t> expected;
    for (uint32_t c = 0x20; c <= 0x7E; ++c)
        expected.push_back(c);
    std::vector<uint32_t> gb = gb2312_order();
    ASSERT_EQ(gb.size(), 7445u);
    expected.insert(expected.end(), gb.begin(), gb.end());
    std::vector<uint32_t> table;
    for (size_t i = 0; i < 7540; ++i)
        table.push_back(get32(&b[20 + 4 * i]));
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table[95], 0x3000u);
    EXPECT_EQ(table.back(), 0x9F44u);

    // The low seven bits of a stream byte are a run length, so their sum is the pixel count: 95 *
    // 18 * 35 + 7445 * 29 * 35 = 7616525. The first zero byte must also be the last byte of the
    // data.
    uint64_t pixels = 0;
    size_t at = 20 + 4 * 7540;
    for (; at < b.size() && b[at]; ++at)
        pixels += b[at] & 0x7F;
    EXPECT_EQ(pixels, 7616525u);
    EXPECT_EQ(at, b.size() - 1) << "the zero byte ends the data";
}

// Glyph 0 is the ASCII space and 95 the ideographic space U+3000; they alone may be empty. Index
// 7540 is one past the end.
TEST_F(FontTest, EveryGlyphButTheSpacesHasInk)
{
    for (int i = 0; i < 7540; ++i) {
        int w, h;
        ASSERT_NE(font_glyph(i, &w, &h), nullptr);
        EXPECT_EQ(w, i < 95 ? 18 : 29);
        EXPECT_EQ(h, 35);
        bool space = i == 0 || i == 95;
        EXPECT_EQ(set_pixels(i) == 0, space) << "glyph " << i;
    }
    EXPECT_EQ(font_glyph(7540, nullptr, nullptr), nullptr);
}

// Just the first character counts. Characters outside the font, cut ones and empty text give index
// 0, so the result cannot tell them from a real space.
TEST_F(FontTest, LookUpByFirstCharacter)
{
    EXPECT_EQ(font_find_glyph("A"), 'A' - 0x20);
    std::vector<uint32_t> gb = gb2312_order();
    size_t zhong = std::find(gb.begin(), gb.end(), 0x4E2Du) - gb.begin();
    EXPECT_EQ(font_find_glyph("中文"), (int)(95 + zhong));
    EXPECT_GT(font_find_glyph("\xC3\xA9"), 94) << "U+00E9 is in GB2312";
    EXPECT_GT(set_pixels(font_find_glyph("\xC3\xA9")), 0);
    EXPECT_EQ(font_find_glyph("\xE2\x82\xAC"), 0) << "U+20AC is not: the space glyph";
    EXPECT_EQ(font_find_glyph("\xE4\xB8"), 0) << "cut off";
    EXPECT_EQ(font_find_glyph(""), 0);
}

// The included file must supply string literals separated by commas.
const char* const k_ui_texts[] = {
#include "support/ui_texts.inc"
};

TEST_F(FontTest, EveryTextOfTheProgramHasVisibleGlyphs)
{
    for (const char* text : k_ui_texts) {
        const char* p = text;
        const char* end = text + strlen(text);
        while (p < end) {
            uint32_t cp;
            int len = utf8_decode(&cp, p, (int)(end - p));
            ASSERT_GT(len, 0) << text;
            // The two spaces have no ink, and index 0 would look like a missing character.
            if (cp != 0x20 && cp != 0x3000) {
                int g = font_find_glyph(p);
                EXPECT_NE(g, 0) << text << ": U+" << std::hex << cp;
                EXPECT_GT(set_pixels(g), 0) << text << ": U+" << std::hex << cp;
            }
            p += len;
        }
    }
}

TEST_F(FontTest, BrokenDataIsRefusedAndTheFontKept)
{
    const std::vector<uint8_t> good = builtin();
    const size_t stream = 20 + 4 * 7540;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    cases.push_back({"table cut", std::vector<uint8_t>(good.begin(), good.begin() + stream - 2)});
    cases.push_back({"no end marker", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        // 1000 bytes can carry at most 127000 pixels, far fewer than the header calls for.
        std::vector<uint8_t> d(good.begin(), good.begin() + stream + 1000);
        d.push_back(0);
        cases.push_back({"stream ends early", d});
    }
    {
        std::vector<uint8_t> d = good;
        // Adds a run of one pixel just before the end marker.
        d.insert(d.end() - 1, 0x81);
        cases.push_back({"one pixel too many", d});
    }
    {
        std::vector<uint8_t> d = good;
        d[12] = 0;
        cases.push_back({"empty CJK cell", d});
    }
    {
        std::vector<uint8_t> d = good;
        // Changes the count's top byte: four times the new count no longer fits in 32 bits.
        d[3] = 0x7F;
        cases.push_back({"another glyph count", d});
    }
    {
        std::vector<uint8_t> d = good;
        d[4] = 16;
        cases.push_back({"another ASCII cell", d});
    }
    // Compared after each refusal, to show that the earlier glyph table stays in use.
    int before = font_find_glyph("中");
    for (const Case& c : cases) {
        EXPECT_EQ(font_decode(c.data.data(), c.data.size()), -1) << c.what;
        EXPECT_EQ(font_find_glyph("中"), before) << c.what;
    }
}

// A positive result is the number of bytes used, 0 means the text ends too early, and negative
// values mean malformed input; the code point is compared for positive results alone. The old
// five- and six-byte forms are accepted, here for 0x200000 and 0x4000000.
TEST(Utf8DecodeTest, Table)
{
    struct {
        const char* text;
        int length;
        int result;
        uint32_t cp;
    } const table[] = {
        {"A", 1, 1, 0x41},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xE4\xB8\xAD", 3, 3, 0x4E2D},
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 6, 0x4000000},
        {"\xE4\xB8\xAD", 2, 0, 0},           // cut off by the length
        {"\xE4", 1, 0, 0},
        {"", 0, 0, 0},
        {"\xC0\x80", 2, -2, 0},              // overlong
        {"\xE0\x80\x80", 3, -3, 0},          // overlong
        {"\xE4\x41\xAD", 3, -2, 0},          // not a continuation byte
        {"\x80\x41", 2, -2, 0},              // a stray continuation byte
        {"\xFE\x80\x80\x80\x80\x80\x80", 7, -7, 0},
        {"\xFF\x80\x80\x80\x80\x80\x80\x80", 8, -7, 0},
    };
    for (const auto& row : table) {
        uint32_t cp = 0xDEAD;
        int got = utf8_decode(&cp, row.text, row.length);
        EXPECT_EQ(got, row.result) << row.text;
        if (row.result > 0) {
            EXPECT_EQ(cp, row.cp) << row.text;
        }
    }
}

}  // namespace

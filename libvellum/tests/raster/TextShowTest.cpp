#include "RasterTestUtil.h"
#include "TestFont.h"

#include "core/PdfErrors.h"
#include "fonts/PdfFontCache.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A device with a text sink over a store, and a test font (retained here) in its state.
struct STextCanvas {
    std::vector<uint32_t> pixels;
    CPdfBitmap bitmap;
    CPdfText text;
    CPdfTextBuilder builder{&text};
    CPdfRasterDevice device;
    CTestFont* font = new CTestFont;

    explicit STextCanvas(bool bSink = true, int w = 40, int h = 20)
        : pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0),
          bitmap{pixels.data(), w, h},
          device(&bitmap, bSink ? &builder : nullptr)
    {
        EXPECT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
        font->Retain();
        device.m_pState->AdoptFont(font);
        device.m_pState->m_fFontSize = 10;
    }
    ~STextCanvas() { font->Release(); }
    int Show(const std::string& s)
    {
        return device.ShowText(nullptr, reinterpret_cast<const unsigned char*>(s.data()),
                               static_cast<unsigned>(s.size()));
    }
    // The one line the strings so far made.
    const CPdfTextLine* Line()
    {
        EXPECT_EQ(builder.FlushRun(), PDF_OK);
        EXPECT_EQ(text.GetLineCount(), 1u);
        return text.GetLineCount() ? &text.GetLine(0) : nullptr;
    }
    std::u16string Units()
    {
        const CPdfTextLine* l = Line();
        return l ? std::u16string(reinterpret_cast<const char16_t*>(l->m_pUnits), l->m_nCount) : u"";
    }
};

std::vector<float> Advances(const CPdfTextLine* l)
{
    return l ? std::vector<float>(l->m_pAdvances, l->m_pAdvances + l->m_nCount) : std::vector<float>{};
}

}  // namespace

// The text matrix moves by the font's advance (size and scaling in it) plus Tc x Th, and by
// Tw x Th more only for a code that is the single byte 32.
TEST(TextShowTest, AdvanceAddsCharacterAndWordSpacing)
{
    struct {
        const char* what;
        std::string bytes;
        float tc, tw, th;
        bool twoByte;
        float dx;
    } cases[] = {
        // 0.5 x 10 x 0.5 = 2.5 per glyph, + 1 x 0.5.
        {"(A B) Tc 1 Th 0.5", "A B", 1, 0, 0.5f, false, 9},
        {"word spacing on the space", "A B", 0, 4, 1, false, 15 + 4},
        {"word spacing scaled", "A B", 0, 4, 0.5f, false, 7.5f + 2},
        {"space inside a two-byte code", std::string("\x01 ", 2), 0, 4, 1, true, 5},
        {"space after a two-byte code", std::string("\x01" "A ", 3), 0, 4, 1, true, 10 + 4},
        {"empty string", "", 3, 4, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STextCanvas t(false);
        if (c.twoByte)
            t.font->leadBytes = {1};
        t.device.m_pState->m_fCharSpacing = c.tc;
        t.device.m_pState->m_fWordSpacing = c.tw;
        t.device.m_pState->m_fHorizontalScaling = c.th;
        t.device.m_TextMatrix = CPdfMatrix{2, 0, 0, 2, 1, 1};
        ASSERT_EQ(t.Show(c.bytes), PDF_OK);
        // Text space is scaled 2 by the text matrix.
        EXPECT_FLOAT_EQ(t.device.m_TextMatrix.e, 1 + 2 * c.dx);
        EXPECT_FLOAT_EQ(t.device.m_TextMatrix.f, 1);
        EXPECT_FLOAT_EQ(t.device.m_TextLineMatrix.e, 0);
    }
}

// Each string reports its box once, then one character per code with the advance the text
// matrix moved by.
TEST(TextShowTest, SinkGetsTheStringBoxAndItsCharacters)
{
    struct {
        const char* what;
        float ascent, descent, rise;
        float height, baseline, dy;
    } cases[] = {
        // A box of 1.5 x Tfs with the baseline 0.5 x Tfs above its bottom.
        {"ascent and descent beyond the bounds", 1.2f, -0.8f, 0, 15, 5, -5},
        {"inside the bounds", 0.7f, -0.2f, 0, 9, 2, -2},
        {"with rise", 0.7f, -0.2f, 3, 9, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        STextCanvas t;
        t.font->ascent = c.ascent;
        t.font->descent = c.descent;
        t.font->advances[66] = 0.25f;
        t.device.m_pState->m_fRise = c.rise;
        t.device.m_pState->m_fCharSpacing = 1;
        t.device.m_pState->Concat(CPdfMatrix{1, 0, 0, -1, 0, 20});
        t.device.m_TextMatrix = CPdfMatrix{1, 0, 0, 1, 3, 4};
        ASSERT_EQ(t.Show("AB"), PDF_OK);
        const CPdfTextLine* l = t.Line();
        ASSERT_NE(l, nullptr);
        EXPECT_FLOAT_EQ(l->m_fHeight, c.height);
        EXPECT_FLOAT_EQ(l->m_fBaselineOffset, c.baseline);
        // translate(0, desc x Tfs + Ts) x Tm x CTM.
        EXPECT_FLOAT_EQ(l->m_matrix.a, 1);
        EXPECT_FLOAT_EQ(l->m_matrix.d, -1);
        EXPECT_FLOAT_EQ(l->m_matrix.e, 3);
        EXPECT_FLOAT_EQ(l->m_matrix.f, 20 - (4 + c.dy));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(l->m_pUnits), l->m_nCount), u"??");
        EXPECT_EQ(Advances(l), (std::vector<float>{6, 3.5f}));
    }
}

// Unicode values: the font's, 63 without one, a ligature character by character with the
// advance on the first, a character beyond the basic plane as its surrogate pair.
TEST(TextShowTest, CharactersReachTheSinkOneByOne)
{
    STextCanvas t;
    t.font->unicode = {{'A', {'a'}}, {'F', {'f', 'f', 'i'}}, {'P', {0x1F600}}};
    ASSERT_EQ(t.Show("AFxP"), PDF_OK);
    const CPdfTextLine* l = t.Line();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(l->m_pUnits), l->m_nCount),
              std::u16string(u"affi?") + u"\U0001F600");
    EXPECT_EQ(Advances(l), (std::vector<float>{5, 5, 0, 0, 5, 5, 0}));
    EXPECT_FLOAT_EQ(t.device.m_TextMatrix.e, 20);
}

// Glyphs that cannot be drawn still advance and still reach the sink; memory stops the string.
TEST(TextShowTest, UndrawableGlyphsAdvanceAndMemoryStops)
{
    {
        STextCanvas t;
        t.font->missing = {'B'};
        ASSERT_EQ(t.Show("ABC"), PDF_OK);
        EXPECT_EQ(t.font->shown, (std::vector<unsigned>{'A', 'B', 'C'}));
        EXPECT_FLOAT_EQ(t.device.m_TextMatrix.e, 15);
        EXPECT_EQ(t.Units(), u"???");
    }
    {
        STextCanvas t;
        t.font->missing = {'B'};
        t.font->glyphStatus = PDF_ERR_NO_MEMORY;
        EXPECT_EQ(t.Show("ABC"), PDF_ERR_NO_MEMORY);
        EXPECT_EQ(t.font->shown, (std::vector<unsigned>{'A', 'B'}));
        EXPECT_FLOAT_EQ(t.device.m_TextMatrix.e, 5);
        EXPECT_EQ(t.Units(), u"?");
    }
}

// A code that cannot be read stops the string with -999 after what came before it; no font
// anywhere gives -999 before anything.
TEST(TextShowTest, UnreadableCodesAndNoFont)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        STextCanvas t;
        t.font->vertical = vertical;
        t.font->leadBytes = {1};
        EXPECT_EQ(t.Show("A\x01"), PDF_ERR_INVALID);
        EXPECT_EQ(t.font->shown, (std::vector<unsigned>{'A'}));
        EXPECT_FLOAT_EQ(vertical ? t.device.m_TextMatrix.f : t.device.m_TextMatrix.e, 5);
    }
    STextCanvas t;
    t.device.m_pState->AdoptFont(nullptr);
    EXPECT_EQ(t.Show("A"), PDF_ERR_INVALID);
    EXPECT_EQ(t.font->shown.size(), 0u);
    EXPECT_EQ(t.text.GetLineCount(), 0u);
}

// Vertical writing moves down the column by the advance, Tc and (single byte 32) Tw, without
// horizontal scaling; a missing glyph does not end the string, and the sink hears nothing.
TEST(TextShowTest, VerticalWriting)
{
    STextCanvas t;
    t.font->vertical = true;
    t.font->defaultAdvance = -1;
    t.font->missing = {'B'};
    t.device.m_pState->m_fCharSpacing = -1;
    t.device.m_pState->m_fWordSpacing = -2;
    t.device.m_pState->m_fHorizontalScaling = 0.5f;
    ASSERT_EQ(t.Show("AB C"), PDF_OK);
    EXPECT_EQ(t.font->shown, (std::vector<unsigned>{'A', 'B', ' ', 'C'}));
    EXPECT_FLOAT_EQ(t.device.m_TextMatrix.e, 0);
    EXPECT_FLOAT_EQ(t.device.m_TextMatrix.f, 4 * -11 - 2);
    EXPECT_EQ(t.builder.FlushRun(), PDF_OK);
    EXPECT_EQ(t.text.GetLineCount(), 0u);
}

// The font draws through the device: each glyph's box lands at its origin.
TEST(TextShowTest, GlyphsAreDrawnAtTheirOrigins)
{
    STextCanvas t(false);
    t.font->boxWidth = 2;
    t.font->boxHeight = 3;
    t.font->defaultAdvance = 1;
    t.device.m_TextMatrix = CPdfMatrix{1, 0, 0, 1, 4, 10};
    ASSERT_EQ(t.device.m_pState->SetFillColorSpaceByName("DeviceRGB"), PDF_OK);
    ASSERT_EQ(t.device.m_pState->GetFillColorSpace()->SetComponent(0, 1), PDF_OK);
    ASSERT_EQ(t.Show("AA"), PDF_OK);
    std::vector<std::string> rows;
    for (int y = 7; y <= 11; ++y) {
        std::string row;
        for (int x = 3; x <= 17; ++x)
            row += t.pixels[static_cast<size_t>(y) * 40 + static_cast<size_t>(x)] == 0xFFFF0000u ? '#' : '.';
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"...............", ".##........##..", ".##........##..",
                                              ".##........##..", "..............."}));
}

// The state's font: released on pop, inherited by pushed states, taken from the cache with a
// reference of its own; a failed load leaves the older state's font in force.
TEST(TextShowTest, StateFontFollowsTheStack)
{
    std::vector<uint32_t> pixels(4);
    CPdfBitmap bitmap{pixels.data(), 2, 2};
    CPdfRasterDevice device(&bitmap, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    bool bDeletedA = false, bDeletedB = false;
    CTestFont* pA = new CTestFont(nullptr, &bDeletedA);
    CTestFont* pB = new CTestFont(nullptr, &bDeletedB);
    {
        CPdfFontCache cache;
        ASSERT_EQ(cache.Insert("A", pA), PDF_OK);
        ASSERT_EQ(cache.Insert("B", pB), PDF_OK);
        pA->Release();
        pB->Release();
        ASSERT_EQ(device.m_pState->SetFont(nullptr, &cache, nullptr, "A"), PDF_OK);
        EXPECT_EQ(device.m_pState->GetFont(), pA);
        ASSERT_EQ(device.SaveState(), PDF_OK);
        EXPECT_EQ(device.m_pState->GetFont(), pA);
        ASSERT_EQ(device.m_pState->SetFont(nullptr, &cache, nullptr, "B"), PDF_OK);
        EXPECT_EQ(device.m_pState->GetFont(), pB);
        EXPECT_EQ(device.m_pState->SetFont(nullptr, &cache, nullptr, "C"), PDF_ERR_WRONG_TYPE);
        EXPECT_EQ(device.m_pState->GetFont(), pA);
        ASSERT_EQ(device.m_pState->SetFont(nullptr, &cache, nullptr, "B"), PDF_OK);
        ASSERT_EQ(device.SaveState(), PDF_OK);
        ASSERT_EQ(device.RestoreState(), PDF_OK);
        EXPECT_EQ(device.m_pState->GetFont(), pB);
    }
    // The cache is gone: the states hold the last references.
    EXPECT_FALSE(bDeletedB);
    ASSERT_EQ(device.RestoreState(), PDF_OK);
    EXPECT_TRUE(bDeletedB);
    EXPECT_EQ(device.m_pState->GetFont(), pA);
    EXPECT_FALSE(bDeletedA);
    device.m_pState->AdoptFont(nullptr);
    EXPECT_TRUE(bDeletedA);
}

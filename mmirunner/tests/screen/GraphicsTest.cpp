/*
 * Draws through the screen functions onto a simulated framebuffer and reads back its bytes and the
 * list of pans. Drawing goes to a buffer of its own; a flip copies it to the page not on display
 * and then pans there. With two pages the display starts on page 0, so the first flip fills page 1
 * and later flips take turns. A screen must be set up before drawing has an effect, and the
 * current colour carries over from call to call.
 */
#include "support/SimRoot.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string.h>

namespace {

class GraphicsTest : public ScreenTest {
protected:
    std::vector<uint8_t> Framebuffer() const
    {
        std::ifstream f(m_sim.Path("/dev/graphics/fb0"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<unsigned> Pans() const
    {
        unsigned offsets[64];
        int n = sim_pans(m_sim.Root(), offsets, 64);
        return std::vector<unsigned>(offsets, offsets + (n > 0 ? n : 0));
    }
    // RGB of pixel (x, y) of the page on display.
    std::vector<int> Pixel(int x, int y, int yoffset = -1) const
    {
        // A yoffset of -1 reads the page on display; a row number reads the page that starts
        // there. A pixel outside gives an empty vector, which fails the comparison instead of
        // reading past the end.
        std::vector<uint8_t> s = m_sim.Screen(yoffset);
        size_t at = ((size_t)y * screen_width() + x) * 3;
        if (at + 3 > s.size())
            return {};
        return {s[at], s[at + 1], s[at + 2]};
    }
};

TEST_F(GraphicsTest, ExactPixelValuesInBothFormats)
{
    // The background in RGB 565 is 33 >> 3 = 4, 16 >> 2 = 4 and 28 >> 3 = 3, which makes 0x2083,
    // stored as 83 20.
    struct {
        int bpp;
        std::vector<uint8_t> red, background;
    } const table[] = {
        {32, {255, 0, 0, 255}, {33, 16, 28, 255}},
        {16, {0x00, 0xF8}, {0x83, 0x20}},  // RGB 565, little-endian words
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.bpp);
        MakeScreen(40, 30, row.bpp);
        screen_color(33, 16, 28, 255);
        screen_fill(0, 0, 40, 30);
        screen_color(255, 0, 0, 255);
        // The right and bottom edges are exclusive: (4, 5) is the last red pixel, while (5, 5) and
        // (4, 6) keep the background.
        screen_fill(2, 3, 5, 6);
        screen_flip();
        std::vector<uint8_t> fb = Framebuffer();
        size_t bytes = row.bpp / 8, line = 40 * bytes, page = line * 30 * (size_t)(sim_shown_offset(m_sim.Root()) / 30);
        auto at = [&](int x, int y) {
            size_t o = page + (size_t)y * line + (size_t)x * bytes;
            return std::vector<uint8_t>(fb.begin() + o, fb.begin() + o + bytes);
        };
        EXPECT_EQ(at(2, 3), row.red);
        EXPECT_EQ(at(4, 5), row.red);
        EXPECT_EQ(at(5, 5), row.background);
        EXPECT_EQ(at(4, 6), row.background);
        EXPECT_EQ(at(39, 29), row.background);
        screen_exit();
    }
}

// Pans are row offsets, so 10 is page 1 of this 10-row screen. The leading 0 is there before the
// first flip.
TEST_F(GraphicsTest, FlipsWriteTheHiddenPageAndPanToIt)
{
    MakeScreen(16, 10, 32);
    EXPECT_EQ(Pans(), (std::vector<unsigned>{0}));
    ui_fill_screen(255, 0, 0);
    screen_flip();
    EXPECT_EQ(Pans(), (std::vector<unsigned>{0, 10}));
    EXPECT_EQ(Pixel(3, 3, 10), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Pixel(3, 3, 0), (std::vector<int>{0, 0, 0})) << "page 0 not written yet";
    ui_fill_screen(0, 255, 0);
    screen_flip();
    EXPECT_EQ(Pans(), (std::vector<unsigned>{0, 10, 0}));
    EXPECT_EQ(sim_shown_offset(m_sim.Root()), 0) << "two flips: back on page 0";
    EXPECT_EQ(Pixel(3, 3), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(Pixel(3, 3, 10), (std::vector<int>{255, 0, 0})) << "the other page is kept";
}

TEST_F(GraphicsTest, OnePageFramebufferIsDrawnWithoutPanning)
{
    ASSERT_EQ(sim_add_fb(m_sim.Root(), 16, 10, 16, 1, 0), 0);
    ASSERT_EQ(screen_init(), 0);
    ui_fill_screen(0, 0, 255);
    screen_flip();
    screen_flip();
    EXPECT_EQ(Pans(), (std::vector<unsigned>{0}));
    EXPECT_EQ(Pixel(15, 9, 0), (std::vector<int>{0, 0, 255}));
}

TEST_F(GraphicsTest, PagesAreCopiedByLineLength)
{
    ASSERT_EQ(sim_add_fb(m_sim.Root(), 8, 4, 32, 2, 8 * 4 + 12), 0);
    ASSERT_EQ(screen_init(), 0);
    screen_color(255, 255, 255, 255);
    screen_fill(0, 1, 1, 2);  // pixel (0, 1)
    screen_flip();
    std::vector<uint8_t> fb = Framebuffer();
    ASSERT_EQ(fb.size(), (size_t)44 * 4 * 2);
    size_t page1 = 44 * 4;
    EXPECT_EQ(fb[page1 + 44], 255) << "line 1 starts at the line length";
    EXPECT_EQ(fb[page1 + 32], 0) << "the padding of line 0 stays as it was";
}

// A refused framebuffer leaves the width at 0. The drawing calls must then do nothing, so
// screen_text returns its x unchanged and no pan is recorded.
TEST_F(GraphicsTest, UnusableFramebuffersAreRefusedAndDrawingIsHarmless)
{
    struct {
        const char* what;
        int bpp, pages;
    } const table[] = {{"24 bpp", 24, 2}, {"8 bpp", 8, 2}, {"less than a page", 32, 0}};
    for (const auto& row : table) {
        ASSERT_EQ(sim_add_fb(m_sim.Root(), 16, 10, row.bpp, row.pages, 0), 0) << row.what;
        EXPECT_EQ(screen_init(), -1) << row.what;
        EXPECT_EQ(screen_width(), 0);
        screen_color(255, 255, 255, 255);
        screen_fill(0, 0, 16, 10);
        EXPECT_EQ(screen_text(5, 40, "中A"), 5);
        screen_flip();
        ui_show_button_overlay(1);
        fb_set_active(1);
        EXPECT_EQ(Pans(), std::vector<unsigned>{}) << row.what;
    }
    unlink(m_sim.Path("/dev/graphics/fb0").c_str());
    EXPECT_EQ(screen_init(), -1);
}

TEST_F(GraphicsTest, TextAdvancesByGlyphAndStopsAtACutCharacter)
{
    MakeScreen(200, 60, 32);
    // The expected x adds 18 per ASCII glyph and 29 per CJK glyph, so A中 ends at 10 + 18 + 29 =
    // 57.
    struct {
        const char* text;
        int x;
    } const table[] = {
        {"A", 28},
        {"中", 39},
        {"A中", 57},
        {"\xE2\x82\xAC", 28},       // not in the font: a space
        {"A\xE4\xB8", 28},          // cut inside a character
        {"A\x80" "B", 46},          // a stray byte is skipped
        {"\nA\t", 28},              // control characters draw nothing
        {"\xFF\xFF\xFF", 10},
    };
    for (const auto& row : table)
        EXPECT_EQ(screen_text(10, 40, row.text), row.x) << row.text;
}

TEST_F(GraphicsTest, GlyphPixelsTakeTheColourAndLeaveTheBackground)
{
    MakeScreen(64, 48, 16);
    ui_fill_screen(0, 0, 0);
    screen_color(255, 255, 255, 255);
    EXPECT_EQ(screen_text(5, 40, "中"), 34);
    screen_flip();
    int w, h;
    const uint8_t* glyph = font_glyph(font_find_glyph("中"), &w, &h);
    ASSERT_NE(glyph, nullptr);
    std::vector<uint8_t> s = m_sim.Screen();
    int mismatches = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The text's y of 40 is the baseline, so the glyph's top row lies FONT_BASELINE above
            // it.
            int gx = x - 5, gy = y - (40 - FONT_BASELINE);
            bool on = gx >= 0 && gy >= 0 && gx < w && gy < h && glyph[gy * w + gx];
            mismatches += s[((size_t)y * 64 + x) * 3] != (on ? 255 : 0);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GraphicsTest, ButtonOverlayRefreshesTheSquaresOfTheOtherPage)
{
    MakeScreen(160, 80, 32);  // squares of 10 pixels
    ui_fill_screen(255, 0, 0);
    screen_flip();  // page 1 on display, red
    ui_fill_screen(0, 0, 255);
    // Copies just the squares of the drawn frame; the rest of page 0 stays black, as no flip has
    // written it yet.
    ui_show_button_overlay(1);  // into page 0, not panned
    EXPECT_EQ(sim_shown_offset(m_sim.Root()), 80);
    std::vector<int> blue = {0, 0, 255}, black = {0, 0, 0};
    EXPECT_EQ(Pixel(0, 79, 0), blue);
    EXPECT_EQ(Pixel(9, 70, 0), blue);
    EXPECT_EQ(Pixel(150, 75, 0), blue);
    EXPECT_EQ(Pixel(75, 75, 0), blue) << "middle square";
    EXPECT_EQ(Pixel(10, 79, 0), black);
    EXPECT_EQ(Pixel(0, 69, 0), black);
    ui_show_button_overlay(0);  // into page 1
    EXPECT_EQ(Pixel(0, 79, 80), blue);
    EXPECT_EQ(Pixel(75, 75, 80), (std::vector<int>{255, 0, 0})) << "no middle square";
}

TEST_F(GraphicsTest, FlipsNeverShowHalfOfAFillFromAnotherThread)
{
    MakeScreen(256, 256, 32);
    ui_fill_screen(255, 0, 0);
    std::atomic<bool> stop(false);
    // Fills the screen in turn with green and red. A flip that copied during a fill would show
    // both colours in one page.
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            screen_color(i % 2 ? 255 : 0, i % 2 ? 0 : 255, 0, 255);
            screen_fill(0, 0, 256, 256);
        }
    });
    int mixed = 0;
    for (int flip = 0; flip < 40; ++flip) {
        screen_flip();
        std::vector<uint8_t> s = m_sim.Screen();
        // Index 3 is the red value of the second pixel. Red is 255 in one colour and 0 in the
        // other, so comparing red values is enough.
        for (size_t i = 3; i < s.size(); i += 3)
            if (s[i] != s[0]) {
                ++mixed;
                break;
            }
    }
    // Must be set before join, as the worker loops until then.
    stop = true;
    worker.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace

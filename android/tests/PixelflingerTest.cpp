/*
 * Draws small rectangles through the pixelflinger context and compares the resulting memory
 * exactly. The fixture creates a context for each test, and its helpers wrap a byte vector as a
 * surface and set the current colour. Each test binds a surface first, then sets colour, blending
 * or texture state, and last calls recti, which uses whatever state is current.
 */
#include <pixelflinger/pixelflinger.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <vector>

namespace {

// Widens an 8-bit channel to 16.16 fixed point so that 255 becomes exactly 1.0: 255 * 257 + 1 =
// 65536. Shifting back by 8 returns the channel: 33 gives 8482, and 8482 >> 8 is 33.
GGLfixed fx(int c)
{
    return c * 257 + 1;
}

struct Flinger : ::testing::Test {
    GGLContext* gl = nullptr;
    void SetUp() override { ASSERT_EQ(gglInit(&gl), 0); }
    void TearDown() override { gglUninit(gl); }

    // The surface points into px without owning it, so the vector must outlive the drawing and not
    // be resized meanwhile. Here bpp counts bytes per pixel, while stride counts pixels.
    GGLSurface surface(std::vector<uint8_t>& px, int w, int h, GGLubyte format, int bpp)
    {
        px.assign((size_t)w * h * bpp, 0);
        GGLSurface s{};
        s.version = sizeof s;
        s.width = w;
        s.height = h;
        s.stride = w;
        s.data = px.data();
        s.format = format;
        return s;
    }
    void color(int r, int g, int b, int a)
    {
        GGLfixed v[4] = {fx(r), fx(g), fx(b), fx(a)};
        gl->color4xv(gl, v);
    }
};

// The index counts 16-bit pixels, not bytes.
uint16_t word(const std::vector<uint8_t>& px, int i)
{
    uint16_t v;
    memcpy(&v, &px[(size_t)i * 2], 2);
    return v;
}

TEST_F(Flinger, SolidRectangleExactInBothFormatsAndClipped)
{
    std::vector<uint8_t> rgba, rgb;
    GGLSurface s32 = surface(rgba, 4, 3, GGL_PIXEL_FORMAT_RGBA_8888, 4);
    gl->colorBuffer(gl, &s32);
    color(33, 16, 28, 255);
    // Right and bottom are exclusive. In a surface 4 wide, the painted pixels are 3 and 7; pixel
    // 11 lies in row 2.
    gl->recti(gl, 3, -5, 10, 2);  // clipped to column 3, rows 0-1
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 12, rgba.begin() + 16),
              (std::vector<uint8_t>{33, 16, 28, 255}));
    EXPECT_EQ(rgba[4 * 7 + 0], 33);
    EXPECT_EQ(rgba[4 * 11 + 3], 0);  // row 2 untouched
    EXPECT_EQ(rgba[4 * 2 + 0], 0);   // column 2 untouched

    GGLSurface s16 = surface(rgb, 4, 3, GGL_PIXEL_FORMAT_RGB_565, 2);
    gl->colorBuffer(gl, &s16);
    color(255, 0, 0, 255);
    gl->recti(gl, 0, 0, 1, 1);
    color(33, 16, 28, 255);
    gl->recti(gl, 1, 0, 2, 1);
    EXPECT_EQ(word(rgb, 0), 0xF800);
    // RGB 565 keeps the upper bits: 33 >> 3 = 4, 16 >> 2 = 4, 28 >> 3 = 3.
    EXPECT_EQ(word(rgb, 1), (4 << 11) | (4 << 5) | 3);
    EXPECT_EQ(word(rgb, 2), 0);
}

TEST_F(Flinger, BlendingMixesBySourceAlpha)
{
    std::vector<uint8_t> px;
    GGLSurface s = surface(px, 1, 1, GGL_PIXEL_FORMAT_RGBA_8888, 4);
    gl->colorBuffer(gl, &s);
    color(200, 100, 0, 255);
    gl->recti(gl, 0, 0, 1, 1);
    gl->enable(gl, GGL_BLEND);
    gl->blendFunc(gl, GGL_SRC_ALPHA, GGL_ONE_MINUS_SRC_ALPHA);
    // 51 / 255 = 0.2, so red is 200 * 0.8 = 160, green 100 * 0.8 = 80 and blue 255 * 0.2 = 51.
    color(0, 0, 255, 51);  // a fifth
    gl->recti(gl, 0, 0, 1, 1);
    EXPECT_EQ(px[0], 160);
    EXPECT_EQ(px[1], 80);
    EXPECT_EQ(px[2], 51);
}

TEST_F(Flinger, AlphaTextureInReplaceModePaintsOnlyItsSetTexels)
{
    std::vector<uint8_t> px;
    GGLSurface s = surface(px, 6, 2, GGL_PIXEL_FORMAT_RGB_565, 2);
    gl->colorBuffer(gl, &s);
    gl->enable(gl, GGL_BLEND);
    gl->blendFunc(gl, GGL_SRC_ALPHA, GGL_ONE_MINUS_SRC_ALPHA);
    uint8_t glyph[3 * 2] = {255, 0, 255, 0, 255, 0};
    GGLSurface tex{};
    tex.version = sizeof tex;
    tex.width = 3;
    tex.height = 2;
    tex.stride = 3;
    tex.data = glyph;
    tex.format = GGL_PIXEL_FORMAT_A_8;
    gl->bindTexture(gl, &tex);
    // With an alpha-only texture, replace mode takes alpha from the texel and keeps the current
    // colour. Blending then paints white at 255 and leaves the surface alone at 0.
    gl->texEnvi(gl, GGL_TEXTURE_ENV, GGL_TEXTURE_ENV_MODE, GGL_REPLACE);
    gl->enable(gl, GGL_TEXTURE_2D);
    // The offset is added to the pixel position: x 2 reads texel 0 and x 4 reads texel 2.
    gl->texCoord2i(gl, -2, 0);  // glyph drawn at x 2
    color(255, 255, 255, 255);
    gl->recti(gl, 2, 0, 5, 2);
    std::vector<uint16_t> got;
    for (int i = 0; i < 12; ++i)
        got.push_back(word(px, i));
    EXPECT_EQ(got, (std::vector<uint16_t>{0, 0, 0xFFFF, 0, 0xFFFF, 0,  //
                                          0, 0, 0, 0xFFFF, 0, 0}));
}

}  // namespace

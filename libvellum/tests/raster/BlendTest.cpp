/*
 * Pins the blend arithmetic at three levels: the mode functions against rules and values written
 * out here, the compositor against those functions, and the path painters against compositing
 * every pixel. SetBlendMode chooses the functions: a separable mode fills the bitmap and group
 * slots, a non-separable one only its own slot, and most tests call through those slots. The
 * painter tests draw the same path on two canvases with equal backdrops and state, then compare
 * the pixels.
 */
#include "RasterTestUtil.h"

#include "raster/PdfBlend.h"

#include <android_host/log_capture.h>

#include <algorithm>

#include <math.h>
#include <stdlib.h>
#include <string>

namespace {

// The blend rules B(Cb, Cs) of the separable modes, written out on their own for the
// comparisons; the soft-light root comes from sqrt, not from the table under test.
int RootEntry(int x)
{
    // The distance from x up to its square root on the 0..255 scale. For x = 100, sqrt(25500) is
    // 159.7, rounded to 160, which gives 60; it is 0 at both ends.
    return static_cast<int>(lround(sqrt(255.0 * x))) - x;
}

// The result for one channel with both colours opaque, in integers whose divisions truncate:
// Multiply of 200 and 100 is 20000 / 255 = 78. An unknown name fails the test and gives -1, which
// is no channel value.
int Rule(const std::string& mode, int cs, int cb)
{
    if (mode == "Normal")
        return cs;
    if (mode == "Multiply")
        return cs * cb / 255;
    if (mode == "Screen")
        return cs + cb - cs * cb / 255;
    if (mode == "Darken")
        return cs < cb ? cs : cb;
    if (mode == "Lighten")
        return cs > cb ? cs : cb;
    if (mode == "HardLight" || mode == "Overlay") {
        // Overlay is HardLight with source and backdrop exchanged, so s is the colour that picks
        // the branch. For 200 over 100, HardLight takes the upper one, 100 + 145 - 56 = 189, and
        // Overlay the lower one, 2 * 100 * 200 / 255 = 156.
        int s = mode == "HardLight" ? cs : cb, b = mode == "HardLight" ? cb : cs;
        return s < 128 ? 2 * s * b / 255 : b + (2 * s - 255) - b * (2 * s - 255) / 255;
    }
    if (mode == "SoftLight") {
        if (cs < 128)
            return cb - (255 - 2 * cs) * cb * (255 - cb) / 65025;
        // The dark end uses a cubic in place of the root. With x = cb / 255 it is ((16x - 12)x +
        // 3)x, scaled by 255 cubed: 3060 is 12 * 255 and 195075 is 3 * 65025. For 255 over 32 the
        // added term is 55, which gives 87.
        if (cb < 64)
            return cb + static_cast<int>(static_cast<long long>(2 * cs - 255) *
                                         ((16 * cb - 3060) * cb + 195075) * cb / 16581375);
        return cb + (2 * cs - 255) * RootEntry(cb) / 255;
    }
    // A source of 255 would divide by zero; it gives 255 even over a backdrop of 0.
    if (mode == "ColorDodge")
        return cs == 255 ? 255 : std::min(255 * cb / (255 - cs), 255);
    // The same guard at the other end: a source of 0 gives 0 even over a backdrop of 255.
    if (mode == "ColorBurn")
        return cs == 0 ? 0 : 255 - std::min(255 * (255 - cb) / cs, 255);
    if (mode == "Difference")
        return abs(cb - cs);
    if (mode == "Exclusion")
        return cs + cb - 2 * cs * cb / 255;
    ADD_FAILURE() << mode;
    return -1;
}

const char* const kSeparable[] = {"Normal",  "Multiply",   "Screen",    "Darken",     "HardLight", "SoftLight",
                                  "Overlay", "Lighten",    "ColorDodge", "ColorBurn", "Difference", "Exclusion"};

// The functions SetBlendMode installs for a name.
CPdfGraphicsState* StateFor(SCanvas& canvas, const char* pName)
{
    // This is the device's own current state, not a copy, so what a test changes through it takes
    // effect on the canvas.
    CPdfGraphicsState* s = canvas.device.m_pState;
    EXPECT_EQ(s->SetBlendMode(pName), 1) << pName;
    return s;
}

}  // namespace

TEST(BlendTest, RootTableEntries)
{
    // The fixed values guard the formula as well as the table, since the loop below compares the
    // two only with each other.
    EXPECT_EQ(PdfSoftLightRootTable[0], 0);
    EXPECT_EQ(PdfSoftLightRootTable[1], 15);
    EXPECT_EQ(PdfSoftLightRootTable[64], 64);
    EXPECT_EQ(PdfSoftLightRootTable[100], 60);
    EXPECT_EQ(PdfSoftLightRootTable[255], 0);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(PdfSoftLightRootTable[x], RootEntry(x)) << x;
}

TEST(BlendTest, OpaqueChannelCases)
{
    struct {
        const char* mode;
        int cs, as, cb, expected;
    } const table[] = {
        {"Normal", 200, 128, 100, 150},    {"Multiply", 128, 255, 128, 64},   {"Multiply", 200, 255, 100, 78},
        {"Screen", 128, 255, 128, 191},    {"SoftLight", 255, 255, 64, 128},  {"SoftLight", 255, 255, 32, 87},
        {"SoftLight", 0, 255, 128, 65},    {"HardLight", 200, 255, 100, 189}, {"Overlay", 200, 255, 100, 156},
        {"ColorDodge", 255, 255, 0, 255},  {"ColorDodge", 128, 255, 64, 128}, {"ColorBurn", 0, 255, 255, 0},
        {"ColorBurn", 128, 255, 192, 130}, {"Exclusion", 255, 255, 255, 0},   {"Exclusion", 128, 255, 128, 128},
    };
    SCanvas canvas(1, 1);
    for (const auto& row : table) {
        CPdfGraphicsState* s = StateFor(canvas, row.mode);
        // The arguments are source, source alpha, backdrop, backdrop alpha and the alpha of their
        // union. The Normal row is the one with a translucent source: (200 * 128 + 100 * 127) /
        // 255 = 150.
        EXPECT_EQ(s->m_pBitmapBlend(row.cs, row.as, row.cb, 255, 255), row.expected) << row.mode << " " << row.cs;
    }
}

// At full alphas each bitmap form is its rule, and each group form its rule on the 65025 scale.
TEST(BlendTest, EveryOpaquePairFollowsTheRule)
{
    SCanvas canvas(1, 1);
    for (const char* mode : kSeparable) {
        CPdfGraphicsState* s = StateFor(canvas, mode);
        // Screen truncates at a different point from the rule: for 128 over 128 the rule gives 256
        // - 64 = 192, while the function gives 191, as the table above expects.
        const int slack = std::string(mode) == "Screen" ? 1 : 0;
        for (int cs = 0; cs < 256; ++cs)
            for (int cb = 0; cb < 256; ++cb) {
                const int b = Rule(mode, cs, cb);
                ASSERT_LE(abs(s->m_pBitmapBlend(cs, 255, cb, 255, 255) - b), slack) << mode << " " << cs << " " << cb;
                // The group form leaves its result multiplied by both alphas, 255 * 255 = 65025,
                // so it is divided back before the comparison.
                ASSERT_LE(abs(s->m_pGroupBlend(cs, 255, cb, 255, 255) / 65025 - b), 1) << mode << " " << cs << " " << cb;
            }
    }
}

// The products of Multiply and Screen reach 255^4, beyond the signed range.
TEST(BlendTest, AllArgumentsAtTheTop)
{
    SCanvas canvas(1, 1);
    for (const char* mode : kSeparable) {
        CPdfGraphicsState* s = StateFor(canvas, mode);
        // Difference and Exclusion give 0 for white on white, the other modes 255. No slack is
        // allowed here, not even for Screen.
        const int b = Rule(mode, 255, 255);
        EXPECT_EQ(s->m_pBitmapBlend(255, 255, 255, 255, 255), b) << mode;
        EXPECT_EQ(s->m_pGroupBlend(255, 255, 255, 255, 255), 65025 * b) << mode;
    }
    // A translucent source over a translucent backdrop: the alpha terms must still hold.
    EXPECT_EQ(PdfBlendMultiply(255, 128, 255, 128, PdfUnionAlpha(128, 128)), 255);
    // Black screened on black has to stay black, and white multiplied on white stays white,
    // whatever the alphas.
    EXPECT_EQ(PdfBlendScreen(0, 128, 0, 128, PdfUnionAlpha(128, 128)), 0);
    EXPECT_EQ(PdfBlendMultiply(0, 255, 255, 0, 255), 0);  // over nothing the source shows as it is
    EXPECT_EQ(PdfBlendScreen(200, 255, 10, 0, 255), 200);
}

TEST(BlendTest, NonSeparableCases)
{
    // The Luminosity row gives blue the luminosity of red. With weights 0.3, 0.59 and 0.11 red has
    // about 76 and blue 28, so each channel rises by 48 to (48, 48, 303). That is out of range,
    // and pulling the channels towards 76 until the largest is 255 gives (54, 54, 255).
    struct {
        const char* mode;
        int source[3], backdrop[3], expected[3];
    } const table[] = {
        {"Luminosity", {255, 0, 0}, {0, 0, 255}, {54, 54, 255}},
        {"Color", {255, 0, 0}, {0, 0, 255}, {93, 0, 0}},
        {"Hue", {255, 0, 0}, {0, 128, 255}, {255, 39, 39}},
        // Saturation of a grey source leaves the backdrop's luminosity as grey.
        {"Saturation", {128, 128, 128}, {0, 128, 255}, {103, 103, 103}},
        {"Saturation", {255, 0, 0}, {255, 255, 255}, {255, 255, 255}},
        {"Luminosity", {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
        {"Hue", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& row : table) {
        SCanvas canvas(1, 1, 0xFF000000u | static_cast<uint32_t>(row.backdrop[0] << 16 | row.backdrop[1] << 8 | row.backdrop[2]));
        CPdfGraphicsState* s = StateFor(canvas, row.mode);
        ASSERT_NE(s->m_pNonSeparableBlend, nullptr);
        int out[3];
        // The three channels go in together and come out through pointers, because each result
        // depends on the whole colour.
        s->m_pNonSeparableBlend(row.source[0], row.source[1], row.source[2], row.backdrop[0], row.backdrop[1],
                                row.backdrop[2], &out[0], &out[1], &out[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[c], row.expected[c]) << row.mode << " channel " << c;
        // Opaque over opaque, the compositor stores the blended colour as it is.
        const uint32_t source = 0xFF000000u | static_cast<uint32_t>(row.source[0] << 16 | row.source[1] << 8 | row.source[2]);
        const uint32_t expected =
            0xFF000000u | static_cast<uint32_t>(row.expected[0] << 16 | row.expected[1] << 8 | row.expected[2]);
        EXPECT_EQ(canvas.device.CompositePixel(&canvas.pixels[0], source, 255), expected) << row.mode;
    }
}

// Which function a name installs the pixel tests check; here only that a switch leaves no slot of
// the previous kind behind, and that Compatible is Normal.
TEST(BlendTest, SetBlendModeReplacesEverySlot)
{
    SCanvas canvas(1, 1);
    CPdfGraphicsState* s = canvas.device.m_pState;
    for (const char* name : kSeparable) {
        // Starting from a mode of the other kind fills the slot that the next call has to clear;
        // from a fresh state a leftover could not show.
        ASSERT_EQ(s->SetBlendMode("Hue"), 1);
        EXPECT_EQ(s->SetBlendMode(name), 1) << name;
        EXPECT_NE(s->m_pBitmapBlend, nullptr) << name;
        EXPECT_NE(s->m_pGroupBlend, nullptr) << name;
        EXPECT_EQ(s->m_pNonSeparableBlend, nullptr) << name;
    }
    for (const char* name : {"Hue", "Saturation", "Color", "Luminosity"}) {
        ASSERT_EQ(s->SetBlendMode("Multiply"), 1);
        EXPECT_EQ(s->SetBlendMode(name), 1) << name;
        EXPECT_EQ(s->m_pBitmapBlend, nullptr) << name;
        EXPECT_EQ(s->m_pGroupBlend, nullptr) << name;
        EXPECT_NE(s->m_pNonSeparableBlend, nullptr) << name;
    }
    ASSERT_EQ(s->SetBlendMode("Compatible"), 1);
    EXPECT_EQ(s->m_pBitmapBlend, &PdfBlendNormal);
    EXPECT_EQ(s->m_pGroupBlend, &PdfBlendNormalGroup);
    // Names must match exactly, in case and in length. A name that does not match returns 0 and
    // falls back to Normal, so the Luminosity set before it must not survive.
    for (const char* name : {"normal", "Multiply ", "Colo", "ColorDodgeX", ""}) {
        ASSERT_EQ(s->SetBlendMode("Luminosity"), 1);
        // A new capture for each name lets the comparison below demand exactly one message, with
        // the rejected name in it.
        android_host::LogCapture capture;
        EXPECT_EQ(s->SetBlendMode(name), 0) << name;
        EXPECT_EQ(s->m_pBitmapBlend, &PdfBlendNormal) << name;
        EXPECT_EQ(s->m_pGroupBlend, &PdfBlendNormalGroup) << name;
        EXPECT_EQ(s->m_pNonSeparableBlend, nullptr) << name;
        EXPECT_EQ(capture.Texts("PdfTrace"),
                  std::vector<std::string>{std::string("WARNING: Unhandled blend mode '") + name + "'\n"});
    }
}

// Each mode through the compositor equals its bitmap form per channel, and Normal's inline path
// equals the function.
TEST(BlendTest, CompositePixelCallsTheMode)
{
    // Colours are not premultiplied: in 0x80FF0010 the red channel, 0xFF, is larger than the
    // alpha, 0x80. The backdrops are opaque, translucent and clear.
    const uint32_t sources[] = {0xFFC86432u, 0x80FF0010u, 0x01102030u};
    const uint32_t backdrops[] = {0xFF6496C8u, 0x40102030u, 0x00000000u};
    for (const char* mode : kSeparable)
        for (uint32_t source : sources)
            for (uint32_t backdrop : backdrops) {
                SCanvas canvas(1, 1, backdrop);
                CPdfGraphicsState* s = StateFor(canvas, mode);
                const int as = static_cast<int>(source >> 24), ab = static_cast<int>(backdrop >> 24);
                const int ar = PdfUnionAlpha(as, ab);
                uint32_t expected = static_cast<uint32_t>(ar) << 24;
                for (int shift : {16, 8, 0}) {
                    int c = s->m_pBitmapBlend(static_cast<int>(source >> shift & 0xFF), as,
                                              static_cast<int>(backdrop >> shift & 0xFF), ab, ar);
                    // Clamping comes before the shift, since a value outside 0..255 would spill
                    // into the neighbouring channels.
                    expected |= static_cast<uint32_t>(std::min(std::max(c, 0), 255)) << shift;
                }
                EXPECT_EQ(canvas.device.CompositePixel(&canvas.pixels[0], source, 255), expected)
                    << mode << std::hex << " " << source << " over " << backdrop;
            }
}

// The blending painter of unmasked states (tables for separable modes over opaque pixels, the
// last result repeated for a repeated backdrop) paints what compositing every pixel paints, for
// fills and strokes under their own alphas, over opaque, translucent, clear, varied and repeated
// backdrops, edges and interiors.
template <bool Stroke>
void ExpectBlendPainterEqualsCompositing(const char* mode, uint8_t nAlpha)
{
    const int w = 40, h = 24;
    // Rows 0 to 7 are opaque and vary from pixel to pixel. Rows 8 to 15 are translucent and hold
    // each colour for five pixels, which exercises the reuse of the last result. The rest cycles
    // through clear, translucent and opaque, so neighbours never match there.
    auto backdrop = [](int x, int y) -> uint32_t {
        if (y < 8)
            return 0xFF000000u | static_cast<uint32_t>((x * 6) << 16 | (y * 31) << 8 | ((x * y * 7) & 0xFF));
        if (y < 16)
            return static_cast<uint32_t>(0x80 + y) << 24 | static_cast<uint32_t>((x / 5) * 0x1F2F3F);
        return x % 3 == 0 ? 0 : (x % 3 == 1 ? 0x40506070u : 0xFF30A0F0u);
    };
    SCanvas fast(w, h), reference(w, h);
    for (SCanvas* c : {&fast, &reference}) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c->pixels[static_cast<size_t>(y) * w + x] = backdrop(x, y);
        CPdfGraphicsState* s = StateFor(*c, mode);
        // The alpha of the other kind of painting is 77, a value that no caller passes, so a
        // painter that reads the wrong one gives different pixels.
        s->m_nFillAlpha = Stroke ? 77 : nAlpha;
        s->m_nStrokeAlpha = Stroke ? nAlpha : 77;
        c->Polygon({{2.3f, 1.7f}, {38.6f, 3.2f}, {35.1f, 22.8f}, {4.4f, 20.1f}});
    }
    // The painter under test is meant for states without a mask, so this must hold before the
    // cursor is built by hand.
    ASSERT_TRUE(fast.device.IsUnmaskedState());
    const uint32_t color = 0xC86432;
    // For the non-separable modes m_pBitmapBlend is null, so the cursor gets no channel function
    // and has to blend by other means.
    CPdfBlendSolidCursorOf<Stroke> blend(&fast.device, fast.pixels.data(), color,
                                         fast.device.m_pState->m_pBitmapBlend, nAlpha);
    CPdfSolidCursorOf<Stroke> solid = {&reference.device, reference.pixels.data(), color};
    ASSERT_EQ(fast.device.PaintPath(blend, 1), PDF_OK);
    ASSERT_EQ(reference.device.PaintPath(solid, 1), PDF_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(fast.At(x, y), reference.At(x, y))
                << mode << (Stroke ? " stroke" : " fill") << " alpha " << int(nAlpha) << " at " << x << "," << y;
}

TEST(BlendTest, BlendingPainterEqualsCompositing)
{
    // The non-separable modes join the list because the painter has to handle them too, without a
    // function per channel.
    std::vector<const char*> modes(std::begin(kSeparable), std::end(kSeparable));
    for (const char* mode : {"Hue", "Saturation", "Color", "Luminosity"})
        modes.push_back(mode);
    for (const char* mode : modes)
        for (uint8_t alpha : {255, 128, 0}) {
            ExpectBlendPainterEqualsCompositing<false>(mode, alpha);
            ExpectBlendPainterEqualsCompositing<true>(mode, alpha);
        }
}

// A fill under a blend mode takes that painter through the fill entry, with the same pixels.
TEST(BlendTest, FillsUnderBlendModesEqualCompositing)
{
    for (const char* mode : {"Multiply", "Hue"}) {
        SCanvas fast(16, 16, 0xFF336699u), reference(16, 16, 0xFF336699u);
        for (SCanvas* c : {&fast, &reference}) {
            StateFor(*c, mode);
            c->Polygon({{1.5f, 1.5f}, {14.2f, 3.0f}, {8.0f, 14.7f}});
        }
        ASSERT_EQ(fast.Fill(1, 0x20E040), PDF_OK);
        // The reference goes through the compositing cursor directly, so the two canvases differ
        // only in the route taken.
        CPdfSolidCursor solid = {&reference.device, reference.pixels.data(), 0x20E040};
        ASSERT_EQ(reference.device.PaintPath(solid, 1), PDF_OK);
        EXPECT_EQ(fast.pixels, reference.pixels) << mode;
        // Pixel (8, 6) lies inside the triangle; without this check two canvases left unpainted
        // would pass as equal.
        EXPECT_NE(fast.At(8, 6), 0xFF336699u) << mode;
    }
}

// Stroke, clip and blend speed of the drawing device on Letter pages at 150 dpi: 5,000 page-wide
// round-capped curves of width 2, 2,000 dashed polylines, 20,000 thin segments, 1,000
// q / circle W n / page fill / Q (also on a page of twice the size, where the time should stay
// flat: the work follows the clipped area), and the 16 blend modes over a full page; each
// against mutool drawing the same page in the same run (RasterBench.h has the counters).
#include "RasterBench.h"

#include <stdio.h>
#include <string>

namespace {

// Writes six pages of strokes, clipped fills and blended fills as PDF content text, and passes the
// chosen one with its page size to RunRasterPage. Line style that a whole page shares is set once
// at the top of its text, while colours, dashes and clips change between paths. The random
// positions are bounded by the Letter size below, including on the double-size page, so that its
// clips cover the same area.
const int kWidthPt = 612, kHeightPt = 792;

std::string Curves()
{
    SBenchRandom r;
    std::string out = "1 J 1 j 2 w\n";
    char text[200];
    for (int i = 0; i < 5000; ++i) {
        if (i % 50 == 0)
            out += BenchColour(r, "RG");
        // Starts on the left edge and ends on the right one, with both control points drawn from
        // the page area, so each curve crosses the full width.
        snprintf(text, sizeof text, "0 %.2f m %.2f %.2f %.2f %.2f %d %.2f c S\n", r.Next(0, kHeightPt),
                 r.Next(0, kWidthPt), r.Next(0, kHeightPt), r.Next(0, kWidthPt), r.Next(0, kHeightPt), kWidthPt,
                 r.Next(0, kHeightPt));
        out += text;
    }
    return out;
}

std::string DashedPolylines()
{
    SBenchRandom r;
    std::string out = "0 J 0 j 1.5 w\n";
    char text[96];
    for (int i = 0; i < 2000; ++i) {
        if (i % 20 == 0)
            out += BenchColour(r, "RG");
        // A new dash pattern and phase for each polyline. Both lengths are drawn from 1 upwards,
        // which avoids an all-zero pattern, an invalid one in PDF.
        snprintf(text, sizeof text, "[%.1f %.1f] %.1f d\n", r.Next(1, 8), r.Next(1, 6), r.Next(0, 10));
        out += text;
        float x = r.Next(0, kWidthPt), y = r.Next(0, kHeightPt);
        // Ten points make nine joined segments, the first point being the moveto. The walk moves
        // up to 40 points each way and is not held inside the page.
        for (int k = 0; k < 10; ++k) {
            snprintf(text, sizeof text, "%.2f %.2f %s\n", x, y, k ? "l" : "m");
            out += text;
            x += r.Next(-40, 40);
            y += r.Next(-40, 40);
        }
        out += "S\n";
    }
    return out;
}

std::string ThinSegments()
{
    SBenchRandom r;
    // Half a point is about 1.04 pixels at 150 dpi, so these strokes are roughly one pixel wide.
    std::string out = "0.5 w\n";
    char text[96];
    for (int i = 0; i < 20000; ++i) {
        if (i % 100 == 0)
            out += BenchColour(r, "RG");
        const float x = r.Next(0, kWidthPt), y = r.Next(0, kHeightPt);
        snprintf(text, sizeof text, "%.2f %.2f m %.2f %.2f l S\n", x, y, x + r.Next(-10, 10), y + r.Next(-10, 10));
        out += text;
    }
    return out;
}

// The clips stay on the Letter area whatever the page size.
std::string ClippedFills(int widthPt, int heightPt)
{
    SBenchRandom r;
    std::string out;
    char text[400];
    for (int i = 0; i < 1000; ++i) {
        // 0.5523 is the usual control distance for a quarter circle drawn as one Bezier curve: a
        // radius of 20 gives k = 11.05.
        const float cx = r.Next(0, kWidthPt), cy = r.Next(0, kHeightPt), s = r.Next(10, 30), k = 0.5523f * s;
        // W n makes the circle the clip without painting it. The Q after the fill is needed: clips
        // only ever intersect, so without it later circles would soon leave nothing to paint.
        snprintf(text, sizeof text,
                 "q %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                 "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c W n\n",
                 cx + s, cy, cx + s, cy + k, cx + k, cy + s, cx, cy + s, cx - k, cy + s, cx - s, cy + k, cx - s, cy,
                 cx - s, cy - k, cx - k, cy - s, cx, cy - s, cx + k, cy - s, cx + s, cy - k, cx + s, cy);
        out += text;
        // The rectangle spans the whole page, so the clip alone limits what is painted.
        snprintf(text, sizeof text, "%.3f %.3f %.3f rg 0 0 %d %d re f Q\n", r.Next(0, 1), r.Next(0, 1), r.Next(0, 1),
                 widthPt, heightPt);
        out += text;
    }
    return out;
}

std::string ClippedFillsLetter()
{
    return ClippedFills(kWidthPt, kHeightPt);
}

std::string ClippedFillsDouble()
{
    // The number of random draws does not depend on the page size; only the fill rectangle grows,
    // to 1224 x 1584 points.
    return ClippedFills(2 * kWidthPt, 2 * kHeightPt);
}

std::string BlendModes()
{
    static const char* const kModes[] = {"Normal",  "Multiply",  "Screen",    "Overlay",    "Darken",     "Lighten",
                                         "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
                                         "Hue",     "Saturation", "Color",     "Luminosity"};
    std::string out, states;
    char text[160];
    for (int i = 0; i < 16; ++i) {
        // "%%" prints a single "%", so i = 1 gives "% gs /B1 << /BM /Multiply >>". In content
        // syntax that is a comment and paints nothing; it ties the name used by gs to its mode.
        snprintf(text, sizeof text, "%% gs /B%d << /BM /%s >>\n", i, kModes[i]);
        states += text;
    }
    // The definitions come before their first use, and an opaque backdrop gives the first blend
    // something to work on.
    out = states + "0.2 0.5 0.8 rg 0 0 " + std::to_string(kWidthPt) + " " + std::to_string(kHeightPt) + " re f\n";
    SBenchRandom r;
    for (int i = 0; i < 16; ++i) {
        // Nothing is reset between modes: each fill blends with the result of those before it, so
        // reordering kModes changes the picture.
        snprintf(text, sizeof text, "/B%d gs %.3f %.3f %.3f rg 0 0 %d %d re f\n", i, r.Next(0, 1), r.Next(0, 1),
                 r.Next(0, 1), kWidthPt, kHeightPt);
        out += text;
    }
    return out;
}

struct SFixture {
    const char* name;
    std::string (*make)();
    SRasterPage page;
};
// Indexed by the benchmark argument, 0 to 5. The double page has the same 150 dpi and so four
// times the pixels.
const SFixture kFixtures[] = {
    {"curves", Curves, SRasterPage()},
    {"dashed_polylines", DashedPolylines, SRasterPage()},
    {"thin_segments", ThinSegments, SRasterPage()},
    {"clipped_fills", ClippedFillsLetter, SRasterPage()},
    {"clipped_fills_double_page", ClippedFillsDouble, SRasterPage{2 * kWidthPt, 2 * kHeightPt, 150}},
    {"blend_modes", BlendModes, SRasterPage()},
};

void BM_RasterStroke(benchmark::State& state)
{
    const SFixture& fixture = kFixtures[state.range(0)];
    state.SetLabel(fixture.name);
    RunRasterPage(state, fixture.make(), fixture.page);
}
BENCHMARK(BM_RasterStroke)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

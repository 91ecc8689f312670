// Fill speed of the drawing device on Letter pages at 150 dpi (20,000 small triangles, 200
// large Bezier blobs, 5,000 rectangles, even-odd stars), the operations tokenised beforehand,
// against mutool drawing the same page in the same run (RasterBench.h has the counters).
#include "RasterBench.h"

#include <math.h>
#include <stdio.h>
#include <string>

namespace {

// Writes pages of filled shapes as PDF content text and hands the one picked by the benchmark
// argument to RunRasterPage. Each builder owns its random generator, so changing the draws of one
// shape leaves the others as they were. The page size here bounds where shapes start; their
// outlines may reach past the edge.
const int kWidthPt = 612, kHeightPt = 792;

std::string Triangles()
{
    SBenchRandom r;
    std::string out;
    char text[160];
    for (int i = 0; i < 20000; ++i) {
        float x = r.Next(0, kWidthPt), y = r.Next(0, kHeightPt);
        // One colour for 50 triangles gives 400 colour changes in 20,000 fills, which keeps the
        // weight on filling.
        if (i % 50 == 0)
            out += BenchColour(r, "rg");
        snprintf(text, sizeof text, "%.2f %.2f m %.2f %.2f l %.2f %.2f l f\n", x, y, x + r.Next(-8, 8),
                 y + r.Next(-8, 8), x + r.Next(-8, 8), y + r.Next(-8, 8));
        out += text;
    }
    return out;
}

std::string Blobs()
{
    SBenchRandom r;
    std::string out;
    char text[400];
    for (int i = 0; i < 200; ++i) {
        float cx = r.Next(0, kWidthPt), cy = r.Next(0, kHeightPt), s = r.Next(40, 160);
        out += BenchColour(r, "rg");
        // Four curves run from the right-hand point over top, left and bottom back to the start,
        // so the outline closes without an h. The random factors bend one control point of each
        // curve, for uneven blobs instead of circles.
        snprintf(text, sizeof text,
                 "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                 "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f\n",
                 cx + s, cy, cx + s, cy + s * r.Next(0.3f, 0.8f), cx + s * 0.5f, cy + s, cx, cy + s,  //
                 cx - s * r.Next(0.3f, 0.8f), cy + s, cx - s, cy + s * 0.5f, cx - s, cy,               //
                 cx - s, cy - s * r.Next(0.3f, 0.8f), cx - s * 0.5f, cy - s, cx, cy - s,               //
                 cx + s * r.Next(0.3f, 0.8f), cy - s, cx + s, cy - s * 0.5f, cx + s, cy);
        out += text;
    }
    return out;
}

std::string Rectangles()
{
    SBenchRandom r;
    std::string out;
    char text[128];
    for (int i = 0; i < 5000; ++i) {
        if (i % 20 == 0)
            out += BenchColour(r, "rg");
        snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f re f\n", r.Next(0, kWidthPt), r.Next(0, kHeightPt),
                 r.Next(2, 60), r.Next(2, 60));
        out += text;
    }
    return out;
}

std::string Stars()
{
    SBenchRandom r;
    std::string out;
    char text[64];
    for (int i = 0; i < 300; ++i) {
        float cx = r.Next(0, kWidthPt), cy = r.Next(0, kHeightPt), radius = r.Next(20, 200);
        // Cycles through 5, 7, 9 and 11 points. The count must stay odd for the stepping below to
        // reach each vertex once.
        int points = 5 + 2 * (i % 4);
        out += BenchColour(r, "rg");
        for (int k = 0; k < points; ++k) {
            // The integer division is intended: 5 points step by 2, so vertices lie 144 degrees
            // apart and the edges cross. With f* the middle of that star, wound twice, stays
            // unpainted.
            double t = 2 * M_PI * k * (points / 2) / points;
            snprintf(text, sizeof text, "%.2f %.2f %s\n", cx + radius * cos(t), cy + radius * sin(t), k ? "l" : "m");
            out += text;
        }
        out += "h f*\n";
    }
    return out;
}

struct SFixture {
    const char* name;
    std::string (*make)();
};
// The position is the benchmark argument, so the DenseRange below must grow with this table.
const SFixture kFixtures[] = {{"triangles", Triangles}, {"blobs", Blobs}, {"rectangles", Rectangles}, {"stars", Stars}};

void BM_RasterFill(benchmark::State& state)
{
    const SFixture& fixture = kFixtures[state.range(0)];
    state.SetLabel(fixture.name);
    RunRasterPage(state, fixture.make());
}
BENCHMARK(BM_RasterFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

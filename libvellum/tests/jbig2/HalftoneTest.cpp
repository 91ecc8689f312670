// Generated pattern dictionaries and halftone regions, decoded by us and by jbig2dec; both must
// give the page the stream was made from.
#include "Jbig2SymbolEncoder.h"
#include "Jbig2PeerCheck.h"
#include "Jbig2TestEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jbig2test;

namespace {

// Builds small JBIG2 streams with a pattern dictionary and a halftone region, together with the
// page they must decode to. Cases lists the variations, each a set of parameters plus an optional
// function that adjusts the region. Make turns one case into a stream and composes the expected
// page from the encoder's own picture of the region, so no decoder takes part in the expectation.
// The parameterized test hands both to ExpectSourcePage. All pseudo-random input starts from fixed
// seeds, so a failing case repeats.
struct HalftoneCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    bool mmrPatterns = false;
    int hdTemplate = 0;
    uint32_t patternCount = 16;
    uint32_t patternSize = 4;
    // Changes the defaults set in Make; empty leaves them as they are.
    std::function<void(HalftoneSpec*)> tune;
    // False where jbig2dec is known to give another result or none.
    bool peerAgrees = true;
};

// Patterns of rising darkness, as a halftone screen has.
std::vector<Picture> Patterns(uint32_t count, uint32_t size)
{
    std::vector<Picture> out;
    for (uint32_t g = 0; g < count; ++g) {
        // The third argument climbs from 0 to 1000 over the set, so pattern 8 of 16 gets 533. A
        // single pattern divides by 1 instead of 0.
        Picture p = RandomPicture(size, size, (int)(1000 * g / (count > 1 ? count - 1 : 1)), 100 + g);
        out.push_back(p);
    }
    return out;
}

struct Fixture {
    Bytes data;
    Picture page;
};

Fixture Make(const HalftoneCase& c)
{
    std::vector<Picture> patterns = Patterns(c.patternCount, c.patternSize);
    HalftoneSpec h;
    h.width = 64;
    h.height = 48;
    // The offset keeps the region off byte boundaries, and 3 + 64 and 2 + 48 still fit the 72 by
    // 56 page.
    h.x = 3;
    h.y = 2;
    h.gridWidth = 16;
    h.gridHeight = 12;
    // Grid vectors are in 1/256 pixel, so this step is one pattern width; 16 by 12 patterns of 4
    // pixels then fill the 64 by 48 region exactly.
    h.rx = (uint16_t)(c.patternSize * 256);
    h.ry = 0;
    // Must run before the gray values are made, since their number follows from the grid size it
    // may change.
    if (c.tune)
        c.tune(&h);
    uint32_t s = 7;
    h.gray.resize((size_t)h.gridWidth * h.gridHeight);
    for (uint32_t& g : h.gray) {
        s = s * 1664525u + 1013904223u;
        // The modulo keeps each value a valid pattern index; the shift drops the low bits, which
        // repeat quickly in such a generator.
        g = (s >> 8) % c.patternCount;
    }
    Fixture f;
    Append(&f.data, Segment(Spec(0, 16), PatternDictionaryData(patterns, c.mmrPatterns, c.hdTemplate)));
    Append(&f.data, Segment(Spec(1, 48), PageInformation(72, 56)));
    Picture region;
    // The region refers to segment 0, so the dictionary has to come earlier in the stream. The
    // call also fills region with the pixels expected from it.
    Append(&f.data, Segment(Spec(2, 22, {0}), HalftoneRegionData(h, patterns, &region)));
    f.page = Picture(72, 56);
    ComposePicture(&f.page, region, h.x, h.y, h.externalOp);
    return f;
}

std::vector<HalftoneCase> Cases()
{
    std::vector<HalftoneCase> cases;
    // t is captured by value because the function runs long after the loop has ended.
    for (int t = 0; t < 4; ++t)
        cases.push_back({"mq_planes_t" + std::to_string(t), false, t, 16, 4, [t](HalftoneSpec* h) { h->hTemplate = t; }});
    cases.push_back({"mmr_planes", false, 0, 8, 4, [](HalftoneSpec* h) { h->mmr = true; }});
    cases.push_back({"mmr_patterns", true, 0, 5, 4, nullptr});
    for (int t = 1; t < 4; ++t)
        cases.push_back({"pattern_template_" + std::to_string(t), false, t, 6, 5, nullptr});
    // With one pattern every gray value is 0, so no bit is needed to tell patterns apart.
    cases.push_back({"one_pattern", false, 0, 1, 4, nullptr});
    // jbig2dec 0.19 cannot make the empty gray-scale image.
    cases.push_back({"one_pattern_empty_grid", false, 0, 1, 4, [](HalftoneSpec* h) {
                         // No grid cells at all: the region shows nothing but its default pixel.
                         h->gridWidth = 0;
                         h->defPixel = 1;
                     },
                     false});
    cases.push_back({"skip_with_left_column_outside", false, 0, 12, 4, [](HalftoneSpec* h) {
                         h->skip = true;
                         // Column 0 covers x from -6 to -3, wholly outside, while column 1 starts
                         // at -2 and still shows. From y = 40 in steps of 4, rows 2 to 5 fall
                         // below the region's 48 lines.
                         h->gridX = -6 * 256;
                         h->gridY = 40 * 256;
                         h->gridHeight = 6;
                     }});
    cases.push_back({"skip_mmr_ignores_skip", false, 0, 4, 4, [](HalftoneSpec* h) {
                         h->skip = true;
                         h->mmr = true;
                         // Column 0 covers x from -4 to -1, so there are cells a skip mask would
                         // leave out.
                         h->gridX = -4 * 256;
                     }});
    cases.push_back({"rotated_grid", false, 0, 16, 4, [](HalftoneSpec* h) {
                         // A column step goes 868/256, about 3.4 pixels, right and 286/256, about
                         // 1.1, up; a row step goes as far down and right. The grid starts at y =
                         // 20 to leave room for the climb.
                         h->rx = 3 * 256 + 100;
                         h->ry = 1 * 256 + 30;
                         h->gridX = 5 * 256;
                         h->gridY = 20 * 256;
                         h->gridWidth = 20;
                         h->gridHeight = 16;
                     }});
    cases.push_back({"rotated_grid_with_skip", false, 2, 9, 3, [](HalftoneSpec* h) {
                         h->rx = 2 * 256 + 60;
                         h->ry = 2 * 256 + 10;
                         h->gridY = 30 * 256;
                         h->gridWidth = 24;
                         h->gridHeight = 20;
                         h->skip = true;
                         h->hTemplate = 3;
                     }});
    cases.push_back({"negative_origin_clips", false, 0, 8, 6, [](HalftoneSpec* h) {
                         // -785/256 is about -3.07 and must round down to -4; cutting off the
                         // fraction would shift the column by a pixel.
                         h->gridX = -3 * 256 - 17;
                         h->gridY = -2 * 256;
                     }});
    for (int op = 1; op <= 4; ++op)
        for (int def = 0; def < 2; ++def)
            // jbig2dec 0.19 does not start the region from a default pixel of 1.
            cases.push_back({"combination_" + std::to_string(op) + (def ? "_on_black" : ""), false, 0, 8, 6,
                             [op, def](HalftoneSpec* h) {
                                 h->combOp = op;
                                 h->defPixel = def;
                                 h->rx = 4 * 256;  // 6-pixel patterns 4 apart overlap
                                 h->externalOp = (uint8_t)(op == 4 ? 2 : 0);
                             },
                             def == 0});
    return cases;
}

class Jbig2HalftoneTest : public ::testing::TestWithParam<HalftoneCase> {};

TEST_P(Jbig2HalftoneTest, OursAndJbig2decGiveTheSourcePage)
{
    Fixture f = Make(GetParam());
    ExpectSourcePage(f.data, nullptr, f.page, GetParam().peerAgrees);
}

INSTANTIATE_TEST_SUITE_P(Streams, Jbig2HalftoneTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HalftoneCase>& info) { return info.param.name; });

}  // namespace

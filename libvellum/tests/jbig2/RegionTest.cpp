// Generated JBIG2 streams of generic and refinement regions, decoded by us and by jbig2dec;
// both must give the picture the stream was made from.
#include "Jbig2PeerCheck.h"
#include "Jbig2TestEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jbig2test;

namespace {

// A stream and the page it must decode to.
struct Fixture {
    // Segments in stream order with no file header before them; segment numbers count up from 0,
    // and the page information comes first.
    Bytes data;
    // Composed next to the data from the same source pictures, operators and positions, so it does
    // not depend on any decoder. A change to one side of a case needs the same change to the
    // other.
    Picture page;
    // jbig2dec 0.19 decodes no intermediate generic region, and its refinement of the page at
    // an offset does not take the rectangle under the region as the reference.
    bool peerAgrees = true;
};

// Holds a recipe instead of a finished stream: Cases() runs when the suite is set up, while the
// encoding waits until the test body calls make.
struct RegionCase {
    // Becomes the gtest parameter name, so it must be unique in the suite and made of letters,
    // digits and underscores.
    std::string name;
    std::function<Fixture()> make;
};

// A page with one immediate generic region of the picture at (x, y).
Fixture GenericPage(const Picture& region, uint32_t pageW, uint32_t pageH, uint32_t x, uint32_t y, uint8_t op,
                    const GenericOptions& o, uint8_t pageFlags = 0)
{
    Fixture f;
    f.page = Picture(pageW, pageH);
    // Bit 2 of the page flags is the default pixel. The stream carries it as a flag, so the
    // expected page has to be filled with black by hand before the region is composed.
    if (pageFlags & 4)
        std::fill(f.page.pixels.begin(), f.page.pixels.end(), 1);
    Append(&f.data, Segment(Spec(0, 48), PageInformation(pageW, pageH, pageFlags)));
    Append(&f.data, Segment(Spec(1, 38), GenericRegionData(region, x, y, op, o)));
    // The position and operator must be the ones given to GenericRegionData above; otherwise the
    // expected page drifts from the stream.
    ComposePicture(&f.page, region, x, y, op);
    return f;
}

// Adaptive pixels come as x, y pairs in `at`. An empty list leaves the template's usual positions,
// and a shorter list replaces just the leading pairs.
GenericOptions Generic(int t, bool tpgdon, std::vector<int> at = {})
{
    GenericOptions o;
    o.gbTemplate = t;
    o.tpgdon = tpgdon;
    // Templates 1 to 3 have a single adaptive pixel: (3, -1) for template 1, (2, -1) for 2 and 3.
    // Template 0 keeps what GenericOptions starts with.
    if (t != 0) {
        o.at[0] = t == 1 ? 3 : 2;
        o.at[1] = -1;
    }
    // Runs after the defaults so that the caller's values win. There is no bound check, so the
    // list must fit in o.at; the longest one used here has eight values.
    for (size_t i = 0; i < at.size(); ++i)
        o.at[i] = at[i];
    return o;
}

Picture Striped(uint32_t w, uint32_t h, uint32_t seed)
{
    // Rows repeat in runs, so typical prediction has rows to skip.
    Picture p = TextLikePicture(w, h, seed);
    // Going downwards makes a whole run equal to the row above it: with 45 rows, rows 5 to 9
    // become row 4, 20 to 24 become row 19 and 35 to 39 become row 34. Starting at 1 keeps y - 1
    // in range.
    for (uint32_t y = 1; y < h; ++y)
        if ((y / 5) % 3 == 1)
            for (uint32_t x = 0; x < w; ++x)
                p.Set(x, y, p.Get(x, y - 1));
    return p;
}

std::vector<RegionCase> Cases()
{
    std::vector<RegionCase> cases;
    // Four templates, with and without typical prediction, with usual and moved adaptive pixels:
    // 16 cases. The lambdas capture the loop variables by value because they run long after the
    // loops have ended.
    for (int t = 0; t < 4; ++t)
        for (int tp = 0; tp < 2; ++tp)
            for (int moved = 0; moved < 2; ++moved) {
                std::string name = "generic_t" + std::to_string(t) + (tp ? "_tpgdon" : "") + (moved ? "_at" : "");
                cases.push_back({name, [t, tp, moved]() {
                                     std::vector<int> at;
                                     // Template 0 takes four pairs, the others one. An adaptive
                                     // pixel must already be decoded when it is read, so each pair
                                     // here lies in an earlier row or, like (-1, 0), to the left
                                     // in the same row.
                                     if (moved)
                                         at = t == 0 ? std::vector<int>{-1, 0, 4, -2, -5, -1, 1, -2}
                                                     : std::vector<int>{-4, -2};
                                     // A width of 77 is nine full bytes and five bits, so the rows
                                     // end inside a byte. The seed depends on the template alone,
                                     // so its four variants code the same picture.
                                     Picture p = Striped(77, 45, 11 + t);
                                     return GenericPage(p, 77, 45, 0, 0, 0, Generic(t, tp != 0, at));
                                 }});
            }
    cases.push_back({"generic_random_dense", [] {
                         return GenericPage(RandomPicture(100, 30, 700, 3), 100, 30, 0, 0, 0, Generic(0, false));
                     }});
    // Operators 0 to 4 are OR, AND, XOR, XNOR and REPLACE. The page starts black (flag 4): on
    // white, OR and XOR would give the same result, while on black OR leaves black and XOR inverts
    // the region.
    for (int op = 0; op <= 4; ++op) {
        std::string name = "operator_" + std::to_string(op);
        cases.push_back({name, [op] {
                             // The 50 x 20 region at (10, 7) leaves margins of 10 and 4 columns
                             // and of 7 and 13 rows, which must stay black.
                             return GenericPage(RandomPicture(50, 20, 500, 20 + op), 64, 40, 10, 7, (uint8_t)op,
                                                Generic(1, false), 4);
                         }});
    }
    cases.push_back({"region_clipped_at_page_edge", [] {
                         // From column 10, 54 of the region's 100 columns fit on the 64 wide page
                         // and 46 are cut off. All its rows fit, as they end at row 69 of 100.
                         return GenericPage(TextLikePicture(100, 50, 5), 64, 100, 10, 20, 0, Generic(0, true));
                     }});
    cases.push_back({"mmr_with_length", [] {
                         Fixture f;
                         Picture p = TextLikePicture(210, 90, 8);
                         f.page = Picture(210, 90);
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(210, 90)));
                         Append(&f.data, Segment(Spec(1, 38), MMRRegionData(p, 0, 0, 0, false)));
                         ComposePicture(&f.page, p, 0, 0, 0);
                         return f;
                     }});
    cases.push_back({"mmr_with_eofb_and_padding", [] {
                         Fixture f;
                         Picture p = RandomPicture(61, 33, 300, 9);
                         f.page = Picture(61, 40);
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(61, 40)));
                         Bytes d = MMRRegionData(p, 0, 4, 0, true);
                         // One byte beyond the coded data but inside the segment, so the decoder
                         // must go on from the segment's end and not from where the MMR decoder
                         // stopped.
                         d.push_back(0);
                         Append(&f.data, Segment(Spec(1, 39), d));
                         ComposePicture(&f.page, p, 0, 4, 0);
                         // A second region after it must be found where the first one ends.
                         Picture q = RandomPicture(20, 3, 500, 10);
                         // Covers rows 0 to 2, above the first region, which starts at row 4. XOR
                         // onto white rows gives q itself.
                         Append(&f.data, Segment(Spec(2, 38), GenericRegionData(q, 5, 0, 2, Generic(2, false))));
                         ComposePicture(&f.page, q, 5, 0, 2);
                         return f;
                     }});
    cases.push_back({"mq_unknown_length", [] {
                         Fixture f;
                         Picture p = TextLikePicture(90, 60, 12);
                         f.page = Picture(90, 60);
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(90, 60)));
                         SegmentSpec s = Spec(1, 38);
                         // The header then gives no length, and the decoder has to find the end of
                         // the segment from the coded data.
                         s.unknownLength = true;
                         Bytes d = GenericRegionData(p, 0, 0, 0, Generic(0, true));
                         // A segment of unknown length closes with its row count, after the coded
                         // data. Here it is the full height of 60, so no row is dropped.
                         PutUInt32(&d, 60);
                         Append(&f.data, Segment(s, d));
                         ComposePicture(&f.page, p, 0, 0, 0);
                         // Tells whether the end was found at the right byte: if it was missed,
                         // this segment's header would be read from the wrong place and q would be
                         // absent from the page.
                         Picture q = RandomPicture(30, 10, 400, 13);
                         Append(&f.data, Segment(Spec(2, 38), GenericRegionData(q, 50, 40, 0, Generic(3, false))));
                         ComposePicture(&f.page, q, 50, 40, 0);
                         return f;
                     }});
    cases.push_back({"mmr_unknown_length", [] {
                         Fixture f;
                         Picture p = TextLikePicture(120, 40, 14);
                         f.page = Picture(120, 40);
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(120, 40)));
                         SegmentSpec s = Spec(1, 38);
                         s.unknownLength = true;
                         Bytes d = MMRRegionData(p, 0, 0, 0, true);
                         // Two zero bytes mark the end of MMR data in a segment of unknown length;
                         // the row count must come directly after them.
                         d.push_back(0);
                         d.push_back(0);
                         PutUInt32(&d, 40);
                         Append(&f.data, Segment(s, d));
                         ComposePicture(&f.page, p, 0, 0, 0);
                         return f;
                     }});
    cases.push_back({"striped_page_of_unknown_height", [] {
                         Fixture f;
                         Picture a = TextLikePicture(80, 30, 15);
                         Picture b = TextLikePicture(80, 30, 16);
                         f.page = Picture(80, 60);
                         // A height of 0xFFFFFFFF means unknown, which requires a striped page:
                         // 0x8000 sets the striped bit and 30 is the largest stripe height.
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(80, 0xFFFFFFFF, 0, 0x8000 | 30)));
                         Append(&f.data, Segment(Spec(1, 38), GenericRegionData(a, 0, 0, 0, Generic(0, true))));
                         Bytes stripeEnd;
                         // An end of stripe names the last row of the stripe, counted from 0, so
                         // 30 rows end at 29. The later value 59 is what gives the page its 60
                         // rows.
                         PutUInt32(&stripeEnd, 29);
                         Append(&f.data, Segment(Spec(2, 50), stripeEnd));
                         // Region positions count from the top of the page and not of the stripe,
                         // hence y is 30 for the second stripe.
                         Append(&f.data, Segment(Spec(3, 38), GenericRegionData(b, 0, 30, 0, Generic(0, true))));
                         // Appends to the four bytes already there, so the buffer now holds 29 and
                         // 59; the next segment takes just the last four bytes.
                         PutUInt32(&stripeEnd, 59);
                         Append(&f.data, Segment(Spec(4, 50), Bytes(stripeEnd.end() - 4, stripeEnd.end())));
                         Append(&f.data, Segment(Spec(5, 49), Bytes()));
                         ComposePicture(&f.page, a, 0, 0, 0);
                         ComposePicture(&f.page, b, 0, 30, 0);
                         return f;
                     }});
    // Refinements of the page: the region covers the whole page, where every reading of the
    // page reference agrees; one at an offset takes the page's rectangle under the region.
    for (int t = 0; t < 2; ++t)
        for (int tp = 0; tp < 2; ++tp)
            for (int offset = 0; offset < 2; ++offset) {
                std::string name = "refine_page_t" + std::to_string(t) + (tp ? "_tpgron" : "") + (offset ? "_offset" : "");
                cases.push_back({name, [t, tp, offset] {
                                     Fixture f;
                                     Picture first = TextLikePicture(70, 40, 17);
                                     Picture better = first;
                                     // Flips 24 pixels, one in every third column, so no flip
                                     // undoes another: column 3 changes in row 21 and column 6 in
                                     // row 42 % 40 = 2.
                                     for (uint32_t i = 0; i < 70; i += 3)
                                         better.Set(i, (i * 7) % 40, 1 - better.Get(i, (i * 7) % 40));
                                     const uint32_t x = offset ? 10 : 0, y = offset ? 5 : 0;
                                     f.page = Picture(70 + x, 40 + y);
                                     Append(&f.data, Segment(Spec(0, 48), PageInformation(70 + x, 40 + y)));
                                     // Drawn at the same offset as the refinement, so that the
                                     // page's rectangle under the refinement is exactly `first`,
                                     // the reference its data is coded against.
                                     Append(&f.data, Segment(Spec(1, 38), GenericRegionData(first, x, y, 0, Generic(0, false))));
                                     ComposePicture(&f.page, first, x, y, 0);
                                     RefinementOptions o;
                                     o.grTemplate = t;
                                     o.tpgron = tp != 0;
                                     // Names no other segment, which makes the page the reference.
                                     // Operator 4 replaces the pixels; OR would keep those that
                                     // were black in `first` and are white in `better`.
                                     Append(&f.data, Segment(Spec(2, 42), RefinementRegionData(better, first, x, y, 4, o)));
                                     ComposePicture(&f.page, better, x, y, 4);
                                     f.peerAgrees = offset == 0;
                                     return f;
                                 }});
            }
    cases.push_back({"refine_intermediate_region", [] {
                         Fixture f;
                         Picture first = RandomPicture(40, 25, 300, 18);
                         Picture better = first;
                         for (uint32_t y = 0; y < 25; y += 2)
                             better.Set(y, y, 1);
                         f.page = Picture(60, 40);
                         Append(&f.data, Segment(Spec(0, 48), PageInformation(60, 40)));
                         // Type 36 is an intermediate region: it is kept for later segments and
                         // not drawn, so `first` is not composed onto the expected page.
                         Append(&f.data, Segment(Spec(1, 36), GenericRegionData(first, 0, 0, 0, Generic(1, true))));
                         RefinementOptions o;
                         // The first pair, (1, -1), reads the picture being decoded and must point
                         // at finished pixels. The second, (-1, 1), reads the reference, which is
                         // complete, so it may lie in the row below.
                         o.at[0] = 1;
                         o.at[1] = -1;
                         o.at[2] = -1;
                         o.at[3] = 1;
                         o.tpgron = true;
                         // Refers to segment 1, so the reference is that region and not the page.
                         // The result lands at (7, 9), the position in the refinement's own region
                         // fields.
                         Append(&f.data, Segment(Spec(2, 42, {1}), RefinementRegionData(better, first, 7, 9, 0, o)));
                         ComposePicture(&f.page, better, 7, 9, 0);
                         f.peerAgrees = false;
                         return f;
                     }});
    return cases;
}

class Jbig2RegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(Jbig2RegionTest, OursAndJbig2decGiveTheSourcePicture)
{
    // Encoding happens here, inside the test, so a failure in it belongs to the one case that
    // caused it.
    Fixture f = GetParam().make();
    // Last statement on purpose of control flow: a fatal failure or a skip inside the helper
    // returns from the helper alone, and anything placed after it would still run.
    ExpectSourcePage(f.data, nullptr, f.page, f.peerAgrees);
}

INSTANTIATE_TEST_SUITE_P(Streams, Jbig2RegionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RegionCase>& info) { return info.param.name; });

}  // namespace

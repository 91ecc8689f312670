// The segment frame of the decoder: file and segment headers, dispatch, pages, random access,
// and hostile streams, each of which must end in a clean error within the memory budget.
#include "Jbig2TestEncoder.h"
#include "jbig2/Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace jbig2test;

namespace {

// Builds whole JBIG2 streams in memory and checks how the decoder walks through them. Segment
// joins a header made from a SegmentSpec with its data, and Append strings segments together in
// stream order. OurDecode runs the result, with optional globals, page number and memory budget,
// and returns the error, whether the page exists and its picture; tests that look at headers or
// page fields drive CDecoder directly. Streams that open with this signature are standalone files,
// while the others are embedded data that start at a segment header.
const Bytes kFileId = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

// Type numbers are those of T.88: 38 and 39 are immediate generic regions, 42 an immediate
// refinement region, 48 page information, 50 end of stripe, 51 end of file and 62 an extension.
SegmentSpec OnPage(uint32_t number, uint8_t type, uint32_t page = 1, std::vector<uint32_t> referred = {})
{
    SegmentSpec s;
    s.number = number;
    s.type = type;
    s.page = page;
    s.referred = std::move(referred);
    return s;
}

GenericOptions Template(int t)
{
    GenericOptions o;
    o.gbTemplate = t;
    // Templates 1 to 3 have a single adaptive pixel, placed here two columns right and one row up.
    // Template 0 has four and keeps the defaults of GenericOptions.
    if (t != 0) {
        o.at[0] = 2;
        o.at[1] = -1;
    }
    return o;
}

// The region covers the page exactly and is combined with OR on a blank page, so the decoded page
// must equal p. Segment numbers 0 and 1 are taken; callers that append go on from 2.
Bytes PageWithRegion(const Picture& p)
{
    Bytes d = Segment(OnPage(0, 48), PageInformation(p.width, p.height));
    Append(&d, Segment(OnPage(1, 38), GenericRegionData(p, 0, 0, 0, Template(0))));
    return d;
}

TEST(Jbig2DecoderTest, EmptyStreamDecodesToNothing)
{
    OurResult r = OurDecode(Bytes());
    EXPECT_EQ(r.error, 0);
    // No data at all is not an error, unlike a header that breaks off.
    EXPECT_FALSE(r.hasPage);
}

TEST(Jbig2DecoderTest, ShortStreamsEndInsideTheFirstHeader)
{
    // The shortest segment header has 11 bytes: number 4, flags 1, referred count 1, page 1 and
    // length 4.
    for (size_t n = 1; n <= 7; ++n)
        EXPECT_EQ(OurDecode(Bytes(n, 0)).error, jbig2::kErrEndOfData) << n;
}

TEST(Jbig2DecoderTest, SegmentTypesWithoutADecoder)
{
    struct TypeCase {
        uint8_t type;
        int error;
    };
    // Types 52 and 53 are defined by T.88 but not decoded here, and so have a different error from
    // the unassigned numbers 44 and 1.
    const TypeCase cases[] = {{52, jbig2::kErrUnsupported},
                              {53, jbig2::kErrUnsupported},
                              {44, jbig2::kErrUnknownSegment},
                              {1, jbig2::kErrUnknownSegment}};
    for (const TypeCase& c : cases) {
        Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
        Append(&d, Segment(OnPage(1, c.type), Bytes(4, 0)));
        OurResult r = OurDecode(d);
        EXPECT_EQ(r.error, c.error) << (int)c.type;
        EXPECT_TRUE(r.hasPage);  // what came before stays
    }
}

TEST(Jbig2DecoderTest, ReferredCountFiveOrSixIsRefused)
{
    for (uint8_t top : {5, 6}) {
        // The count sits in the top three bits of the sixth byte: up to 4 is a direct count and 7
        // announces the long form. The 19 data bytes are absent, so getting the count error and
        // not the end-of-data error shows that the header itself is refused.
        Bytes d = {0, 0, 0, 1, 48, (uint8_t)(top << 5), 1, 0, 0, 0, 19};
        EXPECT_EQ(OurDecode(d).error, jbig2::kErrReferredCount);
    }
}

TEST(Jbig2DecoderTest, LongReferredListIsRead)
{
    // Segment 300 refers to 300 earlier numbers (2 bytes each) after 38 retention bytes.
    SegmentSpec s = OnPage(300, 62);
    // Segments 1 to 299 never occur in the stream. Naming them in an extension's header is still
    // no error.
    for (uint32_t i = 0; i < 300; ++i)
        s.referred.push_back(i);
    Bytes d = Segment(OnPage(0, 48), PageInformation(4, 4));
    Bytes extension(10, 0xEE);
    Append(&d, Segment(s, extension));
    Append(&d, Segment(OnPage(301, 50), Bytes(4, 0)));
    jbig2::CDecoder decoder;
    decoder.Decode(d.data(), d.size());
    EXPECT_EQ(decoder.GetError(), 0);
    ASSERT_EQ(decoder.GetHeaderCount(), 3u);
    jbig2::CSegmentHeaderRef h = decoder.GetHeaderAt(1);
    EXPECT_EQ(h->referredCount, 300u);
    EXPECT_EQ(h->referred[299], 299u);
    // The length and the next segment's number come out right only if the retention bytes and the
    // number list were skipped by their exact size.
    EXPECT_EQ(h->dataLength, 10u);
    EXPECT_EQ(decoder.GetHeaderAt(2)->number, 301u);
}

TEST(Jbig2DecoderTest, PageInformationFlagsAndStriping)
{
    struct PageCase {
        uint8_t flags;
        uint32_t height;
        uint16_t striping;
        uint32_t rows;
        int pixel;
        int op;
    };
    // Flag 0x04 sets the default pixel to black, and 0x18 holds operator 3 in bits 3 and 4. Height
    // 0xFFFFFFFF means unknown: the page then starts with the maximum stripe size, the low 15 bits
    // of the striping field, so 0x8040 gives 64 rows.
    const PageCase cases[] = {{0x04, 10, 0, 10, 1, 0}, {0x18, 10, 0, 10, 0, 3}, {0x00, 0xFFFFFFFF, 0x8040, 64, 0, 0}};
    for (const PageCase& c : cases) {
        Bytes d = Segment(OnPage(0, 48), PageInformation(16, c.height, c.flags, c.striping));
        jbig2::CDecoder decoder;
        decoder.Decode(d.data(), d.size());
        ASSERT_EQ(decoder.GetError(), 0);
        auto page = decoder.GetPageInformationSegment(1);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetBitmap()->GetHeight(), c.rows);
        EXPECT_EQ(page->GetBitmap()->GetPixel(3, 3), c.pixel);
        EXPECT_EQ(page->GetField(1), c.op);
    }
}

TEST(Jbig2DecoderTest, UnknownHeightGrowsWithGenericRegions)
{
    Picture region = RandomPicture(16, 50, 400, 1);
    Bytes d = Segment(OnPage(0, 48), PageInformation(16, 0xFFFFFFFF, 0x04, 0x8040));
    // The region needs rows 100 to 149, so the page grows from 64 to 150 rows, with rows 64 to 99
    // in the black default. Operator 4 replaces pixels; with OR the region would vanish into the
    // black.
    Append(&d, Segment(OnPage(1, 38), GenericRegionData(region, 0, 100, 4, Template(2))));
    OurResult r = OurDecode(d);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.picture.height, 150u);
    for (uint32_t y = 64; y < 100; ++y)
        EXPECT_EQ(r.picture.Get(5, y), 1);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(r.picture.Get(x, y + 100), region.Get(x, y));
}

TEST(Jbig2DecoderTest, UnknownHeightGrowsBeforeAPageRefinement)
{
    // The page grows first, so the reference is the grown (white) rows under the region.
    Picture region = TextLikePicture(32, 20, 8);
    Bytes d = Segment(OnPage(0, 48), PageInformation(32, 0xFFFFFFFF, 0, 0x8010));
    RefinementOptions o;
    o.grTemplate = 1;
    // The segment refers to no other region, so the page itself is the reference. The page starts
    // with 16 rows and the region ends at row 30, and the encoder assumed a blank reference for
    // all 20 region rows.
    Append(&d, Segment(OnPage(1, 42), RefinementRegionData(region, Picture(32, 20), 0, 10, 0, o)));
    OurResult r = OurDecode(d);
    ASSERT_EQ(r.error, 0);
    Picture expected(32, 30);
    ComposePicture(&expected, region, 0, 10, 0);
    EXPECT_EQ(r.picture, expected);
}

TEST(Jbig2DecoderTest, PagesAreFoundByNumberFirstListedWins)
{
    Bytes d = Segment(OnPage(0, 48, 2), PageInformation(5, 5));
    Append(&d, Segment(OnPage(1, 48, 1), PageInformation(7, 3)));
    Append(&d, Segment(OnPage(2, 48, 1), PageInformation(9, 9)));
    // Both segments 1 and 2 describe page 1; the width of 7 shows that the earlier one is used,
    // though page 2 stands before it.
    OurResult one = OurDecode(d, nullptr, 1);
    EXPECT_EQ(one.picture.width, 7u);
    OurResult two = OurDecode(d, nullptr, 2);
    EXPECT_EQ(two.picture.width, 5u);
    EXPECT_FALSE(OurDecode(d, nullptr, 3).hasPage);
}

TEST(Jbig2DecoderTest, EndOfFileStopsAndFileHeaderIgnoresGlobals)
{
    Picture p = TextLikePicture(40, 20, 2);
    Bytes body = PageWithRegion(p);
    Append(&body, Segment(OnPage(2, 51), Bytes()));
    Bytes garbage(30, 0x77);
    // Sequential file with a page count.
    Bytes file = kFileId;
    // Bit 0 marks sequential order. Bit 1 is clear, so a four-byte page count has to follow.
    file.push_back(0x01);
    PutUInt32(&file, 1);
    Append(&file, body);
    Append(&file, garbage);
    // Type 44 would raise kErrUnknownSegment if these globals were decoded, so an error of 0
    // proves they were passed over.
    Bytes globals = Segment(OnPage(9, 44), Bytes());
    OurResult r = OurDecode(file, &globals);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.picture, p);
    // Embedded data after an end-of-file segment is ignored too.
    Bytes embedded = body;
    Append(&embedded, garbage);
    EXPECT_EQ(OurDecode(embedded).picture, p);
}

TEST(Jbig2DecoderTest, RandomAccessFileReadsAllHeadersFirst)
{
    Picture p = TextLikePicture(50, 30, 3);
    Bytes info = PageInformation(50, 30);
    Bytes region = GenericRegionData(p, 0, 0, 0, Template(1));
    Bytes headers = Segment(OnPage(0, 48), info);
    // Segment returns the header followed by its data; cutting off the data's size leaves the bare
    // header.
    headers.resize(headers.size() - info.size());
    Bytes regionHeader = Segment(OnPage(1, 38), region);
    regionHeader.resize(regionHeader.size() - region.size());
    Bytes file = kFileId;
    file.push_back(0x02);  // random access, page count unknown
    Append(&file, headers);
    Append(&file, regionHeader);
    // The end-of-file segment closes the list of headers. The data parts then follow in the order
    // of their headers, with nothing between them.
    Append(&file, Segment(OnPage(2, 51), Bytes()));
    Append(&file, info);
    Append(&file, region);
    jbig2::CDecoder decoder;
    decoder.Decode(file.data(), file.size());
    EXPECT_TRUE(decoder.IsRandomAccess());
    // An unknown page count is reported as -1.
    EXPECT_EQ(decoder.GetPageCount(), -1);
    OurResult r = OurDecode(file);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.picture, p);
}

TEST(Jbig2DecoderTest, GlobalsAreDecodedFirst)
{
    // The page information segment comes from the globals; the region from the page stream.
    Picture p = RandomPicture(30, 12, 300, 4);
    Bytes globals = Segment(OnPage(0, 48), PageInformation(30, 12));
    Bytes page = Segment(OnPage(1, 38), GenericRegionData(p, 0, 0, 0, Template(3)));
    OurResult r = OurDecode(page, &globals);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.picture, p);
    Bytes badGlobals = Segment(OnPage(0, 44), Bytes());
    // Without globals this page stream would stop at its region for want of a page. The globals'
    // own error is returned instead, since they are decoded first.
    EXPECT_EQ(OurDecode(page, &badGlobals).error, jbig2::kErrUnknownSegment);
}

// Each hostile stream, one per hazard, must fail cleanly (or decode what is sound) under a
// small budget.
struct HostileCase {
    // Becomes part of the test's name, so it may contain only letters, digits and underscores and
    // must be unique.
    const char* name;
    std::function<Bytes()> make;
    int error;
};

// A generic region with no coded pixels: flags 0 for arithmetic coding with template 0, eight
// bytes for its four adaptive pixels, then only the end marker. The sizes and offsets passed in
// are the hazard under test.
Bytes RegionHeaderOnly(uint32_t w, uint32_t h, uint32_t x, uint32_t y)
{
    Bytes d = RegionInfo(w, h, x, y, 0);
    d.push_back(0x00);
    Append(&d, Bytes(8, 0));
    Append(&d, {0xFF, 0xAC});
    return d;
}

// An expected error of 0 means the stream must be decoded or passed over without complaint. The
// first case uses height 0xFFFFFFF0 because 0xFFFFFFFF would mean an unknown height and start a
// small striped page.
std::vector<HostileCase> HostileCases()
{
    return {
        {"page_beyond_budget", [] { return Segment(OnPage(0, 48), PageInformation(0xFFFFFFFF, 0xFFFFFFF0)); },
         jbig2::kErrNoMemory},
        {"region_beyond_budget",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Append(&d, Segment(OnPage(1, 38), RegionHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF, 0, 0)));
             return d;
         },
         jbig2::kErrNoMemory},
        {"growth_beyond_budget",
         [] {
             // The page starts with 16 rows of 7500 bytes, which fits. The tiny region below would
             // need more than two thousand million rows, so it is the growth that must be refused.
             Bytes d = Segment(OnPage(0, 48), PageInformation(60000, 0xFFFFFFFF, 0, 0x8010));
             Append(&d, Segment(OnPage(1, 38), RegionHeaderOnly(8, 2, 0, 0x7FFFFF00)));
             return d;
         },
         jbig2::kErrNoMemory},
        {"region_far_outside_draws_nothing",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             // The page height is known, so a region beyond it is clipped away and the page does
             // not grow.
             Append(&d, Segment(OnPage(1, 38), RegionHeaderOnly(8, 8, 0xFFFFFFF0, 0xFFFFFFF0)));
             return d;
         },
         0},
        {"long_referred_count_beyond_data",
         [] {
             // The top three bits announce the long form, and the other 29 give 536,870,911
             // references. Their retention bytes alone would take 64 MiB, but only 20 bytes
             // follow.
             Bytes d = {0, 0, 0, 5, 62, 0xFF, 0xFF, 0xFF, 0xFF};
             Append(&d, Bytes(20, 0));
             return d;
         },
         jbig2::kErrEndOfData},
        {"region_without_page", [] { return Segment(OnPage(1, 38), RegionHeaderOnly(8, 8, 0, 0)); },
         jbig2::kErrMissingSegment},
        {"refinement_of_missing_region",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Bytes r = RegionInfo(8, 8, 0, 0, 0);
             r.push_back(1);
             Append(&d, Segment(OnPage(2, 42, 1, {1}), r));
             return d;
         },
         jbig2::kErrMissingSegment},
        {"refinement_with_two_references_is_passed_over",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Bytes r = RegionInfo(8, 8, 0, 0, 0);
             r.push_back(1);
             // The bytes left unread must be skipped by the segment's data length, or the segment
             // after it would be read from the wrong place.
             Append(&r, {0x12, 0x34, 0x56});  // unread data
             Append(&d, Segment(OnPage(3, 42, 1, {1, 2}), r));
             Append(&d, Segment(OnPage(4, 50), Bytes(4, 0)));
             return d;
         },
         0},
        {"mq_data_without_marker",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Bytes r = RegionInfo(8, 8, 0, 0, 0);
             r.push_back(0);
             Append(&r, Bytes(8, 0));
             Append(&r, Bytes(3, 0x5A));
             Append(&d, Segment(OnPage(1, 38), r));
             // Reading this segment correctly depends on the position being set to the region's
             // end, however many bytes the MQ decoder used.
             Append(&d, Segment(OnPage(2, 50), Bytes(4, 0)));
             return d;
         },
         0},
        {"unknown_length_without_marker",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             SegmentSpec s = OnPage(1, 38);
             s.unknownLength = true;
             Bytes r = RegionInfo(8, 8, 0, 0, 0);
             r.push_back(0);
             Append(&r, Bytes(8, 0));
             // With an unknown length the end is found by searching for 0xFF 0xAC, which these 40
             // equal bytes never contain.
             Append(&r, Bytes(40, 0x11));
             Append(&d, Segment(s, r));
             return d;
         },
         jbig2::kErrEndOfData},
        {"unknown_length_marker_right_after_ff",
         [] {
             // "7F FF AC": the marker follows a byte equal to its first byte's neighbour.
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 2));
             SegmentSpec s = OnPage(1, 38);
             s.unknownLength = true;
             Bytes r = RegionInfo(8, 2, 0, 0, 0);
             r.push_back(0);
             Append(&r, Bytes(8, 0));
             Append(&r, {0x7F, 0xFF, 0xAC});
             // After the marker come four bytes with the number of rows. They belong to the
             // segment, so the next header starts behind them.
             PutUInt32(&r, 2);
             Append(&d, Segment(s, r));
             Append(&d, Segment(OnPage(2, 50), Bytes(4, 0)));
             return d;
         },
         0},
        {"mmr_garbage",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(64, 64));
             Bytes r = RegionInfo(64, 64, 0, 0, 0);
             // Flag 1 selects MMR, which has no adaptive pixel bytes, so the zeros are read as
             // codes at once. The decoder reports the general region error for the bad code.
             r.push_back(1);
             Append(&r, Bytes(40, 0x00));
             Append(&d, Segment(OnPage(1, 38), r));
             return d;
         },
         jbig2::kErrRegion},
        {"extension_longer_than_data",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Bytes e = Segment(OnPage(1, 62), Bytes(50, 0));
             // Ten of the fifty bytes announced in the header remain.
             e.resize(e.size() - 40);
             Append(&d, e);
             return d;
         },
         jbig2::kErrEndOfData},
        {"extension_of_unknown_length_runs_to_the_end",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             SegmentSpec s = OnPage(1, 62);
             // An extension has no marker to search for, so an unknown length takes in the rest of
             // the stream.
             s.unknownLength = true;
             Append(&d, Segment(s, Bytes(50, 0x44)));
             return d;
         },
         0},
        {"mq_region_far_larger_than_its_data",
         [] {
             // 4 million pixels behind 3 coded bytes: decoding stops soon after the data.
             Bytes d = Segment(OnPage(0, 48), PageInformation(2000, 2000));
             // Page and region take 2000 * 2000 / 8 = 500,000 bytes each, well within the 16 MiB
             // budget.
             Bytes r = RegionInfo(2000, 2000, 0, 0, 0);
             r.push_back(0);
             Append(&r, Bytes(8, 0));
             Append(&r, {0x12, 0x34, 0x56});
             Append(&d, Segment(OnPage(1, 38), r));
             return d;
         },
         0},
        {"zero_sized_region",
         [] {
             Bytes d = Segment(OnPage(0, 48), PageInformation(8, 8));
             Append(&d, Segment(OnPage(1, 38), RegionHeaderOnly(0, 8, 0, 0)));
             return d;
         },
         jbig2::kErrRegion},
    };
}

class Jbig2HostileTest : public ::testing::TestWithParam<HostileCase> {};

const uint64_t kSmallBudget = 16u << 20;

TEST_P(Jbig2HostileTest, FailsCleanlyWithinTheBudget)
{
    // The stream is built here, when the test runs, and not when the table is set up.
    Bytes d = GetParam().make();
    OurResult r = OurDecode(d, nullptr, 1, kSmallBudget);
    EXPECT_EQ(r.error, GetParam().error);
}

// Each stream becomes a test of its own, with a name ending in, for example, /mmr_garbage.
INSTANTIATE_TEST_SUITE_P(Streams, Jbig2HostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(Jbig2DecoderTest, TruncationAtEveryByteEndsCleanly)
{
    Picture p = TextLikePicture(60, 30, 5);
    Bytes d = Segment(OnPage(0, 48), PageInformation(60, 0xFFFFFFFF, 0, 0x8000 | 16));
    Append(&d, Segment(OnPage(1, 38), GenericRegionData(p, 0, 0, 0, Template(0))));
    // Operator 2 is XOR: drawing the same picture a second time turns the page blank again. The
    // refinement that follows takes the page as its reference and was encoded against a blank one,
    // so this order matters.
    Append(&d, Segment(OnPage(2, 39), MMRRegionData(p, 0, 0, 2, true)));
    RefinementOptions o;
    Append(&d, Segment(OnPage(3, 42), RefinementRegionData(p, Picture(60, 30), 0, 0, 0, o)));
    Append(&d, Segment(OnPage(4, 50), Bytes(4, 0)));
    // The complete stream has to decode first; otherwise errors in the cuts would say nothing
    // about truncation.
    ASSERT_EQ(OurDecode(d).error, 0);
    for (size_t n = 0; n < d.size(); ++n) {
        Bytes cut(d.begin(), d.begin() + (long)n);
        OurResult r = OurDecode(cut, nullptr, 1, kSmallBudget);
        // 0 belongs here because a cut between two segments leaves a shorter but complete stream;
        // n = 0 is the plainest case.
        const int allowed[] = {0, jbig2::kErrEndOfData, jbig2::kErrRegion, jbig2::kErrMissingSegment, jbig2::kErrNoMemory};
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), r.error), std::end(allowed))
            << "cut at " << n << ": " << r.error;
    }
}

TEST(Jbig2DecoderTest, BudgetCoversTheWholeDecode)
{
    Picture p = RandomPicture(400, 300, 100, 6);
    Bytes d = PageWithRegion(p);
    // A 400x300 bitmap takes 50 * 300 = 15,000 bytes, so page and region together would fit in 64
    // KiB. The failure shows that the decoder's other storage is charged to the budget as well.
    EXPECT_EQ(OurDecode(d, nullptr, 1, 64u << 10).error, jbig2::kErrNoMemory);
    EXPECT_EQ(OurDecode(d, nullptr, 1, 4u << 20).error, 0);
}

}  // namespace

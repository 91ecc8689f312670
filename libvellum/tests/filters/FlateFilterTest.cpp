/*
 * Exercises CPdfFlateFilter directly: damaged streams, a wrong check value, the output limit and
 * the predictor parameters. Input comes from the committed vectors or from zlib's deflate, is
 * usually driven through RunFilter, and the result is compared with known bytes or zlib's own
 * inflate. A filter is configured in a fixed order: the output limit if one is set, then Init,
 * then data. Filters are reference-managed and end with Release().
 */
#include "AnyObjectReader.h"
#include "FilterHarness.h"
#include "TestPdfBuilder.h"

#include "filters/PdfFlateFilter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace {

// zlib's own inflate of a stream prefix that ends at a flush point.
Bytes Inflate(const Bytes& data)
{
    // Z_OK is expected, not Z_STREAM_END, since the prefix stops before the final block. The
    // output buffer is 1 MiB, so the prefix must decode to less than that; it is then cut to the
    // size zlib reports.
    z_stream zs = {};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    Bytes out(1 << 20);
    zs.next_in = const_cast<unsigned char*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// Supplies a filter that is not yet initialised, so a test can set an output limit before calling
// Init. Tests that need several filters create and release their own beside it.
class FlateFilterTest : public ::testing::Test {
protected:
    void TearDown() override { m_filter->Release(); }

    int Init(const PdfPredictorParams* params) { return m_filter->Init(params); }

    CPdfFlateFilter* m_filter = new CPdfFlateFilter;
};

TEST_F(FlateFilterTest, DamageWithoutAFullFlushPointAfterItFails)
{
    Bytes data = ReadFile(VectorPath("flate_plain.in"));
    // Bytes 0 and 1 are the zlib header, so byte 2 starts the first block. Its bit 0 marks the
    // final block and bits 1 and 2 hold the type; setting both gives type 3, which deflate
    // reserves.
    data[2] |= 0x06;  // an invalid block type in the first block
    ASSERT_EQ(Init(nullptr), PDF_OK);
    EXPECT_EQ(RunFilter(m_filter, data, 1000).status, PDF_ERR_FORMAT);
}

TEST_F(FlateFilterTest, DamageAfterTheLastFullFlushPointFails)
{
    // Undamaged, then the block after the last flush point broken: no point to resume at.
    Bytes data = ReadFile(VectorPath("flate_flushed.in"));
    // A flush ends with an empty stored block, whose length 0 and its complement are the bytes 00
    // 00 FF FF. The next block starts on the byte right after them, which is why last[4] holds its
    // type bits.
    const unsigned char marker[] = {0, 0, 0xFF, 0xFF};
    auto last = std::find_end(data.begin(), data.end(), marker, marker + 4);
    ASSERT_NE(last, data.end());
    last[4] |= 0x06;
    ASSERT_EQ(Init(nullptr), PDF_OK);
    FilterResult result = RunFilter(m_filter, data, 7);
    EXPECT_EQ(result.status, PDF_ERR_FORMAT);
    // Everything before the damage has been handed out: compare with zlib on the intact part.
    Bytes intact(data.begin(), last + 4);
    // The intact part ends just after the marker and so leaves out the broken byte. The filter has
    // to deliver exactly what zlib gets from that part, although its status is an error.
    EXPECT_TRUE(result.output == Inflate(intact)) << result.output.size();
}

// Complete deflate data whose check value is wrong give their data, in chunks of any size.
TEST_F(FlateFilterTest, AWrongCheckValueAfterCompleteDataIsTheStreamEnd)
{
    Bytes data = ReadFile(VectorPath("flate_plain.in"));
    const Bytes intact = ReadFile(VectorPath("flate_plain.out"));
    ASSERT_GT(data.size(), 4u);
    // The last four bytes of a zlib stream are its Adler-32 checksum. XOR with a non-zero mask
    // changes each of them, so the checksum is certain to be wrong.
    for (size_t i = data.size() - 4; i < data.size(); ++i)
        data[i] ^= 0x5A;
    // Sizes 1 and 7 let the check value arrive in pieces after the data. With data.size()
    // everything comes in one call not marked as last, followed by an empty last call, unlike
    // chunk size 0.
    for (size_t chunk : {size_t(1), size_t(7), data.size()}) {
        SCOPED_TRACE(chunk);
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        ASSERT_EQ(filter->Init(nullptr), PDF_OK);
        FilterResult result = RunFilter(filter, data, chunk);
        EXPECT_EQ(result.status, PDF_OK);
        EXPECT_TRUE(result.output == intact) << result.output.size();
        filter->Release();
    }
    // And a stream written so loads with that data.
    std::string stream(data.begin(), data.end());
    // The same bytes as the third object of a document, to show that the wrong check value is also
    // accepted on the way through LoadObject.
    STestDocument doc = OpenPdfBytes(BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                               "<< /Length " + std::to_string(stream.size()) +
                                                   " /Filter /FlateDecode >>\nstream\n" + stream + "\nendstream"}));
    ASSERT_EQ(doc.status, PDF_OK);
    CAnyObjectReader object(doc.document.get(), CAnyObjectReader::kKeep);
    ASSERT_EQ(doc.document->LoadObject(3, 0, &object), PDF_OK);
    EXPECT_TRUE(object.Data() == std::string(intact.begin(), intact.end()));
}

TEST_F(FlateFilterTest, EmptyInputGivesEmptyOutput)
{
    // Chunk size 0 with no input makes a single PutData call of zero bytes marked as last; that
    // must not count as a truncated stream.
    ASSERT_EQ(Init(nullptr), PDF_OK);
    FilterResult result = RunFilter(m_filter, Bytes(), 0);
    EXPECT_EQ(result.status, PDF_OK);
    EXPECT_TRUE(result.output.empty());
}

TEST_F(FlateFilterTest, WithoutPredictorEachChunkIsHandedOutInOnePiece)
{
    Bytes text(100000);
    // The shift i / 5000 grows from 0 to 19, so the text changes along its length and a misplaced
    // or repeated part would be noticed.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<unsigned char>("stream data "[i % 12] + i / 5000);
    Bytes data = Deflate(text);
    ASSERT_EQ(Init(nullptr), PDF_OK);
    ASSERT_EQ(m_filter->PutData(data.data(), data.size(), true), PDF_OK);
    const unsigned char* out = nullptr;
    size_t length = 0;
    // Calls GetOutput directly because Drain would join several pieces and hide them. The first
    // call must return all 100000 bytes; the second returns PDF_OK with length 0, the signal on
    // which Drain stops.
    ASSERT_EQ(m_filter->GetOutput(&out, &length), PDF_OK);
    EXPECT_TRUE(Bytes(out, out + length) == text);
    EXPECT_EQ(m_filter->GetOutput(&out, &length), PDF_OK);
    EXPECT_EQ(length, 0u);
}

TEST_F(FlateFilterTest, BombStopsAtTheOutputLimitWithoutHandingOutMore)
{
    Bytes bomb = Deflate(Bytes(16 << 20, 0));
    // Makes sure the input really is a bomb: 16 MiB packed into less than 40000 bytes.
    ASSERT_LT(bomb.size(), 40000u);
    m_filter->SetOutputLimit(1 << 20);
    ASSERT_EQ(Init(nullptr), PDF_OK);
    // Deflate reaches about 1000:1 on zeros, so one 4096-byte chunk can expand to around 4 MiB.
    // The 1 MiB limit therefore has to take effect inside a PutData call, not just between calls.
    FilterResult result = RunFilter(m_filter, bomb, 4096);
    EXPECT_EQ(result.status, PDF_ERR_NO_MEMORY);
    EXPECT_LE(result.output.size(), size_t(1) << 20);
}

TEST(FlateFilterLimitTest, OutputOfExactlyTheLimitIsAcceptedAndOneByteLessIsNot)
{
    Bytes text(70000, 'x');
    Bytes data = Deflate(text);
    // Limits of 70000 and 69999 for 70000 bytes of output. The input comes 7 bytes at a time, so
    // the limit must count the total over all calls.
    for (size_t limit : {text.size(), text.size() - 1}) {
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        filter->SetOutputLimit(limit);
        ASSERT_EQ(filter->Init(nullptr), PDF_OK);
        FilterResult result = RunFilter(filter, data, 7);
        EXPECT_EQ(result.status, limit == text.size() ? PDF_OK : PDF_ERR_NO_MEMORY) << limit;
        filter->Release();
    }
}

// One refused parameter set; the label becomes the test's name.
struct BadParams {
    const char* what;
    PdfPredictorParams params;
};

class FlateBadParamsTest : public ::testing::TestWithParam<BadParams> {};

TEST_P(FlateBadParamsTest, InitRefusesThem)
{
    CPdfFlateFilter* filter = new CPdfFlateFilter;
    // The refusal must come from Init itself, before data is pushed. The filter still has to be
    // released after a failed Init.
    EXPECT_EQ(filter->Init(&GetParam().params), PDF_ERR_INVALID);
    filter->Release();
}

// EarlyChange keeps the default of PdfPredictorParams.
PdfPredictorParams Params(int predictor, int colors, int bpc, int columns)
{
    PdfPredictorParams p;
    p.Predictor = predictor;
    p.Colors = colors;
    p.BitsPerComponent = bpc;
    p.Columns = columns;
    return p;
}

// The last two rows test the row size in bits. 65536 * 16 * 65536 is 2^36, far beyond a 32-bit
// int. 0x7FFFFFF8 / 8 + 1 is 268435456 columns, which at 8 bits gives 2^31, one more than the
// largest int.
INSTANTIATE_TEST_SUITE_P(
    Table, FlateBadParamsTest,
    ::testing::Values(BadParams{"colors0", Params(12, 0, 8, 4)}, BadParams{"colorsNegative", Params(2, -3, 8, 4)},
                      BadParams{"bpc3", Params(12, 1, 3, 4)}, BadParams{"bpc32", Params(2, 1, 32, 4)},
                      BadParams{"columns0", Params(12, 1, 8, 0)},
                      BadParams{"rowSizeOverflows", Params(15, 65536, 16, 65536)},
                      BadParams{"rowBitsJustOver", Params(2, 1, 8, 0x7FFFFFF8 / 8 + 1)}),
    [](const ::testing::TestParamInfo<BadParams>& info) { return info.param.what; });

TEST(FlateParamsTest, PredictorOneIgnoresTheOtherEntries)
{
    CPdfFlateFilter* filter = new CPdfFlateFilter;
    // Colors 0 and 3 bits per component are refused with predictors 2 and 12, as the table above
    // shows; predictor 1 means no prediction, so they don't matter.
    PdfPredictorParams p = Params(1, 0, 3, -5);
    EXPECT_EQ(filter->Init(&p), PDF_OK);
    filter->Release();
}

TEST(FlateParamsTest, UnknownPredictorFailsAtTheFirstOutput)
{
    // Values next to the ones PDF defines (1, 2 and 10 to 15). Init accepts them, and the error
    // appears once there is decoded data to predict.
    for (int predictor : {0, -1, 3, 9, 16}) {
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        PdfPredictorParams p = Params(predictor, 1, 8, 1);
        ASSERT_EQ(filter->Init(&p), PDF_OK) << predictor;
        Bytes data = Deflate(ToBytes("abc"));
        EXPECT_EQ(RunFilter(filter, data, 0).status, PDF_ERR_INVALID) << predictor;
        filter->Release();
    }
}

TEST(FlatePredictorTest, TrailingPartialRowIsNeverHandedOut)
{
    // Rows of 3 bytes: two whole rows and two bytes more.
    Bytes tiff = ToBytes("\x01\x02\x03\x04\x05\x06\x07\x08");
    // Three rows of a type byte plus data, the last with one byte instead of three. The length 10
    // is passed because the literal contains zero bytes, and it is split so that letters such as
    // "abc" aren't read as part of the hex escape.
    Bytes png = ToBytes(std::string("\x00" "abc" "\x00" "def" "\x00" "g", 10));
    for (int predictor : {2, 12}) {
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        PdfPredictorParams p = Params(predictor, 1, 8, 3);
        ASSERT_EQ(filter->Init(&p), PDF_OK);
        FilterResult result = RunFilter(filter, Deflate(predictor == 2 ? tiff : png), 1);
        // The incomplete row is dropped without an error: of 8 TIFF bytes the first 6 come out,
        // and the 10 PNG bytes give two rows of 3 without their type bytes.
        EXPECT_EQ(result.status, PDF_OK);
        EXPECT_EQ(result.output.size(), 6u) << predictor;
        filter->Release();
    }
}

TEST(FlatePredictorTest, PngRowTypeAboveFourFails)
{
    // 5 is the first undefined type; 127 and 128 lie on either side of the sign bit, so a type
    // byte treated as signed would be noticed.
    for (unsigned char type : {5, 127, 128, 255}) {
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        PdfPredictorParams p = Params(10, 1, 8, 2);
        ASSERT_EQ(filter->Init(&p), PDF_OK);
        // Two rows of a type byte and 2 data bytes. The first has type 0 and passes through as 1,
        // 2; the second carries the bad type.
        Bytes rows = {0, 1, 2, type, 3, 4};
        FilterResult result = RunFilter(filter, Deflate(rows), 0);
        EXPECT_EQ(result.status, PDF_ERR_INVALID) << int(type);
        // The good row ahead of the bad one is still delivered, since RunFilter drains the filter
        // even when a call has failed.
        EXPECT_TRUE(result.output == Bytes({1, 2})) << int(type);
        filter->Release();
    }
}

}  // namespace

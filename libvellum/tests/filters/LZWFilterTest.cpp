/*
 * Runs the LZW filter over short hand-made code streams and stored vector files. Codes are packed
 * into bytes by one helper, and a second one sets up a filter with an output limit and an
 * early-change value, runs it and hands back status and output. The cases cover the end of data,
 * the moment the code width grows, corrupt codes, the output limit and refused parameters.
 */
#include "FilterHarness.h"

#include "filters/PdfLZWFilter.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

namespace {

// Nine-bit codes, most significant bit first: enough for the first 253 codes of a stream.
Bytes NineBitCodes(std::initializer_list<unsigned> codes)
{
    // The code 257 alone is 1 0000 0001 and becomes 0x80 0x80: eight bits, then the last one
    // padded with zeros on the right. Old bits shifted out at the top of acc have already been
    // written.
    Bytes out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned code : codes) {
        acc = (acc << 9) | code;
        bits += 9;
        while (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> bits));
        }
    }
    if (bits > 0)
        out.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    return out;
}

FilterResult Decode(const Bytes& input, size_t chunk, size_t limit = CPdfFilter::kDefaultOutputLimit,
                    int earlyChange = 1)
{
    CPdfLZWFilter* filter = new CPdfLZWFilter;
    filter->SetOutputLimit(limit);
    PdfPredictorParams params;
    params.EarlyChange = earlyChange;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(filter->Init(&params), PDF_OK);
    FilterResult result = RunFilter(filter, input, chunk);
    filter->Release();
    return result;
}

TEST(LZWFilterTest, NoInputOrEndOfDataFirstOrAfterClearWritesNothing)
{
    for (const Bytes& input :
         {Bytes(), NineBitCodes({257}), NineBitCodes({256, 257}), NineBitCodes({256, 257, 65, 66})}) {
        FilterResult result = Decode(input, 1);
        EXPECT_EQ(result.status, PDF_OK);
        EXPECT_TRUE(result.output.empty());
    }
}

TEST(LZWFilterTest, DataAfterEndOfDataIsIgnored)
{
    // After the Clear, 'P' and 'D' make entry 258 = "PD", so code 258 writes the pair a second
    // time.
    Bytes input = NineBitCodes({256, 'P', 'D', 258, 257});
    input.insert(input.end(), {0xFF, 0x00, 0x12});
    FilterResult result = Decode(input, 0);
    EXPECT_EQ(result.status, PDF_OK);
    EXPECT_EQ(std::string(result.output.begin(), result.output.end()), "PDPD");
}

TEST(LZWFilterTest, EarlyChangeOtherThanOneMeansLate)
{
    Bytes input = ReadFile(VectorPath("lzw_gs_early0.in"));
    EXPECT_TRUE(Decode(input, 1000, CPdfFilter::kDefaultOutputLimit, 2).output ==
                ReadFile(VectorPath("lzw_gs_early0.out")));
}

TEST(LZWFilterTest, EndlessStringFailsAndSaysSoInTheTraceLog)
{
    // After a Clear, code 258 as the first code makes the entry 258 its own prefix.
    android_host::LogCapture log;
    ::testing::internal::CaptureStdout();
    FilterResult result = Decode(NineBitCodes({256, 258, 'A', 258}), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.status, PDF_ERR_INVALID);
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.Texts("PdfTrace"), std::vector<std::string>({"Fatal error during code expansion.\n"}));
}

TEST(LZWFilterTest, BombStopsAtTheOutputLimit)
{
    Bytes bomb = ReadFile(VectorPath("lzw_bomb.in"));
    // Empty input decodes to PDF_OK, so a vector that could not be read should fail here and not
    // as a wrong status.
    ASSERT_FALSE(bomb.empty());
    FilterResult result = Decode(bomb, 4096, 1 << 20);
    EXPECT_EQ(result.status, PDF_ERR_NO_MEMORY);
    // Output written before the stop may remain, but never more than the limit of 1048576 bytes.
    EXPECT_LE(result.output.size(), size_t(1) << 20);
}

TEST(LZWFilterTest, InvalidPredictorParametersAreRefused)
{
    CPdfLZWFilter* filter = new CPdfLZWFilter;
    PdfPredictorParams params;
    params.Predictor = 12;
    // Predictor samples have 1, 2, 4, 8 or 16 bits. Init refuses the 5 before any data is seen,
    // and the filter still has to be released.
    params.BitsPerComponent = 5;
    EXPECT_EQ(filter->Init(&params), PDF_ERR_INVALID);
    filter->Release();
}

}  // namespace

// RunLength, ASCII85, ASCIIHex and Identity: one table of inputs, each pushed whole, in 7-byte
// and in 1-byte chunks with the same status and output.
#include "FilterHarness.h"

#include "filters/PdfASCII85Filter.h"
#include "filters/PdfASCIIHexFilter.h"
#include "filters/PdfIdentityFilter.h"
#include "filters/PdfRunLengthFilter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The factory stands here instead of a filter because a filter carries state from one call to the
// next, so each run needs a new one.
struct Case {
    const char* what;
    std::function<CPdfFilter*()> make;
    std::string input;
    int status;
    std::string output;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// Each call of a factory creates a filter that the test has to release.
const auto kRunLength = [] { return static_cast<CPdfFilter*>(new CPdfRunLengthFilter); };
const auto kASCII85 = [] { return static_cast<CPdfFilter*>(new CPdfASCII85Filter); };
const auto kASCIIHex = [] { return static_cast<CPdfFilter*>(new CPdfASCIIHexFilter); };
const auto kIdentity = [] { return static_cast<CPdfFilter*>(new CPdfIdentityFilter); };

// The explicit length keeps NUL bytes, where a plain conversion from a C string would stop at the
// first. Inputs are also split, as in "\x02" "abc", because a hex escape would otherwise swallow
// the letters a to f that follow it.
std::string S(const char* s, size_t n)
{
    return std::string(s, n);
}

class SimpleFilterTest : public ::testing::TestWithParam<Case> {};

// Output is compared for failing rows too: bytes decoded before the error must still arrive, and
// must not depend on how the input was cut.
TEST_P(SimpleFilterTest, SameResultInEveryChunkSize)
{
    const Case& c = GetParam();
    for (size_t chunk : {size_t(0), size_t(7), size_t(1)}) {
        CPdfFilter* filter = c.make();
        FilterResult result = RunFilter(filter, ToBytes(c.input), chunk);
        EXPECT_EQ(result.status, c.status) << "chunk " << chunk;
        EXPECT_EQ(std::string(result.output.begin(), result.output.end()), c.output) << "chunk " << chunk;
        filter->Release();
    }
}

// A run-length byte n up to 127 copies n + 1 bytes, 129 and above repeats the next byte 257 - n
// times, and 128 ends the data. So 02 copies abc, FE (254) repeats x three times and 00 copies y.
// In ASCII85 '>' is digit 62 - 33 = 29, and five of them make 29 * 52822061 = 0x5B4E0519. A
// missing end marker is accepted after a whole ASCII85 group but not after ASCIIHex digits. A lone
// hex digit 4 counts as 40.
INSTANTIATE_TEST_SUITE_P(
    Table, SimpleFilterTest,
    ::testing::Values(
        Case{"RunLengthEmpty", kRunLength, "", PDF_OK, ""},
        Case{"RunLengthLiteralAndRepeat", kRunLength, S("\x02" "abc" "\xfe" "x" "\x00" "y", 8), PDF_OK, "abcxxxy"},
        Case{"RunLengthLongestRuns", kRunLength, S("\x81" "r" "\x7f", 3) + std::string(128, 'l'), PDF_OK,
             std::string(128, 'r') + std::string(128, 'l')},
        Case{"RunLengthGarbageAfterEnd", kRunLength, S("\x01" "ab" "\x80" "\x05" "garbage", 12), PDF_OK, "ab"},
        Case{"RunLengthEndsAfterLengthByte", kRunLength, S("\x01" "ab" "\x05", 4), PDF_ERR_INVALID, "ab"},
        Case{"RunLengthEndsInsideLiteral", kRunLength, S("\x05" "abc", 4), PDF_ERR_INVALID, "abc"},

        Case{"ASCII85Empty", kASCII85, "", PDF_OK, ""},
        Case{"ASCII85TwoDigitsMakeOneByte", kASCII85, "!!~>", PDF_OK, S("\0", 1)},
        Case{"ASCII85LoneDigitAtEnd", kASCII85, "87cURD]i,\"Ebo80!~>", PDF_ERR_INVALID, "Hello World!"},
        Case{"ASCII85PartialGroupWithoutEnd", kASCII85, "87cURD]", PDF_ERR_INVALID, "Hell"},
        Case{"ASCII85ZInsideGroup", kASCII85, "!!z!!", PDF_ERR_INVALID, ""},
        Case{"ASCII85ZAfterTilde", kASCII85, "~z", PDF_ERR_INVALID, ""},
        Case{"ASCII85DigitAfterTilde", kASCII85, "~!>", PDF_ERR_INVALID, ""},
        Case{"ASCII85TwoTildes", kASCII85, "~~>", PDF_ERR_INVALID, ""},
        Case{"ASCII85ByteOutsideAlphabet", kASCII85, "!!v", PDF_ERR_INVALID, ""},
        Case{"ASCII85VerticalTabIsAnError", kASCII85, "\x0b", PDF_ERR_INVALID, ""},
        Case{"ASCII85SkipsDelAndBackspace", kASCII85, "\x7f\x08z\r\n\t\f \x7f~\x08>", PDF_OK, S("\0\0\0\0", 4)},
        Case{"ASCII85GreaterWithoutTildeIsADigit", kASCII85, ">>>>>", PDF_OK, "\x5b\x4e\x05\x19"},
        Case{"ASCII85IgnoresDataAfterEnd", kASCII85, "z~>garbage{", PDF_OK, S("\0\0\0\0", 4)},

        Case{"ASCIIHexEmpty", kASCIIHex, "", PDF_OK, ""},
        Case{"ASCIIHexLoneHighDigit", kASCIIHex, "4>", PDF_OK, "\x40"},
        Case{"ASCIIHexMixedCaseAndSpace", kASCIIHex, "48 65\n6C6c\r6F\t>", PDF_OK, "Hello"},
        Case{"ASCIIHexSkipsDelAndBackspace", kASCIIHex, "\x7f" "4\x08" "1>", PDF_OK, "A"},
        Case{"ASCIIHexIgnoresDataAfterEnd", kASCIIHex, "41>zz", PDF_OK, "A"},
        Case{"ASCIIHexWithoutEnd", kASCIIHex, "4142", PDF_ERR_INVALID, "AB"},
        Case{"ASCIIHexBadDigit", kASCIIHex, "4G>", PDF_ERR_INVALID, ""},
        Case{"ASCIIHexVerticalTabIsAnError", kASCIIHex, "41\x0b", PDF_ERR_INVALID, "A"},

        Case{"IdentityEmpty", kIdentity, "", PDF_OK, ""},
        Case{"IdentityPassesEverything", kIdentity, S("any\0bytes\xff~>", 13), PDF_OK, S("any\0bytes\xff~>", 13)}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.what; });

TEST(SimpleFilterEndTest, ASCIIFiltersReportTheirEndMarker)
{
    CPdfFilter* filters[] = {new CPdfASCII85Filter, new CPdfASCIIHexFilter};
    // Both inputs are two bytes long, which the fixed length below relies on. Neither ends the
    // data yet: a tilde alone is half a marker, and 41 is just a complete byte.
    const char* inputs[] = {"z~", "41"};
    for (int i = 0; i < 2; ++i) {
        CPdfFilter* f = filters[i];
        ASSERT_EQ(f->PutData(reinterpret_cast<const unsigned char*>(inputs[i]), 2, false), PDF_OK);
        EXPECT_FALSE(f->IsEndOfData());
        // The closing character comes in a call of its own, so the ASCII85 filter has to remember
        // the tilde between calls.
        ASSERT_EQ(f->PutData(reinterpret_cast<const unsigned char*>(">"), 1, false), PDF_OK);
        EXPECT_TRUE(f->IsEndOfData());
        f->Release();
    }
}

TEST(SimpleFilterLimitTest, EveryFilterStopsAtTheOutputLimit)
{
    // Each input decodes to 64 bytes, one more than the limit allows.
    struct {
        std::function<CPdfFilter*()> make;
        std::string input;
    } cases[] = {
        {kRunLength, S("\xc1" "x", 2)},
        {kASCII85, std::string(16, 'z')},
        {kASCIIHex, std::string(128, 'a') + ">"},
        {kIdentity, std::string(64, 'i')},
    };
    // The 64 bytes come from C1 (193), which repeats x 257 - 193 = 64 times, from 16 z of four
    // zero bytes each, from 128 hex digits at two per byte, and from 64 bytes passed through.
    for (const auto& c : cases) {
        // A limit equal to the output size must still succeed; one byte less must fail.
        for (size_t limit : {size_t(64), size_t(63)}) {
            CPdfFilter* filter = c.make();
            filter->SetOutputLimit(limit);
            FilterResult result = RunFilter(filter, ToBytes(c.input), 0);
            EXPECT_EQ(result.status, limit == 64 ? PDF_OK : PDF_ERR_NO_MEMORY) << c.input;
            // Even a failing filter may not hand on more than the limit.
            EXPECT_LE(result.output.size(), limit);
            filter->Release();
        }
    }
}

}  // namespace

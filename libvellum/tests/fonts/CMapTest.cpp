/*
 * Checks how character maps turn bytes into codes, and codes into CIDs or Unicode text, by filling
 * CPdfGenericCMap objects directly through their Add calls. Results are read back in two ways:
 * ReadOne goes from bytes through the codespace ranges to a value, while Lookup takes a code that
 * is already numeric. The two report a code without a mapping differently: ReadCode consumes the
 * bytes and gives 0, while Lookup returns false. Overlapping ranges are also compared with a
 * simple per-code model filled in the same order.
 */
#include "CMapTestSupport.h"

#include "fonts/PdfCMap.h"
#include "fonts/PdfCMapParser.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Codes are read high byte first, so 01 02 gives 0x0102 and the third byte stays unread. A lone
// byte is too short for a code and reads as null, which ReadOne reports as -1.
TEST(IdentityCMapTest, ReadsTwoByteCodes)
{
    CPdfCMapIdentityH h;
    CPdfCMapIdentityV v;
    SReadResult r = ReadOne(h, HexBytes("010203"));
    EXPECT_EQ(r.value, 0x0102);
    EXPECT_EQ(r.nBytes, 2u);
    EXPECT_EQ(ReadOne(h, HexBytes("01")).value, -1);
    EXPECT_EQ(ReadOne(v, HexBytes("FFFE")).value, 0xFFFE);
    EXPECT_EQ(h.GetWMode(), 0);
    EXPECT_EQ(v.GetWMode(), 1);
}

// When expected is -1 the test looks only at the null return, so nBytes is not compared in those
// rows.
struct SUtf16Case {
    const char* hex;
    long long expected;  // -1: null
    unsigned nBytes;
};

class Utf16Cases : public ::testing::TestWithParam<SUtf16Case> {};

TEST_P(Utf16Cases, ReadsOneCodePoint)
{
    std::string bytes = HexBytes(GetParam().hex);
    // The pointer refers into bytes, so the string must stay a named local until next - p has been
    // computed.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned int cp = 0;
    const unsigned char* next = PdfReadUtf16BECodePoint(p, static_cast<unsigned>(bytes.size()), &cp);
    if (GetParam().expected < 0) {
        EXPECT_EQ(next, nullptr);
    } else {
        // Must be fatal: the subtraction below has no meaning when next is null.
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(cp, GetParam().expected);
        EXPECT_EQ(static_cast<unsigned>(next - p), GetParam().nBytes);
    }
}

// D83D DE00 combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and DBFF DFFF reaches the top
// value 0x10FFFF. A low surrogate first, a high surrogate at the end or before a plain unit, and a
// single byte all give null. In 00410042 only the first unit is taken.
INSTANTIATE_TEST_SUITE_P(EdgeValues, Utf16Cases,
                         ::testing::Values(SUtf16Case{"D83DDE00", 0x1F600, 4}, SUtf16Case{"DE00", -1, 0},
                                           SUtf16Case{"D83D", -1, 0}, SUtf16Case{"D83D0041", -1, 0},
                                           SUtf16Case{"00", -1, 0}, SUtf16Case{"0041", 0x41, 2},
                                           SUtf16Case{"00410042", 0x41, 2}, SUtf16Case{"DBFFDFFF", 0x10FFFF, 4}));

// Codespace <00>-<80> (1 byte) and <8140>-<9FFC> (2 bytes), a notdef range over 9F00-9FFF.
class CodespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmap.AddCodespaceRange(0x00, 0x80, 1), 0);
        ASSERT_EQ(cmap.AddCodespaceRange(0x8140, 0x9FFC, 2), 0);
        ASSERT_EQ(cmap.AddCidRange(0x41, 0x41, 34), 0);
        // Reaches past the two-byte codespace, which ends at 9FFC, so 9FFD can show that a code
        // outside the codespace still gets its notdef value.
        ASSERT_EQ(cmap.AddNotdefRange(0x9F00, 0x9FFF, 7), 0);
    }
    CPdfGenericCMap cmap{false};
};

TEST_F(CodespaceTest, CodesTakeTheBytesOfTheirRange)
{
    // 4142 stops after one byte because 41 lies in the one-byte range. 81 and 9F begin a two-byte
    // code but end early, so nothing is read. 9FFD has a fitting first byte and a second byte
    // above FC, yet still takes two bytes. A0 fits no range and takes one byte with value 0. 9FFC
    // and 9FFD both give 7, since a notdef range maps all its codes to one value instead of
    // counting up.
    struct {
        const char* hex;
        long long value;
        unsigned nBytes;
    } cases[] = {
        {"41", 34, 1},     {"4142", 34, 1},   {"8140", 0, 2},  {"81", -1, 0},   {"9FFC", 7, 2},
        {"9FFD", 7, 2},    {"9F", -1, 0},     {"A041", 0, 1},  {"", -1, 0},     {"8F41", 0, 2},
    };
    for (const auto& c : cases) {
        SReadResult r = ReadOne(cmap, HexBytes(c.hex));
        EXPECT_EQ(r.value, c.value) << c.hex;
        EXPECT_EQ(r.nBytes, c.nBytes) << c.hex;
    }
}

// The refused ranges have a bound too large for two bytes, a length of 0, a length of 5, and a low
// bound above the high one. The full four-byte range is accepted, so FFFFFFFF is consumed whole
// and gives 0 for want of a mapping.
TEST(GenericCMapTest, CodespaceRangeLimits)
{
    CPdfGenericCMap cmap(false);
    EXPECT_EQ(cmap.AddCodespaceRange(0, 0xFFFFFFFF, 4), 0);
    EXPECT_EQ(cmap.AddCodespaceRange(0, 0x10000, 2), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(cmap.AddCodespaceRange(0, 0, 0), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(cmap.AddCodespaceRange(0, 0xFF, 5), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(cmap.AddCodespaceRange(5, 4, 1), PDF_ERR_WRONG_TYPE);
    SReadResult r = ReadOne(cmap, HexBytes("FFFFFFFF"));
    EXPECT_EQ(r.nBytes, 4u);
    EXPECT_EQ(r.value, 0);
}

// Values of codes 0-63 after inserting the ranges in order, by a plain model: later wins.
std::map<uint32_t, uint32_t> Paint(const std::vector<std::array<uint32_t, 3>>& ranges)
{
    // Each range's last code must be below 0xFFFFFFFF: with that bound, c would wrap to 0 and the
    // inner loop would not end.
    std::map<uint32_t, uint32_t> model;
    for (const auto& r : ranges)
        for (uint32_t c = r[0]; c <= r[1]; ++c)
            model[c] = r[2] + (c - r[0]);
    return model;
}

TEST(GenericCMapTest, LaterRangesReplaceWhatTheyOverlap)
{
    // A later range cuts a hole in an earlier one, and the remaining tail keeps its original
    // offset: with 10-20 at 100 and 11-19 at 500 on top, code 20 still gives 100 + 10 = 110. The
    // last row ends at 0xFFFFFFFF, where computing last + 1 in 32 bits would wrap to 0.
    struct {
        std::vector<std::array<uint32_t, 3>> ranges;
        std::vector<std::pair<uint32_t, long long>> expect;  // -1: no mapping
    } cases[] = {
        {{{0x41, 0x45, 0x61}, {0x43, 0x43, 0x58}}, {{0x42, 0x62}, {0x43, 0x58}, {0x44, 0x64}, {0x45, 0x65}}},
        // A range that swallows a different range replaces it.
        {{{0x41, 0x45, 0x61}, {0x41, 0x46, 0x71}}, {{0x41, 0x71}, {0x45, 0x75}, {0x46, 0x76}}},
        {{{0x41, 0x45, 0x61}, {0x41, 0x45, 0x30}}, {{0x41, 0x30}, {0x45, 0x34}}},
        {{{10, 20, 100}, {11, 19, 500}}, {{10, 100}, {11, 500}, {15, 504}, {19, 508}, {20, 110}, {21, -1}}},
        {{{10, 12, 1}, {20, 22, 2}, {5, 30, 9}}, {{4, -1}, {5, 9}, {11, 15}, {21, 25}, {30, 34}}},
        {{{0, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 7}}, {{0xFFFFFFFE, 0xFFFFFFFE}, {0xFFFFFFFF, 7}}},
    };
    for (const auto& c : cases) {
        CPdfGenericCMap cmap(false);
        for (const auto& r : c.ranges)
            ASSERT_EQ(cmap.AddCidRange(r[0], r[1], r[2]), 0);
        for (const auto& e : c.expect) {
            unsigned int value = 0;
            bool bFound = cmap.Lookup(e.first, &value);
            EXPECT_EQ(bFound ? static_cast<long long>(value) : -1, e.second) << "code " << e.first;
        }
    }
}

TEST(GenericCMapTest, RandomOverlappingRangesMatchAPaintedModel)
{
    // The fixed seed makes each run produce the same ranges, so a failing round and code can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        CPdfGenericCMap cmap(false);
        std::vector<std::array<uint32_t, 3>> ranges;
        int nRanges = 1 + static_cast<int>(random() % 6000);
        for (int i = 0; i < nRanges; ++i) {
            // Every seventh range spans up to 400 codes and the others up to 8, which mixes
            // swallowing with small cuts. The highest possible code is 4999 + 399 = 5398, so the
            // scan to 5500 below also covers codes that have no mapping.
            uint32_t a = random() % 5000, b = a + random() % (i % 7 == 0 ? 400 : 8);
            uint32_t v = random() % 100000;
            ranges.push_back({a, b, v});
            ASSERT_EQ(cmap.AddCidRange(a, b, v), 0);
            if (i % 1500 == 0) {
                unsigned int ignored;
                cmap.Lookup(a, &ignored);  // reads between additions merge early
            }
        }
        std::map<uint32_t, uint32_t> model = Paint(ranges);
        for (uint32_t c = 0; c < 5500; ++c) {
            unsigned int value = 0;
            bool bFound = cmap.Lookup(c, &value);
            auto it = model.find(c);
            ASSERT_EQ(bFound, it != model.end()) << "round " << round << " code " << c;
            if (bFound) {
                ASSERT_EQ(value, it->second) << "round " << round << " code " << c;
            }
        }
        unsigned nCount = 0;
        // Ranges must come out sorted and disjoint, including at their end points, whatever order
        // they were added in.
        const CPdfGenericCMap::SRange* pRanges = cmap.GetRanges(false, &nCount);
        for (unsigned i = 1; i < nCount; ++i)
            ASSERT_LT(pRanges[i - 1].last, pRanges[i].first);
    }
}

TEST(GenericCMapTest, MappingKindMustFitTheMap)
{
    CPdfGenericCMap encoding(false), unicode(true);
    // Valid UTF-16 for one character, so the two refusals of it below come from the kind of map
    // and not from the data.
    const unsigned char a[] = {0x00, 0x41};
    EXPECT_EQ(encoding.AddBfChar(1, a, 2), PDF_ERR_INVALID);
    EXPECT_EQ(encoding.AddBfRange(1, 2, a, 2), PDF_ERR_INVALID);
    EXPECT_EQ(unicode.AddCidRange(1, 2, 3), PDF_ERR_INVALID);
    EXPECT_EQ(unicode.AddNotdefRange(1, 2, 3), PDF_ERR_INVALID);
    EXPECT_EQ(encoding.AddCidRange(2, 1, 3), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(encoding.AddNotdefRange(2, 1, 3), PDF_ERR_WRONG_TYPE);
}

TEST(GenericCMapTest, BfDestinations)
{
    CPdfGenericCMap cmap(true);
    auto bytes = [](const char* hex) { return HexBytes(hex); };
    // The length is passed explicitly, so zero bytes within the destination count as data.
    auto add = [&](uint32_t first, uint32_t last, const std::string& dest) {
        return cmap.AddBfRange(first, last, reinterpret_cast<const unsigned char*>(dest.data()),
                               static_cast<unsigned>(dest.size()));
    };
    ASSERT_EQ(cmap.AddCodespaceRange(0, 0xFFFF, 2), 0);
    EXPECT_EQ(add(0x01, 0x01, bytes("D83DDE00")), 0);
    EXPECT_EQ(add(0x02, 0x02, bytes("DE00")), PDF_ERR_INVALID);
    EXPECT_EQ(add(0x03, 0x03, bytes("004100")), PDF_ERR_INVALID);
    EXPECT_EQ(add(0x04, 0x04, bytes("")), PDF_ERR_INVALID);
    EXPECT_EQ(add(0x0B, 0x0B, bytes("00660066")), 0);
    // Successive codes raise only the last unit: 0x10 gives 66 66, 0x11 gives 66 67 and 0x12 gives
    // 66 68.
    EXPECT_EQ(add(0x10, 0x12, bytes("00660066")), 0);
    EXPECT_EQ(add(0x20, 0x10, bytes("0041")), 0);  // reversed: holds no code
    // The range is accepted though only its first code has a valid target; 0x31 would need
    // U+110000 and stays unmapped.
    EXPECT_EQ(add(0x30, 0x31, bytes("DBFFDFFF")), 0);
    EXPECT_EQ(add(0x40, 0x41, bytes("0066FFFF")), 0);
    // 514 bytes are 257 UTF-16 units and are refused, while the 512 bytes below are 256 units and
    // fit.
    std::string big(514, '\0');
    EXPECT_EQ(add(0x50, 0x50, big), PDF_ERR_INVALID);
    EXPECT_EQ(add(0x51, 0x51, std::string(512, 'A')), 0);

    // A destination of several characters reads as 0xFFFFFF with the characters in sequence. A
    // surrogate pair is one character, so 0001 gives its value directly and leaves sequence empty.
    struct {
        const char* code;
        long long value;
        std::vector<unsigned> sequence;
    } cases[] = {
        {"0001", 0x1F600, {}},
        {"0002", 0, {}},
        {"000B", 0xFFFFFF, {0x66, 0x66}},
        {"0010", 0xFFFFFF, {0x66, 0x66}},
        {"0011", 0xFFFFFF, {0x66, 0x67}},
        {"0012", 0xFFFFFF, {0x66, 0x68}},
        {"0015", 0, {}},
        {"0030", 0x10FFFF, {}},
        {"0031", 0, {}},  // past U+10FFFF: no mapping
        {"0040", 0xFFFFFF, {0x66, 0xFFFF}},
        {"0041", 0, {}},  // the last unit would step past U+FFFF
        {"0051", 0xFFFFFF, std::vector<unsigned>(256, 0x4141)},
    };
    for (const auto& c : cases) {
        SReadResult r = ReadOne(cmap, HexBytes(c.code));
        EXPECT_EQ(r.nBytes, 2u) << c.code;
        EXPECT_EQ(r.value, c.value) << c.code;
        EXPECT_EQ(r.sequence, c.sequence) << c.code;
    }
    unsigned int value = 0;
    EXPECT_FALSE(cmap.Lookup(0x20, &value));
    EXPECT_FALSE(cmap.Lookup(0x31, &value));
    CPdfCodePointList list;
    ASSERT_TRUE(cmap.Lookup(0x0B, &value, &list));
    EXPECT_EQ(value, 0xFFFFFFu);
    EXPECT_EQ(list.Size(), 2u);
}

TEST(GenericCMapTest, RangeCountIsBounded)
{
    CPdfGenericCMap cmap(false);
    int status = 0;
    uint32_t n = 0;
    // Using only even codes leaves a gap between ranges, so no two can join into one. The
    // increment also runs after the failing call: when the range numbered kMaxRanges is refused, n
    // ends at kMaxRanges + 1.
    for (; n <= CPdfGenericCMap::kMaxRanges && status == 0; ++n)
        status = cmap.AddCidRange(2 * n, 2 * n, n);
    EXPECT_EQ(status, PDF_ERR_OVERFLOW);
    EXPECT_EQ(n, CPdfGenericCMap::kMaxRanges + 1);
    unsigned int value = 0;
    // The last accepted range must still be readable after the overflow.
    ASSERT_TRUE(cmap.Lookup(2 * (CPdfGenericCMap::kMaxRanges - 1), &value));
    EXPECT_EQ(value, CPdfGenericCMap::kMaxRanges - 1);
    // Ranges that replace each other do not count twice.
    CPdfGenericCMap again(false);
    for (uint32_t i = 0; i < CPdfGenericCMap::kMaxRanges + 10; ++i)
        ASSERT_EQ(again.AddCidRange(5, 5, i), 0);
    ASSERT_TRUE(again.Lookup(5, &value));
    EXPECT_EQ(value, CPdfGenericCMap::kMaxRanges + 9);
}

// A plus B1 to B7 makes eight open names, and a ninth overflows. The refused second A takes no
// place, or B7 would already fail. One EndUse frees a place for C.
TEST(GenericCMapTest, UseChainRefusesCyclesAndDepth)
{
    CPdfGenericCMap cmap(false);
    ASSERT_EQ(cmap.BeginUse("A"), 0);
    EXPECT_EQ(cmap.BeginUse("A"), PDF_ERR_INVALID);
    for (int i = 1; i < 8; ++i)
        ASSERT_EQ(cmap.BeginUse(("B" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(cmap.BeginUse("C"), PDF_ERR_OVERFLOW);
    cmap.EndUse();
    EXPECT_EQ(cmap.BeginUse("C"), 0);
}

}  // namespace

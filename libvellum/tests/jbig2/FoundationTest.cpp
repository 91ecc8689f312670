// Shared references, growable arrays under a memory budget, the stream reader and the Huffman
// tables of the JBIG2 decoder.
#include "jbig2/Array.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/SharedRef.h"
#include "jbig2/StreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace jbig2;

namespace {

// Small inputs with results worked out by hand pin down the layer the rest of the decoder stands
// on. The tests cover reference counts, arrays that charge a byte budget and keep an error once
// set, a reader whose overruns yield filler values, and Huffman decoding on top of that reader.
// DecodeBits turns a code written as text into bytes, a reader and a decoder, while the table
// tests walk or build the lines directly. The tests share no state, so their order does not
// matter.
struct Counted {
    explicit Counted(int* live) : m_live(live) { ++*m_live; }
    virtual ~Counted() { --*m_live; }
    // Points at the test's own counter, which must outlive the object because the destructor
    // writes through it.
    int* m_live;
};
struct Derived : Counted {
    explicit Derived(int* live) : Counted(live) {}
    int value = 7;
};

TEST(Jbig2SharedRefTest, LastReferenceDestroysAndCastsShareTheCount)
{
    int live = 0;
    {
        CSharedRef<Counted> a(new Derived(&live));
        CSharedRef<Counted> b = a;
        EXPECT_EQ(a.UseCount(), 2);
        CSharedRef<Derived> d = b.StaticCast<Derived>();
        EXPECT_EQ(d->value, 7);
        EXPECT_EQ(a.UseCount(), 3);
        // Both base references go, one by Reset and one by assigning an empty reference, so the
        // count falls from 3 to 1 and only d keeps the object alive.
        a.Reset();
        b = CSharedRef<Counted>();
        EXPECT_EQ(live, 1);
        EXPECT_EQ(d.UseCount(), 1);
    }
    // Leaving the block dropped d, the last reference, which must run the destructor exactly once.
    EXPECT_EQ(live, 0);
    CSharedRef<Counted> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_FALSE(empty);
}

TEST(Jbig2ArrayTest, GrowsGeometricallyAndKeepsEntries)
{
    CIntArray a;
    std::vector<size_t> capacities;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(a.Append(i));
        // Only a changed capacity is recorded, so the vector's length counts the allocations and
        // not the appends.
        if (capacities.empty() || capacities.back() != a.Capacity())
            capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities.front(), 10u);
    // Each growth adds at least half: few reallocations for many appends.
    EXPECT_LE(capacities.size(), 14u);
    // Growing by exactly half gives 10, 15, 22, 33, 49, 73, 109, 163, 244, 366, 549, 823, 1234: 13
    // capacities for 1000 entries, within the 14 allowed above.
    for (size_t i = 1; i < capacities.size(); ++i)
        EXPECT_GE(capacities[i], capacities[i - 1] + capacities[i - 1] / 2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[(size_t)i], i);
    ASSERT_TRUE(a.Resize(5));
    EXPECT_EQ(a.Size(), 5u);
    // Slots 5 to 7 held 5, 6 and 7 before the shrink, so reading 3 there shows that growing fills
    // them even when the buffer is already large enough.
    ASSERT_TRUE(a.Resize(8, 3));
    EXPECT_EQ(a[7], 3);
    EXPECT_EQ(a[5], 3);
}

TEST(Jbig2ArrayTest, IndexPastTheSizeUsesTheSpareAndSetsMinusOne)
{
    CIntArray a(3, CBudgetRef());
    // Valid indexes are 0 to 2. The write lands in the spare entry, and the next bad access reads
    // 0, so the 99 does not leak into it.
    a[3] = 99;
    EXPECT_EQ(a.Error(), kErrIndex);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a.Size(), 3u);
}

TEST(Jbig2ArrayTest, FailedGrowthEmptiesTheArrayForGood)
{
    CBudgetRef budget = CBudgetRef::Make(200);
    CIntArray a(budget);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a.Append(i));
    // The first allocation holds 10 entries of 4 bytes, hence 40 bytes charged.
    EXPECT_EQ(budget->Used(), 40u);
    // 50 entries would need 200 bytes on top of the 40 held.
    EXPECT_FALSE(a.Resize(50));
    EXPECT_EQ(a.Error(), kErrNoMemory);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.Data(), nullptr);
    // The old buffer is given back too, so a failed array holds none of the shared budget.
    EXPECT_EQ(budget->Used(), 0u);
    // Sticky: a small append does not write through a null buffer.
    EXPECT_FALSE(a.Append(1));
    EXPECT_EQ(a.Size(), 0u);
    // With size 0 even index 0 is out of range, so this write must go to the spare and not through
    // the null data pointer.
    a[0] = 5;
    EXPECT_EQ(a.Size(), 0u);
}

TEST(Jbig2ArrayTest, AssignmentCopiesEntriesAndError)
{
    CIntArray a(4, CBudgetRef());
    a[2] = 8;
    a[9] = 1;  // sets -1
    CIntArray b;
    // The error travels with the entries; otherwise a copy of a damaged array would look intact.
    b = a;
    EXPECT_EQ(b.Size(), 4u);
    EXPECT_EQ(b[2], 8);
    EXPECT_EQ(b.Error(), kErrIndex);
}

TEST(Jbig2BitArrayTest, ResizeKeepsASpareByteAndReportsWholeBytes)
{
    CBitArray bits;
    ASSERT_TRUE(bits.Resize(80, 0));
    // 80 bits take 10 bytes and the spare makes 11, while GetData reports the 10 without it.
    EXPECT_EQ(bits.ByteSize(), 11u);
    uint64_t length = 0;
    bits.GetData(&length);
    EXPECT_EQ(length, 10u);
    // Byte 10 was the spare and keeps its 0x00; the fill value reaches only bytes new to the
    // array, from byte 11 on.
    ASSERT_TRUE(bits.Resize(100, 1));
    EXPECT_EQ(bits.Data()[11], 0xFF);
    EXPECT_EQ(bits.Data()[10], 0x00);
    // 0x01 reversed is 0x80 and inverted 0x7F; the untouched 0x00 beside it becomes 0xFF.
    bits.Data()[0] = 0x01;
    bits.ReverseAndInvert();
    EXPECT_EQ(bits.Data()[0], 0x7F);
    EXPECT_EQ(bits.Data()[1], 0xFF);
}

TEST(Jbig2BitArrayTest, OverBudgetFailsBeforeAllocating)
{
    CBudgetRef budget = CBudgetRef::Make(1000);
    CBitArray bits(budget);
    // 2^40 bits are 128 GiB. The cast comes before the shift because shifting a 32-bit int by 40
    // is undefined.
    EXPECT_FALSE(bits.Resize((uint64_t)1 << 40, 0));
    EXPECT_EQ(bits.Error(), kErrNoMemory);
    EXPECT_EQ(budget->Used(), 0u);
}

TEST(Jbig2StreamReaderTest, ReadsBigEndianAndBitsThenAligns)
{
    const uint8_t data[] = {0xA5, 0x12, 0x34, 0x56, 0x78, 0x9A};
    CStreamReader r(data, sizeof data);
    EXPECT_EQ(r.ReadBits(3), 5u);  // 101
    // Drops the five bits left of 0xA5, so the next read starts at 0x12.
    r.AlignToByte();
    EXPECT_EQ(r.ReadByte(), 0x12);
    EXPECT_EQ(r.ReadUInt16(), 0x3456);
    EXPECT_EQ(r.GetError(), 0);
    // Two bytes left: the missing ones read as 0 and the end is reported.
    EXPECT_EQ(r.ReadUInt32(), 0x789A0000u);
    EXPECT_EQ(r.GetError(), kErrEndOfData);
    EXPECT_EQ(r.GetPosition(), sizeof data);
}

TEST(Jbig2StreamReaderTest, LimitBoundsReadsAndSkips)
{
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    CStreamReader r(data, sizeof data);
    // The limit makes index 2 the last readable byte: the read after it gives 0 and an error
    // although the buffer goes on with 4.
    r.SetLimit(3);
    r.Skip(2);
    EXPECT_EQ(r.ReadByte(), 3);
    EXPECT_EQ(r.GetError(), 0);
    EXPECT_EQ(r.ReadByte(), 0);
    EXPECT_EQ(r.GetError(), kErrEndOfData);
    // The arithmetic decoder's reads past the limit look like a marker, without an error.
    CStreamReader q(data, sizeof data);
    q.SetLimit(1);
    EXPECT_EQ(q.ReadMQByte(), 1);
    EXPECT_EQ(q.ReadMQByte(), 0xFF);
    EXPECT_EQ(q.GetError(), 0);
    // Skips are clamped; going past the end is an error, going back is not.
    CStreamReader s(data, sizeof data);
    s.Skip(100);
    EXPECT_EQ(s.GetPosition(), sizeof data);
    EXPECT_EQ(s.GetError(), kErrEndOfData);
    CStreamReader t(data, sizeof data);
    t.Skip(4);
    // 4 - 10 would be -6; the position stops at 0.
    t.Skip(-10);
    EXPECT_EQ(t.GetPosition(), 0u);
    EXPECT_EQ(t.GetError(), 0);
}

// Bits given as text ("0 0101") decoded with a standard table.
CDecodedValue DecodeBits(int table, const std::string& text)
{
    // Bits are packed from the top of each byte and the last byte is padded with zeros: "0 0101"
    // becomes 0x28.
    std::vector<uint8_t> bytes;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        // Must run before back() is used, as the vector starts empty; n counts digits only, so
        // spaces do not shift the bits.
        if (n % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= (uint8_t)(0x80 >> (n % 8));
        ++n;
    }
    CSharedRef<CStreamReader> reader = CSharedRef<CStreamReader>::Make(bytes.data(), bytes.size());
    CHuffmanDecoder decoder(reader);
    return decoder.Decode(GetStandardTable(table));
}

struct HuffmanCase {
    int table;
    std::string bits;
    int32_t value;
    // 0 marks the out-of-band code, which comes with the value -1.
    int32_t valid;
};

TEST(Jbig2HuffmanTest, StandardTablesDecodeKnownCodes)
{
    const std::string v32 = "00000000000000000000000000000011";  // v = 3
    // Expected values are the line's low end plus the offset bits, as in 3 + 5 = 8 for table 2 and
    // 75 + 3 = 78 for table 3. Lower-range lines subtract instead: -256 - 3 = -259 for table 5.
    const HuffmanCase cases[] = {
        {1, "0 0101", 5, 1},
        {1, "110 0000000000000000", 272, 1},
        {2, "111111", -1, 0},
        {2, "1110 101", 8, 1},
        {3, "1111110 " + v32, 78, 1},
        {3, "11111110 00000001", -255, 1},
        {5, "1111111 " + v32, -259, 1},
        {14, "0", 0, 1},
        {14, "100", -2, 1},
        {15, "0", 0, 1},
    };
    for (const HuffmanCase& c : cases) {
        CDecodedValue v = DecodeBits(c.table, c.bits);
        EXPECT_EQ(v.value, c.value) << "B." << c.table << " " << c.bits;
        EXPECT_EQ(v.valid, c.valid) << "B." << c.table << " " << c.bits;
    }
}

// Every standard table is a complete prefix code whose ranges cover their values without gaps.
TEST(Jbig2HuffmanTest, StandardTablesAreCompleteAndContiguous)
{
    for (int t = 1; t <= 15; ++t) {
        const CHuffmanLine* table = GetStandardTable(t);
        ASSERT_NE(table, nullptr);
        // A code of p bits takes 2^(32 - p) of the 2^32 possible 32-bit strings, so a complete
        // code sums to exactly 2^32; lengths 1, 2, 2 give 2^31 + 2^30 + 2^30.
        uint64_t kraft = 0;
        std::vector<std::pair<int64_t, int64_t>> ranges;  // [low, high] of ordinary lines
        // INT64_MIN stands for a table without that kind of line.
        int64_t lower = INT64_MIN, upper = INT64_MIN;
        for (const CHuffmanLine* l = table; l->rangeLength != CHuffmanLine::kEnd; ++l) {
            kraft += (uint64_t)1 << (32 - l->prefixLength);
            if (l->rangeLength == CHuffmanLine::kLowerRange)
                lower = l->rangeLow;
            else if (l->rangeLength == 32)
                upper = l->rangeLow;
            else if (l->rangeLength >= 0)
                ranges.push_back({l->rangeLow, l->rangeLow + ((int64_t)1 << l->rangeLength) - 1});
        }
        EXPECT_EQ(kraft, (uint64_t)1 << 32) << "B." << t;
        // Lines need not stand in value order, and the neighbour checks below need them sorted.
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i)
            EXPECT_EQ(ranges[i].first, ranges[i - 1].second + 1) << "B." << t << " line " << i;
        // In table 1 the last ordinary line covers 272 to 65807, so the upper range must start at
        // 65808.
        if (upper != INT64_MIN) {
            EXPECT_EQ(upper, ranges.back().second + 1) << "B." << t;
        }
        if (lower != INT64_MIN) {
            EXPECT_EQ(lower, ranges.front().first - 1) << "B." << t;
        }
    }
}

TEST(Jbig2HuffmanTest, AssignedCodesAreCanonicalAndStable)
{
    // The line with prefix length 0 gets no code. The 1-bit line comes first with code 0, then the
    // two 2-bit lines in input order with 10 and 11; the end line makes the size 4.
    const CHuffmanLine lines[] = {{10, 2, 0, 0}, {20, 0, 0, 0}, {30, 1, 0, 0}, {40, 2, 0, 0}};
    CHuffmanTable table;
    ASSERT_EQ(AssignHuffmanCodes(lines, 4, &table), 0);
    ASSERT_EQ(table.Size(), 4u);
    EXPECT_EQ(table[0].rangeLow, 30);
    EXPECT_EQ(table[0].code, 0);
    EXPECT_EQ(table[1].rangeLow, 10);
    EXPECT_EQ(table[1].code, 2);  // 10
    EXPECT_EQ(table[2].rangeLow, 40);
    EXPECT_EQ(table[2].code, 3);  // 11
    EXPECT_EQ(table[3].rangeLength, CHuffmanLine::kEnd);
}

TEST(Jbig2HuffmanTest, TablesThatAreNoPrefixCodeAreRefused)
{
    // One bit tells only two codes apart, so a third 1-bit code cannot exist.
    const CHuffmanLine tooMany[] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}};
    const CHuffmanLine tooLong[] = {{0, 33, 0, 0}};
    CHuffmanTable table;
    EXPECT_EQ(AssignHuffmanCodes(tooMany, 3, &table), kErrRegion);
    EXPECT_EQ(AssignHuffmanCodes(tooLong, 1, &table), kErrRegion);
}

TEST(Jbig2HuffmanTest, ValuesBeyondInt32AreAnError)
{
    // B.1's upper range: 65808 + v with v near 2^32.
    CDecodedValue v = DecodeBits(1, "111 11111111111111111111111111111111");
    EXPECT_EQ(v.value, 0);
    // The same 35 one bits as above, packed by hand, because DecodeBits does not hand out the
    // decoder whose error is checked here.
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE0};
    CSharedRef<CStreamReader> reader = CSharedRef<CStreamReader>::Make(bytes, sizeof bytes);
    CHuffmanDecoder decoder(reader);
    decoder.Decode(GetStandardTable(1));
    EXPECT_EQ(decoder.GetError(), kErrRegion);
}

}  // namespace

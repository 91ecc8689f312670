/*
 * Builds prefix-code tables and decodes integers with them. AssignHuffmanCodes turns lines that
 * give only prefix lengths into a table sorted by length, with codes filled in and an end line.
 * GetStandardTable serves the fifteen standard tables, built by that same function on first use.
 * CHuffmanDecoder::Decode walks a table while pulling bits from the reader, and relies on both the
 * sorting and the end line.
 */
#include "jbig2/HuffmanDecoder.h"

namespace jbig2 {

namespace {

// These two stand in a line's rangeLength in place of a bit count, so Decode has to tell them
// apart from real widths.
const int32_t kOOB = CHuffmanLine::kOutOfBand;
const int32_t kLow = CHuffmanLine::kLowerRange;

// A line without its code, which follows from the prefix lengths and the order of the lines.
struct SLine {
    int32_t low;
    int32_t prefixLength;
    int32_t rangeLength;
};

// The standard tables in their printed order; out-of-band lines carry range low 0.
const SLine kB1[] = {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}};
const SLine kB2[] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, 32}, {0, 6, kOOB}};
// Order decides between equal lengths. The lines at -256 and -257 both have 8-bit prefixes; the
// first listed gets 11111110 and the other 11111111.
const SLine kB3[] = {{-256, 8, 8}, {0, 1, 0},  {1, 2, 0},      {2, 3, 0},   {3, 4, 3},
                     {11, 5, 6},   {-257, 8, kLow}, {75, 7, 32}, {0, 6, kOOB}};
const SLine kB4[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}};
const SLine kB5[] = {{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {-256, 7, kLow}, {76, 6, 32}};
const SLine kB6[] = {{-2048, 5, 10}, {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7}, {-128, 5, 6},
                     {-64, 5, 5},    {-32, 4, 5},   {0, 2, 7},    {128, 3, 7},  {256, 3, 8},
                     {512, 4, 9},    {1024, 4, 10}, {-2049, 6, kLow}, {2048, 6, 32}};
const SLine kB7[] = {{-1024, 4, 9}, {-512, 3, 8}, {-256, 4, 7}, {-128, 5, 6},  {-64, 5, 5},
                     {-32, 4, 5},   {0, 4, 5},    {32, 5, 5},   {64, 5, 6},    {128, 4, 7},
                     {256, 3, 8},   {512, 3, 9},  {1024, 3, 10}, {-1025, 5, kLow}, {2048, 5, 32}};
const SLine kB8[] = {{-15, 8, 3}, {-7, 9, 1},  {-5, 8, 1},    {-3, 9, 0},   {-2, 7, 0},     {-1, 4, 0},  {0, 2, 1},
                     {2, 5, 0},   {3, 6, 0},   {4, 3, 4},     {20, 6, 1},   {22, 4, 4},     {38, 4, 5},  {70, 5, 6},
                     {134, 5, 7}, {262, 6, 7}, {390, 7, 8},   {646, 6, 10}, {-16, 9, kLow}, {1670, 9, 32}, {0, 2, kOOB}};
const SLine kB9[] = {{-31, 8, 4},   {-15, 9, 2},  {-11, 8, 2},  {-7, 9, 1},   {-5, 7, 1},      {-3, 4, 1},
                     {-1, 3, 1},    {1, 3, 1},    {3, 5, 1},    {5, 6, 1},    {7, 3, 5},       {39, 6, 2},
                     {43, 4, 5},    {75, 4, 6},   {139, 5, 7},  {267, 5, 8},  {523, 6, 8},     {779, 7, 9},
                     {1291, 6, 11}, {-32, 9, kLow}, {3339, 9, 32}, {0, 2, kOOB}};
const SLine kB10[] = {{-21, 7, 4},   {-5, 8, 0},    {-4, 7, 0},    {-3, 5, 0},   {-2, 2, 2},      {2, 5, 0},
                      {3, 6, 0},     {4, 7, 0},     {5, 8, 0},     {6, 2, 6},    {70, 5, 5},      {102, 6, 5},
                      {134, 6, 6},   {198, 6, 7},   {326, 6, 8},   {582, 6, 9},  {1094, 6, 10},   {2118, 7, 11},
                      {-22, 8, kLow}, {4166, 8, 32}, {0, 2, kOOB}};
const SLine kB11[] = {{1, 1, 0},  {2, 2, 1},  {4, 4, 0},  {5, 4, 1},  {7, 5, 1},  {9, 5, 2},   {13, 6, 2},
                      {17, 7, 2}, {21, 7, 3}, {29, 7, 4}, {45, 7, 5}, {77, 7, 6}, {141, 7, 32}};
const SLine kB12[] = {{1, 1, 0},  {2, 2, 0},  {3, 3, 1},  {5, 5, 0},  {6, 5, 1},  {8, 6, 1},  {10, 7, 0},
                      {11, 7, 1}, {13, 7, 2}, {17, 7, 3}, {25, 7, 4}, {41, 8, 5}, {73, 8, 32}};
const SLine kB13[] = {{1, 1, 0},  {2, 3, 0},  {3, 4, 0},  {4, 5, 0},  {5, 4, 1},  {7, 3, 3},   {15, 6, 1},
                      {17, 6, 2}, {21, 6, 3}, {29, 6, 4}, {45, 6, 5}, {77, 7, 6}, {141, 7, 32}};
// No line here has range bits or an open end, so the prefix alone gives the value, from -2 to 2.
const SLine kB14[] = {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}};
const SLine kB15[] = {{-24, 7, 4}, {-8, 6, 2}, {-4, 5, 1}, {-2, 4, 0},      {-1, 3, 0},   {0, 1, 0}, {1, 3, 0},
                      {2, 4, 0},   {3, 5, 1},  {5, 6, 2},  {9, 7, 4},       {-25, 7, kLow}, {25, 7, 32}};

struct STableSource {
    const SLine* lines;
    size_t count;
};

// Takes the array by reference so that its line count comes from its type and cannot drift from
// the table.
template <size_t N>
STableSource Source(const SLine (&lines)[N])
{
    return STableSource{lines, N};
}

struct SStandardTables {
    CHuffmanTable tables[15];
    SStandardTables()
    {
        const STableSource sources[15] = {Source(kB1),  Source(kB2),  Source(kB3),  Source(kB4),  Source(kB5),
                                          Source(kB6),  Source(kB7),  Source(kB8),  Source(kB9),  Source(kB10),
                                          Source(kB11), Source(kB12), Source(kB13), Source(kB14), Source(kB15)};
        for (int t = 0; t < 15; ++t) {
            // Room enough for each source: the longest, kB9, has 22 lines.
            CHuffmanLine lines[32];
            for (size_t i = 0; i < sources[t].count; ++i)
                lines[i] = CHuffmanLine{sources[t].lines[i].low, sources[t].lines[i].prefixLength,
                                        sources[t].lines[i].rangeLength, 0};
            AssignHuffmanCodes(lines, sources[t].count, &tables[t]);
        }
    }
};

}  // namespace

// Returns 0 or an error code. Lines with prefix length 0 are unused and left out of the table. The
// lines passed in are not changed, as codes are written only to the copies in pTable.
int AssignHuffmanCodes(const CHuffmanLine* lines, size_t count, CHuffmanTable* pTable)
{
    pTable->Clear();
    // Stable order by prefix length: lengths are small, so collect them length by length.
    uint64_t kraft = 0;
    for (size_t i = 0; i < count; ++i) {
        if (lines[i].prefixLength < 0 || lines[i].prefixLength > 32)
            return kErrRegion;
        // Adds up the share of the code space each line takes, in units of 2^-32. More than 2^32
        // in total means the lengths cannot form a prefix code. kB1, with lengths 1, 2, 3 and 3,
        // fills it exactly; a sum below that is accepted.
        if (lines[i].prefixLength > 0)
            kraft += (uint64_t)1 << (32 - lines[i].prefixLength);
    }
    if (kraft > ((uint64_t)1 << 32))
        return kErrRegion;
    for (int32_t length = 1; length <= 32; ++length)
        for (size_t i = 0; i < count; ++i)
            if (lines[i].prefixLength == length && !pTable->Append(lines[i]))
                return pTable->Error();
    // Each code is the one before plus 1, widened with zero bits to the new length. Lengths 1, 2,
    // 3, 3 give 0, then (0 + 1) << 1 = 10, (2 + 1) << 1 = 110 and 6 + 1 = 111 in binary.
    uint32_t code = 0;
    int32_t previous = 0;
    for (size_t i = 0; i < pTable->Size(); ++i) {
        CHuffmanLine& line = (*pTable)[i];
        if (i > 0)
            code = (code + 1) << (line.prefixLength - previous);
        else
            code = 0;
        line.code = (int32_t)code;
        previous = line.prefixLength;
    }
    // Decode gets a bare pointer and no count, so this line is what stops its scan. Even a table
    // without codes has it.
    if (!pTable->Append(CHuffmanLine{0, 0, CHuffmanLine::kEnd, 0}))
        return pTable->Error();
    return 0;
}

// Tables are numbered from 1; a number outside 1 to 15 gives null. The lines belong to the static
// object, so callers must not free them.
const CHuffmanLine* GetStandardTable(int n)
{
    static const SStandardTables kTables;
    if (n < 1 || n > 15)
        return nullptr;
    return kTables.tables[n - 1].Data();
}

// A second member of 0 in the result marks out of band; ordinary values carry 1. On a value
// outside 32 bits m_nError is set as well, since the 0 returned then looks like a normal result.
CDecodedValue CHuffmanDecoder::Decode(const CHuffmanLine* table)
{
    CStreamReader* reader = m_reader.Get();
    uint32_t code = 0;
    int32_t bits = 0;
    for (const CHuffmanLine* line = table; line->rangeLength != CHuffmanLine::kEnd; ++line) {
        // Bits are only ever added, which is why lines must come in rising length; lines of equal
        // length compare the same bits. With kB1, the bits 110 fail against 0 and 10, then match
        // the third line, whose 16 range bits are added to 272.
        while (bits < line->prefixLength) {
            code = code << 1 | (uint32_t)reader->ReadBit();
            ++bits;
        }
        if (code != (uint32_t)line->code)
            continue;
        int64_t value = line->rangeLow;
        if (line->rangeLength == CHuffmanLine::kOutOfBand)
            return CDecodedValue{-1, 0};
        // The open lower end counts downwards: in kB3 an offset of 3 on the line at -257 gives
        // -260.
        if (line->rangeLength == CHuffmanLine::kLowerRange)
            value -= reader->ReadBits(32);
        else if (line->rangeLength > 0)
            value += reader->ReadBits(line->rangeLength);
        // A 32-bit offset can carry the sum past int32_t, which is why it is formed in 64 bits and
        // checked before the cast.
        if (value < INT32_MIN || value > INT32_MAX) {
            m_nError = kErrRegion;
            return CDecodedValue{0, 1};
        }
        return CDecodedValue{(int32_t)value, 1};
    }
    return CDecodedValue{-1, 1};
}

}  // namespace jbig2

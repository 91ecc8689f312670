#include "filters/PdfFaxFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Outcome of a row decoder besides a failure status: a row was produced, or the data ended
// cleanly before one.
const int kRowDecoded = 0;
const int kNoRow = 1;

enum ECodeKind : unsigned char { kNone = 0, kTerminating, kMakeUp, kExtended };
enum EMode : unsigned char { kModeNone = 0, kPass, kHorizontal, kVertical, kExtension };

struct SCode {
    const char* bits;
    int value;
};

// ITU-T T.4 run-length codes.
const SCode kWhiteTerminating[] = {
    {"00110101", 0},  {"000111", 1},   {"0111", 2},     {"1000", 3},     {"1011", 4},
    {"1100", 5},      {"1110", 6},     {"1111", 7},     {"10011", 8},    {"10100", 9},
    {"00111", 10},    {"01000", 11},   {"001000", 12},  {"000011", 13},  {"110100", 14},
    {"110101", 15},   {"101010", 16},  {"101011", 17},  {"0100111", 18}, {"0001100", 19},
    {"0001000", 20},  {"0010111", 21}, {"0000011", 22}, {"0000100", 23}, {"0101000", 24},
    {"0101011", 25},  {"0010011", 26}, {"0100100", 27}, {"0011000", 28}, {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};

const SCode kWhiteMakeUp[] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

const SCode kBlackTerminating[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};

const SCode kBlackMakeUp[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Shared by both colours.
const SCode kExtendedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// ITU-T T.6 mode codes; the value is the vertical offset a1 - b1.
struct SModeCode {
    const char* bits;
    EMode mode;
    int offset;
};

const SModeCode kModeCodes[] = {
    {"0001", kPass, 0},      {"001", kHorizontal, 0},   {"1", kVertical, 0},
    {"011", kVertical, 1},   {"000011", kVertical, 2},  {"0000011", kVertical, 3},
    {"010", kVertical, -1},  {"000010", kVertical, -2}, {"0000010", kVertical, -3},
    {"0000001111", kExtension, 0},
};

// Direct lookup: indexed by the next `bits` bits, every entry of a code of length n fills the
// 2^(bits - n) slots that start with it.
struct SEntry {
    short value;
    unsigned char length;  // 0: no code starts with these bits
    unsigned char kind;
};

const int kWhiteBits = 12;
const int kBlackBits = 13;
const int kModeBits = 10;

struct STables {
    SEntry white[1 << kWhiteBits];
    SEntry black[1 << kBlackBits];
    SEntry mode[1 << kModeBits];
};

void AddCode(SEntry* table, int tableBits, const char* bits, int value, unsigned char kind)
{
    int length = (int)strlen(bits);
    unsigned code = 0;
    for (int i = 0; i < length; ++i)
        code = (code << 1) | (unsigned)(bits[i] - '0');
    unsigned first = code << (tableBits - length);
    unsigned count = 1u << (tableBits - length);
    for (unsigned i = 0; i < count; ++i) {
        SEntry& e = table[first + i];
        e.value = (short)value;
        e.length = (unsigned char)length;
        e.kind = kind;
    }
}

template <size_t N>
void AddCodes(SEntry* table, int tableBits, const SCode (&codes)[N], unsigned char kind)
{
    for (const SCode& c : codes)
        AddCode(table, tableBits, c.bits, c.value, kind);
}

STables* BuildTables()
{
    STables* t = (STables*)calloc(1, sizeof(STables));
    if (!t)
        return nullptr;
    AddCodes(t->white, kWhiteBits, kWhiteTerminating, kTerminating);
    AddCodes(t->white, kWhiteBits, kWhiteMakeUp, kMakeUp);
    AddCodes(t->white, kWhiteBits, kExtendedMakeUp, kExtended);
    AddCodes(t->black, kBlackBits, kBlackTerminating, kTerminating);
    AddCodes(t->black, kBlackBits, kBlackMakeUp, kMakeUp);
    AddCodes(t->black, kBlackBits, kExtendedMakeUp, kExtended);
    for (const SModeCode& m : kModeCodes)
        AddCode(t->mode, kModeBits, m.bits, m.offset, m.mode);
    return t;
}

// Built once and kept for the life of the process.
const STables* Tables()
{
    static const STables* tables = BuildTables();
    return tables;
}

// Row buffers hold 1 for white and 0 for black, the leftmost pixel in the top bit.
inline bool IsWhite(const unsigned char* row, int x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The first pixel at or after `from` that has the colour, or `columns`.
int FindColour(const unsigned char* row, int from, bool white, int columns)
{
    if (from >= columns)
        return columns;
    const unsigned char flip = white ? 0x00 : 0xFF;
    int index = from >> 3;
    // Bits set where the pixel has the colour, before `from` masked off.
    unsigned bits = (unsigned)(row[index] ^ flip) & (0xFFu >> (from & 7));
    const int lastIndex = (columns - 1) >> 3;
    while (bits == 0) {
        if (++index > lastIndex)
            return columns;
        bits = (unsigned)(row[index] ^ flip);
    }
    int x = (index << 3) + __builtin_clz(bits) - 24;
    return x < columns ? x : columns;
}

void Paint(unsigned char* row, int from, int to, bool white)
{
    if (from >= to)
        return;
    int first = from >> 3;
    int last = (to - 1) >> 3;
    unsigned char headMask = (unsigned char)(0xFFu >> (from & 7));
    unsigned char tailMask = (unsigned char)(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        unsigned char mask = headMask & tailMask;
        row[first] = white ? (unsigned char)(row[first] | mask) : (unsigned char)(row[first] & ~mask);
        return;
    }
    row[first] = white ? (unsigned char)(row[first] | headMask) : (unsigned char)(row[first] & ~headMask);
    if (last > first + 1)
        memset(row + first + 1, white ? 0xFF : 0x00, (size_t)(last - first - 1));
    row[last] = white ? (unsigned char)(row[last] | tailMask) : (unsigned char)(row[last] & ~tailMask);
}

const unsigned kEol = 0x001;           // eleven 0 bits, then a 1
const unsigned kEofb = 0x001001;       // two EOLs
const int kReturnToControlEols = 6;

}  // namespace

CPdfFaxFilter::~CPdfFaxFilter()
{
    free(m_pData);
    free(m_pRow);
    free(m_pReference);
}

int CPdfFaxFilter::Init(const SPdfFaxParams& params)
{
    PdfTrace("CPdfFaxFilter::Init()\n");
    m_params = params;
    if (params.nColumns <= 0)
        m_params.nColumns = SPdfFaxParams().nColumns;
    PdfTrace("  K=%d\n", m_params.nK);
    if (m_params.nColumns > kMaxColumns)
        return PDF_ERR_INVALID;
    if (!Tables())
        return PDF_ERR_NO_MEMORY;
    return PDF_OK;
}

int CPdfFaxFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    if (m_bComplete)
        return PDF_OK;
    if (length > 0) {
        // The encoded stream is held whole; it may not outgrow what the stream may decode to.
        if (length > OutputLimit() - m_nLength)
            return PDF_ERR_NO_MEMORY;
        if (m_nLength + length > m_nCapacity) {
            size_t capacity = m_nCapacity * 2;
            if (capacity < m_nLength + length)
                capacity = m_nLength + length;
            unsigned char* grown = (unsigned char*)realloc(m_pData, capacity);
            if (!grown)
                return PDF_ERR_NO_MEMORY;
            m_pData = grown;
            m_nCapacity = capacity;
        }
        memcpy(m_pData + m_nLength, data, length);
        m_nLength += length;
    }
    if (!last)
        return PDF_OK;

    m_nRowBytes = ((size_t)m_params.nColumns + 7) / 8;
    if (!m_pRow)
        m_pRow = (unsigned char*)malloc(m_nRowBytes);
    if (!m_pRow)
        return PDF_ERR_NO_MEMORY;
    if (m_params.nK != 0) {
        if (!m_pReference)
            m_pReference = (unsigned char*)malloc(m_nRowBytes);
        if (!m_pReference)
            return PDF_ERR_NO_MEMORY;
        memset(m_pReference, 0xFF, m_nRowBytes);
    }
    m_pCurrent = m_pData;
    m_pEnd = m_pData + m_nLength;
    m_nCurrentBitOffset = 0;
    m_nRowsDecoded = 0;
    m_bEolSeen = false;
    m_bComplete = true;
    return PDF_OK;
}

int CPdfFaxFilter::GetOutput(const unsigned char** data, size_t* length)
{
    *data = nullptr;
    *length = 0;
    if (!m_bComplete || m_pCurrent >= m_pEnd)
        return PDF_OK;
    if (m_params.nRows > 0 && m_nRowsDecoded >= m_params.nRows)
        return PDF_OK;
    if (m_params.bEncodedByteAlign && m_nCurrentBitOffset != 0) {
        ++m_pCurrent;
        m_nCurrentBitOffset = 0;
        if (m_pCurrent >= m_pEnd)
            return PDF_OK;
    }
    if (m_params.nK > 0) {
        PdfTrace("Fax Group 3 2D encoding is not implemented");
        return PDF_ERR_UNSUPPORTED;
    }
    if (m_nRowBytes > OutputLimit() - m_nOutputTotal)
        return PDF_ERR_NO_MEMORY;

    int status = m_params.nK < 0 ? DecodeGroup4Row() : DecodeGroup3Row();
    if (status == kNoRow)
        return PDF_OK;
    if (status < 0) {
        TraceDecodingError();
        m_pCurrent = m_pEnd;
        m_nCurrentBitOffset = 0;
        return PDF_OK;
    }
    if (m_params.bBlackIs1) {
        for (size_t i = 0; i < m_nRowBytes; ++i)
            m_pRow[i] = (unsigned char)~m_pRow[i];
    }
    m_nOutputTotal += m_nRowBytes;
    *data = m_pRow;
    *length = m_nRowBytes;
    return PDF_OK;
}

void CPdfFaxFilter::TraceDecodingError() const
{
    char hex[7] = "";
    size_t n = 0;
    for (const unsigned char* p = m_pCurrent; p < m_pEnd && n < 3; ++p, ++n)
        snprintf(hex + 2 * n, sizeof(hex) - 2 * n, "%.2X", *p);
    PdfTrace("ICCTT Fax decoding error: m_nCurrentBitOffset= %d, m_pCurrent= [%s...] \n",
             m_nCurrentBitOffset, hex);
}

size_t CPdfFaxFilter::BitsLeft() const
{
    return (size_t)(m_pEnd - m_pCurrent) * 8 - (size_t)m_nCurrentBitOffset;
}

// The next n (at most 24) bits, most significant first; bits past the end read as 0.
unsigned CPdfFaxFilter::Peek(int n) const
{
    const ptrdiff_t left = m_pEnd - m_pCurrent;
    unsigned word = 0;
    for (ptrdiff_t i = 0; i < 4; ++i)
        word = (word << 8) | (i < left ? m_pCurrent[i] : 0u);
    return (word << m_nCurrentBitOffset) >> (32 - n);
}

void CPdfFaxFilter::Skip(int n)
{
    int bits = m_nCurrentBitOffset + n;
    m_pCurrent += bits >> 3;
    m_nCurrentBitOffset = bits & 7;
}

int CPdfFaxFilter::ReadCode(const void* table, int bits, int* value, int* kind)
{
    const SEntry& e = ((const SEntry*)table)[Peek(bits)];
    if (e.length == 0)
        return PDF_ERR_INVALID;
    if (e.length > BitsLeft())
        return PDF_ERR_FORMAT;
    Skip(e.length);
    *value = e.value;
    *kind = e.kind;
    return PDF_OK;
}

// Extended make-up codes, at most one make-up code of the colour, then its terminating code.
int CPdfFaxFilter::ReadRun(bool white, int* run)
{
    const STables* t = Tables();
    const void* table = white ? (const void*)t->white : (const void*)t->black;
    const int bits = white ? kWhiteBits : kBlackBits;
    bool madeUp = false;
    int total = 0;
    for (;;) {
        int value = 0;
        int kind = kNone;
        int status = ReadCode(table, bits, &value, &kind);
        if (status != PDF_OK)
            return status;
        if (kind != kTerminating && madeUp)
            return PDF_ERR_INVALID;
        total += value;
        if (kind == kTerminating)
            break;
        madeUp = kind == kMakeUp;
        // Runs longer than any row cannot be valid; stopping here also keeps the sum small.
        if (total > kMaxColumns)
            return PDF_ERR_INVALID;
    }
    *run = total;
    return PDF_OK;
}

// At the start of an EOL: its eleven 0 bits, any further 0 fill bits, and the closing 1. Data
// that ends inside the fill ends there.
int CPdfFaxFilter::ConsumeEol()
{
    m_bEolSeen = true;
    Skip(11);
    while (m_pCurrent < m_pEnd) {
        unsigned bits = (unsigned)(unsigned char)(*m_pCurrent << m_nCurrentBitOffset);
        if (bits != 0) {
            Skip(__builtin_clz(bits) - 24 + 1);
            return PDF_OK;
        }
        ++m_pCurrent;
        m_nCurrentBitOffset = 0;
    }
    m_nCurrentBitOffset = 0;
    return PDF_OK;
}

// How many exact 12-bit EOLs (at most five) follow the read position, without consuming them.
int CPdfFaxFilter::CountFollowingEols()
{
    const unsigned char* savedCurrent = m_pCurrent;
    int savedOffset = m_nCurrentBitOffset;
    int count = 0;
    while (count < kReturnToControlEols - 1 && BitsLeft() >= 12 && Peek(12) == kEol) {
        Skip(12);
        ++count;
    }
    m_pCurrent = savedCurrent;
    m_nCurrentBitOffset = savedOffset;
    return count;
}

// Byte-aligned rows without EOLs: eleven 0 bits after a complete row may be its padding followed
// by a next row whose first code starts with 0 bits. Without /EndOfLine, and while the data has
// shown no EOL, they are taken as that padding when the first 1 comes within the next byte,
// unless an EOL could end there (1 as its last bit) and another EOL follows it (the
// return-to-control sequence), which no run code can look like.
bool CPdfFaxFilter::IsPaddingBeforeCode() const
{
    if (!m_params.bEncodedByteAlign || m_params.bEndOfLine || m_bEolSeen || m_nCurrentBitOffset == 0)
        return false;
    const ptrdiff_t left = m_pEnd - m_pCurrent;
    if (left < 2 || m_pCurrent[1] == 0)
        return false;
    const bool eolFollows = left >= 4 && ((unsigned)m_pCurrent[2] << 4 | m_pCurrent[3] >> 4) == kEol;
    return m_pCurrent[1] != 0x01 || !eolFollows;
}

// After a row without an EOL: whether nothing but 0 bits is left, the padding of the last row.
bool CPdfFaxFilter::OnlyPaddingLeft() const
{
    if (m_pCurrent >= m_pEnd)
        return true;
    if ((unsigned char)(*m_pCurrent << m_nCurrentBitOffset) != 0)
        return false;
    for (const unsigned char* p = m_pCurrent + 1; p < m_pEnd; ++p)
        if (*p != 0)
            return false;
    return true;
}

bool CPdfFaxFilter::IsEndOfBlockNext() const
{
    return BitsLeft() >= 24 && Peek(24) == kEofb;
}

int CPdfFaxFilter::DecodeGroup3Row()
{
    const int columns = m_params.nColumns;
    if (m_nRowsDecoded == 0 && BitsLeft() >= 11 && Peek(11) == 0)
        ConsumeEol();
    if (m_pCurrent >= m_pEnd)
        return kNoRow;

    int a0 = 0;
    bool white = true;
    int eols = 0;
    while (a0 < columns) {
        int run = 0;
        int status = ReadRun(white, &run);
        if (status != PDF_OK)
            return status;
        if (run > columns - a0)
            return PDF_ERR_INVALID;
        Paint(m_pRow, a0, a0 + run, white);
        a0 += run;
        white = !white;
        if (BitsLeft() >= 11 && Peek(11) == 0) {
            if (a0 == columns && IsPaddingBeforeCode())
                break;
            ConsumeEol();
            eols = 1 + CountFollowingEols();
            if (eols == kReturnToControlEols) {
                m_pCurrent = m_pEnd;
                m_nCurrentBitOffset = 0;
            }
            break;
        }
    }
    Paint(m_pRow, a0, columns, true);
    // Rows that each follow an EOL leave the last row without one when no return-to-control
    // sequence ends the data.
    if (m_params.bEndOfLine && eols == 0 && !(m_bEolSeen && OnlyPaddingLeft()))
        return PDF_ERR_INVALID;
    ++m_nRowsDecoded;
    if (m_params.bEndOfBlock && m_params.nRows > 0 && m_nRowsDecoded == m_params.nRows &&
        eols < kReturnToControlEols)
        return PDF_ERR_INVALID;
    return kRowDecoded;
}

int CPdfFaxFilter::DecodeGroup4Row()
{
    // An end-of-block where a row would start (after byte alignment, say) ends the data.
    if (IsEndOfBlockNext()) {
        m_pCurrent = m_pEnd;
        m_nCurrentBitOffset = 0;
        return kNoRow;
    }
    const int columns = m_params.nColumns;
    const STables* t = Tables();
    const unsigned char* ref = m_pReference;
    int a0 = 0;
    bool atStart = true;
    bool white = true;
    while (a0 < columns) {
        int offset = 0;
        int mode = kModeNone;
        int status = ReadCode(t->mode, kModeBits, &offset, &mode);
        if (status != PDF_OK)
            return status;
        if (mode == kExtension)
            return PDF_ERR_UNSUPPORTED;

        // b1: the first changing element right of a0 whose colour is opposite to a0's.
        int from = atStart ? 0 : a0 + 1;
        bool before = from == 0 ? true : IsWhite(ref, from - 1);
        if (before != white)
            from = FindColour(ref, from, white, columns);
        const int b1 = FindColour(ref, from, !white, columns);
        atStart = false;

        if (mode == kPass) {
            const int b2 = FindColour(ref, b1, white, columns);
            Paint(m_pRow, a0, b2, white);
            a0 = b2;
        } else if (mode == kHorizontal) {
            int run1 = 0;
            int run2 = 0;
            status = ReadRun(white, &run1);
            if (status == PDF_OK)
                status = ReadRun(!white, &run2);
            if (status != PDF_OK)
                return status;
            if (run1 > columns - a0 || run2 > columns - a0 - run1)
                return PDF_ERR_INVALID;
            Paint(m_pRow, a0, a0 + run1, white);
            Paint(m_pRow, a0 + run1, a0 + run1 + run2, !white);
            a0 += run1 + run2;
        } else {
            const int a1 = b1 + offset;
            if (a1 > columns || a1 < a0)
                return PDF_ERR_INVALID;
            Paint(m_pRow, a0, a1, white);
            a0 = a1;
            white = !white;
        }
    }
    ++m_nRowsDecoded;
    memcpy(m_pReference, m_pRow, m_nRowBytes);
    if (IsEndOfBlockNext()) {
        m_pCurrent = m_pEnd;
        m_nCurrentBitOffset = 0;
    }
    return kRowDecoded;
}

#include "filters/PdfFaxFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "filters/PdfFaxCodes.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

using namespace faxcodes;

// Outcome of a row decoder besides a failure status: a row was produced, or the data ended
// cleanly before one.
const int kRowDecoded = 0;
const int kNoRow = 1;

// Row buffers hold 1 for white and 0 for black, the leftmost pixel in the top bit.

// Appends the changing elements of bits (the top `width` bits of a word, pixel x0 first) to
// changes; carry is the colour bit of the pixel before them and becomes that of the last one.
inline int AddChanges(uint64_t bits, int width, int x0, unsigned* carry, int* changes, int n)
{
    uint64_t transitions = bits ^ (bits >> 1 | (uint64_t)*carry << 63);
    if (width < 64)
        transitions &= ~(~0ull >> width);
    *carry = (unsigned)(bits >> (64 - width)) & 1u;
    while (transitions) {
        int bit = __builtin_clzll(transitions);
        changes[n++] = x0 + bit;
        transitions &= ~(1ull << (63 - bit));
    }
    return n;
}

// The changing elements of a decoded row, 64 pixels at a time; bits past the columns are not
// looked at.
int CollectChanges(const unsigned char* row, int columns, int* changes)
{
    int n = 0;
    unsigned carry = 1;  // the white pixel before the row
    int x = 0;
    for (; x + 64 <= columns; x += 64) {
        uint64_t word;
        memcpy(&word, row + (x >> 3), sizeof word);
        n = AddChanges(__builtin_bswap64(word), 64, x, &carry, changes, n);
    }
    for (; x < columns; x += 8) {
        int width = columns - x < 8 ? columns - x : 8;
        n = AddChanges((uint64_t)row[x >> 3] << 56, width, x, &carry, changes, n);
    }
    return n;
}

// Rows are painted white first, then every black run cleared in them; bytes wholly inside the
// run at once.
inline void PaintBlack(unsigned char* row, int from, int to)
{
    if (from >= to)
        return;
    int first = from >> 3;
    int last = (to - 1) >> 3;
    unsigned char headMask = (unsigned char)(0xFFu >> (from & 7));
    unsigned char tailMask = (unsigned char)(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] &= (unsigned char)~(headMask & tailMask);
        return;
    }
    row[first] &= (unsigned char)~headMask;
    if (last > first + 1)
        memset(row + first + 1, 0x00, (size_t)(last - first - 1));
    row[last] &= (unsigned char)~tailMask;
}

const unsigned kEol = 0x001;           // eleven 0 bits, then a 1
const unsigned kEofb = 0x001001;       // two EOLs
const int kReturnToControlEols = 6;

}  // namespace

CPdfFaxFilter::~CPdfFaxFilter()
{
    free(m_pData);
    free(m_pRow);
    free(m_pReferenceChanges);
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
        // Every pixel may change colour, and three ends follow the changes.
        if (!m_pReferenceChanges)
            m_pReferenceChanges = (int*)malloc(((size_t)m_params.nColumns + 3) * sizeof(int));
        if (!m_pReferenceChanges)
            return PDF_ERR_NO_MEMORY;
        SetReferenceChanges(0);  // the row above the first is white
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

inline size_t CPdfFaxFilter::BitsLeft() const
{
    return (size_t)(m_pEnd - m_pCurrent) * 8 - (size_t)m_nCurrentBitOffset;
}

// The next n (at most 24) bits, most significant first; bits past the end read as 0.
inline unsigned CPdfFaxFilter::Peek(int n) const
{
    const ptrdiff_t left = m_pEnd - m_pCurrent;
    uint32_t word = 0;
    if (left >= 4) {
        memcpy(&word, m_pCurrent, sizeof word);
        word = __builtin_bswap32(word);
    } else {
        for (ptrdiff_t i = 0; i < 4; ++i)
            word = (word << 8) | (i < left ? m_pCurrent[i] : 0u);
    }
    return (word << m_nCurrentBitOffset) >> (32 - n);
}

inline void CPdfFaxFilter::Skip(int n)
{
    int bits = m_nCurrentBitOffset + n;
    m_pCurrent += bits >> 3;
    m_nCurrentBitOffset = bits & 7;
}

inline int CPdfFaxFilter::ReadCode(const void* table, int bits, int* value, int* kind)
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
    memset(m_pRow, 0xFF, m_nRowBytes);
    while (a0 < columns) {
        int run = 0;
        int status = ReadRun(white, &run);
        if (status != PDF_OK)
            return status;
        if (run > columns - a0)
            return PDF_ERR_INVALID;
        if (!white)
            PaintBlack(m_pRow, a0, a0 + run);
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

void CPdfFaxFilter::SetReferenceChanges(int n)
{
    m_nReferenceChanges = n;
    for (int i = 0; i < 3; ++i)
        m_pReferenceChanges[n + i] = m_params.nColumns;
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
    const int* ref = m_pReferenceChanges;
    int next = 0;  // no changing element before this one can be b1 any more
    int a0 = 0;
    bool atStart = true;
    bool white = true;
    // The row starts white, so only black runs are painted.
    memset(m_pRow, 0xFF, m_nRowBytes);
    while (a0 < columns) {
        int offset = 0;
        int mode = kModeNone;
        int status = ReadCode(t->mode, kModeBits, &offset, &mode);
        if (status != PDF_OK)
            return status;
        if (mode == kExtension)
            return PDF_ERR_UNSUPPORTED;

        // b1: the first changing element right of a0 whose colour is opposite to a0's; those
        // turning black have even indices. a0 only moves right, and a vertical code puts it at
        // most three pixels left of b1, so the search may start one element before the last b1.
        const int from = atStart ? 0 : a0 + 1;
        const int parity = white ? 0 : 1;
        int i = next > 0 ? next - 1 : 0;
        while (ref[i] < from || (i & 1) != parity)
            ++i;
        next = i;
        const int b1 = ref[i];
        atStart = false;

        if (mode == kPass) {
            const int b2 = ref[i + 1];
            if (!white)
                PaintBlack(m_pRow, a0, b2);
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
            PaintBlack(m_pRow, white ? a0 + run1 : a0, white ? a0 + run1 + run2 : a0 + run1);
            a0 += run1 + run2;
        } else {
            const int a1 = b1 + offset;
            if (a1 > columns || a1 < a0)
                return PDF_ERR_INVALID;
            if (!white)
                PaintBlack(m_pRow, a0, a1);
            a0 = a1;
            white = !white;
        }
    }
    ++m_nRowsDecoded;
    SetReferenceChanges(CollectChanges(m_pRow, columns, m_pReferenceChanges));
    if (IsEndOfBlockNext()) {
        m_pCurrent = m_pEnd;
        m_nCurrentBitOffset = 0;
    }
    return kRowDecoded;
}

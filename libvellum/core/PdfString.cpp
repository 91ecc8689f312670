/*
 * Converts UTF-16 texts to byte encodings, writes names in PDF syntax, and holds the formatting,
 * tracing and comparison helpers for strings. The encoders clear the output vector, walk the text
 * one unit at a time and stop at the first failed append, so after an error the vector may hold a
 * partial result. ToTextString chooses between two of them by asking NeedsUnicode, which makes the
 * same lookup as ToPdfDocEncoding, so the '?' replacement is not reached on that path.
 * ToEscapedName differs from them: it adds to what the vector already holds.
 */
#include "core/PdfString.h"

#include "core/PdfTrace.h"
#include "fonts/PdfDocEncoding.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

bool IsNameDelimiter(unsigned char c)
{
    // strchr also matches the terminator of its own list, so a zero byte would count as a
    // delimiter without the second test.
    return strchr("#%()/<>[]{}", c) != nullptr && c != 0;
}

// Writes a temporary zero-terminated copy of the text after the label.
void DumpBytes(const char* label, const char* p, unsigned n)
{
    if (n == 0) {
        PdfTrace("%s:\n", label);
        return;
    }
    // The view promises no terminator, and %s would read past its end without one; hence the copy
    // with one extra byte.
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (!copy) {
        PdfTrace("%s: !!!No Memory!!!\n", label);
        return;
    }
    memcpy(copy, p, n);
    copy[n] = 0;
    PdfTrace("%s: %s\n", label, copy);
    free(copy);
}

}  // namespace

template <>
int CPdfStringT<unsigned short>::ToUtf8(CPdfByteVector& out) const
{
    out.Clear();
    for (unsigned i = 0; i < m_nLength; ++i) {
        // Each unit on its own: a surrogate pair becomes two three-byte sequences.
        unsigned u = m_pData[i];
        unsigned char bytes[3];
        unsigned n;
        if (u < 0x80) {
            bytes[0] = static_cast<unsigned char>(u);
            n = 1;
        } else if (u < 0x800) {
            // U+00E9 gives C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            bytes[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            n = 2;
        } else {
            // U+20AC gives E2 82 AC, from the bit groups 2, 0x02 and 0x2C.
            bytes[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            n = 3;
        }
        int status = out.Append(bytes, n);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

template <>
int CPdfStringT<unsigned short>::ToUtf16BE(CPdfByteVector& out) const
{
    out.Clear();
    const unsigned char bom[2] = {0xFE, 0xFF};
    // The mark is written even for an empty text, so the result has 2 + 2 * length bytes; "A"
    // becomes FE FF 00 41.
    int status = out.Append(bom, 2);
    for (unsigned i = 0; i < m_nLength && status == PDF_OK; ++i) {
        const unsigned char unit[2] = {static_cast<unsigned char>(m_pData[i] >> 8),
                                       static_cast<unsigned char>(m_pData[i] & 0xFF)};
        status = out.Append(unit, 2);
    }
    return status;
}

template <>
int CPdfStringT<unsigned short>::ToPdfDocEncoding(CPdfByteVector& out) const
{
    out.Clear();
    int status = PDF_OK;
    for (unsigned i = 0; i < m_nLength && status == PDF_OK; ++i) {
        // A result above 255 means that the unit has no byte in the encoding.
        unsigned b = UnicodeToPdfDocEncoding(nullptr, m_pData[i]);
        status = out.Append(b < 256 ? static_cast<unsigned char>(b) : '?');
    }
    return status;
}

template <>
int CPdfStringT<unsigned short>::ToAscii(CPdfByteVector& out) const
{
    out.Clear();
    int status = PDF_OK;
    for (unsigned i = 0; i < m_nLength && status == PDF_OK; ++i)
        status = out.Append(m_pData[i] < 128 ? static_cast<unsigned char>(m_pData[i]) : '?');
    return status;
}

template <>
bool CPdfStringT<unsigned short>::NeedsUnicode() const
{
    for (unsigned i = 0; i < m_nLength; ++i)
        if (UnicodeToPdfDocEncoding(nullptr, m_pData[i]) > 255)
            return true;
    return false;
}

template <>
int CPdfStringT<unsigned short>::ToTextString(CPdfByteVector& out) const
{
    // Text beginning with U+00FE U+00FF would encode as FE FF, which readers take for the
    // UTF-16 mark: such text is written as UTF-16 too.
    bool bLooksMarked = m_nLength >= 2 && m_pData[0] == 0xFE && m_pData[1] == 0xFF;
    return (bLooksMarked || NeedsUnicode()) ? ToUtf16BE(out) : ToPdfDocEncoding(out);
}

template <>
int CPdfStringT<char>::ToEscapedName(CPdfByteVector& out, bool bTerminate) const
{
    static const char kHex[] = "0123456789abcdef";
    // The name ends at the first stored zero, even when the length runs on.
    for (unsigned i = 0; i < m_nLength && m_pData[i] != 0; ++i) {
        unsigned char c = static_cast<unsigned char>(m_pData[i]);
        int status;
        if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) {
            // The request is rounded up to a multiple of 10: with 7 bytes stored it is 10, with 8
            // it is 20. A space then becomes the three bytes "#20".
            status = out.Reserve((out.Size() + 3 + 9) / 10 * 10);
            const unsigned char escape[3] = {'#', static_cast<unsigned char>(kHex[c >> 4]),
                                             static_cast<unsigned char>(kHex[c & 0xF])};
            if (status == PDF_OK)
                status = out.Append(escape, 3);
        } else {
            status = out.Append(c);
        }
        if (status != PDF_OK)
            return status;
    }
    return bTerminate ? out.Append(0) : PDF_OK;
}

template <>
void CPdfStringT<char>::Dump(const char* label) const
{
    DumpBytes(label, m_pData, m_nLength);
}

template <>
void CPdfStringT<unsigned short>::Dump(const char* label) const
{
    CPdfByteVector ascii;
    if (ToAscii(ascii) != PDF_OK) {
        PdfTrace("%s: !!!No Memory!!!\n", label);
        return;
    }
    DumpBytes(label, reinterpret_cast<const char*>(ascii.Data()), ascii.Size());
}

template <>
__attribute__((format(printf, 2, 3))) int CPdfStringBufferT<char>::AppendFormat(const char* format, ...)
{
    char local[128];
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf uses up ap, so the second pass for long texts needs its own copy.
    va_copy(again, ap);
    int n = vsnprintf(local, sizeof local, format, ap);
    va_end(ap);
    int status = PDF_OK;
    if (n < 0) {
        status = PDF_ERR_INVALID;
    } else if (n < static_cast<int>(sizeof local)) {
        // n leaves out the terminator: 127 characters still fit the local array, 128 go to the
        // heap.
        status = Append(local, static_cast<unsigned>(n));
    } else {
        char* heap = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
        if (!heap) {
            status = PDF_ERR_NO_MEMORY;
        } else {
            int m = vsnprintf(heap, static_cast<size_t>(n) + 1, format, again);
            status = m == n ? Append(heap, static_cast<unsigned>(n)) : PDF_ERR_INVALID;
            free(heap);
        }
    }
    va_end(again);
    return status;
}

int PdfCompareInts(const void* a, const void* b)
{
    // The sign of the difference, without the overflow of a plain subtraction.
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

int PdfStrCmpNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a);
        int y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        // Equal zeros end the loop; when just one text ends, its zero differs from the other byte
        // and the shorter text sorts first. Bytes from 0x80 up are compared unfolded, after ASCII.
        if (x != y || x == 0)
            return x - y;
    }
}

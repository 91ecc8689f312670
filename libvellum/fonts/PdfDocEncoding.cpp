#include "fonts/PdfDocEncoding.h"

namespace {

// Code points of the bytes 24-31, 128-158 and 160, the bytes PDFDocEncoding gives other
// characters than Latin-1 does.
const unsigned short kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
const unsigned short kHigh[31] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
const unsigned short kEuro = 0x20AC;

// What the reverse mapping gives for a code point that has no byte.
const unsigned int kNoByte = 0xFFFD;

bool IsRemappedByte(unsigned int b)
{
    return (b >= 24 && b <= 31) || (b >= 128 && b <= 158) || b == 160;
}

}  // namespace

unsigned int PdfDocEncodingToUnicode(void*, unsigned int nCode)
{
    if (nCode >= 24 && nCode <= 31)
        return kLow[nCode - 24];
    if (nCode >= 128 && nCode <= 158)
        return kHigh[nCode - 128];
    if (nCode == 160)
        return kEuro;
    return nCode;
}

unsigned int UnicodeToPdfDocEncoding(void*, unsigned int nCodePoint)
{
    if (IsRemappedByte(nCodePoint))
        return kNoByte;
    if (nCodePoint < 0x0131)
        return nCodePoint;
    if (nCodePoint == kEuro)
        return 160;
    for (unsigned int i = 0; i < 8; ++i)
        if (kLow[i] == nCodePoint)
            return 24 + i;
    for (unsigned int i = 0; i < 31; ++i)
        if (kHigh[i] == nCodePoint)
            return 128 + i;
    return nCodePoint;
}

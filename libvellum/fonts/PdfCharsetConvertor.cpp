/*
 * Converts single codes between byte encodings and Unicode, each convertor through a shared
 * constant instance. Tables from the included data file cover the codes that need them, and most
 * other codes pass through unchanged.
 */
#include "fonts/PdfCharsetConvertor.h"

namespace {

// One entry of a table that Convert searches by halves, so entries must be in ascending order of
// nCode.
struct SPdfCodeMapping {
    unsigned short nCode;
    unsigned short nValue;
};

#include "fonts/PdfCharsetData.inc"

// Stands in where the WinAnsi table holds 0.
const unsigned int kBullet = 0x2022;

}  // namespace

// Function-local statics: the run time creates each once, also when two threads ask first.
const CPdfCharsetConvertor* CPdfWinANSItoUnicodeConvertor::GetInstance()
{
    static const CPdfWinANSItoUnicodeConvertor instance;
    return &instance;
}

unsigned int CPdfWinANSItoUnicodeConvertor::Convert(unsigned int nCode) const
{
    // The table starts at code 127, so 127 reads index 0 and 159 index 32.
    if (nCode < 127 || nCode > 159)
        return nCode;
    unsigned int nValue = kWinAnsi127To159[nCode - 127];
    return nValue ? nValue : kBullet;
}

const CPdfCharsetConvertor* CPdfSymbolToUnicodeConvertor::GetInstance()
{
    static const CPdfSymbolToUnicodeConvertor instance;
    return &instance;
}

unsigned int CPdfSymbolToUnicodeConvertor::Convert(unsigned int nCode) const
{
    return nCode < 256 ? kSymbolToUnicode[nCode] : nCode;
}

const CPdfCharsetConvertor* CPdfDingbatsToUincodeConvertor::GetInstance()
{
    static const CPdfDingbatsToUincodeConvertor instance;
    return &instance;
}

unsigned int CPdfDingbatsToUincodeConvertor::Convert(unsigned int nCode) const
{
    return nCode < 256 ? kDingbatsToUnicode[nCode] : nCode;
}

const CPdfCharsetConvertor* CPdfStandardToUnicodeConvertor::GetInstance()
{
    static const CPdfStandardToUnicodeConvertor instance;
    return &instance;
}

unsigned int CPdfStandardToUnicodeConvertor::Convert(unsigned int nCode) const
{
    // Searches the half-open span from lo to hi. The table lists only remapped codes, so a code
    // not found is its own value.
    unsigned lo = 0, hi = sizeof kStandardRemapped / sizeof kStandardRemapped[0];
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (nCode == kStandardRemapped[mid].nCode)
            return kStandardRemapped[mid].nValue;
        if (nCode < kStandardRemapped[mid].nCode)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nCode;
}

const CPdfCharsetConvertor* CPdfMacRomanToUnicodeConvertor::GetInstance()
{
    static const CPdfMacRomanToUnicodeConvertor instance;
    return &instance;
}

unsigned int CPdfMacRomanToUnicodeConvertor::Convert(unsigned int nCode) const
{
    return nCode >= 128 && nCode <= 255 ? kMacRoman128To255[nCode - 128] : nCode;
}

const CPdfCharsetConvertor* CPdfUnicodeToMacRomanConvertor::GetInstance()
{
    static const CPdfUnicodeToMacRomanConvertor instance;
    return &instance;
}

unsigned int CPdfUnicodeToMacRomanConvertor::Convert(unsigned int nCode) const
{
    if (nCode < 128)
        return nCode;
    // Searches the MacRoman table backwards, from value to index: a match at index 5 gives byte
    // 133. If a value occurred twice, the lower byte would win.
    for (unsigned int i = 0; i < 128; ++i)
        if (kMacRoman128To255[i] == nCode)
            return 128 + i;
    // Code 0 also converts to 0 above, so only for a nonzero input does 0 mean that there is no
    // such character.
    return 0;
}

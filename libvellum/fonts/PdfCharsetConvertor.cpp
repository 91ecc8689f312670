#include "fonts/PdfCharsetConvertor.h"

namespace {

struct SPdfCodeMapping {
    unsigned short nCode;
    unsigned short nValue;
};

#include "fonts/PdfCharsetData.inc"

// Consecutive codes that map to consecutive code points.
struct SCodeRun {
    unsigned char nFirst;
    unsigned char nLast;
    unsigned short nValue;
};

// The Symbol font's codes that are not their own value.
const SCodeRun kSymbolRuns[] = {
    {34, 34, 0x2200},   {36, 36, 0x2203},   {39, 39, 0x220B},   {42, 42, 0x2217},   {45, 45, 0x2212},
    {64, 64, 0x2245},   {65, 66, 0x0391},   {67, 67, 0x03A7},   {68, 69, 0x0394},   {70, 70, 0x03A6},
    {71, 71, 0x0393},   {72, 72, 0x0397},   {73, 73, 0x0399},   {74, 74, 0x03D1},   {75, 78, 0x039A},
    {79, 80, 0x039F},   {81, 81, 0x0398},   {82, 82, 0x03A1},   {83, 85, 0x03A3},   {86, 86, 0x03C2},
    {87, 87, 0x03A9},   {88, 88, 0x039E},   {89, 89, 0x03A8},   {90, 90, 0x0396},   {92, 92, 0x2234},
    {94, 94, 0x22A5},   {96, 96, 0xF8E5},   {97, 98, 0x03B1},   {99, 99, 0x03C7},   {100, 101, 0x03B4},
    {102, 102, 0x03C6}, {103, 103, 0x03B3}, {104, 104, 0x03B7}, {105, 105, 0x03B9}, {106, 106, 0x03D5},
    {107, 110, 0x03BA}, {111, 112, 0x03BF}, {113, 113, 0x03B8}, {114, 114, 0x03C1}, {115, 117, 0x03C3},
    {118, 118, 0x03D6}, {119, 119, 0x03C9}, {120, 120, 0x03BE}, {121, 121, 0x03C8}, {122, 122, 0x03B6},
    {126, 126, 0x223C}, {160, 160, 0x20AC}, {161, 161, 0x03D2}, {162, 162, 0x2032}, {163, 163, 0x2264},
    {164, 164, 0x2044}, {165, 165, 0x221E}, {166, 166, 0x0192}, {167, 167, 0x2663}, {168, 168, 0x2666},
    {169, 169, 0x2665}, {170, 170, 0x2660}, {171, 171, 0x2194}, {172, 175, 0x2190}, {176, 177, 0x00B0},
    {178, 178, 0x2033}, {179, 179, 0x2265}, {180, 180, 0x00D7}, {181, 181, 0x221D}, {182, 182, 0x2202},
    {183, 183, 0x2022}, {184, 184, 0x00F7}, {185, 186, 0x2260}, {187, 187, 0x2248}, {188, 188, 0x2026},
    {189, 190, 0xF8E6}, {191, 191, 0x21B5}, {192, 192, 0x2135}, {193, 193, 0x2111}, {194, 194, 0x211C},
    {195, 195, 0x2118}, {196, 196, 0x2297}, {197, 197, 0x2295}, {198, 198, 0x2205}, {199, 200, 0x2229},
    {201, 201, 0x2283}, {202, 202, 0x2287}, {203, 203, 0x2284}, {204, 204, 0x2282}, {205, 205, 0x2286},
    {206, 207, 0x2208}, {208, 208, 0x2220}, {209, 209, 0x2207}, {210, 210, 0xF6DA}, {211, 211, 0xF6D9},
    {212, 212, 0xF6DB}, {213, 213, 0x220F}, {214, 214, 0x221A}, {215, 215, 0x22C5}, {216, 216, 0x00AC},
    {217, 218, 0x2227}, {219, 219, 0x21D4}, {220, 223, 0x21D0}, {224, 224, 0x25CA}, {225, 225, 0x2329},
    {226, 228, 0xF8E8}, {229, 229, 0x2211}, {230, 232, 0x239B}, {233, 239, 0xF8EE}, {240, 240, 0x00F0},
    {241, 241, 0x232A}, {242, 242, 0x222B}, {243, 243, 0x2320}, {244, 244, 0xF8F5}, {245, 245, 0x2321},
    {246, 248, 0x239E}, {249, 254, 0xF8F9},
};

// The ZapfDingbats font's built-in codes 32-141 and 161-254.
const SCodeRun kDingbatsRuns[] = {
    {32, 32, 0x0020},   {33, 36, 0x2701},   {37, 37, 0x260E},   {38, 41, 0x2706},   {42, 42, 0x261B},
    {43, 43, 0x261E},   {44, 71, 0x270C},   {72, 72, 0x2605},   {73, 107, 0x2729},  {108, 108, 0x25CF},
    {109, 109, 0x274D}, {110, 110, 0x25A0}, {111, 114, 0x274F}, {115, 115, 0x25B2}, {116, 116, 0x25BC},
    {117, 117, 0x25C6}, {118, 118, 0x2756}, {119, 119, 0x25D7}, {120, 126, 0x2758}, {127, 127, 0x007F},
    {128, 141, 0xF8D7}, {161, 167, 0x2761}, {168, 168, 0x2663}, {169, 169, 0x2666}, {170, 170, 0x2665},
    {171, 171, 0x2660}, {172, 181, 0x2460}, {182, 212, 0x2776}, {213, 213, 0x2192}, {214, 215, 0x2194},
    {216, 239, 0x2798}, {240, 240, 0x00F0}, {241, 254, 0x27B1},
};

template <unsigned N>
unsigned int ConvertByRuns(const SCodeRun (&runs)[N], unsigned int nCode)
{
    unsigned lo = 0, hi = N;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (nCode < runs[mid].nFirst)
            hi = mid;
        else if (nCode > runs[mid].nLast)
            lo = mid + 1;
        else
            return runs[mid].nValue + (nCode - runs[mid].nFirst);
    }
    return nCode;
}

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
    return ConvertByRuns(kSymbolRuns, nCode);
}

const CPdfCharsetConvertor* CPdfDingbatsToUincodeConvertor::GetInstance()
{
    static const CPdfDingbatsToUincodeConvertor instance;
    return &instance;
}

unsigned int CPdfDingbatsToUincodeConvertor::Convert(unsigned int nCode) const
{
    return ConvertByRuns(kDingbatsRuns, nCode);
}

const CPdfCharsetConvertor* CPdfStandardToUnicodeConvertor::GetInstance()
{
    static const CPdfStandardToUnicodeConvertor instance;
    return &instance;
}

unsigned int CPdfStandardToUnicodeConvertor::Convert(unsigned int nCode) const
{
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
    for (unsigned int i = 0; i < 128; ++i)
        if (kMacRoman128To255[i] == nCode)
            return 128 + i;
    return 0;
}

/*
 * Translates PostScript glyph names into code points and finds aliases and width tables for
 * standard fonts, all from constant tables. PdfGlyphNameToCodePoints splits a name into
 * components, AddComponent resolves each by the glyph list or by hex digits, and CCodePoints
 * collects the results within the caller's limit.
 */
#include "fonts/PdfGlyphList.h"

#include "core/PdfTrace.h"

#include <string.h>

namespace {

struct SPdfGlyphListEntry {
    const char* name;
    // Up to four units and a terminating zero.
    unsigned short units[5];
};

struct SPdfStandardWidths {
    const char* name;
    int nFirst;
    int nLast;
    const float* pWidths;
};

#include "fonts/PdfGlyphListData.inc"
#include "fonts/PdfStandardWidthsData.inc"

struct SAlias {
    const char* name;
    const char* standard;
};

const SAlias kAliases[] = {
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,Italic", "Times-Italic"},
};

}  // namespace

// A binary search, so kGlyphList must stay sorted in strcmp order; a misplaced entry would make
// names unfindable.
const unsigned short* LookupGlyphName(const char* name)
{
    if (!name)
        return nullptr;
    unsigned i = 0, n = sizeof kGlyphList / sizeof kGlyphList[0];
    while (n > 0) {
        unsigned half = n / 2;
        int c = strcmp(name, kGlyphList[i + half].name);
        if (c == 0)
            return kGlyphList[i + half].units;
        if (c < 0) {
            n = half;
        } else {
            // The candidates are always [i, i + n); the probed entry is dropped as well, so the
            // range shrinks every round.
            i += half + 1;
            n -= half + 1;
        }
    }
    return nullptr;
}

namespace {

bool IsCodePoint(unsigned long u)
{
    // Surrogate values are halves of a UTF-16 pair and not characters.
    return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

// Hex digits of exactly nDigits; false for anything else.
bool ReadHex(const char* p, unsigned nDigits, unsigned long* pValue)
{
    unsigned long u = 0;
    for (unsigned i = 0; i < nDigits; ++i) {
        const char c = p[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return false;
        u = u * 16 + static_cast<unsigned>(d);
    }
    *pValue = u;
    return true;
}

// The letters of the Latin ligatures U+FB00 to U+FB06, zero-terminated.
const unsigned int kLigatures[7][4] = {{'f', 'f'}, {'f', 'i'}, {'f', 'l'}, {'f', 'f', 'i'},
                                       {'f', 'f', 'l'}, {0x17F, 't'}, {'s', 't'}};

class CCodePoints {
public:
    CCodePoints(unsigned int* pOut, unsigned nMax) : m_pOut(pOut), m_nMax(nMax) {}
    // Ligatures recurse one level only, as their letters lie outside the ligature range: U+FB03
    // adds f, f and i. When space runs out, some letters may already be written.
    bool Add(unsigned long u)
    {
        if (u >= 0xFB00 && u <= 0xFB06) {
            for (const unsigned int* p = kLigatures[u - 0xFB00]; *p; ++p)
                if (!Add(*p))
                    return false;
            return true;
        }
        if (m_nCount == m_nMax)
            return false;
        m_pOut[m_nCount++] = static_cast<unsigned int>(u);
        return true;
    }
    unsigned Count() const { return m_nCount; }

private:
    unsigned int* m_pOut;
    unsigned m_nMax;
    unsigned m_nCount = 0;
};

// One component of a name, [p, p + n).
bool AddComponent(const char* p, size_t n, CCodePoints* pOut)
{
    char name[64];
    // Leaves room for the terminator, so components are 1 to 63 characters long.
    if (n == 0 || n >= sizeof name)
        return false;
    memcpy(name, p, n);
    name[n] = 0;
    if (const unsigned short* pUnits = LookupGlyphName(name)) {
        for (unsigned i = 0; i < 4 && pUnits[i]; ++i) {
            unsigned long u = pUnits[i];
            // Joins a surrogate pair and consumes its second unit: D835 DC00 becomes 0x10000 +
            // 0xD400 + 0 = 0x1D400. An unpaired surrogate stays as it is and fails IsCodePoint.
            if (u >= 0xD800 && u < 0xDC00 && pUnits[i + 1] >= 0xDC00 && pUnits[i + 1] < 0xE000)
                u = 0x10000 + ((u - 0xD800) << 10) + (pUnits[++i] - 0xDC00u);
            if (!IsCodePoint(u) || !pOut->Add(u))
                return false;
        }
        return pUnits[0] != 0;
    }
    unsigned long u = 0;
    // Accepts whole groups of four digits only: "uni00410042" has 11 characters, (11 - 3) % 4 is
    // 0, and it yields U+0041 and U+0042.
    if (n >= 7 && (n - 3) % 4 == 0 && strncmp(name, "uni", 3) == 0) {
        for (size_t at = 3; at < n; at += 4)
            if (!ReadHex(name + at, 4, &u) || !IsCodePoint(u) || !pOut->Add(u))
                return false;
        return true;
    }
    return n >= 5 && n <= 7 && name[0] == 'u' && ReadHex(name + 1, static_cast<unsigned>(n - 1), &u) &&
           IsCodePoint(u) && pOut->Add(u);
}

}  // namespace

unsigned PdfGlyphNameToCodePoints(const char* name, unsigned int* pOut, unsigned nMax)
{
    if (!name)
        return 0;
    // A name beginning with a dot, such as ".notdef", leaves nothing to parse and counts 0.
    const char* pEnd = strchr(name, '.');
    if (!pEnd)
        pEnd = name + strlen(name);
    CCodePoints out(pOut, nMax);
    for (const char* p = name; p < pEnd;) {
        const char* pStop = static_cast<const char*>(memchr(p, '_', static_cast<size_t>(pEnd - p)));
        if (!pStop)
            pStop = pEnd;
        // One unreadable component rejects the whole name, including an empty one as in "a__b";
        // pOut may then hold partial output that the 0 tells callers to ignore.
        if (!AddComponent(p, static_cast<size_t>(pStop - p), &out))
            return 0;
        p = pStop + 1;
    }
    return out.Count();
}

// Matches exactly, including case. The result is either a constant string or the caller's own
// pointer, which then lives only as long as the argument.
const char* GetStandardFontAlias(const char* name)
{
    if (!name)
        return nullptr;
    for (const SAlias& alias : kAliases)
        if (strcmp(name, alias.name) == 0)
            return alias.standard;
    return name;
}

// The width of a code is at index code - *pFirst. Both outputs stay unwritten when no table
// matches.
const float* GetStandardFontWidths(const char* name, int* pFirst, int* pLast)
{
    for (const SPdfStandardWidths& table : kStandardWidths) {
        if (name && strcmp(name, table.name) == 0) {
            *pFirst = table.nFirst;
            *pLast = table.nLast;
            return table.pWidths;
        }
    }
    PdfTrace("ERROR: Unknown standard font '%s' widths\n", name ? name : "(null)");
    return nullptr;
}

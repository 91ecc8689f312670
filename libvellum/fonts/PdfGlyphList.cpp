#include "fonts/PdfGlyphList.h"

#include "core/PdfTrace.h"

#include <string.h>

namespace {

struct SPdfGlyphListEntry {
    const char* name;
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
            i += half + 1;
            n -= half + 1;
        }
    }
    return nullptr;
}

const char* GetStandardFontAlias(const char* name)
{
    if (!name)
        return nullptr;
    for (const SAlias& alias : kAliases)
        if (strcmp(name, alias.name) == 0)
            return alias.standard;
    return name;
}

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

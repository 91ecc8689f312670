#ifndef VELLUM_FONTS_PDFFONTCACHE_H
#define VELLUM_FONTS_PDFFONTCACHE_H

#include "core/PdfMap.h"

class CPdfFont;

// The fonts of one resources dictionary by resource name, each holding one reference of the
// cache; the content executor clears it whenever its resources change.
class CPdfFontCache {
public:
    CPdfFontCache() = default;
    CPdfFontCache(const CPdfFontCache&) = delete;
    CPdfFontCache& operator=(const CPdfFontCache&) = delete;
    ~CPdfFontCache() { Clear(); }

    // The font cached under the name (exact bytes), or null; no reference is added.
    CPdfFont* Find(const char* name) const;
    // Adds the name (copied) with a new reference to the font; callers look the name up first.
    int Insert(const char* name, CPdfFont* pFont);
    // Frees the names and drops the fonts (deleting those that reach zero).
    void Clear();
    unsigned Count() const { return m_fonts.Count(); }

private:
    CPdfMap<const char*, CPdfFont*, CPdfStrOrder> m_fonts;
};

#endif

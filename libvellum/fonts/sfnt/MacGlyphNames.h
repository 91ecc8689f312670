#ifndef VELLUM_FONTS_SFNT_MACGLYPHNAMES_H
#define VELLUM_FONTS_SFNT_MACGLYPHNAMES_H

namespace sfnt {

// The standard Macintosh glyph names that post tables refer to by index below 258.
constexpr unsigned kMacGlyphNameCount = 258;
extern const char* const kMacGlyphNames[kMacGlyphNameCount];

} // namespace sfnt

#endif

#ifndef VELLUM_FONTS_PDFGLYPHLIST_H
#define VELLUM_FONTS_PDFGLYPHLIST_H

// The glyph list: a PostScript glyph name -> its UTF-16 units (one to four, zero-terminated),
// or null when the name is not listed. uniXXXX names are not decoded here.
const unsigned short* LookupGlyphName(const char* name);

// The characters a glyph name stands for, as a reader of the text expects them: a name of the
// glyph list, uniXXXX (one or more groups of four digits) or uXXXX to uXXXXXX, components
// joined by '_', anything after the first '.' ignored; the Latin ligatures (fi, ffl, f_f_i,
// ...) are spelt out letter by letter. At most nMax code points go to pOut; their count, 0
// when the name stands for nothing readable or needs more than nMax.
unsigned PdfGlyphNameToCodePoints(const char* name, unsigned int* pOut, unsigned nMax);

// The standard font a few common other names stand for ("TimesNewRoman,Bold" is
// "Times-Bold"); any other name comes back as it is; null for null.
const char* GetStandardFontAlias(const char* name);

// Advance widths in thousandths of text space of a standard font (exact name), one per code
// from *pFirst to *pLast; null, with an error trace, for a font without a table.
const float* GetStandardFontWidths(const char* name, int* pFirst, int* pLast);

#endif

#ifndef VELLUM_FONTS_PDFTRUETYPEFONT_H
#define VELLUM_FONTS_PDFTRUETYPEFONT_H

#include "fonts/PdfType1Font.h"

// A simple TrueType font: symbolic fonts look codes up in their (3, 0) or (1, 0) charmap,
// others by Unicode, or by Mac Roman code where a face has nothing else.
class CPdfTrueTypeFont : public CPdfType1Font {
public:
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont, CPdfFont** ppFont);

    int GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override;
    int SetEncoding(const char* name) override;

protected:
    FT_UInt GetBuiltInGlyph(unsigned nCode) const override;

private:
    // A symbolic font's glyph of a code in its own charmap.
    FT_UInt GetSymbolicGlyph(FT_Face face, unsigned nCode) const;

    const CPdfCharsetConvertor* m_pMacRoman = nullptr;
};

#endif

#ifndef VELLUM_FONTS_PDFTYPE1FONT_H
#define VELLUM_FONTS_PDFTYPE1FONT_H

#include "core/PdfErrors.h"
#include "fonts/PdfFreeTypeFont.h"

#include <new>

class CPdfCharsetConvertor;
class CPdfObject;

// A simple font of one-byte codes (Type 1, MMType1 and unknown subtypes): /Widths, /Encoding
// with /Differences, glyphs by name from an embedded program or by Unicode from system faces.
class CPdfType1Font : public CPdfFreeTypeFont {
public:
    // The factory's creator; the resources are not used.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont, CPdfFont** ppFont);
    ~CPdfType1Font() override;

    int GetFontType() const override { return PDF_FONT_SIMPLE; }
    const unsigned char* ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode) override;
    int GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override;
    int ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength, unsigned int* pUnicode,
                  CPdfCodePointList* pSequence) override;
    // Chooses the charmap and the code-to-Unicode convertor for a predefined encoding name
    // (null: the font's own encoding).
    virtual int SetEncoding(const char* name);

protected:
    friend class CPdfFont;
    int Init(CPdfDocument* pDocument, CPdfDictionary* pFont);
    // The /Differences name of a code, or null.
    const char* DifferenceName(unsigned nCode) const { return nCode < 256 ? m_pDifferences[nCode] : nullptr; }
    // The Unicode value a glyph name stands for: the code itself when the glyph list has no
    // single code point for it.
    static unsigned int NameToUnicode(const char* name, unsigned int nCode);
    // The glyph of an embedded program a code draws through the program's own encoding (its
    // built-in encoding, a symbolic cmap), 0 when the code is drawn by name or by Unicode.
    virtual FT_UInt GetBuiltInGlyph(unsigned nCode) const;
    // The advance of a code covered by /Widths into *pAdvanceX.
    void ApplyWidth(unsigned nCode, CPdfRasterDevice* pDevice, float* pAdvanceX) const;
    static FT_CharMap FindCharmap(FT_Face face, int nPlatform, int nEncoding);
    static bool IsCharmap(FT_Face face, int nPlatform, int nEncoding);

    const CPdfCharsetConvertor* m_pConvertor = nullptr;

private:
    // The text of a glyph name: one character, or several in the sequence; -998 for a name
    // that stands for none, -997 for several without a sequence.
    static int GlyphNameToUnicode(const char* name, unsigned int* pUnicode, CPdfCodePointList* pSequence);
    int ReadWidths(CPdfDocument* pDocument, CPdfDictionary* pFont);
    int LoadEncoding(CPdfDocument* pDocument, CPdfObject* pValue, bool bLoaded);
    int ReadDifferences(CPdfDocument* pDocument, CPdfDictionary* pEncoding);

    char* m_pDifferences[256] = {};
    unsigned char m_nFirstChar = 0;
    unsigned char m_nLastChar = 0;
    float* m_pWidths = nullptr;
    unsigned m_nWidths = 0;
};

#endif

#ifndef VELLUM_FONTS_PDFTYPE3FONT_H
#define VELLUM_FONTS_PDFTYPE3FONT_H

#include "core/PdfGeometry.h"
#include "fonts/PdfFont.h"

class CPdfArray;
class CPdfCharsetConvertor;
class CPdfObject;

// A font whose glyphs are content streams of its own (/CharProcs), run on the device under the
// glyph matrix by an executor of their own, with advances from /Widths. Codes are one byte;
// a code reaches its procedure only through the glyph name /Differences gives it.
class CPdfType3Font : public CPdfFont {
public:
    // Type 3 glyphs drawing Type 3 text nest at most this deep: a glyph procedure kept as a
    // string never meets the document's load guard, so a glyph showing itself would recurse.
    static const int kMaxNesting = 8;

    // The resources are those of the content that uses the font: its glyph procedures fall
    // back on them when the font has none. On failure *ppFont is null.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont, CPdfFont** ppFont);
    ~CPdfType3Font() override;

    int GetFontType() const override { return PDF_FONT_TYPE3; }
    const unsigned char* ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode) override;
    // Runs the code's glyph procedure (unless the text is invisible or the glyph's box misses
    // the clip) and gives the advance from /Widths. -999, without an advance, for a code
    // without a glyph name; errors inside the procedure other than -1000 are not reported.
    int GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override;
    float GetAscent() override { return 1.0f; }
    float GetDescent() override { return 0.0f; }
    int ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength, unsigned int* pUnicode,
                  CPdfCodePointList* pSequence) override;

    // "MacRomanEncoding" or "WinAnsiEncoding"; -989 for "MacExpertEncoding", -999 otherwise.
    int SetBaseEncoding(const char* name);
    // Whether a glyph drawn under the state's CTM (the glyph matrix) may touch the clip box.
    bool IsGlyphVisible(CPdfRasterDevice* pDevice) const;
    const CPdfMatrix& GetFontMatrix() const { return m_fontMatrix; }
    unsigned GetFirstCode() const { return m_nFirstCode; }
    unsigned GetLastCode() const { return m_nLastCode; }
    // The glyph name of a code, or null.
    const char* GetGlyphName(unsigned nCode) const;

private:
    friend class CPdfFont;
    CPdfType3Font() = default;
    int Init(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont);
    int ReadCodes(CPdfDictionary* pFont, CPdfArray* pWidths);
    int LoadEncoding(CPdfDictionary* pEncoding);
    int LoadFontMatrix(CPdfObject* pValue);
    // A dictionary entry made the font's own: a direct dictionary cloned, a reference loaded.
    // -999 for anything else.
    int OwnDictionary(CPdfObject* pValue, CPdfDictionary** ppOwn);
    int RunProcedure(CPdfRasterDevice* pDevice, const char* name, CPdfObject* pProcedure);

    char** m_ppGlyphNames = nullptr;
    unsigned char m_nFirstCode = 0;
    unsigned char m_nLastCode = 0;
    float* m_pWidths = nullptr;
    CPdfDictionary* m_pProcedures = nullptr;
    CPdfDocument* m_pDocument = nullptr;
    CPdfMatrix m_fontMatrix = {1, 0, 0, 1, 0, 0};
    const CPdfCharsetConvertor* m_pConvertor = nullptr;
    // Retained: a font may outlive the content whose resources it was made with.
    CPdfDictionary* m_pFallbackResources = nullptr;
    CPdfDictionary* m_pResources = nullptr;
    float m_box[4] = {0, 0, 0, 0};
};

#endif

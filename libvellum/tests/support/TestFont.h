#ifndef VELLUM_TESTS_SUPPORT_TESTFONT_H
#define VELLUM_TESTS_SUPPORT_TESTFONT_H

#include "core/PdfErrors.h"
#include "fonts/PdfFont.h"

#include <map>
#include <set>
#include <vector>

class CPdfDictionary;

// A font for text-showing tests: one byte per code (or two for the bytes marked as lead
// bytes), an advance per code in text space for a font size of 1, and a box of full coverage
// drawn through FillGlyph at each glyph's origin. Horizontal advances are scaled by the state's
// font size and horizontal scaling, vertical ones by the font size, as real fonts report them.
class CTestFont : public CPdfFont {
public:
    // The dictionary's /ToUnicode reference is read when one is given; *pDeleted is set when
    // the font is deleted.
    explicit CTestFont(CPdfDictionary* pDict = nullptr, bool* pDeleted = nullptr);
    ~CTestFont() override;

    const unsigned char* ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode) override;
    int GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override;
    float GetAscent() override { return ascent; }
    float GetDescent() override { return descent; }
    // The table's characters first, then the font's ToUnicode map; a code in neither leaves
    // the caller's value.
    int ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength, unsigned int* pUnicode,
                  CPdfCodePointList* pSequence) override;
    bool IsHorizontal() override { return !vertical; }

    float defaultAdvance = 0.5f;
    std::map<unsigned, float> advances;
    std::map<unsigned, std::vector<unsigned>> unicode;
    // Codes whose glyph is not drawn: GetGlyph reports their advance and answers glyphStatus.
    std::set<unsigned> missing;
    int glyphStatus = PDF_ERR_NOT_FOUND;
    // First bytes of two-byte codes.
    std::set<unsigned char> leadBytes;
    float ascent = 1.0f;
    float descent = 0.0f;
    bool vertical = false;
    // The box drawn per glyph, in pixels; nothing when either is 0.
    int boxWidth = 0;
    int boxHeight = 0;
    // Every code GetGlyph was asked for, in order.
    std::vector<unsigned> shown;

private:
    float Advance(unsigned nCode) const;
    void DrawBox(CPdfRasterDevice* pDevice) const;

    bool* m_pDeleted;
};

#endif

#ifndef VELLUM_FONTS_PDFTYPE0FONT_H
#define VELLUM_FONTS_PDFTYPE0FONT_H

#include "fonts/PdfFont.h"

class CPdfCIDFont;
class CPdfObject;

// A composite font: codes read through its encoding CMap become CIDs that its one descendant
// draws. It owns the descendant; others read it but never retain it.
class CPdfType0Font : public CPdfFont {
public:
    // The factory's creator; the resources are not used.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont, CPdfFont** ppFont);
    ~CPdfType0Font() override;

    int GetFontType() const override { return PDF_FONT_TYPE0; }
    const unsigned char* ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode) override;
    int GetGlyph(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override;
    float GetAscent() override;
    float GetDescent() override;
    int ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength, unsigned int* pUnicode,
                  CPdfCodePointList* pSequence) override;
    bool IsHorizontal() override { return m_pEncoding->GetWMode() == 0; }
    uint64_t GetProgramSize() const override;

    CPdfCIDFont* GetDescendant() const { return m_pDescendant; }

private:
    friend class CPdfFont;
    int Init(CPdfDocument* pDocument, CPdfDictionary* pFont);
    int LoadEncoding(CPdfDocument* pDocument, CPdfObject* pValue, bool bLoaded, bool* pIdentity);

    CPdfCIDFont* m_pDescendant = nullptr;
    CPdfCMap* m_pEncoding = nullptr;
};

#endif

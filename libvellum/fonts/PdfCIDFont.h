#ifndef VELLUM_FONTS_PDFCIDFONT_H
#define VELLUM_FONTS_PDFCIDFONT_H

#include "fonts/PdfFreeTypeFont.h"

class CPdfArray;

// The descendant of a Type 0 font: draws CIDs from its embedded program (through
// /CIDToGIDMap) or from system faces (through a CID-to-Unicode map), with the widths of /W,
// /DW, /W2 and /DW2.
class CPdfCIDFont : public CPdfFreeTypeFont {
public:
    // The decoded /CIDToGIDMap: big-endian glyph indexes, at most kMaxBytes (all 65536 CIDs).
    class CCIDtoGIDMap : public CPdfStream {
    public:
        static constexpr int64_t kMaxBytes = 131072;
        explicit CCIDtoGIDMap(CPdfDocument* pDocument);
        ~CCIDtoGIDMap() override;
        int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;
        // The glyph of a CID when the map holds both of its bytes.
        bool Lookup(unsigned nCid, unsigned* pGlyph) const;

    private:
        unsigned char* m_pData = nullptr;
        int64_t m_nUsed = 0;
        int64_t m_nCapacity = 0;
    };

    // A run of CIDs with one width (/W) or vertical advance (/W2).
    struct SWidthRange {
        uint32_t first;
        uint32_t count;
        float value;
        uint32_t order;
    };
    // Ranges sorted by first CID (the earlier read first among equal starts), with the largest
    // end so far, so that a CID's first containing range is found by binary search.
    class CWidthList {
    public:
        ~CWidthList();
        // CIDs are clipped to 0-65535; a range starting past them is dropped. false on memory.
        bool Add(int64_t first, int64_t count, float value);
        void Finish();
        const SWidthRange* Find(unsigned nCid) const;
        unsigned Count() const { return m_nCount; }

    private:
        SWidthRange* m_pRanges = nullptr;
        uint32_t* m_pMaxEnd = nullptr;
        unsigned m_nCount = 0;
        unsigned m_nCapacity = 0;
    };

    static int Create(CPdfDocument* pDocument, CPdfFont* pParent, CPdfDictionary* pFont, bool bIdentityEncoding,
                      CPdfFont** ppFont);
    ~CPdfCIDFont() override;

    int GetFontType() const override { return PDF_FONT_CID; }
    const unsigned char* ReadCharCode(const unsigned char*, unsigned, unsigned int*) override { return nullptr; }
    int GetGlyph(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) override
    {
        return DrawCID(nCid, pDevice, pAdvanceX, pAdvanceY);
    }
    int ToUnicode(CPdfDocument*, const unsigned char*, unsigned, unsigned int*, CPdfCodePointList*) override
    {
        return PDF_ERR_INVALID;
    }
    virtual int DrawCID(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY);
    // The horizontal advance of the CID's glyph in the face, at the device state's font size and
    // horizontal scaling, before /W or /DW replace it; nothing is drawn. Newlines that the font
    // skips advance 0.
    int GetFaceAdvance(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvance);

    // The collection map's value of a CID; false (the value left) without one.
    bool CIDToUnicode(unsigned nCid, unsigned int* pUnicode, CPdfCodePointList* pSequence);
    void SetHorizontal(bool bHorizontal) { m_bHorizontal = bHorizontal; }
    float GetWidth(unsigned nCid) const;
    float GetVerticalAdvance(unsigned nCid) const;
    float GetVerticalOrigin() const { return m_fVerticalOrigin; }
    bool SkipsNewlines() const { return m_bSkipNewlines != 0; }

private:
    friend class CPdfFont;
    int Init(CPdfDocument* pDocument, CPdfFont* pParent, CPdfDictionary* pFont, bool bIdentityEncoding);
    int ReadWidths(CPdfDocument* pDocument, CPdfObject* pValue, bool bHorizontal);
    int ReadWidthArray(CPdfArray* pWidths, CPdfIndirectObject* pResolver, bool bHorizontal);
    int ReadDW2(CPdfDocument* pDocument, CPdfObject* pValue);
    int LoadCIDToGIDMap(CPdfDocument* pDocument, CPdfDictionary* pFont);
    int LoadOrderingCMap(CPdfDocument* pDocument, const char* collection);
    CPdfCMap* UnicodeMap();
    // The glyph of a CID in the current face (system faces tried in turn) and the code that
    // newline skipping tests.
    int FindGlyph(unsigned nCid, unsigned* pGlyph, unsigned* pTested);

    CWidthList m_widths;
    CWidthList m_verticalWidths;
    float m_fDefaultWidth = 1000.0f;
    float m_fVerticalOrigin = 880.0f;
    float m_fVerticalAdvance = -1000.0f;
    CPdfCMap* m_pUnicodeMap = nullptr;
    bool m_bHorizontal = true;
    unsigned char m_bSkipNewlines = 0;
    CCIDtoGIDMap* m_pCIDToGID = nullptr;
};

#endif

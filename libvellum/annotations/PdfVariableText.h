#ifndef VELLUM_ANNOTATIONS_PDFVARIABLETEXT_H
#define VELLUM_ANNOTATIONS_PDFVARIABLETEXT_H

#include "core/PdfMap.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "graphics/PdfOperatorExecutor.h"

#include <stdint.h>

class CPdfCIDFont;
class CPdfDictionary;
class CPdfDocument;
class CPdfRasterDevice;

// The text of a free text annotation or a text or choice widget, laid out for its generated
// appearance: the font and size of its default appearance (/DA), a Type0 font resource over a
// CIDFontType2 that shows UTF-16 code units directly, line breaking for a width with
// bidirectional reordering and Arabic shaping, and the widths of the codes used.
class CPdfVariableText {
public:
    // A stretch of the code buffer on one line with one direction; runs follow each other in
    // the buffer.
    struct SRun {
        int32_t nBytes;
        int32_t nLine;
        float fWidth;
        unsigned char bRightToLeft;
        unsigned char bRightToLeftParagraph;
    };
    typedef CPdfVector<SRun, 10> CRuns;

    // Widths of code units in place of the font's, for layouts measured another way.
    class IWidthSource {
    public:
        virtual int GetWidth(CPdfRasterDevice* pDevice, unsigned short nCode, float* pWidth) = 0;

    protected:
        ~IWidthSource() = default;
    };

    // Reads /DA up to its first Tf, whose name becomes the font resource; only what a /DA may
    // hold runs on the scratch device.
    class CFontSetter : public CPdfOperatorExecutor {
    public:
        CFontSetter(CPdfVariableText* pText, CPdfDocument* pDocument, CPdfRasterDevice* pDevice);
        ~CFontSetter() override;
        void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
        void OnName(CPdfParser* pParser, const char* pName) override;

    private:
        CPdfVariableText* m_pText;
        CPdfAsciiStringBuffer m_firstName;
        bool m_bFirstIsName = false;
    };

    // Longest text laid out, in UTF-16 units: ICU counts in 32 bits, and the code buffer holds
    // two bytes per unit.
    static constexpr int32_t kMaxTextUnits = 1 << 24;

    explicit CPdfVariableText(CPdfDocument* pDocument);
    CPdfVariableText(const CPdfVariableText&) = delete;
    CPdfVariableText& operator=(const CPdfVariableText&) = delete;
    ~CPdfVariableText();

    // Creates the font resource for the /DA font (none without Tf); the width cache is emptied.
    int SetDefaultAppearance(const char* pDefaultAppearance);
    int CreateFontResource(const char* pName);
    // Sets the device's text and graphics state from /DA with the font resources; a font size
    // of 0 is derived from the height and the font's descent.
    int ApplyDefaultAppearance(CPdfRasterDevice* pDevice, const char* pDefaultAppearance, float fHeight);
    // Replaces the laid-out text by the layout of the zero-terminated text for the width, then
    // writes /W. A failure leaves no codes, runs or line widths.
    int Layout(CPdfRasterDevice* pDevice, const unsigned short* pText, float fMaxWidth);
    void Measure(float fLineHeight, float* pWidestLine, float* pTotalHeight, int* pLineCount) const;
    // No laid-out text any more.
    void ClearLayout();

    // A code's width at the device's font size and horizontal scaling, cached; -999 without a
    // usable font.
    int GetGlyphWidth(CPdfRasterDevice* pDevice, unsigned short nCode, float* pWidth);
    float FindWidth(unsigned short nCode) const;
    int InsertWidth(unsigned short nCode, float fWidth);
    int AppendCode(unsigned short nCode);
    // /W of the CIDFont from the cached widths; -999 without a font dictionary.
    int BuildWidths(CPdfRasterDevice* pDevice);

    void SetWidthSource(IWidthSource* pSource);
    CPdfDocument* GetDocument() const { return m_pDocument; }
    const unsigned char* GetCodes() const { return m_pCodes; }
    unsigned GetCodeLength() const { return m_nCodeLength; }
    const CRuns& GetRuns() const { return m_runs; }
    unsigned GetLineCount() const { return m_lineWidths.Size(); }
    // 0 for a line outside the table.
    float GetLineWidth(int nLine) const;
    CPdfDictionary* GetFontResources() const { return m_pFontResources; }
    CPdfDictionary* GetFontDictionary() const { return m_pFontDictionary; }

private:
    // The descendant of the device's current font when it is a Type 0 font; -999 otherwise.
    static int GetLayoutFont(CPdfRasterDevice* pDevice, CPdfCIDFont** ppFont);
    // The device's font size times its horizontal scaling.
    static float TextScale(CPdfRasterDevice* pDevice);
    void ClearWidths();
    int LayoutRuns(CPdfRasterDevice* pDevice, const unsigned short* pText, int32_t nLength, float fMaxWidth);
    int AddRun(int32_t nBytes, int32_t nLine, float fWidth, bool bRightToLeft, bool bRightToLeftParagraph);
    int AddLineWidth(float fWidth);

    CPdfDocument* m_pDocument;
    unsigned char* m_pCodes = nullptr;
    int64_t m_nCodeCapacity = 0;
    unsigned m_nCodeLength = 0;
    CRuns m_runs;
    CPdfVector<float, 10> m_lineWidths;
    CPdfDictionary* m_pFontResources = nullptr;
    CPdfDictionary* m_pFontDictionary = nullptr;
    // Widths belong to one font and one scale: another empties the cache.
    CPdfMap<int, float, CPdfIntOrder> m_widths;
    const void* m_pWidthFont = nullptr;
    float m_fWidthScale = 0.0f;
    IWidthSource* m_pWidthSource = nullptr;
};

#endif

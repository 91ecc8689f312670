#ifndef VELLUM_ANNOTATIONS_PDFAPPEARANCESTREAM_H
#define VELLUM_ANNOTATIONS_PDFAPPEARANCESTREAM_H

#include "core/PdfGeometry.h"
#include "core/PdfString.h"

#include <stdint.h>

class CPdfDictionary;
class CPdfDocument;
class CPdfRasterDevice;

// Writes the content and the form XObject dictionary of a generated appearance, one method per
// content operator. Numbers have fixed formats in the C locale (non-finite ones as 0). Every
// writing method returns its status and records a failure in the sticky status, so a caller
// may write a whole sequence and check once with TakeStatus. A failed write leaves the content
// as it was. One writer serves one appearance.
class CPdfAppearanceStream {
public:
    // Optional graphics-state parameters, each with a presence flag.
    class CExtGState {
    public:
        static const unsigned kMaxBlendModeLength = 19;

        CExtGState() { Reset(); }
        void Reset();
        void InitWithBlendMode(const char* pName);
        // Blend mode Normal and, below 255, both alphas opacity / 255; other flags unchanged.
        void InitForOpacity(unsigned char nOpacity);
        // Longer names are cut.
        void SetBlendMode(const char* pName);
        void SetLineWidth(float fWidth);
        void SetLineCap(unsigned char nCap);
        void SetLineJoin(unsigned char nJoin);
        void SetStrokeAlpha(float fAlpha);
        void SetFillAlpha(float fAlpha);
        // Takes /BM, /CA, /ca, /LW, /LC and /LJ where present, not following references.
        void ReadFrom(CPdfDictionary* pDictionary);
        // Same flags and, where present, the same values.
        bool Matches(const CExtGState& other) const;

        bool m_bHasBlendMode;
        char m_blendMode[kMaxBlendModeLength + 1];
        bool m_bHasLineWidth;
        float m_fLineWidth;
        bool m_bHasLineCap;
        unsigned char m_nLineCap;
        bool m_bHasLineJoin;
        unsigned char m_nLineJoin;
        bool m_bHasStrokeAlpha;
        float m_fStrokeAlpha;
        bool m_bHasFillAlpha;
        float m_fFillAlpha;
    };

    CPdfAppearanceStream();
    CPdfAppearanceStream(const CPdfAppearanceStream&) = delete;
    CPdfAppearanceStream& operator=(const CPdfAppearanceStream&) = delete;
    virtual ~CPdfAppearanceStream();

    // Builds the form dictionary (with << /GS0 ... >> as /ExtGState when a record is given) and
    // keeps the matrix; the content is not cleared.
    int Begin(const CPdfPoint& lowerLeft, const CPdfPoint& upperRight, const CPdfMatrix& matrix,
              const CExtGState* pGraphicsState);
    // A new form dictionary: /BBox with the points as given, /Matrix, /Resources with
    // /ProcSet [/PDF] and the optional /ExtGState.
    static int CreateFormDictionary(CPdfDictionary** ppDictionary, const CPdfPoint& lowerLeft,
                                    const CPdfPoint& upperRight, const CPdfMatrix& matrix,
                                    CPdfDictionary* pExtGState);
    static int CreateExtGState(const CExtGState& record, CPdfDictionary** ppDictionary);
    // Stores the dictionary as /Resources /Font.
    int SetFontResources(CPdfDictionary* pFonts);
    // /Resources /Font becomes a new dictionary holding only this reference.
    int AddFontResource(const char* pName, int nNumber, int nGeneration);
    // Runs the content written so far on the device, with the given resources or, when null,
    // the form's own; the form's matrix is the caller's to apply. The executor's status.
    int Draw(CPdfDocument* pDocument, CPdfRasterDevice* pDevice, CPdfDictionary* pResources);

    CPdfDictionary* GetFormDictionary() const { return m_pForm; }
    const CPdfAsciiStringBuffer& GetContent() const { return m_content; }
    const CPdfMatrix& GetMatrix() const { return m_matrix; }
    bool InTextArray() const { return m_bInTextArray; }

    // Clears the status; with a name then selects that graphics state ("/name gs").
    int ResetStatus(const char* pName);
    int TakeStatus();
    void SetStatus(int status);

    int SaveState();
    int RestoreState();
    int Concat(const CPdfMatrix& matrix);
    int SetLineWidth(float fWidth);
    int SetDash(const float* pValues, int nCount, float fPhase);
    // 0xRRGGBB; higher bits are ignored.
    int SetStrokeColor(uint32_t nRGB);
    int SetFillColor(uint32_t nRGB);
    int MoveTo(float x, float y);
    int LineTo(float x, float y);
    int CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
    int Rectangle(float x, float y, float fWidth, float fHeight);
    int RectangleFromRect(const CPdfRect& rect);
    int ClosePath();
    int Stroke();
    int Fill(bool bNonZero);
    int FillStroke(bool bNonZero);
    int Clip(bool bNonZero);
    int EndPath();
    int BeginMarkedContent(const char* pTag);
    int EndMarkedContent();
    int BeginText();
    int EndText();
    // The size is rounded to one decimal.
    int SetFont(const char* pName, float fSize);
    int MoveText(float dx, float dy);
    int ShowText(const char* pBytes, unsigned nLength);
    int BeginTextArray(bool bClearAdjustment);
    // Thousandths of text space, written once before the next string of the array.
    void AddTextAdjustment(float fValue) { m_fPendingAdjustment += fValue; }
    float GetPendingAdjustment() const { return m_fPendingAdjustment; }
    int AddTextString(const char* pBytes, unsigned nLength);
    // An array without elements is taken back; an adjustment still pending is dropped.
    int EndTextArray();
    int AppendRaw(const CPdfStringT<char>& text);
    // Selects an equal /ExtGState entry of the form, or adds the record under the first free
    // "GS<n>" counting from the entry count.
    int SetExtGState(const CExtGState& record);
    int WriteLiteralString(const char* pBytes, unsigned nLength);

    // A colour byte as written and stored: rounded to four decimals, in single precision.
    static float ColorComponent(unsigned nByte);

private:
    // Appends without recording; the buffer grows geometrically.
    int Put(const char* pBytes, unsigned nLength);
    // Put, recorded.
    int Write(const char* pBytes, unsigned nLength);
    // Takes a failed multi-part write back to the mark and records the status.
    int Rollback(unsigned nMark, int status);
    // "/" and the name in PDF name form.
    int PutName(const char* pName);
    int PutLiteral(const char* pBytes, unsigned nLength);
    int WriteNameOperator(const char* pName, const char* pOperator);
    int WriteNumbers(const float* pValues, unsigned nCount, unsigned nDecimals, const char* pOperator);
    int WriteColor(uint32_t nRGB, const char* pOperator);
    int Record(int status);
    // The form's /Resources dictionary, or null before Begin.
    CPdfDictionary* GetResources() const;

    CPdfDictionary* m_pForm = nullptr;
    CPdfAsciiStringBuffer m_content;
    CPdfMatrix m_matrix;
    bool m_bInTextArray = false;
    float m_fPendingAdjustment = 0;
    int m_status = 0;
};

#endif

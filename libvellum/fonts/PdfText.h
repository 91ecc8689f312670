#ifndef VELLUM_FONTS_PDFTEXT_H
#define VELLUM_FONTS_PDFTEXT_H

#include "core/PdfGeometry.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

class CPdfLayoutAnalysis;

// One run of a laid-out variable text: the store keeps these so that hit tests and carets can
// follow the writing direction of the runs the captured lines came from.
struct CPdfTextRange {
    unsigned nLength;  // UTF-16 units of the run
    unsigned nSourceLine;
    float fWidth;  // carried for the layout's owner, never read here
    unsigned char bRightToLeft;
    unsigned char bParagraphRightToLeft;

    // The run's direction differs from its paragraph's.
    bool GoesAgainstParagraph() const { return (bRightToLeft != 0) != (bParagraphRightToLeft != 0); }
};

// Which side of a line's box a point lies on (see CPdfTextLine::ClassifyPoint).
struct CPdfTextPointClass {
    bool bBeyondFirstSide;
    bool bBeyondSecondSide;
    bool bBeforeStart;
    bool bPastEnd;
};

// A captured line: UTF-16 units with one advance each, placed on the device by one matrix.
// Line space runs along the baseline from the first glyph's start (x) and across it from the
// bottom of the glyph box (y). The store owns the unit and advance arrays.
struct CPdfTextLine {
    CPdfMatrix m_matrix;
    float m_fHeight;
    float m_fBaselineOffset;
    unsigned m_nCount;  // at least 1
    unsigned short* m_pUnits;
    float* m_pAdvances;  // the low unit of a surrogate pair has 0
    float m_fWidth;
    unsigned m_nRangeIndex;  // not below the store's range count: no range

    // The line-space point mapped to the device.
    CPdfPoint Map(float x, float y) const;
    // The start of unit k: the advances of units 0 to k-1.
    float X(unsigned k) const;
    // Units first .. first+n-1: (x(first), 0), (x(first+n), 0), (x(first+n), h), (x(first), h).
    void GetQuadrilateral(unsigned nFirst, unsigned n, CPdfQuadrilateral* pOut) const;
    // The box from x0 to x1 along the line, corners in the same order.
    void GetSpan(float x0, float x1, CPdfQuadrilateral* pOut) const;
    // Odd crossings of the quadrilateral's edges; a point on a left or right edge is outside.
    bool ContainsPoint(unsigned nFirst, unsigned n, const CPdfPoint& point) const;
    static bool QuadContains(const CPdfQuadrilateral& quad, const CPdfPoint& point);
    CPdfTextPointClass ClassifyPoint(const CPdfPoint& point) const;
    // Where a caret before unit k stands along the line; a right-to-left run counts from its end.
    float GetCaretX(const CPdfTextRange* pRange, unsigned k) const;
    bool IsSingular() const;
};

// The text one rendering pass captured from a page or an annotation, as lines in content order,
// with the selection state of the page (anchor, cursor, caret, quadrilaterals). Offsets count
// UTF-16 units through the lines in order; nothing separates two lines.
class CPdfText {
public:
    CPdfText();
    CPdfText(const CPdfText&) = delete;
    CPdfText& operator=(const CPdfText&) = delete;
    ~CPdfText();

    // Tab, line feed, carriage return and space; what separates words.
    static bool IsWhitespace(unsigned short unit);

    // Drops the lines, the selection quadrilaterals and the layout analysis. Anchor, cursor,
    // carets, the last matrix and the range table stay.
    void Clear();

    // Takes the line over with its arrays; -999 for a line without units, -1000 when the line
    // array cannot grow (the arrays stay the caller's then).
    int AddLine(const CPdfTextLine& line);

    unsigned GetLineCount() const { return m_lines.Size(); }
    const CPdfTextLine& GetLine(unsigned i) const { return m_lines[i]; }
    unsigned GetLength() const;
    int GetLineStart(int nLine) const;
    unsigned GetLineEnd(int nLine) const;
    int GetLineIndex(unsigned nOffset) const;
    bool GetLineQuadrilateral(unsigned nLine, CPdfQuadrilateral* pOut) const;
    // The line that holds the offset and the index in it; the length itself is the end of the
    // last line. -1 beyond that and in an empty store.
    int LocateOffset(unsigned nOffset, unsigned* pIndex) const;
    // Like LocateOffset, but only offsets below the length.
    int LocateUnit(unsigned nOffset, unsigned* pIndex) const;

    bool GetWord(unsigned nOffset, unsigned* pStart, unsigned* pLength) const;
    bool GetNextWordBorder(unsigned nOffset, bool bForward, unsigned* pBorder) const;
    // The first occurrence at or after *pOffset, across line ends; case folded up to U+00FF.
    bool IndexOf(const CPdfStringT<unsigned short>& pattern, unsigned* pOffset) const;
    // At most nCount units from nStart on into the caller's buffer of nCount units.
    unsigned ExtractText(unsigned nStart, unsigned nCount, unsigned short* pBuffer) const;
    const CPdfTextRange* GetLineRange(unsigned nLine) const;

    // Hit tests and selection, in device space.
    bool GetOffset(const CPdfPoint& point, bool bExactOnly, unsigned* pOffset, unsigned* pLineFeeds) const;
    bool GetTextOffset(float x, float y, bool bNearest, unsigned* pOffset) const;
    // 0, or -1000 when a selection quadrilateral cannot be stored (those before it stay).
    int SetCursor(unsigned nOffset, bool bExtend);
    bool AddSelectionQuadrilateral(const CPdfQuadrilateral& quad);

    unsigned GetSelectionStart() const { return m_nAnchor < m_nCursor ? m_nAnchor : m_nCursor; }
    unsigned GetSelectionEnd() const { return m_nAnchor < m_nCursor ? m_nCursor : m_nAnchor; }
    unsigned GetQuadrilateralCount() const { return m_quads.Size(); }
    const CPdfQuadrilateral& GetSelectionQuadrilateral(unsigned i) const { return m_quads[i]; }
    // Bottom, then top.
    const CPdfPoint* GetCaret() const { return m_caret; }
    bool HasAltCaret() const { return m_bAltCaret; }
    const CPdfPoint* GetAltCaret() const { return m_altCaret; }

    // Where the last run started, for the caret of a cursor past all text.
    void SetLastRun(const CPdfMatrix& matrix, float fSize)
    {
        m_lastMatrix = matrix;
        m_fLastSize = fSize;
    }

    // Analyses the lines' layout in the space P maps the device into; the result stays
    // attached (also after a failure) until the next analysis or Clear.
    int AnalyzeLayout(const CPdfMatrix& P);
    const CPdfLayoutAnalysis* GetLayoutAnalysis() const { return m_pLayout; }

    // The range table: the count becomes n (contents to be filled by the caller); -1000 keeps
    // the old capacity and count.
    int SetRangeCount(unsigned n);
    unsigned GetRangeCount() const { return m_nRangeCount; }
    CPdfTextRange& RangeAt(unsigned i) { return m_pRanges[i]; }
    const CPdfTextRange& RangeAt(unsigned i) const { return m_pRanges[i]; }

private:
    void PlaceCaret(CPdfPoint* pCaret, unsigned nLine, float x) const;
    void ResolveRunBorder(unsigned nLine, unsigned nStart, unsigned g, unsigned* pOffset) const;

    CPdfVector<CPdfTextLine, 64> m_lines;
    unsigned m_nAnchor = 0;
    unsigned m_nCursor = 0;
    CPdfVector<CPdfQuadrilateral, 5> m_quads;
    CPdfMatrix m_lastMatrix;
    float m_fLastSize = 0;
    CPdfPoint m_caret[2];
    bool m_bAltCaret = false;
    CPdfPoint m_altCaret[2];
    CPdfLayoutAnalysis* m_pLayout = nullptr;
    CPdfTextRange* m_pRanges = nullptr;
    size_t m_nRangeCapacity = 0;
    unsigned m_nRangeCount = 0;
};

// Grows a vector geometrically (at least one step of N) so that long appends stay linear.
template <typename T, unsigned N>
int PdfTextGrow(CPdfVector<T, N>& v)
{
    if (v.Size() < v.Capacity())
        return PDF_OK;
    unsigned nCapacity = v.Capacity();
    unsigned nStep = nCapacity > N ? nCapacity : N;
    if (nCapacity > 0xFFFFFFFFu - nStep)
        return PDF_ERR_NO_MEMORY;
    return v.Reserve(nCapacity + nStep);
}

#endif

/*
 * Keeps a text as a list of lines and answers questions about it by offset, counting the units of
 * the lines one after another with nothing between them. LocateUnit turns such an offset into a
 * line and an index, and the word, search and extraction methods start from it. The store owns the
 * arrays of its lines, the range array and the layout that AnalyzeLayout builds from the lines.
 * AddLine refuses empty lines, and the methods that step from line to line rely on that.
 */
#include "fonts/PdfText.h"

#include "fonts/PdfLayoutAnalysis.h"

#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Tab, line feed, carriage return and space. A no-break space (0xA0) is not among them and so
// holds a word together.
bool CPdfText::IsWhitespace(unsigned short unit)
{
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

CPdfText::CPdfText()
{
    m_lastMatrix = CPdfMatrix{1, 0, 0, 1, 0, 0};
    m_caret[0] = m_caret[1] = CPdfPoint{0, 0};
    m_altCaret[0] = m_altCaret[1] = CPdfPoint{0, 0};
}

CPdfText::~CPdfText()
{
    Clear();
    // Clear leaves the ranges alone, so they are released separately.
    free(m_pRanges);
}

void CPdfText::Clear()
{
    for (unsigned i = 0; i < m_lines.Size(); ++i) {
        free(m_lines[i].m_pUnits);
        free(m_lines[i].m_pAdvances);
    }
    m_lines.Clear();
    m_quads.Clear();
    // The layout refers to lines by number and would be meaningless without them.
    delete m_pLayout;
    m_pLayout = nullptr;
}

// On success the store takes over the line's two arrays, which must come from malloc because Clear
// releases them with free. On failure they remain the caller's.
int CPdfText::AddLine(const CPdfTextLine& line)
{
    if (line.m_nCount == 0 || !line.m_pUnits || !line.m_pAdvances)
        return PDF_ERR_INVALID;
    int status = PdfTextGrow(m_lines);
    if (status != PDF_OK)
        return status;
    return m_lines.Append(line);
}

unsigned CPdfText::GetLength() const
{
    unsigned n = 0;
    for (unsigned i = 0; i < m_lines.Size(); ++i)
        n += m_lines[i].m_nCount;
    return n;
}

int CPdfText::GetLineStart(int nLine) const
{
    if (nLine < 0 || static_cast<unsigned>(nLine) >= m_lines.Size())
        return -1;
    unsigned nStart = 0;
    for (int i = 0; i < nLine; ++i)
        nStart += m_lines[i].m_nCount;
    return static_cast<int>(nStart);
}

unsigned CPdfText::GetLineEnd(int nLine) const
{
    if (m_lines.Size() == 0)
        return 0;
    unsigned nLast = static_cast<unsigned>(nLine);
    if (nLast >= m_lines.Size())
        nLast = m_lines.Size() - 1;
    unsigned nEnd = 0;
    for (unsigned i = 0; i <= nLast; ++i)
        nEnd += m_lines[i].m_nCount;
    return nEnd;
}

int CPdfText::LocateUnit(unsigned nOffset, unsigned* pIndex) const
{
    for (unsigned i = 0; i < m_lines.Size(); ++i) {
        if (nOffset < m_lines[i].m_nCount) {
            *pIndex = nOffset;
            return static_cast<int>(i);
        }
        nOffset -= m_lines[i].m_nCount;
    }
    return -1;
}

// Unlike LocateUnit it also accepts the offset just past the last unit, and gives it as the end of
// the last line.
int CPdfText::LocateOffset(unsigned nOffset, unsigned* pIndex) const
{
    int nLine = LocateUnit(nOffset, pIndex);
    if (nLine >= 0 || m_lines.Size() == 0 || nOffset != GetLength())
        return nLine;
    *pIndex = m_lines[m_lines.Size() - 1].m_nCount;
    return static_cast<int>(m_lines.Size() - 1);
}

int CPdfText::GetLineIndex(unsigned nOffset) const
{
    unsigned k;
    return LocateUnit(nOffset, &k);
}

bool CPdfText::GetLineQuadrilateral(unsigned nLine, CPdfQuadrilateral* pOut) const
{
    if (nLine >= m_lines.Size())
        return false;
    m_lines[nLine].GetQuadrilateral(0, m_lines[nLine].m_nCount, pOut);
    return true;
}

// The pointer leads into the range array, which SetRangeCount may move, so it must not be kept
// across a call to that.
const CPdfTextRange* CPdfText::GetLineRange(unsigned nLine) const
{
    if (nLine >= m_lines.Size() || m_lines[nLine].m_nRangeIndex >= m_nRangeCount)
        return nullptr;
    return &m_pRanges[m_lines[nLine].m_nRangeIndex];
}

bool CPdfText::GetWord(unsigned nOffset, unsigned* pStart, unsigned* pLength) const
{
    unsigned k;
    int i = LocateUnit(nOffset, &k);
    if (i < 0)
        return false;
    const CPdfTextLine& line = m_lines[i];
    // Whitespace directly after a word counts as part of hitting it: in "ab cd" offset 2 gives
    // start 0 and length 2. Whitespace after whitespace or at the start of a line gives no word.
    // The search stays within the line.
    if (IsWhitespace(line.m_pUnits[k])) {
        if (k == 0 || IsWhitespace(line.m_pUnits[k - 1]))
            return false;
        --k;
    }
    unsigned j = k;
    while (j > 0 && !IsWhitespace(line.m_pUnits[j - 1]))
        --j;
    unsigned e = j + 1;
    while (e < line.m_nCount && !IsWhitespace(line.m_pUnits[e]))
        ++e;
    *pStart = static_cast<unsigned>(GetLineStart(i)) + j;
    *pLength = e - j;
    return true;
}

// Line ends are no borders: the lines' units are walked as one text. A forward border lies
// before whitespace or at the end, a backward one after whitespace or at the start.
bool CPdfText::GetNextWordBorder(unsigned nOffset, bool bForward, unsigned* pBorder) const
{
    unsigned k;
    int i = LocateUnit(nOffset, &k);
    if (i < 0)
        return false;
    unsigned nLength = GetLength();
    // (i, k) is the unit at q going forward, the unit before q going backward.
    auto isBorder = [&]() { return IsWhitespace(m_lines[i].m_pUnits[k]); };
    auto step = [&]() {
        if (bForward) {
            if (++k == m_lines[i].m_nCount) {
                ++i;
                k = 0;
            }
        } else if (k > 0) {
            --k;
        } else {
            --i;
            k = m_lines[i].m_nCount - 1;
        }
    };
    unsigned q = nOffset;
    if (!bForward && q > 0) {
        k = 0;
        i = LocateUnit(q - 1, &k);
    }
    // f holds while the walk is still on the border it started from, so that one is not returned
    // again. In "ab cd", forward from 0 stops at 2, and forward from 2 leaves the space and runs
    // on to 5.
    bool f = bForward || q > 0 ? isBorder() : true;
    for (;;) {
        // Checked before the step, which keeps it from leaving the first or last line.
        if (bForward ? q + 1 >= nLength : q <= 1) {
            *pBorder = bForward ? nLength : 0;
            return true;
        }
        q = bForward ? q + 1 : q - 1;
        step();
        bool b = isBorder();
        if (f)
            f = b;
        else if (b)
            break;
    }
    *pBorder = q;
    return true;
}

// *pOffset is both the place to start and, on success, the match; otherwise it keeps its value.
// Case is ignored, and an empty pattern matches at the start offset.
bool CPdfText::IndexOf(const CPdfStringT<unsigned short>& pattern, unsigned* pOffset) const
{
    unsigned nLength = GetLength();
    unsigned q = *pOffset;
    if (q >= nLength)
        return false;
    unsigned m = pattern.Length();
    if (m > nLength - q)
        return false;
    unsigned k;
    int i = LocateUnit(q, &k);
    for (; q + m <= nLength; ++q) {
        // Compare a stretch of a line at a time.
        unsigned line = static_cast<unsigned>(i), index = k, done = 0;
        bool bMatch = true;
        // A match may run over line ends: "abcd" is found in the lines "xab" and "cdy" by
        // comparing two units in one and two in the next. The bound on q ensures that enough units
        // remain.
        while (done < m) {
            const CPdfTextLine& l = m_lines[line];
            unsigned n = l.m_nCount - index;
            if (n > m - done)
                n = m - done;
            CPdfStringT<unsigned short> text(l.m_pUnits + index, n);
            CPdfStringT<unsigned short> part(pattern.Data() + done, n);
            if (text.CompareNoCase(part) != 0) {
                bMatch = false;
                break;
            }
            done += n;
            ++line;
            index = 0;
        }
        if (bMatch) {
            *pOffset = q;
            return true;
        }
        if (++k == m_lines[i].m_nCount) {
            ++i;
            k = 0;
        }
    }
    return false;
}

// pBuffer needs room for nCount units. Fewer are copied if the text ends first, no terminator is
// written, and line ends leave no trace in the result.
unsigned CPdfText::ExtractText(unsigned nStart, unsigned nCount, unsigned short* pBuffer) const
{
    unsigned k;
    int i = LocateUnit(nStart, &k);
    if (i < 0)
        return 0;
    unsigned nCopied = 0;
    for (unsigned line = static_cast<unsigned>(i); line < m_lines.Size() && nCopied < nCount; ++line) {
        const CPdfTextLine& l = m_lines[line];
        unsigned n = l.m_nCount - k;
        if (n > nCount - nCopied)
            n = nCount - nCopied;
        memcpy(pBuffer + nCopied, l.m_pUnits + k, n * sizeof(unsigned short));
        nCopied += n;
        k = 0;
    }
    return nCopied;
}

// Entries gained by growing are not initialized, so the caller has to fill them. Shrinking keeps
// the memory.
int CPdfText::SetRangeCount(unsigned n)
{
    if (n > m_nRangeCapacity) {
        // Room for a few more than asked, and at least double, so repeated growth stays linear.
        size_t nCapacity = (static_cast<size_t>(n) / 10 * 5 + 5) * 2;
        // For n = 23 the formula gives (2 * 5 + 5) * 2 = 30. Going from there to 31 gives 40,
        // which doubling raises to 60.
        if (nCapacity < m_nRangeCapacity * 2)
            nCapacity = m_nRangeCapacity * 2;
        if (nCapacity > SIZE_MAX / sizeof(CPdfTextRange))
            return PDF_ERR_NO_MEMORY;
        CPdfTextRange* p = static_cast<CPdfTextRange*>(realloc(m_pRanges, nCapacity * sizeof(CPdfTextRange)));
        // A failed realloc leaves the old block valid, so the ranges and their count remain
        // usable.
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pRanges = p;
        m_nRangeCapacity = nCapacity;
    }
    m_nRangeCount = n;
    return PDF_OK;
}

// The previous layout is deleted first, so references into it end here. If the analysis fails,
// what it had built stays in m_pLayout until the next call or Clear.
int CPdfText::AnalyzeLayout(const CPdfMatrix& P)
{
    delete m_pLayout;
    m_pLayout = new (std::nothrow) CPdfLayoutAnalysis();
    if (!m_pLayout)
        return PDF_ERR_NO_MEMORY;
    return GetTextStats(m_pLayout, this, P);
}

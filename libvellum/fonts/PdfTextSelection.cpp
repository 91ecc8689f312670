/*
 * Turns device points into text offsets, and an offset into carets and selection boxes. GetOffset
 * tests the mapped boxes of the lines, whereas GetTextOffset inverts each line's matrix and then
 * adjusts the offset by the source ranges. SetCursor stores cursor and anchor first, because the
 * selection bounds are read from them, then places the caret and collects the boxes. Both hit
 * tests rely on a stored line having at least one unit.
 */
#include "fonts/PdfText.h"

#include <float.h>

namespace {

bool IsLineBreak(unsigned short unit)
{
    return unit == 10 || unit == 13;
}

bool IsRightToLeft(unsigned char byte)
{
    return byte != 0;
}

}  // namespace

bool CPdfText::GetOffset(const CPdfPoint& point, bool bExactOnly, unsigned* pOffset, unsigned* pLineFeeds) const
{
    unsigned nOffset = 0, nLineFeeds = 0;
    for (unsigned i = 0; i < m_lines.Size(); ++i) {
        const CPdfTextLine& line = m_lines[i];
        if (line.ContainsPoint(0, line.m_nCount, point)) {
            unsigned k = 0;
            float x = 0;
            // When no unit's box takes the point, k ends at m_nCount and the result is the end of
            // the line.
            for (; k < line.m_nCount; ++k) {
                CPdfQuadrilateral unit;
                line.GetSpan(x, x + line.m_pAdvances[k], &unit);
                if (CPdfTextLine::QuadContains(unit, point))
                    break;
                x += line.m_pAdvances[k];
            }
            *pOffset = nOffset + k;
            if (pLineFeeds)
                *pLineFeeds = nLineFeeds;
            return true;
        }
        nOffset += line.m_nCount;
        nLineFeeds += line.m_pUnits[line.m_nCount - 1] == 10;
    }
    if (bExactOnly)
        return false;
    nOffset = nLineFeeds = 0;
    // The first line in content order whose band holds the point wins, even if a later one is
    // nearer.
    for (unsigned i = 0; i < m_lines.Size(); ++i) {
        const CPdfTextLine& line = m_lines[i];
        CPdfTextPointClass where = line.ClassifyPoint(point);
        bool bEndsInLineFeed = line.m_pUnits[line.m_nCount - 1] == 10;
        if (where.bBeforeStart || where.bPastEnd) {
            *pOffset = where.bBeforeStart ? nOffset : nOffset + line.m_nCount - bEndsInLineFeed;
            if (pLineFeeds)
                *pLineFeeds = nLineFeeds;
            return true;
        }
        nOffset += line.m_nCount;
        nLineFeeds += bEndsInLineFeed;
    }
    return false;
}

bool CPdfText::GetTextOffset(float x, float y, bool bNearest, unsigned* pOffset) const
{
    int nChosen = -1;
    unsigned nStart = 0;
    float u = 0;
    float fBest = FLT_MAX;
    unsigned s = 0;
    // The start offset advances in the loop header so that lines skipped by continue still count;
    // it must read the line before i moves on.
    for (unsigned i = 0; i < m_lines.Size(); s += m_lines[i].m_nCount, ++i) {
        const CPdfTextLine& line = m_lines[i];
        const CPdfMatrix& m = line.m_matrix;
        float det = m.a * m.d - m.b * m.c;
        if (!(det != 0))
            continue;
        float lu = (m.d * x - m.c * y + m.c * m.f - m.d * m.e) / det;
        float lv = (m.a * y - m.b * x + m.b * m.e - m.a * m.f) / det;
        float w = line.m_fWidth, h = line.m_fHeight;
        if (!bNearest) {
            if (0 <= lv && lv <= h && 0 <= lu && lu <= w) {
                nChosen = static_cast<int>(i), nStart = s, u = lu;
                break;
            }
            continue;
        }
        // du and dv lead from the point to the box in line space: with w = 100, lu = 112 gives -12
        // and lu = -5 gives 5. They are mapped to the device below so that lines of different
        // scale compare in the same units; on a tie the earlier line stays.
        float du = lu < 0 ? -lu : lu > w ? w - lu : 0;
        float dv = lv < 0 ? -lv : lv > h ? h - lv : 0;
        if (du == 0 && dv == 0) {
            nChosen = static_cast<int>(i), nStart = s, u = lu;
            break;
        }
        float dx = m.a * du + m.c * dv, dy = m.b * du + m.d * dv;
        float D = dx * dx + dy * dy;
        if (D < fBest) {
            fBest = D;
            nChosen = static_cast<int>(i), nStart = s, u = lu;
        }
    }
    if (nChosen < 0)
        return false;

    const CPdfTextLine& line = m_lines[nChosen];
    unsigned n = line.m_nCount;
    const CPdfTextRange* R = GetLineRange(nChosen);
    unsigned g = 0;
    bool bAfterEnd = false;
    if (R && IsRightToLeft(R->bRightToLeft)) {
        bAfterEnd = u < 0.5f * line.m_pAdvances[0];
        g = bAfterEnd ? 1 : 0;
    } else {
        float xk = 0;
        // Stops at the first unit whose middle lies beyond u: with advances 10 and 10, u = 14
        // gives g = 1, and u = 16 gives g = 2, the end.
        for (; g < n && !(xk + 0.5f * line.m_pAdvances[g] > u); ++g)
            xk += line.m_pAdvances[g];
        bAfterEnd = g == n;
    }
    const CPdfTextRange* N = GetLineRange(nChosen + 1);
    // If the next run shares the source line, this end is no line end and trailing whitespace is
    // kept. Otherwise the caret steps before one closing whitespace unit: after "ab", CR, LF, g
    // goes from 4 to 3, and the CR LF rule below makes it 2.
    if (R && N && R->nSourceLine == N->nSourceLine) {
        bAfterEnd = false;
    } else if (bAfterEnd && g > 0 && IsWhitespace(line.m_pUnits[g - 1])) {
        --g;
        bAfterEnd = false;
    }
    // An offset never falls between CR and LF.
    if (!bAfterEnd && g > 0 && g < n && line.m_pUnits[g] == 10 && line.m_pUnits[g - 1] == 13)
        --g;
    unsigned nOffset = nStart + g;
    if (R && R->GoesAgainstParagraph())
        ResolveRunBorder(static_cast<unsigned>(nChosen), nStart, g, &nOffset);
    // A range table longer than the captured text must not point past it.
    unsigned nLength = GetLength();
    *pOffset = nOffset < nLength ? nOffset : nLength;
    return true;
}

// At the border of a run written against its paragraph the caret belongs at the run's other
// end, where the neighbouring run of the paragraph's direction continues.
void CPdfText::ResolveRunBorder(unsigned nLine, unsigned nStart, unsigned g, unsigned* pOffset) const
{
    const CPdfTextRange* R = GetLineRange(nLine);
    const CPdfTextRange* P = nLine > 0 ? GetLineRange(nLine - 1) : nullptr;
    const CPdfTextRange* N = GetLineRange(nLine + 1);
    bool bParagraph = IsRightToLeft(R->bParagraphRightToLeft);
    // For a run of 4 units starting at 10, a hit at its first border moves from 10 to 14, and one
    // at its last border from 14 to 10.
    if (g == 0 && P && IsRightToLeft(P->bRightToLeft) == bParagraph) {
        *pOffset = nStart + R->nLength;
        unsigned r = R->nLength, j = nLine;
        // A source run may cover several captured lines, so its length is walked down to the line
        // that holds its end. If the lines run out first, the offset stays and the caller limits
        // it to the text length.
        while (r > m_lines[j].m_nCount && j + 1 < m_lines.Size())
            r -= m_lines[j++].m_nCount;
        if (r > m_lines[j].m_nCount || r == 0 || !IsLineBreak(m_lines[j].m_pUnits[r - 1]))
            return;
        unsigned t = r - 1;
        // Steps over the whole group of closing line breaks, so the caret stays on the run's own
        // line.
        while (t > 0 && IsLineBreak(m_lines[j].m_pUnits[t - 1]))
            --t;
        *pOffset -= r - t;
    } else if (g == m_lines[nLine].m_nCount && N && IsRightToLeft(N->bRightToLeft) == bParagraph &&
               *pOffset > R->nLength) {
        *pOffset -= R->nLength;
    }
}

void CPdfText::PlaceCaret(CPdfPoint* pCaret, unsigned nLine, float x) const
{
    const CPdfTextLine& line = m_lines[nLine];
    pCaret[0] = line.Map(x, 0);
    pCaret[1] = line.Map(x, line.m_fHeight);
}

int CPdfText::SetCursor(unsigned nOffset, bool bExtend)
{
    m_nCursor = nOffset;
    if (!bExtend)
        m_nAnchor = nOffset;
    m_quads.Clear();
    m_bAltCaret = false;
    unsigned k;
    int nLine = LocateOffset(nOffset, &k);
    if (nLine < 0) {
        // Without a line for the offset, the caret spans the box height at the last run's start.
        const CPdfMatrix& m = m_lastMatrix;
        m_caret[0] = CPdfPoint{m.e, m.f};
        m_caret[1] = CPdfPoint{m.c * m_fLastSize + m.e, m.d * m_fLastSize + m.f};
        return PDF_OK;
    }
    unsigned i = static_cast<unsigned>(nLine);
    const CPdfTextRange* R = GetLineRange(i);
    const CPdfTextRange* P = i > 0 ? GetLineRange(i - 1) : nullptr;
    bool bSplit = k == 0 && R && P && R->GoesAgainstParagraph() != P->GoesAgainstParagraph();
    if (bSplit) {
        // Where a run of the other direction meets one of the paragraph's, both ends show.
        float xHere = m_lines[i].GetCaretX(R, 0);
        float xBefore = m_lines[i - 1].GetCaretX(P, m_lines[i - 1].m_nCount);
        m_bAltCaret = true;
        // The main caret goes to the run that follows its paragraph's direction, the alternate one
        // to the run against it.
        bool bHereAgainst = R->GoesAgainstParagraph();
        PlaceCaret(bHereAgainst ? m_altCaret : m_caret, i, xHere);
        PlaceCaret(bHereAgainst ? m_caret : m_altCaret, i - 1, xBefore);
    } else {
        PlaceCaret(m_caret, i, m_lines[i].GetCaretX(R, k));
    }

    // One quadrilateral per line the selection touches.
    unsigned hi = GetSelectionEnd();
    unsigned p = GetSelectionStart();
    nLine = LocateOffset(p, &k);
    if (nLine < 0)
        return PDF_OK;
    // p counts through the whole text, k within the line and from 0 after the first. With lines of
    // 5 and 8 units, a selection from 3 to 9 takes 2 units, then 4.
    for (unsigned j = static_cast<unsigned>(nLine); p < hi && j < m_lines.Size(); ++j, k = 0) {
        const CPdfTextLine& line = m_lines[j];
        // A selection starting at the very end of the text has no unit left to cover.
        if (k >= line.m_nCount)
            break;
        unsigned n = line.m_nCount - k;
        if (n > hi - p)
            n = hi - p;
        CPdfQuadrilateral quad;
        line.GetQuadrilateral(k, n, &quad);
        if (!AddSelectionQuadrilateral(quad))
            return PDF_ERR_NO_MEMORY;
        p += n;
    }
    return PDF_OK;
}

bool CPdfText::AddSelectionQuadrilateral(const CPdfQuadrilateral& quad)
{
    return PdfTextGrow(m_quads) == PDF_OK && m_quads.Append(quad) == PDF_OK;
}

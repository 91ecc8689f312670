/*
 * Turns the positioned lines of a text into blocks in reading order. GetTextStats drives the
 * steps, and their order matters: CollectStats yields the mean height and main rotation, from
 * which the matrix T into an upright space is built; ComputeLineBoxes boxes the lines in that
 * space; the gutter search, BuildRows and BuildBlocks work on those boxes; BuildPrecedence and
 * OrderBlocks then sort the blocks. The steps hand results on through members indexed by line
 * number, so the text must not change in between. Rows are temporary and owned by a local vector,
 * while blocks belong to the analysis.
 */
#include "fonts/PdfLayoutAnalysis.h"

#include "core/PdfTrace.h"
#include "fonts/PdfText.h"

#include <algorithm>
#include <math.h>
#include <new>
#include <stdlib.h>

namespace {

// Beyond this many blocks the n^2 precedence matrix and its n^3 construction are not worth it.
const unsigned kMaxOrderedBlocks = 1000;

// Swaps the usual order, so that walking the map of rows from First() goes from the largest key,
// the top of the page, downwards.
struct CDescendingOrder {
    static int Compare(int a, int b) { return (a < b) - (a > b); }
};

// x is mapped by `first`, then by `second`.
CPdfMatrix Then(const CPdfMatrix& m1, const CPdfMatrix& m2)
{
    // The translation of m1 passes through m2 as well: if m1 moves by (5, 0) and m2 doubles, e
    // becomes 2 * 5 = 10.
    return CPdfMatrix{m2.a * m1.a + m2.c * m1.b, m2.b * m1.a + m2.d * m1.b,
                      m2.a * m1.c + m2.c * m1.d, m2.b * m1.c + m2.d * m1.d,
                      m2.a * m1.e + m2.c * m1.f + m2.e, m2.b * m1.e + m2.d * m1.f + m2.f};
}

bool Invert(const CPdfMatrix& m, CPdfMatrix* pOut)
{
    // NaN passes the test against zero, so isfinite is needed to refuse it along with infinity. On
    // failure *pOut is left as it was, and the caller picks its own fallback.
    float det = m.a * m.d - m.b * m.c;
    if (!(det != 0) || !isfinite(det))
        return false;
    *pOut = CPdfMatrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                       (m.b * m.e - m.a * m.f) / det};
    return true;
}

CPdfPoint Apply(const CPdfMatrix& m, const CPdfPoint& p)
{
    return CPdfPoint{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

// A line of only whitespace and bullets, or with up to three digits besides (a page number),
// tells nothing about columns.
bool IsMarkerLine(const CPdfTextLine& line)
{
    unsigned nDigits = 0;
    for (unsigned i = 0; i < line.m_nCount; ++i) {
        unsigned short u = line.m_pUnits[i];
        if (u >= '0' && u <= '9') {
            // "2022" fails at its fourth digit, while a bullet followed by "12" still counts as a
            // marker. A full stop or letter ends the test at once.
            if (++nDigits > 3)
                return false;
        } else if (!CPdfText::IsWhitespace(u) && u != 0x2022 && u != 0x2023 && u != 0x2043 && u != 0x25E6 &&
                   u != 0xF0B7) {
            return false;
        }
    }
    return true;
}

// Rows are keyed by quarters of the mean height; the key is clamped before it becomes an integer.
int RowKey(float y, float mh)
{
    // With a mean height of 12, y = 700 gives 233.3 and so key 233: a row is a band 3 units high.
    // The cast truncates towards zero, so key 0 takes the values on both sides of it, from above
    // -3 to below 3.
    float v = 4 * y / mh;
    if (!(v == v))
        return 0;
    // The largest float below 2^31. Converting a float outside the range of int is undefined, so
    // the clamp has to come before the cast.
    const float kLimit = 2147483520.0f;
    v = v < -kLimit ? -kLimit : v > kLimit ? kLimit : v;
    return static_cast<int>(v);
}

// Deletes from nFirst on, because BuildBlocks has already deleted the rows before it. The vector
// is emptied in full, so no dangling pointers stay in it.
void FreeRows(CPdfVector<CPdfLayoutAnalysis::CRow*, 10>& rows, unsigned nFirst)
{
    for (unsigned i = nFirst; i < rows.Size(); ++i)
        delete rows[i];
    rows.Clear();
}

}  // namespace

// The identity stays in place when GetTextStats returns early for a text without lines, so
// GetMatrix still gives a usable matrix.
CPdfLayoutAnalysis::CPdfLayoutAnalysis() : m_matrix{1, 0, 0, 1, 0, 0} {}

CPdfLayoutAnalysis::~CPdfLayoutAnalysis()
{
    for (unsigned i = 0; i < m_blocks.Size(); ++i)
        delete m_blocks[i];
}

int CPdfLayoutAnalysis::GetRotation(float x, float y)
{
    // Up (0, 1) gives 90 - 90 = 0, right (1, 0) gives -90 degrees or -900 tenths, and left (-1, 0)
    // gives 900. Adding 0.5 before floorf rounds to the nearest tenth, also for negative angles.
    double degrees = atan2(y, x) * 180 / static_cast<double>(3.1415927f) - 90;
    float tenths = floorf(10 * static_cast<float>(degrees) + 0.5f);
    // A NaN angle is reported as upright, since it cannot be converted to an integer.
    return tenths == tenths ? static_cast<int>(tenths) : 0;
}

// Fills one marker per line, so pMarkers must have room for GetLineCount() entries. Both the
// histogram and the mean are weighted by units, which keeps a few large headings from outweighing
// the body text.
int CPdfLayoutAnalysis::CollectStats(const CPdfText* pText, const CPdfMatrix& P, unsigned char* pMarkers)
{
    CPdfMap<int, unsigned long long, CPdfIntOrder> histogram;
    double fWeighted = 0;
    unsigned long long nUnits = 0;
    for (unsigned i = 0; i < pText->GetLineCount(); ++i) {
        const CPdfTextLine& line = pText->GetLine(i);
        // (c, d) times the height is the line's up vector. It is a direction, so P is applied
        // without its translation; the length t is then the line height in P's space.
        float ux = line.m_matrix.c * line.m_fHeight, uy = line.m_matrix.d * line.m_fHeight;
        float x = P.a * ux + P.c * uy, y = P.b * ux + P.d * uy;
        float t = sqrtf(x * x + y * y);
        int r = GetRotation(x, y);
        auto* node = histogram.Find(r);
        if (node) {
            node->value += line.m_nCount;
        } else if (histogram.Insert(r, line.m_nCount) != PDF_OK) {
            return PDF_ERR_NO_MEMORY;
        }
        pMarkers[i] = IsMarkerLine(line);
        fWeighted += static_cast<double>(line.m_nCount) * t;
        nUnits += line.m_nCount;
    }
    // 90 units of height 10 and 10 units of height 20 give (900 + 200) / 100 = 11. Without units
    // the mean is 0, which BuildRows checks before dividing by it.
    m_fMeanHeight = nUnits ? static_cast<float>(fWeighted / static_cast<double>(nUnits)) : 0;
    m_fMainRotation = GetDominantRotation(histogram) / 10.0f;
    return PDF_OK;
}

// The heaviest window of keys at most 1.0 degree wide; the middle of its first and last key.
int CPdfLayoutAnalysis::GetDominantRotation(const CPdfMap<int, unsigned long long, CPdfIntOrder>& histogram)
{
    // A sliding window: front trails node, and nWeight is the sum of the values from front to
    // node. Keys 0, 8 and 15 with weights 5, 6 and 4 give 5, then 11, then 10 once key 0 has
    // dropped out; the best window is 0 to 8 and the result 4. This relies on the map being walked
    // in ascending key order.
    typedef CPdfMap<int, unsigned long long, CPdfIntOrder> Map;
    Map::Node* front = histogram.First();
    unsigned long long nWeight = 0, nBest = 0;
    int nFirst = 0, nLast = 0;
    for (Map::Node* node = histogram.First(); node; node = Map::Next(node)) {
        while (front != node && node->key - front->key > 10) {
            nWeight -= front->value;
            front = Map::Next(front);
        }
        nWeight += node->value;
        // The strict comparison keeps the first of equally heavy windows. An empty histogram
        // leaves both ends at 0.
        if (nWeight > nBest) {
            nBest = nWeight;
            nFirst = front->key;
            nLast = node->key;
        }
    }
    return (nFirst + nLast) / 2;
}

int CPdfLayoutAnalysis::ComputeLineBoxes(const CPdfText* pText, const CPdfMatrix& T)
{
    // Entry i belongs to line i, and the later steps index by line number. The space is reserved
    // up front, so the result of Append is not checked in the loop.
    m_lineBoxes.Clear();
    if (m_lineBoxes.Reserve(pText->GetLineCount()) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; i < pText->GetLineCount(); ++i) {
        const CPdfTextLine& line = pText->GetLine(i);
        // T may turn or mirror the line, so two opposite corners would not be enough: the box is
        // the extent of all four mapped corners.
        CPdfPoint corners[4] = {line.Map(0, 0), line.Map(line.m_fWidth, 0), line.Map(0, line.m_fHeight),
                                line.Map(line.m_fWidth, line.m_fHeight)};
        CPdfRect box;
        for (int k = 0; k < 4; ++k) {
            CPdfPoint p = Apply(T, corners[k]);
            if (k == 0) {
                box = CPdfRect{p.x, p.y, p.x, p.y};
                continue;
            }
            box.x1 = fminf(box.x1, p.x);
            box.y1 = fminf(box.y1, p.y);
            box.x2 = fmaxf(box.x2, p.x);
            box.y2 = fmaxf(box.y2, p.y);
        }
        m_lineBoxes.Append(box);
    }
    return PDF_OK;
}

// Groups lines whose quantized heights on the page agree and hands the rows over from top to
// bottom. Needs m_lineBoxes and m_fMeanHeight, and fills m_rotations for BuildBlocks. On success
// the caller's vector owns the rows; on failure it comes back empty.
int CPdfLayoutAnalysis::BuildRows(const CPdfText* pText, const CPdfMatrix& T, CPdfVector<CRow*, 10>& rows)
{
    unsigned n = pText->GetLineCount();
    m_rotations.Clear();
    if (m_rotations.Reserve(n) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    // Zero-size or broken heights cannot place rows; each line then keeps a row of its own.
    bool bHeightUsable = m_fMeanHeight > 0 && isfinite(m_fMeanHeight);
    CPdfMap<int, CRow*, CDescendingOrder> byKey;
    int status = PDF_OK;
    for (unsigned i = 0; i < n && status == PDF_OK; ++i) {
        const CPdfTextLine& line = pText->GetLine(i);
        // At least 1% of the height, so that a line with a positive height but no baseline offset
        // still has an anchor apart from its origin. The direction between the two gives the
        // rotation left over after T.
        float d = line.m_fBaselineOffset > 0.01f * line.m_fHeight ? line.m_fBaselineOffset : 0.01f * line.m_fHeight;
        CPdfPoint origin = Apply(T, line.Map(0, 0));
        CPdfPoint anchor = Apply(T, line.Map(0, d));
        int nRotation = GetRotation(anchor.x - origin.x, anchor.y - origin.y);
        m_rotations.Append(nRotation);
        float y = anchor.y;
        // More than half a degree off upright, the anchor at the line's start says little about
        // where the line sits, so the middle of its box is used.
        if (abs(nRotation) > 5)
            y = (m_lineBoxes[i].y1 + m_lineBoxes[i].y2) * 0.5f;
        // Without a usable height the keys are 0, -1, -2 and so on: no two lines share one, and
        // the descending order of the map keeps line order.
        int nKey = bHeightUsable ? RowKey(y, m_fMeanHeight) : -static_cast<int>(i);
        auto* node = byKey.Find(nKey);
        CRow* pRow = node ? node->value : nullptr;
        if (!pRow) {
            pRow = new (std::nothrow) CRow();
            // A row that did not get into the map is deleted here; those already in it are
            // released by the loop below.
            if (!pRow || byKey.Insert(nKey, pRow) != PDF_OK) {
                delete pRow;
                status = PDF_ERR_NO_MEMORY;
                break;
            }
            // The row keeps the position of the first line put into it. Later lines with the same
            // key do not move it.
            pRow->fPosition = y;
        }
        status = pRow->lines.Append(i);
    }
    // Moves the rows from the map to the vector. From the first failure on, rows are deleted
    // instead of appended, and FreeRows then deletes those already handed over, so no row is freed
    // twice or leaked.
    for (auto* node = byKey.First(); node; node = decltype(byKey)::Next(node)) {
        if (status == PDF_OK)
            status = rows.Append(node->value);
        if (status != PDF_OK)
            delete node->value;
    }
    if (status != PDF_OK) {
        FreeRows(rows, 0);
        return status;
    }
    // Left to right within a row; equal left edges keep line order.
    for (unsigned r = 0; r < rows.Size(); ++r) {
        CPdfVector<unsigned, 10>& lines = rows[r]->lines;
        std::sort(lines.Data(), lines.Data() + lines.Size(), [this](unsigned a, unsigned b) {
            float xa = m_lineBoxes[a].x1, xb = m_lineBoxes[b].x1;
            // NaN edges are treated as leftmost. Compared as they are, they would break the strict
            // ordering std::sort requires.
            xa = xa == xa ? xa : -INFINITY;
            xb = xb == xb ? xb : -INFINITY;
            return xa < xb || (xa == xb && a < b);
        });
    }
    return PDF_OK;
}

// Needs at least one unit in line b, which AddLine ensures by refusing empty lines; pFail[0] would
// not exist otherwise.
bool CPdfLayoutAnalysis::ContainsUnits(const CPdfText* pText, unsigned a, unsigned b)
{
    const CPdfTextLine& hay = pText->GetLine(a);
    const CPdfTextLine& needle = pText->GetLine(b);
    unsigned m = needle.m_nCount, n = hay.m_nCount;
    if (m > n)
        return false;
    // Knuth-Morris-Pratt keeps long overprinted lines linear.
    unsigned* pFail = static_cast<unsigned*>(malloc(m * sizeof(unsigned)));
    // Without memory the answer is "not contained", so BuildBlocks keeps both lines and no text is
    // lost.
    if (!pFail)
        return false;
    // pFail[i] is the length of the longest proper prefix that also ends at unit i. For "abab" it
    // is 0, 0, 1, 2, so a mismatch after "abab" resumes with "ab" already matched.
    pFail[0] = 0;
    for (unsigned i = 1, k = 0; i < m; ++i) {
        while (k > 0 && needle.m_pUnits[i] != needle.m_pUnits[k])
            k = pFail[k - 1];
        if (needle.m_pUnits[i] == needle.m_pUnits[k])
            ++k;
        pFail[i] = k;
    }
    bool bFound = false;
    for (unsigned i = 0, k = 0; i < n && !bFound; ++i) {
        while (k > 0 && hay.m_pUnits[i] != needle.m_pUnits[k])
            k = pFail[k - 1];
        if (hay.m_pUnits[i] == needle.m_pUnits[k])
            ++k;
        bFound = k == m;
    }
    free(pFail);
    return bFound;
}

// Consumes the rows: whether it succeeds or fails, they are deleted and the vector is empty on
// return. Blocks are appended row by row, so m_blocks starts out from top to bottom and from left
// to right.
int CPdfLayoutAnalysis::BuildBlocks(const CPdfText* pText, CPdfVector<CRow*, 10>& rows)
{
    int status = PDF_OK;
    unsigned r = 0;
    for (; r < rows.Size() && status == PDF_OK; ++r) {
        CRow* pRow = rows[r];
        unsigned* lines = pRow->lines.Data();
        unsigned n = pRow->lines.Size();
        // Indices into the compacted row at which a new block starts, in ascending order.
        CPdfVector<unsigned, 10> cuts;
        // Compacts the row in place: w lines kept so far, lines[w - 1] the one before.
        unsigned w = n ? 1 : 0;
        for (unsigned k = 1; k < n && status == PDF_OK; ++k) {
            unsigned prev = lines[w - 1], cur = lines[k];
            const CPdfRect& pb = m_lineBoxes[prev];
            const CPdfRect& cb = m_lineBoxes[cur];
            bool bUpright = abs(m_rotations[prev]) <= 5 && abs(m_rotations[cur]) <= 5;
            // A copy must overlap the line before it and start less than a mean height to its
            // right. Tilted lines are left out, as their boxes can overlap without the text doing
            // so.
            if (bUpright && cb.x1 < pb.x2 && cb.x1 - pb.x1 < m_fMeanHeight) {
                // Overprinted bold: a copy of the text next to it leaves the row.
                unsigned nPrev = pText->GetLine(prev).m_nCount, nCur = pText->GetLine(cur).m_nCount;
                if (nCur < nPrev && ContainsUnits(pText, prev, cur))
                    continue;
                // The longer text survives. On a tie the later line takes the place of the earlier
                // one, and w stays the same, so cuts already recorded remain valid.
                if (nCur >= nPrev && ContainsUnits(pText, cur, prev)) {
                    lines[w - 1] = cur;
                    continue;
                }
            } else {
                for (unsigned g = 0; g < m_gutters.Size(); ++g) {
                    const CPdfRect& gutter = m_gutters[g];
                    // The row must lie strictly within the gutter's height, and the gutter must
                    // fit between the two boxes. One such gutter is enough for a cut, hence the
                    // break.
                    if (gutter.y1 < pRow->fPosition && pRow->fPosition < gutter.y2 && gutter.x1 >= pb.x2 &&
                        gutter.x2 <= cb.x1) {
                        status = cuts.Append(w);
                        break;
                    }
                }
            }
            lines[w++] = cur;
        }
        // n cuts make n + 1 blocks. With cuts 2 and 5 and w = 7, they take the lines [0, 2), [2,
        // 5) and [5, 7).
        for (unsigned s = 0; s <= cuts.Size() && status == PDF_OK && w > 0; ++s) {
            unsigned nFrom = s == 0 ? 0 : cuts[s - 1];
            unsigned nTo = s == cuts.Size() ? w : cuts[s];
            CBlock* pBlock = new (std::nothrow) CBlock();
            // The block belongs to m_blocks once the last Append succeeds. If an earlier part of
            // the condition fails, it is still owned here and deleted.
            if (!pBlock || pBlock->lines.Append(lines + nFrom, nTo - nFrom) != PDF_OK ||
                m_blocks.Append(pBlock) != PDF_OK) {
                delete pBlock;
                status = PDF_ERR_NO_MEMORY;
                break;
            }
            pBlock->fPosition = pRow->fPosition;
            pBlock->fLeft = m_lineBoxes[lines[nFrom]].x1;
            pBlock->fRight = m_lineBoxes[lines[nTo - 1]].x2;
        }
        delete pRow;
    }
    // r has already moved past the row deleted last, even after a failure, so this frees just the
    // rows not reached.
    FreeRows(rows, r);
    return status;
}

// c overlaps both when c.right >= max(q.left, r.left) and c.left <= min(q.right, r.right). The
// positions of the blocks that do, for the last such pair of bounds, are kept sorted, so that
// the many pairs with the same bounds (two columns) take a binary search each.
bool CPdfLayoutAnalysis::IsSeparated(const CBlock& q, const CBlock& r)
{
    float lo = q.fPosition < r.fPosition ? q.fPosition : r.fPosition;
    float hi = q.fPosition < r.fPosition ? r.fPosition : q.fPosition;
    // BuildPrecedence asks about blocks side by side, so L is the left edge of the right one and R
    // the right edge of the left one. For 0..100 and 150..250 that is L = 150 and R = 100, and a
    // block from 50 to 200 bridges the gap.
    float L = q.fLeft > r.fLeft ? q.fLeft : r.fLeft;
    float R = q.fRight < r.fRight ? q.fRight : r.fRight;
    if (!(L == m_fSpanLeft && R == m_fSpanRight)) {
        m_spanning.Clear();
        for (unsigned i = 0; i < m_byPosition.Size(); ++i) {
            const SSpan& c = m_byPosition[i];
            // Out of memory the pair is taken as separated: it then gets no order of its own.
            if (c.fRight >= L && c.fLeft <= R && m_spanning.Append(c.fPosition) != PDF_OK)
                return true;
        }
        m_fSpanLeft = L;
        m_fSpanRight = R;
    }
    const float* begin = m_spanning.Data();
    const float* end = begin + m_spanning.Size();
    // The first position strictly above lo, which leaves out blocks level with either of the two.
    // For positions 100, 300 and 500 with lo = 100 and hi = 500 it finds 300, so the two are
    // separated.
    const float* it = std::upper_bound(begin, end, lo);
    return it != end && *it < hi;
}

// On success the caller frees the matrix; on failure *ppPrecedence is not written.
int CPdfLayoutAnalysis::BuildPrecedence(unsigned char** ppPrecedence)
{
    size_t n = m_blocks.Size();
    m_byPosition.Clear();
    for (size_t i = 0; i < n; ++i) {
        const CBlock& b = *m_blocks[i];
        // Blocks with a NaN position are left out, as they would break the ordering needed by the
        // sort and the binary search.
        if (b.fPosition == b.fPosition && m_byPosition.Append(SSpan{b.fPosition, b.fLeft, b.fRight}) != PDF_OK)
            return PDF_ERR_NO_MEMORY;
    }
    std::sort(m_byPosition.Data(), m_byPosition.Data() + m_byPosition.Size(),
              [](const SSpan& a, const SSpan& b) { return a.fPosition < b.fPosition; });
    // NaN equals nothing, so the first call to IsSeparated is sure to build its list from the new
    // m_byPosition.
    m_fSpanLeft = m_fSpanRight = NAN;
    unsigned char* M = static_cast<unsigned char*>(calloc(n > 0 ? n * n : 1, 1));
    if (!M)
        return PDF_ERR_NO_MEMORY;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const CBlock& q = *m_blocks[i];
            const CBlock& r = *m_blocks[j];
            bool bQFirst;
            // Blocks that overlap horizontally are read from the top down. Blocks side by side are
            // read left first, unless a block between them spans both; such a pair gets no direct
            // entry and is ordered through that block.
            if (q.fRight >= r.fLeft && r.fRight >= q.fLeft)
                bQFirst = q.fPosition > r.fPosition;
            else if (IsSeparated(q, r))
                continue;
            else
                bQFirst = r.fLeft >= q.fRight;
            // With n = 3, the pair (0, 2) sets entry 2 if block 0 comes first and entry 6 if block
            // 2 does.
            M[bQFirst ? i * n + j : j * n + i] = 1;
        }
    }
    *ppPrecedence = M;
    return PDF_OK;
}

// Depth-first post-order over the precedence, reversed; an explicit stack, however long the
// chains of blocks.
int CPdfLayoutAnalysis::OrderBlocks(const unsigned char* pPrecedence)
{
    // If 0 precedes 1 and 1 precedes 2, the stack grows to 0, 1, 2; block 2 finishes first and
    // takes the last place, and 0 ends up in front. Visited blocks are skipped, so the walk ends
    // even if the precedence has a cycle.
    size_t n = m_blocks.Size();
    unsigned char* pVisited = static_cast<unsigned char*>(calloc(n ? n : 1, 1));
    // The column at which the scan of a block's matrix row resumes, so that returning to a block
    // does not rescan its row.
    unsigned* pNext = static_cast<unsigned*>(malloc((n ? n : 1) * sizeof(unsigned)));
    // A block is marked visited when pushed and so gets on the stack once; n entries are enough.
    unsigned* pStack = static_cast<unsigned*>(malloc((n ? n : 1) * sizeof(unsigned)));
    CBlock** pOrder = static_cast<CBlock**>(malloc((n ? n : 1) * sizeof(CBlock*)));
    int status = pVisited && pNext && pStack && pOrder ? PDF_OK : PDF_ERR_NO_MEMORY;
    size_t nDone = 0;
    for (size_t s = 0; s < n && status == PDF_OK; ++s) {
        if (pVisited[s])
            continue;
        size_t nDepth = 0;
        pStack[nDepth++] = static_cast<unsigned>(s);
        pVisited[s] = 1;
        pNext[s] = 0;
        while (nDepth > 0) {
            unsigned p = pStack[nDepth - 1];
            unsigned j = pNext[p];
            while (j < n && (!pPrecedence[p * n + j] || pVisited[j]))
                ++j;
            if (j < n) {
                pNext[p] = j + 1;
                pVisited[j] = 1;
                pNext[j] = 0;
                pStack[nDepth++] = j;
            } else {
                --nDepth;
                pOrder[n - 1 - nDone++] = m_blocks[p];
            }
        }
    }
    // m_blocks is rewritten after the walk has succeeded, and pOrder is then a permutation of it,
    // so ownership of the blocks is unaffected. On failure the old order stands.
    if (status == PDF_OK) {
        for (size_t i = 0; i < n; ++i)
            m_blocks[i] = pOrder[i];
    }
    free(pVisited);
    free(pNext);
    free(pStack);
    free(pOrder);
    return status;
}

// Expects a newly made analysis, as AnalyzeLayout supplies: blocks and gutters are appended to
// what is there.
int GetTextStats(CPdfLayoutAnalysis* pAnalysis, const CPdfText* pText, const CPdfMatrix& P)
{
    unsigned n = pText->GetLineCount();
    if (n == 0)
        return PDF_OK;
    unsigned char* pMarkers = static_cast<unsigned char*>(calloc(n, 1));
    if (!pMarkers)
        return PDF_ERR_NO_MEMORY;
    int status = pAnalysis->CollectStats(pText, P, pMarkers);
    if (status == PDF_OK) {
        float mh = pAnalysis->m_fMeanHeight;
        PdfTrace("GetTextStats: mh=%f mr=%f\n", mh, pAnalysis->m_fMainRotation);
        CPdfMatrix R, Rinv;
        R.MakeRotation(pAnalysis->m_fMainRotation);
        // A fallback for the way back, replaced below by the inverse of T if there is one.
        pAnalysis->m_matrix = R;
        if (!Invert(R, &Rinv))
            Rinv = CPdfMatrix{1, 0, 0, 1, 0, 0};
        // T maps by P first and then undoes the main rotation, so the dominant text direction
        // becomes upright for the steps that follow.
        CPdfMatrix T = Then(P, Rinv), back;
        if (Invert(T, &back))
            pAnalysis->m_matrix = back;
        status = pAnalysis->ComputeLineBoxes(pText, T);
        if (status == PDF_OK) {
            CPdfRect bounds;
            // A gutter must be wider than 0.8 and taller than 4 mean heights: with a mean height
            // of 10, more than 8 by 40. The status is not looked at; a search that gives up leaves
            // the gutters found so far, and the rows are cut at those.
            FindTextGutters(pAnalysis->m_lineBoxes, pMarkers, 0.8f * mh, 4 * mh, pAnalysis->m_gutters, &bounds);
            CPdfVector<CPdfLayoutAnalysis::CRow*, 10> rows;
            status = pAnalysis->BuildRows(pText, T, rows);
            if (status == PDF_OK)
                status = pAnalysis->BuildBlocks(pText, rows);
        }
    }
    free(pMarkers);
    if (status != PDF_OK)
        return status;
    if (pAnalysis->m_blocks.Size() > kMaxOrderedBlocks) {
        PdfTrace("GetTextStats: %u blocks kept in row order\n", pAnalysis->m_blocks.Size());
        return PDF_OK;
    }
    // Stays null if BuildPrecedence fails, which free accepts.
    unsigned char* pPrecedence = nullptr;
    status = pAnalysis->BuildPrecedence(&pPrecedence);
    if (status == PDF_OK)
        status = pAnalysis->OrderBlocks(pPrecedence);
    free(pPrecedence);
    return status;
}

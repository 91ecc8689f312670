/*
 * Finds the column gutters of a page as large empty rectangles between line boxes. FindTextGutters
 * queues the bounds of the page with the boxes as obstacles; FindMaxWhitespace takes the best
 * candidate and either returns it, if it is empty, or splits it around one obstacle and queues the
 * parts. Rectangles that pass IsGutter are kept, and what was found becomes an obstacle to the
 * candidates it overlaps, so that later searches look elsewhere. The queue carries over from one
 * search to the next, as does its count of candidates taken.
 */
#include "fonts/PdfLayoutAnalysis.h"

#include "core/PdfTrace.h"
#include "fonts/PdfText.h"

#include <math.h>
#include <string.h>

#include <new>

WhitespaceQueue::~WhitespaceQueue()
{
    for (unsigned i = 0; i < m_heap.Size(); ++i)
        delete m_heap[i].pCandidate;
}

// Compares bit patterns, not float values. The numeric order is of no use here, and this one stays
// consistent even when a value is NaN.
int WhitespaceQueue::CShapeOrder::Compare(const SShape& a, const SShape& b)
{
    for (int i = 0; i < 5; ++i)
        if (a.bits[i] != b.bits[i])
            return a.bits[i] < b.bits[i] ? -1 : 1;
    return 0;
}

WhitespaceQueue::SShape WhitespaceQueue::ShapeOf(const Whitespace* pCandidate)
{
    SShape shape;
    const float values[5] = {pCandidate->m_fQuality, pCandidate->m_bounds.x1, pCandidate->m_bounds.y1,
                             pCandidate->m_bounds.x2, pCandidate->m_bounds.y2};
    memcpy(shape.bits, values, sizeof shape.bits);
    return shape;
}

// Higher quality first (a quality that does not compare counts as the highest), then newer.
bool WhitespaceQueue::Before(const SEntry& a, const SEntry& b)
{
    return a.fKey > b.fKey || (a.fKey == b.fKey && a.nSequence > b.nSequence);
}

int WhitespaceQueue::Insert(Whitespace* pCandidate)
{
    SShape shape = ShapeOf(pCandidate);
    auto* pSame = m_queued.Find(shape);
    // A count of zero means the shape was queued once and has been taken off since, so it may be
    // queued again.
    if (pSame && pSame->value > 0)
        return PDF_ERR_BUSY;
    // Room is made before the count goes up, so a failure leaves both the queued entries and their
    // counts as they were.
    int status = PdfTextGrow(m_heap);
    if (status != PDF_OK)
        return status;
    if (!pSame && m_queued.Insert(shape, 0, &pSame) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    ++pSame->value;
    float q = pCandidate->m_fQuality;
    SEntry entry = {q == q ? q : INFINITY, m_nSequence++, pCandidate};
    m_heap.Append(entry);
    SEntry* h = m_heap.Data();
    // Moves the new entry up while it beats its parent at (i - 1) / 2; from index 4 the path is 1,
    // then 0.
    for (unsigned i = m_heap.Size() - 1; i > 0 && Before(h[i], h[(i - 1) / 2]); i = (i - 1) / 2) {
        SEntry t = h[i];
        h[i] = h[(i - 1) / 2];
        h[(i - 1) / 2] = t;
    }
    return PDF_OK;
}

// Needs a non-empty heap, since n would wrap around otherwise. The last entry takes the root's
// place and sinks below the better of its children until neither beats it.
Whitespace* WhitespaceQueue::TakeFirst()
{
    SEntry* h = m_heap.Data();
    unsigned n = m_heap.Size() - 1;
    Whitespace* pFirst = h[0].pCandidate;
    h[0] = h[n];
    m_heap.SetSize(n);
    for (unsigned i = 0;;) {
        unsigned best = i, l = 2 * i + 1, r = l + 1;
        if (l < n && Before(h[l], h[best]))
            best = l;
        if (r < n && Before(h[r], h[best]))
            best = r;
        if (best == i)
            break;
        SEntry t = h[i];
        h[i] = h[best];
        h[best] = t;
        i = best;
    }
    // Looks the candidate up by its present quality and bounds, so these must not change while it
    // is queued. Its obstacles may, as they are not part of the shape.
    --m_queued.Find(ShapeOf(pFirst))->value;
    return pFirst;
}

int WhitespaceQueue::FindMaxWhitespace(float W, float H, CPdfRect* pOut)
{
    while (m_heap.Size() > 0) {
        if (m_nTaken >= kCandidateLimit)
            return PDF_ERR_OVERFLOW;
        ++m_nTaken;
        Whitespace* c = TakeFirst();
        const CPdfRect& b = c->m_bounds;
        // A part is no wider or taller than its parent and so has no higher quality. The first
        // empty candidate off the queue is therefore at least as good as what the others could
        // still yield.
        if (c->m_obstacles.Size() == 0) {
            *pOut = b;
            delete c;
            return PDF_OK;
        }
        // The pivot: the obstacle nearest the middle of the candidate.
        float fBest = b.Width() > b.Height() ? b.Width() : b.Height();
        unsigned nPivot = 0;
        for (unsigned k = 0; k < c->m_obstacles.Size(); ++k) {
            const CPdfRect& o = c->m_obstacles[k];
            // v is the largest strip the obstacle would leave on one of its four sides. In a 100
            // by 100 candidate, an obstacle from 40 to 60 on both axes gives 40, while one from 0
            // to 20 gives 80, so the first is the pivot.
            float v = o.x1 - b.x1;
            v = o.y1 - b.y1 > v ? o.y1 - b.y1 : v;
            v = b.x2 - o.x2 > v ? b.x2 - o.x2 : v;
            v = b.y2 - o.y2 > v ? b.y2 - o.y2 : v;
            if (v < fBest) {
                fBest = v;
                nPivot = k;
            }
        }
        const CPdfRect o = c->m_obstacles[nPivot];
        // The parts overlap: each keeps the candidate's full extent along the other axis. A
        // rectangle that avoids the pivot thus fits whole into at least one of them.
        const CPdfRect parts[4] = {
            {b.x1, b.y1, o.x1 > b.x1 ? o.x1 : b.x1, b.y2},  // left
            {o.x2 < b.x2 ? o.x2 : b.x2, b.y1, b.x2, b.y2},  // right
            {b.x1, o.y2 < b.y2 ? o.y2 : b.y2, b.x2, b.y2},  // top
            {b.x1, b.y1, b.x2, o.y1 > b.y1 ? o.y1 : b.y1},  // bottom
        };
        for (const CPdfRect& part : parts) {
            // Parts too small for a gutter are dropped at once, since splitting them further
            // cannot make them larger.
            if (!(part.Width() > W && part.Height() > H))
                continue;
            Whitespace* pPart = new (std::nothrow) Whitespace(part);
            int status = pPart ? Insert(pPart) : PDF_ERR_NO_MEMORY;
            if (status == PDF_ERR_BUSY) {
                delete pPart;
                continue;
            }
            // Neither the part nor c is in the queue at this point, so both have to be deleted
            // here.
            if (status != PDF_OK) {
                delete pPart;
                delete c;
                return status;
            }
            // Obstacles are filled in after queuing, which spares the copying for duplicates. The
            // order of the queue does not depend on them.
            for (unsigned k = 0; k < c->m_obstacles.Size(); ++k)
                if (c->m_obstacles[k].Intersects(part))
                    pPart->m_obstacles.Append(c->m_obstacles[k]);
        }
        delete c;
    }
    return PDF_OK;
}

namespace {

// A gutter needs more than three column lines on each side, level with it.
bool IsGutter(const CPdfVector<CPdfRect, 10>& boxes, const unsigned char* pMarkers, const CPdfRect& m)
{
    unsigned nLeft = 0, nRight = 0;
    // Boxes that reach into the gutter's width count for neither side. Four lines on both sides
    // settle it without looking at the rest.
    for (unsigned i = 0; i < boxes.Size(); ++i) {
        const CPdfRect& box = boxes[i];
        if (pMarkers[i] || !(box.y2 > m.y1 && m.y2 > box.y1))
            continue;
        if (box.x2 <= m.x1)
            ++nLeft;
        else if (box.x1 >= m.x2)
            ++nRight;
        if (nLeft > 3 && nRight > 3)
            return true;
    }
    return false;
}

}  // namespace

int FindTextGutters(const CPdfVector<CPdfRect, 10>& boxes, const unsigned char* pMarkers, float W, float H,
                    CPdfVector<CPdfRect, 10>& gutters, CPdfRect* pBounds)
{
    PdfTrace("FindTextGutters %d %f %f\n", static_cast<int>(boxes.Size()), W, H);
    // Returns before *pBounds is written, so the caller's rectangle stays as it was.
    if (boxes.Size() == 0)
        return PDF_OK;
    CPdfRect bounds = boxes[0];
    for (unsigned i = 1; i < boxes.Size(); ++i) {
        const CPdfRect& box = boxes[i];
        bounds.x1 = box.x1 < bounds.x1 ? box.x1 : bounds.x1;
        bounds.y1 = box.y1 < bounds.y1 ? box.y1 : bounds.y1;
        bounds.x2 = box.x2 > bounds.x2 ? box.x2 : bounds.x2;
        bounds.y2 = box.y2 > bounds.y2 ? box.y2 : bounds.y2;
    }
    *pBounds = bounds;
    WhitespaceQueue queue;
    Whitespace* pAll = new (std::nothrow) Whitespace(bounds);
    // Once Insert succeeds the queue owns pAll; before that it is deleted here.
    if (!pAll || pAll->m_obstacles.Append(boxes.Data(), boxes.Size()) != PDF_OK || queue.Insert(pAll) != PDF_OK) {
        delete pAll;
        return PDF_ERR_NO_MEMORY;
    }
    int status = PDF_OK;
    for (int nSearch = 0; nSearch < 20; ++nSearch) {
        CPdfRect m = {0, 0, 0, 0};
        status = queue.FindMaxWhitespace(W, H, &m);
        if (status == PDF_ERR_OVERFLOW)
            PdfTrace("FindTextGutters: gave up after %u candidates\n", WhitespaceQueue::kCandidateLimit);
        if (status != PDF_OK || queue.Count() == 0)
            break;
        if (IsGutter(boxes, pMarkers, m)) {
            status = gutters.Append(m);
            if (status != PDF_OK || gutters.Size() == 8)
                break;
        }
        // The found rectangle blocks the candidates it overlaps from now on.
        for (unsigned i = 0; i < queue.Count(); ++i)
            if (queue.At(i)->m_bounds.Intersects(m))
                queue.At(i)->m_obstacles.Append(m);
    }
    return status;
}

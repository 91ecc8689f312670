#ifndef VELLUM_FONTS_PDFLAYOUTANALYSIS_H
#define VELLUM_FONTS_PDFLAYOUTANALYSIS_H

#include "core/PdfGeometry.h"
#include "core/PdfMap.h"
#include "core/PdfVector.h"

class CPdfText;

// The layout of a store's lines: dominant rotation, mean line height, column gutters, rows,
// blocks (rows cut at gutters, overprinted copies dropped) and the blocks' reading order. It
// works in the space a caller's matrix P maps the device into, with the dominant rotation
// undone; larger y is higher on the page.
class CPdfLayoutAnalysis {
public:
    struct CRow {
        CPdfVector<unsigned, 10> lines;
        float fPosition;
    };
    struct CBlock {
        CPdfVector<unsigned, 10> lines;
        float fPosition;
        float fLeft;
        float fRight;
    };

    CPdfLayoutAnalysis();
    CPdfLayoutAnalysis(const CPdfLayoutAnalysis&) = delete;
    CPdfLayoutAnalysis& operator=(const CPdfLayoutAnalysis&) = delete;
    virtual ~CPdfLayoutAnalysis();

    unsigned GetBlockCount() const { return m_blocks.Size(); }
    const CBlock& GetBlock(unsigned i) const { return *m_blocks[i]; }
    unsigned GetGutterCount() const { return m_gutters.Size(); }
    const CPdfRect& GetGutter(unsigned i) const { return m_gutters[i]; }
    const CPdfRect& GetLineBox(unsigned i) const { return m_lineBoxes[i]; }
    float GetMainRotation() const { return m_fMainRotation; }
    float GetMeanHeight() const { return m_fMeanHeight; }
    // Back from the analysis space to the device.
    const CPdfMatrix& GetMatrix() const { return m_matrix; }

    // In tenths of a degree from "up along +y", rounded.
    static int GetRotation(float x, float y);

    int CollectStats(const CPdfText* pText, const CPdfMatrix& P, unsigned char* pMarkers);
    static int GetDominantRotation(const CPdfMap<int, unsigned long long, CPdfIntOrder>& histogram);
    int ComputeLineBoxes(const CPdfText* pText, const CPdfMatrix& T);
    int BuildRows(const CPdfText* pText, const CPdfMatrix& T, CPdfVector<CRow*, 10>& rows);
    int BuildBlocks(const CPdfText* pText, CPdfVector<CRow*, 10>& rows);
    // Whether line a's units hold line b's as one stretch.
    static bool ContainsUnits(const CPdfText* pText, unsigned a, unsigned b);
    // An n x n matrix, entry [i][j] set when block i reads before block j.
    int BuildPrecedence(unsigned char** ppPrecedence);
    // Whether a block between the two in position overlaps both horizontally.
    bool IsSeparated(const CBlock& q, const CBlock& r);
    int OrderBlocks(const unsigned char* pPrecedence);

private:
    friend int GetTextStats(CPdfLayoutAnalysis* pAnalysis, const CPdfText* pText, const CPdfMatrix& P);

    CPdfVector<CPdfRect, 10> m_lineBoxes;
    CPdfVector<int, 10> m_rotations;
    CPdfVector<CPdfRect, 10> m_gutters;
    CPdfVector<CBlock*, 10> m_blocks;
    struct SSpan {
        float fPosition, fLeft, fRight;
    };
    // While ordering: the blocks by ascending position, and the positions of those that
    // overlap the last bounds IsSeparated was asked about.
    CPdfVector<SSpan, 10> m_byPosition;
    CPdfVector<float, 10> m_spanning;
    float m_fSpanLeft = 0;
    float m_fSpanRight = 0;
    CPdfMatrix m_matrix;
    float m_fMainRotation = 0;
    float m_fMeanHeight = 0;
};

// A candidate rectangle of the gutter search and the boxes that still lie in it.
class Whitespace {
public:
    explicit Whitespace(const CPdfRect& bounds) : m_fQuality(GetQuality(bounds)), m_bounds(bounds) {}
    virtual ~Whitespace() = default;

    // Favours tall rectangles.
    static float GetQuality(const CPdfRect& r) { return r.Width() * r.Height() + r.Height() * r.Height(); }

    float m_fQuality;
    CPdfRect m_bounds;
    CPdfVector<CPdfRect, 10> m_obstacles;
};

// Candidates by descending quality, the newest first among equal ones; owns them. A binary
// heap, so that a long search does not walk the queue at every insertion.
class WhitespaceQueue {
public:
    // Candidates taken off the queue over all searches before the search gives up.
    static const unsigned kCandidateLimit = 100000;

    WhitespaceQueue() = default;
    WhitespaceQueue(const WhitespaceQueue&) = delete;
    WhitespaceQueue& operator=(const WhitespaceQueue&) = delete;
    ~WhitespaceQueue();

    unsigned Count() const { return m_heap.Size(); }
    // The queued candidates in no particular order.
    Whitespace* At(unsigned i) const { return m_heap[i].pCandidate; }
    // 0, -994 for a candidate of the same quality and bounds as a queued one (not queued; the
    // caller keeps it), -1000.
    int Insert(Whitespace* pCandidate);
    // The best rectangle wider than W and taller than H free of obstacles; the rectangle is
    // left alone when the queue runs empty. -992 once the candidate limit is spent.
    int FindMaxWhitespace(float W, float H, CPdfRect* pOut);

private:
    struct SEntry {
        float fKey;
        unsigned long long nSequence;
        Whitespace* pCandidate;
    };
    struct SShape {
        unsigned bits[5];
    };
    struct CShapeOrder {
        static int Compare(const SShape& a, const SShape& b);
    };

    static bool Before(const SEntry& a, const SEntry& b);
    static SShape ShapeOf(const Whitespace* pCandidate);
    Whitespace* TakeFirst();

    CPdfVector<SEntry, 64> m_heap;
    // How many queued candidates have each quality and bounds.
    CPdfMap<SShape, unsigned, CShapeOrder> m_queued;
    unsigned long long m_nSequence = 0;
    unsigned m_nTaken = 0;
};

// The whole analysis of the store's lines into pAnalysis.
int GetTextStats(CPdfLayoutAnalysis* pAnalysis, const CPdfText* pText, const CPdfMatrix& P);
// Up to 8 gutters between columns of boxes (marked lines do not count as column lines).
int FindTextGutters(const CPdfVector<CPdfRect, 10>& boxes, const unsigned char* pMarkers, float W, float H,
                    CPdfVector<CPdfRect, 10>& gutters, CPdfRect* pBounds);

#endif

#ifndef VELLUM_RASTER_PDFSTROKER_H
#define VELLUM_RASTER_PDFSTROKER_H

#include "raster/PdfCrossingTable.h"
#include "raster/PdfGraphicsState.h"

// Turns a path stroked with a state's pen into crossings. Every piece of the stroke (segment
// body, join wedge, cap) goes into the table as a small closed outline of one orientation, so
// under the nonzero rule overlapping pieces add up and the stroke is covered once, seamlessly.
// The pen is a circle in user space; points reach device space only when an edge is emitted.
class CPdfStroker {
public:
    // Pieces whose outline cannot reach the state's clip box are not emitted.
    CPdfStroker(CPdfCrossingTable* pTable, const CPdfGraphicsState& state);

    int MoveTo(double x, double y);
    int LineTo(double x, double y);
    int CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Caps or joins the last subpath.
    int Finish();

    // The pen radius in user space: a width of 0 is the thinnest line, one device pixel.
    static double HalfWidth(const CPdfGraphicsState& state);
    // How far the stroke reaches beyond the path in user space, joins included.
    static double PenReach(const CPdfGraphicsState& state);

private:
    struct SVec {
        double x, y;
    };
    struct SDashCursor {
        int index;
        double remaining;  // of the current element
        bool on;
    };

    static SVec Add(SVec a, SVec b) { return SVec{a.x + b.x, a.y + b.y}; }
    static SVec Sub(SVec a, SVec b) { return SVec{a.x - b.x, a.y - b.y}; }
    static SVec Scale(SVec a, double k) { return SVec{a.x * k, a.y * k}; }

    void SetUpDash(const CPdfDash* pDash);
    void NextElement(SDashCursor& cursor) const;
    // Moves the cursor d along; answers whether the pen is on just before the point reached.
    bool Advance(SDashCursor& cursor, double d) const;

    SVec ToDevice(SVec p) const;
    SVec DeviceOffset(SVec d) const;
    SVec Normal(SVec u) const { return SVec{-u.y * m_fHalf, u.x * m_fHalf}; }
    // The parameter range of the device segment a -> b inside the window; false when none.
    bool ClipToWindow(SVec a, SVec b, double* pT0, double* pT1) const;
    bool HullMissesWindow(const SVec* p) const;

    // A closed outline; with nCurveAt >= 0 the points from there on are one cubic's four.
    int EmitShape(SVec* p, int n, int nCurveAt);
    int EmitBody(SVec s, SVec e, SVec n);
    int EmitCap(SVec p, SVec u, SVec n);
    int EmitJoin(SVec j, SVec u1, SVec n1, SVec u2, SVec n2, int nJoin);
    int EmitRoundEnd(SVec j, SVec u, SVec n);

    int StrokeSegment(SVec s, SVec e, int nJoin);
    int WalkDashes(SVec s, SVec e, SVec u, SVec n, double len, bool bJoined, bool bSubpathStart);
    int StrokeCurvePiece(const SVec* p, int nDepth, bool bResplit);
    bool LegsFollowChord(const SVec* p) const;

    CPdfCrossingTable* m_pTable;
    CPdfMatrix m_ctm;
    double m_fHalf;
    double m_fMiterLimit;
    int m_nCap;
    int m_nJoin;
    // The join of the next curve piece: the line join for the first, round after it.
    int m_nPieceJoin;
    // Splits the current curve may still make.
    int m_nCurveSplits;
    // False for a pen that cannot be drawn (a singular CTM under a width of 0).
    bool m_bDraws;
    // The clip box in pixels widened by the reach of a body or cap, plus a margin.
    double m_wx0, m_wy0, m_wx1, m_wy1;
    bool m_bWindow;

    // Dash pattern; m_nDashCount 0 for a solid line.
    const float* m_pDash;
    int m_nDashCount;
    double m_fPeriod;  // after which the pen state repeats
    double m_fDashBudget;  // elements this stroke may still walk
    SDashCursor m_start;
    SDashCursor m_cursor;

    // The subpath.
    SVec m_subpathStart;
    SVec m_current;
    bool m_bOpen;
    bool m_bFirstOn;
    SVec m_firstStart, m_firstU, m_firstN;
    bool m_bPrevEndOn;
    SVec m_prevEnd, m_prevU, m_prevN;
};

#endif

#include "raster/PdfStroker.h"

#include "core/PdfErrors.h"

#include <algorithm>
#include <math.h>

namespace {

const double kSqrt2 = 1.4142135;
// A control point at this distance times the radius puts a single cubic's midpoint on the
// circle of a semicircle.
const double kArcHandle = 4.0 / 3.0;
// Halvings of a curve: far below a pixel for any finite extent; the deepest pieces are chords.
const int kMaxCurveDepth = 48;
// Splits of one curve at most: far more than a page-wide curve needs, and a bound where a pen
// wider than the clip box leaves every piece in reach.
const int kCurveSplits = 4096;
// Beyond this depth a flat piece is its chord even where the pen turns along it.
const int kFlatDepth = 6;
// Dash elements one stroke may walk; beyond, the rest of it is drawn solid. A bound on the
// outlines of a pen so wide that every dash on the page reaches the clip box.
const double kDashBudget = 131072.0;

bool Finite(double x, double y)
{
    return isfinite(x) && isfinite(y);
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The larger singular value of the CTM's linear part: its largest axis scale.
double LargestScale(const CPdfMatrix& m)
{
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    const double t = a * a + b * b + c * c + d * d, det = a * d - b * c;
    return sqrt(0.5 * (t + sqrt(std::max(0.0, t * t - 4 * det * det))));
}

}  // namespace

double CPdfStroker::HalfWidth(const CPdfGraphicsState& state)
{
    if (state.m_fLineWidth > 0)
        return state.m_fHalfLineWidth;
    const CPdfMatrix& m = state.m_CTM;
    const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
    return 0.5 / sqrt(fabs(det));
}

double CPdfStroker::PenReach(const CPdfGraphicsState& state)
{
    const double h = HalfWidth(state);
    if (state.m_nLineJoin == 1 || state.m_nLineJoin == 2)
        return h * kSqrt2;
    return h * std::max(static_cast<double>(state.m_fMiterLimit), kSqrt2);
}

CPdfStroker::CPdfStroker(CPdfCrossingTable* pTable, const CPdfGraphicsState& state)
    : m_pTable(pTable),
      m_ctm(state.m_CTM),
      m_fHalf(HalfWidth(state)),
      m_fMiterLimit(state.m_fMiterLimit),
      m_nCap(state.m_nLineCap),
      m_nJoin(state.m_nLineJoin),
      m_nPieceJoin(state.m_nLineJoin),
      m_nCurveSplits(0),
      m_pDash(nullptr),
      m_nDashCount(0),
      m_fPeriod(0),
      m_fDashBudget(kDashBudget),
      m_start{0, 0, true},
      m_cursor{0, 0, true},
      m_subpathStart{0, 0},
      m_current{0, 0},
      m_bOpen(false),
      m_bFirstOn(false),
      m_firstStart{0, 0},
      m_firstU{0, 0},
      m_firstN{0, 0},
      m_bPrevEndOn(false),
      m_prevEnd{0, 0},
      m_prevU{0, 0},
      m_prevN{0, 0}
{
    m_bDraws = isfinite(m_fHalf) && m_fHalf > 0;
    // Bodies and caps reach at most h sqrt(2) from the path; joins have their own pieces.
    const double r = m_fHalf * kSqrt2;
    const double ex = r * (fabs(m_ctm.a) + fabs(m_ctm.c)) + 2, ey = r * (fabs(m_ctm.b) + fabs(m_ctm.d)) + 2;
    m_wx0 = state.m_nClipX0 / 256.0 - ex;
    m_wx1 = state.m_nClipX1 / 256.0 + ex;
    m_wy0 = state.m_nClipY0 / 8.0 - ey;
    m_wy1 = state.m_nClipY1 / 8.0 + ey;
    m_bWindow = isfinite(ex) && isfinite(ey);
    SetUpDash(state.GetDash());
}

// An invalid pattern (negative or non-finite values) and one too fine to see stroke solid.
void CPdfStroker::SetUpDash(const CPdfDash* pDash)
{
    if (!pDash || pDash->nCount <= 0 || !pDash->pValues)
        return;
    double sum = 0;
    for (int i = 0; i < pDash->nCount; ++i) {
        const double v = pDash->pValues[i];
        if (!(v >= 0) || !isfinite(v))
            return;
        sum += v;
    }
    const double phase = pDash->fPhase;
    if (!(sum > 0) || !isfinite(sum) || !(phase >= 0) || !isfinite(phase))
        return;
    const double period = pDash->nCount % 2 ? 2 * sum : sum;
    if (!(period * LargestScale(m_ctm) >= 1.0 / 16))
        return;
    m_pDash = pDash->pValues;
    m_nDashCount = pDash->nCount;
    m_fPeriod = period;
    m_start = SDashCursor{0, m_pDash[0], true};
    if (phase > 0)
        Advance(m_start, fmod(phase, period));
    m_cursor = m_start;
}

void CPdfStroker::NextElement(SDashCursor& cursor) const
{
    cursor.index = cursor.index + 1 < m_nDashCount ? cursor.index + 1 : 0;
    cursor.remaining = m_pDash[cursor.index];
    cursor.on = !cursor.on;
}

bool CPdfStroker::Advance(SDashCursor& cursor, double d) const
{
    if (d < cursor.remaining) {
        cursor.remaining -= d;
        return cursor.on;
    }
    d -= cursor.remaining;
    bool bOnBefore = cursor.on;
    NextElement(cursor);
    // From the start of an element the pattern repeats after one period.
    if (d >= m_fPeriod)
        d = fmod(d, m_fPeriod);
    for (int guard = 2 * m_nDashCount + 2; d > 0 && d >= cursor.remaining && guard > 0; --guard) {
        d -= cursor.remaining;
        bOnBefore = cursor.on;
        NextElement(cursor);
    }
    if (d <= 0)
        return bOnBefore;
    cursor.remaining -= std::min(d, cursor.remaining);
    return cursor.on;
}

CPdfStroker::SVec CPdfStroker::ToDevice(SVec p) const
{
    return SVec{m_ctm.a * p.x + m_ctm.c * p.y + m_ctm.e, m_ctm.b * p.x + m_ctm.d * p.y + m_ctm.f};
}

CPdfStroker::SVec CPdfStroker::DeviceOffset(SVec d) const
{
    return SVec{m_ctm.a * d.x + m_ctm.c * d.y, m_ctm.b * d.x + m_ctm.d * d.y};
}

bool CPdfStroker::ClipToWindow(SVec a, SVec b, double* pT0, double* pT1) const
{
    *pT0 = 0;
    *pT1 = 1;
    if (!m_bWindow)
        return true;
    const SVec p = ToDevice(a), q = ToDevice(b);
    if (!Finite(p.x, p.y) || !Finite(q.x, q.y))
        return false;
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double sides[4][2] = {{-dx, p.x - m_wx0}, {dx, m_wx1 - p.x}, {-dy, p.y - m_wy0}, {dy, m_wy1 - p.y}};
    for (const auto& side : sides) {
        if (side[0] == 0) {
            if (side[1] < 0)
                return false;
            continue;
        }
        const double t = side[1] / side[0];
        if (side[0] < 0)
            *pT0 = std::max(*pT0, t);
        else
            *pT1 = std::min(*pT1, t);
    }
    return *pT0 <= *pT1;
}

bool CPdfStroker::HullMissesWindow(const SVec* p) const
{
    if (!m_bWindow)
        return false;
    double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return maxX < m_wx0 || minX > m_wx1 || maxY < m_wy0 || minY > m_wy1;
}

int CPdfStroker::EmitShape(SVec* p, int n, int nCurveAt)
{
    // Every piece turns the way a segment body does (negative area in user space).
    double area = 0;
    for (int i = 1; i + 1 < n; ++i)
        area += Cross(p[i].x - p[0].x, p[i].y - p[0].y, p[i + 1].x - p[0].x, p[i + 1].y - p[0].y);
    if (area > 0) {
        std::reverse(p, p + n);
        if (nCurveAt >= 0)
            nCurveAt = n - 4 - nCurveAt;
    }
    CPdfPoint d[8];
    for (int i = 0; i < n; ++i) {
        const SVec v = ToDevice(p[i]);
        d[i] = CPdfPoint{static_cast<float>(v.x), static_cast<float>(v.y)};
    }
    for (int k = 0; k < n;) {
        int status;
        if (k == nCurveAt) {
            status = m_pTable->AddCurve(d + k);
            k += 3;
        } else {
            status = m_pTable->AddLine(d[k], d[(k + 1) % n]);
            ++k;
        }
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// The ends run through the path point, where joins and caps meet them: shared edges with the
// same end points cross the sample lines at the same positions, which leaves no seam.
int CPdfStroker::EmitBody(SVec s, SVec e, SVec n)
{
    SVec p[6] = {Add(s, n), Add(e, n), e, Sub(e, n), Sub(s, n), s};
    return EmitShape(p, 6, -1);
}

// u points away from the stroke; n is the pen normal there.
int CPdfStroker::EmitCap(SVec p, SVec u, SVec n)
{
    if (m_nCap == 1)
        return EmitRoundEnd(p, u, n);
    if (m_nCap == 2) {
        const SVec a = Add(p, n), b = Sub(p, n), reach = Scale(u, m_fHalf);
        SVec q[5] = {a, Add(a, reach), Add(b, reach), b, p};
        return EmitShape(q, 5, -1);
    }
    return PDF_OK;
}

int CPdfStroker::EmitJoin(SVec j, SVec u1, SVec n1, SVec u2, SVec n2, int nJoin)
{
    const double cross = Cross(u1.x, u1.y, u2.x, u2.y);
    const double dot = u1.x * u2.x + u1.y * u2.y;
    if (cross == 0) {
        // Straight on: nothing to fill. Turning back: a round join shows a round end.
        return nJoin == 1 && dot < 0 ? EmitRoundEnd(j, u1, n1) : PDF_OK;
    }
    // The outer side of the turn.
    const double side = cross > 0 ? -1 : 1;
    const SVec c1 = Add(j, Scale(n1, side)), c2 = Add(j, Scale(n2, side));
    SVec bevel[3] = {c1, c2, j};
    if (nJoin == 2)
        return EmitShape(bevel, 3, -1);
    if (nJoin == 1) {
        const SVec q = Sub(Scale(Add(c1, c2), 0.5), j);
        const double ql = hypot(q.x, q.y);
        const double p1 = u1.x * q.x + u1.y * q.y, p2 = u2.x * q.x + u2.y * q.y;
        // Corners on a line through the joint: no handle direction to intersect.
        const double eps = 1e-7 * m_fHalf;
        if (fabs(p1) < eps || fabs(p2) < eps)
            return dot < 0 ? EmitRoundEnd(j, u1, n1) : PDF_OK;
        const double k = kArcHandle * ql * (m_fHalf - ql);
        SVec arc[5] = {c2, Add(c2, Scale(u2, k / p2)), Add(c1, Scale(u1, k / p1)), c1, j};
        return EmitShape(arc, 5, 0);
    }
    // Miter: where the outer sides meet, ahead of both corners.
    const SVec w = Sub(c2, c1);
    const double s = Cross(w.x, w.y, u2.x, u2.y) / cross, t = Cross(w.x, w.y, u1.x, u1.y) / cross;
    if (s < 0 || t > 0)
        return PDF_OK;
    const SVec m = Add(c1, Scale(u1, s));
    const double mx = m.x - j.x, my = m.y - j.y;
    const double width = 2 * m_fHalf;
    if (4 * (mx * mx + my * my) > m_fMiterLimit * m_fMiterLimit * width * width)
        return EmitShape(bevel, 3, -1);
    SVec miter[4] = {c1, m, c2, j};
    return EmitShape(miter, 4, -1);
}

// A half disc at j bulging along u, whatever the cap style.
int CPdfStroker::EmitRoundEnd(SVec j, SVec u, SVec n)
{
    const SVec a = Add(j, n), b = Sub(j, n), reach = Scale(u, kArcHandle * m_fHalf);
    SVec q[5] = {a, Add(a, reach), Add(b, reach), b, j};
    return EmitShape(q, 5, 0);
}

int CPdfStroker::StrokeSegment(SVec s, SVec e, int nJoin)
{
    const SVec d = Sub(e, s);
    const double len = hypot(d.x, d.y);
    if (!(len > 0) || !isfinite(len))
        return PDF_OK;
    const SVec u = Scale(d, 1 / len), n = Normal(u);
    const bool bDashed = m_nDashCount > 0;
    int status = PDF_OK;
    if (m_bOpen && m_bPrevEndOn) {
        if (bDashed && !m_cursor.on)
            status = EmitCap(m_prevEnd, m_prevU, m_prevN);  // the dash ended exactly here
        else
            status = EmitJoin(s, m_prevU, m_prevN, u, n, nJoin);
    }
    const bool bJoined = m_bOpen && m_bPrevEndOn && (!bDashed || m_cursor.on);
    const bool bSubpathStart = !m_bOpen;
    if (bSubpathStart) {
        m_firstStart = s;
        m_firstU = u;
        m_firstN = n;
        m_bFirstOn = !bDashed || m_cursor.on;
    }
    if (status == PDF_OK) {
        if (bDashed) {
            status = WalkDashes(s, e, u, n, len, bJoined, bSubpathStart);
        } else {
            status = EmitBody(s, e, n);
            m_bPrevEndOn = true;
        }
    }
    m_prevEnd = e;
    m_prevU = u;
    m_prevN = n;
    m_bOpen = true;
    return status;
}

int CPdfStroker::WalkDashes(SVec s, SVec e, SVec u, SVec n, double len, bool bJoined, bool bSubpathStart)
{
    double t0, t1;
    if (!ClipToWindow(s, e, &t0, &t1)) {
        // Nothing of this segment can show: only the pattern moves on.
        m_bPrevEndOn = Advance(m_cursor, len);
        return PDF_OK;
    }
    const double a = t0 * len, b = t1 >= 1 ? len : t1 * len;
    auto at = [&](double pos) { return pos >= len ? e : Add(s, Scale(u, pos)); };
    if (a > 0)
        Advance(m_cursor, a);
    bool bOnAtEnd = m_cursor.on;
    const SVec step = DeviceOffset(u);
    const double periods = (b - a) / m_fPeriod, elements = periods * m_nDashCount;
    int status = PDF_OK;
    if (periods > 16 * hypot(step.x, step.y) * (b - a) + 4 || elements > m_fDashBudget) {
        // Dashes finer than a sixteenth of a pixel along this segment look solid.
        status = EmitBody(at(a), at(b), n);
        bOnAtEnd = Advance(m_cursor, b - a);
    } else {
        m_fDashBudget -= elements;
        // Positions count from the window's start: far along a huge segment, adding a short
        // dash to the position would not move it, and the walk would never end.
        const double span = b - a;
        auto atWindow = [&](double pos) { return pos >= span ? at(b) : at(a + pos); };
        for (double pos = 0; status == PDF_OK;) {
            const double left = span - pos;
            const bool bElementEnds = m_cursor.remaining <= left;
            const double end = bElementEnds ? pos + m_cursor.remaining : span;
            if (m_cursor.on) {
                if (end > pos)
                    status = EmitBody(atWindow(pos), atWindow(end), n);
                // A dash is capped where it starts and ends inside the segment, and where it
                // starts at a vertex that neither a join nor the subpath's own cap closes.
                if (status == PDF_OK && (pos > 0 || a > 0 || (!bJoined && !bSubpathStart)))
                    status = EmitCap(atWindow(pos), Scale(u, -1), n);
                if (status == PDF_OK && (end < span || b < len))
                    status = EmitCap(atWindow(end), u, n);
            }
            if (!bElementEnds) {
                m_cursor.remaining -= left;
                bOnAtEnd = m_cursor.on;
                break;
            }
            bOnAtEnd = m_cursor.on;
            NextElement(m_cursor);
            pos = end;
            if (pos >= span)
                break;
        }
    }
    if (b < len)
        bOnAtEnd = Advance(m_cursor, len - b);
    m_bPrevEndOn = bOnAtEnd;
    return status;
}

int CPdfStroker::StrokeCurvePiece(const SVec* p, int nDepth, bool bResplit)
{
    SVec d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = ToDevice(p[i]);
        if (!Finite(d[i].x, d[i].y))
            return PDF_OK;
    }
    auto chord = [&]() {
        int status = StrokeSegment(p[0], p[3], m_nPieceJoin);
        m_nPieceJoin = 1;  // later pieces of the curve meet in round wedges
        return status;
    };
    if (HullMissesWindow(d))
        return chord();
    const double bend = fabs(d[0].x + d[2].x - 2 * d[1].x) + fabs(d[0].y + d[2].y - 2 * d[1].y) +
                        fabs(d[1].x + d[3].x - 2 * d[2].x) + fabs(d[1].y + d[3].y - 2 * d[2].y);
    const bool bFlat = bend < 1.5;
    const bool bSplit = nDepth < kMaxCurveDepth && m_nCurveSplits > 0;
    if (bFlat || !bSplit) {
        const bool bZeroChord = p[0].x == p[3].x && p[0].y == p[3].y;
        if (bZeroChord) {
            if (bResplit || !bSplit)
                return PDF_OK;
        } else if (nDepth > kFlatDepth || !bSplit || LegsFollowChord(p)) {
            return chord();
        }
    }
    const SVec ab = Scale(Add(p[0], p[1]), 0.5), bc = Scale(Add(p[1], p[2]), 0.5), cd = Scale(Add(p[2], p[3]), 0.5);
    const SVec abc = Scale(Add(ab, bc), 0.5), bcd = Scale(Add(bc, cd), 0.5), m = Scale(Add(abc, bcd), 0.5);
    const SVec first[4] = {p[0], ab, abc, m}, second[4] = {m, bcd, cd, p[3]};
    const bool bNextResplit = bResplit || (bFlat && p[0].x == p[3].x && p[0].y == p[3].y);
    --m_nCurveSplits;
    int status = StrokeCurvePiece(first, nDepth + 1, bNextResplit);
    return status != PDF_OK ? status : StrokeCurvePiece(second, nDepth + 1, bNextResplit);
}

// Whether the pen's device offset along both control legs is within a pixel of the one along
// the chord, so the chord's body covers the piece.
bool CPdfStroker::LegsFollowChord(const SVec* p) const
{
    auto offset = [&](SVec v) {
        const double l = hypot(v.x, v.y);
        return DeviceOffset(Normal(Scale(v, 1 / l)));
    };
    auto isZero = [](SVec v) { return v.x == 0 && v.y == 0; };
    SVec first = Sub(p[1], p[0]), last = Sub(p[3], p[2]);
    if (isZero(first))
        first = Sub(p[2], p[0]);
    if (isZero(last))
        last = Sub(p[3], p[1]);
    const SVec c = offset(Sub(p[3], p[0]));
    for (SVec leg : {first, last}) {
        if (isZero(leg))
            continue;
        const SVec o = offset(leg);
        if (!(fabs(o.x - c.x) + fabs(o.y - c.y) < 1))
            return false;
    }
    return true;
}

int CPdfStroker::MoveTo(double x, double y)
{
    int status = Finish();
    m_subpathStart = m_current = SVec{x, y};
    m_cursor = m_start;
    return status;
}

int CPdfStroker::LineTo(double x, double y)
{
    const SVec e = {x, y};
    int status = m_bDraws ? StrokeSegment(m_current, e, m_nJoin) : PDF_OK;
    m_current = e;
    return status;
}

int CPdfStroker::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const SVec p[4] = {m_current, {x1, y1}, {x2, y2}, {x3, y3}};
    m_current = p[3];
    m_nPieceJoin = m_nJoin;
    m_nCurveSplits = kCurveSplits;
    return m_bDraws ? StrokeCurvePiece(p, 1, false) : PDF_OK;
}

int CPdfStroker::Finish()
{
    if (!m_bOpen)
        return PDF_OK;
    m_bOpen = false;
    // A subpath back at its start with the pen on is joined there, h or not.
    const bool bClosed = m_current.x == m_subpathStart.x && m_current.y == m_subpathStart.y && m_bPrevEndOn;
    if (bClosed && m_bFirstOn)
        return EmitJoin(m_firstStart, m_prevU, m_prevN, m_firstU, m_firstN, m_nJoin);
    int status = PDF_OK;
    if (m_bFirstOn)
        status = EmitCap(m_firstStart, Scale(m_firstU, -1), m_firstN);
    if (status == PDF_OK && m_bPrevEndOn)
        status = EmitCap(m_prevEnd, m_prevU, m_prevN);
    return status;
}

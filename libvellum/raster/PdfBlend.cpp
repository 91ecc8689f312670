/*
 * Computes the PDF blend modes in integers, on components and alphas of 0..255. Each separable
 * mode has a plain function, which divides by the result alpha and returns a finished component,
 * and a Group function, which returns the undivided, alpha-weighted sum. Eight of these modes are
 * generated from a small rule and two shared formulas; Normal, Multiply, Screen and Darken are
 * written out. The non-separable modes work on whole colour triples and return the blended colour
 * without applying any alpha. The plain functions need a result alpha above 0.
 */
#include "raster/PdfBlend.h"

#include <stdlib.h>

namespace {

// round(sqrt(n)) in integers: the largest r with r x r <= n, plus one when n lies past (r + 1/2)^2.
constexpr int32_t RoundedRoot(int32_t n)
{
    int32_t r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    // (r + 1/2)^2 is r x r + r + 1/4, so an integer n lies past it exactly when n - r x r > r. For
    // n = 255, r is 15 and the remainder 30, so the result is 16.
    return n - r * r > r ? r + 1 : r;
}

// Holds sqrt(x) - x scaled to bytes, the term soft light needs for lighter backdrops. Entry 64 is
// 128 - 64 = 64.
struct SRootTable {
    int32_t v[256];
    constexpr SRootTable() : v()
    {
        for (int32_t x = 0; x < 256; ++x)
            v[x] = RoundedRoot(255 * x) - x;
    }
};

constexpr SRootTable kRootTable;

// The blend rules B(Cb, Cs) of the modes that share the general formulas.
inline int HardLightRule(int cs, int cb)
{
    // Dark sources multiply and light ones screen, each with the source doubled. Over cb = 100, cs
    // = 64 gives 50 and cs = 192 gives 179.
    if (cs < 128)
        return 2 * cs * cb / 255;
    const int t = 2 * cs - 255;
    return cb + t - cb * t / 255;
}

inline int SoftLightRule(int cs, int cb)
{
    if (cs < 128)
        return cb - (255 - 2 * cs) * cb * (255 - cb) / 65025;
    // Below a quarter of the range the square root is replaced by the polynomial ((16x - 12)x +
    // 3)x, scaled by 255^3. The largest product, at cb = 63 and cs = 255, is about 1.06 x 10^9 and
    // still fits an int.
    if (cb < 64)
        return cb + (2 * cs - 255) * ((16 * cb - 3060) * cb + 195075) * cb / 16581375;
    return cb + (2 * cs - 255) * kRootTable.v[cb] / 255;
}

// Overlay is hard light with the roles swapped: the backdrop decides between multiply and screen.
inline int OverlayRule(int cs, int cb) { return HardLightRule(cb, cs); }
inline int LightenRule(int cs, int cb) { return cs > cb ? cs : cb; }

inline int ColorDodgeRule(int cs, int cb)
{
    // Avoids the division by zero below. Other sources are capped: cs = 128 over cb = 100 gives
    // 25500 / 127 = 200.
    if (cs == 255)
        return 255;
    const int v = 255 * cb / (255 - cs);
    return v < 255 ? v : 255;
}

inline int ColorBurnRule(int cs, int cb)
{
    // Guards the division, as in ColorDodgeRule. With cs = 128 and cb = 200 the quotient is 109
    // and the result 146.
    if (cs == 0)
        return 0;
    const int v = 255 * (255 - cb) / cs;
    return 255 - (v < 255 ? v : 255);
}

inline int DifferenceRule(int cs, int cb) { return abs(cb - cs); }
inline int ExclusionRule(int cs, int cb) { return cs + cb - 2 * cs * cb / 255; }

// Cb + (Ab x B + (255 - Ab) x Cs - 255 x Cb) x As / (255 x Ar).
template <int (*Rule)(int, int)>
int GeneralBitmap(int cs, int as, int cb, int ab, int ar)
{
    // With every alpha at 255 this reduces to the rule's value, and with ab = 0 to Normal. The
    // numerator stays within 255^3, so int is enough.
    return cb + (ab * Rule(cs, cb) + (255 - ab) * cs - 255 * cb) * as / (255 * ar);
}

// Ab x (Cb x S + As x (B - Cs - Cb)) + 255 x As x Cs.
template <int (*Rule)(int, int)>
int GeneralGroup(int cs, int as, int cb, int ab, int shape)
{
    // With every alpha and the shape at 255 this is 65025 x B, the scale on which the Group
    // results are returned.
    return ab * (cb * shape + as * (Rule(cs, cb) - cs - cb)) + 255 * as * cs;
}

// Negative differences are converted on purpose: they wrap modulo 2^32, and the complete sum comes
// back into range.
inline unsigned U(int v) { return static_cast<unsigned>(v); }

// Colour triples for the non-separable modes.
struct SRgb {
    int c[3];
};

inline int Lum(const SRgb& x) { return (30 * x.c[0] + 59 * x.c[1] + 11 * x.c[2]) / 100; }

inline int Max3(const SRgb& x)
{
    int m = x.c[0] > x.c[1] ? x.c[0] : x.c[1];
    return m > x.c[2] ? m : x.c[2];
}

inline int Min3(const SRgb& x)
{
    int m = x.c[0] < x.c[1] ? x.c[0] : x.c[1];
    return m < x.c[2] ? m : x.c[2];
}

inline int Sat(const SRgb& x) { return Max3(x) - Min3(x); }

// Stretches the colour so that its smallest component is 0 and its largest s, keeping their order.
// {200, 100, 50} with s = 60 becomes {60, 20, 0}. A grey has no spread to divide by and becomes
// black.
SRgb SetSat(const SRgb& x, int s)
{
    const int hi = Max3(x), lo = Min3(x);
    SRgb r = {{0, 0, 0}};
    if (hi == lo)
        return r;
    for (int i = 0; i < 3; ++i)
        r.c[i] = x.c[i] == hi ? s : (x.c[i] == lo ? 0 : (x.c[i] - lo) * s / (hi - lo));
    return r;
}

SRgb ClipColor(SRgb x)
{
    // Measured once, before any component changes. A shifted byte colour spans at most 255, so it
    // cannot leave the range at both ends and at most one branch runs. {-30, 50, 100} has
    // luminosity 31 and is pulled towards it, giving {0, 40, 66}.
    const int l = Lum(x), lo = Min3(x), hi = Max3(x);
    // l - lo and hi - l are positive whenever their branch runs on 0..255 inputs; the guards keep
    // other callers from dividing by zero.
    if (lo < 0 && l > lo)
        for (int& c : x.c)
            c = l + (c - l) * l / (l - lo);
    if (hi > 255 && hi > l)
        for (int& c : x.c)
            c = l + (c - l) * (255 - l) / (hi - l);
    return x;
}

SRgb SetLum(SRgb x, int l)
{
    // The same shift on all three components keeps hue and saturation but may leave 0..255, which
    // ClipColor then repairs.
    const int d = l - Lum(x);
    for (int& c : x.c)
        c += d;
    return ClipColor(x);
}

inline void Store(const SRgb& x, int* pR, int* pG, int* pB)
{
    *pR = x.c[0];
    *pG = x.c[1];
    *pB = x.c[2];
}

}  // namespace

// Gives other code the table itself, not a copy, although kRootTable is local to this file.
const int32_t (&PdfSoftLightRootTable)[256] = kRootTable.v;

int PdfBlendNormal(int nCs, int nAs, int nCb, int /*nAb*/, int nAr)
{
    // The backdrop alpha is not needed because nAr already accounts for it. The division truncates
    // towards zero.
    return nCb + (nCs - nCb) * nAs / nAr;
}

int PdfBlendNormalGroup(int nCs, int nAs, int nCb, int nAb, int nShape)
{
    return 255 * nAs * nCs + (nShape - nAs) * nAb * nCb;
}

// Multiply and Screen in unsigned arithmetic: their products reach 255^4.
int PdfBlendMultiply(int nCs, int nAs, int nCb, int nAb, int nAr)
{
    // nCb - 255 wraps when negative, but adding 65025 makes the bracket non-negative again. With
    // nAs <= nAr the sum stays within 255^4, which fits 32 unsigned bits but not a signed int.
    // Opaque 128 over 128 gives 64.
    const unsigned v = U(nCs) * U(nAs) * (U(nAb) * U(nCb - 255) + 65025u) + U(nCb) * 65025u * U(nAr - nAs);
    return static_cast<int>(v / (U(nAr) * 65025u));
}

int PdfBlendMultiplyGroup(int nCs, int nAs, int nCb, int nAb, int nShape)
{
    // The middle term may wrap below zero; the first term makes up for it. The four-factor product
    // reaches 255^4 before its division, hence unsigned.
    const unsigned v = 255u * U(nCs) * U(nAs) + U(nAb) * (U(nShape - nAs) * U(nCb) - U(nCs) * U(nAs)) +
                       U(nCs) * U(nAs) * U(nCb) * U(nAb) / 255u;
    return static_cast<int>(v);
}

int PdfBlendScreen(int nCs, int nAs, int nCb, int nAb, int nAr)
{
    // The sum is at most 65025 x 65025, so it does not wrap.
    const unsigned v = U(nCb) * U(nAb) * 65025u + U(nCs) * U(nAs) * (65025u - U(nCb) * U(nAb));
    return static_cast<int>(v / (U(nAr) * 65025u));
}

int PdfBlendScreenGroup(int nCs, int nAs, int nCb, int nAb, int nShape)
{
    const unsigned v = U(nShape) * U(nAb) * U(nCb) + 255u * U(nAs) * U(nCs) - U(nAs) * U(nCs) * U(nAb) * U(nCb) / 255u;
    return static_cast<int>(v);
}

int PdfBlendDarken(int nCs, int nAs, int nCb, int nAb, int nAr)
{
    // A darker backdrop wins, and the source shows only as far as the backdrop is transparent:
    // with nAb = 255 the result is nCb. Otherwise the rule's value is the source itself and the
    // formula becomes Normal.
    if (nCb < nCs)
        return nCb + (255 - nAb) * nAs * (nCs - nCb) / (255 * nAr);
    return PdfBlendNormal(nCs, nAs, nCb, nAb, nAr);
}

int PdfBlendDarkenGroup(int nCs, int nAs, int nCb, int nAb, int nShape)
{
    if (nCb < nCs)
        return (nCb * nShape - nCs * nAs) * nAb + 255 * nCs * nAs;
    return PdfBlendNormalGroup(nCs, nAs, nCb, nAb, nShape);
}

// Defines the plain and the Group function of a mode together, so both use the same rule. The rule
// is a template argument, fixed at compile time.
#define VELLUM_GENERAL_BLEND(Name, Rule)                                                                       \
    int PdfBlend##Name(int nCs, int nAs, int nCb, int nAb, int nAr)                                            \
    {                                                                                                          \
        return GeneralBitmap<Rule>(nCs, nAs, nCb, nAb, nAr);                                                   \
    }                                                                                                          \
    int PdfBlend##Name##Group(int nCs, int nAs, int nCb, int nAb, int nShape)                                  \
    {                                                                                                          \
        return GeneralGroup<Rule>(nCs, nAs, nCb, nAb, nShape);                                                 \
    }

VELLUM_GENERAL_BLEND(HardLight, HardLightRule)
VELLUM_GENERAL_BLEND(SoftLight, SoftLightRule)
VELLUM_GENERAL_BLEND(Overlay, OverlayRule)
VELLUM_GENERAL_BLEND(Lighten, LightenRule)
VELLUM_GENERAL_BLEND(ColorDodge, ColorDodgeRule)
VELLUM_GENERAL_BLEND(ColorBurn, ColorBurnRule)
VELLUM_GENERAL_BLEND(Difference, DifferenceRule)
VELLUM_GENERAL_BLEND(Exclusion, ExclusionRule)
#undef VELLUM_GENERAL_BLEND

void PdfBlendHue(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB)
{
    const SRgb s = {{nRs, nGs, nBs}}, b = {{nRb, nGb, nBb}};
    // The source's hue takes the backdrop's saturation and luminosity. SetLum has to come last,
    // since SetSat changes the luminosity.
    Store(SetLum(SetSat(s, Sat(b)), Lum(b)), pR, pG, pB);
}

void PdfBlendSaturation(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB)
{
    const SRgb s = {{nRs, nGs, nBs}}, b = {{nRb, nGb, nBb}};
    // As for hue, but the backdrop's colour is stretched to the source's saturation. A grey
    // backdrop stays grey, because SetSat returns black for it and SetLum restores its luminosity.
    Store(SetLum(SetSat(b, Sat(s)), Lum(b)), pR, pG, pB);
}

void PdfBlendColor(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB)
{
    const SRgb s = {{nRs, nGs, nBs}}, b = {{nRb, nGb, nBb}};
    // Hue and saturation both come from the source, so only the luminosity is replaced.
    Store(SetLum(s, Lum(b)), pR, pG, pB);
}

void PdfBlendLuminosity(int nRs, int nGs, int nBs, int nRb, int nGb, int nBb, int* pR, int* pG, int* pB)
{
    const SRgb s = {{nRs, nGs, nBs}}, b = {{nRb, nGb, nBb}};
    // The mirror image of PdfBlendColor: the backdrop keeps its colour and takes the source's
    // luminosity.
    Store(SetLum(b, Lum(s)), pR, pG, pB);
}

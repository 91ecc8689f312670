/*
 * Composites single source pixels onto the bitmap and classifies the graphics state for the
 * painters. CompositePixel and CompositeStrokePixel pass their constant alpha to Composite, which
 * folds in the soft and clip masks, updates the group's shape and then uses Blend or, in a
 * knockout group, CompositeKnockout. Colours are stored unmultiplied, so blending divides by a
 * result alpha. The state tests tell painters which of these steps they may leave out.
 */
#include "raster/PdfRasterDevice.h"

namespace {

inline int ClampChannel(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Colours are clamped so that rounding or a blend function cannot spill into the next channel;
// alpha is not, so it must already be 0 to 255.
inline uint32_t Pack(int a, int r, int g, int b)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(ClampChannel(r)) << 16 |
           static_cast<uint32_t>(ClampChannel(g)) << 8 | static_cast<uint32_t>(ClampChannel(b));
}

// The channels of source S over backdrop B with the blending alphas ab and ar (the result
// alpha, or both 255 against an opaque backdrop).
inline uint32_t Blend(const CPdfGraphicsState* s, uint32_t nColor, int as, uint32_t b, int ab, int ar, int nAlpha)
{
    const int sr = (nColor >> 16) & 0xFF, sg = (nColor >> 8) & 0xFF, sb = nColor & 0xFF;
    const int br = (b >> 16) & 0xFF, bg = (b >> 8) & 0xFF, bb = b & 0xFF;
    int rr, rg, rb;
    if (s->m_pBitmapBlend == PdfBlendNormal) {
        // The common mode without a call per channel.
        rr = br + (sr - br) * as / ar;
        // For example, source 200 over 100 with as = 128 and ar = 255 gives 100 + 100 * 128 / 255
        // = 150.
        rg = bg + (sg - bg) * as / ar;
        rb = bb + (sb - bb) * as / ar;
    } else if (s->m_pBitmapBlend) {
        rr = s->m_pBitmapBlend(sr, as, br, ab, ar);
        rg = s->m_pBitmapBlend(sg, as, bg, ab, ar);
        rb = s->m_pBitmapBlend(sb, as, bb, ab, ar);
    } else {
        // A non-separable mode needs all three channels at once. Its result is mixed with the
        // plain source colour by backdrop alpha, so over an empty backdrop (ab = 0) the source
        // colour remains.
        int xr, xg, xb;
        s->m_pNonSeparableBlend(sr, sg, sb, br, bg, bb, &xr, &xg, &xb);
        const int d = ar * 255;
        rr = br + ((xr * ab + sr * (255 - ab) - br * 255) * as) / d;
        rg = bg + ((xg * ab + sg * (255 - ab) - bg * 255) * as) / d;
        rb = bb + ((xb * ab + sb * (255 - ab) - bb * 255) * as) / d;
    }
    return Pack(nAlpha, rr, rg, rb);
}

// The source's contribution to one channel of a knockout result over backdrop channel c of
// alpha q, on the 255 x 255 scale (x is the non-separable blend's channel).
inline int KnockoutSource(const CPdfGraphicsState* s, int sc, int as, int c, int q, int f, int x)
{
    if (s->m_pGroupBlend)
        return s->m_pGroupBlend(sc, as, c, q, f);
    // With q, f and as all 255 the terms in c and sc cancel and leave x * 65025, which the
    // caller's divisor turns back into x. With q = 0 only the source term remains.
    return (f * c + (x - (c + sc)) * as) * q + sc * as * 255;
}

}  // namespace

// The compositing of fills and strokes, which differ only in the state's constant alpha.
uint32_t CPdfRasterDevice::Composite(uint32_t* pPixel, uint32_t nColor, unsigned f, uint32_t nAlpha)
{
    const CPdfGraphicsState* s = m_pState;
    // The same index serves the soft mask, clip mask and shape, so they must share the bitmap's
    // layout.
    const size_t i = static_cast<size_t>(pPixel - m_pBitmap->pixels);
    // The alpha factors over their scale; products of up to four bytes fit 32 unsigned bits.
    uint32_t k = nAlpha, scale = 255;
    if (const unsigned char* pSoft = s->GetSoftMask()) {
        // Factors gather in k and their scale grows alongside, so truncation happens once, at the
        // final division. Alpha 128 with soft mask 128 gives 16384 / 65025, and an opaque source
        // then gets alpha 64.
        k *= pSoft[i];
        scale = 65025;
    }
    const unsigned char* pClip = s->GetClipMask();
    if (!m_bKnockout && !m_pShape) {
        if (pClip) {
            k *= pClip[i];
            scale *= 255;
        }
    } else {
        // When alpha counts as shape, the constant alpha and both masks reduce f; otherwise only
        // the clip does.
        if (s->m_bAlphaIsShape) {
            if (pClip) {
                k *= pClip[i];
                scale *= 255;
            }
            f = f * k / scale;
        } else if (pClip) {
            k *= pClip[i];
            scale *= 255;
            f = pClip[i] * f / 255;
        }
        if (m_pShape)
            m_pShape[i] = static_cast<unsigned char>(PdfUnionAlpha(m_pShape[i], static_cast<int>(f)));
    }
    // The top byte of nColor carries the source's own alpha or coverage.
    const int as = static_cast<int>((nColor >> 24) * k / scale);
    const uint32_t b = *pPixel;
    // Taken before the test for an empty result, because a knockout source with alpha 0 still
    // erases earlier objects in proportion to f.
    if (m_bKnockout)
        return *pPixel = CompositeKnockout(i, nColor, as, static_cast<int>(f));
    const int ba = static_cast<int>(b >> 24);
    const int ar = PdfUnionAlpha(as, ba);
    // Nothing is there to show, and going on could divide by zero.
    if (ar == 0)
        return b;
    int ab = ba, arBlend = ar;
    // Blending sees the backdrop's alpha too, while the pixel keeps ar, the alpha of the group's
    // own content.
    if (m_bOpaqueBackdrop) {
        ab = arBlend = 255;
    } else if (m_pBackdropDevice) {
        const size_t width = static_cast<size_t>(m_pBitmap->width);
        const int q = BackdropAlpha(static_cast<int64_t>(i % width), static_cast<int64_t>(i / width));
        ab = PdfUnionAlpha(ba, q);
        arBlend = PdfUnionAlpha(ar, q);
    }
    return *pPixel = Blend(s, nColor, as, b, ab, arBlend, ar);
}

// The knockout result: the source replaces the group's earlier objects in proportion to its
// shape, blended with the group's backdrop instead.
uint32_t CPdfRasterDevice::CompositeKnockout(size_t i, uint32_t nColor, int as, int f)
{
    const CPdfGraphicsState* s = m_pState;
    const uint32_t b = m_pBitmap->pixels[i];
    const int ba = static_cast<int>(b >> 24);
    // What the shape leaves of the old alpha plus the source's: f = 128, ba = 255 and as = 64 give
    // 127 + 64 = 191.
    const int ar = PdfUnionAlpha(0, (255 - f) * ba / 255 + as);
    const int sc[3] = {static_cast<int>((nColor >> 16) & 0xFF), static_cast<int>((nColor >> 8) & 0xFF),
                       static_cast<int>(nColor & 0xFF)};
    const int bc[3] = {static_cast<int>((b >> 16) & 0xFF), static_cast<int>((b >> 8) & 0xFF), static_cast<int>(b & 0xFF)};
    int rc[3];
    // Without a backdrop the result is the mean of source and remaining old colour, weighted by
    // their alphas.
    if (!m_pBackdropDevice && !m_nBackdropColor) {
        if (ar == 0)
            return 0;
        for (int k = 0; k < 3; ++k)
            rc[k] = (sc[k] * as * 255 + bc[k] * (255 - f) * ba) / (ar * 255);
        return Pack(ar, rc[0], rc[1], rc[2]);
    }
    int pc[3] = {m_nBackdropR, m_nBackdropG, m_nBackdropB};
    // These defaults describe an opaque backdrop, where the divisor is 255 * 255.
    int q = 255, nDivisor = 65025, nDestination = 255;
    if (m_pBackdropDevice) {
        const size_t width = static_cast<size_t>(m_pBitmap->width);
        const int64_t x = static_cast<int64_t>(i % width), y = static_cast<int64_t>(i / width);
        const CPdfBitmap* pb = m_pBackdropDevice->m_pBitmap;
        // Read without a bounds check: BeginGroup has refused any backdrop that does not hold the
        // whole group.
        const uint32_t p = pb->pixels[static_cast<size_t>(y + m_nBackdropY) * static_cast<size_t>(pb->width) +
                                      static_cast<size_t>(x + m_nBackdropX)];
        pc[0] = (p >> 16) & 0xFF;
        pc[1] = (p >> 8) & 0xFF;
        pc[2] = p & 0xFF;
        if (!m_bOpaqueBackdrop) {
            q = BackdropAlpha(x, y);
            const int a = PdfUnionAlpha(ar, q);
            if (a == 0)
                return 0;
            // With a translucent backdrop, the divisor and the old pixel's weight must both
            // include its alpha q.
            nDivisor = a * 255;
            nDestination = PdfUnionAlpha(ba, q);
        }
    }
    int x[3] = {0, 0, 0};
    if (!s->m_pGroupBlend)
        s->m_pNonSeparableBlend(sc[0], sc[1], sc[2], pc[0], pc[1], pc[2], &x[0], &x[1], &x[2]);
    for (int k = 0; k < 3; ++k)
        rc[k] = (KnockoutSource(s, sc[k], as, pc[k], q, f, x[k]) + bc[k] * (255 - f) * nDestination) / nDivisor;
    return Pack(ar, rc[0], rc[1], rc[2]);
}

uint32_t CPdfRasterDevice::CompositePixel(uint32_t* pPixel, uint32_t nColor, unsigned nShape)
{
    return Composite(pPixel, nColor, nShape, m_pState->m_nFillAlpha);
}

uint32_t CPdfRasterDevice::CompositeStrokePixel(uint32_t* pPixel, uint32_t nColor, unsigned nShape)
{
    return Composite(pPixel, nColor, nShape, m_pState->m_nStrokeAlpha);
}

bool CPdfRasterDevice::IsPlainState() const
{
    // BeginGroup sets m_bGroupRules for a knockout, a shape, a backdrop device or an opaque
    // backdrop; any of them needs the full Composite.
    return m_pState->m_pBitmapBlend == PdfBlendNormal && IsUnmaskedState();
}

bool CPdfRasterDevice::IsClippedPlainState() const
{
    const CPdfGraphicsState* s = m_pState;
    return s->m_pBitmapBlend == PdfBlendNormal && s->GetClipMask() && !s->GetSoftMask() && !m_bGroupRules;
}

bool CPdfRasterDevice::IsNormalState() const
{
    // Masks may still be present here, unlike in IsPlainState.
    return m_pState->m_pBitmapBlend == PdfBlendNormal && !m_bGroupRules;
}

bool CPdfRasterDevice::IsUnmaskedState() const
{
    const CPdfGraphicsState* s = m_pState;
    return !s->GetSoftMask() && !s->GetClipMask() && !m_bGroupRules;
}

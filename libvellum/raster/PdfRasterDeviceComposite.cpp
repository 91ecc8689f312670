#include "raster/PdfRasterDevice.h"

namespace {

inline int ClampChannel(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The compositing of fills and strokes, which differ only in the state's constant alpha.
inline uint32_t Composite(const CPdfGraphicsState* s, const CPdfBitmap* pBitmap, uint32_t* pPixel, uint32_t nColor,
                          uint32_t nAlpha)
{
    const size_t i = static_cast<size_t>(pPixel - pBitmap->pixels);
    // The alpha factors over their scale; products of up to four bytes fit 32 unsigned bits.
    uint32_t k = nAlpha, scale = 255;
    if (const unsigned char* pSoft = s->GetSoftMask()) {
        k *= pSoft[i];
        scale = 65025;
    }
    if (const unsigned char* pClip = s->GetClipMask()) {
        k *= pClip[i];
        scale *= 255;
    }
    const int as = static_cast<int>((nColor >> 24) * k / scale);
    const uint32_t b = *pPixel;
    const int ba = static_cast<int>(b >> 24);
    const int ar = PdfUnionAlpha(as, ba);
    if (ar == 0)
        return b;
    const int sr = (nColor >> 16) & 0xFF, sg = (nColor >> 8) & 0xFF, sb = nColor & 0xFF;
    const int br = (b >> 16) & 0xFF, bg = (b >> 8) & 0xFF, bb = b & 0xFF;
    int rr, rg, rb;
    if (s->m_pBitmapBlend == PdfBlendNormal) {
        // The common mode without a call per channel.
        rr = br + (sr - br) * as / ar;
        rg = bg + (sg - bg) * as / ar;
        rb = bb + (sb - bb) * as / ar;
    } else if (s->m_pBitmapBlend) {
        rr = s->m_pBitmapBlend(sr, as, br, ba, ar);
        rg = s->m_pBitmapBlend(sg, as, bg, ba, ar);
        rb = s->m_pBitmapBlend(sb, as, bb, ba, ar);
    } else {
        int xr, xg, xb;
        s->m_pNonSeparableBlend(sr, sg, sb, br, bg, bb, &xr, &xg, &xb);
        const int d = ar * 255;
        rr = br + ((xr * ba + sr * (255 - ba) - br * 255) * as) / d;
        rg = bg + ((xg * ba + sg * (255 - ba) - bg * 255) * as) / d;
        rb = bb + ((xb * ba + sb * (255 - ba) - bb * 255) * as) / d;
    }
    const uint32_t result = static_cast<uint32_t>(ar) << 24 | static_cast<uint32_t>(ClampChannel(rr)) << 16 |
                            static_cast<uint32_t>(ClampChannel(rg)) << 8 | static_cast<uint32_t>(ClampChannel(rb));
    *pPixel = result;
    return result;
}

}  // namespace

uint32_t CPdfRasterDevice::CompositePixel(uint32_t* pPixel, uint32_t nColor, unsigned /*nShape*/)
{
    return Composite(m_pState, m_pBitmap, pPixel, nColor, m_pState->m_nFillAlpha);
}

uint32_t CPdfRasterDevice::CompositeStrokePixel(uint32_t* pPixel, uint32_t nColor, unsigned /*nShape*/)
{
    return Composite(m_pState, m_pBitmap, pPixel, nColor, m_pState->m_nStrokeAlpha);
}

bool CPdfRasterDevice::IsPlainState() const
{
    const CPdfGraphicsState* s = m_pState;
    return s->m_pBitmapBlend == PdfBlendNormal && !s->GetSoftMask() && !s->GetClipMask();
}

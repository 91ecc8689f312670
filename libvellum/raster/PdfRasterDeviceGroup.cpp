#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterPaint.h"

namespace {

inline int ClampChannel(int64_t v)
{
    return static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline uint32_t PixelAt(const CPdfRasterDevice* pDevice, int64_t x, int64_t y)
{
    const CPdfBitmap* b = pDevice->m_pBitmap;
    return b->pixels[static_cast<size_t>(y) * static_cast<size_t>(b->width) + static_cast<size_t>(x)];
}

// Whether the w x h rectangle at (x, y) lies in the device's bitmap.
bool Inside(const CPdfRasterDevice* pDevice, int64_t x, int64_t y, int w, int h)
{
    const CPdfBitmap* b = pDevice->m_pBitmap;
    return b && b->pixels && x >= 0 && y >= 0 && x + w <= b->width && y + h <= b->height;
}

// The group's pixels (backdrop removed) composited with the parent's state; the cursor walks
// the parent's bitmap and the group's pixels under it.
struct CPdfGroupCursor {
    CPdfRasterDevice* device;
    const CPdfRasterDevice* group;
    uint32_t* pixels;
    CPdfSourceWalk walk;

    void Paint(unsigned nCoverage)
    {
        const int64_t gx = walk.column - walk.sx, gy = walk.row - walk.sy;
        const uint32_t g = group->RemoveBackdrop(group->m_pBitmap->pixels[walk.index], gx, gy);
        const unsigned a = nCoverage * (g >> 24) >> 11;
        const unsigned shape = group->m_pShape ? nCoverage * group->m_pShape[walk.index] >> 11 : nCoverage * 255 >> 11;
        device->CompositePixel(pixels + walk.position, a << 24 | (g & 0xFFFFFFu), shape);
        walk.Step();
    }
    void PaintPixel(int nCoverage) { Paint(static_cast<unsigned>(nCoverage)); }
    void PaintFull() { Paint(2048); }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            Paint(2048);
    }
    void Skip(size_t n) { walk.Skip(n); }
};

}  // namespace

int CPdfRasterDevice::BeginGroup(CPdfGraphicsState* pParentState, int x, int y, uint32_t nBackdropColor,
                                 CPdfRasterDevice* pBackdrop, int bx, int by, bool bKnockout, unsigned char* pShape)
{
    if (m_pState)
        return PDF_ERR_BUSY;
    if (!BitmapFits())
        return PDF_ERR_WRONG_TYPE;
    // Compositing reads the backdrop chain without further checks: every level must hold the
    // whole group.
    const int w = m_pBitmap ? m_pBitmap->width : 0, h = m_pBitmap ? m_pBitmap->height : 0;
    int64_t px = bx, py = by;
    for (const CPdfRasterDevice* b = pBackdrop; b; b = b->m_pBackdropDevice) {
        if (w > 0 && h > 0 && !Inside(b, px, py, w, h))
            return PDF_ERR_INVALID;
        px += b->m_nBackdropX;
        py += b->m_nBackdropY;
    }
    CPdfGraphicsState* pState = CPdfGraphicsState::Inherit(this, pParentState);
    if (!pState)
        return PDF_ERR_NO_MEMORY;
    m_pOuterBase = m_pContentBase = pParentState;
    m_pState = pState;
    // Text inside the group is the page's text, whether or not the page has pixels.
    const CPdfRasterDevice* pParent = pParentState ? pParentState->m_pDevice : nullptr;
    if (pParent && !m_pTextSink) {
        m_pTextSink = pParent->m_pTextSink;
        m_fSinkX = pParent->m_fSinkX + static_cast<float>(x);
        m_fSinkY = pParent->m_fSinkY + static_cast<float>(y);
    }
    // User space lands on the group bitmap where it would land on the parent's.
    pState->m_CTM.e -= static_cast<float>(x);
    pState->m_CTM.f -= static_cast<float>(y);
    // The parent's clip and soft mask act when the group is composited back.
    pState->ResetClip();
    pState->FreeSoftMask();
    m_bKnockout = bKnockout;
    m_pBackdropDevice = pBackdrop;
    m_nBackdropX = bx;
    m_nBackdropY = by;
    m_pShape = pShape;
    m_nBackdropColor = nBackdropColor;
    m_nBackdropR = static_cast<int>((nBackdropColor >> 16) & 255);
    m_nBackdropG = static_cast<int>((nBackdropColor >> 8) & 255);
    m_nBackdropB = static_cast<int>(nBackdropColor & 255);
    m_bOpaqueBackdrop = pBackdrop ? pBackdrop->m_bOpaqueBackdrop : nBackdropColor != 0;
    m_bGroupRules = m_bKnockout || m_pShape || m_pBackdropDevice || m_bOpaqueBackdrop;
    return PDF_OK;
}

int CPdfRasterDevice::BackdropAlpha(int64_t x, int64_t y) const
{
    x += m_nBackdropX;
    y += m_nBackdropY;
    const CPdfRasterDevice* b = m_pBackdropDevice;
    int q = static_cast<int>(PixelAt(b, x, y) >> 24);
    for (; b->m_pBackdropDevice; b = b->m_pBackdropDevice) {
        x += b->m_nBackdropX;
        y += b->m_nBackdropY;
        q = PdfUnionAlpha(q, static_cast<int>(PixelAt(b->m_pBackdropDevice, x, y) >> 24));
    }
    return q;
}

// C = Cn + (Cn - C0) x (a0 / an - a0) on 8-bit values.
uint32_t CPdfRasterDevice::RemoveBackdrop(uint32_t nPixel, int64_t x, int64_t y) const
{
    const int64_t ag = nPixel >> 24;
    if (ag == 0 || (!m_pBackdropDevice && !m_nBackdropColor))
        return nPixel;
    int64_t c0[3] = {m_nBackdropR, m_nBackdropG, m_nBackdropB};
    int64_t a0 = 255;
    if (m_pBackdropDevice) {
        const uint32_t b = PixelAt(m_pBackdropDevice, x + m_nBackdropX, y + m_nBackdropY);
        c0[0] = (b >> 16) & 255;
        c0[1] = (b >> 8) & 255;
        c0[2] = b & 255;
        a0 = m_bOpaqueBackdrop ? 255 : BackdropAlpha(x, y);
    }
    uint32_t nResult = nPixel & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        const int64_t gc = (nPixel >> shift) & 255;
        const int64_t v = gc + (gc - c0[k]) * (255 - ag) * a0 / (ag * 255);
        nResult |= static_cast<uint32_t>(ClampChannel(v)) << shift;
    }
    return nResult;
}

int CPdfRasterDevice::CompositeGroup(int x, int y, CPdfRasterDevice* pGroup)
{
    const CPdfBitmap* g = pGroup ? pGroup->m_pBitmap : nullptr;
    if (!HasPixels() || !g || !g->pixels || g->width <= 0 || g->height <= 0)
        return PDF_OK;
    CPdfGroupCursor cursor = {this, pGroup, m_pBitmap->pixels, SourceWalk(x, y, g->width)};
    PaintSourceRectangle(x, y, g->width, g->height, cursor);
    return PDF_OK;
}

/*
 * Converts group pixels to mask bytes through a 256-entry transfer table, indexed by alpha or by
 * the luminosity of the pixel composited over a backdrop colour. The transfer and backdrop have to
 * be set before Write, which fills the mask with the outside value and then overwrites the part
 * the group covers.
 */
#include "graphics/PdfSoftMask.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfFunction.h"
#include "raster/PdfRasterDevice.h"

#include <string.h>

namespace {

int Channel(uint32_t nPixel, int nShift)
{
    return static_cast<int>((nPixel >> nShift) & 0xFF);
}

// Integer luminosity weights, as the mask's outside value uses them.
int Luminosity(int r, int g, int b)
{
    // The weights add up to 100, so channels of 0..255 give a result of 0..255 that can index the
    // transfer table; white gives 255, pure red 76.
    return (30 * r + 59 * g + 11 * b) / 100;
}

} // namespace

CPdfSoftMask::CPdfSoftMask(bool bAlpha) : m_bAlpha(bAlpha)
{
    // Fills the table with the identity mapping, since m_transfer has no initialiser.
    SetTransfer(nullptr);
}

void CPdfSoftMask::SetTransfer(CPdfFunction* pFunction)
{
    for (int v = 0; v < 256; ++v)
        m_transfer[v] = static_cast<uint8_t>(v);
    if (!pFunction)
        return;
    const bool bUsable = pFunction->GetInputCount() == 1 && pFunction->GetOutputCount() == 1;
    for (int v = 0; v < 256; ++v) {
        // Zeroed first, so each continue below leaves the value fully masked instead of at its
        // identity entry.
        m_transfer[v] = 0;
        if (!bUsable || pFunction->SetInput(0, v / 255.0f) != PDF_OK || pFunction->Evaluate() != PDF_OK)
            continue;
        const float f = pFunction->GetOutput(0) * 255;
        // NaN stays 0.
        m_transfer[v] = f >= 255 ? 255 : (f > 0 ? static_cast<uint8_t>(f) : 0);
    }
}

int CPdfSoftMask::SetBackdrop(CPdfArray* pComponents, CPdfColorSpace* pSpace)
{
    const int n = pSpace->GetComponentCount();
    // Surplus entries are ignored; with too few, the remaining components keep what the space
    // already holds.
    for (unsigned i = 0; i < pComponents->Size() && static_cast<int>(i) < n; ++i) {
        float v = 0;
        int status = pComponents->GetReal(i, &v);
        if (status == PDF_OK)
            status = pSpace->SetComponent(static_cast<int>(i), v);
        if (status != PDF_OK)
            return status;
    }
    m_nBackdrop = pSpace->GetARGB() & 0xFFFFFFu;
    return PDF_OK;
}

uint8_t CPdfSoftMask::OutsideValue() const
{
    if (m_bAlpha)
        return m_transfer[0];
    return m_transfer[Luminosity(Channel(m_nBackdrop, 16), Channel(m_nBackdrop, 8), Channel(m_nBackdrop, 0))];
}

uint8_t CPdfSoftMask::Value(uint32_t nPixel) const
{
    const int a = Channel(nPixel, 24);
    // A luminosity mask would get the same byte from the blend below, as alpha 0 leaves just the
    // backdrop, so empty group pixels match the area outside the group.
    if (a == 0)
        return OutsideValue();
    if (m_bAlpha)
        return m_transfer[a];
    // The group's colour over the backdrop colour.
    auto over = [&](int nShift) {
        // The colour is not premultiplied, hence the factor a. White at alpha 128 over black gives
        // 32640 / 255 = 128.
        return (a * Channel(nPixel, nShift) + (255 - a) * Channel(m_nBackdrop, nShift)) / 255;
    };
    return m_transfer[Luminosity(over(16), over(8), over(0))];
}

void CPdfSoftMask::Write(unsigned char* pMask, int nWidth, int nHeight, const CPdfRasterDevice* pGroup, int x0,
                         int y0) const
{
    const size_t width = nWidth > 0 ? static_cast<size_t>(nWidth) : 0;
    const size_t height = nHeight > 0 ? static_cast<size_t>(nHeight) : 0;
    // pMask must hold width x height bytes. Filling it first lets the return below leave a
    // complete mask when there is no group bitmap.
    memset(pMask, OutsideValue(), width * height);
    const CPdfBitmap* g = pGroup ? pGroup->m_pBitmap : nullptr;
    if (!g || !g->pixels)
        return;
    // The group's rectangle within the mask, in 64 bits: the origin may lie off the bitmap.
    const int64_t c0 = x0 < 0 ? 0 : x0, r0 = y0 < 0 ? 0 : y0;
    // A group 10 wide at x0 = -3 on a mask 5 wide covers columns 0 to 4, read from group columns 3
    // to 7. A group wholly off the mask gives an empty range.
    const int64_t c1 = int64_t(x0) + g->width < int64_t(width) ? int64_t(x0) + g->width : int64_t(width);
    const int64_t r1 = int64_t(y0) + g->height < int64_t(height) ? int64_t(y0) + g->height : int64_t(height);
    for (int64_t r = r0; r < r1; ++r) {
        const int64_t gy = r - y0;
        const uint32_t* pRow = g->pixels + static_cast<size_t>(gy) * static_cast<size_t>(g->width);
        unsigned char* pOut = pMask + static_cast<size_t>(r) * width;
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t gx = c - x0;
            pOut[c] = Value(pGroup->RemoveBackdrop(pRow[gx], gx, gy));
        }
    }
}

#ifndef VELLUM_GRAPHICS_PDFSOFTMASK_H
#define VELLUM_GRAPHICS_PDFSOFTMASK_H

#include <stdint.h>

class CPdfArray;
class CPdfColorSpace;
class CPdfFunction;
class CPdfRasterDevice;

// How the rendered group of a soft-mask dictionary becomes one mask byte per device pixel:
// its alpha, or the luminosity of the group over its backdrop colour, each passed through
// the transfer table.
class CPdfSoftMask {
public:
    // An alpha mask, or a luminosity mask over opaque black; no transfer.
    explicit CPdfSoftMask(bool bAlpha);

    bool IsAlpha() const { return m_bAlpha; }
    // The transfer function evaluated once per byte value: its output x 255, truncated and
    // clamped. A function without exactly one input and one output, or one that fails for a
    // value, maps it to 0 (fully masked).
    void SetTransfer(CPdfFunction* pFunction);
    // Luminosity masks: the colour of /BC's components (as many as the space has) in the
    // group's colour space, made opaque. Failures of the space are answered.
    int SetBackdrop(CPdfArray* pComponents, CPdfColorSpace* pSpace);
    // 0xFF000000 | RGB for luminosity masks, 0 for alpha masks.
    uint32_t GetBackdrop() const { return m_bAlpha ? 0 : 0xFF000000u | m_nBackdrop; }

    // The byte of pixels the group does not cover.
    uint8_t OutsideValue() const;
    // The byte of one group pixel (backdrop already taken out).
    uint8_t Value(uint32_t nPixel) const;
    // Fills the width x height mask: the group device's pixels where it lies (at x0, y0 on
    // the mask; null when the group had no area), the outside value everywhere else.
    void Write(unsigned char* pMask, int nWidth, int nHeight, const CPdfRasterDevice* pGroup, int x0, int y0) const;

private:
    bool m_bAlpha;
    uint32_t m_nBackdrop = 0;
    uint8_t m_transfer[256];
};

#endif

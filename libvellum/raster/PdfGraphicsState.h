#ifndef VELLUM_RASTER_PDFGRAPHICSSTATE_H
#define VELLUM_RASTER_PDFGRAPHICSSTATE_H

#include "core/PdfGeometry.h"
#include "raster/PdfBlend.h"

#include <stddef.h>
#include <stdint.h>

class CPdfRasterDevice;

// A dash pattern; no values means a solid line.
struct CPdfDash {
    float* pValues;
    int nCount;
    float fPhase;
};

// One entry of a device's state stack. A pushed state carries only what changes: its dash may
// be absent (an older state's applies) and masks are shared downwards by pointer, so q stays
// cheap. Only the top state of a stack is ever changed, which is what lets a state cache the
// effective values it inherits when it is made. The content code writes the text-state
// fields, alphas, alpha-is-shape, cap and join directly.
class CPdfGraphicsState {
public:
    // A first state with the defaults; null when memory runs out.
    static CPdfGraphicsState* Create(CPdfRasterDevice* pDevice);
    // A state on top of pState that inherits from it; null when memory runs out.
    static CPdfGraphicsState* Clone(CPdfGraphicsState* pState);
    CPdfGraphicsState(const CPdfGraphicsState&) = delete;
    CPdfGraphicsState& operator=(const CPdfGraphicsState&) = delete;
    ~CPdfGraphicsState();

    // The defaults, then what is copied from pPrevious when one is given.
    void Init(CPdfRasterDevice* pDevice, CPdfGraphicsState* pPrevious);

    // CTM = m x CTM.
    void Concat(const CPdfMatrix& m);
    // -996 for a negative width or NaN; the state is unchanged then.
    int SetLineWidth(float fWidth);
    // -999 below 1 or NaN.
    int SetMiterLimit(float fLimit);
    void SetFlatness(float fFlatness) { m_fFlatness = fFlatness; }
    void SetFontSize(float fSize) { m_fFontSize = fSize; }
    // Copies the values; -1000 (old dash kept) when the copy cannot be allocated.
    int SetDash(const float* pValues, int nCount, float fPhase);
    // 1 for a known name; anything else installs Normal, writes a warning and answers 0.
    int SetBlendMode(const char* pName);

    // An own soft mask of one byte per bitmap pixel, contents undefined until written.
    int AllocSoftMask();
    // No soft mask applies any more (neither the own nor an inherited one).
    void FreeSoftMask();
    // An own clip mask: a copy of the inherited one, or fully visible.
    int EnsureClipMask();
    // No clip mask and the full clip box.
    void ResetClip();

    const CPdfDash* GetDash() const { return m_pEffectiveDash; }
    unsigned char* GetSoftMask() const { return m_pSoftMask ? m_pSoftMask : m_pInheritedSoftMask; }
    unsigned char* GetClipMask() const { return m_pClipMask ? m_pClipMask : m_pInheritedClipMask; }

    CPdfRasterDevice* m_pDevice;
    CPdfGraphicsState* m_pPrevious;
    CPdfMatrix m_CTM;
    CPdfDash* m_pDash;
    float m_fLineWidth;
    float m_fHalfLineWidth;
    float m_fFlatness;
    float m_fFontSize;
    float m_fLeading;
    float m_fHorizontalScaling;
    float m_fRise;
    float m_fCharSpacing;
    float m_fWordSpacing;
    int m_nRenderMode;
    unsigned char* m_pSoftMask;
    unsigned char* m_pClipMask;
    unsigned char* m_pInheritedSoftMask;
    unsigned char* m_pInheritedClipMask;
    float m_fMiterLimit;
    PdfSeparableBlend m_pBitmapBlend;
    PdfSeparableBlend m_pGroupBlend;
    PdfNonSeparableBlend m_pNonSeparableBlend;
    // x in 1/256 pixel, y in sub-scanlines (1/8 pixel), half open.
    int32_t m_nClipX0;
    int32_t m_nClipY0;
    int32_t m_nClipX1;
    int32_t m_nClipY1;
    bool m_bAlphaIsShape;
    uint8_t m_nFillAlpha;
    uint8_t m_nStrokeAlpha;
    int m_nLineCap;
    int m_nLineJoin;

private:
    CPdfGraphicsState() = default;
    // Bytes of one mask over the device's bitmap.
    size_t MaskSize() const;

    // The nearest dash in the chain: this state's own or the one inherited at Init.
    const CPdfDash* m_pEffectiveDash;
};

#endif

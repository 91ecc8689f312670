#ifndef VELLUM_RASTER_PDFGRAPHICSSTATE_H
#define VELLUM_RASTER_PDFGRAPHICSSTATE_H

#include "core/PdfGeometry.h"
#include "raster/PdfBlend.h"

#include <stddef.h>
#include <stdint.h>

class CPdfColorSpace;
class CPdfColorSpaceCache;
class CPdfDictionary;
class CPdfDocument;
class CPdfFont;
class CPdfFontCache;
class CPdfRasterDevice;

// A dash pattern; no values means a solid line.
struct CPdfDash {
    float* pValues;
    int nCount;
    float fPhase;
};

// One entry of a device's state stack. A pushed state carries only what changes: its colour
// spaces and dash may be absent (an older state's apply) and masks are shared downwards by
// pointer, so q stays cheap. Only the top state of a stack is ever changed, which is what lets a state cache the
// effective values it inherits when it is made. The content code writes the text-state
// fields, alphas, alpha-is-shape, cap and join directly.
class CPdfGraphicsState {
public:
    // A first state with the defaults; null when memory runs out.
    static CPdfGraphicsState* Create(CPdfRasterDevice* pDevice);
    // A state on top of pState that inherits from it, with copies of pState's own colour
    // spaces; null when memory runs out.
    static CPdfGraphicsState* Clone(CPdfGraphicsState* pState);
    // The first state of a group device: inherits everything from the parent's state, colour
    // spaces, dash and font through the previous link; null when memory runs out.
    static CPdfGraphicsState* Inherit(CPdfRasterDevice* pDevice, CPdfGraphicsState* pPrevious);
    CPdfGraphicsState(const CPdfGraphicsState&) = delete;
    CPdfGraphicsState& operator=(const CPdfGraphicsState&) = delete;
    ~CPdfGraphicsState();

    // The defaults, then what is copied from pPrevious when one is given.
    void Init(CPdfRasterDevice* pDevice, CPdfGraphicsState* pPrevious);

    // The colour space of a content's name, through the content's cache (built and cached on
    // first use), installed as this state's own at its initial colour. The cache's failures
    // are returned unchanged.
    int SetFillColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfColorSpaceCache* pCache,
                          const CPdfMatrix* pBaseMatrix, const char* name);
    int SetStrokeColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfColorSpaceCache* pCache,
                            const CPdfMatrix* pBaseMatrix, const char* name);
    // A device or Pattern space by its plain name, without document, resources or cache.
    int SetFillColorSpaceByName(const char* name);
    int SetStrokeColorSpaceByName(const char* name);
    // Takes the space over as the own fill (or stroke) space.
    void AdoptFillColorSpace(CPdfColorSpace* pSpace) { Install(true, 0, pSpace); }
    void AdoptStrokeColorSpace(CPdfColorSpace* pSpace) { Install(false, 0, pSpace); }

    // CTM = m x CTM.
    void Concat(const CPdfMatrix& m);
    // -996 for a negative width or NaN; the state is unchanged then.
    int SetLineWidth(float fWidth);
    // -999 below 1 or NaN.
    int SetMiterLimit(float fLimit);
    void SetFlatness(float fFlatness) { m_fFlatness = fFlatness; }
    void SetFontSize(float fSize) { m_fFontSize = fSize; }
    // Drops the own font, then takes the font of the resource name from the cache (retained)
    // or loads it and caches it. A failed load is answered and leaves no own font, so text
    // falls back to an older state's.
    int SetFont(CPdfDocument* pDocument, CPdfFontCache* pCache, CPdfDictionary* pResources, const char* name);
    // Takes over one reference to the font (null drops the own font).
    void AdoptFont(CPdfFont* pFont);
    // Copies the values; -1000 (old dash kept) when the copy cannot be allocated.
    int SetDash(const float* pValues, int nCount, float fPhase);
    // 1 for a known name; anything else installs Normal, writes a warning and answers 0.
    int SetBlendMode(const char* pName);

    // An own soft mask of one byte per bitmap pixel, all 0 until written. An own mask held for
    // a clip box only is replaced (its writer fills the whole bitmap).
    int AllocSoftMask();
    // An own soft mask for the clip box only, all 0 until written, addressed like the clip mask;
    // for an image's mask, which nothing reads outside the image. An own mask is kept.
    int AllocSoftMaskInBox();
    // No soft mask applies any more (neither the own nor an inherited one).
    void FreeSoftMask();
    // An own clip mask: a copy of the inherited one, or fully visible, held for the clip box
    // only (which never grows): the bytes from the box's first pixel to its last, rows a bitmap
    // width apart, so that a small clip costs its own area and not the page's. -1000 also
    // beyond the device's mask budget.
    int EnsureClipMask();
    // No clip mask and the clip box of the whole bitmap.
    void ResetClip();
    // The clip box in whole pixels, within the bitmap; false when that is empty.
    bool GetMaskBox(size_t* pC0, size_t* pR0, size_t* pC1, size_t* pR1) const;

    // The effective values: this state's own or the nearest older state's.
    CPdfColorSpace* GetFillColorSpace() const { return m_pEffectiveFill; }
    CPdfColorSpace* GetStrokeColorSpace() const { return m_pEffectiveStroke; }
    const CPdfDash* GetDash() const { return m_pEffectiveDash; }
    CPdfFont* GetFont() const { return m_pEffectiveFont; }
    unsigned char* GetSoftMask() const { return m_pSoftMask ? m_pSoftMask : m_pInheritedSoftMask; }
    unsigned char* GetClipMask() const { return m_pClipMask ? m_pClipMask : m_pInheritedClipMask; }

    CPdfRasterDevice* m_pDevice;
    CPdfGraphicsState* m_pPrevious;
    CPdfMatrix m_CTM;
    CPdfColorSpace* m_pFillColorSpace;
    CPdfColorSpace* m_pStrokeColorSpace;
    CPdfDash* m_pDash;
    // One reference held; null inherits.
    CPdfFont* m_pFont;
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
    // Both addressed by bitmap index (y x width + x). The clip mask is valid inside the clip
    // box only, and so is a soft mask held for a box.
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
    void FreeClipMask();
    // The own clip mask's allocation and its size.
    unsigned char* m_pClipMaskBlock;
    size_t m_nClipMaskBytes;
    // The own soft mask's allocation; whether it covers the whole bitmap.
    unsigned char* m_pSoftMaskBlock;
    bool m_bSoftMaskWhole;
    // The bytes from the clip box's first pixel to its last (one when the box is empty), and
    // the bitmap index of the first.
    size_t GetBoxBlock(size_t* pFirst) const;
    void FreeOwnSoftMask();
    // Takes the space over as the own fill (or stroke) space; after a failed creation the old
    // one stays and the status is returned.
    int Install(bool bFill, int nStatus, CPdfColorSpace* pSpace);

    // The nearest values in the chain: this state's own or the ones inherited at Init.
    CPdfColorSpace* m_pEffectiveFill;
    CPdfColorSpace* m_pEffectiveStroke;
    const CPdfDash* m_pEffectiveDash;
    CPdfFont* m_pEffectiveFont;
};

#endif

/*
 * Holds the painting parameters of one graphics state: matrix, line and text settings, colour
 * spaces, dash, font, blend functions, clip box and masks. A new state starts from defaults or
 * from a previous state, whose resources it borrows until it sets its own. Owned pointers decide
 * what the destructor frees, while the effective pointers name what is in force and may belong to
 * an earlier state, which therefore has to outlive its borrowers. Masks are allocated on demand,
 * mostly just for the clip box, but are addressed by whole-bitmap index.
 */
#include "raster/PdfGraphicsState.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "fonts/PdfFont.h"
#include "fonts/PdfFontCache.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfColorSpaceCache.h"
#include "raster/PdfRasterDevice.h"

#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

void FreeDash(CPdfDash* pDash)
{
    if (pDash) {
        free(pDash->pValues);
        free(pDash);
    }
}

}  // namespace

// Builds a state without a predecessor. It owns its colour spaces and dash, so the states derived
// from it have something to borrow.
CPdfGraphicsState* CPdfGraphicsState::Create(CPdfRasterDevice* pDevice)
{
    CPdfGraphicsState* pState = new (std::nothrow) CPdfGraphicsState;
    if (!pState)
        return nullptr;
    pState->Init(pDevice, nullptr);
    // The zeroed dash has no values and phase 0, which stands for a solid line.
    pState->m_pDash = static_cast<CPdfDash*>(calloc(1, sizeof(CPdfDash)));
    if (!pState->m_pDash || pState->SetFillColorSpaceByName("DeviceGray") != PDF_OK ||
        pState->SetStrokeColorSpaceByName("DeviceGray") != PDF_OK) {
        // Init has already set every pointer, so the destructor can clean up whichever part was
        // built.
        delete pState;
        return nullptr;
    }
    pState->m_pEffectiveDash = pState->m_pDash;
    return pState;
}

// The new state owns no resources yet; its effective pointers and inherited masks refer to
// pPrevious, which must stay alive as long as it does.
CPdfGraphicsState* CPdfGraphicsState::Inherit(CPdfRasterDevice* pDevice, CPdfGraphicsState* pPrevious)
{
    CPdfGraphicsState* pState = new (std::nothrow) CPdfGraphicsState;
    if (pState)
        pState->Init(pDevice, pPrevious);
    return pState;
}

CPdfGraphicsState* CPdfGraphicsState::Clone(CPdfGraphicsState* pState)
{
    CPdfGraphicsState* pClone = new (std::nothrow) CPdfGraphicsState;
    if (!pClone)
        return nullptr;
    // The source becomes the clone's previous state, so dash, font and masks are borrowed from it
    // and it must outlive the clone. Only colour spaces the source itself owns are copied; those
    // it borrows stay borrowed.
    pClone->Init(pState->m_pDevice, pState);
    if (pState->m_pFillColorSpace) {
        pClone->m_pFillColorSpace = pState->m_pFillColorSpace->Clone();
        pClone->m_pEffectiveFill = pClone->m_pFillColorSpace;
    }
    if (pState->m_pStrokeColorSpace) {
        pClone->m_pStrokeColorSpace = pState->m_pStrokeColorSpace->Clone();
        pClone->m_pEffectiveStroke = pClone->m_pStrokeColorSpace;
    }
    // A source space without a counterpart in the clone means the copy failed, so the whole clone
    // is given up rather than returned with a null effective space.
    if ((pState->m_pFillColorSpace && !pClone->m_pFillColorSpace) ||
        (pState->m_pStrokeColorSpace && !pClone->m_pStrokeColorSpace)) {
        delete pClone;
        return nullptr;
    }
    return pClone;
}

CPdfGraphicsState::~CPdfGraphicsState()
{
    // Only owned resources are freed here, not the effective or inherited ones. The device must
    // still exist, because FreeClipMask returns the reserved bytes to it.
    delete m_pFillColorSpace;
    delete m_pStrokeColorSpace;
    FreeDash(m_pDash);
    if (m_pFont)
        m_pFont->Release();
    FreeSoftMask();
    FreeClipMask();
}

// Overwrites the pointers without freeing them, so it may run only on a newly constructed state.
void CPdfGraphicsState::Init(CPdfRasterDevice* pDevice, CPdfGraphicsState* pPrevious)
{
    m_pDevice = pDevice;
    m_pPrevious = pPrevious;
    m_CTM = CPdfMatrix{1, 0, 0, 1, 0, 0};
    m_pFillColorSpace = nullptr;
    m_pStrokeColorSpace = nullptr;
    m_pDash = nullptr;
    m_pFont = nullptr;
    m_pEffectiveFont = nullptr;
    m_pEffectiveFill = nullptr;
    m_pEffectiveStroke = nullptr;
    m_pEffectiveDash = nullptr;
    m_fLineWidth = 1.0f;
    m_fHalfLineWidth = 0.5f;
    m_fFlatness = 0;
    m_fFontSize = 0;
    m_fLeading = 0;
    m_fHorizontalScaling = 1.0f;
    m_fRise = 0;
    m_fCharSpacing = 0;
    m_fWordSpacing = 0;
    m_nRenderMode = 0;
    m_pSoftMask = nullptr;
    m_pSoftMaskBlock = nullptr;
    m_bSoftMaskWhole = false;
    m_pClipMask = nullptr;
    m_pClipMaskBlock = nullptr;
    m_nClipMaskBytes = 0;
    m_pInheritedSoftMask = nullptr;
    m_pInheritedClipMask = nullptr;
    m_fMiterLimit = 10.0f;
    m_pBitmapBlend = PdfBlendNormal;
    m_pGroupBlend = PdfBlendNormalGroup;
    m_pNonSeparableBlend = nullptr;
    // The widest possible box stands for no clip yet; GetMaskBox cuts it down to the bitmap.
    m_nClipX0 = INT_MIN;
    m_nClipY0 = INT_MIN;
    m_nClipX1 = INT_MAX;
    m_nClipY1 = INT_MAX;
    m_bAlphaIsShape = false;
    m_nFillAlpha = 255;
    m_nStrokeAlpha = 255;
    m_nLineCap = 0;
    m_nLineJoin = 0;
    if (!pPrevious)
        return;
    m_CTM = pPrevious->m_CTM;
    m_fLineWidth = pPrevious->m_fLineWidth;
    m_fHalfLineWidth = pPrevious->m_fHalfLineWidth;
    m_fFontSize = pPrevious->m_fFontSize;
    m_fLeading = pPrevious->m_fLeading;
    m_fHorizontalScaling = pPrevious->m_fHorizontalScaling;
    m_fRise = pPrevious->m_fRise;
    m_fCharSpacing = pPrevious->m_fCharSpacing;
    m_fWordSpacing = pPrevious->m_fWordSpacing;
    m_nRenderMode = pPrevious->m_nRenderMode;
    m_nFillAlpha = pPrevious->m_nFillAlpha;
    m_nStrokeAlpha = pPrevious->m_nStrokeAlpha;
    m_fMiterLimit = pPrevious->m_fMiterLimit;
    m_nLineCap = pPrevious->m_nLineCap;
    m_nLineJoin = pPrevious->m_nLineJoin;
    m_pBitmapBlend = pPrevious->m_pBitmapBlend;
    m_pGroupBlend = pPrevious->m_pGroupBlend;
    m_pNonSeparableBlend = pPrevious->m_pNonSeparableBlend;
    m_nClipX0 = pPrevious->m_nClipX0;
    m_nClipY0 = pPrevious->m_nClipY0;
    m_nClipX1 = pPrevious->m_nClipX1;
    m_nClipY1 = pPrevious->m_nClipY1;
    m_bAlphaIsShape = pPrevious->m_bAlphaIsShape;
    // The masks are kept as plain pointers, not copies. EnsureClipMask later makes a private copy
    // of the clip mask when this state needs one.
    m_pInheritedSoftMask = pPrevious->GetSoftMask();
    m_pInheritedClipMask = pPrevious->GetClipMask();
    m_pEffectiveFill = pPrevious->m_pEffectiveFill;
    m_pEffectiveStroke = pPrevious->m_pEffectiveStroke;
    m_pEffectiveDash = pPrevious->m_pEffectiveDash;
    m_pEffectiveFont = pPrevious->m_pEffectiveFont;
}

// Takes ownership of pSpace on success. A failed status is passed straight back, with the present
// colour space left in force.
int CPdfGraphicsState::Install(bool bFill, int nStatus, CPdfColorSpace* pSpace)
{
    if (nStatus != PDF_OK)
        return nStatus;
    CPdfColorSpace*& rOwn = bFill ? m_pFillColorSpace : m_pStrokeColorSpace;
    // The old space is deleted here, so no later state that borrowed it may still be in use.
    delete rOwn;
    rOwn = pSpace;
    (bFill ? m_pEffectiveFill : m_pEffectiveStroke) = pSpace;
    return PDF_OK;
}

int CPdfGraphicsState::SetFillColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources,
                                         CPdfColorSpaceCache* pCache, const CPdfMatrix* pBaseMatrix, const char* name)
{
    CPdfColorSpace* pSpace = nullptr;
    // The space received here goes to Install, which will later delete it, so the state has to get
    // a copy of its own from the cache.
    int status = pCache->CreateInitialClone(pDocument, pResources, pBaseMatrix, name, &pSpace);
    return Install(true, status, pSpace);
}

int CPdfGraphicsState::SetStrokeColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources,
                                           CPdfColorSpaceCache* pCache, const CPdfMatrix* pBaseMatrix,
                                           const char* name)
{
    CPdfColorSpace* pSpace = nullptr;
    int status = pCache->CreateInitialClone(pDocument, pResources, pBaseMatrix, name, &pSpace);
    return Install(false, status, pSpace);
}

int CPdfGraphicsState::SetFillColorSpaceByName(const char* name)
{
    CPdfColorSpace* pSpace = nullptr;
    // No document, resources or cache are passed, so this suits names that need no lookup, such as
    // the DeviceGray that Create installs.
    int status = CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, name, &pSpace);
    return Install(true, status, pSpace);
}

int CPdfGraphicsState::SetStrokeColorSpaceByName(const char* name)
{
    CPdfColorSpace* pSpace = nullptr;
    int status = CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, name, &pSpace);
    return Install(false, status, pSpace);
}

// Takes over the caller's reference without adding one; it is given back by the next call or by
// the destructor. Null means no font of its own, and the previous state's effective font applies
// again.
void CPdfGraphicsState::AdoptFont(CPdfFont* pFont)
{
    if (m_pFont)
        m_pFont->Release();
    m_pFont = pFont;
    m_pEffectiveFont = pFont ? pFont : m_pPrevious ? m_pPrevious->m_pEffectiveFont : nullptr;
}

int CPdfGraphicsState::SetFont(CPdfDocument* pDocument, CPdfFontCache* pCache, CPdfDictionary* pResources,
                               const char* name)
{
    // The own font is dropped before loading, so after a failed load the inherited font is in
    // force, or none if there is no previous state.
    AdoptFont(nullptr);
    CPdfFont* pFont = nullptr;
    int status = pCache->Load(pDocument, pResources, name, &pFont);
    if (status != PDF_OK)
        return status;
    AdoptFont(pFont);
    return PDF_OK;
}

void CPdfGraphicsState::Concat(const CPdfMatrix& m)
{
    // The result is m x CTM, so m acts on a point first. The copy is needed because each
    // assignment overwrites a value that later ones read. With a CTM that scales by 2, a
    // translation by (10, 0) gives e = 10 x 2 = 20.
    const CPdfMatrix t = m_CTM;
    m_CTM.a = m.a * t.a + m.b * t.c;
    m_CTM.b = m.a * t.b + m.b * t.d;
    m_CTM.c = m.c * t.a + m.d * t.c;
    m_CTM.d = m.c * t.b + m.d * t.d;
    m_CTM.e = m.e * t.a + m.f * t.c + t.e;
    m_CTM.f = m.e * t.b + m.f * t.d + t.f;
}

int CPdfGraphicsState::SetLineWidth(float fWidth)
{
    // Written as a negated comparison so that NaN is refused along with negative widths; zero is
    // accepted.
    if (!(fWidth >= 0))
        return PDF_ERR_WRONG_TYPE;
    m_fLineWidth = fWidth;
    m_fHalfLineWidth = fWidth * 0.5f;
    return PDF_OK;
}

int CPdfGraphicsState::SetMiterLimit(float fLimit)
{
    // NaN fails this test too, as do limits below 1.
    if (!(fLimit >= 1))
        return PDF_ERR_INVALID;
    m_fMiterLimit = fLimit;
    return PDF_OK;
}

int CPdfGraphicsState::SetDash(const float* pValues, int nCount, float fPhase)
{
    if (nCount < 0)
        return PDF_ERR_INVALID;
    // The new dash is completed before the old one is freed, so running out of memory leaves the
    // current pattern untouched.
    CPdfDash* pDash = static_cast<CPdfDash*>(calloc(1, sizeof(CPdfDash)));
    if (!pDash)
        return PDF_ERR_NO_MEMORY;
    // With no values the array stays null, yet the state still gets a dash of its own, which
    // overrides an inherited pattern.
    if (nCount > 0) {
        pDash->pValues = static_cast<float*>(malloc(sizeof(float) * static_cast<size_t>(nCount)));
        if (!pDash->pValues) {
            free(pDash);
            return PDF_ERR_NO_MEMORY;
        }
        memcpy(pDash->pValues, pValues, sizeof(float) * static_cast<size_t>(nCount));
    }
    pDash->nCount = nCount;
    pDash->fPhase = fPhase;
    FreeDash(m_pDash);
    m_pDash = pDash;
    m_pEffectiveDash = pDash;
    return PDF_OK;
}

// Returns 1 for a known name and 0 after falling back to Normal, not a PDF status code.
int CPdfGraphicsState::SetBlendMode(const char* pName)
{
    struct SMode {
        const char* pName;
        PdfSeparableBlend pBitmap, pGroup;
        PdfNonSeparableBlend pNonSeparable;
    };
    // Each entry has either the two separable functions or the non-separable one, and the rest are
    // null. Code that blends must therefore test m_pNonSeparableBlend before calling through the
    // other two pointers.
    static const SMode kModes[] = {
        {"Normal", PdfBlendNormal, PdfBlendNormalGroup, nullptr},
        {"Compatible", PdfBlendNormal, PdfBlendNormalGroup, nullptr},
        {"Multiply", PdfBlendMultiply, PdfBlendMultiplyGroup, nullptr},
        {"Screen", PdfBlendScreen, PdfBlendScreenGroup, nullptr},
        {"Darken", PdfBlendDarken, PdfBlendDarkenGroup, nullptr},
        {"HardLight", PdfBlendHardLight, PdfBlendHardLightGroup, nullptr},
        {"SoftLight", PdfBlendSoftLight, PdfBlendSoftLightGroup, nullptr},
        {"Overlay", PdfBlendOverlay, PdfBlendOverlayGroup, nullptr},
        {"Lighten", PdfBlendLighten, PdfBlendLightenGroup, nullptr},
        {"ColorDodge", PdfBlendColorDodge, PdfBlendColorDodgeGroup, nullptr},
        {"ColorBurn", PdfBlendColorBurn, PdfBlendColorBurnGroup, nullptr},
        {"Difference", PdfBlendDifference, PdfBlendDifferenceGroup, nullptr},
        {"Exclusion", PdfBlendExclusion, PdfBlendExclusionGroup, nullptr},
        {"Hue", nullptr, nullptr, PdfBlendHue},
        {"Saturation", nullptr, nullptr, PdfBlendSaturation},
        {"Color", nullptr, nullptr, PdfBlendColor},
        {"Luminosity", nullptr, nullptr, PdfBlendLuminosity},
    };
    for (const SMode& mode : kModes)
        if (strcmp(pName, mode.pName) == 0) {
            m_pBitmapBlend = mode.pBitmap;
            m_pGroupBlend = mode.pGroup;
            m_pNonSeparableBlend = mode.pNonSeparable;
            return 1;
        }
    // All three pointers are reset together; a leftover non-separable function from an earlier
    // mode would otherwise stay in force.
    m_pBitmapBlend = PdfBlendNormal;
    m_pGroupBlend = PdfBlendNormalGroup;
    m_pNonSeparableBlend = nullptr;
    PdfTrace("WARNING: Unhandled blend mode '%s'\n", pName);
    return 0;
}

size_t CPdfGraphicsState::MaskSize() const
{
    const CPdfBitmap* pBitmap = m_pDevice ? m_pDevice->m_pBitmap : nullptr;
    // One byte instead of none, since calloc may return null for a size of 0 and that would look
    // like a failed allocation.
    if (!pBitmap || pBitmap->width <= 0 || pBitmap->height <= 0)
        return 1;
    // Widened before multiplying, since 70000 x 70000 pixels would already overflow an int.
    return static_cast<size_t>(pBitmap->width) * static_cast<size_t>(pBitmap->height);
}

int CPdfGraphicsState::AllocSoftMask()
{
    // An existing whole-bitmap mask is kept with its contents, not cleared. One that covers only
    // the clip box is discarded and replaced.
    if (m_pSoftMask && m_bSoftMaskWhole)
        return PDF_OK;
    FreeOwnSoftMask();
    // Zeroed: compositing reads bytes a mask painter leaves unwritten where the clip is 0.
    m_pSoftMaskBlock = static_cast<unsigned char*>(calloc(MaskSize(), 1));
    m_pSoftMask = m_pSoftMaskBlock;
    m_bSoftMaskWhole = true;
    return m_pSoftMask ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfGraphicsState::AllocSoftMaskInBox()
{
    // Any mask already owned will do, whether it covers the box or the whole bitmap.
    if (m_pSoftMask)
        return PDF_OK;
    size_t nFirst;
    m_pSoftMaskBlock = static_cast<unsigned char*>(calloc(GetBoxBlock(&nFirst), 1));
    if (!m_pSoftMaskBlock)
        return PDF_ERR_NO_MEMORY;
    // The address is moved back by nFirst so that bitmap index nFirst meets byte 0 of the block.
    // It is calculated as an integer because it may lie before the allocation. Only
    // m_pSoftMaskBlock may be passed to free.
    m_pSoftMask = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(m_pSoftMaskBlock) - nFirst);
    m_bSoftMaskWhole = false;
    return PDF_OK;
}

// Leaves the inherited mask alone, which is what AllocSoftMask needs when it merely swaps its own
// block.
void CPdfGraphicsState::FreeOwnSoftMask()
{
    free(m_pSoftMaskBlock);
    m_pSoftMaskBlock = nullptr;
    m_pSoftMask = nullptr;
}

void CPdfGraphicsState::FreeSoftMask()
{
    FreeOwnSoftMask();
    m_pInheritedSoftMask = nullptr;
}

// Gives the bitmap index of the box's first pixel and the bytes from there to its last pixel. In a
// bitmap 100 wide, columns 10 to 29 of rows 2 to 4 start at 210 and need 2 x 100 + 20 = 220 bytes.
// An empty box still yields 1, so that the allocation is not of size 0.
size_t CPdfGraphicsState::GetBoxBlock(size_t* pFirst) const
{
    size_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    const bool bBox = GetMaskBox(&c0, &r0, &c1, &r1);
    const size_t width = bBox ? static_cast<size_t>(m_pDevice->m_pBitmap->width) : 0;
    *pFirst = r0 * width + c0;
    return bBox ? (r1 - r0 - 1) * width + (c1 - c0) : 1;
}

// Converts the clip box to whole pixels, with exclusive ends, and returns false if nothing is
// left. Starts round down and ends round up so that partly covered pixels are included: X from 300
// to 513 becomes columns 1 and 2. The 64-bit casts keep INT_MAX + 255 from overflowing.
bool CPdfGraphicsState::GetMaskBox(size_t* pC0, size_t* pR0, size_t* pC1, size_t* pR1) const
{
    const CPdfBitmap* pBitmap = m_pDevice ? m_pDevice->m_pBitmap : nullptr;
    const int64_t w = pBitmap && pBitmap->width > 0 ? pBitmap->width : 0;
    const int64_t h = pBitmap && pBitmap->height > 0 ? pBitmap->height : 0;
    auto clamp = [](int64_t v, int64_t hi) { return static_cast<size_t>(v < 0 ? 0 : (v > hi ? hi : v)); };
    *pC0 = clamp(static_cast<int64_t>(m_nClipX0) >> 8, w);
    *pR0 = clamp(static_cast<int64_t>(m_nClipY0) >> 3, h);
    *pC1 = clamp((static_cast<int64_t>(m_nClipX1) + 255) >> 8, w);
    *pR1 = clamp((static_cast<int64_t>(m_nClipY1) + 7) >> 3, h);
    return *pC0 < *pC1 && *pR0 < *pR1;
}

// The mask only matters inside the clip box, which never grows: only that part is held.
int CPdfGraphicsState::EnsureClipMask()
{
    if (m_pClipMask)
        return PDF_OK;
    size_t nFirst;
    const size_t nSize = GetBoxBlock(&nFirst);
    // The bytes are reserved with the device before allocating, and a refusal is reported like
    // lack of memory.
    if (m_pDevice && !m_pDevice->ReserveMaskBytes(nSize))
        return PDF_ERR_NO_MEMORY;
    m_pClipMaskBlock = static_cast<unsigned char*>(calloc(nSize, 1));
    if (!m_pClipMaskBlock) {
        // The reservation has to be undone, because without a block FreeClipMask would not release
        // it.
        if (m_pDevice)
            m_pDevice->ReleaseMaskBytes(nSize);
        return PDF_ERR_NO_MEMORY;
    }
    // The size is remembered because the clip box may have changed by the time the bytes are
    // released, and the release must match the reservation.
    m_nClipMaskBytes = nSize;
    // Bitmap index i is byte i - nFirst of the block; no index outside the box is ever used.
    m_pClipMask = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(m_pClipMaskBlock) - nFirst);
    size_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    const bool bBox = GetMaskBox(&c0, &r0, &c1, &r1);
    const size_t width = bBox ? static_cast<size_t>(m_pDevice->m_pBitmap->width) : 0;
    // The mask starts as a copy of the inherited one, or as full coverage if there is none. Both
    // masks are addressed by bitmap index, so it does not matter that their blocks may begin at
    // different pixels. The inherited mask must cover this box.
    for (size_t r = r0; bBox && r < r1; ++r) {
        unsigned char* pRow = m_pClipMask + r * width + c0;
        if (m_pInheritedClipMask)
            memcpy(pRow, m_pInheritedClipMask + r * width + c0, c1 - c0);
        else
            memset(pRow, 255, c1 - c0);
    }
    return PDF_OK;
}

void CPdfGraphicsState::FreeClipMask()
{
    // Only a block this state owns was reserved. The fields are cleared afterwards, so a second
    // call releases nothing twice.
    if (m_pClipMaskBlock && m_pDevice)
        m_pDevice->ReleaseMaskBytes(m_nClipMaskBytes);
    free(m_pClipMaskBlock);
    m_pClipMaskBlock = nullptr;
    m_pClipMask = nullptr;
    m_nClipMaskBytes = 0;
}

void CPdfGraphicsState::ResetClip()
{
    FreeClipMask();
    // Without this the next EnsureClipMask would copy the old clip back in.
    m_pInheritedClipMask = nullptr;
    // The whole bitmap, clamped here, so no painter can run past the device's coverage row or bitmap.
    const CPdfBitmap* pBitmap = m_pDevice ? m_pDevice->m_pBitmap : nullptr;
    const int64_t w = pBitmap && pBitmap->width > 0 ? pBitmap->width : 0;
    const int64_t h = pBitmap && pBitmap->height > 0 ? pBitmap->height : 0;
    m_nClipX0 = m_nClipY0 = 0;
    // Multiplied in 64 bits and capped, since a width above 8388607 pixels times 256 no longer
    // fits an int. Without a bitmap both ends are 0 and the box is empty.
    m_nClipX1 = static_cast<int32_t>(w * 256 < INT_MAX ? w * 256 : INT_MAX);
    m_nClipY1 = static_cast<int32_t>(h * 8 < INT_MAX ? h * 8 : INT_MAX);
}

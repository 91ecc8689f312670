/*
 * Sets up and tears down the drawing device and keeps its linked stack of graphics states, its
 * text matrices and a few buffers for the painters. Begin installs the first state, and only then
 * can content be bracketed or states saved and restored. Two markers limit the popping:
 * m_pOuterBase, below which no state belongs to this device, and m_pContentBase, the state under
 * the open content bracket. The other methods answer the clip box in pixels, prefetch bitmap rows
 * and allocate the coverage row.
 */
#include "raster/PdfRasterDevice.h"

#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"

#include <stdlib.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// Crossing words hold x in 1/256 pixel times two, and sub-scanline indices y times eight,
// both in 32 bits; the small margin covers the crossings kept just outside the clip box.
const int kMaxWidth = (0x7FFFFFFF - 16) / 512;
// Row 268435455 is the last that fits: times eight it gives 2147483640, just inside a signed
// 32-bit integer.
const int kMaxHeight = 0x7FFFFFFF / 8;

}  // namespace

CPdfRasterDevice::CPdfRasterDevice(CPdfBitmap* pBitmap, CPdfTextBuilder* pTextSink)
    : m_TextMatrix(kIdentity),
      m_TextLineMatrix(kIdentity),
      m_pState(nullptr),
      m_pOuterBase(nullptr),
      m_pContentBase(nullptr),
      m_pFirstNode(nullptr),
      m_pLastNode(nullptr),
      m_pBitmap(pBitmap),
      m_nPendingClip(0),
      m_pCoverage(nullptr),
      m_nIncomplete(0),
      m_pTextSink(pTextSink),
      m_fSinkX(0),
      m_fSinkY(0),
      m_pCrossings(nullptr),
      m_nBandRows(kBandRows),
      m_nMaskBytes(0),
      m_pTextClipMask(nullptr),
      m_nTextClipX0(0),
      m_nTextClipY0(0),
      m_nTextClipX1(0),
      m_nTextClipY1(0),
      m_bTextClip(false),
      m_bTextClipHasGlyphs(false),
      m_pBackdropDevice(nullptr),
      m_nBackdropX(0),
      m_nBackdropY(0),
      m_pShape(nullptr),
      m_bKnockout(false),
      m_bOpaqueBackdrop(false),
      m_bGroupRules(false),
      m_pImageColumns(nullptr),
      m_nImageColumnBytes(0),
      m_nBackdropColor(0),
      m_nBackdropR(0),
      m_nBackdropG(0),
      m_nBackdropB(0)
{
}

CPdfRasterDevice::~CPdfRasterDevice()
{
    free(m_pCoverage);
    free(m_pTextClipMask);
    free(m_pImageColumns);
    delete m_pCrossings;
    // Stops at the outer base, since states from there down are not this device's to delete; a
    // device that was never begun has no state and skips the loop.
    while (m_pState && m_pState != m_pOuterBase)
        PopState();
    NewPath();
}

int CPdfRasterDevice::Begin(const CPdfMatrix& pageMatrix)
{
    if (m_pState)
        return PDF_ERR_BUSY;
    // Must precede the clip arithmetic below: within these limits width x 256 and height x 8
    // cannot overflow an int.
    if (!BitmapFits())
        return PDF_ERR_WRONG_TYPE;
    int nWidth = m_pBitmap ? m_pBitmap->width : 0;
    int nHeight = m_pBitmap ? m_pBitmap->height : 0;
    CPdfGraphicsState* pState = CPdfGraphicsState::Create(this);
    if (!pState)
        return PDF_ERR_NO_MEMORY;
    pState->Concat(pageMatrix);
    // Intersects the state's initial clip box with the bitmap; 100 x 50 pixels limit it to 25600
    // by 400. Without a bitmap both limits are 0 and the box ends up empty.
    pState->m_nClipX0 = pState->m_nClipX0 > 0 ? pState->m_nClipX0 : 0;
    pState->m_nClipY0 = pState->m_nClipY0 > 0 ? pState->m_nClipY0 : 0;
    pState->m_nClipX1 = pState->m_nClipX1 < nWidth * 256 ? pState->m_nClipX1 : nWidth * 256;
    pState->m_nClipY1 = pState->m_nClipY1 < nHeight * 8 ? pState->m_nClipY1 : nHeight * 8;
    // An inverted box is collapsed to zero width, so later code meets an empty box but never a
    // negative extent.
    if (pState->m_nClipX1 < pState->m_nClipX0)
        pState->m_nClipX1 = pState->m_nClipX0;
    if (pState->m_nClipY1 < pState->m_nClipY0)
        pState->m_nClipY1 = pState->m_nClipY0;
    pState->m_pPrevious = m_pOuterBase;
    m_pState = pState;
    m_pContentBase = m_pOuterBase;
    return PDF_OK;
}

bool CPdfRasterDevice::BitmapFits() const
{
    int nWidth = m_pBitmap ? m_pBitmap->width : 0;
    int nHeight = m_pBitmap ? m_pBitmap->height : 0;
    return nWidth >= 0 && nHeight >= 0 && nWidth <= kMaxWidth && nHeight <= kMaxHeight;
}

int CPdfRasterDevice::BeginContent()
{
    CPdfGraphicsState* pClone = CPdfGraphicsState::Clone(m_pState);
    if (!pClone)
        return PDF_ERR_NO_MEMORY;
    // The state under the clone becomes the floor. With S0 current, the clone S1 has S0 as its
    // previous state, so RestoreState leaves S1 alone but pops an S2 saved above it.
    m_pContentBase = m_pState;
    m_pState = pClone;
    return PDF_OK;
}

void CPdfRasterDevice::EndContent()
{
    // An open bracket is recognised by its base differing from the outer one; its clone is popped
    // too, which brings back the state that was current before BeginContent.
    if (m_pContentBase != m_pOuterBase) {
        while (m_pState != m_pContentBase)
            PopState();
    } else {
        // No bracket open: the device's own first state stays.
        while (m_pState && m_pState->m_pPrevious != m_pOuterBase)
            PopState();
    }
    m_pContentBase = m_pOuterBase;
    NewPath();
    m_nIncomplete = 0;
}

int CPdfRasterDevice::SaveState()
{
    CPdfGraphicsState* pClone = CPdfGraphicsState::Clone(m_pState);
    if (!pClone)
        return PDF_ERR_NO_MEMORY;
    m_pState = pClone;
    return PDF_OK;
}

int CPdfRasterDevice::RestoreState()
{
    // A surplus Q is ignored and still answers PDF_OK, so unbalanced content cannot empty the
    // stack.
    if (m_pState->m_pPrevious != m_pContentBase)
        PopState();
    return PDF_OK;
}

void CPdfRasterDevice::PopState()
{
    CPdfGraphicsState* pState = m_pState;
    m_pState = pState->m_pPrevious;
    delete pState;
}

bool CPdfRasterDevice::GetClipBox(int* pX0, int* pY0, int* pX1, int* pY1) const
{
    const CPdfGraphicsState* s = m_pState;
    // Rounds outwards so that partly covered pixels count: x from 300 to 513 gives columns 1 to 3,
    // the end exclusive. The ends are widened to 64 bits so that adding before the shift cannot
    // overflow.
    if (s && s->m_nClipX0 < s->m_nClipX1 && s->m_nClipY0 < s->m_nClipY1) {
        *pX0 = s->m_nClipX0 >> 8;
        *pY0 = s->m_nClipY0 >> 3;
        *pX1 = static_cast<int>((static_cast<int64_t>(s->m_nClipX1) + 255) >> 8);
        *pY1 = static_cast<int>((static_cast<int64_t>(s->m_nClipY1) + 7) >> 3);
        return true;
    }
    *pX0 = *pY0 = *pX1 = *pY1 = 0;
    return false;
}

int CPdfRasterDevice::BeginText()
{
    m_TextMatrix = kIdentity;
    m_TextLineMatrix = kIdentity;
    m_bTextClip = false;
    m_bTextClipHasGlyphs = false;
    return PDF_OK;
}

void CPdfRasterDevice::TranslateTextMatrix(float tx, float ty)
{
    CPdfMatrix& m = m_TextMatrix;
    // The translation goes through the matrix's linear part: with a = 2, c = 0 and e = 10, tx = 3
    // moves e to 16. a to d stay unchanged.
    m.e = tx * m.a + ty * m.c + m.e;
    m.f = tx * m.b + ty * m.d + m.f;
}

// Rows lie a bitmap width apart, so the rows of a small path each miss the cache on their own;
// asked for together, the misses overlap instead of waiting one behind the other. Wide rows
// stream well enough by themselves.
void CPdfRasterDevice::PrefetchRows(int r0, int r1, int x0, int x1) const
{
    const CPdfGraphicsState* s = m_pState;
    const int c0 = (x0 > s->m_nClipX0 ? x0 : s->m_nClipX0) >> 8;
    // The last column is inclusive, hence the 1 taken off before the shift: an end of 512 gives
    // column 1, not 2.
    const int c1 = ((x1 < s->m_nClipX1 ? x1 : s->m_nClipX1) - 1) >> 8;
    const int kLinePixels = 16, kMaxLines = 8;
    if (!m_pBitmap->pixels || c1 < c0 || (c1 - c0) / kLinePixels >= kMaxLines || c0 < 0 || c1 >= m_pBitmap->width ||
        r0 < 0 || r1 >= m_pBitmap->height)
        return;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    for (int r = r0; r <= r1; ++r) {
        const uint32_t* pRow = m_pBitmap->pixels + static_cast<size_t>(r) * width;
        // Running up to 15 pixels past c1 and clamping reaches the last pixel's cache line
        // whatever the row's alignment: columns 5 to 22 fetch at 5, 21 and 22.
        for (int c = c0; c <= c1 + kLinePixels - 1; c += kLinePixels)
            __builtin_prefetch(pRow + (c < c1 ? c : c1), 1);
    }
}

void CPdfRasterDevice::PrefetchBlocks(const uint64_t* pBlocks, int r, int c0, int c1) const
{
    if (!m_pBitmap->pixels)
        return;
    const size_t width = static_cast<size_t>(m_pBitmap->width);
    // The following row is fetched as well, unless r is the bitmap's last.
    const int nLast = r + 1 < m_pBitmap->height ? r + 1 : r;
    for (int k = c0 / kCoverageBlock; k <= c1 / kCoverageBlock; ++k) {
        // One bit per block of columns, 64 to a word: block 70 is bit 6 of word 1. Untouched
        // blocks cost no fetch.
        if (!(pBlocks[k >> 6] >> (k & 63) & 1))
            continue;
        for (int row = r; row <= nLast; ++row) {
            const uint32_t* p = m_pBitmap->pixels + static_cast<size_t>(row) * width;
            for (int c = k * kCoverageBlock; c < (k + 1) * kCoverageBlock && c <= c1; c += 16)
                __builtin_prefetch(p + c, 1);
        }
    }
}

int CPdfRasterDevice::AllocCoverageRow()
{
    if (m_pCoverage)
        return PDF_OK;
    size_t nWidth = m_pBitmap && m_pBitmap->width > 0 ? static_cast<size_t>(m_pBitmap->width) : 0;
    // The words of touched blocks start on an even entry, 8-byte aligned.
    m_pCoverage = static_cast<int32_t*>(calloc(2 * nWidth + 2 + 2 * CoverageBlockWords(nWidth), sizeof(int32_t)));
    return m_pCoverage ? PDF_OK : PDF_ERR_NO_MEMORY;
}

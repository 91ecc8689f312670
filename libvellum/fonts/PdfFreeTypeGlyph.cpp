/*
 * Turns one glyph of the current face into an advance and, when a device state exists, into
 * coverage bitmaps for it. DrawGlyph fetches an outline in font units from LoadGlyph, PaintGlyph
 * composes the matrices and picks operations from the render mode, then FillOrClip and
 * StrokeOutline hand coverage to the device. Loaded glyphs are shared through m_glyphs, so
 * transforms work on copies. Rasterising goes through RenderCoverage into the single buffer
 * m_pCoverage, so a result pointing there lasts only until the next render. Matrices FreeType
 * cannot represent paint nothing yet count as success, which lets the text advance.
 */
#include "fonts/PdfFreeTypeFont.h"

#include "core/PdfErrors.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfStroker.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Device coordinates a rendered outline may reach, in pixels: beyond, FreeType's rasterizer
// leaves its integer range, and nothing of such a glyph can be seen on a bitmap anyway.
const double kMaxPixel = double(1 << 24);
// The stroker's radius in 26.6 units and miter limits, kept inside FreeType's fixed point.
const double kMaxRadius = double(1 << 24);
// As 16.16 fixed point this limit is 32767 * 65536 = 2147418112, which still fits a signed 32-bit
// value.
const double kMaxMiterLimit = 32767.0;

// The format test must come first, because n_points exists only in outline glyphs. DrawGlyph
// relies on this check before painting, which is what makes the later casts to FT_OutlineGlyph
// valid.
bool IsEmptyOutline(FT_Glyph glyph)
{
    return glyph->format != FT_GLYPH_FORMAT_OUTLINE || reinterpret_cast<FT_OutlineGlyph>(glyph)->outline.n_points == 0;
}

// Changes the outline in place, so it must be given a copy and not a glyph held by m_glyphs. On
// false the outline is untouched.
bool Transform(FT_Glyph glyph, const CPdfMatrix& m)
{
    FT_Matrix matrix;
    FT_Vector delta;
    if (!CPdfFreeTypeFont::ToFreeTypeTransform(m, &matrix, &delta))
        return false;
    FT_Outline* pOutline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    // The linear part goes first and the delta second; the other order would scale the delta by
    // the matrix too.
    FT_Outline_Transform(pOutline, &matrix);
    FT_Outline_Translate(pOutline, delta.x, delta.y);
    return true;
}

// The glyph copy freed on every path.
struct SGlyphCopy {
    // FT_Glyph_Stroke replaces this pointer with a new glyph, and the destructor frees whatever it
    // holds at the end.
    FT_Glyph glyph = nullptr;
    ~SGlyphCopy()
    {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
};

}  // namespace

bool CPdfFreeTypeFont::ToFreeTypeTransform(const CPdfMatrix& m, FT_Matrix* pMatrix, FT_Vector* pDelta)
{
    const double kLimit = 2147483647.0;
    // CPdfMatrix computes x' = a*x + c*y + e, so c belongs in xy and b in yx; swapping them would
    // mirror rotations. A scale of 0.5 becomes 32768, and an offset of 10.25 becomes 656.
    const double values[6] = {m.a * 65536.0, m.c * 65536.0, m.b * 65536.0, m.d * 65536.0, m.e * 64.0, m.f * 64.0};
    // The negated comparison also rejects NaN, which a plain "too large" test would let through.
    // All six values are checked before any output is written.
    for (double v : values)
        if (!(fabs(v) < kLimit))
            return false;
    pMatrix->xx = static_cast<FT_Fixed>(values[0]);
    pMatrix->xy = static_cast<FT_Fixed>(values[1]);
    pMatrix->yx = static_cast<FT_Fixed>(values[2]);
    pMatrix->yy = static_cast<FT_Fixed>(values[3]);
    pDelta->x = static_cast<FT_Pos>(values[4]);
    pDelta->y = static_cast<FT_Pos>(values[5]);
    return true;
}

// The returned glyph belongs to m_glyphs: callers must neither free nor transform it. Failures are
// not remembered, so the next call tries the load again.
int CPdfFreeTypeFont::LoadGlyph(unsigned nGlyph, FT_Glyph* pGlyph)
{
    const SGlyphKey key = {m_pFaces[m_nCurrent].candidate, static_cast<int>(nGlyph)};
    if (auto* node = m_glyphs.Find(key)) {
        *pGlyph = node->value;
        return PDF_OK;
    }
    // Faces are sized to their units per em, so outlines and advances come in font units.
    // Hinting at that size changes nothing visible and costs the bytecode run of every glyph.
    FT_Face face = CurrentFace();
    int status = MapError(FT_Load_Glyph(face, nGlyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING));
    FT_Glyph glyph = nullptr;
    // FT_Get_Glyph extracts a glyph of its own from the face's slot, whose contents the next
    // FT_Load_Glyph replaces.
    if (status == PDF_OK)
        status = MapError(FT_Get_Glyph(face->glyph, &glyph));
    if (status != PDF_OK)
        return status;
    // The map owns the glyph only once the insertion succeeds, so until then it has to be freed
    // here.
    if (m_glyphs.Insert(key, glyph) != PDF_OK) {
        FT_Done_Glyph(glyph);
        return PDF_ERR_NO_MEMORY;
    }
    *pGlyph = glyph;
    return PDF_OK;
}

int CPdfFreeTypeFont::DrawGlyph(unsigned int nGlyph, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    if (m_nCurrent >= static_cast<unsigned>(m_nFaces) || !CurrentFace())
        return PDF_ERR_INVALID;
    FT_Glyph glyph = nullptr;
    int status = LoadGlyph(nGlyph, &glyph);
    if (status != PDF_OK)
        return status;
    float fSize = 1.0f, fScaling = 1.0f;
    GetTextScale(pDevice, &fSize, &fScaling);
    // Scales font units to text space. With size 12 and 1000 units per em sy is 0.012, so an
    // advance of 500 units gives 6; a horizontal scaling of 0.5 makes that 3.
    const float sy = fSize / static_cast<float>(UnitsPerEm(CurrentFace()));
    const float sx = fScaling * sy;
    // Painting precedes the advance so that a failure leaves the caller's values unwritten. Blank
    // glyphs such as a space skip painting but still advance.
    if (pDevice && pDevice->m_pState && !IsEmptyOutline(glyph)) {
        status = PaintGlyph(glyph, pDevice, sx, sy);
        if (status != PDF_OK)
            return status;
    }
    // A glyph's advance is 16.16 fixed point, hence the division by 65536 before scaling.
    if (pAdvanceX)
        *pAdvanceX = static_cast<float>(glyph->advance.x) / 65536.0f * sx;
    if (pAdvanceY)
        *pAdvanceY = static_cast<float>(glyph->advance.y) / 65536.0f * sy;
    return PDF_OK;
}

int CPdfFreeTypeFont::PaintGlyph(FT_Glyph glyph, CPdfRasterDevice* pDevice, float sx, float sy)
{
    const CPdfGraphicsState* s = pDevice->m_pState;
    const int nMode = s->m_nRenderMode;
    if (nMode < 0 || nMode > 7)
        return PDF_ERR_INVALID;
    // Invisible text is a success without painting, so DrawGlyph still reports its advance.
    if (nMode == 3)
        return PDF_OK;
    // Modes 0-2 fill, stroke, both; 4-6 the same and clip; 7 only clips.
    const bool bClip = nMode >= 4;
    const bool bFill = nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6;
    const bool bStroke = nMode == 1 || nMode == 2 || nMode == 5 || nMode == 6;
    // Comes before the clip box query, so the device learns of a clipping mode even when this
    // glyph ends up adding no coverage.
    if (bClip)
        pDevice->SetTextClip();
    int clip[4];
    if (!pDevice->GetClipBox(&clip[0], &clip[1], &clip[2], &clip[3]))
        return PDF_OK;
    const CPdfMatrix& t = pDevice->m_TextMatrix;
    // The rise shifts the glyph origin along the text matrix's vertical axis: the point (0, rise)
    // maps to (rise * c + e, rise * d + f), the last two entries of toUser.
    const float fRise = s->m_fRise;
    // Glyph units to user space, then to device pixels.
    const CPdfMatrix toUser = {sx * t.a, sx * t.b, sy * t.c, sy * t.d, fRise * t.c + t.e, fRise * t.d + t.f};
    int status = PDF_OK;
    // Filling comes before stroking so that the stroke lies on top of the fill in modes 2 and 6.
    if (bFill || bClip)
        status = FillOrClip(glyph, pDevice, CPdfMatrix::Multiply(toUser, s->m_CTM), bFill, bClip, clip);
    if (status == PDF_OK && bStroke)
        status = StrokeOutline(glyph, pDevice, toUser, clip);
    return status;
}

// One coverage serves both the fill and the text clip, so the two agree pixel for pixel.
int CPdfFreeTypeFont::FillOrClip(FT_Glyph glyph, CPdfRasterDevice* pDevice, const CPdfMatrix& toDevice, bool bFill,
                                 bool bClip, const int* pClip)
{
    SCoverage c;
    bool bCached = false;
    int status = CachedCoverage(glyph, toDevice, pClip, &c, &bCached);
    // A cached result of width 0 means there is nothing to draw, while bCached false with PDF_OK
    // asks for a direct render limited to the clip box.
    if (status == PDF_OK && !bCached) {
        SGlyphCopy copy;
        status = MapError(FT_Glyph_Copy(glyph, &copy.glyph));
        if (status != PDF_OK)
            return status;
        // A matrix FreeType cannot take draws nothing; the glyph still advances.
        if (!Transform(copy.glyph, toDevice))
            return PDF_OK;
        status = RenderCoverage(&reinterpret_cast<FT_OutlineGlyph>(copy.glyph)->outline, pClip, &c);
    }
    if (status != PDF_OK || c.width == 0)
        return status;
    if (bFill)
        pDevice->FillGlyph(c.x, c.y, c.first, c.stride, c.width, c.height);
    if (bClip)
        status = pDevice->AddTextClipGlyph(c.x, c.y, c.first, c.stride, c.width, c.height);
    return status;
}

// Looks up or renders the glyph at its rounded quarter-pixel position and returns a view into the
// cache entry. That view holds only until the cache is next added to or cleared.
int CPdfFreeTypeFont::CachedCoverage(FT_Glyph glyph, const CPdfMatrix& toDevice, const int* pClip,
                                     SCoverage* pCoverage, bool* pCached)
{
    typedef CPdfGlyphCoverageCache Cache;
    *pCoverage = SCoverage{0, 0, nullptr, 0, 0, 0};
    // Keeps the int conversions below in range; a NaN origin also fails the test and takes the
    // uncached path.
    if (!(fabs(toDevice.e) < kMaxPixel && fabs(toDevice.f) < kMaxPixel))
        return PDF_OK;
    // The origin's whole pixel and its quarter-pixel step.
    double ox = floor(toDevice.e), oy = floor(toDevice.f);
    // Rounds the fraction to the nearest quarter: an x origin of 10.4 gives floor(0.4 * 4 + 0.5) =
    // 2, that is 10.5.
    int sx = static_cast<int>(floor((toDevice.e - ox) * Cache::kSteps + 0.5));
    int sy = static_cast<int>(floor((toDevice.f - oy) * Cache::kSteps + 0.5));
    // Rounding can reach a full pixel: 10.9 gives step 4, which becomes step 0 of pixel 11.
    // Without the carry the step would spill into the y part of the key.
    if (sx == Cache::kSteps) {
        sx = 0;
        ox += 1;
    }
    if (sy == Cache::kSteps) {
        sy = 0;
        oy += 1;
    }
    const Cache::SKey key = {glyph, toDevice.a, toDevice.b, toDevice.c, toDevice.d, sx + Cache::kSteps * sy};
    const Cache::SEntry* pEntry = m_coverages.Find(key);
    if (!pEntry) {
        SGlyphCopy copy;
        int status = MapError(FT_Glyph_Copy(glyph, &copy.glyph));
        if (status != PDF_OK)
            return status;
        // Rendered with only the fractional offset, so one entry serves every whole-pixel
        // position.
        const float fStep = 1.0f / Cache::kSteps;
        const CPdfMatrix local = {toDevice.a, toDevice.b, toDevice.c, toDevice.d, sx * fStep, sy * fStep};
        // A matrix FreeType cannot take draws nothing.
        if (!Transform(copy.glyph, local)) {
            *pCached = true;
            return PDF_OK;
        }
        FT_Outline* pOutline = &reinterpret_cast<FT_OutlineGlyph>(copy.glyph)->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(pOutline, &box);
        // Measured before RenderCoverage, which shifts the outline. Dividing 26.6 values by 64 and
        // rounding outwards includes partly covered pixels.
        const int x0 = static_cast<int>(floor(box.xMin / 64.0)), y0 = static_cast<int>(floor(box.yMin / 64.0));
        const int x1 = static_cast<int>(ceil(box.xMax / 64.0)), y1 = static_cast<int>(ceil(box.yMax / 64.0));
        if (x1 - x0 > Cache::kMaxSide || y1 - y0 > Cache::kMaxSide)
            return PDF_OK;
        // The glyph's own box stands in for the clip here; a bitmap cut to today's clip box would
        // be wrong for later draws under another one.
        const int bounds[4] = {x0, y0, x1, y1};
        SCoverage whole;
        status = RenderCoverage(pOutline, bounds, &whole);
        if (status != PDF_OK)
            return status;
        Cache::SEntry* pAdded = m_coverages.Add(key, x0, y0, x1 - x0, y1 - y0);
        if (!pAdded)
            return PDF_ERR_NO_MEMORY;
        // Kept as FreeType renders them, top row first.
        if (whole.width > 0)
            memcpy(pAdded->rows, m_pCoverage, static_cast<size_t>(whole.width) * static_cast<size_t>(whole.height));
        pEntry = pAdded;
    }
    *pCached = true;
    // Only the part inside the clip box goes to the device.
    const int x = static_cast<int>(ox) + pEntry->x, y = static_cast<int>(oy) + pEntry->y;
    // Intersects half-open boxes; an entry of zero width or height also ends as an empty result.
    const int cx0 = std::max(x, pClip[0]), cy0 = std::max(y, pClip[1]);
    const int cx1 = std::min(x + pEntry->width, pClip[2]), cy1 = std::min(y + pEntry->height, pClip[3]);
    if (cx0 >= cx1 || cy0 >= cy1)
        return PDF_OK;
    const ptrdiff_t nPitch = pEntry->width;
    // Rows are stored top first, so the start row is counted from the end. With height 10, y 20
    // and cy0 22 it is row 7, and the negative stride then walks towards larger y.
    const unsigned char* pFirst = pEntry->rows + (pEntry->height - 1 - (cy0 - y)) * nPitch + (cx0 - x);
    *pCoverage = SCoverage{cx0, cy0, pFirst, -nPitch, cx1 - cx0, cy1 - cy0};
    return PDF_OK;
}

// Strokes in user space and applies the CTM afterwards, so an uneven CTM distorts the pen as it
// does the glyph. Results are not cached, since the coverage key holds no pen settings.
int CPdfFreeTypeFont::StrokeOutline(FT_Glyph glyph, CPdfRasterDevice* pDevice, const CPdfMatrix& toUser,
                                    const int* pClip)
{
    const CPdfGraphicsState* s = pDevice->m_pState;
    CPdfMatrix m = toUser;
    CPdfMatrix ctm = s->m_CTM;
    // Width 0 is the one-device-pixel hairline; under a singular CTM it has no width at all.
    double w = 2.0 * CPdfStroker::HalfWidth(*s);
    // The smaller squared length of the two transformed glyph axes.
    const double sn = std::min(static_cast<double>(m.a) * m.a + static_cast<double>(m.b) * m.b,
                               static_cast<double>(m.c) * m.c + static_cast<double>(m.d) * m.d);
    // A glyph squeezed to a line or a point has no outline to stroke.
    if (!(sn > 0.0) || !isfinite(sn) || !isfinite(w))
        return PDF_OK;
    // For 12 point text at 1000 units per em and an identity text matrix, r is 0.012 and k about
    // 83.3, so a line width of 1 becomes about 83.3.
    if (sn < 1.0) {
        // Stroke at one unit or more per glyph unit: FreeType's 26.6 outline keeps its detail.
        // The product of both matrices stays the same.
        const double r = sqrt(sn), k = 1.0 / r;
        m = CPdfMatrix{static_cast<float>(m.a * k), static_cast<float>(m.b * k), static_cast<float>(m.c * k),
                       static_cast<float>(m.d * k), static_cast<float>(m.e * k), static_cast<float>(m.f * k)};
        // The CTM's e and f stay as they are: k and r already cancel in the product with m's
        // translation.
        ctm.a = static_cast<float>(ctm.a * r);
        ctm.b = static_cast<float>(ctm.b * r);
        ctm.c = static_cast<float>(ctm.c * r);
        ctm.d = static_cast<float>(ctm.d * r);
        w *= k;
    }
    SGlyphCopy copy;
    int status = MapError(FT_Glyph_Copy(glyph, &copy.glyph));
    if (status != PDF_OK || !Transform(copy.glyph, m))
        return status;
    // Half the width in 26.6 units is w / 2 * 64, so a width of 2 gives radius 64. The lower bound
    // keeps at least 1/64 unit.
    const double fRadius = std::min(std::max(w * 32.0, 1.0), kMaxRadius);
    const double fMiter = std::min(std::max(static_cast<double>(s->m_fMiterLimit), 1.0), kMaxMiterLimit);
    const int nCap = s->m_nLineCap >= 0 && s->m_nLineCap <= 2 ? s->m_nLineCap : 0;
    // PDF's miter, round and bevel are FreeType's fixed miter, round and bevel.
    const int nJoin = (s->m_nLineJoin - 1) & 3;
    // The join arithmetic maps 0 to 3, 1 to 0 and 2 to 1, FreeType's values for fixed miter, round
    // and bevel.
    FT_Stroker_Set(m_stroker, static_cast<FT_Fixed>(fRadius), static_cast<FT_Stroker_LineCap>(nCap),
                   static_cast<FT_Stroker_LineJoin>(nJoin), static_cast<FT_Fixed>(65536.0 * fMiter));
    status = MapError(FT_Glyph_Stroke(&copy.glyph, m_stroker, 1));
    if (status != PDF_OK || IsEmptyOutline(copy.glyph) || !Transform(copy.glyph, ctm))
        return status;
    SCoverage c;
    status = RenderCoverage(&reinterpret_cast<FT_OutlineGlyph>(copy.glyph)->outline, pClip, &c);
    if (status == PDF_OK && c.width > 0)
        pDevice->StrokeGlyph(c.x, c.y, c.first, c.stride, c.width, c.height);
    return status;
}

// Moves the outline it is given, so callers pass a copy and take any measurements first.
int CPdfFreeTypeFont::RenderCoverage(FT_Outline* pOutline, const int* pClip, SCoverage* pCoverage)
{
    *pCoverage = SCoverage{0, 0, nullptr, 0, 0, 0};
    FT_BBox box;
    FT_Outline_Get_CBox(pOutline, &box);
    const double x0 = floor(box.xMin / 64.0), y0 = floor(box.yMin / 64.0);
    const double x1 = ceil(box.xMax / 64.0), y1 = ceil(box.yMax / 64.0);
    // Compared as doubles, before the int conversions below.
    if (x0 < -kMaxPixel || y0 < -kMaxPixel || x1 > kMaxPixel || y1 > kMaxPixel)
        return PDF_OK;
    if (!(x1 > pClip[0] && x0 < pClip[2] && y1 > pClip[1] && y0 < pClip[3]))
        return PDF_OK;
    // Only the part inside the clip box is rendered: huge text costs a clip-sized bitmap.
    const int bx0 = std::max(static_cast<int>(x0), pClip[0]), by0 = std::max(static_cast<int>(y0), pClip[1]);
    const int bx1 = std::min(static_cast<int>(x1), pClip[2]), by1 = std::min(static_cast<int>(y1), pClip[3]);
    const size_t nWidth = static_cast<size_t>(bx1 - bx0), nRows = static_cast<size_t>(by1 - by0);
    const size_t nBytes = nWidth * nRows;
    // An outline without width or height can pass the overlap test and still cover no pixels.
    if (nBytes == 0)
        return PDF_OK;
    int status = PdfReserveBytes(&m_pCoverage, &m_nCoverageCapacity, static_cast<int64_t>(nBytes));
    if (status != PDF_OK)
        return status;
    // The buffer is reused between glyphs and FreeType draws onto what is there, so old coverage
    // would show through.
    memset(m_pCoverage, 0, nBytes);
    // Shifting by whole pixels, 64 units each, moves the box corner to the bitmap's origin and
    // preserves subpixel placement.
    FT_Outline_Translate(pOutline, -static_cast<FT_Pos>(bx0) * 64, -static_cast<FT_Pos>(by0) * 64);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(nRows);
    bitmap.width = static_cast<unsigned>(nWidth);
    bitmap.pitch = static_cast<int>(nWidth);
    bitmap.buffer = m_pCoverage;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    status = MapError(FT_Outline_Get_Bitmap(m_library, pOutline, &bitmap));
    if (status != PDF_OK)
        return status;
    // FreeType's first row is the top one (largest y); the device wants rows in increasing y.
    *pCoverage = SCoverage{bx0, by0, m_pCoverage + (nRows - 1) * nWidth, -static_cast<ptrdiff_t>(nWidth),
                           static_cast<int>(nWidth), static_cast<int>(nRows)};
    return PDF_OK;
}

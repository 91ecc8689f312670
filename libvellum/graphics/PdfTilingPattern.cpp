/*
 * Renders the pattern's content into a bitmap once and then answers colours pixel by pixel from
 * that bitmap. Load reads the dictionary, and SetUpTile picks the tile's size, matrix and origin
 * and allocates it. PutData collects the content and, with the last piece, runs it through
 * DrawCell for each instance that reaches into the tile. GetColor then maps a device pixel to a
 * tile pixel, so Load and the last PutData have to come first. A tile left unallocated paints
 * nothing.
 */
#include "graphics/PdfTilingPattern.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfNestingGuard.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <new>
#include <stdlib.h>

namespace {

// Tiling patterns being rendered on this thread, one inside another.
thread_local unsigned t_nNesting = 0;

// Device coordinates of a tile must stay well inside 32 bits.
const double kMaxCoordinate = 1073741824.0;

bool IsSaneCoordinate(double v)
{
    return isfinite(v) && fabs(v) < kMaxCoordinate;
}

// Instances i (of step) whose span [b0, b1] + i step reaches into [lo, hi]; false when there
// are more than the limit.
bool StepRange(double b0, double b1, double lo, double hi, double step, int* pFirst, int* pLast)
{
    // Spans that only touch the range are left out. With a step of 10 and the range 0 .. 10, a
    // span 0 .. 10 gives instance 0 alone, while 0 .. 15 gives -1 and 0, as the instance to the
    // left reaches 5 units in. The limits are tested as doubles, before the casts to int.
    const double first = floor((lo - b1) / step) + 1, last = ceil((hi - b0) / step) - 1;
    if (!isfinite(first) || !isfinite(last) || last - first >= CPdfTilingPattern::kMaxInstances)
        return false;
    *pFirst = static_cast<int>(first);
    *pLast = static_cast<int>(last);
    return true;
}

} // namespace

CPdfTilingPattern::~CPdfTilingPattern()
{
    free(m_tile.pixels);
    if (m_pResources)
        m_pResources->Release();
    delete m_pContent;
}

int CPdfTilingPattern::Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict)
{
    if (!pDict)
        return PDF_ERR_INVALID;
    m_pDocument = pDocument;
    const uint32_t nBudget = pDocument ? pDocument->GetMemoryBudget() : 0;
    // The tile may have a sixteenth of the memory budget as its pixel count, at four bytes each,
    // or 1000000 pixels when no budget is set.
    m_nMaxPixels = nBudget ? nBudget >> 4 : 1000000;
    int status = pDict->GetReal("XStep", &m_fXStep);
    if (status == PDF_OK)
        status = pDict->GetReal("YStep", &m_fYStep);
    if (status == PDF_OK)
        status = pDict->GetInteger("PaintType", &m_nPaintType);
    if (status == PDF_OK)
        status = PdfPatternMatrix(pDict, baseMatrix, &m_matrix);
    CPdfArray* pBBox = nullptr;
    if (status == PDF_OK)
        status = pDict->GetArray("BBox", &pBBox);
    if (status != PDF_OK)
        return status;
    if (pBBox->Size() != 4)
        return PDF_ERR_INVALID;
    for (unsigned i = 0; i < 4; ++i) {
        status = pBBox->GetReal(i, &m_bbox[i]);
        if (status != PDF_OK)
            return status;
    }
    status = SetUpTile();
    if (status != PDF_OK)
        return status;
    m_pContent = new (std::nothrow) CPdfBufferedStream(pDocument);
    if (!m_pContent)
        return PDF_ERR_NO_MEMORY;
    return LoadResources(pDocument, pDict);
}

int CPdfTilingPattern::LoadResources(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    CPdfObject* pValue = pDict->Find("Resources");
    if (!pValue || pValue->GetType() == PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfObject* pCopy = nullptr;
        // A dictionary written in place is copied, so the pattern holds its own. This and the
        // Retain further down both leave one reference, which the destructor releases.
        int status = pValue->Clone(&pCopy);
        if (status != PDF_OK)
            return status;
        m_pResources = static_cast<CPdfDictionary*>(pCopy);
        return PDF_OK;
    }
    if (pValue->GetType() != PDF_TYPE_REFERENCE || !pDocument)
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
    CPdfIndirectObject resolver(pDocument);
    int status = pDocument->LoadObject(nNumber, nGeneration, &resolver);
    if (status != PDF_OK)
        return status;
    CPdfObject* pLoaded = resolver.GetObject();
    if (!pLoaded || pLoaded->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    pLoaded->Retain();
    m_pResources = static_cast<CPdfDictionary*>(pLoaded);
    return PDF_OK;
}

int CPdfTilingPattern::SetUpTile()
{
    const CPdfMatrix& m = m_matrix;
    const double bx0 = fmin(m_bbox[0], m_bbox[2]), bx1 = fmax(m_bbox[0], m_bbox[2]);
    const double by0 = fmin(m_bbox[1], m_bbox[3]), by1 = fmax(m_bbox[1], m_bbox[3]);
    const double xs = m_fXStep, ys = m_fYStep;
    // Axis-aligned patterns repeat their step cell: the tile is one cell of whole device pixels.
    const double sx = fabs(m.a * xs), sy = fabs(m.d * ys);
    // A cell under half a device pixel, a rotated matrix or too many overlapping instances all
    // fall back to a tile holding the BBox once. The sizes are checked before StepRange divides by
    // the step.
    bool bStep = m.b == 0 && m.c == 0 && sx >= 0.5 && sy >= 0.5 && IsSaneCoordinate(sx) && IsSaneCoordinate(sy) &&
        StepRange(bx0, bx1, fmin(0, xs), fmax(0, xs), fabs(xs), &m_nFirstX, &m_nLastX) &&
        StepRange(by0, by1, fmin(0, ys), fmax(0, ys), fabs(ys), &m_nFirstY, &m_nLastY);
    double x0, y0, w, h;
    if (bStep) {
        // The cell's device box, from the pattern origin along the steps' directions.
        x0 = m.a * xs < 0 ? m.e - sx : m.e;
        y0 = m.d * ys < 0 ? m.f - sy : m.f;
        w = ceil(sx);
        h = ceil(sy);
    } else {
        // StepRange may have filled in one axis before the other failed, so the ranges are set
        // back to the single instance 0.
        m_nFirstX = m_nLastX = m_nFirstY = m_nLastY = 0;
        const double xs4[4] = {bx0, bx0, bx1, bx1}, ys4[4] = {by0, by1, by0, by1};
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int i = 0; i < 4; ++i) {
            const double x = m.a * xs4[i] + m.c * ys4[i] + m.e, y = m.b * xs4[i] + m.d * ys4[i] + m.f;
            minX = i == 0 || x < minX ? x : minX;
            maxX = i == 0 || x > maxX ? x : maxX;
            minY = i == 0 || y < minY ? y : minY;
            maxY = i == 0 || y > maxY ? y : maxY;
        }
        x0 = floor(minX);
        y0 = floor(minY);
        w = ceil(maxX) - x0;
        h = ceil(maxY) - y0;
    }
    // Checked before the casts below. It also keeps each side under 2^31, so that the product of
    // width and height fits 64 bits.
    if (!IsSaneCoordinate(x0) || !IsSaneCoordinate(y0) || !IsSaneCoordinate(x0 + w) || !IsSaneCoordinate(y0 + h))
        return PDF_ERR_INVALID;
    m_nOriginX = static_cast<int64_t>(floor(x0));
    m_nOriginY = static_cast<int64_t>(floor(y0));
    uint64_t nWidth = static_cast<uint64_t>(w), nHeight = static_cast<uint64_t>(h);
    // Both sides are halved together until the tile fits, and m_nShift counts the halvings. With a
    // limit of 1000000, 4000 by 1000 becomes 2000 by 500 and the shift is 1.
    while (nWidth * nHeight > m_nMaxPixels) {
        nWidth >>= 1;
        nHeight >>= 1;
        ++m_nShift;
    }
    // A BBox without area paints nothing.
    if (nWidth == 0 || nHeight == 0)
        return PDF_OK;
    if (bStep) {
        // The cell fills the tile exactly; painting maps each device pixel to its place in the
        // cell, so that steps of fractional device size do not drift.
        m_bStep = true;
        m_fCellX = x0;
        m_fCellY = y0;
        m_fPeriodX = sx;
        m_fPeriodY = sy;
        // Stretches the cell to the whole pixels of the tile: a cell 10.4 pixels wide gets 11
        // columns, so kx is 11 / 10.4, about 1.058.
        const double kx = static_cast<double>(nWidth) / sx, ky = static_cast<double>(nHeight) / sy;
        m_tileMatrix = {
            static_cast<float>(m.a * kx),       0, 0, static_cast<float>(m.d * ky), static_cast<float>((m.e - x0) * kx),
            static_cast<float>((m.f - y0) * ky)};
    } else {
        const float s = 1.0f / static_cast<float>(uint64_t(1) << m_nShift);
        m_tileMatrix = {
            m.a * s, m.b * s, m.c * s, m.d * s, static_cast<float>((m.e - x0) * s), static_cast<float>((m.f - y0) * s)};
    }
    m_tile.pixels = static_cast<uint32_t*>(calloc(nWidth * nHeight, sizeof(uint32_t)));
    if (!m_tile.pixels)
        return PDF_ERR_NO_MEMORY;
    m_tile.width = static_cast<int>(nWidth);
    m_tile.height = static_cast<int>(nHeight);
    return PDF_OK;
}

int CPdfTilingPattern::DrawCell(CPdfRasterDevice* pDevice, float dx, float dy)
{
    int status = pDevice->BeginContent();
    if (status != PDF_OK)
        return status;
    // The shift comes before the path, so the BBox clip moves along with the instance it belongs
    // to.
    pDevice->m_pState->Concat(CPdfMatrix{1, 0, 0, 1, dx, dy});
    status = pDevice->MoveTo(m_bbox[0], m_bbox[3]);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_bbox[2], m_bbox[3]);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_bbox[2], m_bbox[1]);
    if (status == PDF_OK)
        status = pDevice->LineTo(m_bbox[0], m_bbox[1]);
    if (status == PDF_OK)
        status = pDevice->ClosePath();
    if (status == PDF_OK)
        status = pDevice->Clip(1);
    pDevice->NewPath();
    if (status == PDF_OK) {
        CPdfOperatorExecutor executor(m_pDocument, pDevice);
        executor.SetResources(m_pResources);
        status = executor.ProcessData(m_pContent->Data(), m_pContent->Length(), true);
    }
    pDevice->EndContent();
    return status;
}

int CPdfTilingPattern::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    if (!m_pContent)
        return PDF_ERR_INVALID;
    int status = m_pContent->OnDecodedData(pData, nLength, bLast);
    if (status != PDF_OK || !bLast || !m_tile.pixels)
        return status;
    // Content may itself paint with tiling patterns, whose PutData then runs inside this one on
    // the same thread; the count stops deep or endless nesting.
    CPdfNestingGuard guard(t_nNesting, CPdfTilingPattern::kMaxNesting);
    if (!guard.Entered())
        return PDF_ERR_INVALID;
    CPdfRasterDevice device(&m_tile, nullptr);
    status = device.Begin(m_tileMatrix);
    for (int j = m_nFirstY; j <= m_nLastY && status == PDF_OK; ++j)
        for (int i = m_nFirstX; i <= m_nLastX && status == PDF_OK; ++i)
            status = DrawCell(&device, i * m_fXStep, j * m_fYStep);
    return status;
}

int64_t CPdfTilingPattern::CellIndex(int nPixel, double fCell, double fPeriod, int64_t nSize) const
{
    // The pixel centre's place within its cell, in cells.
    double t = (nPixel + 0.5 - fCell) / fPeriod;
    // Taking off the floor leaves the fraction within the cell, for pixels left of the origin as
    // well. Pixel 12 with a cell at 0, a period of 10.4 and 11 columns gives 12.5 / 10.4 = 1.202,
    // then 0.202 * 11 = 2.2, so column 2.
    t -= floor(t);
    const int64_t i = static_cast<int64_t>(t * static_cast<double>(nSize));
    // A tiny negative t can round to exactly 1 above, which would index one past the end.
    return i < nSize ? i : nSize - 1;
}

int64_t CPdfTilingPattern::TileIndex(int nPixel, bool bColumn) const
{
    const int64_t nSize = bColumn ? m_tile.width : m_tile.height;
    if (m_bStep)
        return CellIndex(nPixel, bColumn ? m_fCellX : m_fCellY, bColumn ? m_fPeriodX : m_fPeriodY, nSize);
    const int64_t t = (static_cast<int64_t>(nPixel) - (bColumn ? m_nOriginX : m_nOriginY)) >> m_nShift;
    // The % operator truncates towards zero, so negative positions are counted back from the
    // tile's far end: with 10 columns, -1 gives 9, -10 gives 0 and -11 gives 9 again.
    return t >= 0 ? t % nSize : nSize - 1 - ((-t - 1) % nSize);
}

// Painting asks pixel after pixel along rows: columns are kept in a table that grows as far as
// they are asked for.
int64_t CPdfTilingPattern::TileColumn(int x)
{
    if (x < 0 || x >= kMaxCachedColumns)
        return TileIndex(x, true);
    // Entry i is for column i, so the table is filled without gaps up to x. If it cannot grow, the
    // answer is computed directly.
    while (m_columns.Size() <= static_cast<unsigned>(x)) {
        if (m_columns.Append(static_cast<int32_t>(TileIndex(static_cast<int>(m_columns.Size()), true))) != PDF_OK)
            return TileIndex(x, true);
    }
    return m_columns[static_cast<unsigned>(x)];
}

uint32_t CPdfTilingPattern::GetColor(CPdfColorSpace* pSpace, int x, int y)
{
    if (!m_tile.pixels)
        return 0;
    if (y != m_nCachedY) {
        m_nCachedY = y;
        m_nCachedRow = TileIndex(y, false);
    }
    const uint32_t c = m_tile.pixels[m_nCachedRow * m_tile.width + TileColumn(x)];
    // With paint type 2 the tile supplies only the alpha, and the colour is whatever pSpace holds
    // at the time of the call.
    if (m_nPaintType == 2 && pSpace)
        return (c & 0xFF000000u) | (pSpace->GetARGB() & 0x00FFFFFFu);
    return c;
}

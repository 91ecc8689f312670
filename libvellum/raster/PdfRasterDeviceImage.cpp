#include "raster/PdfRasterImage.h"

#include "graphics/PdfDeviceColorSpaces.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>

namespace {

// The most bytes of image column scratch: a cache of 0xAA00000 entries, which still fits 31 bits.
const size_t kMaxColumnBytes = 0xAA00000 * sizeof(CPdfImageCacheEntry);

// A scale within a few float roundings of a whole number is that number: a page matrix times an
// image matrix seldom comes out exact in floats, and the ceiling of 2.0000002 would double the
// grid of an image drawn at exactly half its size.
float WholeIfNear(float L)
{
    const float r = rintf(L);
    return r >= 1 && fabsf(L - r) <= 8 * FLT_EPSILON * r ? r : L;
}

int GridSize(float L)
{
    const double c = ceil(static_cast<double>(L));
    return c <= 1 ? 1 : (c == 2 ? 2 : 4);
}

// v x 2048 truncated, when it is finite and fits.
bool Fixed(float v, int64_t nLimit, int64_t* pOut)
{
    const double d = static_cast<double>(v) * 2048;
    if (!(d > -static_cast<double>(nLimit) && d < static_cast<double>(nLimit)))
        return false;
    *pOut = static_cast<int64_t>(d);
    return true;
}

}  // namespace

CPdfImageGrid GetImageSampleGrid(const CPdfMatrix& N)
{
    const float Lx = WholeIfNear(sqrtf(N.a * N.a + N.b * N.b)), Ly = WholeIfNear(sqrtf(N.c * N.c + N.d * N.d));
    CPdfImageGrid grid;
    grid.nx = GridSize(Lx);
    grid.ny = GridSize(Ly);
    grid.bFineX = static_cast<float>(grid.nx) > Lx;
    grid.bFineY = static_cast<float>(grid.ny) > Ly;
    return grid;
}

bool PdfImageStepsOf(const CPdfMatrix& N, CPdfImageSteps* p)
{
    const int64_t kStep = INT64_C(0x80000000), kStart = INT64_C(1) << 52;
    int64_t v[4];
    if (!Fixed(N.e, kStart, &p->x) || !Fixed(N.f, kStart, &p->y) || !Fixed(N.a, kStep, &v[0]) ||
        !Fixed(N.b, kStep, &v[1]) || !Fixed(N.c, kStep, &v[2]) || !Fixed(N.d, kStep, &v[3]))
        return false;
    p->colX = static_cast<int32_t>(v[0]);
    p->colY = static_cast<int32_t>(v[1]);
    p->rowX = static_cast<int32_t>(v[2]);
    p->rowY = static_cast<int32_t>(v[3]);
    return true;
}

// M = [1/w 0 0 -1/h 0 1] x CTM puts the first stored row along the unit square's top edge.
bool PdfImageWalk(const CPdfMatrix& ctm, int w, int h, CPdfMatrix* pN, CPdfImageSteps* pSteps)
{
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const CPdfMatrix M = {ctm.a / fw, ctm.b / fw, -ctm.c / fh, -ctm.d / fh, ctm.c + ctm.e, ctm.d + ctm.f};
    const float det = M.a * M.d - M.b * M.c;
    if (det == 0 || !isfinite(det))
        return false;
    const CPdfMatrix N = {M.d / det, -M.b / det, -M.c / det, M.a / det, (M.c * M.f - M.d * M.e) / det,
                          (M.b * M.e - M.a * M.f) / det};
    for (float v : {M.a, M.b, M.c, M.d, M.e, M.f, N.a, N.b, N.c, N.d, N.e, N.f})
        if (!isfinite(v))
            return false;
    *pN = N;
    return PdfImageStepsOf(N, pSteps);
}

bool PdfIsPlainRgb(CPdfColorSpace* pSpace, int n, const int32_t* pTable)
{
    if (n != 3 || !dynamic_cast<CPdfDeviceRGB*>(pSpace))
        return false;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 256; ++s)
            if (pTable[c * 256 + s] != s)
                return false;
    return true;
}

int CPdfRasterDevice::PrepareImageColumns(int nx, size_t nBytes, void** ppColumns, int64_t* pFirst, int64_t* pEnd)
{
    float x0, y0, x1, y1;
    GetPathBounds(&x0, &y0, &x1, &y1);
    const CPdfGraphicsState* s = m_pState;
    const double lo = fmax(floor(static_cast<double>(x0)), static_cast<double>(s->m_nClipX0 >> 8));
    const double hi = fmin(ceil(static_cast<double>(x1)) + 1, static_cast<double>((static_cast<int64_t>(s->m_nClipX1) + 255) >> 8));
    *pFirst = *pEnd = 0;
    *ppColumns = nullptr;
    // Not finite or empty: no pixel will be painted, and none looks into the columns.
    if (!(lo < hi))
        return PDF_OK;
    const size_t nEntries = static_cast<size_t>(hi - lo) * static_cast<size_t>(nx);
    if (nEntries > kMaxColumnBytes / nBytes)
        return PDF_ERR_NO_MEMORY;
    if (nEntries * nBytes > m_nImageColumnBytes) {
        void* p = realloc(m_pImageColumns, nEntries * nBytes);
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pImageColumns = p;
        m_nImageColumnBytes = nEntries * nBytes;
    }
    *ppColumns = m_pImageColumns;
    *pFirst = static_cast<int64_t>(lo);
    *pEnd = static_cast<int64_t>(hi);
    return PDF_OK;
}

int CPdfRasterDevice::PrepareImageColumnCache(int nx, CPdfImageCacheEntry** ppCache, int64_t* pFirst, int64_t* pEnd)
{
    void* pColumns;
    const int status = PrepareImageColumns(nx, sizeof(CPdfImageCacheEntry), &pColumns, pFirst, pEnd);
    *ppCache = static_cast<CPdfImageCacheEntry*>(pColumns);
    const size_t nEntries = static_cast<size_t>(*pEnd - *pFirst) * static_cast<size_t>(nx);
    for (size_t i = 0; status == PDF_OK && i < nEntries; ++i)
        (*ppCache)[i].sx = INT32_MIN;
    return status;
}

void CPdfRasterDevice::NarrowClipToPath()
{
    float x0, y0, x1, y1;
    GetPathBounds(&x0, &y0, &x1, &y1);
    if (!isfinite(x0) || !isfinite(y0) || !isfinite(x1) || !isfinite(y1))
        return;
    CPdfGraphicsState* s = m_pState;
    auto narrow = [](int32_t& lo, int32_t& hi, double a, double b) {
        lo = a > lo ? PdfSaturateInt(a) : lo;
        hi = b < hi ? PdfSaturateInt(b) : hi;
        if (hi < lo)
            hi = lo;
    };
    narrow(s->m_nClipX0, s->m_nClipX1, floor(static_cast<double>(x0)) * 256, ceil(static_cast<double>(x1)) * 256);
    narrow(s->m_nClipY0, s->m_nClipY1, floor(static_cast<double>(y0)) * 8, ceil(static_cast<double>(y1)) * 8);
}

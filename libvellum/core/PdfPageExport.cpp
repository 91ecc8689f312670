/*
 * Renders a page into one or more images and puts them on a new page at the end of a target
 * document. GetExportLayout works out the page size, the pixel size and the number of horizontal
 * strips that keep each bitmap within a pixel limit. ExportAsImage then goes strip by strip: it
 * renders, writes the image, names it in the new page's resources and appends the content that
 * draws it. Only one strip's bitmap is held at a time.
 */
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "raster/PdfBitmap.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Pixels of one strip when the target gives no memory budget.
const uint64_t kDefaultStripPixels = 1000000;

// Gives the new page back on every return path of ExportAsImage.
struct SPageReleaser {
    CPdfPage* pPage;
    ~SPageReleaser()
    {
        if (pPage)
            pPage->Release();
    }
};

}  // namespace

uint64_t PdfExportStripPixels(CPdfDocument* pTarget)
{
    // A pixel takes four bytes, so with a budget in bytes a strip uses at most a quarter of it:
    // 16000000 gives 1000000 pixels, or 4000000 bytes.
    return pTarget->GetMemoryBudget() ? pTarget->GetMemoryBudget() / 16 : kDefaultStripPixels;
}

int CPdfPage::GetExportLayout(uint32_t nResolution, float fScale, uint64_t nStripPixels, SExportLayout* pLayout)
{
    if (!(isfinite(fScale) && fScale > 0) || nResolution == 0)
        return PDF_ERR_WRONG_TYPE;
    float cw = 0, ch = 0;
    int status = GetContentSize(&cw, &ch);
    if (status != PDF_OK)
        return status;
    SExportLayout& l = *pLayout;
    l.fWidth = cw * fScale;
    l.fHeight = ch * fScale;
    l.fPixelsPerPoint = static_cast<double>(nResolution) / (72.0 * m_fUserUnit) * fScale;
    const double fWidth = floor(l.fWidth * l.fPixelsPerPoint + 0.5), fHeight = floor(l.fHeight * l.fPixelsPerPoint + 0.5);
    // The negated test also catches NaN, for which each of these comparisons is false. INT_MAX is
    // the limit because the bitmap takes its sizes as int.
    if (!(fWidth >= 0 && fWidth <= INT_MAX && fHeight >= 0 && fHeight <= INT_MAX))
        return PDF_ERR_WRONG_TYPE;
    l.nWidth = static_cast<uint64_t>(fWidth);
    l.nHeight = static_cast<uint64_t>(fHeight);
    l.nStripRows = l.nHeight;
    // A page that rounds to zero pixels in either direction gets no strips, and returning early
    // keeps a zero width out of the division below.
    l.nStrips = l.nWidth && l.nHeight ? 1 : 0;
    if (!l.nStrips)
        return PDF_OK;
    // A strip holds whole rows: a row wider than a strip cannot be rendered within the budget.
    if (l.nWidth > nStripPixels)
        return PDF_ERR_INVALID;
    // The width check makes nRows at least 1. A page of 1224 x 1584 pixels with a limit of 1000000
    // gets 816 rows per strip and (1584 + 815) / 816 = 2 strips; the second reaches 48 rows past
    // the lower edge.
    uint64_t nRows = nStripPixels / l.nWidth;
    if (nRows < l.nHeight) {
        l.nStripRows = nRows;
        l.nStrips = (l.nHeight + nRows - 1) / nRows;
    }
    return PDF_OK;
}

int CPdfPage::ExportAsImage(CPdfDocument* pTarget, int* pNumber, int* pGeneration, uint32_t nResolution, float fScale)
{
    if (!pTarget)
        return PDF_ERR_WRONG_TYPE;
    SExportLayout l;
    int status = GetExportLayout(nResolution, fScale, PdfExportStripPixels(pTarget), &l);
    if (status != PDF_OK)
        return status;
    // A negative count means not counted yet, and the count is needed as the index behind the last
    // page.
    if (pTarget->GetPageCount() < 0 && (status = pTarget->InitPageCount()) != PDF_OK)
        return status;
    const int nIndex = pTarget->GetPageCount();
    status = pTarget->InsertPage(nIndex, 0, 0, l.fWidth, l.fHeight, 1);
    if (status != PDF_OK)
        return status;
    SPageReleaser page = {new CPdfPage()};
    status = page.pPage->Open(pTarget, nIndex);
    if (status != PDF_OK)
        return status;
    const double s = l.fPixelsPerPoint;
    uint64_t y = 0;
    for (uint64_t nStrip = 1; nStrip <= l.nStrips; ++nStrip) {
        const size_t nPixels = static_cast<size_t>(l.nWidth * l.nStripRows);
        CPdfBitmap bitmap = {static_cast<uint32_t*>(malloc(nPixels * sizeof(uint32_t))), static_cast<int>(l.nWidth),
                             static_cast<int>(l.nStripRows)};
        if (!bitmap.pixels)
            return PDF_ERR_NO_MEMORY;
        CPdfMatrix m;
        // Maps the whole page, shifted up by the rows already done, so that row y lands on the
        // bitmap's first row.
        status = MakeTransformMappingContentToRect(&m, 0, -static_cast<float>(y), static_cast<float>(l.fWidth * s),
                                                   static_cast<float>(l.fHeight * s));
        if (status == PDF_OK)
            status = LoadContent(m, &bitmap, nullptr, kRenderContent | kRenderAnnotations | kRenderClear);
        uint32_t nImage = 0, nImageGeneration = 0;
        if (status == PDF_OK)
            status = bitmap.WriteImageXObject(pTarget, &nImage, &nImageGeneration);
        // Freed before status is looked at, so that a failed strip does not keep its pixels.
        free(bitmap.pixels);
        char name[32];
        snprintf(name, sizeof name, "Img%llu", static_cast<unsigned long long>(nStrip));
        CPdfSimpleObject* pReference = nullptr;
        if (status == PDF_OK) {
            pReference = CPdfSimpleObject::CreateReference(static_cast<int>(nImage), static_cast<int>(nImageGeneration));
            status = pReference ? page.pPage->AddResource("XObject", name, pReference) : PDF_ERR_NO_MEMORY;
        }
        if (pReference)
            pReference->Release();
        if (status != PDF_OK)
            return status;
        // Advanced before the placement, since PDF measures upwards and the image is placed by its
        // lower edge. With a height of 792, 2 pixels per point and 816 rows, strip 1 sits at 792 -
        // 816 / 2 = 384 and strip 2 at 792 - 1632 / 2 = -24, both 408 high.
        y += l.nStripRows;
        char content[256];
        int n = snprintf(content, sizeof content, "q\n1 0 0 1 0 %f cm\n%f 0 0 %f 0 0 cm\n/%s Do\nQ\n",
                         static_cast<double>(l.fHeight) - static_cast<double>(y) / s, static_cast<double>(l.fWidth),
                         static_cast<double>(l.nStripRows) / s, name);
        status = page.pPage->AppendContent(content, static_cast<size_t>(n));
        if (status != PDF_OK)
            return status;
    }
    *pNumber = page.pPage->GetObjectNumber();
    *pGeneration = page.pPage->GetGeneration();
    return PDF_OK;
}

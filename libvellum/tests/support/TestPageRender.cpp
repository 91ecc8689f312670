/*
 * Renders a page into a pixel buffer kept in the result, together with the load status and the
 * warnings. The overload taking file bytes opens a document and passes it to the other, keeping it
 * alive until rendering ends. Failures in preparation are recorded as test failures, but the run
 * goes on.
 */
#include "TestPageRender.h"

#include "TestContent.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfBitmap.h"

#include <gtest/gtest.h>

SPageRender RenderTestPage(const std::string& pdf, unsigned nFlags, bool bGoOn, int nSize, uint32_t nBackground,
                           bool bEmptyBitmap)
{
    STestDocument doc = OpenPdfBytes(pdf);
    EXPECT_EQ(doc.status, PDF_OK);
    return RenderTestPage(doc.document.get(), 0, nFlags, bGoOn, nSize, nBackground, bEmptyBitmap);
}

SPageRender RenderTestPage(CPdfDocument* pDocument, int nPage, unsigned nFlags, bool bGoOn, int nSize,
                           uint32_t nBackground, bool bEmptyBitmap)
{
    SPageRender r;
    r.size = nSize;
    // The plain pointer gives access to the hook page's warnings; page owns the object.
    CTestHookPage* pPage = new CTestHookPage(bGoOn);
    PagePtr page(pPage);
    EXPECT_EQ(page->Open(pDocument, nPage), PDF_OK);
    r.pixels.assign(static_cast<size_t>(nSize) * nSize, nBackground);
    // An empty bitmap still points at the filled buffer, so a stray write would show in r.pixels.
    CPdfBitmap bitmap = {r.pixels.data(), bEmptyBitmap ? 0 : nSize, bEmptyBitmap ? 0 : nSize};
    CPdfMatrix m;
    EXPECT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, static_cast<float>(nSize), static_cast<float>(nSize)),
              PDF_OK);
    r.status = page->LoadContent(m, &bitmap, nullptr, nFlags);
    r.warnings = pPage->warnings;
    return r;
}

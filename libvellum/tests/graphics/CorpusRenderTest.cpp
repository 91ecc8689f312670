/*
 * Renders the first page of each corpus file that opens without a password into a memory bitmap
 * and requires success, so crashes and unexpected errors on real documents show up.
 */
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

// Page 1 of every real file renders at 36 dpi with its annotations and ends with a status.
TEST(CorpusRenderTest, FirstPagesRender)
{
    SKIP_WITHOUT_CORPUS();
    size_t nRendered = 0;
    const std::vector<std::string> paths = CorpusPdfPaths();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        STestDocument doc = OpenPdfPath(path);
        if (doc.status != PDF_OK || doc.document->RequiresPassword())
            continue;
        CTestHookPage* pPage = new CTestHookPage(true);
        // Owns the page; pPage only keeps the derived type within reach for its warnings.
        PagePtr page(pPage);
        // Damaged files without a readable page tree have no page to render.
        if (page->Open(doc.document.get(), 0) != PDF_OK)
            continue;
        float w = 0, h = 0;
        ASSERT_EQ(page->GetContentSize(&w, &h), PDF_OK);
        // The small deduction absorbs float noise: a width of 612.001 gives 306 pixels, not 307.
        int width = static_cast<int>(ceilf(w * 0.5f - 0.001f)), height = static_cast<int>(ceilf(h * 0.5f - 0.001f));
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
        CPdfBitmap bitmap = {pixels.data(), width, height};
        CPdfMatrix m;
        ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, static_cast<float>(width), static_cast<float>(height)),
                  PDF_OK);
        EXPECT_EQ(page->LoadContent(m, &bitmap, nullptr, 7), PDF_OK);
        for (int status : pPage->warnings)
            EXPECT_LT(status, 0);
        ++nRendered;
    }
    // At least three quarters of the files must render, so widespread skipping cannot pass as
    // success.
    EXPECT_GE(nRendered * 4, paths.size() * 3);
}

#ifndef VELLUM_TESTS_SUPPORT_TESTPAGERENDER_H
#define VELLUM_TESTS_SUPPORT_TESTPAGERENDER_H

#include <stdint.h>
#include <string>
#include <vector>

class CPdfDocument;

// A page rendered onto a small square bitmap by the page renderer.
struct SPageRender {
    int status = 0;
    std::vector<int> warnings;
    std::vector<uint32_t> pixels;
    int size = 0;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * size + x]; }
};

// Page 0 of the file onto a size x size bitmap filled with background (the crop box mapped
// onto it, y down) through a hook page that records warnings and goes on after them when
// bGoOn; an empty bitmap has no pixels and so an empty clip box.
SPageRender RenderTestPage(const std::string& pdf, unsigned nFlags, bool bGoOn, int nSize, uint32_t nBackground,
                           bool bEmptyBitmap = false);
// Page nPage of an open document, the same way (its caches kept between calls).
SPageRender RenderTestPage(CPdfDocument* pDocument, int nPage, unsigned nFlags, bool bGoOn, int nSize,
                           uint32_t nBackground, bool bEmptyBitmap = false);

#endif

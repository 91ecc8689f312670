#ifndef VELLUM_TESTS_SUPPORT_TESTSTEXT_H
#define VELLUM_TESTS_SUPPORT_TESTSTEXT_H

#include <string>
#include <vector>

// One character of mutool's structured text: page points from the top-left, y down.
struct SStextChar {
    char32_t c;
    float quad[8];  // lower left, lower right, upper left, upper right as mutool lists them
    float x, y;     // origin on the baseline
    float size;     // of its font
    int line;       // mutool's line, counted through the page
};

// The characters `mutool draw -F stext` finds on a page (from 1), in its order; *pOk tells
// whether mutool ran and its output could be read.
std::vector<SStextChar> MutoolStextChars(const std::string& path, int page, bool* pOk);

#endif

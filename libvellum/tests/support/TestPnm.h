#ifndef VELLUM_TESTS_SUPPORT_TESTPNM_H
#define VELLUM_TESTS_SUPPORT_TESTPNM_H

#include <string>
#include <vector>

// A netpbm picture (P4, P5, P6 or P7) as component values, interleaved, rows top to bottom.
// A P4 bitmap reads as one component with 1 for black, maxval 1.
struct SPnmImage {
    int width = 0, height = 0, components = 0, maxval = 0;
    std::vector<int> samples;
    int At(int x, int y, int c) const { return samples[(static_cast<size_t>(y) * width + x) * components + c]; }
};

// Empty (width 0) when the bytes are no such picture.
SPnmImage ReadPnm(const std::string& bytes);
// P5 for one component, P6 for three; two bytes per sample above maxval 255.
std::string WritePnm(const SPnmImage& image);

#endif

// DCT decoding of arbitrary bytes in arbitrary chunking, at full size or prepared for a
// minified drawing.
#include "FuzzFeed.h"

#include "filters/PdfCDTFilter.h"

namespace {

// The drawing a fuzzed header asks for: the first frame header's size and components, drawn at
// 1 / 2^nHalvings of its size. False without a frame header.
bool DrawingOf(const uint8_t* data, size_t size, int nHalvings, CPdfMatrix* pMatrix, int* pWidth, int* pHeight,
               int* pComponents)
{
    for (size_t i = 0; i + 9 < size; ++i) {
        if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xC2)
            continue;
        *pHeight = (data[i + 5] << 8) | data[i + 6];
        *pWidth = (data[i + 7] << 8) | data[i + 8];
        *pComponents = data[i + 9];
        const float f = (float)(1 << nHalvings);
        *pMatrix = {*pWidth / f, 0, 0, *pHeight / f, 0, 0};
        return true;
    }
    return false;
}

}  // namespace

// Header: 2 bytes, big-endian: the top two bits halve the drawn size that many times, the rest
// is the chunk size (0: one chunk).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int nHalvings = data[0] >> 6;
    size_t chunk = (size_t)(((data[0] & 0x3F) << 8) | data[1]);
    SPdfDctParams params;
    params.nMemoryBudget = 64u << 20;
    CPdfCDTFilter filter;
    filter.SetOutputLimit(32u << 20);
    if (filter.Init(params) != 0)
        return 0;
    CPdfMatrix m;
    int w = 0, h = 0, n = 0;
    if (nHalvings && DrawingOf(data + 2, size - 2, nHalvings, &m, &w, &h, &n))
        filter.PrepareImage(m, w, h, n);
    FuzzFeed(filter, data + 2, size - 2, chunk);
    return 0;
}

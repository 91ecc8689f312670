// DCT decoding of arbitrary bytes in arbitrary chunking.
#include "FuzzFeed.h"

#include "filters/PdfCDTFilter.h"

// Header: chunk size (2 bytes, big-endian; 0: one chunk).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t chunk = (size_t)((data[0] << 8) | data[1]);
    SPdfDctParams params;
    params.nMemoryBudget = 64u << 20;
    CPdfCDTFilter filter;
    filter.SetOutputLimit(32u << 20);
    if (filter.Init(params) != 0)
        return 0;
    FuzzFeed(filter, data + 2, size - 2, chunk);
    return 0;
}

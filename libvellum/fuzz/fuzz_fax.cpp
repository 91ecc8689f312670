// CCITT fax decoding of arbitrary bytes under arbitrary parameters and chunking.
#include "FuzzFeed.h"

#include "filters/PdfFaxFilter.h"

// Header: K selector, flag bits, Columns (2 bytes, big-endian), Rows, chunk size.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    SPdfFaxParams params;
    params.nK = data[0] % 3 - 1;
    params.bEndOfLine = data[1] & 1;
    params.bEncodedByteAlign = data[1] & 2;
    params.bEndOfBlock = data[1] & 4;
    params.bBlackIs1 = data[1] & 8;
    params.nColumns = (data[2] << 8) | data[3];
    if (data[1] & 0x10)
        params.nColumns *= 64;  // up to and past the widest accepted row
    params.nRows = data[4];
    size_t chunk = data[5];
    CPdfFaxFilter filter;
    if (filter.Init(params) != 0)
        return 0;
    filter.SetOutputLimit(1u << 20);
    FuzzFeed(filter, data + 6, size - 6, chunk);
    return 0;
}

// Random filter, random decode parameters, random bytes, random chunking. The first eight bytes
// choose: filter, Predictor, Colors, BitsPerComponent, Columns (two bytes), EarlyChange and the
// chunking seed; the rest is the stream data.
#include "../tests/filters/FilterHarness.h"
#include "core/PdfErrors.h"
#include "filters/PdfASCII85Filter.h"
#include "filters/PdfASCIIHexFilter.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfIdentityFilter.h"
#include "filters/PdfLZWFilter.h"
#include "filters/PdfRunLengthFilter.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Each input builds one filter from its header bytes, then pushes the data through it in pieces
// and drains the output after each piece. The loop ends at the first status other than PDF_OK or
// after the piece flagged last, and the filter is then released. Both tables mix values PDF
// defines with ones it does not, so Init meets bad parameters too.
const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 0, -1, 3, 16};
const int kBits[] = {1, 2, 4, 8, 16, 3, 0, 32};

PdfPredictorParams ReadParams(const uint8_t* h)
{
    PdfPredictorParams p;
    p.Predictor = kPredictors[h[1] % (sizeof(kPredictors) / sizeof(kPredictors[0]))];
    p.Colors = (h[2] & 0x80) ? (h[2] << 20) : h[2] % 6;
    p.BitsPerComponent = kBits[h[3] % (sizeof(kBits) / sizeof(kBits[0]))];
    // Shifting as unsigned keeps the top bit out of signed arithmetic: bytes 0x80, 0x00 give
    // INT_MIN. The other branch runs from -2 to 32765.
    p.Columns = (h[4] & 0x80) ? static_cast<int>(uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16) : (h[4] << 8 | h[5]) - 2;
    p.EarlyChange = h[6] & 1;
    return p;
}

template <class TFilter>
CPdfFilter* Initialised(const PdfPredictorParams& params)
{
    TFilter* f = new TFilter;
    if (f->Init(&params) == PDF_OK)
        return f;
    f->Release();
    return nullptr;
}

CPdfFilter* MakeFilter(const uint8_t* h)
{
    PdfPredictorParams params = ReadParams(h);
    switch (h[0] % 6) {
    case 0:
        return Initialised<CPdfFlateFilter>(params);
    case 1:
        return Initialised<CPdfLZWFilter>(params);
    case 2:
        return new CPdfRunLengthFilter;
    case 3:
        return new CPdfASCII85Filter;
    case 4:
        return new CPdfASCIIHexFilter;
    default:
        return new CPdfIdentityFilter;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    CPdfFilter* filter = MakeFilter(data);
    if (!filter)
        return 0;
    filter->SetOutputLimit(8u << 20);
    uint32_t seed = data[7] * 2654435761u + 1;
    const uint8_t* input = data + 8;
    size_t left = size - 8;
    // Every handed-out byte is copied, so that a piece reaching outside the buffer shows.
    Bytes output;
    int status = PDF_OK;
    while (status == PDF_OK) {
        seed = seed * 1103515245u + 12345u;
        size_t n = data[7] == 0 ? left : (seed >> 16) % 300;
        if (n > left)
            n = left;
        // The flag also waits for bit 20 of the seed, so empty pieces can follow the data. With
        // data[7] zero the seed starts at 1: the first call passes everything unflagged, the
        // second passes nothing and flags the end.
        bool last = n == left && (seed & 0x100000) != 0;
        status = filter->PutData(input, n, last);
        int drained = Drain(filter, &output);
        output.clear();
        // A failure from PutData outranks the result of draining.
        if (status == PDF_OK)
            status = drained;
        input += n;
        left -= n;
        if (last)
            break;
    }
    filter->Release();
    return 0;
}

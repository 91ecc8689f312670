#ifndef VELLUM_TESTS_FILTERS_FILTERHARNESS_H
#define VELLUM_TESTS_FILTERS_FILTERHARNESS_H

#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"

#include <stdio.h>
#include <zlib.h>

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// zlib's own deflate, so the encoded side is never our code.
inline Bytes Deflate(const Bytes& data)
{
    uLongf size = compressBound(data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 9) != Z_OK)
        out.clear();
    else
        out.resize(size);
    return out;
}

inline Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

struct FilterResult {
    int status = 0;
    Bytes output;
};

// Hands out every piece the filter has ready.
inline int Drain(CPdfFilter* filter, Bytes* output)
{
    for (;;) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        int status = filter->GetOutput(&data, &length);
        if (status != PDF_OK || length == 0)
            return status;
        output->insert(output->end(), data, data + length);
    }
}

// Drives `filter` the way a stream's chain does: chunks of `chunk` bytes, each drained, then an
// empty last call; chunk 0 pushes everything in one last call. Stops at the first failure, but
// collects what the filter still holds then, as a failing filter keeps its undelivered output.
inline FilterResult RunFilter(CPdfFilter* filter, const Bytes& input, size_t chunk)
{
    FilterResult result;
    size_t pos = 0;
    do {
        size_t n = chunk == 0 || input.size() - pos < chunk ? input.size() - pos : chunk;
        bool last = pos + n == input.size() && (chunk == 0 || n == 0);
        result.status = filter->PutData(input.data() + pos, n, last);
        int drained = Drain(filter, &result.output);
        if (result.status == PDF_OK)
            result.status = drained;
        if (result.status != PDF_OK || last)
            return result;
        pos += n;
    } while (true);
}

// The committed vectors lie next to this file.
inline std::string VectorPath(const std::string& name)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/" + name;
}

inline Bytes ReadFile(const std::string& path)
{
    Bytes data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

#endif

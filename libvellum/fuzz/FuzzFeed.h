#ifndef VELLUM_FUZZ_FUZZFEED_H
#define VELLUM_FUZZ_FUZZFEED_H

#include "filters/PdfFilter.h"

#include <android_host/log_capture.h>

#include <stddef.h>
#include <stdint.h>

// Trace lines of failing inputs would only slow the run down.
inline void FuzzSilenceLog()
{
    android_log_set_sink([](void*, int, const char*, const char*) {}, nullptr);
}

// Feeds data to a filter in chunks of `chunk` bytes (0: one chunk) the way a stream's chain
// does, touching every byte handed out, until the data ends or the filter fails.
inline void FuzzFeed(CPdfFilter& filter, const uint8_t* data, size_t size, size_t chunk)
{
    if (chunk == 0 || chunk > size)
        chunk = size ? size : 1;
    size_t pos = 0;
    volatile unsigned char sink = 0;
    do {
        size_t n = size - pos < chunk ? size - pos : chunk;
        bool last = pos + n == size;
        if (filter.PutData(n ? data + pos : data, n, last) != 0)
            return;
        pos += n;
        for (;;) {
            const unsigned char* out = nullptr;
            size_t length = 0;
            if (filter.GetOutput(&out, &length) != 0)
                return;
            if (length == 0)
                break;
            sink = sink ^ out[0] ^ out[length - 1];
        }
    } while (pos < size);
}

#endif

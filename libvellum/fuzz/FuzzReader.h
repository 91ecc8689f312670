#ifndef VELLUM_FUZZ_FUZZREADER_H
#define VELLUM_FUZZ_FUZZREADER_H

#include "core/PdfGeometry.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// How a fuzzer's numbers are drawn: steps of fStep around zero near its page or bitmap, and
// sixteen values that trouble arithmetic there.
struct SFuzzNumbers {
    float fStep;
    float special[16];
};

// Near a small bitmap.
const SFuzzNumbers kFuzzBitmapNumbers = {
    0.625f, {0, 1, -1, 0.5f, 64, 1e30f, -1e30f, NAN, INFINITY, -INFINITY, 3.4e38f, 1e-30f, 4194304.5f, -8388608.0f,
             31.99f, 0.125f}};

// The input read a byte at a time, zeros once it is used up, and as operands.
struct CFuzzReader {
    const uint8_t* p;
    size_t n;
    const SFuzzNumbers* pNumbers = &kFuzzBitmapNumbers;

    bool Empty() const { return n == 0; }
    uint8_t Byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    // Three bytes, big-endian.
    unsigned Word()
    {
        unsigned v = Byte();
        v = v << 8 | Byte();
        return v << 8 | Byte();
    }
    // Mostly values on the fuzzer's scale, sometimes the troublesome ones, sometimes raw bits.
    float Float()
    {
        uint8_t selector = Byte();
        if (selector < 160)
            return (selector - 32) * pNumbers->fStep;
        if (selector < 224)
            return pNumbers->special[selector & 15];
        float v;
        uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
        memcpy(&v, raw, sizeof v);
        return v;
    }
    // Mostly a byte, sometimes a limit of the integer types or of colour bytes.
    int Int()
    {
        static const int kSpecial[] = {-1, 0, 128, 255, 256, 300, INT32_MIN, INT32_MAX};
        uint8_t selector = Byte();
        return selector < 200 ? selector : kSpecial[selector & 7];
    }
    // Upright, flipped and quarter-turned placements are common; anything else is six floats.
    CPdfMatrix Matrix()
    {
        switch (Byte() % 4) {
        case 0:
            return CPdfMatrix{1, 0, 0, 1, Float(), Float()};
        case 1:
            return CPdfMatrix{1, 0, 0, -1, Float(), Float()};
        case 2:
            return CPdfMatrix{0, 1, -1, 0, Float(), Float()};
        default: {
            CPdfMatrix m;
            m.a = Float(), m.b = Float(), m.c = Float(), m.d = Float(), m.e = Float(), m.f = Float();
            return m;
        }
        }
    }
};

#endif

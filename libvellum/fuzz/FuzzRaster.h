#ifndef VELLUM_FUZZ_FUZZRASTER_H
#define VELLUM_FUZZ_FUZZRASTER_H

#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include "FuzzReader.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

// What the raster fuzzers share: bytes read as operands, and the check that every painter
// leaves the coverage row clear.

// Path and CTM operations 0 moveto, 1 lineto, 2 curveto, 3 closepath, 4 cm; false for others.
inline bool FuzzPathOperation(CFuzzReader& in, CPdfRasterDevice& device, int nOperation)
{
    switch (nOperation) {
    case 0: {
        float x = in.Float();
        device.MoveTo(x, in.Float());
        return true;
    }
    case 1: {
        float x = in.Float();
        device.LineTo(x, in.Float());
        return true;
    }
    case 2: {
        float v[6];
        for (float& f : v)
            f = in.Float();
        device.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        return true;
    }
    case 3:
        device.ClosePath();
        return true;
    case 4: {
        CPdfMatrix m;
        m.a = in.Float(), m.b = in.Float(), m.c = in.Float(), m.d = in.Float(), m.e = in.Float(), m.f = in.Float();
        device.m_pState->Concat(m);
        return true;
    }
    default:
        return false;
    }
}

// The page of the image fuzzers: side x side white pixels, or a bitmap without pixels when the
// reader's first byte is even.
struct CFuzzPage {
    std::vector<uint32_t> pixels;
    CPdfBitmap bitmap;

    CFuzzPage(CFuzzReader& in, int nSide) : pixels(static_cast<size_t>(nSide) * static_cast<size_t>(nSide), 0xFFFFFFFFu)
    {
        const int side = in.Byte() & 1 ? nSide : 0;
        bitmap = CPdfBitmap{pixels.data(), side, side};
    }
};

inline void CheckCoverageClear(const CPdfRasterDevice& device)
{
    if (!device.m_pCoverage)
        return;
    const size_t width = static_cast<size_t>(device.m_pBitmap->width);
    for (size_t i = 0; i < 2 * width + 2 + 2 * CPdfRasterDevice::CoverageBlockWords(width); ++i)
        if (device.m_pCoverage[i] != 0)
            abort();
}

#endif

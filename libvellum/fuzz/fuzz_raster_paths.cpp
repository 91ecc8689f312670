// Bytes become drawing-device operations (paths with NaN, infinite and huge coordinates, cm,
// q/Q, content brackets, fills, alphas), replayed on a 64x64 bitmap, a 0x0 one and no bitmap
// at all. No crash, no unbounded work, and after every paint the coverage row is all zero.
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

struct SReader {
    const uint8_t* p;
    size_t n;

    bool Empty() const { return n == 0; }
    uint8_t Byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    // Mostly values near the bitmap, sometimes the troublesome ones, sometimes raw bits.
    float Float()
    {
        static const float kSpecial[] = {0, 1, -1, 0.5f, 64, 1e30f, -1e30f, NAN, INFINITY, -INFINITY,
                                         3.4e38f, 1e-30f, 4194304.5f, -8388608.0f, 31.99f, 0.125f};
        uint8_t selector = Byte();
        if (selector < 160)
            return (selector - 32) * 0.625f;
        if (selector < 224)
            return kSpecial[selector & 15];
        float v;
        uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
        memcpy(&v, raw, sizeof v);
        return v;
    }
};

void CheckCoverageClear(const CPdfRasterDevice& device)
{
    if (!device.m_pCoverage)
        return;
    for (int i = 0; i < 2 * device.m_pBitmap->width + 1; ++i)
        if (device.m_pCoverage[i] != 0)
            abort();
}

void Run(CPdfBitmap* pBitmap, const uint8_t* data, size_t size)
{
    CPdfRasterDevice device(pBitmap, nullptr);
    SReader in = {data, size};
    CPdfMatrix page = {in.Float(), 0, 0, in.Float(), in.Float(), in.Float()};
    if (device.Begin(page) != 0)
        return;
    int nOps = 0;
    while (!in.Empty() && ++nOps < 400) {
        switch (in.Byte() % 17) {
        case 0: {
            float x = in.Float();
            device.MoveTo(x, in.Float());
            break;
        }
        case 1: {
            float x = in.Float();
            device.LineTo(x, in.Float());
            break;
        }
        case 2: {
            float v[6];
            for (float& f : v)
                f = in.Float();
            device.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
        case 3:
            device.ClosePath();
            break;
        case 4:
            device.NewPath();
            break;
        case 5: {
            CPdfMatrix m;
            m.a = in.Float(), m.b = in.Float(), m.c = in.Float(), m.d = in.Float(), m.e = in.Float(), m.f = in.Float();
            device.m_pState->Concat(m);
            break;
        }
        case 6:
            device.SaveState();
            break;
        case 7:
            device.RestoreState();
            break;
        case 8:
            device.BeginContent();
            break;
        case 9:
            device.EndContent();
            break;
        case 10: {
            static const char* const kSpaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed"};
            CPdfGraphicsState* s = device.m_pState;
            s->SetFillColorSpaceByName(kSpaces[in.Byte() & 3]);
            for (int c = 0; c < s->GetFillColorSpace()->GetComponentCount(); ++c)
                s->GetFillColorSpace()->SetComponent(c, in.Float());
            break;
        }
        case 11: {
            device.Fill(in.Byte() % 3);
            CheckCoverageClear(device);
            break;
        }
        case 12:
            device.m_pState->m_nFillAlpha = in.Byte();
            break;
        case 13:
            device.Clip(in.Byte() % 3);
            break;
        case 14: {
            static const char* const kModes[] = {"Normal", "Multiply", "SoftLight", "ColorDodge", "Hue", "Luminosity",
                                                 "Difference", "bogus"};
            device.m_pState->SetBlendMode(kModes[in.Byte() & 7]);
            break;
        }
        case 15: {
            // A clipping text object of one glyph of up to 16 x 16 bytes anywhere.
            unsigned char glyph[256];
            for (unsigned char& g : glyph)
                g = in.Byte();
            const int w = in.Byte() % 17, h = in.Byte() % 17;
            const int x = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const int y = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const bool bUp = in.Byte() & 1;
            device.BeginText();
            device.SetTextClip();
            if (w && h)
                device.AddTextClipGlyph(x, y, bUp ? glyph + 16 * (h - 1) : glyph, bUp ? -16 : 16, w, h);
            device.EndText();
            break;
        }
        default: {
            uint8_t what = in.Byte();
            if (what & 1)
                device.m_pState->EnsureClipMask();
            if (what & 2)
                device.m_nBandRows = 1 + (what >> 2);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> pixels(64 * 64, 0xFF808080u);
    CPdfBitmap square = {pixels.data(), 64, 64};
    uint32_t none = 0;
    CPdfBitmap empty = {&none, 0, 0};
    Run(&square, data, size);
    Run(&empty, data, size);
    Run(nullptr, data, size);
    return 0;
}

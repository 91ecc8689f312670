// Bytes become drawing-device operations (paths with NaN, infinite and huge coordinates, cm,
// q/Q, content brackets, fills, alphas), replayed on a 64x64 bitmap, a 0x0 one and no bitmap
// at all. No crash, no unbounded work, and after every paint the coverage row is all zero.
#include "FuzzRaster.h"

#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace {

// Starts a new device and a new reader on each call, so every target is driven from the same first
// byte.
void Run(CPdfBitmap* pBitmap, const uint8_t* data, size_t size)
{
    CPdfRasterDevice device(pBitmap, nullptr);
    CFuzzReader in = {data, size};
    // Braces evaluate from left to right, so the reads have a fixed order. The page only scales
    // and shifts; its two skew terms are zero.
    CPdfMatrix page = {in.Float(), 0, 0, in.Float(), in.Float(), in.Float()};
    if (device.Begin(page) != 0)
        return;
    int nOps = 0;
    while (!in.Empty() && ++nOps < 400) {
        const int op = in.Byte() % 17;
        // Number 4 is kept for NewPath below, so the shared helper's own operation 4 is reached
        // through 5.
        if (op != 4 && FuzzPathOperation(in, device, op == 5 ? 4 : op))
            continue;
        switch (op) {
        case 4:
            device.NewPath();
            break;
        // Saves and restores come in any order and number, so a restore may have no save before
        // it.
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
            // The count comes from the space now in force, so the loop fits it whatever the call
            // above made of the name.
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
            // A signed byte, taken as it is or times 2^24. The extremes, -2147483648 and
            // 2130706432, still fit an int.
            const int x = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const int y = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const bool bUp = in.Byte() & 1;
            device.BeginText();
            device.SetTextClip();
            // Rows going up start at the last one with a negative stride: for h = 3 they begin at
            // bytes 32, 16 and 0. A glyph without pixels is left out, but its text object still
            // begins and ends.
            if (w && h)
                device.AddTextClipGlyph(x, y, bUp ? glyph + 16 * (h - 1) : glyph, bUp ? -16 : 16, w, h);
            device.EndText();
            break;
        }
        default: {
            uint8_t what = in.Byte();
            if (what & 1)
                device.m_pState->EnsureClipMask();
            // The upper six bits give 1 to 64 rows: 2 gives 1 and 255 gives 64, the height of the
            // square bitmap.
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
    // Gives the 0x0 bitmap a pixel pointer that is not null, which makes it a different case from
    // having no bitmap.
    uint32_t none = 0;
    CPdfBitmap empty = {&none, 0, 0};
    Run(&square, data, size);
    Run(&empty, data, size);
    Run(nullptr, data, size);
    return 0;
}

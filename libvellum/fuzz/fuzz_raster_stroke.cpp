// Bytes become pens (widths, caps, joins, miter limits, dash arrays with zero, negative, tiny and
// huge values and phases), CTMs, paths, W/W* clips, text-clip glyphs, strokes, inversions, opaque
// polygons, pixel blocks, glyphs and blend modes, replayed on a 64x64 bitmap, a 0x0 one and no
// bitmap at all. No crash, no walk that never ends, and after every paint the coverage row is
// all zero.
#include "FuzzRaster.h"

#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterDevice.h"

#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace {

// Dash values: the lengths of real patterns and the troublesome ones.
float DashValue(CFuzzReader& in)
{
    static const float kValues[] = {0, 1, 2, 3, 0.5f, 1e-6f, 1e-30f, 1e30f, -1, NAN, INFINITY, 1e6f, 4, 0.01f, 7, 100};
    const uint8_t b = in.Byte();
    return b < 128 ? kValues[b & 15] : in.Float();
}

void SetDash(CFuzzReader& in, CPdfGraphicsState* s)
{
    float values[8];
    const int n = in.Byte() % 9;
    for (int i = 0; i < n; ++i)
        values[i] = DashValue(in);
    s->SetDash(values, n, DashValue(in));
}

void Run(CPdfBitmap* pBitmap, const uint8_t* data, size_t size)
{
    CPdfRasterDevice device(pBitmap, nullptr);
    CFuzzReader in = {data, size};
    CPdfMatrix page = {in.Float(), in.Float() * 0.1f, in.Float() * 0.1f, in.Float(), in.Float(), in.Float()};
    if (device.Begin(page) != 0)
        return;
    unsigned char glyph[256];
    uint32_t block[64];
    int nOps = 0;
    while (!in.Empty() && ++nOps < 200) {
        CPdfGraphicsState* s = device.m_pState;
        const int op = in.Byte() % 20;
        if (FuzzPathOperation(in, device, op))
            continue;
        switch (op) {
        case 5:
            s->SetLineWidth(in.Byte() & 1 ? 0 : in.Float());
            break;
        case 6:
            s->m_nLineCap = in.Byte() % 4;
            s->m_nLineJoin = in.Byte() % 4;
            break;
        case 7:
            s->SetMiterLimit(in.Byte() & 1 ? 1e30f : in.Float());
            break;
        case 8:
            SetDash(in, s);
            break;
        case 9:
            // Painting ends the path, as the content operators do; some inputs paint it twice.
            device.Stroke();
            CheckCoverageClear(device);
            if (in.Byte() & 1)
                device.NewPath();
            break;
        case 10:
            device.Fill(in.Byte() % 3);
            CheckCoverageClear(device);
            if (in.Byte() & 1)
                device.NewPath();
            break;
        case 11:
            // W or W* (or both) before the painting or n that applies them.
            device.m_nPendingClip = in.Byte() % 4;
            if (in.Byte() & 1)
                device.Stroke();
            device.ApplyPendingClip();
            device.NewPath();
            CheckCoverageClear(device);
            break;
        case 12: {
            const uint8_t what = in.Byte();
            if (what & 1)
                device.InvertStroke(0xFF123456u);
            else
                device.InvertFill(what >> 1 & 3, 0);
            CheckCoverageClear(device);
            device.NewPath();
            break;
        }
        case 13: {
            float points[16];
            const int n = in.Byte() % 9;
            for (int i = 0; i < 2 * n; ++i)
                points[i] = in.Float();
            device.FillPolygonOpaque(points, n, 0x00ABCDEFu);
            CheckCoverageClear(device);
            break;
        }
        case 14:
        case 15: {
            // Glyphs and pixel blocks of up to 8 x 8 anywhere, rows up or down.
            for (unsigned char& g : glyph)
                g = in.Byte();
            for (uint32_t& p : block)
                p = static_cast<uint32_t>(in.Byte()) * 0x01010101u;
            const int w = in.Byte() % 9, h = in.Byte() % 9;
            const int x = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const int y = static_cast<int8_t>(in.Byte()) * (in.Byte() & 1 ? 16777216 : 1);
            const bool bUp = in.Byte() & 1;
            const ptrdiff_t stride = bUp ? -8 : 8;
            const size_t first = bUp && h ? 8 * static_cast<size_t>(h - 1) : 0;
            const uint8_t what = in.Byte() % 4;
            if (what == 0)
                device.FillGlyph(x, y, glyph + first, stride, w, h);
            else if (what == 1)
                device.StrokeGlyph(x, y, glyph + first, stride, w, h);
            else if (what == 2)
                device.DrawPixelBlock(x, y, block + first, stride, w, h, in.Byte() & 1);
            else if (w && h) {
                device.BeginText();
                device.SetTextClip();
                device.AddTextClipGlyph(x, y, glyph + first, stride, w, h);
                device.EndText();
            }
            break;
        }
        case 16: {
            static const char* const kModes[] = {"Normal", "Multiply", "Screen", "Overlay", "Saturation", "Color",
                                                 "Exclusion", "nonsense"};
            s->SetBlendMode(kModes[in.Byte() & 7]);
            s->m_nStrokeAlpha = in.Byte();
            break;
        }
        case 17:
            device.SaveState();
            break;
        case 18:
            device.RestoreState();
            break;
        default:
            device.NewPath();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> pixels(64 * 64, 0x80808080u);
    CPdfBitmap square = {pixels.data(), 64, 64};
    uint32_t none = 0;
    CPdfBitmap empty = {&none, 0, 0};
    Run(&square, data, size);
    Run(&empty, data, size);
    Run(nullptr, data, size);
    return 0;
}

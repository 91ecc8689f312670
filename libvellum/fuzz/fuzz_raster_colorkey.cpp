// Colour-keyed images on a small page: image records from bytes with /Mask ranges (negative,
// reversed, wider than the depth, none at all for no components), pixel sources that answer
// 0 for keyed samples, any matrix (rotated, skewed, magnified, reduced), clip masks and clip
// boxes cutting through pixels, translucent and blended compositing.
#include "FuzzImage.h"
#include "FuzzRaster.h"

#include "raster/PdfImageSampler.h"

#include <memory>
#include <vector>

namespace {

const int kSize = 32;

int32_t KeyBound(CFuzzReader& in)
{
    static const int32_t kSpecial[] = {0, 1, -1, 255, 256, 65535, 65536, INT32_MIN, INT32_MAX, 15, 3, 7};
    const uint8_t selector = in.Byte();
    if (selector < 128)
        return selector;
    if (selector < 224)
        return kSpecial[selector % 12];
    return static_cast<int32_t>(static_cast<uint32_t>(in.Byte()) << 24 | static_cast<uint32_t>(in.Byte()) << 16 |
                                static_cast<uint32_t>(in.Byte()) << 8 | in.Byte());
}

void DrawKeyedImage(CFuzzReader& in, CPdfRasterDevice& device)
{
    std::unique_ptr<STestImage> image = MakeFuzzImage(in);
    // Two bounds per component, as the record holds them (none for no components).
    std::vector<int32_t> keys(2 * static_cast<size_t>(image->m_nComponents > 0 ? image->m_nComponents : 0) + 2);
    for (size_t i = 0; i + 2 < keys.size(); ++i)
        keys[i] = KeyBound(in);
    image->m_pColorKeyRanges = reinterpret_cast<int32_t(*)[2]>(keys.data());
    STestPixelSource source;
    if (in.Byte() % 4 == 0) {
        source.width = 1 + in.Byte() % 16;
        source.height = 1 + in.Byte() % 16;
        for (int i = 0; i < source.width * source.height; ++i)
            source.pixels.push_back(in.Byte() & 1 ? 0 : 0xFF000000u | in.Byte() * 0x10203u);
        image->m_pJPXFilter = &source;
    }
    const CPdfMatrix m = in.Matrix();
    if (device.SaveState() != 0)
        return;
    CPdfGraphicsState* s = device.m_pState;
    s->Concat(m);
    const uint8_t how = in.Byte();
    size_t c0, r0, c1, r1;
    // The mask holds the clip box only.
    if (how & 1 && s->GetMaskBox(&c0, &r0, &c1, &r1) && s->EnsureClipMask() == 0)
        for (size_t r = r0; r < r1; ++r)
            for (size_t c = c0; c < c1; ++c)
                s->m_pClipMask[r * static_cast<size_t>(device.m_pBitmap->width) + c] = in.Byte() & 1 ? 0 : in.Byte();
    if (how & 2) {
        // Narrowed only: the clip box stays inside the bitmap.
        const int dx = in.Byte(), dy = in.Byte() % 64;
        s->m_nClipX0 = s->m_nClipX0 + dx < s->m_nClipX1 ? s->m_nClipX0 + dx : s->m_nClipX1;
        s->m_nClipY0 = s->m_nClipY0 + dy < s->m_nClipY1 ? s->m_nClipY0 + dy : s->m_nClipY1;
    }
    if (how & 4)
        s->m_nFillAlpha = in.Byte();
    if (how & 8)
        s->SetBlendMode(how & 16 ? "Multiply" : "Hue");
    device.DrawImage(image.get());
    device.RestoreState();
    CheckCoverageClear(device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzReader in{data, size};
    CFuzzPage canvas(in, kSize);
    CPdfRasterDevice page(&canvas.bitmap, nullptr);
    if (page.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}) != 0)
        return 0;
    for (int nOps = 0; !in.Empty() && nOps < 32; ++nOps) {
        const int op = in.Byte() % 6;
        if (!FuzzPathOperation(in, page, op))
            DrawKeyedImage(in, page);
    }
    return 0;
}

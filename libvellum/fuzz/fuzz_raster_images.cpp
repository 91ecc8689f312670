// Images, transparency groups and text showing on a small page: image records from bytes
// (sizes, depths, components, decode pairs and data of any length) under any matrix, as
// colour images, stencils and soft masks; group chains with random places, backdrops, knockout
// and shape buffers; strings through the test font with random codes, spacing, scaling and
// writing mode.
#include "FuzzImage.h"
#include "FuzzRaster.h"
#include "TestFont.h"

#include "raster/PdfRasterImage.h"

#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <memory>
#include <vector>

namespace {

const int kSize = 32;
// Groups open at once, not counting the page. With sides of at most kSize this also bounds the
// memory held.
const int kMaxDepth = 4;

// The device points into the bitmap and the buffers here, so a level is held by unique_ptr and
// keeps its address when the chain grows. Members are destroyed in reverse order, so the device
// goes before the memory it draws on.
struct SGroupLevel {
    std::vector<uint32_t> pixels;
    std::vector<unsigned char> shape;
    CPdfBitmap bitmap{};
    std::unique_ptr<CPdfRasterDevice> device;
    int x = 0, y = 0;
};

// Gives -16 to 239, so places left of, above, inside and far beyond a page of 32 pixels.
int Coordinate(CFuzzReader& in)
{
    return static_cast<int>(in.Byte()) - 16;
}

// A group on top of the chain: its size, place, backdrop and flags from the bytes.
void BeginGroup(CFuzzReader& in, std::vector<std::unique_ptr<SGroupLevel>>& chain, CPdfRasterDevice& page)
{
    CPdfRasterDevice& parent = chain.empty() ? page : *chain.back()->device;
    std::unique_ptr<SGroupLevel> g(new SGroupLevel);
    // Sides run from 0 to 32; a zero side makes a group without pixels.
    const int w = in.Byte() % (kSize + 1), h = in.Byte() % (kSize + 1);
    g->x = Coordinate(in);
    g->y = Coordinate(in);
    const uint8_t flags = in.Byte();
    // The buffer starts as zeros or with colour bits under a zero top byte, so that old contents
    // are tried as well.
    g->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), flags & 8 ? 0x00FF8040u : 0);
    g->bitmap = CPdfBitmap{g->pixels.data(), w, h};
    // A group without pixels leaves this empty even when asked for, and then null is passed below,
    // as without the flag.
    if (flags & 2)
        g->shape.assign(g->pixels.size(), 0);
    g->device.reset(new CPdfRasterDevice(&g->bitmap, nullptr));
    CPdfRasterDevice* pBackdrop = nullptr;
    // The backdrop is the parent or, with bit 16, the parent's own backdrop if it has one. Groups
    // are closed from the top, so the parent outlives the new group.
    if (flags & 4)
        pBackdrop = (flags & 16) && parent.m_pBackdropDevice ? parent.m_pBackdropDevice : &parent;
    const uint32_t color = flags & 32 ? 0xFF000000u | in.Byte() * 0x10101u : 0;
    // On failure the new level is freed here and never joins the chain, so each level in the chain
    // has begun successfully.
    if (g->device->BeginGroup(parent.m_pState, g->x, g->y, color, pBackdrop, Coordinate(in), Coordinate(in),
                              flags & 1, g->shape.empty() ? nullptr : g->shape.data()) != 0)
        return;
    if (flags & 64)
        g->device->m_pState->SetBlendMode("Normal");
    chain.push_back(std::move(g));
}

void EndGroup(CFuzzReader& in, std::vector<std::unique_ptr<SGroupLevel>>& chain, CPdfRasterDevice& page)
{
    if (chain.empty())
        return;
    // Taken off the chain first, so that the new top is the parent. The local keeps the group
    // alive until it has been composited.
    std::unique_ptr<SGroupLevel> g = std::move(chain.back());
    chain.pop_back();
    CPdfRasterDevice& parent = chain.empty() ? page : *chain.back()->device;
    // Half the groups land at another place than the one they were begun with.
    const bool bElsewhere = in.Byte() & 1;
    parent.CompositeGroup(bElsewhere ? Coordinate(in) : g->x, bElsewhere ? Coordinate(in) : g->y, g->device.get());
    CheckCoverageClear(parent);
}

void ShowText(CFuzzReader& in, CPdfRasterDevice& device)
{
    // Not deleted here: AdoptFont below takes the font over.
    CTestFont* pFont = new CTestFont;
    const uint8_t flags = in.Byte();
    pFont->vertical = flags & 1;
    if (flags & 2)
        pFont->leadBytes = {in.Byte(), in.Byte()};
    pFont->boxWidth = in.Byte() % 12;
    pFont->boxHeight = in.Byte() % 12;
    pFont->defaultAdvance = in.Float();
    pFont->ascent = in.Float();
    pFont->descent = in.Float();
    pFont->missing = {in.Byte()};
    pFont->glyphStatus = flags & 4 ? -1000 : -998;
    // One random code maps to three characters: a byte value, one beyond U+FFFF and one past the
    // end of Unicode.
    pFont->unicode[in.Byte()] = {in.Byte(), 0x1F600u, 0x110000u};
    // The state is not saved around the text, so these settings stay behind; the next call sets
    // all of them again.
    CPdfGraphicsState* s = device.m_pState;
    s->AdoptFont(pFont);
    s->m_fFontSize = in.Float();
    s->m_fCharSpacing = in.Float();
    s->m_fWordSpacing = in.Float();
    s->m_fHorizontalScaling = in.Float();
    s->m_fRise = in.Float();
    unsigned char bytes[24];
    // 0 to 23 codes, the empty string included.
    const unsigned n = in.Byte() % sizeof bytes;
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = in.Byte();
    device.ShowText(nullptr, bytes, n);
    CheckCoverageClear(device);
}

void DrawImage(CFuzzReader& in, CPdfRasterDevice& device)
{
    std::unique_ptr<STestImage> image = MakeFuzzImage(in);
    CPdfMatrix m;
    // The comma operator fixes the order of the six reads, which separate call arguments would
    // not.
    m.a = in.Float(), m.b = in.Float(), m.c = in.Float(), m.d = in.Float(), m.e = in.Float(), m.f = in.Float();
    const uint8_t how = in.Byte();
    // Leaving before Concat keeps this matrix out of later operations when there is no saved state
    // to return to.
    if (device.SaveState() != 0)
        return;
    device.m_pState->Concat(m);
    if (how & 1) {
        // The mask image is freed at the end of this block, before the image is drawn, so the
        // device must not need it any longer by then.
        std::unique_ptr<STestImage> mask = MakeFuzzImage(in);
        device.DrawSoftMaskImage(mask.get());
        CheckCoverageClear(device);
    }
    device.DrawImage(image.get());
    CheckCoverageClear(device);
    device.RestoreState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzReader in{data, size};
    CFuzzPage canvas(in, kSize);
    CPdfText text;
    CPdfTextBuilder builder(&text);
    CPdfRasterDevice page(&canvas.bitmap, &builder);
    if (page.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}) != 0)
        return 0;
    std::vector<std::unique_ptr<SGroupLevel>> chain;
    for (int nOps = 0; !in.Empty() && nOps < 64; ++nOps) {
        // Looked up again for each operation, since beginning or ending a group changes the top of
        // the chain.
        CPdfRasterDevice& device = chain.empty() ? page : *chain.back()->device;
        const int op = in.Byte() % 11;
        if (FuzzPathOperation(in, device, op))
            continue;
        switch (op) {
        case 5:
            device.AddUnitSquare();
            device.m_pState->m_nFillAlpha = in.Byte();
            device.Fill(in.Byte() & 1);
            CheckCoverageClear(device);
            device.NewPath();
            break;
        case 6:
            // At full depth the operation does nothing and takes no further bytes.
            if (chain.size() < kMaxDepth)
                BeginGroup(in, chain, page);
            break;
        case 7:
            EndGroup(in, chain, page);
            break;
        case 8:
            ShowText(in, device);
            break;
        case 9:
            DrawImage(in, device);
            break;
        default: {
            static const char* const kModes[] = {"Normal", "Multiply", "Darken", "HardLight", "Hue", "Luminosity"};
            device.m_pState->SetBlendMode(kModes[in.Byte() % 6]);
            device.m_pState->m_bAlphaIsShape = in.Byte() & 1;
            break;
        }
        }
    }
    // Composites the groups still open, innermost first. Each call removes one level, so the loop
    // ends.
    while (!chain.empty())
        EndGroup(in, chain, page);
    builder.FlushRun();
    return 0;
}

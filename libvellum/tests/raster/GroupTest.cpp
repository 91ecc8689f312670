#include "RasterScript.h"
#include "RasterTestUtil.h"
#include "TestCorpus.h"
#include "TestPeerRender.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A group drawn the way content draws one: its bitmap covers the parent's clip box; an
// isolated group starts empty, a non-isolated one over a non-knockout parent starts as the
// parent's pixels at alpha 0 with the parent as backdrop; a shape buffer inside knockout or
// shape-keeping parents; Normal blending and full alphas inside.
struct SGroup {
    int x = 0, y = 0;
    std::vector<uint32_t> pixels;
    std::vector<unsigned char> shape;
    CPdfBitmap bitmap{};
    std::unique_ptr<CPdfRasterDevice> device;

    int Begin(CPdfRasterDevice& parent, bool bIsolated, bool bKnockout, uint32_t nBackdropColor = 0)
    {
        int x1 = 0, y1 = 0;
        parent.GetClipBox(&x, &y, &x1, &y1);
        const int w = x1 - x, h = y1 - y;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), nBackdropColor & 0xFFFFFFu);
        bitmap = CPdfBitmap{pixels.data(), w, h};
        device.reset(new CPdfRasterDevice(&bitmap, nullptr));
        if (parent.m_bKnockout || parent.m_pShape)
            shape.assign(pixels.size(), 0);
        CPdfRasterDevice* pBackdrop = nullptr;
        if (!bIsolated && !parent.m_bKnockout) {
            pBackdrop = &parent;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    pixels[static_cast<size_t>(r * w + c)] =
                        parent.m_pBitmap->pixels[static_cast<size_t>((y + r) * parent.m_pBitmap->width + x + c)] &
                        0xFFFFFFu;
        }
        int status = device->BeginGroup(parent.m_pState, x, y, nBackdropColor, pBackdrop, x, y, bKnockout,
                                        shape.empty() ? nullptr : shape.data());
        if (status != PDF_OK)
            return status;
        CPdfGraphicsState* s = device->m_pState;
        s->SetBlendMode("Normal");
        s->m_nFillAlpha = s->m_nStrokeAlpha = 255;
        return PDF_OK;
    }
    int Run(const std::string& script) { return CRasterScript(script).Run(device.get()); }
    int End(CPdfRasterDevice& parent) { return parent.CompositeGroup(x, y, device.get()); }
};

int Channel(uint32_t p, int k)
{
    return static_cast<int>((p >> (24 - 8 * k)) & 0xFF);
}

// Every channel (alpha included) within the tolerance.
void ExpectNear(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& expected, int nTolerance)
{
    ASSERT_EQ(ours.size(), expected.size());
    int nWorst = 0;
    size_t nAt = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            const int d = abs(Channel(ours[i], k) - Channel(expected[i], k));
            if (d > nWorst) {
                nWorst = d;
                nAt = i;
            }
        }
    EXPECT_LE(nWorst, nTolerance) << "pixel " << nAt << ": " << std::hex << ours[nAt] << " against " << expected[nAt];
}

// A page half opaque colour, half transparent, with a stripe of another colour.
const char kPage[] = "0.2 0.6 0.9 rg 0 0 6 8 re f 0.9 0.3 0.1 rg 0 3 12 2 re f";

const char* const kModes[] = {"Normal",    "Multiply",  "Screen",     "Overlay",    "Darken",     "Lighten",
                              "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
                              "Hue",        "Saturation", "Color",     "Luminosity"};

}  // namespace

// An isolated group of an opaque red rectangle composited at fill alpha 128: half strength
// over the page, the page untouched where the group is empty.
TEST(GroupTest, IsolatedGroupCompositesAtTheParentsAlpha)
{
    SCanvas page(8, 4, 0xFFFFFFFFu);
    page.device.m_pState->m_nFillAlpha = 128;
    SGroup group;
    ASSERT_EQ(group.Begin(page.device, true, false), PDF_OK);
    ASSERT_EQ(group.Run("1 0 0 rg 0 0 4 4 re f"), PDF_OK);
    EXPECT_EQ(group.pixels[0], 0xFFFF0000u);
    ASSERT_EQ(group.End(page.device), PDF_OK);
    EXPECT_EQ(page.At(1, 1), 0xFFFF7F7Fu);
    EXPECT_EQ(page.At(6, 2), 0xFFFFFFFFu);
}

// One object in a non-isolated group (and, in Normal mode, in an isolated one) looks as if it
// were drawn on the page directly, in every blend mode: the backdrop the group blended with is
// removed before the group goes back, so it does not count twice.
TEST(GroupTest, SingleObjectGroupEqualsDirectDrawing)
{
    for (const char* mode : kModes) {
        for (bool isolated : {false, true}) {
            if (isolated && std::string(mode) != "Normal")
                continue;
            SCOPED_TRACE(std::string(mode) + (isolated ? " isolated" : " non-isolated"));
            const std::string object = "/G gs 0.8 0.4 0.2 rg 2 1 8 6 re f\n% gs /G << /ca 0.6 /BM /" +
                                       std::string(mode) + " >>\n";
            SCanvas direct(12, 8);
            ASSERT_EQ(CRasterScript(kPage).Run(&direct.device), PDF_OK);
            ASSERT_EQ(CRasterScript(object).Run(&direct.device), PDF_OK);
            SCanvas page(12, 8);
            ASSERT_EQ(CRasterScript(kPage).Run(&page.device), PDF_OK);
            SGroup group;
            ASSERT_EQ(group.Begin(page.device, isolated, false), PDF_OK);
            ASSERT_EQ(group.Run(object), PDF_OK);
            ASSERT_EQ(group.End(page.device), PDF_OK);
            ExpectNear(page.pixels, direct.pixels, 2);
        }
    }
}

// Two overlapping objects at alpha 127 in a knockout group: where they overlap only the later one
// shows, at its alpha; without knockout the first shows through.
TEST(GroupTest, KnockoutGroupObjectsReplaceEachOther)
{
    for (bool knockout : {true, false}) {
        SCOPED_TRACE(knockout ? "knockout" : "plain");
        SCanvas page(8, 2, 0xFFFFFFFFu);
        SGroup group;
        ASSERT_EQ(group.Begin(page.device, true, knockout), PDF_OK);
        ASSERT_EQ(group.Run("/H gs 1 0 0 rg 0 0 5 2 re f 0 0 1 rg 3 0 5 2 re f\n% gs /H << /ca 0.5 >>\n"), PDF_OK);
        ASSERT_EQ(group.End(page.device), PDF_OK);
        EXPECT_EQ(page.At(1, 0), 0xFFFF8080u);
        EXPECT_EQ(page.At(6, 0), 0xFF8080FFu);
        if (knockout)
            EXPECT_EQ(page.At(4, 1), 0xFF8080FFu);
        else
            EXPECT_EQ(page.At(4, 1), 0xFF8140BFu);
    }
}

// A group inside a knockout group keeps its shape, and the knockout parent takes the shape,
// not the alpha, as the measure of replacement; the shape buffer gets each pixel's union.
TEST(GroupTest, ShapeBufferInsideAKnockoutGroup)
{
    SCanvas page(8, 2, 0xFFFFFFFFu);
    SGroup outer;
    ASSERT_EQ(outer.Begin(page.device, true, true), PDF_OK);
    ASSERT_EQ(outer.Run("1 0 0 rg 0 0 8 2 re f"), PDF_OK);
    SGroup inner;
    ASSERT_EQ(inner.Begin(*outer.device, true, false), PDF_OK);
    ASSERT_FALSE(inner.shape.empty());
    ASSERT_EQ(inner.Run("/H gs 0 0 1 rg 2 0 4 2 re f\n% gs /H << /ca 0.5 >>\n"), PDF_OK);
    EXPECT_EQ(inner.shape[1], 0);
    EXPECT_EQ(inner.shape[3], 255);
    ASSERT_EQ(inner.End(*outer.device), PDF_OK);
    ASSERT_EQ(outer.End(page.device), PDF_OK);
    // Knocked out under the inner group's shape: its half blue over the (white) page alone.
    EXPECT_EQ(page.At(3, 0), 0xFF8080FFu);
    EXPECT_EQ(page.At(0, 1), 0xFFFF0000u);
    EXPECT_EQ(page.At(7, 1), 0xFFFF0000u);
}

// A soft mask's group over a backdrop colour blends against that opaque colour, and removing
// it again gives back the object's own colour.
TEST(GroupTest, BackdropColourIsOpaqueAndRemovedAgain)
{
    SCanvas page(4, 1, 0);
    SGroup group;
    ASSERT_EQ(group.Begin(page.device, true, false, 0xFF000000u), PDF_OK);
    EXPECT_TRUE(group.device->m_bOpaqueBackdrop);
    ASSERT_EQ(group.Run("/H gs 1 1 1 rg 0 0 4 1 re f\n% gs /H << /ca 0.5 >>\n"), PDF_OK);
    EXPECT_EQ(group.pixels[0], 0x7F7F7F7Fu);
    EXPECT_EQ(group.device->RemoveBackdrop(group.pixels[0], 0, 0), 0x7FFFFFFFu);
    EXPECT_EQ(group.device->RemoveBackdrop(0, 0, 0), 0u);
}

// The group's first state comes from the parent's, moved to the group's bitmap, without the
// parent's clip; -994 once begun; a group reaching outside a backdrop bitmap anywhere up the
// chain is refused.
TEST(GroupTest, BeginGroupInheritsAndChecksTheChain)
{
    SCanvas page(10, 10, 0xFF00FF00u);
    ASSERT_EQ(CRasterScript("1 0 0 1 2 3 cm 0 0 1 rg 2 2 4 4 re W n").Run(&page.device), PDF_OK);
    SGroup group;
    ASSERT_EQ(group.Begin(page.device, false, false), PDF_OK);
    EXPECT_EQ(group.x, 4);
    EXPECT_EQ(group.y, 5);
    EXPECT_EQ(group.bitmap.width, 4);
    const CPdfGraphicsState* s = group.device->m_pState;
    EXPECT_EQ(s->m_CTM.e, -2);
    EXPECT_EQ(s->m_CTM.f, -2);
    EXPECT_EQ(s->GetFillColorSpace(), page.device.m_pState->GetFillColorSpace());
    EXPECT_EQ(s->GetClipMask(), nullptr);
    EXPECT_EQ(s->m_nClipX1, 4 * 256);
    EXPECT_EQ(group.device->BeginGroup(page.device.m_pState, 0, 0, 0, nullptr, 0, 0, false, nullptr), PDF_ERR_BUSY);
    // The group's content lands where it would on the page.
    ASSERT_EQ(group.Run("1 0 0 rg 2 2 1 1 re f"), PDF_OK);
    ASSERT_EQ(group.End(page.device), PDF_OK);
    EXPECT_EQ(page.At(4, 5), 0xFFFF0000u);
    EXPECT_EQ(page.At(5, 5), 0xFF00FF00u);

    // A 4 x 4 group B inside a 6 x 6 group A over the 10 x 10 page. A's place on the page is set
    // by hand, as a chain built elsewhere could have it.
    struct {
        const char* what;
        int ax, ay;  // A on the page
        int bx, by;  // B in A
        int status;
    } cases[] = {
        {"inside", 4, 4, 2, 2, PDF_OK},
        {"past the first backdrop", 4, 4, 3, 2, PDF_ERR_INVALID},
        {"before the first backdrop", 4, 4, -1, 0, PDF_ERR_INVALID},
        {"past the page two levels up", 5, 4, 2, 2, PDF_ERR_INVALID},
        {"inside two levels up", 5, 4, 0, 0, PDF_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> a(6 * 6), b(4 * 4);
        CPdfBitmap bitmapA{a.data(), 6, 6}, bitmapB{b.data(), 4, 4};
        CPdfRasterDevice levelA(&bitmapA, nullptr), levelB(&bitmapB, nullptr);
        ASSERT_EQ(levelA.BeginGroup(page.device.m_pState, 0, 0, 0, nullptr, 0, 0, false, nullptr), PDF_OK);
        levelA.m_pBackdropDevice = &page.device;
        levelA.m_nBackdropX = c.ax;
        levelA.m_nBackdropY = c.ay;
        EXPECT_EQ(levelB.BeginGroup(levelA.m_pState, 0, 0, 0, &levelA, c.bx, c.by, false, nullptr), c.status);
    }
}

// Groups of two objects in every blend mode, isolated, knockout and non-isolated, composited
// at alpha 0.8 over a partly painted page, against mutool's rendering of the same form XObject
// group: interiors within 2. The objects overlap only in the knockout group: stacked
// translucent objects inside a group drift in mutool's 8-bit arithmetic (Hue over an isolated
// group's translucent object: 120 157 76 where the formula gives 129.8 155.1 69.8 and we 131
// 154 69).
TEST(GroupTest, GroupsMatchMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    const int kW = 48, kH = 32;
    const CRasterScript page(
        "0.2 0.6 0.8 rg 0 0 24 32 re f 0.8 0.4 0.2 rg 0 12 48 8 re f /P gs\n% gs /P << /ca 0.8 >>\n");
    struct {
        const char* what;
        bool isolated, knockout;
        const char* objects;
    } kinds[] = {{"isolated", true, false, "4 4 18 20 re f 0.2 0.8 0.4 rg 26 10 18 18 re f"},
                 {"knockout", true, true, "4 4 28 20 re f 0.2 0.8 0.4 rg 18 10 26 18 re f"},
                 {"non-isolated", false, false, "4 4 18 20 re f 0.2 0.8 0.4 rg 26 10 18 18 re f"}};
    for (const char* mode : kModes) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(mode) + " " + kind.what);
            const CRasterScript content("/A gs 1 0.4 0.2 rg " + std::string(kind.objects) + "\n% gs /A << /ca 0.6 /BM /" +
                                        mode + " >>\n");
            int status = -1;
            SRgbImage ours = RenderOnDevice(kW, kH, 72, [&](CPdfRasterDevice* pDevice) {
                int s = page.Run(pDevice);
                SGroup group;
                if (s == PDF_OK)
                    s = group.Begin(*pDevice, kind.isolated, kind.knockout);
                if (s == PDF_OK)
                    s = content.Run(group.device.get());
                return s == PDF_OK ? group.End(*pDevice) : s;
            }, &status);
            ASSERT_EQ(status, PDF_OK);
            const std::string group = "/Group << /S /Transparency /I " + std::string(kind.isolated ? "true" : "false") +
                                      " /K " + (kind.knockout ? "true" : "false") + " >>";
            const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 48 32] " + group +
                                     " /Resources << /ExtGState << " + content.ExtGStates() + ">> >> /Length " +
                                     std::to_string(content.Text().size()) + " >>\nstream\n" + content.Text() +
                                     "\nendstream";
            const std::string pageContent = page.Text() + "\n/Fm Do\n";
            const std::string pdf = BuildPdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 48 32] /Resources << /ExtGState << " +
                     page.ExtGStates() + ">> /XObject << /Fm 5 0 R >> >> /Contents 4 0 R >>",
                 "<< /Length " + std::to_string(pageContent.size()) + " >>\nstream\n" + pageContent + "\nendstream",
                 form});
            const std::string path = TempPath("group.pdf");
            ASSERT_TRUE(WriteWholeFile(path, pdf));
            SRgbImage peer = RenderPdfWithMutool(path, 72);
            unlink(path.c_str());
            ASSERT_EQ(peer.width, ours.width);
            ASSERT_EQ(peer.height, ours.height);
            // Backdrop removal magnifies the truncation of the pixel it undoes and mutool's
            // premultiplied bytes round the other way: both stay within 2.2 of the formula
            // (HardLight: 148.9 138.3 145.2; we 148 139 147, mutool 148 138 143).
            SRasterComparison c = CompareRasters(ours, peer, kind.isolated ? 2 : 4);
            EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior << " interior pixels";
            EXPECT_GT(c.interior, kW * kH / 2);
        }
    }
}

// Fill through the graphics state's colour spaces, and the content-syntax driver of the tests.
#include "RasterScript.h"
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfColorSpaceCache.h"
#include "graphics/PdfDeviceColorSpaces.h"

namespace {

// Parses the script, runs it on a fresh canvas and hands back the pixels as a copy, since the
// canvas dies on return. The status of the run goes out separately, so a caller can check both the
// error and what was painted before it.
std::vector<uint32_t> RunScript(const std::string& text, int width, int height, int* pStatus)
{
    SCanvas canvas(width, height);
    CRasterScript script(text);
    // Only Run may fail in these tests: a script that does not parse is reported here. EXPECT is
    // used because gtest's ASSERT needs a function returning void.
    EXPECT_EQ(script.Status(), PDF_OK);
    *pStatus = script.Run(&canvas.device);
    return canvas.pixels;
}

}  // namespace

TEST(FillTest, ColourSpacesFollowTheStateStack)
{
    SCanvas canvas(4, 1);
    CPdfRasterDevice& device = canvas.device;
    CPdfGraphicsState* pFirst = device.m_pState;
    // Reads the member, not the getter, because the getter can answer with an older state's space,
    // as the end of this test shows.
    ASSERT_NE(pFirst->m_pFillColorSpace, nullptr);
    EXPECT_EQ(pFirst->GetFillColorSpace()->GetARGB(), 0xFF000000u);
    // Set before the save so that the pushed copy has a colour to carry over: 0.2 x 255 = 51, or
    // 0x33 in each channel.
    ASSERT_EQ(pFirst->GetFillColorSpace()->SetComponent(0, 0.2f), PDF_OK);
    ASSERT_EQ(device.SaveState(), PDF_OK);
    CPdfGraphicsState* pTop = device.m_pState;
    // A pushed state has its own copy: changing it leaves the older state's colour alone.
    ASSERT_NE(pTop->m_pFillColorSpace, nullptr);
    EXPECT_NE(pTop->m_pFillColorSpace, pFirst->m_pFillColorSpace);
    EXPECT_EQ(pTop->GetFillColorSpace()->GetARGB(), 0xFF333333u);
    ASSERT_EQ(pTop->SetFillColorSpaceByName("DeviceRGB"), PDF_OK);
    // Only red is set. The fill comes out as FFFF0000, so the other two components of a newly
    // chosen space must start at 0.
    ASSERT_EQ(pTop->GetFillColorSpace()->SetComponent(0, 1), PDF_OK);
    device.AddUnitSquare();
    ASSERT_EQ(device.Fill(1), PDF_OK);
    EXPECT_EQ(canvas.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pTop->SetFillColorSpaceByName("Separation"), PDF_ERR_INVALID);
    // A refused name must leave the current space in place, still RGB with its three components.
    EXPECT_EQ(pTop->GetFillColorSpace()->GetComponentCount(), 3);
    ASSERT_EQ(device.RestoreState(), PDF_OK);
    // Read through the device again, as pTop was the state just popped. The older state is still
    // grey at 0x33, untouched by the RGB change above it.
    EXPECT_EQ(device.m_pState->GetFillColorSpace()->GetComponentCount(), 1);
    EXPECT_EQ(device.m_pState->GetFillColorSpace()->GetARGB(), 0xFF333333u);
    EXPECT_EQ(device.m_pState->GetStrokeColorSpace()->GetARGB(), 0xFF000000u);
    // A state made without colour spaces of its own (a group's first state) uses the older ones.
    CPdfGraphicsState* pPlain = CPdfGraphicsState::Clone(device.m_pState);
    ASSERT_NE(pPlain, nullptr);
    delete pPlain->m_pFillColorSpace;
    delete pPlain->m_pStrokeColorSpace;
    pPlain->Init(&device, device.m_pState);
    // Comparing pointers shows that the older state's space is borrowed, not copied.
    EXPECT_EQ(pPlain->GetFillColorSpace(), device.m_pState->m_pFillColorSpace);
    // This state was never pushed on the device, so the test frees it. The borrowed fill space
    // must survive that, as the device's state still holds it.
    delete pPlain;
}

TEST(FillTest, CachedColourSpaceByResourceName)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    CPdfGraphicsState* s = device.m_pState;
    CPdfColorSpaceCache cache;
    // The first call puts DeviceCMYK in the cache and the second finds it there, so the count
    // stays at 1 for both fill and stroke.
    ASSERT_EQ(s->SetFillColorSpace(nullptr, nullptr, &cache, nullptr, "DeviceCMYK"), PDF_OK);
    ASSERT_EQ(s->SetStrokeColorSpace(nullptr, nullptr, &cache, nullptr, "DeviceCMYK"), PDF_OK);
    EXPECT_EQ(cache.Count(), 1u);
    // The state must hold an object of its own: components set on it would otherwise change the
    // cached space for later users.
    EXPECT_NE(s->GetFillColorSpace(), cache.Find("DeviceCMYK"));
    EXPECT_EQ(s->GetFillColorSpace()->GetComponentCount(), 4);
    // Names other than the device families need the document: the old space stays.
    EXPECT_EQ(s->SetFillColorSpace(nullptr, nullptr, &cache, nullptr, "CS0"), PDF_ERR_INVALID);
    EXPECT_EQ(s->GetFillColorSpace()->GetComponentCount(), 4);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(FillTest, RuleAndPixels)
{
    // 0 and 1 are the two fill rules; any other value must return PDF_OK and paint nothing.
    for (int rule : {0, 1, 2, -1}) {
        SCanvas canvas(3, 3, 0x11223344u);
        canvas.device.m_pState->GetFillColorSpace()->SetComponent(0, 1);
        // Pixel (1, 1) is wholly inside: its far corner (2, 2) gives x + y = 4, short of the
        // slanted edge at 6. A single triangle fills alike under both rules.
        canvas.Polygon({{0, 0}, {6, 0}, {0, 6}});
        EXPECT_EQ(canvas.device.Fill(rule), PDF_OK);
        EXPECT_EQ(canvas.At(1, 1), rule == 0 || rule == 1 ? 0xFFFFFFFFu : 0x11223344u) << rule;
    }
    // No pixels: nothing happens, whatever the path.
    for (bool bNoBitmap : {true, false}) {
        // Has a size but no pixel memory, so a fill that checked only the dimensions would write
        // through null.
        CPdfBitmap bitmap = {nullptr, 4, 4};
        CPdfRasterDevice device(bNoBitmap ? nullptr : &bitmap, nullptr);
        ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
        device.AddUnitSquare();
        EXPECT_EQ(device.Fill(1), PDF_OK);
    }
    uint32_t one = 7;
    // The reverse case: a valid pointer with zero size. The value 7 in the variable shows whether
    // anything was written.
    CPdfBitmap empty = {&one, 0, 0};
    CPdfRasterDevice device(&empty, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    device.AddUnitSquare();
    EXPECT_EQ(device.Fill(1), PDF_OK);
    EXPECT_EQ(one, 7u);
}

TEST(FillTest, PatternColoursComeFromThePixelPosition)
{
    for (bool bRect : {true, false})
        for (bool bSelected : {true, false}) {
            SCanvas canvas(9, 7, 0xFFFFFFFFu);
            canvas.device.m_pState->AdoptFillColorSpace(new CTestPattern(bSelected));
            canvas.Polygon({{1, 1}, {8, 1}, {8, 6}, {1, 6}});
            // The extra triangle changes no expected pixel; it only stops the path from being a
            // lone rectangle, so both routes must give the same picture.
            if (!bRect)
                canvas.Polygon({{30, 30}, {31, 30}, {31, 31}});  // off the bitmap, off the fast path
            ASSERT_EQ(canvas.device.Fill(1), PDF_OK);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) {
                    uint32_t expected = 0xFFFFFFFFu;
                    // Tiles of 2 x 2 pixels count from the bitmap's origin, not the rectangle's
                    // corner: (1, 1) gives 0 + 0, even, and (2, 1) gives 1 + 0, odd and therefore
                    // red.
                    if (bSelected && x >= 1 && x < 8 && y >= 1 && y < 6)
                        expected = ((x / 2 + y / 2) % 2) ? 0xFFFF0000u : 0xFF7F7FFFu;
                    ASSERT_EQ(canvas.At(x, y), expected) << bRect << bSelected << " " << x << "," << y;
                }
        }
}

TEST(RasterScriptTest, OperatorsReachTheDevice)
{
    const unsigned char black[4] = {0, 0, 0, 255};
    // Taken from the converter itself, so the table does not depend on the exact RGB it gives for
    // full black ink.
    const uint32_t cmykBlack = 0xFF000000u | CPdfDeviceCMYK::Convert(black);
    // A centre of 0 means the pixel was never painted, which the error rows check too. In the dash
    // rows the line runs down x = 2 from y = 0 to 4: [2 2] at phase 0 leaves y 2 to 4 empty,
    // square caps (2 J) extend the first dash by 1.5 to y = 3.5 and cover the pixel, and phase 2
    // begins with the gap so the dash falls on it.
    struct {
        const char* text;
        int status;
        uint32_t centre;  // pixel (2, 2) of a 4x4 bitmap under the identity
    } const table[] = {
        {"1 0 0 rg 0 0 4 4 re f", PDF_OK, 0xFFFF0000u},
        {"0 0 0 1 k 0 0 4 4 re f", PDF_OK, cmykBlack},
        {"0.2 g q 1 g Q 0 0 4 4 re f", PDF_OK, 0xFF333333u},
        {"q 0 1 0 rg Q Q Q 0 0 4 4 re f", PDF_OK, 0xFF000000u},
        {"1 0 0 1 10 0 cm 0 0 4 4 re f", PDF_OK, 0u},
        {"0 0 m 4 0 l 4 4 l 0 4 l n f", PDF_OK, 0u},
        {"0 0 m 8 0 l 0 8 l f*", PDF_OK, 0xFF000000u},
        {"0 0 m 8 0 8 8 0 8 c 0 8 l f", PDF_OK, 0xFF000000u},
        {"0 0 m 12 0 0 12 v f", PDF_OK, 0xFF000000u},
        {"0 0 m 12 0 0 12 y f", PDF_OK, 0xFF000000u},
        {"1 1 0 RG 0 0 4 4 re f", PDF_OK, 0xFF000000u},
        {"0 0 4 4 re BI", PDF_ERR_UNSUPPORTED, 0u},
        {"1 0 0 RG 2 w 0 2 m 4 2 l S", PDF_OK, 0xFFFF0000u},
        {"0 0 1 RG 2 w 0 2 m 4 2 l 4 4 l s", PDF_OK, 0xFF0000FFu},
        {"1 0 0 rg 0 0 1 RG 1 w 0 0 4 4 re B", PDF_OK, 0xFFFF0000u},
        {"1 0 0 rg 0 1 0 RG 8 w 1 J 0 0 m 4 4 l b*", PDF_OK, 0xFF00FF00u},
        {"0 1 0 RG 3 w [2 2] 0 d 2 0 m 2 4 l S", PDF_OK, 0u},
        {"0 1 0 RG 3 w [2 2] 0 d 2 J 2 0 m 2 4 l S", PDF_OK, 0xFF00FF00u},
        {"0 1 0 RG 3 w [2 2] 2 d 2 0 m 2 4 l S", PDF_OK, 0xFF00FF00u},
        {"1 J 1 j 1 M S", PDF_OK, 0u},
        {"d", PDF_ERR_INVALID, 0u},
        {"0.5 M", PDF_ERR_INVALID, 0u},
        {"1 0 rg", PDF_ERR_INVALID, 0u},
        {"/A9 gs", PDF_ERR_INVALID, 0u},
        {"1 l", PDF_ERR_INVALID, 0u},
        {"1 1 l", PDF_ERR_INVALID, 0u},
        {"% gs /H << /ca 0.5 >>\n/H gs 0 0 4 4 re f", PDF_OK, 0x7F000000u},
        {"% gs /N << /ca -2 >>\n/N gs 0 0 4 4 re f", PDF_OK, 0u},
        {"-1 w", PDF_ERR_WRONG_TYPE, 0u},
    };
    for (const auto& row : table) {
        std::string text = row.text;
        for (size_t at; (at = text.find("\\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        int status = -1;
        std::vector<uint32_t> pixels = RunScript(text, 4, 4, &status);
        EXPECT_EQ(status, row.status) << text;
        // Row 2 times the width 4, plus column 2, is index 10.
        EXPECT_EQ(pixels[2 * 4 + 2], row.centre) << text;
    }
}

#include "ContentTestSupport.h"
#include "RasterScript.h"

#include "core/PdfErrors.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"
#include "graphics/PdfColorSpace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int kSizePt = 64, kDpi = 72;

// Lists A = [a1, a2, a3] and B = [b1, b2], drawn 4 wide in 0x336699 at opacity 255.
CPdfContentPath* TwoLists()
{
    CPdfContentPath* pPath = NewPath();
    pPath->SetLineWidth(4);
    pPath->SetStrokeColorRGB(0x336699);
    pPath->MoveTo({8, 8});
    pPath->AddPoint({30, 12});
    pPath->AddPoint({56, 8});
    pPath->MoveTo({10, 40});
    pPath->AddPoint({50, 56});
    return pPath;
}

// The same state as hand-written content, then the given path text.
std::string Expected(const std::string& paths)
{
    return "q 4 w 1 J 1 j 0.2 0.4 0.6 RG " + paths + " Q";
}

SRgbImage Draw(CPdfContentPath* pPath, int nBudget, unsigned nSkip)
{
    int status = -1;
    SRgbImage image = RenderOnDevice(kSizePt, kSizePt, kDpi,
                                     [&](CPdfRasterDevice* pDevice) {
                                         return pPath->DrawPointsBackwards(pDevice, nBudget, nSkip, true, true);
                                     },
                                     &status);
    EXPECT_EQ(status, PDF_OK);
    return image;
}

SRgbImage Script(const std::string& text)
{
    CRasterScript script(text);
    EXPECT_EQ(script.Status(), PDF_OK);
    int status = -1;
    SRgbImage image = RenderRasterScript(script, kSizePt, kSizePt, kDpi, &status);
    EXPECT_EQ(status, PDF_OK);
    return image;
}

}  // namespace

TEST(ContentRenderTest, DrawPointsBackwardsSkipsAndBudgets)
{
    struct {
        const char* name;
        int budget;
        unsigned skip;
        const char* paths;
    } table[] = {
        {"everything", -1, 0, "50 56 m 10 40 l S 56 8 m 30 12 l 8 8 l S"},
        {"skip 1", -1, 1, "10 40 m S 56 8 m 30 12 l 8 8 l S"},
        {"skip 3", -1, 3, "30 12 m 8 8 l S"},
        {"budget 1", 1, 0, "50 56 m 10 40 l S 56 8 m S"},
        {"budget 2 skip 1", 2, 1, "10 40 m S 56 8 m 30 12 l 8 8 l S"},
        {"skip all", -1, 5, ""},
    };
    CRef<CPdfContentPath> path(TwoLists());
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SRgbImage drawn = Draw(path.get(), row.budget, row.skip);
        SRgbImage expected = Script(Expected(row.paths));
        ASSERT_EQ(drawn.rgb.size(), expected.rgb.size());
        EXPECT_TRUE(drawn.rgb == expected.rgb);
        size_t inked = 0;
        for (size_t i = 0; i < drawn.rgb.size(); i += 3)
            inked += drawn.rgb[i] != 255 || drawn.rgb[i + 1] != 255 || drawn.rgb[i + 2] != 255;
        EXPECT_EQ(inked > 0, *row.paths != 0);
    }
}

TEST(ContentRenderTest, DrawingLeavesTheDeviceStateAsItWas)
{
    CRef<CPdfContentPath> path(TwoLists());
    CRef<CPdfContentPath> empty(NewPath());
    int status = -1;
    RenderOnDevice(kSizePt, kSizePt, kDpi,
                   [&](CPdfRasterDevice* pDevice) {
                       CPdfGraphicsState* pBefore = pDevice->m_pState;
                       const CPdfMatrix ctm = pBefore->m_CTM;
                       const float fWidth = pBefore->m_fLineWidth;
                       const int nCap = pBefore->m_nLineCap;
                       EXPECT_EQ(empty->DrawPointsBackwards(pDevice, -1, 0, true, true), PDF_OK);
                       EXPECT_EQ(path->Render(pDevice), PDF_OK);
                       EXPECT_EQ(path->DrawPointsBackwards(pDevice, 0, 2, false, false), PDF_OK);
                       EXPECT_EQ(pDevice->m_pState, pBefore);
                       EXPECT_EQ(pDevice->m_pState->m_CTM.e, ctm.e);
                       EXPECT_EQ(pDevice->m_pState->m_CTM.d, ctm.d);
                       EXPECT_EQ(pDevice->m_pState->m_fLineWidth, fWidth);
                       EXPECT_EQ(pDevice->m_pState->m_nLineCap, nCap);
                       return PDF_OK;
                   },
                   &status);
    EXPECT_EQ(status, PDF_OK);
}

TEST(ContentRenderTest, ApplyGraphicsStateUsesTheInheritedAttributes)
{
    CRef<CPdfContentGroup> group(NewGroup());
    CRef<CPdfContentPath> path(NewPath());
    ASSERT_EQ(group->Add(path.get()), PDF_OK);
    const float placed[6] = {2, 0, 0, 2, 10, 0};
    const float shifted[6] = {1, 0, 0, 1, 5, 5};
    group->SetMatrix(placed);
    path->SetMatrix(shifted);
    group->SetOpacity(128);
    group->SetLineWidth(3);
    group->SetStrokeColorRGB(0x336699);
    struct {
        bool opacity;
        bool colour;
        uint8_t alpha;
        uint32_t argb;
    } table[] = {{true, true, 128, 0xFF336699u}, {false, true, 255, 0xFF336699u}, {true, false, 128, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.opacity << row.colour);
        int status = -1;
        RenderOnDevice(kSizePt, kSizePt, kDpi,
                       [&](CPdfRasterDevice* pDevice) {
                           EXPECT_EQ(pDevice->SaveState(), PDF_OK);
                           CPdfGraphicsState* pState = pDevice->m_pState;
                           const CPdfMatrix before = pState->m_CTM;
                           uint32_t nOldColour = pState->GetStrokeColorSpace()->GetARGB();
                           EXPECT_EQ(path->ApplyGraphicsState(pDevice, row.opacity, row.colour), PDF_OK);
                           // Effective matrix [2 0 0 2 20 10] times the page matrix.
                           EXPECT_FLOAT_EQ(pState->m_CTM.a, 2 * before.a);
                           EXPECT_FLOAT_EQ(pState->m_CTM.e, 20 * before.a + before.e);
                           EXPECT_FLOAT_EQ(pState->m_CTM.f, 10 * before.d + before.f);
                           EXPECT_EQ(pState->m_nStrokeAlpha, row.alpha);
                           EXPECT_FLOAT_EQ(pState->m_fLineWidth, 3);
                           EXPECT_EQ(pState->m_nLineCap, 1);
                           EXPECT_EQ(pState->m_nLineJoin, 1);
                           CPdfColorSpace* pSpace = pState->GetStrokeColorSpace();
                           if (row.colour) {
                               EXPECT_EQ(pSpace->GetComponentCount(), 3);
                               EXPECT_EQ(pSpace->GetARGB(), row.argb);
                           } else {
                               EXPECT_EQ(pSpace->GetARGB(), nOldColour);
                           }
                           return pDevice->RestoreState();
                       },
                       &status);
        EXPECT_EQ(status, PDF_OK);
    }
}

TEST(ContentRenderTest, GroupRendersItsChildrenInOrder)
{
    CRef<CPdfContentGroup> group(NewGroup());
    CRef<CPdfContentPath> under(NewPath());
    CRef<CPdfContentPath> over(NewPath());
    ASSERT_EQ(group->Add(under.get()), PDF_OK);
    ASSERT_EQ(group->Add(over.get()), PDF_OK);
    group->SetLineWidth(6);
    under->SetStrokeColorRGB(0xFF0000);
    over->SetStrokeColorRGB(0x0000FF);
    under->MoveTo({8, 32});
    under->AddPoint({56, 32});
    over->MoveTo({32, 8});
    over->AddPoint({32, 56});
    int status = -1;
    SRgbImage drawn = RenderOnDevice(kSizePt, kSizePt, kDpi,
                                     [&](CPdfRasterDevice* pDevice) { return group->Render(pDevice); }, &status);
    ASSERT_EQ(status, PDF_OK);
    SRgbImage expected = Script("q 6 w 1 J 1 j 1 0 0 RG 56 32 m 8 32 l S Q q 6 w 1 J 1 j 0 0 1 RG 32 56 m 32 8 l S Q");
    ASSERT_EQ(drawn.rgb.size(), expected.rgb.size());
    EXPECT_TRUE(drawn.rgb == expected.rgb);
    // The crossing is blue: the later child is on top.
    const uint8_t* centre = drawn.At(32, 32);
    EXPECT_LT(centre[0], 20);
    EXPECT_GT(centre[2], 200);
}

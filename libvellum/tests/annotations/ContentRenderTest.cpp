/*
 * Compares pixels and device state to check how content objects draw themselves. One side is drawn
 * by Render or DrawPointsBackwards, the other from hand-written operators or from the content the
 * same objects write, and the two images are compared. Further tests look into the device's
 * graphics state during and after drawing. Random trees from CTreeMaker then test Render against
 * WriteContent followed by the stream's Draw, within a small tolerance. The last test covers which
 * resources that Draw uses.
 */
#include "ContentTestSupport.h"
#include "RasterScript.h"
#include "TestResourceDocument.h"

#include "annotations/PdfAppearanceStream.h"

#include "core/PdfErrors.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"
#include "graphics/PdfColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <string>

namespace {

// At 72 dpi one unit of user space is one pixel, so path coordinates translate directly into pixel
// distances.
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
    // Has to agree with the attributes in TwoLists: 0x33, 0x66 and 0x99 over 255 are 0.2, 0.4 and
    // 0.6. The round cap and join are the path's own defaults and must be spelled out here.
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

// Renders the reference at the same size and resolution as Draw, without which the byte comparison
// would mean nothing.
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
    // Points are taken in the order b2, b1, a3, a2, a1, and skip counts from that end across
    // lists. Skip 1 drops b2, so list B shrinks to a bare move to b1; skip 3 drops B and a3, so
    // drawing starts at a2. A budget of -1 runs to the end, while budget 1 with no skip stops
    // after a3, leaving that point as a move of its own.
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
        // Two blank images would be equal as well, so inked pixels are counted: there must be some
        // exactly when the row's path text is not empty.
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
                       // The values are copied because this is the live state: if a call changed
                       // it in place, the pointer would still match and only the copies would show
                       // the difference.
                       CPdfGraphicsState* pBefore = pDevice->m_pState;
                       const CPdfMatrix ctm = pBefore->m_CTM;
                       const float fWidth = pBefore->m_fLineWidth;
                       const int nCap = pBefore->m_nLineCap;
                       // Three cases run before the checks: a path without points, a full render,
                       // and a call with budget 0 and both flags off. State left behind by one of
                       // them would show below.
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
    // With opacity off the stroke alpha stays at 255 although the group has 128. The colour keeps
    // a full 0xFF alpha even at opacity 128, since opacity is held apart in m_nStrokeAlpha. The
    // last row's argb is not compared, because with colour off the old colour is expected.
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
                           // ApplyGraphicsState changes the current state and leaves it changed,
                           // so the test brackets it with SaveState and RestoreState. The state
                           // pointer is fetched after the save, to look at the state that the call
                           // will modify.
                           EXPECT_EQ(pDevice->SaveState(), PDF_OK);
                           CPdfGraphicsState* pState = pDevice->m_pState;
                           const CPdfMatrix before = pState->m_CTM;
                           // Kept as a value, not as a pointer to the colour space, as the call
                           // may put another colour space in its place.
                           uint32_t nOldColour = pState->GetStrokeColorSpace()->GetARGB();
                           EXPECT_EQ(path->ApplyGraphicsState(pDevice, row.opacity, row.colour), PDF_OK);
                           // Effective matrix [2 0 0 2 20 10] times the page matrix.
                           EXPECT_FLOAT_EQ(pState->m_CTM.a, 2 * before.a);
                           // The path's shift of 5 passes through the group's matrix first: 2 * 5
                           // + 10 = 20 in x and 2 * 5 + 0 = 10 in y. The page matrix then scales
                           // and offsets that.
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
    // End points are given in reverse because Render starts a list at its last point. Each child
    // has its own q and Q, and both take the width 6 from the group.
    SRgbImage expected = Script("q 6 w 1 J 1 j 1 0 0 RG 56 32 m 8 32 l S Q q 6 w 1 J 1 j 0 0 1 RG 32 56 m 32 8 l S Q");
    ASSERT_EQ(drawn.rgb.size(), expected.rgb.size());
    EXPECT_TRUE(drawn.rgb == expected.rgb);
    // The crossing is blue: the later child is on top.
    const uint8_t* centre = drawn.At(32, 32);
    // Both strokes are 6 wide and cross at (32, 32), covering 29 to 35 there, so this pixel lies
    // well away from blended edges.
    EXPECT_LT(centre[0], 20);
    EXPECT_GT(centre[2], 200);
}

namespace {

// A reproducible tree of groups and paths; attributes are often left unset so that children
// inherit them.
class CTreeMaker {
public:
    // The added 1 gives seed 0 a starting state of 1; the large multiplier sets neighbouring seeds
    // far apart.
    explicit CTreeMaker(unsigned nSeed) : m_state(nSeed * 2654435761u + 1) {}

    // Returns a group that the caller must release. At depth 0 the children are all paths, which
    // ends the recursion; Group(2) can therefore nest groups three levels deep. The depth test
    // comes first in the condition, so no number is drawn for the choice at depth 0.
    CPdfContentGroup* Group(int nDepth)
    {
        CPdfContentGroup* pGroup = NewGroup();
        Attributes(pGroup);
        const unsigned nChildren = 1 + Next(3);
        for (unsigned i = 0; i < nChildren; ++i) {
            CPdfContentObject* pChild = nDepth > 0 && Next(3) == 0 ? static_cast<CPdfContentObject*>(Group(nDepth - 1))
                                                                   : static_cast<CPdfContentObject*>(Path());
            EXPECT_EQ(pGroup->Add(pChild), PDF_OK);
            // The group holds its own reference after Add, so the one from creating the child is
            // given up here.
            pChild->Release();
        }
        return pGroup;
    }

private:
    unsigned Next(unsigned n)
    {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on each run.
        // The low eight bits are dropped because the low bits of such a generator repeat after few
        // steps. The result lies in 0 to n - 1, and n must not be 0.
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % n;
    }
    // Gives 0 to 63.99, which is inside the 64-unit page until a matrix moves it.
    float Coordinate() { return static_cast<float>(Next(6400)) / 100.0f; }

    CPdfContentPath* Path()
    {
        CPdfContentPath* pPath = NewPath();
        Attributes(pPath);
        const unsigned nLists = 1 + Next(3);
        for (unsigned i = 0; i < nLists; ++i) {
            // Inside braces the two calls run from left to right, so x is always drawn before y.
            // As plain function arguments their order would be unspecified, and trees could differ
            // between builds.
            EXPECT_EQ(pPath->MoveTo({Coordinate(), Coordinate()}), PDF_OK);
            // At least one further point follows the move, so a list has 2 to 7 points and never
            // needs FinishPaths.
            const unsigned nPoints = 1 + Next(6);
            for (unsigned j = 0; j < nPoints; ++j)
                EXPECT_EQ(pPath->AddPoint({Coordinate(), Coordinate()}), PDF_OK);
        }
        return pPath;
    }

    // The order of the draws is part of what makes a tree reproducible: adding or moving a Next
    // call changes the numbers that follow and so the shape of the trees.
    void Attributes(CPdfContentObject* pObject)
    {
        if (Next(3) == 0)
            pObject->SetOpacity(static_cast<int>(Next(256)));
        if (Next(2) == 0)
            pObject->SetLineWidth(0.5f + static_cast<float>(Next(80)) / 10.0f);
        if (Next(2) == 0)
            pObject->SetStrokeColorRGB(m_state & 0xFFFFFF);
        if (Next(3) == 0) {
            // Rotation with one scale for both axes, 0.5 to 1.49, keeps round pens round. The
            // shift stays below 32, half the page.
            const float fAngle = static_cast<float>(Next(360)) * 3.14159265f / 180.0f;
            const float fScale = 0.5f + static_cast<float>(Next(100)) / 100.0f;
            const float m[6] = {fScale * cosf(fAngle), fScale * sinf(fAngle), -fScale * sinf(fAngle),
                                fScale * cosf(fAngle), Coordinate() / 2, Coordinate() / 2};
            pObject->SetMatrix(m);
        }
    }

    unsigned m_state;
};

}  // namespace

// Render strokes each list from its last point, the written content from its first: the round
// joins are then approximated from the other side, which moves a few edge pixels slightly.
TEST(ContentRenderTest, RenderEqualsTheWrittenContentDrawn)
{
    // The document offers no resources, so the states named in the written content must come from
    // the writer's own form.
    CTestResourceDocument document("<< >>");
    ASSERT_EQ(document.Status(), PDF_OK);
    unsigned nInkedTrees = 0;
    for (unsigned seed = 0; seed < 50; ++seed) {
        SCOPED_TRACE(testing::Message() << "tree " << seed);
        CRef<CPdfContentGroup> tree(CTreeMaker(seed).Group(2));
        int status = -1;
        SRgbImage rendered = RenderOnDevice(kSizePt, kSizePt, kDpi * 2,
                                            [&](CPdfRasterDevice* pDevice) { return tree->Render(pDevice); }, &status);
        ASSERT_EQ(status, PDF_OK);
        CPdfAppearanceStream writer;
        ASSERT_EQ(writer.Begin({0, 0}, {kSizePt, kSizePt}, {1, 0, 0, 1, 0, 0}, nullptr), PDF_OK);
        ASSERT_EQ(tree->WriteContent(&writer), PDF_OK);
        ASSERT_EQ(writer.TakeStatus(), PDF_OK);
        SRgbImage drawn = RenderOnDevice(
            kSizePt, kSizePt, kDpi * 2,
            [&](CPdfRasterDevice* pDevice) { return writer.Draw(document.Document(), pDevice, nullptr); }, &status);
        ASSERT_EQ(status, PDF_OK);
        ASSERT_EQ(drawn.rgb.size(), rendered.rgb.size());
        int nWorst = 0;
        size_t nOff = 0;
        bool bInked = false;
        for (size_t i = 0; i < drawn.rgb.size(); ++i) {
            // A difference of 1 counts as rounding. Larger ones may reach 16 and may affect one
            // sample in a thousand: a 128 x 128 image has 49152 samples, which allows 49.
            const int d = abs(static_cast<int>(drawn.rgb[i]) - rendered.rgb[i]);
            nWorst = std::max(nWorst, d);
            nOff += d > 1;
            bInked = bInked || rendered.rgb[i] != 255;
        }
        EXPECT_LE(nWorst, 16);
        EXPECT_LE(nOff, drawn.rgb.size() / 1000);
        // Counts trees that left a mark, so that the comparison cannot pass on blank images alone.
        nInkedTrees += bInked;
    }
    // Some trees are transparent or placed off the page; most are not.
    EXPECT_GE(nInkedTrees, 40u);
}

TEST(ContentRenderTest, DrawNeedsAFormAndRunsWithTheGivenResources)
{
    CTestResourceDocument document("<< /ExtGState << /Half << /CA 0.5 >> >> >>");
    ASSERT_EQ(document.Status(), PDF_OK);
    CPdfAppearanceStream unbegun;
    int status = -1;
    RenderOnDevice(8, 8, 72,
                   [&](CPdfRasterDevice* pDevice) {
                       EXPECT_EQ(unbegun.Draw(document.Document(), pDevice, nullptr), PDF_ERR_INVALID);
                       CPdfAppearanceStream writer;
                       EXPECT_EQ(writer.Begin({0, 0}, {8, 8}, {1, 0, 0, 1, 0, 0}, nullptr), PDF_OK);
                       // Nothing written yet: nothing to do.
                       EXPECT_EQ(writer.Draw(document.Document(), pDevice, nullptr), PDF_OK);
                       // The form's resources have no /Half; the document's have.
                       EXPECT_EQ(writer.ResetStatus("Half"), PDF_OK);
                       EXPECT_NE(writer.Draw(document.Document(), pDevice, nullptr), PDF_OK);
                       EXPECT_EQ(writer.Draw(document.Document(), pDevice, document.Resources()), PDF_OK);
                       return PDF_OK;
                   },
                   &status);
    EXPECT_EQ(status, PDF_OK);
}

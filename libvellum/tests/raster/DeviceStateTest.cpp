/*
 * Checks the raster device's state stack and the setters of a graphics state by reading their
 * fields directly, with hardly any drawing. Begin makes the first state and has to succeed before
 * m_pState can be used; SaveState and BeginContent push states linked through m_pPrevious, and
 * RestoreState and EndContent unwind them. A pushed state copies plain values but finds its dash,
 * clip mask and soft mask through the older states until it gets its own. Clip boxes are held in
 * 1/256 pixel across and 1/8 pixel down, which explains most of the large numbers here.
 */
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"

#include <android_host/log_capture.h>

#include <math.h>
#include <string.h>

namespace {

// Walks m_pPrevious from the newest state down, so a device that has just begun gives 1 and one
// without a state gives 0.
int StackDepth(const CPdfRasterDevice& device)
{
    int n = 0;
    for (const CPdfGraphicsState* s = device.m_pState; s; s = s->m_pPrevious)
        ++n;
    return n;
}

}  // namespace

TEST(RasterDeviceTest, BeginOnceOverTheBitmap)
{
    SCanvas canvas(10, 4);
    // SCanvas has already begun its device, so a second Begin is refused and must leave the stack
    // one deep.
    EXPECT_EQ(canvas.device.Begin(kIdentityMatrix), PDF_ERR_BUSY);
    EXPECT_EQ(StackDepth(canvas.device), 1);
    const CPdfGraphicsState* s = canvas.device.m_pState;
    EXPECT_EQ(s->m_nClipX0, 0);
    EXPECT_EQ(s->m_nClipY0, 0);
    // 10 pixels x 256 and 4 rows x 8 sub-scanlines.
    EXPECT_EQ(s->m_nClipX1, 2560);
    EXPECT_EQ(s->m_nClipY1, 32);
    ASSERT_NE(s->GetDash(), nullptr);
    // GetDash answers a dash with no values for a solid line, not null, even on the first state.
    EXPECT_EQ(s->GetDash()->nCount, 0);
}

// The limits come from the clip box units. A width of 4194303 x 256 stays just below 2^30, and
// 4194304 reaches it; a height of 268435455 x 8 is 2147483640, which still fits a signed 32-bit
// int, while one row more gives 2^31.
TEST(RasterDeviceTest, BeginRefusesBitmapsBeyondTheFixedPointRange)
{
    struct {
        int width, height, status;
    } const table[] = {
        {4194303, 1, PDF_OK},  {4194304, 1, PDF_ERR_WRONG_TYPE}, {8388608, 1, PDF_ERR_WRONG_TYPE},
        {1, 268435455, PDF_OK}, {1, 268435456, PDF_ERR_WRONG_TYPE}, {-1, 1, PDF_ERR_WRONG_TYPE},
    };
    for (const auto& row : table) {
        // The pixels are never touched: nothing is drawn.
        CPdfBitmap bitmap = {nullptr, row.width, row.height};
        CPdfRasterDevice device(&bitmap, nullptr);
        EXPECT_EQ(device.Begin(kIdentityMatrix), row.status) << row.width << "x" << row.height;
        // A refused Begin leaves no state behind, so m_pState must not be dereferenced after a
        // failure.
        EXPECT_EQ(device.m_pState != nullptr, row.status == PDF_OK);
    }
}

TEST(RasterDeviceTest, DeviceWithoutBitmapHasAnEmptyClipAndDrawsNothing)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(CPdfMatrix{2, 0, 0, 2, 0, 0}), PDF_OK);
    // Starting from 1 shows that GetClipBox writes zeros for an empty clip; the OR below is 0 just
    // when the four are 0.
    int x0 = 1, y0 = 1, x1 = 1, y1 = 1;
    EXPECT_FALSE(device.GetClipBox(&x0, &y0, &x1, &y1));
    EXPECT_EQ(x0 | y0 | x1 | y1, 0);
    EXPECT_EQ(device.MoveTo(0, 0), PDF_OK);
    EXPECT_EQ(device.LineTo(5, 5), PDF_OK);
    float x, y;
    EXPECT_EQ(device.GetCurrentPoint(&x, &y), PDF_OK);
    // The current point comes back in user space: 5, not the 10 that the CTM's scale of 2 would
    // make of it.
    EXPECT_EQ(x, 5);
    EXPECT_EQ(device.SaveState(), PDF_OK);
    EXPECT_EQ(device.RestoreState(), PDF_OK);
}

// The lower edges round down and the upper ones up, so a partly covered pixel counts as inside.
// 255 to 257 across gives 0 to 2, and 7 to 9 down gives 0 to 2 as well. Equal or reversed edges on
// either axis make the box empty and zero all four results.
TEST(RasterDeviceTest, GetClipBoxInWholePixels)
{
    struct {
        int cx0, cy0, cx1, cy1;
        bool nonEmpty;
        int x0, y0, x1, y1;
    } const table[] = {
        {0, 0, 2560, 800, true, 0, 0, 10, 100},
        {0, 0, 2561, 800, true, 0, 0, 11, 100},
        {255, 7, 257, 9, true, 0, 0, 2, 2},
        {512, 16, 512, 800, false, 0, 0, 0, 0},
        {512, 16, 1024, 15, false, 0, 0, 0, 0},
    };
    SCanvas canvas(20, 200);
    for (const auto& row : table) {
        CPdfGraphicsState* s = canvas.device.m_pState;
        s->m_nClipX0 = row.cx0, s->m_nClipY0 = row.cy0, s->m_nClipX1 = row.cx1, s->m_nClipY1 = row.cy1;
        // No row expects -1, so a result left unwritten would show.
        int box[4] = {-1, -1, -1, -1};
        EXPECT_EQ(canvas.device.GetClipBox(&box[0], &box[1], &box[2], &box[3]), row.nonEmpty) << row.cx1;
        EXPECT_EQ(box[0], row.x0);
        EXPECT_EQ(box[1], row.y0);
        EXPECT_EQ(box[2], row.x1);
        EXPECT_EQ(box[3], row.y1);
    }
}

TEST(RasterDeviceTest, UnbalancedRestoresNeverPopTheContentBase)
{
    SCanvas canvas(4, 4);
    CPdfRasterDevice& device = canvas.device;
    CPdfGraphicsState* pFirst = device.m_pState;
    ASSERT_EQ(device.BeginContent(), PDF_OK);
    CPdfGraphicsState* pBracket = device.m_pState;
    EXPECT_EQ(device.m_pContentBase, pFirst);
    // Marks the bracket's state: the 7 must reach the states saved above it and be gone once
    // pFirst is back.
    pBracket->m_nFillAlpha = 7;
    // RestoreState reports success even when it has nothing to pop, so surplus Q operators do not
    // stop the content.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(device.RestoreState(), PDF_OK);
    EXPECT_EQ(device.m_pState, pBracket);
    // More q than Q: the bracket's end frees the surplus and returns to the state before it.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(device.SaveState(), PDF_OK);
    EXPECT_EQ(device.m_pState->m_nFillAlpha, 7);
    // Leaves an unfinished path and a raised m_nIncomplete for EndContent to clear, so neither
    // leaks into what is drawn next.
    EXPECT_EQ(device.MoveTo(1, 1), PDF_OK);
    device.m_nIncomplete = 1;
    device.EndContent();
    EXPECT_EQ(device.m_pState, pFirst);
    EXPECT_EQ(device.m_pContentBase, nullptr);
    EXPECT_EQ(device.m_pFirstNode, nullptr);
    EXPECT_EQ(device.m_nIncomplete, 0);
    EXPECT_EQ(pFirst->m_nFillAlpha, 255);
}

TEST(RasterDeviceTest, EndContentWithoutBracketKeepsTheFirstState)
{
    SCanvas canvas(4, 4);
    CPdfRasterDevice& device = canvas.device;
    CPdfGraphicsState* pFirst = device.m_pState;
    ASSERT_EQ(device.SaveState(), PDF_OK);
    ASSERT_EQ(device.SaveState(), PDF_OK);
    // With no content base set, EndContent unwinds both saves but stops at the first state;
    // freeing that one would leave the device without any.
    device.EndContent();
    EXPECT_EQ(device.m_pState, pFirst);
    device.EndContent();
    ASSERT_EQ(device.m_pState, pFirst);
    // The device still draws.
    canvas.Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(canvas.Fill(1, 0x00FF00), PDF_OK);
    EXPECT_EQ(canvas.At(1, 1), 0xFF00FF00u);
    // A Q right after Begin pops nothing either.
    EXPECT_EQ(device.RestoreState(), PDF_OK);
    EXPECT_EQ(device.m_pState, pFirst);
}

TEST(RasterDeviceTest, TextMatrices)
{
    CPdfRasterDevice device(nullptr, nullptr);
    device.m_TextMatrix = CPdfMatrix{2, 0.5f, 0, 3, 10, 20};
    device.m_TextLineMatrix = device.m_TextMatrix;
    // The offset is taken in text space, so it goes through the matrix: e = 4 x 2 + 1 x 0 + 10 =
    // 18 and f = 4 x 0.5 + 1 x 3 + 20 = 25. The line matrix stays where it was.
    device.TranslateTextMatrix(4, 1);
    EXPECT_FLOAT_EQ(device.m_TextMatrix.e, 4 * 2 + 1 * 0 + 10);
    EXPECT_FLOAT_EQ(device.m_TextMatrix.f, 4 * 0.5f + 1 * 3 + 20);
    EXPECT_FLOAT_EQ(device.m_TextMatrix.a, 2);
    EXPECT_FLOAT_EQ(device.m_TextLineMatrix.e, 10);
    EXPECT_EQ(device.BeginText(), PDF_OK);
    for (const CPdfMatrix* m : {&device.m_TextMatrix, &device.m_TextLineMatrix}) {
        EXPECT_EQ(m->a, 1);
        EXPECT_EQ(m->b, 0);
        EXPECT_EQ(m->c, 0);
        EXPECT_EQ(m->d, 1);
        EXPECT_EQ(m->e, 0);
        EXPECT_EQ(m->f, 0);
    }
}

TEST(GraphicsStateTest, PushedStateCopiesValuesAndInheritsTheRest)
{
    SCanvas canvas(3, 2);
    CPdfRasterDevice& device = canvas.device;
    CPdfGraphicsState* pFirst = device.m_pState;
    pFirst->Concat(CPdfMatrix{2, 0, 0, 2, 5, 6});
    ASSERT_EQ(pFirst->SetLineWidth(3), PDF_OK);
    const float dash[] = {3, 2};
    ASSERT_EQ(pFirst->SetDash(dash, 2, 1), PDF_OK);
    pFirst->m_nFillAlpha = 100;
    pFirst->m_fFlatness = 9;
    ASSERT_EQ(pFirst->EnsureClipMask(), PDF_OK);
    pFirst->m_pClipMask[1] = 17;
    ASSERT_EQ(device.SaveState(), PDF_OK);
    CPdfGraphicsState* pTop = device.m_pState;
    EXPECT_EQ(pTop->m_pPrevious, pFirst);
    EXPECT_EQ(pTop->m_CTM.a, 2);
    EXPECT_EQ(pTop->m_CTM.e, 5);
    EXPECT_EQ(pTop->m_fHalfLineWidth, 1.5f);
    EXPECT_EQ(pTop->m_nFillAlpha, 100);
    // Flatness is the exception among the values set above: the pushed state starts at 0 instead
    // of taking the 9.
    EXPECT_EQ(pTop->m_fFlatness, 0);
    EXPECT_EQ(pTop->m_nClipX1, 768);
    // No own dash and no own mask: the older state's apply.
    EXPECT_EQ(pTop->m_pDash, nullptr);
    ASSERT_NE(pTop->GetDash(), nullptr);
    EXPECT_EQ(pTop->GetDash()->nCount, 2);
    EXPECT_EQ(pTop->GetDash()->pValues[0], 3);
    EXPECT_EQ(pTop->GetDash()->fPhase, 1);
    EXPECT_EQ(pTop->m_pClipMask, nullptr);
    EXPECT_EQ(pTop->GetClipMask(), pFirst->m_pClipMask);
    // An own mask starts as a copy; the older state's stays after Q.
    ASSERT_EQ(pTop->EnsureClipMask(), PDF_OK);
    EXPECT_EQ(pTop->m_pClipMask[1], 17);
    EXPECT_EQ(pTop->m_pClipMask[0], 255);
    // Written after the copy, so the 17 still found in pFirst at the end proves that the two masks
    // are separate buffers.
    pTop->m_pClipMask[1] = 0;
    ASSERT_EQ(pTop->AllocSoftMask(), PDF_OK);
    ASSERT_EQ(device.SaveState(), PDF_OK);
    EXPECT_EQ(device.m_pState->GetSoftMask(), pTop->m_pSoftMask);
    // The top state has no soft mask of its own here. Freeing at this level hides the inherited
    // one from GetSoftMask without destroying it, and the restore below brings it back into view.
    device.m_pState->FreeSoftMask();
    EXPECT_EQ(device.m_pState->GetSoftMask(), nullptr);
    EXPECT_EQ(device.RestoreState(), PDF_OK);
    EXPECT_NE(device.m_pState->GetSoftMask(), nullptr);
    EXPECT_EQ(device.RestoreState(), PDF_OK);
    EXPECT_EQ(device.m_pState, pFirst);
    EXPECT_EQ(pFirst->m_pClipMask[1], 17);
    const float other[] = {1};
    // A second SetDash on the same state replaces the first dash.
    ASSERT_EQ(pFirst->SetDash(other, 1, 0), PDF_OK);
    EXPECT_EQ(pFirst->GetDash()->nCount, 1);
}

// The new matrix is applied before the existing CTM. f shows the order: 20 x -1 + 100 = 80,
// whereas the opposite order would give 100 x 3 + 20 = 320.
TEST(GraphicsStateTest, ConcatPremultiplies)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(CPdfMatrix{1, 0, 0, -1, 0, 100}), PDF_OK);
    device.m_pState->Concat(CPdfMatrix{2, 0, 0, 3, 10, 20});
    const CPdfMatrix& m = device.m_pState->m_CTM;
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.d, -3);
    EXPECT_EQ(m.e, 10);
    EXPECT_EQ(m.f, 80);
}

TEST(GraphicsStateTest, SettersRefuseBadValuesWithoutChange)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    CPdfGraphicsState* s = device.m_pState;
    // The rows build on each other, since a refused value must leave what an earlier row set: the
    // width stays 0.5 through the last two rows and the miter limit stays 1 through the last
    // three. Zero is a valid width, but a miter limit below 1 is refused.
    struct {
        float value;
        int widthStatus, miterStatus;
    } const table[] = {
        {2.5f, PDF_OK, PDF_OK},
        {0, PDF_OK, PDF_ERR_INVALID},
        {1, PDF_OK, PDF_OK},
        {0.5f, PDF_OK, PDF_ERR_INVALID},
        {-1, PDF_ERR_WRONG_TYPE, PDF_ERR_INVALID},
        {NAN, PDF_ERR_WRONG_TYPE, PDF_ERR_INVALID},
    };
    for (const auto& row : table) {
        float width = s->m_fLineWidth, limit = s->m_fMiterLimit;
        EXPECT_EQ(s->SetLineWidth(row.value), row.widthStatus) << row.value;
        EXPECT_EQ(s->SetMiterLimit(row.value), row.miterStatus) << row.value;
        // For the NAN row this compares with the old width, because NaN would not equal even
        // itself.
        EXPECT_EQ(s->m_fLineWidth, row.widthStatus == PDF_OK ? row.value : width);
        EXPECT_EQ(s->m_fHalfLineWidth, s->m_fLineWidth * 0.5f);
        EXPECT_EQ(s->m_fMiterLimit, row.miterStatus == PDF_OK ? row.value : limit);
    }
}

TEST(GraphicsStateTest, UnknownBlendModeIsNormalWithAWarning)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    CPdfGraphicsState* s = device.m_pState;
    // Has to exist before the calls, as it collects what they log. The single line expected at the
    // end also shows that "Compatible" is accepted silently.
    android_host::LogCapture capture;
    EXPECT_EQ(s->SetBlendMode("Compatible"), 1);
    // Names are matched with their case, so "normal" is unknown: the call returns 0 but still
    // installs the Normal functions, leaving the state usable.
    EXPECT_EQ(s->SetBlendMode("normal"), 0);
    EXPECT_EQ(s->m_pBitmapBlend, &PdfBlendNormal);
    EXPECT_EQ(s->m_pGroupBlend, &PdfBlendNormalGroup);
    EXPECT_EQ(s->m_pNonSeparableBlend, nullptr);
    EXPECT_EQ(capture.Texts("PdfTrace"), std::vector<std::string>{"WARNING: Unhandled blend mode 'normal'\n"});
}

/*
 * Checks that markup annotations draw correctly when no appearance is stored for them, and that
 * drawing leaves the raster device as it was found. One test compares whole pages, rendered before
 * and after appearances are saved, with the output of mutool and pdftoppm. The others load a
 * single annotation through SEdited and draw it straight onto a device inside a RenderOnDevice
 * callback, whose result comes back through the status argument. The annotation list is shared:
 * the page builder puts all of it on one page, and the state test picks entries from it by index,
 * so reordering the list changes what that test covers.
 */
#include "AnnotationTestSupport.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPeerRender.h"
#include "TestTool.h"

#include "annotations/PdfInkAnnotation.h"
#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the caller must already know that the annotation is an ink one. The
// AnnotationPtr keeps ownership; the result is good only while that pointer lives.
CPdfInkAnnotation* Ink(const AnnotationPtr& a)
{
    return static_cast<CPdfInkAnnotation*>(a.get());
}

// An image without pixels counts as not white, so a render that produced nothing cannot pass for a
// blank page.
bool AllWhite(const SRgbImage& image)
{
    // Every channel is tested alike, so a single tinted byte is enough to count as a mark.
    for (uint8_t v : image.rgb)
        if (v != 255)
            return false;
    return !image.rgb.empty();
}

// Annotations without stored appearances over a page with a black band (text stands in for
// it under the highlight) and a line of text.
const std::vector<std::string> kAnnotations = {
    "<< /Subtype /Square /Rect [10 10 70 50] /C [1 0 0] /IC [0 1 0] /Border [0 0 3] >>",
    "<< /Subtype /Circle /Rect [80 10 150 60] /C [0 0 1] /RD [2 2 2 2] /Border [0 0 2] /CA 0.5 >>",
    "<< /Subtype /Line /Rect [0 60 200 120] /L [20 80 180 100] /LE [/Circle /ClosedArrow] /C [0.5 0 0.5] "
    "/Border [0 0 2] >>",
    "<< /Subtype /Polygon /Rect [150 10 200 60] /Vertices [160 15 190 20 175 55] /IC [1 0.5 0] /C [0 0 0] >>",
    "<< /Subtype /PolyLine /Rect [0 120 60 170] /Vertices [5 125 30 165 55 125] /C [0 0.5 0] /Border [0 0 3] >>",
    "<< /Subtype /Ink /Rect [60 120 140 180] /InkList [[70 130 90 170 110 130 130 170]] /C [0 0 1] "
    "/Border [0 0 4] >>",
    "<< /Subtype /Highlight /Rect [20 180 120 196] /QuadPoints [20 196 120 196 20 180 120 180] /C [1 1 0] >>",
    "<< /Subtype /Underline /Rect [130 180 190 196] /QuadPoints [130 196 190 196 130 180 190 180] /C [1 0 0] >>",
    "<< /Subtype /StrikeOut /Rect [130 150 190 166] /QuadPoints [130 166 190 166 130 150 190 150] /C [0 0 1] "
    "/CA 0.6 >>",
};

// Builds the page in memory. The numbers written into the page entries must match the positions in
// the object list: the first entry is object 4 (the contents), the second is object 5 (the font),
// and annotation i is object 6 + i.
std::string PagePdf()
{
    // The band covers x 30 to 70 and y 184 to 192, inside the highlight's 20 to 120 by 180 to 196.
    // This leaves highlighted paper on the left, which the pixel checks below rely on.
    std::vector<std::string> objects = {StreamObject("0 g 30 184 40 8 re f BT /F1 10 Tf 75 184 Td (Text) Tj ET"),
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string annots;
    for (size_t i = 0; i < kAnnotations.size(); ++i) {
        objects.push_back(kAnnotations[i]);
        annots += std::to_string(6 + i) + " 0 R ";
    }
    return OnePagePdf("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [" +
                          annots + "]",
                      objects);
}

// The tolerances scale with the picture, because two rasterizers never agree exactly on
// antialiased edges. A failed assertion in here ends only this helper, so the caller goes on to
// its next comparison.
void ExpectLike(const SRgbImage& ours, const SRgbImage& peer, const char* pWhat)
{
    // Adds the name of the pair to each failure message, since the same lines serve four
    // comparisons.
    SCOPED_TRACE(pWhat);
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    const SRasterComparison c = CompareRasters(ours, peer, 1);
    // Interior pixels may differ in 0.2 percent of cases: 100000 of them allow 200.
    EXPECT_LE(c.interiorOff, c.interior / 500) << "of " << c.interior << " interior pixels";
    // Edges are judged in two steps: a fifth may be off by more than 64, but only a tenth by more
    // than 128.
    EXPECT_LE(c.edgeOver64, c.edge / 5) << "of " << c.edge << " edge pixels";
    EXPECT_LE(c.edgeOver128, c.edge / 10) << "of " << c.edge << " edge pixels";
    // Total ink must agree within 2 percent. This catches a stroke that is slightly too wide or
    // too pale everywhere, which the per-pixel limits could let through.
    EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer / 50);
}

}  // namespace

// Drawn before saving (the generated path), saved with /AP, and the saved file drawn by the
// peers and by us from the stored appearance: all four agree.
TEST(MarkupDrawTest, GeneratedAppearancesLookAsThePeersDrawThem)
{
    SKIP_WITHOUT_TOOLS("mutool", "pdftoppm");
    const std::string original = WriteTempFile("markup-draw.pdf", PagePdf());
    SToolRun run;
    // The file still has no /AP entries here, so this picture comes from the generated drawing.
    const SRgbImage generated = RenderPdfWithTool(original, "--dpi 150", &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string saved = TempPath("markup-draw-saved.pdf");
    {
        CTestEditSession session(PagePdf(), "markup-draw-session");
        ASSERT_EQ(session.Open(), PDF_OK);
        // Declared after the session, the page is destroyed before it, which matters because it
        // was opened on the session's document.
        PagePtr page(new CPdfPage());
        ASSERT_EQ(page->Open(session.Document(), 0), PDF_OK);
        ASSERT_EQ(page->GetAnnotationCount(), kAnnotations.size());
        for (unsigned i = 0; i < page->GetAnnotationCount(); ++i) {
            // Nothing was edited, so the annotation is marked as modified by hand before it is
            // serialized. The order is annotations first, then the page, then the file, so that
            // the saved copy holds what the earlier steps wrote.
            page->GetAnnotation(i)->SetModified(true);
            ASSERT_EQ(page->GetAnnotation(i)->Serialize(), PDF_OK) << i;
        }
        ASSERT_EQ(page->Serialize(), PDF_OK);
        ASSERT_EQ(session.SaveTo(saved), PDF_OK);
    }
    const SRgbImage stored = RenderPdfWithTool(saved, "--dpi 150", &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The saved file must also be read without a word on the error stream, so a complaint about
    // the written appearances fails the test even if the picture is right.
    EXPECT_EQ(run.err, "");
    const SRgbImage mutool = RenderPdfWithMutool(saved, 150);
    const SRgbImage pdftoppm = RenderPdfWithPdftoppm(saved, 150, true);
    ExpectLike(generated, mutool, "generated against mutool");
    ExpectLike(stored, mutool, "stored against mutool");
    ExpectLike(generated, pdftoppm, "generated against pdftoppm");
    ExpectLike(stored, pdftoppm, "stored against pdftoppm");

    // The band under the highlight stays black (Multiply), the paper around it turns yellow.
    const float s = 150 / 72.0f;
    for (const SRgbImage* p : {&generated, &stored}) {
        // PDF y runs upwards and image rows run downwards, hence 200 - 188. At 150 dpi one unit is
        // about 2.083 pixels, so the point (50, 188) falls near column 104, row 25.
        const uint8_t* band = p->At(static_cast<int>(50 * s), static_cast<int>((200 - 188) * s));
        EXPECT_LT(band[0] + band[1] + band[2], 30);
        // Same row, but x = 25 lies between the highlight's left edge at 20 and the band's at 30,
        // so only white paper is under the colour.
        const uint8_t* paper = p->At(static_cast<int>(25 * s), static_cast<int>((200 - 188) * s));
        EXPECT_GT(paper[0], 240);
        EXPECT_GT(paper[1], 240);
        EXPECT_LT(paper[2], 30);
    }
    remove(original.c_str());
    remove(saved.c_str());
}

// Marks need a colour (and lines and ink a width); a filled shape needs only its interior.
TEST(MarkupDrawTest, AnnotationsWithoutColourDrawNothing)
{
    // With marks false the whole 50 by 50 image must stay white; with true at least one byte must
    // differ.
    struct SCase {
        std::string annotation;
        bool marks;
    };
    // Each failing reason has its own case: no /C, or a /C with a border width of 0. The last ink
    // case has no /Border and must still mark, so a missing width is not the same as zero.
    const std::vector<SCase> cases = {
        {"<< /Subtype /Highlight /Rect [0 0 50 50] /QuadPoints [0 50 50 50 0 0 50 0] >>", false},
        {"<< /Subtype /Underline /Rect [0 0 50 50] /QuadPoints [0 50 50 50 0 0 50 0] >>", false},
        {"<< /Subtype /Ink /Rect [0 0 50 50] /InkList [[5 5 45 45]] >>", false},
        {"<< /Subtype /Ink /Rect [0 0 50 50] /InkList [[5 5 45 45]] /C [1 0 0] /Border [0 0 0] >>", false},
        {"<< /Subtype /Line /Rect [0 0 50 50] /L [5 5 45 45] >>", false},
        {"<< /Subtype /Line /Rect [0 0 50 50] /L [5 5 45 45] /C [1 0 0] /Border [0 0 0] >>", false},
        {"<< /Subtype /Square /Rect [0 0 50 50] >>", false},
        {"<< /Subtype /Square /Rect [0 0 50 50] /IC [0 0 1] >>", true},
        {"<< /Subtype /Ink /Rect [0 0 50 50] /InkList [[5 5 45 45]] /C [1 0 0] >>", true},
    };
    for (const SCase& c : cases) {
        SEdited edited(c.annotation, "draw-nothing");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.annotation;
        int status = 0;
        CPdfGraphicsState* pBefore = nullptr;
        const SRgbImage image = RenderOnDevice(
            50, 50, 72,
            [&](CPdfRasterDevice* pDevice) {
                // Taken inside the callback, because the device exists only there.
                pBefore = pDevice->m_pState;
                int drawn = a->DrawAppearance(pDevice, 0, 0);
                // Compares the pointer, not the contents: a save without its restore, or one
                // restore too many, would leave another state on top even if the values were
                // equal.
                EXPECT_EQ(pDevice->m_pState, pBefore) << c.annotation;
                return drawn;
            },
            &status);
        // Having nothing to draw counts as success, so PDF_OK is expected of the unmarked cases
        // too.
        ASSERT_EQ(status, PDF_OK) << c.annotation;
        EXPECT_EQ(!AllWhite(image), c.marks) << c.annotation;
    }
}

// The drawing slots and the incremental stroke give the device back the state it had: a
// caller's own saved state is neither popped nor changed.
TEST(MarkupDrawTest, DrawingKeepsTheCallersState)
{
    // The choice covers closed shapes, a line with endings, ink and text marks. The circle and the
    // strike-out carry /CA, so changes of opacity are exercised as well.
    const std::vector<std::string> annotations = {
        kAnnotations[0], kAnnotations[1], kAnnotations[2], kAnnotations[5], kAnnotations[6], kAnnotations[8],
    };
    for (const std::string& annotation : annotations) {
        SEdited edited(annotation, "draw-state");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << annotation;
        int status = 0;
        RenderOnDevice(
            200, 200, 72,
            [&](CPdfRasterDevice* pDevice) {
                // This save plays the caller's part. Its state must still be on top after drawing.
                EXPECT_EQ(pDevice->SaveState(), PDF_OK);
                CPdfGraphicsState* pCaller = pDevice->m_pState;
                // A scale of 2, a shift of 5 and an alpha of 17 are unlikely to arise by chance,
                // so a reset or a leftover change shows up in the checks below.
                pCaller->m_CTM = {2, 0, 0, 2, 5, 5};
                pCaller->m_nStrokeAlpha = 17;
                int drawn = a->DrawAppearance(pDevice, 0, 0);
                if (a->GetType() == PDF_ANNOT_INK) {
                    // The arguments are a budget of 2 segments and a skip of 1 point, so this
                    // stroke starts behind the newest point and stops early. That path must hand
                    // the state back too.
                    EXPECT_EQ(Ink(a)->DrawPointsBackwards(pDevice, 2, 1, nullptr), PDF_OK);
                }
                EXPECT_EQ(pDevice->m_pState, pCaller) << annotation;
                EXPECT_EQ(pCaller->m_CTM.a, 2) << annotation;
                EXPECT_EQ(pCaller->m_CTM.e, 5) << annotation;
                EXPECT_EQ(pCaller->m_nStrokeAlpha, 17) << annotation;
                // Comes after the checks, since they read pCaller and this call gives that state
                // up.
                pDevice->RestoreState();
                return drawn;
            },
            &status);
        EXPECT_EQ(status, PDF_OK) << annotation;
    }
}

// Only the newest segments are drawn: what is skipped or beyond the budget stays untouched,
// pixel for pixel as a stroke of just the expected segments.
TEST(MarkupDrawTest, DrawPointsBackwardsDrawsOnlyTheNewestSegments)
{
    typedef std::vector<std::vector<CPdfPoint>> Polylines;
    const std::vector<CPdfPoint> five = {{10, 10}, {50, 10}, {90, 50}, {50, 90}, {10, 50}};
    const std::vector<CPdfPoint> a = {{10, 10}, {90, 10}}, b = {{10, 90}, {90, 90}};
    struct SCase {
        std::vector<std::vector<CPdfPoint>> paths;
        // Counts points from the newest backwards, across path boundaries. A negative value works
        // like 0.
        int skip;
        // Counts segments, not points; a negative value means no limit. Stepping from one path to
        // the previous one costs nothing.
        int budget;
        Polylines expected;
    };
    // With five points, skip 0 and budget 2 the stroke runs from point 4 through 3 to 2. With
    // paths a and b and skip 1 it starts at b's first point, which has no older neighbour in b, so
    // only a's segment is drawn.
    const std::vector<SCase> cases = {
        {{five}, 0, 2, {{five[4], five[3], five[2]}}},
        {{five}, 0, -1, {{five[4], five[3], five[2], five[1], five[0]}}},
        {{five}, 2, -1, {{five[2], five[1], five[0]}}},
        {{five}, -4, 1, {{five[4], five[3]}}},
        {{five}, 0, 0, {}},
        {{five}, 5, -1, {}},
        {{a, b}, 3, -1, {}},  // starts at the first point of the first path: nothing to join
        {{a, b}, 1, -1, {{a[1], a[0]}}},
        {{a, b}, 0, 1, {{b[1], b[0]}}},
        {{a, b}, 0, 2, {{b[1], b[0]}, {a[1], a[0]}}},
    };
    // Differs from the annotation's red /C, so a stroke that ignored the colour argument would not
    // match the expected picture.
    const uint32_t kBlue = 0xFF0000FF;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(i);
        SEdited edited("<< /Subtype /Ink /Rect [0 0 100 100] /InkList [] /C [1 0 0] /Border [0 0 3] >>",
                       "draw-backwards");
        AnnotationPtr annotation = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK);
        // MoveTo begins a new path and AddPoint extends it, so the order of these calls is the age
        // of the points.
        for (const std::vector<CPdfPoint>& path : c.paths)
            for (size_t k = 0; k < path.size(); ++k)
                ASSERT_EQ(k == 0 ? Ink(annotation)->MoveTo(path[k]) : Ink(annotation)->AddPoint(path[k]), PDF_OK);
        int status = 0;
        const SRgbImage drawn = RenderOnDevice(
            100, 100, 72,
            [&](CPdfRasterDevice* pDevice) { return Ink(annotation)->DrawPointsBackwards(pDevice, c.budget, c.skip, &kBlue); },
            &status);
        ASSERT_EQ(status, PDF_OK);
        // The reference is drawn with plain device calls. Width 3, round caps and joins, and the
        // colour must equal those of the ink stroke, as the comparison allows no difference.
        const SRgbImage expected = RenderOnDevice(
            100, 100, 72,
            [&](CPdfRasterDevice* pDevice) {
                CPdfGraphicsState* pState = pDevice->m_pState;
                int result = pState->SetLineWidth(3);
                pState->m_nLineCap = 1;
                pState->m_nLineJoin = 1;
                if (result == PDF_OK)
                    result = pState->SetStrokeColorSpaceByName("DeviceRGB");
                for (int k = 0; k < 3 && result == PDF_OK; ++k)
                    result = pState->GetStrokeColorSpace()->SetComponentByte(k, k == 2 ? 255 : 0);
                for (const std::vector<CPdfPoint>& line : c.expected) {
                    for (size_t k = 0; k < line.size() && result == PDF_OK; ++k)
                        result = k == 0 ? pDevice->MoveTo(line[k].x, line[k].y) : pDevice->LineTo(line[k].x, line[k].y);
                    if (result == PDF_OK)
                        result = pDevice->Stroke();
                    // Clears the path between polylines so that none is joined to, or stroked
                    // again with, the next.
                    pDevice->NewPath();
                }
                return result;
            },
            &status);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_EQ(drawn.rgb, expected.rgb);
        // Keeps two equally blank pictures from passing where segments are expected.
        EXPECT_EQ(AllWhite(drawn), c.expected.empty());
    }
    // Without a colour of its own the stroke takes /C.
    SEdited edited("<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10 90 90]] /C [1 0 0] /Border [0 0 3] >>",
                   "draw-backwards-c");
    AnnotationPtr annotation = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    int status = 0;
    const SRgbImage red = RenderOnDevice(
        100, 100, 72, [&](CPdfRasterDevice* pDevice) { return Ink(annotation)->DrawPointsBackwards(pDevice, -1, 0, nullptr); },
        &status);
    ASSERT_EQ(status, PDF_OK);
    // At 72 dpi a pixel is one unit. The farthest corner of this one is about 1.41 from the
    // diagonal, within the half width of 1.5, so it is fully covered and the colour can be
    // compared exactly.
    const uint8_t* middle = red.At(50, 50);
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 0);
}

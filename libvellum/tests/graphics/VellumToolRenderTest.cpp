/*
 * Renders generated pages with vellum-tool and holds them against mutool and pdftoppm, then checks
 * picture sizes, warnings, argument errors and the export command. Peer comparisons go through
 * CompareRasters, which separates interior pixels from edge pixels, so that interiors can be held
 * tightly while antialiased edges get some room. The export test goes one step further: it renders
 * the exported file with the peers and compares that with our rendering of the source.
 */
#include "RasterScript.h"
#include "TestPeerRender.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {


std::string FeaturePdf(const std::string& content, const std::string& page = "")
{
    // Object 4 is the content stream, the first of the objects handed to OnePagePdf.
    return OnePagePdf("/MediaBox [0 0 144 108] /Contents 4 0 R " + page, {StreamObject(content)});
}

// The name serves both as the trace label and as the stem of the temporary file, so it must be
// usable in a file name.
struct SFeature {
    const char* name;
    const char* content;
};

// One feature a page: fill rules, caps, joins, miter, dashes, clips, q/Q and cm.
const SFeature kFeatures[] = {
    {"nonzero", "0 0 1 rg 20 20 m 120 20 l 70 100 l h 40 30 m 100 30 l 70 80 l h f"},
    {"evenodd", "0 0 1 rg 20 20 m 120 20 l 70 100 l h 40 30 m 100 30 l 70 80 l h f*"},
    {"caps", "0 0 0 RG 10 w 0 J 20 20 m 120 20 l S 1 J 20 50 m 120 50 l S 2 J 20 80 m 120 80 l S"},
    {"joins", "0 0.5 0 RG 8 w 0 j 10 20 m 30 90 l 50 20 l S 1 j 55 20 m 75 90 l 95 20 l S 2 j 100 20 m 120 90 l 140 20 l S"},
    {"miter", "1 0 0 RG 8 w 0 j 1.2 M 10 20 m 40 90 l 70 20 l S 10 M 75 20 m 100 90 l 125 20 l S"},
    {"dashes", "0 0 1 RG 3 w [9 4] 0 d 10 20 m 130 20 l S [2 2 8 2] 3 d 10 50 m 130 95 l S"},
    {"clip", "20 20 80 60 re W n 0 0 1 rg 0 0 144 108 re f"},
    {"clip_evenodd", "0 0 144 108 re 30 30 50 40 re W* n 1 0 0 rg 0 0 144 108 re f"},
    {"clip_then_fill", "0 1 0 rg 10 10 100 80 re W f 1 0 0 rg 0 0 144 108 re f"},
    {"save_restore", "q 2 0 0 2 0 0 cm 0 1 0 rg 10 10 20 20 re f Q 0 0 1 rg 10 10 20 20 re f"},
    {"cm", "1 0 0 1 60 10 cm 0.7071 0.7071 -0.7071 0.7071 0 0 cm 0 0 1 rg 0 0 60 30 re f"},
    {"fill_stroke", "0 0 1 rg 1 0 0 RG 6 w 30 30 80 50 re B 20 20 m 60 90 l 100 20 l b*"},
};

// Interiors within 1 (a few pixels more where stroke joins meet); edges looser, since the
// peers snap axis-aligned rectangle fills and clips to whole pixels where we keep coverage: the
// ink there may differ by a pixel's worth along each edge.
void ExpectLikePeer(const SRgbImage& ours, const SRgbImage& peer, const char* pPeer)
{
    SCOPED_TRACE(pPeer);
    // Sizes come first, as comparing pixels only makes sense between rasters of the same shape.
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    SRasterComparison c = CompareRasters(ours, peer, 1);
    // The division is on integers: a page of 144 x 108 points at 150 dpi has 300 x 225 = 67500
    // pixels, so at most 6 interior pixels may be off.
    EXPECT_LE(c.interiorOff, c.interior / 10000) << "of " << c.interior << " interior pixels";
    EXPECT_LE(c.edgeOver128, c.edge / 3) << "of " << c.edge << " edge pixels";
    // Without this check two blank pages would count as alike.
    EXPECT_GT(c.inkPeer, 0);
    // The ink may differ by 2 percent plus half of the full range of three channels for each edge
    // pixel. With 400 edge pixels the second part is 3 * 255 * 400 / 2 = 153000.
    EXPECT_NEAR(c.inkOurs, c.inkPeer, 0.02 * c.inkPeer + 3 * 255.0 * c.edge / 2);
}

}  // namespace

TEST(VellumToolRenderTest, OneFeaturePagesLookLikeThePeers)
{
    SKIP_WITHOUT_TOOLS("mutool", "pdftoppm");
    for (const SFeature& f : kFeatures) {
        SCOPED_TRACE(f.name);
        std::string pdf = WriteTempFile(std::string(f.name) + ".pdf", FeaturePdf(f.content));
        SToolRun run;
        SRgbImage ours = RenderPdfWithTool(pdf, "--dpi 150 --no-annots", &run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Any warning would appear here, so this also shows that the whole content was accepted.
        EXPECT_EQ(run.err, "");
        ExpectLikePeer(ours, RenderPdfWithMutool(pdf, 150), "mutool");
        ExpectLikePeer(ours, RenderPdfWithPdftoppm(pdf, 150), "pdftoppm");
        unlink(pdf.c_str());
    }
}

TEST(VellumToolRenderTest, SizeFormatsAndWarnings)
{
    // 100 x 50 points at 150 dpi: 208.33 x 104.17 pixels, rounded up.
    std::string pdf = WriteTempFile("size.pdf", OnePagePdf("/MediaBox [0 0 100 50] /Contents 4 0 R",
                                                           {StreamObject("0 0 1 rg 0 0 50 50 re f zzz 1 0 0 rg 50 0 50 50 re f")}));
    SToolRun run;
    SRgbImage image = RenderPdfWithTool(pdf, "", &run);
    EXPECT_EQ(run.exitCode, 0);
    // The unknown operator costs one warning and ends the content, yet the run still succeeds with
    // exit code 0.
    EXPECT_EQ(run.err, "vellum-tool: warning: " + std::string(PdfStatusName(PDF_ERR_INVALID)) + "\n");
    EXPECT_EQ(image.width, 209);
    EXPECT_EQ(image.height, 105);
    // Drawn before the bad operator, white (paper) after it.
    EXPECT_EQ(image.At(20, 50)[2], 255);
    EXPECT_EQ(image.At(20, 50)[0], 0);
    // Column 180 lies at 180 * 72 / 150 = 86.4 points, inside the red rectangle that follows the
    // bad operator. Red would leave the green channel at 0, so the 255 on the next line proves
    // that it was not drawn.
    EXPECT_EQ(image.At(180, 50)[0], 255);
    EXPECT_EQ(image.At(180, 50)[1], 255);

    // At 36 dpi a point is half a pixel, so 100 x 50 points divide evenly and nothing is rounded.
    SRgbImage small = RenderPdfWithTool(pdf, "--dpi 36");
    EXPECT_EQ(small.width, 50);
    EXPECT_EQ(small.height, 25);

    // PNG carries the same picture as PPM.
    SKIP_WITHOUT_TOOLS("pngtopnm");
    std::string png = TempPath("render.png");
    ASSERT_EQ(RunVellumTool("render " + QuoteArgument(pdf) + " 0 " + QuoteArgument(png) + " --dpi 36").exitCode, 0);
    // The fixed eight bytes that open every PNG file.
    EXPECT_EQ(ReadWholeFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    SRgbImage fromPng = ReadPpm(RunCommand("pngtopnm " + QuoteArgument(png)));
    EXPECT_EQ(fromPng.rgb, small.rgb);
    unlink(png.c_str());
    unlink(pdf.c_str());
}

TEST(VellumToolRenderTest, BadArgumentsAndPages)
{
    // Pages count from 0, so page 1 of this single page document is a valid request that fails,
    // with exit code 1. Values refused while the arguments are read give 2.
    std::string pdf = WriteTempFile("args.pdf", FeaturePdf("0 0 1 rg 0 0 10 10 re f"));
    EXPECT_EQ(RunVellumTool("render " + QuoteArgument(pdf) + " 1 " + QuoteArgument(TempPath("x.ppm"))).exitCode, 1);
    EXPECT_EQ(RunVellumTool("render " + QuoteArgument(pdf) + " 0 x.ppm --dpi 0").exitCode, 2);
    EXPECT_EQ(RunVellumTool("render " + QuoteArgument(pdf) + " 0 x.ppm --dpi nan").exitCode, 2);
    EXPECT_EQ(RunVellumTool("render " + QuoteArgument(pdf) + " -1 x.ppm").exitCode, 2);
    EXPECT_EQ(RunVellumTool("export " + QuoteArgument(pdf) + " x.pdf 0 --dpi 7.5").exitCode, 2);
    EXPECT_EQ(RunVellumTool("export " + QuoteArgument(pdf) + " x.pdf 0 --scale -1").exitCode, 2);
    unlink(pdf.c_str());
}

TEST(VellumToolRenderTest, ExportedPagePassesQpdfAndRendersLikeTheSource)
{
    SKIP_WITHOUT_TOOLS("qpdf", "pdftoppm", "mutool");
    // 200 x 150 points at 72 dpi with strips of 100 rows: two strips, the second reaching past
    // the page.
    std::string in = WriteTempFile("export-in.pdf",
                                   OnePagePdf("/MediaBox [0 0 200 150] /Contents 4 0 R",
                                              {StreamObject("0 0 1 rg 10 10 90 130 re f 1 0 0 RG 4 w 20 140 m 190 5 l S "
                                                            "0 0.5 0 rg 120 60 60 60 re f")}));
    std::string out = TempPath("export-out.pdf");
    // The budget is 16 * 200 * 100 = 320000, enough for 100 rows of 200 pixels at 16 bytes each.
    // The 150 rows of the page therefore take two strips.
    SToolRun run = RunVellumTool("export " + QuoteArgument(in) + " " + QuoteArgument(out) + " 0 --dpi 72 --budget " +
                                 std::to_string(16 * 200 * 100));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "strips 2 pixels 200 150\n");
    std::string check;
    EXPECT_EQ(QpdfCheck(out, "", &check), 0) << check;
    SRgbImage ours = RenderPdfWithTool(in, "--dpi 72");
    ASSERT_EQ(ours.width, 200);
    ASSERT_EQ(ours.height, 150);
    // mutool draws the strips pixel for pixel; pdftoppm smooths image edges, so there only the
    // interiors count.
    SRgbImage mutool = RenderPdfWithMutool(out, 72);
    // The loop below walks both buffers with one index, so they must be equally long.
    ASSERT_EQ(mutool.rgb.size(), ours.rgb.size());
    int nOff = 0;
    for (size_t i = 0; i < ours.rgb.size(); ++i)
        nOff += abs(ours.rgb[i] - mutool.rgb[i]) > 1;
    EXPECT_EQ(nOff, 0);
    SRgbImage pdftoppm = RenderPdfWithPdftoppm(out, 72);
    ASSERT_EQ(pdftoppm.width, 200);
    ASSERT_EQ(pdftoppm.height, 150);
    SRasterComparison c = CompareRasters(ours, pdftoppm, 1);
    EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior;
    // The page has 200 * 150 = 30000 pixels. Requiring over 20000 interior ones keeps the check
    // above from passing on a comparison that counted nearly everything as edge.
    EXPECT_GT(c.interior, 20000);
    unlink(in.c_str());
    unlink(out.c_str());
}

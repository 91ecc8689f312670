// vellum-tool stroke: a free-hand stroke written as a form on a page, checked with qpdf, mutool
// and pdftoppm.
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

bool HaveTools()
{
    // Starts as a failure, so a command that never sets the exit code counts as tools missing. The
    // && chain gives 0 only if all three are found.
    int nExit = -1;
    RunCommand("command -v mutool && command -v pdftoppm && command -v qpdf", &nExit);
    return nExit == 0;
}

// A Letter page whose crop box leaves a margin, so that points outside it are clamped.
std::string OnePagePdf()
{
    // The objects are numbered from 1 in this order, so anything the tool adds comes after 4.
    // /Length 25 is the exact size of the content line and has to change with it.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /CropBox [0 0 200 100] /Contents 4 0 R >>",
                     "<< /Length 25 >>\nstream\n0 0 1 rg 10 10 30 30 re f\nendstream"});
}

// What a peer prints on standard error while drawing page 1 (its picture is not kept).
std::string PeerErrors(const std::string& command)
{
    // The order of the redirections matters: standard error is first tied to the captured output,
    // then standard output is thrown away. The other way round both would be lost.
    return RunCommand(command + " 2>&1 >/dev/null");
}

// The page number is fixed at 0, the first page, as pages count from zero here.
SToolRun Stroke(const std::string& in, const std::string& out, const std::string& options)
{
    return RunVellumTool("stroke " + QuoteArgument(in) + " " + QuoteArgument(out) + " 0 " + options);
}

// One dark channel is enough, so the page's blue square, (0, 0, 255), counts through its red and
// green.
size_t Inked(const SRgbImage& image)
{
    size_t n = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        n += image.rgb[i] < 128 || image.rgb[i + 1] < 128 || image.rgb[i + 2] < 128;
    return n;
}

}  // namespace

TEST(StrokeToolTest, StrokesAreFormsEveryPeerDraws)
{
    if (!HaveTools())
        GTEST_SKIP() << "mutool, pdftoppm or qpdf is missing";
    std::string in = WriteTempFile("stroke-in.pdf", OnePagePdf());
    std::string once = TempPath("stroke-once.pdf"), twice = TempPath("stroke-twice.pdf");
    // (150, -20) is clamped to the crop box's bottom edge; (120, 60) is a tap.
    SToolRun run = Stroke(in, once,
                          "--path 20,80 60,40 150,-20 --path 120,60 --width 6 --color CC3366 --opacity 200");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int nForm = 0, nGeneration = -1;
    ASSERT_EQ(sscanf(run.out.c_str(), "bbox %f %f %f %f\nform %d %d", &x1, &y1, &x2, &y2, &nForm, &nGeneration), 6)
        << run.out;
    // The box is the points widened by half the width of 6: 20 - 3 = 17, 150 + 3 = 153 and 80 + 3
    // = 83. At the bottom, the clamped point at y = 0 would give -3, so the box itself is held to
    // the crop box too.
    EXPECT_FLOAT_EQ(x1, 17);
    EXPECT_FLOAT_EQ(y1, 0);
    EXPECT_FLOAT_EQ(x2, 153);
    EXPECT_FLOAT_EQ(y2, 83);
    EXPECT_GT(nForm, 4);
    EXPECT_EQ(nGeneration, 0);
    // Runs on the first result, so /Stroke1 is already taken when this stroke needs a name.
    run = Stroke(once, twice, "--path 100,90 190,10 --width 3 --matrix 1,0,0,1,-10,0");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(QpdfCheck(twice), 0);
    // The second stroke takes the next free name.
    std::string xobjects = RunCommand("mutool show " + QuoteArgument(twice) + " pages/1/Resources/XObject 2>&1");
    EXPECT_NE(xobjects.find("/Stroke1 " + std::to_string(nForm) + " 0 R\n"), std::string::npos) << xobjects;
    EXPECT_NE(xobjects.find("/Stroke2 "), std::string::npos) << xobjects;
    EXPECT_EQ(PeerErrors("mutool draw -q -N -r 72 -o /dev/null " + QuoteArgument(twice) + " 1"), "");
    // Without an output name pdftoppm writes the picture to standard output, which PeerErrors
    // discards; only complaints are left.
    EXPECT_EQ(PeerErrors("pdftoppm -r 72 -f 1 -l 1 " + QuoteArgument(twice)), "");

    SToolRun render;
    SRgbImage ours = RenderPdfWithTool(twice, "--dpi 72", &render);
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const SRgbImage mutool = RenderPdfWithMutool(twice, 72), poppler = RenderPdfWithPdftoppm(twice, 72);
    ASSERT_FALSE(mutool.rgb.empty());
    ASSERT_FALSE(poppler.rgb.empty());
    ExpectSmoothPartsLikePeer(ours, mutool, "mutool", 5);
    ExpectSmoothPartsLikePeer(ours, poppler, "pdftoppm", 5);
    const double ink = static_cast<double>(Inked(ours));
    EXPECT_GT(ink, 400);
    // Pixel counts have to agree within 3 per cent of ours: for 1000 inked pixels a peer may
    // differ by 30.
    EXPECT_NEAR(ink, Inked(mutool), ink * 0.03);
    EXPECT_NEAR(ink, Inked(poppler), ink * 0.03);
}

TEST(StrokeToolTest, FailuresNameTheirStep)
{
    std::string in = WriteTempFile("stroke-fail-in.pdf", OnePagePdf());
    std::string out = TempPath("stroke-fail-out.pdf");
    struct {
        const char* options;
        int exitCode;
        const char* err;
    } table[] = {
        {"", 2, nullptr},
        {"--path", 2, nullptr},
        {"--path 1,2,3", 2, nullptr},
        {"--path 1,2 --matrix 1,0,0,1", 2, nullptr},
        {"--path 1,2 --color 12345", 2, nullptr},
        {"--path nan,2", 1, "vellum-tool: stroke: PDF_ERR_WRONG_TYPE\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.options);
        SToolRun run = Stroke(in, out, row.options);
        EXPECT_EQ(run.exitCode, row.exitCode);
        if (row.err) {
            EXPECT_EQ(run.err, row.err);
        }
    }
    // Calls the tool directly, as Stroke always passes page 0. Page 1 does not exist in a one-page
    // document, so the run stops at the page step, before any stroke.
    SToolRun run = RunVellumTool("stroke " + QuoteArgument(in) + " " + QuoteArgument(out) + " 1 --path 1,2");
    EXPECT_EQ(run.exitCode, 1);
    // With start position 0, rfind can only match at the beginning, so this tests the prefix.
    EXPECT_EQ(run.err.rfind("vellum-tool: page: ", 0), 0u) << run.err;
}

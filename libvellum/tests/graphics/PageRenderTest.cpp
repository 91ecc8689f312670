#include "TestContent.h"
#include "TestPageRender.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfRenderBudget.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint32_t kBackground = 0x12345678;
const int kSize = 10;

// Page 0 of the file rendered onto a 10 x 10 bitmap (page space 0..10 flipped onto it).
SPageRender Render(const std::string& pdf, unsigned nFlags, bool bGoOn, bool bEmptyBitmap = false)
{
    return RenderTestPage(pdf, nFlags, bGoOn, kSize, kBackground, bEmptyBitmap);
}

std::string ContentPdf(const std::string& content, const std::string& extraPage = "",
                       const std::vector<std::string>& more = {})
{
    std::vector<std::string> objects = {StreamObject(content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R " + extraPage, objects);
}

const char* const kBlueLeftHalf = "0 0 1 rg 0 0 5 10 re f";

}  // namespace

TEST(PageRenderTest, FlagsClipHookAndErrorPlace)
{
    struct SCase {
        unsigned flags;
        bool emptyClip;
        bool goOn;
        const char* content;
        int status;
        std::vector<int> warnings;
        uint32_t left, right;  // pixels (2, 5) and (7, 5)
    };
    const uint32_t kBlue = 0xFF0000FF;
    const std::string withError = std::string(kBlueLeftHalf) + " zzz 1 0 0 rg 5 0 5 10 re f";
    // A form of an unknown subtype cannot be drawn: the page goes on, incomplete.
    const std::string undrawn = std::string(kBlueLeftHalf) + " /X0 Do";
    const std::string undrawnResources = "/Resources << /XObject << /X0 5 0 R >> >>";
    const std::string undrawnForm = StreamObject("0 0 1 1 re f", "/Type /XObject /Subtype /PS");
    const std::vector<SCase> cases = {
        {0, false, false, kBlueLeftHalf, 0, {}, kBackground, kBackground},
        {4, false, false, kBlueLeftHalf, 0, {}, 0, 0},
        {1, false, false, kBlueLeftHalf, 0, {}, kBlue, kBackground},
        {5, false, false, kBlueLeftHalf, 0, {}, kBlue, 0},
        {7, false, false, kBlueLeftHalf, 0, {}, kBlue, 0},
        {2, false, false, kBlueLeftHalf, 0, {}, kBackground, kBackground},
        {7, true, false, kBlueLeftHalf, 0, {}, kBackground, kBackground},
        {1, false, false, withError.c_str(), PDF_ERR_INVALID, {PDF_ERR_INVALID}, kBlue, kBackground},
        {1, false, true, withError.c_str(), 0, {PDF_ERR_INVALID}, kBlue, kBackground},
        {7, false, false, undrawn.c_str(), PDF_ERR_NOT_IMPLEMENTED, {PDF_ERR_NOT_IMPLEMENTED}, kBlue, 0},
        {7, false, true, undrawn.c_str(), 0, {PDF_ERR_NOT_IMPLEMENTED}, kBlue, 0},
        {5, true, true, undrawn.c_str(), 0, {}, kBackground, kBackground},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " flags " + std::to_string(c.flags) + (c.emptyClip ? " empty" : "") +
                     (c.goOn ? " go on" : ""));
        SPageRender r = Render(ContentPdf(c.content, undrawnResources, {undrawnForm}), c.flags, c.goOn, c.emptyClip);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.At(2, 5), c.left);
        EXPECT_EQ(r.At(7, 5), c.right);
    }
}

TEST(PageRenderTest, ContentsArraysAndReferencesToThem)
{
    const uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000;
    // Graphics state and an open operand list carry from one stream into the next.
    SPageRender carried = Render(OnePagePdf("/MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R]",
                                        {StreamObject("1 0 0 rg 0 0 5 10"), StreamObject("re f")}),
                             1, false);
    EXPECT_EQ(carried.status, PDF_OK);
    EXPECT_EQ(carried.At(2, 5), kRed);

    // A reference to an array of streams.
    SPageRender indirect = Render(OnePagePdf("/MediaBox [0 0 10 10] /Contents 6 0 R",
                                         {StreamObject("0 0 1 rg"), StreamObject("0 0 5 10 re f"), "[4 0 R 5 0 R]"}),
                              1, false);
    EXPECT_EQ(indirect.status, PDF_OK);
    EXPECT_EQ(indirect.At(2, 5), kBlue);

    // A reference to something else entirely.
    SPageRender number = Render(OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R", {"42"}), 1, false);
    EXPECT_EQ(number.status, PDF_ERR_INVALID);

    // A bad second element goes to the hook; when it says go on, the third still runs.
    const std::string badSecond =
        OnePagePdf("/MediaBox [0 0 10 10] /Contents [4 0 R 7 5 0 R]",
                   {StreamObject("0 0 1 rg 0 0 5 10 re f"), StreamObject("1 0 0 rg 5 0 5 10 re f")});
    SPageRender stop = Render(badSecond, 1, false);
    EXPECT_EQ(stop.status, PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(stop.At(7, 5), kBackground);
    SPageRender goOn = Render(badSecond, 1, true);
    EXPECT_EQ(goOn.status, PDF_OK);
    EXPECT_EQ(goOn.warnings, std::vector<int>{PDF_ERR_WRONG_TYPE});
    EXPECT_EQ(goOn.At(2, 5), kBlue);
    EXPECT_EQ(goOn.At(7, 5), kRed);

    // The last stream missing: the content still ends, and what it left open is reported.
    const std::string lastMissing =
        OnePagePdf("/MediaBox [0 0 10 10] /Contents [4 0 R 9 0 R]", {StreamObject("0 0 1 rg 0 0 5 10 re f [1 2")});
    SPageRender open = Render(lastMissing, 1, true);
    ASSERT_EQ(open.warnings.size(), 2u);
    EXPECT_EQ(open.warnings[0], PDF_ERR_NOT_FOUND);
    EXPECT_EQ(open.warnings[1], PDF_ERR_INVALID);
    EXPECT_EQ(open.At(2, 5), kBlue);
}

TEST(PageRenderTest, NoContentsRendersNothingAndSucceeds)
{
    SPageRender r = Render(OnePagePdf("/MediaBox [0 0 10 10]", {}), 7, false);
    EXPECT_EQ(r.status, PDF_OK);
    EXPECT_EQ(r.At(5, 5), 0u);
}

// Hostile pages end after a bounded amount of work: counted runs, not a clock. The fan-out
// row gets a smaller run budget than a rendering's own so that it is quick under sanitizers;
// the limit it meets is the same code path.
TEST(PageRenderTest, HostilePagesEndAfterBoundedWork)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        out.reserve(s.size() * n);
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Forms 5, 6, ... each drawing the next twice, the last a square: 2^levels runs.
    auto fanOut = [](int levels) {
        std::vector<std::string> forms;
        for (int i = 0; i < levels; ++i) {
            std::string body = i == levels - 1 ? "0 0 1 1 re f" : "/X Do /X Do";
            forms.push_back(StreamObject(body, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject "
                                               "<< /X " + std::to_string(5 + i + 1) + " 0 R >> >>"));
        }
        return ContentPdf("/X Do", "/Resources << /XObject << /X 5 0 R >> >>", forms);
    };
    const uint32_t kRuns = 1000;
    struct SCase {
        const char* name;
        std::string pdf;
        uint32_t runs;       // the run budget of the rendering
        uint32_t maxRuns;    // runs it may start
        bool spent;          // ends by spending the budget
        std::vector<int> warnings;
    };
    const std::vector<SCase> cases = {
        {"10^5 q", ContentPdf(repeat("q ", 100000) + repeat("Q ", 100000) + "0 0 1 rg 0 0 5 10 re f"),
         CPdfRenderScope::kDefaultLimits.nRuns, 1, false, {}},
        {"10^6 operands", ContentPdf(repeat("0 ", 1000000) + "m"), CPdfRenderScope::kDefaultLimits.nRuns, 1, false,
         {PDF_ERR_INVALID}},
        // The load guard refuses the form inside itself: the page is incomplete.
        {"self-drawing form",
         ContentPdf("/X Do", "/Resources << /XObject << /X 5 0 R >> >>",
                    {StreamObject("/X Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X "
                                           "5 0 R >> >>")}),
         CPdfRenderScope::kDefaultLimits.nRuns, 2, false, {PDF_ERR_NOT_IMPLEMENTED}},
        {"2^32 fan-out", fanOut(32), kRuns, kRuns + 1, true, {PDF_ERR_NOT_IMPLEMENTED}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPdfRenderScope::SLimits limits = CPdfRenderScope::kDefaultLimits;
        limits.nRuns = c.runs;
        CPdfRenderScope scope(limits);
        SPageRender r = Render(c.pdf, 7, true);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(scope.IsSpent(), c.spent);
        if (c.spent)
            EXPECT_EQ(scope.GetRunCount(), c.maxRuns) << "runs go on after the budget is spent";
        else
            EXPECT_LE(scope.GetRunCount(), c.maxRuns);
    }
    SPageRender q = Render(cases[0].pdf, 1, false);
    EXPECT_EQ(q.status, PDF_OK);
    EXPECT_EQ(q.At(2, 5), 0xFF0000FFu);
    EXPECT_EQ(Render(cases[1].pdf, 1, false).status, PDF_ERR_INVALID);
}

TEST(PageRenderTest, RenderBudgetSkipsTheRestOnceSpent)
{
    const std::string content = "0 0 1 rg 0 0 5 10 re f 1 0 0 rg 5 0 5 10 re f";
    // 4 operators are allowed: the second rectangle and fill never run, and the page is incomplete.
    {
        CPdfRenderScope scope({4, uint64_t(1) << 30, 100, 8});
        SPageRender r = Render(ContentPdf(content), 1, false);
        EXPECT_EQ(r.status, PDF_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(r.At(2, 5), 0xFF0000FFu);
        EXPECT_EQ(r.At(7, 5), kBackground);
        EXPECT_TRUE(scope.IsSpent());
    }
    {
        CPdfRenderScope scope({1000, 10, 100, 8});
        SPageRender r = Render(ContentPdf(content), 1, true);
        EXPECT_EQ(r.warnings, std::vector<int>{PDF_ERR_NOT_IMPLEMENTED});
        EXPECT_EQ(r.At(2, 5), kBackground);
    }
    {
        // One run only: the page's executor is the second.
        CPdfRenderScope scope({1000, 1000, 1, 8});
        EXPECT_TRUE(scope.StartRun());
        SPageRender r = Render(ContentPdf(content), 1, true);
        EXPECT_EQ(r.warnings, std::vector<int>{PDF_ERR_NOT_IMPLEMENTED});
        EXPECT_EQ(r.At(2, 5), kBackground);
    }
    // Without an outer scope each rendering has the whole budget.
    EXPECT_EQ(Render(ContentPdf(content), 1, false).status, PDF_OK);
}

TEST(PageRenderTest, PixelBuffersAreBoundedInCountAndBytes)
{
    CPdfRenderScope scope;
    CPdfRenderScope nested;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(nested.ReservePixelBuffer(1000, 0)) << i;
    EXPECT_FALSE(scope.ReservePixelBuffer(1, 0));
    nested.ReleasePixelBuffer(1000);
    EXPECT_TRUE(scope.ReservePixelBuffer(1000, 0));
    for (int i = 0; i < 8; ++i)
        scope.ReleasePixelBuffer(1000);
    // Bytes within the document's budget, 256 MB without one.
    EXPECT_TRUE(scope.ReservePixelBuffer(600, 1000));
    EXPECT_FALSE(scope.ReservePixelBuffer(500, 1000));
    scope.ReleasePixelBuffer(600);
    EXPECT_FALSE(scope.ReservePixelBuffer((uint64_t(256) << 20) + 1, 0));
    EXPECT_TRUE(scope.ReservePixelBuffer(uint64_t(256) << 20, 0));
    scope.ReleasePixelBuffer(uint64_t(256) << 20);
    // A refused buffer leaves the content budget as it was.
    EXPECT_FALSE(scope.IsSpent());
}

TEST(PageRenderTest, ExecutorResourcesLoadOncePerExecutor)
{
    std::string pdf = OnePagePdf("/MediaBox [0 0 10 10] /Resources 5 0 R",
                                 {"<< /Type /ExtGState /CA 0.5 >>",
                                  "<< /ExtGState << /G0 4 0 R >> /XObject << /X0 4 0 R >> /Shading [1 2] /Font 7 "
                                  "/Pattern 6 0 R /Properties 7 0 R >>",
                                  "<< /P0 4 0 R >>", "[1]"});
    STestDocument doc = OpenPdfBytes(pdf);
    ASSERT_EQ(doc.status, PDF_OK);
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    CPdfDictionary* pResources = nullptr;
    ASSERT_EQ(page->GetResources(&pResources), PDF_OK);
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin({1, 0, 0, 1, 0, 0}), PDF_OK);
    CPdfOperatorExecutor executor(doc.document.get(), &device);
    ASSERT_NE(executor.SetResources(pResources), nullptr);

    CPdfObject* pFirst = nullptr;
    CPdfObject* pSecond = nullptr;
    ASSERT_EQ(executor.GetResource("ExtGState", "G0", &pFirst), PDF_OK);
    ASSERT_EQ(executor.GetResource("ExtGState", "G0", &pSecond), PDF_OK);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(pFirst->GetType(), PDF_TYPE_DICTIONARY);
    pFirst->Release();
    pSecond->Release();
    // The page's own dictionary still holds the reference.
    CPdfDictionary* pCategory = nullptr;
    ASSERT_EQ(pResources->GetDictionary("ExtGState", &pCategory), PDF_OK);
    EXPECT_EQ(pCategory->Find("G0")->GetType(), PDF_TYPE_REFERENCE);

    // XObjects stay references: their users need the object number.
    CPdfObject* pX = nullptr;
    ASSERT_EQ(executor.GetResource("XObject", "X0", &pX), PDF_OK);
    EXPECT_EQ(pX->GetType(), PDF_TYPE_REFERENCE);
    pX->Release();

    CPdfObject* pNone = nullptr;
    EXPECT_EQ(executor.GetResource("Shading", "S0", &pNone), PDF_ERR_INVALID);
    EXPECT_EQ(executor.GetResource("Font", "F0", &pNone), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(executor.GetResource("ColorSpace", "C0", &pNone), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(executor.GetResource("ExtGState", "G9", &pNone), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(executor.GetResource("Pattern", "P0", &pNone), PDF_OK);
    pNone->Release();
    EXPECT_EQ(executor.GetResource("Properties", "P0", &pNone), PDF_ERR_INVALID);
    pResources->Release();

    CPdfOperatorExecutor bare(doc.document.get(), &device);
    bare.SetResources(nullptr);
    EXPECT_EQ(bare.GetResource("ExtGState", "G0", &pNone), PDF_ERR_NOT_FOUND);
}

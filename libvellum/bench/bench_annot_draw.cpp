// Markup annotations without stored appearances drawn through their drawing slots. A Letter page
// with 2,000 highlights and underlines and 300 ink paths of 200 points, rendered at 150 dpi from
// file to picture next to mutool draw -r 150 (which makes its own appearances) and pdftoppm in the
// same run: counters ours_ms, mutool_ms, ratio_mutool (target at most 1). And the incremental
// ink stroke: DrawPointsBackwards of the 4 newest points of a 5,000-point path after 500 earlier
// paths on a 1080 x 2340 device, next to the device stroking the same segments itself: counters
// backwards_us, raw_us and ratio_raw (target at most 1.2).
#include "InkBench.h"
#include "PageRenderBench.h"
#include "RasterBench.h"

#include "graphics/PdfColorSpace.h"
#include "raster/PdfGraphicsState.h"

#include <stdio.h>

namespace {

std::string MarkupPagePdf()
{
    SBenchRandom r;
    std::vector<std::string> objects = {StreamObject("0 g 0 0 612 792 re S")};
    std::string annots;
    char text[256];
    for (int i = 0; i < 2000; ++i) {
        const float x = r.Next(0, 560), y = r.Next(0, 770), w = r.Next(10, 50);
        snprintf(text, sizeof text,
                 "<< /Type /Annot /Subtype /%s /Rect [%.1f %.1f %.1f %.1f] /C [1 %.2f 0] "
                 "/QuadPoints [%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f] >>",
                 i % 2 ? "Underline" : "Highlight", x, y, x + w, y + 12, r.Next(0, 1), x, y + 12, x + w, y + 12, x, y,
                 x + w, y);
        objects.push_back(text);
    }
    for (int i = 0; i < 300; ++i) {
        std::string points;
        float x = r.Next(50, 560), y = r.Next(50, 740);
        for (int k = 0; k < 200; ++k) {
            x += r.Next(-3, 3);
            y += r.Next(-3, 3);
            snprintf(text, sizeof text, "%.1f %.1f ", x, y);
            points += text;
        }
        objects.push_back("<< /Type /Annot /Subtype /Ink /Rect [0 0 612 792] /C [0 0 1] /Border [0 0 2] /InkList [[" +
                          points + "]] >>");
    }
    for (size_t i = 0; i < objects.size() - 1; ++i)
        annots += std::to_string(5 + i) + " 0 R ";
    return OnePagePdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "]", objects);
}

void DrawMarkupPage(benchmark::State& state)
{
    const std::string path = TempPath("bench-annot-draw.pdf");
    WriteWholeFile(path, MarkupPagePdf());
    RenderPage(state, path);
    unlink(path.c_str());
}

void PrepareStroke(CPdfRasterDevice* pDevice)
{
    CPdfGraphicsState* pState = pDevice->m_pState;
    pState->SetLineWidth(3);
    pState->m_nLineCap = 1;
    pState->m_nLineJoin = 1;
    pState->SetStrokeColorSpaceByName("DeviceRGB");
    for (int k = 0; k < 3; ++k)
        pState->GetStrokeColorSpace()->SetComponentByte(k, k == 2 ? 255 : 0);
}

void DrawNewestPoints(benchmark::State& state)
{
    CTestEditSession session(OnePagePdf("/MediaBox [0 0 360 780]", {}), "bench-ink");
    CPdfInkAnnotation* pInk = NewBenchInk(state, session);
    if (!pInk)
        return;
    SBenchRandom r;
    for (int i = 0; i < 500; ++i) {
        pInk->MoveTo({r.Next(0, 360), r.Next(0, 780)});
        for (int k = 0; k < 20; ++k)
            pInk->AddPoint({r.Next(0, 360), r.Next(0, 780)});
    }
    const std::vector<CPdfPoint> last = AddLoopPath(pInk, 5000, {180, 390}, {150, 350});
    std::vector<uint32_t> pixels(1080u * 2340u, 0);
    CPdfBitmap bitmap = {pixels.data(), 1080, 2340};
    CPdfRasterDevice device(&bitmap, nullptr);
    device.Begin(CPdfMatrix{3, 0, 0, -3, 0, 2340});
    const uint32_t kBlue = 0xFF0000FF;
    double backwards = 0, raw = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (pInk->DrawPointsBackwards(&device, 3, 0, &kBlue) != PDF_OK)
            state.SkipWithError("drawing failed");
        backwards += Milliseconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        device.SaveState();
        PrepareStroke(&device);
        device.MoveTo(last[4999].x, last[4999].y);
        for (int k = 4998; k >= 4996; --k)
            device.LineTo(last[k].x, last[k].y);
        device.Stroke();
        device.NewPath();
        device.RestoreState();
        raw += Milliseconds(std::chrono::steady_clock::now() - start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["backwards_us"] = 1000 * backwards / n;
    state.counters["raw_us"] = 1000 * raw / n;
    state.counters["ratio_raw"] = backwards / raw;
    pInk->Release();
}

}  // namespace

BENCHMARK(DrawMarkupPage)->Name("annot_draw/markup_page_150dpi")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DrawNewestPoints)->Name("annot_draw/newest_4_points")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Page rendering at 150 dpi, anti-aliased, through the whole engine path (open, content,
// annotations): a generated page of 200,000 path operators and page 1 of each corpus file,
// against `mutool draw -r 150` and `pdftoppm -r 150` rendering the same page in the same run.
// Counters: ours_ms, mutool_ms and pdftoppm_ms per page (the peers' whole process, start-up
// included, timed the same way as ours from file to picture) and the ratio ours/mutool, whose
// target is below 1.
#include "PageRenderBench.h"
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 200,000 operators: moves, lines, curves, rectangles and fills in many colours.
std::string ManyPathsPdf()
{
    std::string content;
    char text[160];
    unsigned state = 12345;
    auto next = [&state](float lo, float hi) {
        state = state * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    };
    int nOperators = 0;
    while (nOperators < 200000) {
        float x = next(0, 612), y = next(0, 792);
        snprintf(text, sizeof text, "%.3f %.3f %.3f rg %.2f %.2f m %.2f %.2f l %.2f %.2f %.2f %.2f %.2f %.2f c h f\n",
                 next(0, 1), next(0, 1), next(0, 1), x, y, x + next(-20, 20), y + next(-20, 20), x + next(-20, 20),
                 y + next(-20, 20), x + next(-20, 20), y + next(-20, 20), x, y);
        content += text;
        snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f re f*\n", next(0, 612), next(0, 792), next(2, 30), next(2, 30));
        content += text;
        nOperators += 8;
    }
    return OnePagePdf("/MediaBox [0 0 612 792] /Contents 4 0 R", {StreamObject(content)});
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string generated = TempPath("bench-render-paths.pdf");
    WriteWholeFile(generated, ManyPathsPdf());
    benchmark::RegisterBenchmark("render/paths_200k", [&](benchmark::State& s) { RenderPage(s, generated); })
        ->Unit(benchmark::kMillisecond);
    for (const std::string& path : CorpusPdfPaths()) {
        std::string name = "render/" + path.substr(path.rfind('/') + 1);
        benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& s) { RenderPage(s, path); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(generated.c_str());
    return 0;
}

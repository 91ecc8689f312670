// Page rendering at 150 dpi, anti-aliased, through the whole engine path (open, content,
// annotations): a generated page of 200,000 path operators and page 1 of each corpus file,
// against `mutool draw -r 150` and `pdftoppm -r 150` rendering the same page in the same run.
// Counters: ours_ms, mutool_ms and pdftoppm_ms per page (the peers' whole process, start-up
// included, timed the same way as ours from file to picture) and the ratio ours/mutool, whose
// target is below 1.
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

const int kDpi = 150;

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

// Opens the file and renders its first page once; the status.
int RenderOnce(const std::string& path)
{
    STestDocument doc = OpenPdfPath(path);
    if (doc.status != PDF_OK)
        return doc.status;
    PagePtr page(new CTestHookPage(true));
    int status = page->Open(doc.document.get(), 0);
    float w = 0, h = 0;
    if (status == PDF_OK)
        status = page->GetContentSize(&w, &h);
    if (status != PDF_OK)
        return status;
    const float s = kDpi / 72.0f;
    int width = static_cast<int>(ceilf(w * s - 0.001f)), height = static_cast<int>(ceilf(h * s - 0.001f));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfMatrix m;
    status = page->MakeTransformMappingContentToRect(&m, 0, 0, w * s, h * s);
    return status == PDF_OK ? page->LoadContent(m, &bitmap, nullptr, 7) : status;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double TimeCommand(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    RunCommand(command + " >/dev/null 2>&1", &exitCode);
    return exitCode == 0 ? Milliseconds(std::chrono::steady_clock::now() - start) : NAN;
}

void RenderPage(benchmark::State& state, const std::string& path)
{
    const std::string out = TempPath("bench-render");
    const std::string quoted = ShellQuote(path);
    double ours = 0, mutool = 0, pdftoppm = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RenderOnce(path));
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        mutool += TimeCommand("mutool draw -q -r 150 -o " + ShellQuote(out + ".ppm") + " " + quoted + " 1");
        pdftoppm += TimeCommand("pdftoppm -r 150 -f 1 -l 1 " + quoted + " " + ShellQuote(out));
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["mutool_ms"] = mutool / n;
    state.counters["pdftoppm_ms"] = pdftoppm / n;
    state.counters["ratio_mutool"] = ours / mutool;
    unlink((out + ".ppm").c_str());
    unlink((out + "-1.ppm").c_str());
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

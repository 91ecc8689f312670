#ifndef VELLUM_BENCH_PAGERENDERBENCH_H
#define VELLUM_BENCH_PAGERENDERBENCH_H

// Timing of whole-page renders at 150 dpi against the peers rendering the same page in the same
// run: our open, content and annotations from file to picture, and the peers' whole process.
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kDpi = 150;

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

// Counters: ours_ms, mutool_ms and pdftoppm_ms per page and the ratio ours / mutool.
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
        mutool += TimeCommandMs("mutool draw -q -r 150 -o " + ShellQuote(out + ".ppm") + " " + quoted + " 1");
        pdftoppm += TimeCommandMs("pdftoppm -r 150 -f 1 -l 1 " + quoted + " " + ShellQuote(out));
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

#endif

// A free-hand stroke of 100,000 points on a Letter page.
// - WriteContent into a fresh appearance stream writer, beside a raw snprintf loop that prints
//   the same "x y l" lines into a preallocated buffer in the same run. Counters: writer_ms and
//   snprintf_ms per stroke and their ratio (target at most 2).
// - Render at 150 dpi, beside mutool drawing the written stroke as a page at 150 dpi: mutool's
//   raster time is its run at 150 dpi minus its run at 1 dpi. Counters: render_ms,
//   mutool_raster_ms and their ratio (target at most 1).
#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPath.h"
#include "RasterScript.h"
#include "RasterBench.h"
#include "TestBenchFiles.h"
#include "TestTool.h"
#include "core/PdfObject.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfRasterDevice.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kPoints = 100000;

// A random walk over a Letter page, one list per 1,000 points like pen strokes.
CPdfContentPath* MakeStroke()
{
    CPdfContentObject* pObject = nullptr;
    if (CPdfContentObject::Create(PDF_CONTENT_PATH, &pObject) != 0)
        abort();
    CPdfContentPath* pPath = static_cast<CPdfContentPath*>(pObject);
    pPath->SetLineWidth(2.5f);
    pPath->SetStrokeColorRGB(0x3366CC);
    unsigned state = 12345;
    float x = 300, y = 400;
    for (int i = 0; i < kPoints; ++i) {
        state = state * 1103515245u + 12345u;
        x += static_cast<float>(static_cast<int>((state >> 8) % 2001) - 1000) / 500.0f;
        y += static_cast<float>(static_cast<int>((state >> 19) % 2001) - 1000) / 500.0f;
        if (i % 1000 == 0)
            pPath->MoveTo({x, y});
        else
            pPath->AddPoint({x, y});
    }
    return pPath;
}

void BM_WriteContent(benchmark::State& state)
{
    CPdfContentPath* pPath = MakeStroke();
    std::vector<CPdfPoint> points;
    for (auto* list = pPath->GetPointLists().Head(); list; list = list->next)
        for (auto* point = list->value->Head(); point; point = point->next)
            points.push_back(point->value);
    std::vector<char> raw(static_cast<size_t>(kPoints) * 64);
    double writerMs = 0, snprintfMs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            CPdfAppearanceStream writer;
            writer.Begin({0, 0}, {612, 792}, {1, 0, 0, 1, 0, 0}, nullptr);
            if (pPath->WriteContent(&writer) != 0)
                abort();
            bytes = writer.GetContent().Length();
            benchmark::DoNotOptimize(writer.GetContent().Data());
        }
        auto t1 = std::chrono::steady_clock::now();
        char* p = raw.data();
        for (const CPdfPoint& point : points)
            p += snprintf(p, 64, "%.3f %.3f l\n", static_cast<double>(point.x), static_cast<double>(point.y));
        benchmark::DoNotOptimize(raw.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        writerMs += Milliseconds(t1 - t0);
        snprintfMs += Milliseconds(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    double n = static_cast<double>(state.iterations());
    state.counters["writer_ms"] = writerMs / n;
    state.counters["snprintf_ms"] = snprintfMs / n;
    state.counters["ratio"] = writerMs / snprintfMs;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    pPath->Release();
}
BENCHMARK(BM_WriteContent)->UseManualTime()->Unit(benchmark::kMillisecond);

// The written stroke as a one-page PDF, its graphics states given to the script as "% gs" lines.
std::string StrokePdf(CPdfContentPath* pPath)
{
    CPdfAppearanceStream writer;
    writer.Begin({0, 0}, {612, 792}, {1, 0, 0, 1, 0, 0}, nullptr);
    if (pPath->WriteContent(&writer) != 0)
        abort();
    CPdfDictionary* pResources = nullptr;
    CPdfDictionary* pStates = nullptr;
    writer.GetFormDictionary()->GetDictionary("Resources", &pResources);
    pResources->GetDictionary("ExtGState", &pStates);
    std::string text;
    for (auto* entry = pStates->First(); entry; entry = CPdfDictionary::Next(entry)) {
        CPdfDictionary* pState = nullptr;
        pStates->GetDictionary(entry->key, &pState);
        float fWidth = 1;
        pState->GetReal("LW", &fWidth);
        text += "% gs /" + std::string(entry->key) + " << /LW " + std::to_string(fWidth) + " /LC 1 /LJ 1 >>\n";
    }
    text.append(writer.GetContent().Data(), writer.GetContent().Length());
    return WriteTempFile("stroke.pdf", CRasterScript(text).Pdf(612, 792));
}

void BM_Render(benchmark::State& state)
{
    const int nDpi = 150;
    const float s = nDpi / 72.0f;
    const int width = 612 * nDpi / 72, height = 792 * nDpi / 72;
    CPdfContentPath* pPath = MakeStroke();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    double renderMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CPdfBitmap bitmap = {pixels.data(), width, height};
        CPdfRasterDevice device(&bitmap, nullptr);
        if (device.Begin(CPdfMatrix{s, 0, 0, -s, 0, 792 * s}) != 0 || device.BeginContent() != 0 ||
            pPath->Render(&device) != 0)
            abort();
        device.EndContent();
        benchmark::DoNotOptimize(pixels.data());
        auto t1 = std::chrono::steady_clock::now();
        renderMs += Milliseconds(t1 - t0);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["render_ms"] = renderMs / static_cast<double>(state.iterations());
    std::string pdf = StrokePdf(pPath);
    double mutoolMs = MutoolRasterMs(pdf, nDpi);
    unlink(pdf.c_str());
    if (mutoolMs > 0) {
        state.counters["mutool_raster_ms"] = mutoolMs;
        state.counters["ratio"] = renderMs / static_cast<double>(state.iterations()) / mutoolMs;
    }
    pPath->Release();
}
BENCHMARK(BM_Render)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

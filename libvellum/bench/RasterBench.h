#ifndef VELLUM_BENCH_RASTERBENCH_H
#define VELLUM_BENCH_RASTERBENCH_H

// What the raster benchmarks share: a page of content drawn by the device, timed, its peak
// memory measured in a child, and the same page drawn by mutool in the same run: mutool's
// raster time is its run at the page's resolution minus its run at 1 dpi (interpretation and
// start-up only). Counters: device_ms and mutool_raster_ms per page and their ratio (target at
// most 1), Mpixel/s of page composited, and peak memory: the bitmap (bitmap_MB) plus what
// drawing the page once adds to a child of the benchmark (device_MB), against mutool's whole
// process (mutool_MB).
#include "RasterScript.h"
#include "TestBenchFiles.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A page: Letter at 150 dpi unless a benchmark asks for another size.
struct SRasterPage {
    int widthPt = 612, heightPt = 792, dpi = 150;
    int Width() const { return widthPt * dpi / 72; }
    int Height() const { return heightPt * dpi / 72; }
};

struct SBenchRandom {
    unsigned state = 12345;
    float Next(float lo, float hi)
    {
        state = state * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

// A random colour operator: op is rg for fills, RG for strokes.
inline std::string BenchColour(SBenchRandom& r, const char* op)
{
    char text[64];
    snprintf(text, sizeof text, "%.3f %.3f %.3f %s\n", r.Next(0, 1), r.Next(0, 1), r.Next(0, 1), op);
    return text;
}

// Draws the page once onto pixels (cleared first); the device's status.
inline int DrawRasterPage(const CRasterScript& script, const SRasterPage& page, std::vector<uint32_t>& pixels)
{
    memset(pixels.data(), 0, pixels.size() * sizeof(uint32_t));
    CPdfBitmap bitmap = {pixels.data(), page.Width(), page.Height()};
    CPdfRasterDevice device(&bitmap, nullptr);
    const float s = page.dpi / 72.0f;
    int status = device.Begin(CPdfMatrix{s, 0, 0, -s, 0, page.heightPt * s});
    return status == PDF_OK ? script.Run(&device) : status;
}

// A /proc/self/status value in MiB ("VmRSS", "VmHWM").
inline double StatusMB(const char* key)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0 && line[n] == ':')
            kb = atof(line + n + 1);
    fclose(f);
    return kb / 1024;
}

// What drawing the page once adds to the peak resident size beyond the bitmap, measured in a
// forked child so that this process's own buffers do not count; -1 on failure.
inline double DrawingPeakMB(const CRasterScript& script, const SRasterPage& page)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<uint32_t> pixels(static_cast<size_t>(page.Width()) * page.Height());
        // The peak starts again from here (Linux resets it on "5").
        if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
            fputs("5", f);
            fclose(f);
        }
        double start = StatusMB("VmRSS");
        double added = DrawRasterPage(script, page, pixels) == PDF_OK ? StatusMB("VmHWM") - start : -1;
        ssize_t written = write(fds[1], &added, sizeof added);
        _exit(written == sizeof added ? 0 : 1);
    }
    close(fds[1]);
    double added = -1;
    if (pid < 0 || read(fds[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return added;
}

inline double Seconds(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    RunCommand(command, &exitCode);
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return exitCode == 0 ? t : -1;
}

// The least of three runs at dpi minus the least of three at 1 dpi, in ms; -1 on failure.
inline double MutoolRasterMs(const std::string& pdf, int dpi)
{
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 2; ++i) {
            double t = Seconds("mutool draw -q -r " + std::to_string(i ? 1 : dpi) + " -A 8 -N -F pnm -o /dev/null " +
                               ShellQuote(pdf) + " 1 2>/dev/null");
            if (t < 0)
                return -1;
            best[i] = t < best[i] ? t : best[i];
        }
    return (best[0] - best[1]) * 1000;
}

// Times the page against mutool and sets the counters.
inline void RunRasterPage(benchmark::State& state, const std::string& content, const SRasterPage& page = SRasterPage())
{
    const CRasterScript script(content);
    const int width = page.Width(), height = page.Height();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (DrawRasterPage(script, page, pixels) != PDF_OK) {
            state.SkipWithError("drawing failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(pixels.data());
    }
    const double deviceMs = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["device_ms"] = deviceMs;
    state.counters["Mpixel/s"] = benchmark::Counter(width * static_cast<double>(height) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["device_MB"] = DrawingPeakMB(script, page);
    state.counters["bitmap_MB"] = width * static_cast<double>(height) * 4 / 1048576;
    if (!MutoolAvailable())
        return;
    std::string pdf = TempPath("bench-raster.pdf");
    if (!WriteWholeFile(pdf, script.Pdf(page.widthPt, page.heightPt)))
        return;
    double mutoolMs = MutoolRasterMs(pdf, page.dpi);
    if (mutoolMs > 0) {
        state.counters["mutool_raster_ms"] = mutoolMs;
        state.counters["ratio"] = deviceMs / mutoolMs;
    }
    state.counters["mutool_MB"] = RunChildPeakMB({"mutool", "draw", "-q", "-r", std::to_string(page.dpi), "-A", "8", "-N", "-F", "pnm",
                                                  "-o", "/dev/null", pdf, "1"});
    unlink(pdf.c_str());
}
#endif

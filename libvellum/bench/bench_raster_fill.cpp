// Fill speed of the drawing device on Letter pages at 150 dpi (20,000 small triangles, 200
// large Bezier blobs, 5,000 rectangles, even-odd stars), the operations tokenised beforehand,
// against mutool drawing the same page in the same run: mutool's raster time is its run at
// 150 dpi minus its run at 1 dpi (interpretation and start-up only). Counters: device_ms and
// mutool_raster_ms per page and their ratio (target at most 1), Mpixel/s of page composited,
// and peak memory: the bitmap (bitmap_MB) plus what drawing the page once adds to a child of
// the benchmark (device_MB), against mutool's whole process (their sum at most mutool_MB).
#include "RasterScript.h"
#include "TestBenchFiles.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kWidthPt = 612, kHeightPt = 792, kDpi = 150;
const int kWidth = kWidthPt * kDpi / 72, kHeight = kHeightPt * kDpi / 72;

struct SRandom {
    unsigned state = 12345;
    float Next(float lo, float hi)
    {
        state = state * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

std::string Colour(SRandom& r)
{
    char text[64];
    snprintf(text, sizeof text, "%.3f %.3f %.3f rg\n", r.Next(0, 1), r.Next(0, 1), r.Next(0, 1));
    return text;
}

std::string Triangles()
{
    SRandom r;
    std::string out;
    char text[160];
    for (int i = 0; i < 20000; ++i) {
        float x = r.Next(0, kWidthPt), y = r.Next(0, kHeightPt);
        if (i % 50 == 0)
            out += Colour(r);
        snprintf(text, sizeof text, "%.2f %.2f m %.2f %.2f l %.2f %.2f l f\n", x, y, x + r.Next(-8, 8),
                 y + r.Next(-8, 8), x + r.Next(-8, 8), y + r.Next(-8, 8));
        out += text;
    }
    return out;
}

std::string Blobs()
{
    SRandom r;
    std::string out;
    char text[400];
    for (int i = 0; i < 200; ++i) {
        float cx = r.Next(0, kWidthPt), cy = r.Next(0, kHeightPt), s = r.Next(40, 160);
        out += Colour(r);
        snprintf(text, sizeof text,
                 "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                 "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f\n",
                 cx + s, cy, cx + s, cy + s * r.Next(0.3f, 0.8f), cx + s * 0.5f, cy + s, cx, cy + s,  //
                 cx - s * r.Next(0.3f, 0.8f), cy + s, cx - s, cy + s * 0.5f, cx - s, cy,               //
                 cx - s, cy - s * r.Next(0.3f, 0.8f), cx - s * 0.5f, cy - s, cx, cy - s,               //
                 cx + s * r.Next(0.3f, 0.8f), cy - s, cx + s, cy - s * 0.5f, cx + s, cy);
        out += text;
    }
    return out;
}

std::string Rectangles()
{
    SRandom r;
    std::string out;
    char text[128];
    for (int i = 0; i < 5000; ++i) {
        if (i % 20 == 0)
            out += Colour(r);
        snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f re f\n", r.Next(0, kWidthPt), r.Next(0, kHeightPt),
                 r.Next(2, 60), r.Next(2, 60));
        out += text;
    }
    return out;
}

std::string Stars()
{
    SRandom r;
    std::string out;
    char text[64];
    for (int i = 0; i < 300; ++i) {
        float cx = r.Next(0, kWidthPt), cy = r.Next(0, kHeightPt), radius = r.Next(20, 200);
        int points = 5 + 2 * (i % 4);
        out += Colour(r);
        for (int k = 0; k < points; ++k) {
            double t = 2 * M_PI * k * (points / 2) / points;
            snprintf(text, sizeof text, "%.2f %.2f %s\n", cx + radius * cos(t), cy + radius * sin(t), k ? "l" : "m");
            out += text;
        }
        out += "h f*\n";
    }
    return out;
}

struct SFixture {
    const char* name;
    std::string (*make)();
};
const SFixture kFixtures[] = {{"triangles", Triangles}, {"blobs", Blobs}, {"rectangles", Rectangles}, {"stars", Stars}};

// Draws the page once onto pixels (cleared first); the device's status.
int Draw(const CRasterScript& script, std::vector<uint32_t>& pixels)
{
    memset(pixels.data(), 0, pixels.size() * sizeof(uint32_t));
    CPdfBitmap bitmap = {pixels.data(), kWidth, kHeight};
    CPdfRasterDevice device(&bitmap, nullptr);
    const float s = kDpi / 72.0f;
    int status = device.Begin(CPdfMatrix{s, 0, 0, -s, 0, kHeightPt * s});
    return status == PDF_OK ? script.Run(&device) : status;
}

// A /proc/self/status value in MiB ("VmRSS", "VmHWM").
double StatusMB(const char* key)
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
double DrawingPeakMB(const CRasterScript& script)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
        // The peak starts again from here (Linux resets it on "5").
        if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
            fputs("5", f);
            fclose(f);
        }
        double start = StatusMB("VmRSS");
        double added = Draw(script, pixels) == PDF_OK ? StatusMB("VmHWM") - start : -1;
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

void BM_RasterFill(benchmark::State& state)
{
    const SFixture& fixture = kFixtures[state.range(0)];
    state.SetLabel(fixture.name);
    const CRasterScript script(fixture.make());
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (Draw(script, pixels) != PDF_OK) {
            state.SkipWithError("drawing failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(pixels.data());
    }
    const double deviceMs = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["device_ms"] = deviceMs;
    state.counters["Mpixel/s"] = benchmark::Counter(kWidth * static_cast<double>(kHeight) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["device_MB"] = DrawingPeakMB(script);
    state.counters["bitmap_MB"] = kWidth * static_cast<double>(kHeight) * 4 / 1048576;
    if (!MutoolAvailable())
        return;
    std::string pdf = TempPath("bench-raster.pdf");
    if (!WriteWholeFile(pdf, script.Pdf(kWidthPt, kHeightPt)))
        return;
    double mutoolMs = MutoolRasterMs(pdf, kDpi);
    if (mutoolMs > 0) {
        state.counters["mutool_raster_ms"] = mutoolMs;
        state.counters["ratio"] = deviceMs / mutoolMs;
    }
    state.counters["mutool_MB"] = RunChildPeakMB({"mutool", "draw", "-q", "-r", "150", "-A", "8", "-N", "-F", "pnm",
                                                  "-o", "/dev/null", pdf, "1"});
    unlink(pdf.c_str());
}
BENCHMARK(BM_RasterFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

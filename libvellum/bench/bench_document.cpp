// Opening a large PDF and loading every object with its decoded stream data, side by side with
// `qpdf --check` on the same file. Both run as child processes so that time and peak memory are
// measured the same way; the in-process run shows the engine without process start-up.
// The file is built from the corpus with qpdf (every page of every clean unencrypted file, several
// times over, with and without object streams).
//
// A generated file of 200,000 small objects behind a classic table shows the cost per object
// load: `vellum-tool load-all` next to `mutool clean -d`, both as children, each iteration
// timing one run of each; "ratio" is the engine's time over mutool's.
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "TestBenchFiles.h"
#include "TestDiskFile.h"

#include <benchmark/benchmark.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ToolPath()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "vellum-tool";
    self[n] = 0;
    std::string dir(self);
    return dir.substr(0, dir.rfind('/')) + "/vellum-tool";
}

void Setup(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("corpus or qpdf missing");
        return;
    }
    struct stat st = {};
    stat(path.c_str(), &st);
    state.counters["file_MB"] = st.st_size / 1048576.0;
}

void BM_VellumToolLoadAll(benchmark::State& state)
{
    const std::string& path = BigCorpusPdf(state.range(0) != 0);
    Setup(state, path);
    double peak = 0;
    for (auto _ : state)
        peak = RunChildPeakMB({ToolPath(), "load-all", path});
    state.counters["peak_MB"] = peak;
}

void BM_QpdfCheck(benchmark::State& state)
{
    const std::string& path = BigCorpusPdf(state.range(0) != 0);
    Setup(state, path);
    double peak = 0;
    for (auto _ : state)
        peak = RunChildPeakMB({"qpdf", "--check", path});
    state.counters["peak_MB"] = peak;
}

void BM_DocumentOpenAndLoadAll(benchmark::State& state)
{
    const std::string& path = BigCorpusPdf(state.range(0) != 0);
    Setup(state, path);
    size_t objects = 0;
    for (auto _ : state) {
        CTestDiskFile* file = nullptr;
        if (CTestDiskFile::Open(path.c_str(), "rb", &file) != PDF_OK) {
            state.SkipWithError("open");
            break;
        }
        {
            CPdfDocument document(nullptr, nullptr, 1u << 30);
            if (document.Open(file, 0) != PDF_OK) {
                state.SkipWithError("document open");
            } else {
                uint64_t nDecoded = 0;
                objects = LoadEveryObject(document, &nDecoded);
                benchmark::DoNotOptimize(nDecoded);
            }
        }
        file->Release();
    }
    state.counters["objects"] = static_cast<double>(objects);
}

void BM_ClassicObjectsVsMutoolClean(benchmark::State& state)
{
    const std::string& path = ManyObjectsPdf(static_cast<int>(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("the generated file could not be written");
        return;
    }
    const std::string out = path + ".clean.pdf";
    double own = 0, peer = 0;
    for (auto _ : state) {
        double t = RunChildSeconds({ToolPath(), "load-all", path});
        double m = RunChildSeconds({"mutool", "clean", "-d", path, out});
        if (t < 0 || m < 0) {
            state.SkipWithError(t < 0 ? "vellum-tool load-all failed" : "mutool clean failed or is missing");
            break;
        }
        state.SetIterationTime(t);
        own += t;
        peer += m;
    }
    unlink(out.c_str());
    if (peer > 0) {
        state.counters["mutool_ms"] = 1000 * peer / static_cast<double>(state.iterations());
        state.counters["ratio"] = own / peer;
    }
}

}  // namespace

BENCHMARK(BM_ClassicObjectsVsMutoolClean)->Arg(200000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DocumentOpenAndLoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VellumToolLoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

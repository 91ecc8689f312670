// Opening a large PDF and loading every object with its decoded stream data, side by side with
// `qpdf --check` on the same file. Both run as child processes so that time and peak memory are
// measured the same way; the in-process run shows the engine without process start-up.
// The file is built from the corpus with qpdf (every page of every clean unencrypted file, several
// times over, with and without object streams).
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

}  // namespace

BENCHMARK(BM_DocumentOpenAndLoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VellumToolLoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

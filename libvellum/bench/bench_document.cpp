// Opening a large PDF and loading every object with its decoded stream data, side by side with
// `qpdf --check` on the same file. Both run as child processes so that time and peak memory are
// measured the same way; the in-process run shows the engine without process start-up.
// The file is built from the corpus with qpdf (every page of every clean unencrypted file, several
// times over, with and without object streams).
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "AnyObjectReader.h"
#include "TestCorpus.h"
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

const int kCopies = 8;

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// Removes the built files when the program ends.
struct BuiltFiles {
    std::vector<std::string> paths;
    ~BuiltFiles()
    {
        for (const std::string& p : paths)
            unlink(p.c_str());
    }
};
BuiltFiles g_built;

// The large file, built once per variant; empty when the corpus or qpdf is missing.
const std::string& BigPdf(bool bObjectStreams)
{
    static std::string paths[2];
    std::string& path = paths[bObjectStreams];
    if (!path.empty())
        return path;
    std::string pages;
    for (const std::string& file : CorpusPdfPaths()) {
        // Only files that qpdf reads without complaint and without a password can be merged.
        std::string check = "qpdf --requires-password " + Quote(file) + " >/dev/null 2>&1";
        int rc = system(check.c_str());
        std::string clean = "qpdf --check " + Quote(file) + " >/dev/null 2>&1";
        if (WIFEXITED(rc) && WEXITSTATUS(rc) == 2 && system(clean.c_str()) == 0)
            pages += " " + Quote(file);
    }
    if (pages.empty())
        return path;
    // qpdf merges pages of one path only once: each round takes copies under new names.
    std::string all;
    std::string dir = "/tmp/vellum-bench-pages-" + std::to_string(getpid());
    for (int i = 0; i < kCopies; ++i) {
        std::string copy = dir + "/" + std::to_string(i);
        std::string cmd = "mkdir -p " + copy + " && cp" + pages + " " + copy + "/";
        if (system(cmd.c_str()) != 0)
            return path;
        for (const std::string& file : CorpusPdfPaths())
            if (pages.find(Quote(file)) != std::string::npos)
                all += " " + Quote(copy + "/" + file.substr(file.rfind('/') + 1));
    }
    std::string out = "/tmp/vellum-bench-big-" + std::to_string(getpid()) + (bObjectStreams ? "-objstm" : "") + ".pdf";
    std::string cmd = "qpdf --empty --warning-exit-0 " + std::string(bObjectStreams ? "--object-streams=generate " : "") +
                      "--pages" + all + " -- " + Quote(out) + " >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) {
        path = out;
        g_built.paths.push_back(out);
    }
    std::string clean = "rm -rf " + dir;
    if (system(clean.c_str()) != 0)
        path.clear();
    return path;
}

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

// Runs the command line in a child; its peak resident size in MiB, or -1.
double RunChild(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss / 1024.0;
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
    const std::string& path = BigPdf(state.range(0) != 0);
    Setup(state, path);
    double peak = 0;
    for (auto _ : state)
        peak = RunChild({ToolPath(), "load-all", path});
    state.counters["peak_MB"] = peak;
}

void BM_QpdfCheck(benchmark::State& state)
{
    const std::string& path = BigPdf(state.range(0) != 0);
    Setup(state, path);
    double peak = 0;
    for (auto _ : state)
        peak = RunChild({"qpdf", "--check", path});
    state.counters["peak_MB"] = peak;
}

void BM_DocumentOpenAndLoadAll(benchmark::State& state)
{
    const std::string& path = BigPdf(state.range(0) != 0);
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
                CAnyObjectReader object(&document);
                objects = 0;
                const CPdfXRefTable& table = document.GetXRefTable();
                for (auto* node = table.First(); node; node = CPdfXRefTable::Next(node))
                    objects += document.LoadObject(static_cast<int>(CPdfXRefTable::Number(node)),
                                                   static_cast<int>(CPdfXRefTable::Generation(node)), &object) == PDF_OK;
                benchmark::DoNotOptimize(object.DecodedLength());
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

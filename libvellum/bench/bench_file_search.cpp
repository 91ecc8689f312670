// The backward keyword searches over a file on disk: the usual case (the keyword in the last
// bytes) and the damaged one (no keyword at all, so the whole file is read backwards).
#include "core/PdfErrors.h"
#include "core/PdfFile.h"

#include "TestDiskFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// A temporary file of the given size, ending in the tail; removed at exit of the benchmark.
class TempFile {
public:
    TempFile(size_t size, const std::string& tail)
    {
        char path[] = "/tmp/vellum-bench-XXXXXX";
        int fd = mkstemp(path);
        m_path = path;
        std::string block(1 << 16, 'q');
        for (size_t done = 0; done + tail.size() < size; done += block.size()) {
            size_t n = std::min(block.size(), size - tail.size() - done);
            if (write(fd, block.data(), n) != static_cast<ssize_t>(n))
                abort();
        }
        if (write(fd, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size()))
            abort();
        close(fd);
    }
    ~TempFile() { unlink(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

void Search(benchmark::State& state, const std::string& tail, int expected)
{
    size_t size = static_cast<size_t>(state.range(0)) << 20;
    TempFile temp(size, tail);
    CTestDiskFile* file = nullptr;
    if (CTestDiskFile::Open(temp.Path(), "rb", &file) != PDF_OK)
        abort();
    for (auto _ : state) {
        if (file->FindStartXRef(0) != expected)
            abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (expected == PDF_OK ? 4096 : size));
    file->Release();
}

void BM_StartXRefAtTheEnd(benchmark::State& state)
{
    Search(state, "xref\nstartxref\n0\n%%EOF\n", PDF_OK);
}

void BM_StartXRefMissing(benchmark::State& state)
{
    Search(state, "trailer\n<<>>\n%%EOF\n", PDF_ERR_NOT_FOUND);
}

}  // namespace

BENCHMARK(BM_StartXRefAtTheEnd)->Arg(32);
BENCHMARK(BM_StartXRefMissing)->Arg(32)->Unit(benchmark::kMillisecond);

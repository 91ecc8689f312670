// The Java bridge's stdio file next to the test double's descriptor file on the same work:
// opening a large PDF and loading every object (each load reads through the file), and saving
// it to a new file (the save reads the source through a clone while it writes the target).
// Argument 0 is the descriptor file, 1 the stdio file; the target is the stdio file within
// 1.25 times the other's time.
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfUpdate.h"
#include "jni/DocumentHandleFile.h"

#include "TestBenchFiles.h"
#include "TestDiskFile.h"
#include "TestLock.h"
#include "TestResourceManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace {

// Opens with the kind's file type: fopen-like mode "rb" or "w+b".
int OpenFile(bool bStdio, const std::string& path, bool bWrite, CPdfFile** ppFile)
{
    *ppFile = nullptr;
    if (!bStdio) {
        CTestDiskFile* pFile = nullptr;
        int status = CTestDiskFile::Open(path.c_str(), bWrite ? "w+b" : "rb", &pFile);
        *ppFile = pFile;
        return status;
    }
    CDocumentHandle::CFile* pFile = new CDocumentHandle::CFile;
    int status = pFile->Open(path.c_str(), bWrite ? CDocumentHandle::CFile::kModeCreate : CDocumentHandle::CFile::kModeRead);
    if (status != PDF_OK) {
        pFile->Release();
        return status;
    }
    *ppFile = pFile;
    return PDF_OK;
}

const std::string* BigFile(benchmark::State& state)
{
    const std::string& path = BigCorpusPdf(false);
    if (path.empty()) {
        state.SkipWithError("corpus or qpdf missing");
        return nullptr;
    }
    state.SetLabel(state.range(0) ? "stdio file" : "descriptor file");
    return &path;
}

void BM_OpenAndLoadAll(benchmark::State& state)
{
    const std::string* path = BigFile(state);
    if (!path)
        return;
    size_t objects = 0;
    for (auto _ : state) {
        CPdfFile* file = nullptr;
        if (OpenFile(state.range(0) != 0, *path, false, &file) != PDF_OK) {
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

void BM_Save(benchmark::State& state)
{
    const std::string* path = BigFile(state);
    if (!path)
        return;
    std::string prefix = "/tmp/vellum-bench-cfile-" + std::to_string(getpid());
    std::string target = prefix + ".pdf", cache = prefix + "-cache";
    bool bStdio = state.range(0) != 0;
    for (auto _ : state) {
        unlink(cache.c_str());
        CTestResourceManager resources(cache);
        CTestLock lock;
        CPdfFile* source = nullptr;
        CPdfFile* out = nullptr;
        int status = OpenFile(bStdio, *path, false, &source);
        {
            CPdfDocument document(&resources, &lock, 1u << 30);
            CPdfUpdate* pUpdate = nullptr;
            if (status == PDF_OK)
                status = document.Open(source, 0);
            if (status == PDF_OK)
                status = document.GetUpdate(&pUpdate);
            if (status == PDF_OK)
                status = OpenFile(bStdio, target, true, &out);
            if (status == PDF_OK)
                status = pUpdate->Save(out, nullptr, nullptr);
            if (status == PDF_OK)
                status = out->Flush();
            if (out)
                out->Release();
        }
        if (source)
            source->Release();
        if (status != PDF_OK) {
            state.SkipWithError("save");
            break;
        }
    }
    unlink(target.c_str());
    unlink(cache.c_str());
}

}  // namespace

BENCHMARK(BM_OpenAndLoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving a large PDF: the full rewrite and the incremental save of one changed object, next to
// `qpdf in.pdf out.pdf` and a plain copy of the file in the same run. Every case runs in a child
// process (the engine's in a forked one), so that time and peak memory are measured alike; the
// engine's peak includes what the child inherited from this program.
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "filters/PdfSecurityHandler.h"

#include "TestBenchFiles.h"
#include "TestDiskFile.h"
#include "TestLock.h"
#include "TestResourceManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SSaveJob {
    std::string source;
    std::string target;
    std::string cache;
    bool bFull;
};

std::string OutPath(const char* what)
{
    return "/tmp/vellum-bench-save-" + std::to_string(getpid()) + "-" + what + ".pdf";
}

double SizeMB(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0;
}

// The catalog with one more entry: one changed object.
int ChangeCatalog(CPdfDocument& document, CPdfUpdate* pUpdate)
{
    uint32_t nRoot = 0, gRoot = 0;
    pUpdate->GetRoot(&nRoot, &gRoot);
    CPdfIndirectObject catalog(&document);
    int status = document.LoadObject(static_cast<int>(nRoot), static_cast<int>(gRoot), &catalog);
    if (status != PDF_OK)
        return status;
    if (!catalog.GetObject() || catalog.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pCatalog = static_cast<CPdfDictionary*>(catalog.GetObject());
    status = pCatalog->SetName("PageMode", "UseOutlines");
    return status == PDF_OK ? pUpdate->WriteObject(nRoot, gRoot, pCatalog, false) : status;
}

// A plain handler for saving makes the save a full rewrite without encryption.
int RequestFullRewrite(CPdfDocument& document, CTestResourceManager& resources, CPdfUpdate* pUpdate)
{
    CPdfSecurityHandler* pPlain = nullptr;
    const CPdfByteVector& id = document.GetFirstId();
    int status = CPdfSecurityHandler::CreateNew(&document, &resources, id.Data(), id.Size(),
                                                CPdfSecurityHandler::kPlain, &pPlain);
    if (status == PDF_OK)
        status = pUpdate->SetOutputSecurityHandler(pPlain);
    if (pPlain)
        pPlain->Release();
    return status;
}

int RunSave(void* pContext)
{
    const SSaveJob& job = *static_cast<const SSaveJob*>(pContext);
    unlink(job.cache.c_str());
    unlink(job.target.c_str());
    CTestResourceManager resources(job.cache);
    CTestLock lock;
    CTestDiskFile* pSource = nullptr;
    int status = CTestDiskFile::Open(job.source.c_str(), "rb", &pSource);
    if (status != PDF_OK)
        return status;
    {
        CPdfDocument document(&resources, &lock, 1u << 30);
        CPdfUpdate* pUpdate = nullptr;
        status = document.Open(pSource, 0);
        if (status == PDF_OK)
            status = document.GetUpdate(&pUpdate);
        if (status == PDF_OK)
            status = job.bFull ? RequestFullRewrite(document, resources, pUpdate) : ChangeCatalog(document, pUpdate);
        CTestDiskFile* pTarget = nullptr;
        if (status == PDF_OK)
            status = CTestDiskFile::Open(job.target.c_str(), "w+b", &pTarget);
        if (status == PDF_OK)
            status = pUpdate->Save(pTarget, nullptr, nullptr);
        if (pTarget)
            pTarget->Release();
    }
    pSource->Release();
    unlink(job.cache.c_str());
    return status;
}

bool Setup(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("corpus or qpdf missing");
        return false;
    }
    state.counters["file_MB"] = SizeMB(path);
    return true;
}

void Finish(benchmark::State& state, double peak, const std::string& out)
{
    if (peak < 0)
        state.SkipWithError("the save failed");
    state.counters["peak_MB"] = peak;
    state.counters["out_MB"] = SizeMB(out);
    unlink(out.c_str());
}

void RunEngineSave(benchmark::State& state, bool bFull)
{
    const std::string& path = BigCorpusPdf(state.range(0) != 0);
    if (!Setup(state, path))
        return;
    SSaveJob job = {path, OutPath(bFull ? "full" : "incremental"), OutPath("cache"), bFull};
    double peak = 0;
    for (auto _ : state)
        peak = ForkPeakMB(RunSave, &job);
    Finish(state, peak, job.target);
}

void BM_SaveFullRewrite(benchmark::State& state)
{
    RunEngineSave(state, true);
}

void BM_SaveIncrementalOneObject(benchmark::State& state)
{
    RunEngineSave(state, false);
}

// A program run on the large file with the output path last.
void RunProgram(benchmark::State& state, const std::vector<std::string>& program, const char* what)
{
    const std::string& path = BigCorpusPdf(state.range(0) != 0);
    if (!Setup(state, path))
        return;
    std::string out = OutPath(what);
    std::vector<std::string> argv = program;
    argv.push_back(path);
    argv.push_back(out);
    double peak = 0;
    for (auto _ : state)
        peak = RunChildPeakMB(argv);
    Finish(state, peak, out);
}

void BM_QpdfRewrite(benchmark::State& state)
{
    RunProgram(state, {"qpdf"}, "qpdf");
}

// What an incremental save of one object is measured against.
void BM_FileCopy(benchmark::State& state)
{
    RunProgram(state, {"cp"}, "copy");
}

}  // namespace

BENCHMARK(BM_SaveFullRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveIncrementalOneObject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 5,000 annotations with stored appearances on one page: loading the page's list, 10,000 hit
// tests (GetAnnotationByPt), and flattening them all (EmbedAnnotations, the list written, an
// incremental save to disk) next to `qpdf --flatten-annotations=all` of the same file in the
// same run. Counters: ours_ms and qpdf_ms per flattening (qpdf's whole process) and their
// ratio, whose target is at most 1.
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The count is shared by the generator and the checks. ManyAnnotationsPdf derives object numbers
// from it, and LoadList fails unless the page reports exactly this many.
const int kAnnotations = 5000;

// Squares over a letter page, each drawn by one of 16 forms.
std::string ManyAnnotationsPdf()
{
    // The position in this list fixes the object number. The content stream comes first and is
    // object 4, annotation i is 5 + i, and the 16 forms follow the last annotation.
    std::vector<std::string> objects = {StreamObject("0 0 1 rg 0 0 612 792 re f")};
    std::string annots;
    // With 5,000 annotations the forms are objects 5005 to 5020, so they must be pushed after the
    // annotations and in order.
    const int nFirstForm = 5 + kAnnotations;
    unsigned state = 4242;
    // A linear congruential generator with a fixed seed, so that each run gets the same page. The
    // shift drops the low bits, which repeat with short periods in such a generator.
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
    };
    char text[200];
    for (int i = 0; i < kAnnotations; ++i) {
        // Sides are 4 to 31 units, so the largest corner is 579 + 31 = 610 by 759 + 31 = 790,
        // still inside the 612 by 792 page.
        const int x = next(580), y = next(760);
        snprintf(text, sizeof text, "<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /F 4 /AP << /N %d 0 R >> >>", x,
                 y, x + 4 + next(28), y + 4 + next(28), nFirstForm + i % 16);
        objects.push_back(text);
        annots += std::to_string(5 + i) + " 0 R ";
    }
    for (int i = 0; i < 16; ++i) {
        snprintf(text, sizeof text, "%.3f 0 0 rg 0 0 10 10 re f 0 g 1 w 0 0 m 10 10 l S", i / 16.0);
        objects.push_back(StreamObject(text, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"));
    }
    return OnePagePdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "]", objects);
}

const std::string& Fixture()
{
    // The initializer runs once, at the first call, so the benchmarks share one file whichever of
    // them a filter selects.
    static const std::string s_path = [] {
        const std::string path = TempPath("bench-annotations.pdf");
        WriteWholeFile(path, ManyAnnotationsPdf());
        return path;
    }();
    return s_path;
}

void LoadList(benchmark::State& state)
{
    STestDocument doc = OpenPdfPath(Fixture());
    for (auto _ : state) {
        // A new page for each pass makes the list load again, while the document stays open
        // outside the timing.
        PagePtr page(new CPdfPage());
        if (page->Open(doc.document.get(), 0) != PDF_OK || page->GetAnnotationCount() != kAnnotations)
            state.SkipWithError("the list did not load");
    }
}

void HitTests(benchmark::State& state)
{
    STestDocument doc = OpenPdfPath(Fixture());
    PagePtr page(new CPdfPage());
    if (page->Open(doc.document.get(), 0) != PDF_OK) {
        state.SkipWithError("the page did not open");
        return;
    }
    for (auto _ : state) {
        int nHits = 0;
        // The steps 7 and 13 share no factor with 612 and 792, and the pair repeats only after
        // 13,464 steps, so all 10,000 points differ. For i = 100 the point is (88, 508).
        for (int i = 0; i < 10000; ++i)
            nHits += page->GetAnnotationByPt(static_cast<float>(i * 7 % 612), static_cast<float>(i * 13 % 792), 0) != nullptr;
        benchmark::DoNotOptimize(nHits);
    }
}

void Flatten(benchmark::State& state)
{
    std::string bytes = ReadWholeFile(Fixture());
    const std::string ours = TempPath("bench-annotations-ours.pdf"), theirs = TempPath("bench-annotations-qpdf.pdf");
    double oursMs = 0, qpdfMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Flattening changes the document, so each pass starts from a new session on the original
        // bytes, built while the timer is paused.
        CTestEditSession session(bytes, "bench-flatten");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        PagePtr page(new CPdfPage());
        // Each step runs only if those before it succeeded, and the first failing status is the
        // one that reaches the check below.
        int status = session.Open();
        if (status == PDF_OK)
            status = page->Open(session.Document(), 0);
        if (status == PDF_OK)
            status = page->EmbedAnnotations(0, nullptr, 0);
        if (status == PDF_OK)
            status = page->Serialize();
        if (status == PDF_OK)
            status = session.SaveTo(ours);
        oursMs += Milliseconds(std::chrono::steady_clock::now() - start);
        if (status != PDF_OK || page->GetAnnotationCount() != 0)
            state.SkipWithError("flattening failed");
        state.PauseTiming();
        // The page goes before the session whose document it was opened on. The session itself
        // ends with the loop body, after timing resumes, so its teardown counts in the library's
        // time but not in ours_ms.
        page.reset();
        qpdfMs += 1000 * RunChildSeconds({"qpdf", "--flatten-annotations=all", Fixture(), theirs});
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursMs / n;
    state.counters["qpdf_ms"] = qpdfMs / n;
    state.counters["ratio_qpdf"] = oursMs / qpdfMs;
    unlink(ours.c_str());
    unlink(theirs.c_str());
}

}  // namespace

BENCHMARK(LoadList)->Name("annotations/load_5000")->Unit(benchmark::kMillisecond);
BENCHMARK(HitTests)->Name("annotations/hit_10000")->Unit(benchmark::kMillisecond);
BENCHMARK(Flatten)->Name("annotations/flatten_5000")->Unit(benchmark::kMillisecond);

// A main of its own lets the shared fixture be deleted once the last benchmark has used it.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(Fixture().c_str());
    return 0;
}

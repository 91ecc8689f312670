// Page text: the text of corpus 004, 009 and 026 captured through the page content without a
// bitmap, next to `mutool draw -F txt` and `pdftotext` of the same files in the same run (their
// whole process; target: no slower than mutool); the layout analysis of 026's first page and of
// a dense synthetic page of 5000 captured lines (target: under 50 ms each) in two shapes: two
// columns of words, each word a line as kerned text gives it, and one column of a line per row;
// strings through the builder.
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdlib.h>
#include <string>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// The page's text at 72 dpi, as the viewer captures it; the status.
int CapturePage(CPdfDocument* pDocument, int nPage, CPdfText* pText)
{
    PagePtr page(new CTestHookPage(true));
    float w = 0, h = 0;
    int status = page->Open(pDocument, nPage);
    if (status == PDF_OK)
        status = page->GetContentSize(&w, &h);
    CPdfMatrix m;
    if (status == PDF_OK)
        status = page->MakeTransformMappingContentToRect(&m, 0, 0, w, h);
    CPdfTextBuilder builder(pText);
    return status == PDF_OK ? page->LoadContent(m, nullptr, &builder, CPdfPage::kRenderContent) : status;
}

// Every page of the file from its opening on; the units captured.
unsigned CaptureDocument(const std::string& path)
{
    STestDocument doc = OpenPdfPath(path);
    if (doc.status != PDF_OK || doc.document->InitPageCount() != PDF_OK)
        abort();
    unsigned nUnits = 0;
    for (int i = 0; i < doc.document->GetPageCount(); ++i) {
        CPdfText text;
        if (CapturePage(doc.document.get(), i, &text) != PDF_OK)
            abort();
        nUnits += text.GetLength();
    }
    return nUnits;
}

// Counters: ours_ms, mutool_ms, pdftotext_ms per document and the ratio ours / mutool.
void BM_DocumentText(benchmark::State& state, const std::string& relative)
{
    const std::string path = CorpusPath(relative);
    if (path.empty() || ReadWholeFile(path).empty() || !MissingTools({"mutool", "pdftotext"}).empty()) {
        state.SkipWithError("corpus or peers missing");
        return;
    }
    const std::string quoted = ShellQuote(path);
    double ours = 0, mutool = 0, pdftotext = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CaptureDocument(path));
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        mutool += TimeCommandMs("mutool draw -q -F txt -o /dev/null " + quoted);
        pdftotext += TimeCommandMs("pdftotext " + quoted + " /dev/null");
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["mutool_ms"] = mutool / n;
    state.counters["pdftotext_ms"] = pdftotext / n;
    state.counters["ratio_mutool"] = ours / mutool;
}
BENCHMARK_CAPTURE(BM_DocumentText, 004, std::string("004-pdflatex-4-pages/pdflatex-4-pages.pdf"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentText, 009, std::string("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DocumentText, 026, std::string("026-latex-multicolumn/multicolumn.pdf"))
    ->Unit(benchmark::kMillisecond);

void BM_AnalyzeLayoutCorpus026(benchmark::State& state)
{
    const std::string path = CorpusPath("026-latex-multicolumn/multicolumn.pdf");
    if (path.empty() || ReadWholeFile(path).empty()) {
        state.SkipWithError("corpus missing");
        return;
    }
    STestDocument doc = OpenPdfPath(path);
    CPdfText text;
    if (doc.status != PDF_OK || CapturePage(doc.document.get(), 0, &text) != PDF_OK)
        abort();
    for (auto _ : state)
        if (text.AnalyzeLayout(CPdfMatrix{1, 0, 0, -1, 0, 792}) != 0)
            abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * text.GetLineCount());
}
BENCHMARK(BM_AnalyzeLayoutCorpus026)->Unit(benchmark::kMillisecond);

// A word of five letters at (x, y), size 10, each letter 5 wide.
void ShowWord(CPdfTextBuilder& builder, float x, float y)
{
    if (builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, x, y}, 10, 2) != 0)
        abort();
    for (int k = 0; k < 5; ++k)
        builder.AddChar(static_cast<unsigned>('a' + (k * 7 + static_cast<int>(x)) % 26), 5);
}

// Two columns of 250 rows of 10 words: the word gaps are wider than a fifth of the size, so
// every word becomes a line of its own.
void FillTwoColumns(CPdfText& text)
{
    CPdfTextBuilder builder(&text);
    for (int row = 0; row < 250; ++row) {
        float y = 3000.0f - 12 * row;
        for (int column = 0; column < 2; ++column)
            for (int word = 0; word < 10; ++word)
                ShowWord(builder, 40.0f + 330 * column + 29 * word, y);
    }
    if (builder.FlushRun() != 0 || text.GetLineCount() != 5000)
        abort();
}

void FillOneColumn(CPdfText& text)
{
    CPdfTextBuilder builder(&text);
    for (int row = 0; row < 5000; ++row)
        ShowWord(builder, 40.0f + row % 3, 60000.0f - 12 * row);
    if (builder.FlushRun() != 0 || text.GetLineCount() != 5000)
        abort();
}

void BM_AnalyzeLayoutTwoColumnsOfWords(benchmark::State& state)
{
    CPdfText text;
    FillTwoColumns(text);
    for (auto _ : state)
        if (text.AnalyzeLayout(kIdentity) != 0)
            abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * text.GetLineCount());
}
BENCHMARK(BM_AnalyzeLayoutTwoColumnsOfWords)->Unit(benchmark::kMillisecond);

void BM_AnalyzeLayoutOneColumn(benchmark::State& state)
{
    CPdfText text;
    FillOneColumn(text);
    for (auto _ : state)
        if (text.AnalyzeLayout(kIdentity) != 0)
            abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * text.GetLineCount());
}
BENCHMARK(BM_AnalyzeLayoutOneColumn)->Unit(benchmark::kMillisecond);

// Kerned strings that all join one run, then the flush.
void BM_BuildKernedRun(benchmark::State& state)
{
    const int nStrings = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CPdfText text;
        CPdfTextBuilder builder(&text);
        float x = 0;
        for (int i = 0; i < nStrings; ++i) {
            builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, x, 0}, 10, 2);
            builder.AddChar('k', 5);
            builder.AddChar('e', 5);
            x += 10.5f;
        }
        if (builder.FlushRun() != 0 || text.GetLineCount() != 1)
            abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nStrings);
}
BENCHMARK(BM_BuildKernedRun)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

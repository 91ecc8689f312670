// Page text without a page: strings through the builder, and the layout analysis of a dense
// synthetic page of 5000 captured lines (target: under 50 ms) in two shapes: two columns of
// words, each word a line as kerned text gives it, and one column of a line per row.
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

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

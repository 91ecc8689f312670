// Opening every page of a flat page tree in turn: each open finds its page in the page
// references of one walk instead of loading every earlier kid again, and inherits the root's
// /MediaBox without parsing the root's /Kids again.
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfPage.h"

#include "TestPdfBuilder.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

namespace {

std::string FlatTree(int nPages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(i + 3) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " /MediaBox [0 0 612 792] >>");
    for (int i = 0; i < nPages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R >>");
    return BuildPdf(objects);
}

void BM_OpenEveryPageOfAFlatTree(benchmark::State& state)
{
    int nPages = static_cast<int>(state.range(0));
    std::string bytes = FlatTree(nPages);
    for (auto _ : state) {
        STestDocument d = OpenPdfBytes(bytes);
        if (d.status != PDF_OK)
            abort();
        for (int i = 0; i < nPages; ++i) {
            CPdfPage* page = new CPdfPage();
            if (page->Open(d.document.get(), i) != PDF_OK)
                abort();
            page->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * nPages);
}
BENCHMARK(BM_OpenEveryPageOfAFlatTree)->Arg(100)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Outlines of about 20,000 items, flat or three levels deep (8 x 50 x 49), every item open and
// pointing at the page, next to `mutool show FILE outline` on the same file in each iteration
// ("ratio" is the engine's time over mutool's): the document opened, the outline loaded and
// every visible row fetched in order, in process; and `vellum-tool outline`, which prints
// every item with its action, as a child like mutool.
#include "annotations/PdfOutline.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "TestBenchFiles.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Objects: 1 catalog, 2 pages, 3 the page, 4 the outline root, then the items depth-first.
std::string MakeOutlineFile(bool bDeep)
{
    const std::vector<int> fanOut = bDeep ? std::vector<int>{8, 50, 49} : std::vector<int>{20000};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", ""};
    // Writes the children of the parent object at a level; returns how many items it wrote.
    struct SWriter {
        std::vector<std::string>& objects;
        const std::vector<int>& fanOut;
        int Write(int nParent, size_t nLevel, std::string* pLinks)
        {
            int nCount = fanOut[nLevel];
            std::vector<int> numbers;
            int nVisible = 0;
            for (int i = 0; i < nCount; ++i) {
                objects.push_back("");
                int nNumber = static_cast<int>(objects.size());
                numbers.push_back(nNumber);
                std::string children;
                int nBelow = nLevel + 1 < fanOut.size() ? Write(nNumber, nLevel + 1, &children) : 0;
                nVisible += 1 + nBelow;
                objects[nNumber - 1] = "<< /Title (Item " + std::to_string(nLevel) + "." + std::to_string(i) +
                                       ") /Parent " + std::to_string(nParent) + " 0 R /Dest [3 0 R /XYZ 0 " +
                                       std::to_string(792 - i % 700) + " 0]" + children + "%LINKS%>>";
            }
            for (int i = 0; i < nCount; ++i) {
                std::string links;
                if (i + 1 < nCount)
                    links += " /Next " + std::to_string(numbers[i + 1]) + " 0 R";
                if (i > 0)
                    links += " /Prev " + std::to_string(numbers[i - 1]) + " 0 R";
                std::string& text = objects[numbers[i] - 1];
                text.replace(text.find("%LINKS%"), 7, links + " ");
            }
            *pLinks = " /First " + std::to_string(numbers.front()) + " 0 R /Last " + std::to_string(numbers.back()) +
                      " 0 R /Count " + std::to_string(nVisible);
            return nVisible;
        }
    } writer{objects, fanOut};
    std::string links;
    writer.Write(4, 0, &links);
    objects[3] = "<< /Type /Outlines" + links + " >>";
    return WriteTempFile(bDeep ? "outline-deep.pdf" : "outline-flat.pdf", BuildPdf(objects));
}

const std::string& OutlineFile(bool bDeep)
{
    static const std::string flat = MakeOutlineFile(false);
    static const std::string deep = MakeOutlineFile(true);
    return bDeep ? deep : flat;
}

// The document opened, the outline loaded and every visible row fetched in order.
int LoadRows(const std::string& path)
{
    STestDocument d = OpenPdfPath(path);
    CPdfOutline outline;
    if (d.status != PDF_OK || outline.Load(d.document.get()) != PDF_OK)
        return -1;
    int nRows = outline.GetCount();
    for (int n = 0; n < nRows; ++n)
        benchmark::DoNotOptimize(outline.GetItem(n));
    return nRows;
}

// Each iteration times one run of the engine's side and one of `mutool show FILE outline`; the
// iteration time is the engine's.
template <typename Own>
void AgainstMutool(benchmark::State& state, const std::string& path, Own own)
{
    double ownTotal = 0, peer = 0;
    for (auto _ : state) {
        double t = own();
        double m = RunChildSeconds({"mutool", "show", path, "outline"});
        if (t < 0 || m < 0) {
            state.SkipWithError(t < 0 ? "the engine's side failed" : "mutool show failed or is missing");
            return;
        }
        state.SetIterationTime(t);
        ownTotal += t;
        peer += m;
    }
    state.counters["mutool_ms"] = 1000 * peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = ownTotal / peer;
}

void BM_OutlineRowsVsMutool(benchmark::State& state)
{
    const std::string& path = OutlineFile(state.range(0) != 0);
    int nRows = 0;
    AgainstMutool(state, path, [&] {
        auto start = std::chrono::steady_clock::now();
        nRows = LoadRows(path);
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return nRows < 0 ? -1 : t;
    });
    state.counters["rows"] = nRows;
}
BENCHMARK(BM_OutlineRowsVsMutool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OutlineToolVsMutool(benchmark::State& state)
{
    const std::string& path = OutlineFile(state.range(0) != 0);
    AgainstMutool(state, path, [&] { return RunChildSeconds({VellumToolPath(), "outline", path}); });
}
BENCHMARK(BM_OutlineToolVsMutool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

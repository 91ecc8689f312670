// A Letter page of 300 form widgets (text fields, combo boxes and three-option list boxes in
// turns) after a change, so that each draws the text it generates: our render of the open page
// at 150 dpi, and the widgets' serialisation with the save into a new file, next to mutool
// draw -r 150 of that saved file in the same run (mupdf draws the appearances we stored; its
// time includes its process and parsing). Counters ours_ms, save_ms, mutool_ms and
// ratio_mutool = ours / mutool (target at most 2).
#include "TestBenchFiles.h"
#include "TestContent.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfPage.h"
#include "raster/PdfBitmap.h"

#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const int kDpi = 150;
const int kColumns = 6;
const int kRows = 50;

std::string WidgetPagePdf()
{
    std::vector<std::string> objects = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>"};
    std::string refs;
    char text[512];
    for (int i = 0; i < kColumns * kRows; ++i) {
        const float x = 10 + (i % kColumns) * 100.0f, y = 770 - (i / kColumns) * 15.2f;
        static const char* const kKinds[] = {"/FT /Tx /V (Text value)", "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /V (Two)",
                                             "/FT /Ch /Opt [(Red) (Green) (Blue)] /V (Green)"};
        snprintf(text, sizeof text,
                 "<< /Type /Annot /Subtype /Widget /T (w%d) %s /Rect [%.1f %.1f %.1f %.1f] "
                 "/MK << /BG [0.9 0.9 1] /BC [0 0 0.5] >> /DA (/Helv 9 Tf 0 0 0.4 rg) >>",
                 i, kKinds[i % 3], x, y - 14, x + 95, y);
        objects.push_back(text);
        refs += std::to_string(5 + i) + " 0 R ";
    }
    objects.insert(objects.begin() + 3, "[" + refs + "]");
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 4 0 R /DA (/Helv 0 Tf 0 g) >> >>";
    return BuildPdf(objects);
}

void RenderChangedWidgets(benchmark::State& state)
{
    CTestEditSession session(WidgetPagePdf(), "bench-widget");
    PagePtr page(new CTestHookPage(true));
    if (session.Open() != PDF_OK || page->Open(session.Document(), 0) != PDF_OK) {
        state.SkipWithError("the widget page does not open");
        return;
    }
    const float s = kDpi / 72.0f;
    const int width = static_cast<int>(ceilf(612 * s)), height = static_cast<int>(ceilf(792 * s));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfMatrix m;
    if (page->MakeTransformMappingContentToRect(&m, 0, 0, 612 * s, 792 * s) != PDF_OK) {
        state.SkipWithError("no page matrix");
        return;
    }
    const std::string saved = TempPath("bench-widget-saved.pdf");
    const std::string picture = TempPath("bench-widget.ppm");
    double ours = 0, save = 0, mutool = 0;
    for (auto _ : state) {
        // Changed since the last save: each widget draws what it generates, not what it stored.
        state.PauseTiming();
        for (unsigned i = 0; CPdfAnnotation* p = page->GetAnnotation(i); ++i)
            p->SetModified(true);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (page->LoadContent(m, &bitmap, nullptr, 7) != PDF_OK)
            state.SkipWithError("our render failed");
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (page->SyncWidgets(true) != PDF_OK || session.SaveTo(saved) != PDF_OK)
            state.SkipWithError("writing the widgets failed");
        save += Milliseconds(std::chrono::steady_clock::now() - start);
        mutool += TimeCommandMs("mutool draw -q -r 150 -o " + ShellQuote(picture) + " " + ShellQuote(saved) + " 1");
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["save_ms"] = save / n;
    state.counters["mutool_ms"] = mutool / n;
    state.counters["ratio_mutool"] = ours / mutool;
    unlink(saved.c_str());
    unlink(picture.c_str());
}

}  // namespace

BENCHMARK(RenderChangedWidgets)->Name("widget/changed_page_150dpi")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Opening a document with a large form and loading the form, as every open does, then finding
// the field of every widget, side by side with qpdf's form JSON of the same file (a child
// process; the tool's `fields` runs the same way for a like-for-like figure). 20,000 terminal
// fields with two widgets each, flat under /Fields or eight levels deep.
#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "TestBenchFiles.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int kFields = 20000;

struct SFormFile {
    std::string path;
    std::vector<int> widgets;
};

// Objects: 1 catalog, 2 pages, 3 the page, then the tree. Deep: 2500 chains of six groups,
// each ending in a group of eight terminal fields.
SFormFile MakeFormFile(bool bDeep)
{
    SFormFile file;
    std::vector<std::string> objects(3);
    std::string annots;
    std::string top;
    auto add = [&](const std::string& text) {
        objects.push_back(text);
        return static_cast<int>(objects.size());
    };
    auto terminal = [&](int nParent, int nIndex) {
        int nField = static_cast<int>(objects.size()) + 1;
        std::string parent = nParent ? " /Parent " + std::to_string(nParent) + " 0 R" : "";
        add("<< /T (f" + std::to_string(nIndex) + ") /FT /Tx /V (v) /Kids [" + std::to_string(nField + 1) +
            " 0 R " + std::to_string(nField + 2) + " 0 R]" + parent + " >>");
        for (int w = 0; w < 2; ++w) {
            int nWidget = add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R /Parent " +
                              std::to_string(nField) + " 0 R >>");
            file.widgets.push_back(nWidget);
            annots += std::to_string(nWidget) + " 0 R ";
        }
        return nField;
    };
    if (!bDeep) {
        for (int i = 0; i < kFields; ++i)
            top += std::to_string(terminal(0, i)) + " 0 R ";
    } else {
        for (int c = 0; c < kFields / 8; ++c) {
            // Groups are written before their kids are known: their /Kids is filled in after.
            int nParent = 0;
            std::vector<int> chain;
            for (int level = 0; level < 7; ++level) {
                int nGroup = add("");
                chain.push_back(nGroup);
                nParent = nGroup;
            }
            std::string leaves;
            for (int k = 0; k < 8; ++k)
                leaves += std::to_string(terminal(nParent, c * 8 + k)) + " 0 R ";
            for (size_t level = 0; level < chain.size(); ++level) {
                std::string kids = level + 1 < chain.size() ? std::to_string(chain[level + 1]) + " 0 R" : leaves;
                std::string parent = level ? " /Parent " + std::to_string(chain[level - 1]) + " 0 R" : "";
                objects[chain[level] - 1] = "<< /T (g" + std::to_string(level) + ") /Kids [" + kids + "]" + parent + " >>";
            }
            top += std::to_string(chain[0]) + " 0 R ";
        }
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + top + "] >> >>";
    objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    file.path = WriteTempFile(bDeep ? "form-deep.pdf" : "form-flat.pdf", BuildPdf(objects));
    return file;
}

const SFormFile& FormFile(bool bDeep)
{
    static const SFormFile flat = MakeFormFile(false);
    static const SFormFile deep = MakeFormFile(true);
    return bDeep ? deep : flat;
}

void BM_OpenAndLoadForm(benchmark::State& state)
{
    const SFormFile& file = FormFile(state.range(0) != 0);
    CTestResourceManager resources;
    for (auto _ : state) {
        STestDocument d = OpenPdfPath(file.path, &resources);
        if (d.status != PDF_OK || d.document->LoadForm() != PDF_OK)
            abort();
        CPdfForm* pForm = d.document->GetForm();
        for (int nWidget : file.widgets)
            if (!pForm->GetFieldByWidget(nWidget, 0))
                abort();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_OpenAndLoadForm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VellumToolFields(benchmark::State& state)
{
    const SFormFile& file = FormFile(state.range(0) != 0);
    for (auto _ : state)
        RunChildPeakMB({VellumToolPath(), "fields", file.path});
}
BENCHMARK(BM_VellumToolFields)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfFormJson(benchmark::State& state)
{
    const SFormFile& file = FormFile(state.range(0) != 0);
    for (auto _ : state)
        RunChildPeakMB({"qpdf", "--json", "--json-key=acroform", file.path});
}
BENCHMARK(BM_QpdfFormJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Colour conversion per sample: DeviceCMYK through the engine's grid next to Little CMS
// converting one pixel through Ghostscript's CMYK profile (the document's transform, target: the
// grid 5 times faster), the whole path of a CMYK image sample, Indexed and Separation samples,
// and a calculator function next to the same formula in C++ (target: within 20 times). The two
// pairs run alternately in one benchmark each; "ratio" is the engine's thread CPU time over the
// peer's.
#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfDeviceColorSpaces.h"
#include "graphics/PdfFunction.h"

#include "TestResourceDocument.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <memory>
#include <string>

#include <time.h>

namespace {

const int kSamples = 1024;

// Sample k of a run: every component changes, so no cached colour is reused.
unsigned char Component(int k, int c)
{
    return static_cast<unsigned char>(k * (37 + 20 * c) + 11 * c);
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Runs the engine's and the peer's loop of kSamples alternately, so that both see the same load,
// and reports the engine's time per sample and the ratio.
template <typename Engine, typename Peer>
void Compare(benchmark::State& state, Engine engine, Peer peer)
{
    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        engine();
        double middle = ThreadSeconds();
        peer();
        engineSeconds += middle - start;
        peerSeconds += ThreadSeconds() - middle;
    }
    const double samples = static_cast<double>(state.iterations()) * kSamples;
    state.counters["engine_ns"] = engineSeconds / samples * 1e9;
    state.counters["peer_ns"] = peerSeconds / samples * 1e9;
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
}

// What GetARGB does for a changed colour (the grid conversion of the four bytes) next to
// Little CMS converting one pixel.
void CMYKGridVsLittleCMS(benchmark::State& state)
{
    cmsHPROFILE cmyk = cmsOpenProfileFromFile("/usr/share/color/icc/ghostscript/default_cmyk.icc", "r");
    if (!cmyk) {
        state.SkipWithError("Ghostscript's CMYK profile is not installed");
        return;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
    Compare(
        state,
        [] {
            for (int k = 0; k < kSamples; ++k) {
                unsigned char in[4] = {Component(k, 0), Component(k, 1), Component(k, 2), Component(k, 3)};
                benchmark::DoNotOptimize(CPdfDeviceCMYK::Convert(in));
            }
        },
        [transform] {
            for (int k = 0; k < kSamples; ++k) {
                unsigned char in[4] = {Component(k, 0), Component(k, 1), Component(k, 2), Component(k, 3)};
                unsigned char out[3];
                cmsDoTransform(transform, in, out, 1);
                benchmark::DoNotOptimize(out);
            }
        });
    cmsDeleteTransform(transform);
}

// The whole path of an image sample: four components set, then GetARGB.
void CMYKSpaceSamples(benchmark::State& state)
{
    CPdfDeviceCMYK space;
    CPdfColorSpace* pSpace = &space;
    for (auto _ : state) {
        for (int k = 0; k < kSamples; ++k) {
            for (int c = 0; c < 4; ++c)
                pSpace->SetComponentByte(c, Component(k, c));
            benchmark::DoNotOptimize(pSpace->GetARGB());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

// One sample component per call, as image drawing gives them.
void RunSamples(benchmark::State& state, const std::string& space, const std::vector<std::string>& objects)
{
    CTestResourceDocument d("<< /ColorSpace << /CS " + space + " >> >>", objects);
    CPdfColorSpace* p = nullptr;
    if (d.Status() != PDF_OK ||
        CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "CS", &p) != PDF_OK) {
        state.SkipWithError("the space does not load");
        return;
    }
    std::unique_ptr<CPdfColorSpace> pSpace(p);
    for (auto _ : state) {
        for (int k = 0; k < kSamples; ++k) {
            pSpace->SetComponentByte(0, Component(k, 0));
            benchmark::DoNotOptimize(pSpace->GetARGB());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void IndexedSamples(benchmark::State& state)
{
    std::string palette;
    for (int i = 0; i < 256 * 3; ++i)
        palette += "0123456789ABCDEF"[(i * 7) % 16];
    RunSamples(state, "[/Indexed /DeviceRGB 255 <" + palette + palette + ">]", {});
}

void SeparationSamples(benchmark::State& state)
{
    RunSamples(state, "[/Separation /Spot /DeviceCMYK 5 0 R]",
               {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [0.1 0.9 0.3 0.05] >>"});
}

const char* kProgram = "{dup mul 1 exch sub dup 0.5 gt {0.5 sub 2 mul} {2 mul} ifelse 3 1 roll add 2 div}";

// The program's two outputs, added as the benchmark reads them.
float PlainFormula(float x, float y, float z)
{
    float a = 1 - z * z;
    a = a > 0.5f ? (a - 0.5f) * 2 : a * 2;
    return a + (x + y) / 2;
}

// A type 4 program through the function's inputs and outputs next to the same formula in C++.
void CalculatorVsPlainCpp(benchmark::State& state)
{
    std::string program = kProgram;
    CTestResourceDocument d("<< >>", {"<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1] /Length " +
                                          std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"});
    CPdfFunction* p = nullptr;
    if (d.Status() != PDF_OK || CPdfFunction::CreateFromReference(d.Document(), 5, 0, &p) != PDF_OK) {
        state.SkipWithError("the function does not load");
        return;
    }
    std::unique_ptr<CPdfFunction> function(p);
    Compare(
        state,
        [&function] {
            for (int k = 0; k < kSamples; ++k) {
                function->SetInput(0, Component(k, 0) / 255.0f);
                function->SetInput(1, Component(k, 1) / 255.0f);
                function->SetInput(2, Component(k, 2) / 255.0f);
                function->Evaluate();
                benchmark::DoNotOptimize(function->GetOutput(0) + function->GetOutput(1));
            }
        },
        [] {
            for (int k = 0; k < kSamples; ++k) {
                float x = Component(k, 0) / 255.0f, y = Component(k, 1) / 255.0f, z = Component(k, 2) / 255.0f;
                benchmark::DoNotOptimize(x);
                benchmark::DoNotOptimize(PlainFormula(x, y, z));
            }
        });
}

}  // namespace

BENCHMARK(CMYKGridVsLittleCMS);
BENCHMARK(CMYKSpaceSamples);
BENCHMARK(IndexedSamples);
BENCHMARK(SeparationSamples);
BENCHMARK(CalculatorVsPlainCpp);

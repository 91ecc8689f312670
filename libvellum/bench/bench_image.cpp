// Image decoding next to OpenJPEG's own tool: a 4000 x 3000 RGB JPEG 2000 file (made once with
// opj_compress) decoded by the JPX filter at reduce factor 2 (the size a quarter-size drawing
// needs) against `opj_decompress -r 2` in the same run. Counters: ours_ms and peer_ms per
// decode (the peer's whole process, writing its 1000 x 750 picture included) and the ratio
// ours/peer, whose target is within 1.2.
#include "TestBenchFiles.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "filters/PdfJPXFilter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <string>
#include <unistd.h>

namespace {

// A photo-like RGB picture: smooth gradients with texture, compressed lossily as a photo is.
std::string MakeJpx(const std::string& path)
{
    const int w = 4000, h = 3000;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.reserve(ppm.size() + static_cast<size_t>(w) * h * 3);
    unsigned seed = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15);
            ppm += static_cast<char>((x * 255 / w + noise) & 255);
            ppm += static_cast<char>((y * 255 / h + noise) & 255);
            ppm += static_cast<char>(((x + y) / 31 * 40 + noise) & 255);
        }
    const std::string input = TempPath("bench-image.ppm");
    WriteWholeFile(input, ppm);
    int exitCode = -1;
    RunCommand("opj_compress -i '" + input + "' -o '" + path + "' -n 6 -r 30 >/dev/null 2>&1", &exitCode);
    unlink(input.c_str());
    return exitCode == 0 ? ReadWholeFile(path) : std::string();
}

int DecodeOnce(const std::string& bytes)
{
    CPdfFilter* pFilter = nullptr;
    int status = CPdfFilter::Create("JPXDecode", nullptr, nullptr, &pFilter);
    if (status != PDF_OK)
        return status;
    status = pFilter->PutData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true);
    if (status == PDF_OK)
        status = pFilter->AsJPXFilter()->PrepareImage({1000, 0, 0, 750, 0, 0});
    if (status == PDF_OK)
        benchmark::DoNotOptimize(pFilter->AsJPXFilter()->GetPixel(500, 500));
    pFilter->Release();
    return status;
}

void DecodeJpx(benchmark::State& state, const std::string& path, const std::string& bytes)
{
    if (bytes.empty()) {
        state.SkipWithError("opj_compress is not installed");
        return;
    }
    const std::string out = TempPath("bench-image-out.ppm");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(DecodeOnce(bytes));
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        int exitCode = -1;
        RunCommand("opj_decompress -i '" + path + "' -o '" + out + "' -r 2 >/dev/null 2>&1", &exitCode);
        peer += exitCode == 0 ? Milliseconds(std::chrono::steady_clock::now() - start) : NAN;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["peer_ms"] = peer / n;
    state.counters["ratio_peer"] = ours / peer;
    unlink(out.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string path = TempPath("bench-image.jp2");
    const std::string bytes = MakeJpx(path);
    benchmark::RegisterBenchmark("image/jpx_4000x3000_reduce2",
                                 [&](benchmark::State& s) { DecodeJpx(s, path, bytes); })
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(path.c_str());
    return 0;
}

// Images next to their peers in the same run. JPX decoding: a 4000 x 3000 RGB JPEG 2000 file
// (made once with opj_compress) decoded by the JPX filter at reduce factor 2 (the size a
// quarter-size drawing needs) against `opj_decompress -r 2`; counters ours_ms and peer_ms per
// decode (the peer's whole process, writing its 1000 x 750 picture included) and the ratio
// ours/peer, whose target is within 1.2. Pages: a 4000 x 3000 JPEG photo on a page (1500 pixels
// wide: decoded at half its size) and the JPEG 2000 file drawn at a quarter of its size,
// rendered at 150 dpi from file to picture against mutool's whole process (ratio_mutool, target
// below 1).
#include "PageRenderBench.h"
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

// A photo-like RGB picture as a PPM file at the path: smooth gradients with texture.
bool MakePhoto(const std::string& path)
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
    return WriteWholeFile(path, ppm);
}

// What the compressing command wrote to the path; empty when it failed.
std::string Compress(const std::string& command, const std::string& path)
{
    int exitCode = -1;
    RunCommand(command + " >/dev/null 2>&1", &exitCode);
    return exitCode == 0 ? ReadWholeFile(path) : std::string();
}

// A page of w x h points with the image (its dictionary entries and data) over all of it.
std::string ImagePagePdf(const std::string& path, int w, int h, const std::string& entries, const std::string& data)
{
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    const std::string pdf = OnePagePdf(
        "/MediaBox [0 0 " + size + "] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
        {StreamObject("q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im Do Q"),
         StreamObject(data, "/Type /XObject /Subtype /Image /Width 4000 /Height 3000 " + entries)});
    return !data.empty() && WriteWholeFile(path, pdf) ? path : std::string();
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
    const std::string photo = TempPath("bench-image.ppm"), jp2 = TempPath("bench-image.jp2");
    const std::string jpeg = TempPath("bench-image.jpg");
    const std::string bytes = MakePhoto(photo) ? Compress("opj_compress -i '" + photo + "' -o '" + jp2 +
                                                                    "' -n 6 -r 30", jp2)
                                               : std::string();
    const std::string dct =
        Compress("cjpeg -quality 85 -outfile '" + jpeg + "' '" + photo + "'", jpeg);
    unlink(photo.c_str());
    // A 4000 x 3000 photo on a 10 x 7.5 inch page (1500 x 1125 pixels), and the JPEG 2000
    // file drawn at a quarter of its size (1000 x 750 pixels).
    const std::string photoPage = ImagePagePdf(TempPath("bench-image-dct.pdf"), 720, 540,
                                               "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", dct);
    const std::string jpxPage = ImagePagePdf(TempPath("bench-image-jpx.pdf"), 480, 360, "/Filter /JPXDecode", bytes);
    benchmark::RegisterBenchmark("image/jpx_4000x3000_reduce2",
                                 [&](benchmark::State& s) { DecodeJpx(s, jp2, bytes); })
        ->Unit(benchmark::kMillisecond);
    for (const auto& page : {std::make_pair("image/page_dct_photo_4000x3000", &photoPage),
                             std::make_pair("image/page_jpx_quarter_size", &jpxPage)}) {
        const std::string* pPath = page.second;
        benchmark::RegisterBenchmark(page.first,
                                     [pPath](benchmark::State& s) {
                                         if (pPath->empty())
                                             s.SkipWithError("cjpeg or opj_compress is not installed");
                                         else
                                             RenderPage(s, *pPath);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& file : {jp2, jpeg, photoPage, jpxPage})
        unlink(file.c_str());
    return 0;
}

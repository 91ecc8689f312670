// Sampled images on a Letter page at 150 dpi next to mutool drawing the same page (its run at
// 1 dpi subtracted, which takes out interpretation and decoding): an RGB image of 1000 x 1000
// to the full page, at one sample per pixel, magnified 4 times and rotated by 30 degrees; a
// 2550 x 3300 one-bit stencil scan; 5,000 stencil glyphs of 8 x 8; 200 soft-masked images.
// The RGB cases again with a /Mask key that drops about 30 % of the samples, also timed as
// plain images (the key taken off) in the same run.
// Counters: device_ms, mutool_raster_ms, their ratio (target at most 1), Mpixel/s of image area;
// for keyed images plain_ms and keyed_over_plain (target at most 1.3).
#include "RasterBench.h"
#include "TestImage.h"

#include "raster/PdfRasterImage.h"

#include <math.h>
#include <memory>

namespace {

// Draws images straight through CPdfRasterDevice, times that, and has mutool draw a PDF made from
// the same fixture. The benchmark functions build an SImageFixture and pass it to Run, which times
// DrawPage, repeats the draws without the colour key if there is one, and last writes PagePdf to a
// temporary file for mutool. A fixture holds the image in two forms, an STestImage for the device
// and dictionary text with samples for the PDF; both must describe the same picture or the ratio
// means nothing.
struct SPlacement {
    // In the order of the cm operator, mapping the unit square of an image to points: {612, 0, 0,
    // 792, 0, 0} covers a Letter page.
    float m[6];
};

// One image drawn at every placement (with its soft mask when given).
struct SImageFixture {
    std::unique_ptr<STestImage> image;
    // Null means no soft mask; DrawPage and PagePdf both test this pointer, and maskDictionary and
    // maskSamples matter only when it is set.
    std::unique_ptr<STestImage> mask;
    // Holds the entries that mirror the image object; PagePdf adds /Mask, /SMask and /Length
    // itself.
    std::string dictionary;
    std::string maskDictionary;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> maskSamples;
    std::vector<SPlacement> placements;
    std::vector<int32_t> keys;  // colour-key ranges, {min, max} per component; none when empty
};

SImageFixture Rgb(int side, std::vector<SPlacement> placements)
{
    SImageFixture f;
    // One byte per component. The cast comes first so that the product is formed in size_t and not
    // in int.
    f.samples = NoiseBytes(static_cast<size_t>(side) * side * 3, 7);
    f.image.reset(new STestImage("DeviceRGB", side, side, 8, f.samples));
    f.dictionary = ImageDictionary("DeviceRGB", side, side, 8);
    f.placements = std::move(placements);
    return f;
}

SImageFixture Stencil(int w, int h, std::vector<SPlacement> placements)
{
    SImageFixture f;
    // Each row is padded to whole bytes: 2550 pixels take (2550 + 7) / 8 = 319 bytes, so the scan
    // has 319 * 3300 = 1,052,700.
    f.samples = NoiseBytes(static_cast<size_t>((w + 7) / 8) * h, 11);
    f.image.reset(new STestImage("", w, h, 1, f.samples));
    f.dictionary = ImageDictionary("", w, h, 1);
    f.placements = std::move(placements);
    return f;
}

std::string PagePdf(const SImageFixture& f, const SRasterPage& page)
{
    // Red is the paint for stencils; DrawPage sets the same colour on the device, and the two must
    // change together.
    std::string content = "1 0 0 rg\n";
    for (const SPlacement& p : f.placements) {
        char line[160];
        snprintf(line, sizeof line, "q %g %g %g %g %g %g cm /Im Do Q\n", p.m[0], p.m[1], p.m[2], p.m[3], p.m[4], p.m[5]);
        content += line;
    }
    const std::string data(f.samples.begin(), f.samples.end());
    std::string mask;
    // The keys 0 255 0 255 0 76 become "/Mask [ 0 255 0 255 0 76 ]", the same ranges the device
    // gets through m_pColorKeyRanges.
    for (int32_t k : f.keys)
        mask += " " + std::to_string(k);
    if (!mask.empty())
        mask = " /Mask [" + mask + " ]";
    // The references rely on list order: the content is object 4, the image 5, and the mask,
    // appended last when present, 6.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.widthPt) + " " +
            std::to_string(page.heightPt) + "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< " + f.dictionary + mask + (f.mask ? " /SMask 6 0 R" : "") + " /Length " + std::to_string(data.size()) +
            " >>\nstream\n" + data + "\nendstream"};
    if (f.mask) {
        const std::string mask(f.maskSamples.begin(), f.maskSamples.end());
        objects.push_back("<< " + f.maskDictionary + " /Length " + std::to_string(mask.size()) + " >>\nstream\n" +
                          mask + "\nendstream");
    }
    return BuildPdf(objects);
}

int DrawPage(const SImageFixture& f, const SRasterPage& page, std::vector<uint32_t>& pixels)
{
    // Each draw starts from a blank page, so repeated draws do the same work; the clearing is part
    // of the measured time.
    memset(pixels.data(), 0, pixels.size() * sizeof(uint32_t));
    CPdfBitmap bitmap = {pixels.data(), page.Width(), page.Height()};
    CPdfRasterDevice device(&bitmap, nullptr);
    const float s = page.dpi / 72.0f;
    // Scales points to pixels and flips the y axis, as PDF counts upwards and bitmap rows
    // downwards. At 150 dpi s is 2.083, so y = 792 lands on row 0 and y = 0 on 1650.
    int status = device.Begin(CPdfMatrix{s, 0, 0, -s, 0, page.heightPt * s});
    if (status == PDF_OK)
        status = device.m_pState->SetFillColorSpaceByName("DeviceRGB");
    device.m_pState->GetFillColorSpace()->SetComponent(0, 1);
    for (const SPlacement& p : f.placements) {
        if (status != PDF_OK)
            break;
        // Saving and restoring around each image keeps its matrix from multiplying into the next
        // placement, like the q and Q in PagePdf.
        status = device.SaveState();
        device.m_pState->Concat(CPdfMatrix{p.m[0], p.m[1], p.m[2], p.m[3], p.m[4], p.m[5]});
        // The mask goes to the device ahead of the image it belongs to, under the same matrix.
        if (status == PDF_OK && f.mask)
            status = device.DrawSoftMaskImage(f.mask.get());
        if (status == PDF_OK)
            status = device.DrawImage(f.image.get());
        device.RestoreState();
    }
    return status;
}

// Milliseconds per page over n draws; false when a draw fails.
bool TimeDraws(const SImageFixture& f, const SRasterPage& page, std::vector<uint32_t>& pixels, int64_t n, double* pMs)
{
    // n must be above zero, since the total is divided by it. On failure *pMs is left untouched,
    // so callers use it only after true.
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i)
        if (DrawPage(f, page, pixels) != PDF_OK)
            return false;
    *pMs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000 / static_cast<double>(n);
    return true;
}

// areaPt2 is the summed area of the placements in square points; it feeds only the Mpixel/s
// counter.
void Run(benchmark::State& state, const SImageFixture& f, double areaPt2)
{
    const SRasterPage page;
    std::vector<uint32_t> pixels(static_cast<size_t>(page.Width()) * page.Height());
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (DrawPage(f, page, pixels) != PDF_OK) {
            state.SkipWithError("drawing failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(pixels.data());
    }
    const double deviceMs = seconds * 1000 / static_cast<double>(state.iterations());
    // At 150 dpi a square point is about 4.34 pixels, so a full page of 612 * 792 points counts as
    // 1275 * 1650, or 2.1 Mpixel.
    const double pixelsPerPt2 = (page.dpi / 72.0) * (page.dpi / 72.0);
    state.counters["device_ms"] = deviceMs;
    state.counters["Mpixel/s"] = areaPt2 * pixelsPerPt2 / 1e6 / (deviceMs / 1000);
    if (f.image->m_pColorKeyRanges) {
        // Taking the pointer away turns the same image into a plain one, for as many draws as the
        // keyed run had. It is put back whether or not the timing succeeds. PagePdf reads f.keys
        // instead, so mutool still gets the keyed image.
        int32_t(*pKeys)[2] = f.image->m_pColorKeyRanges;
        f.image->m_pColorKeyRanges = nullptr;
        double plainMs = 0;
        if (TimeDraws(f, page, pixels, static_cast<int64_t>(state.iterations()), &plainMs)) {
            state.counters["plain_ms"] = plainMs;
            state.counters["keyed_over_plain"] = deviceMs / plainMs;
        }
        f.image->m_pColorKeyRanges = pKeys;
    }
    // The comparison is optional: without mutool, or if the file cannot be written, the device
    // counters set so far still stand.
    if (!MutoolAvailable())
        return;
    const std::string pdf = TempPath("bench-image.pdf");
    if (!WriteWholeFile(pdf, PagePdf(f, page)))
        return;
    const double mutoolMs = MutoolRasterMs(pdf, page.dpi);
    // Only a positive time is reported, which also keeps the ratio from dividing by zero.
    if (mutoolMs > 0) {
        state.counters["mutool_raster_ms"] = mutoolMs;
        state.counters["ratio"] = deviceMs / mutoolMs;
    }
    unlink(pdf.c_str());
}

// The RGB image cases, with a key on the blue samples 0 to 76 when keyed.
void RgbCases(benchmark::State& state, bool bKeyed)
{
    // Points per sample at 150 dpi: 72 / 150 is one sample per pixel.
    const float one = 1000 * 72.0f / 150;
    const float c = cosf(30 * 3.14159265f / 180), s = sinf(30 * 3.14159265f / 180);
    // The fixture is local to the lambda and outlives the Run call that uses it.
    auto run = [&](const char* pLabel, int side, SPlacement placement, double areaPt2) {
        state.SetLabel(std::string(pLabel) + (bKeyed ? ", keyed" : ""));
        SImageFixture f = Rgb(side, {placement});
        if (bKeyed) {
            // Red and green accept any value, so blue alone decides: 77 of 256 values, about 30 %
            // of evenly spread noise.
            f.keys = {0, 255, 0, 255, 0, 76};
            // Points into the storage of f.keys, so that vector must not be resized or replaced
            // while the image is in use.
            f.image->m_pColorKeyRanges = reinterpret_cast<int32_t(*)[2]>(f.keys.data());
        }
        Run(state, f, areaPt2);
    };
    switch (state.range(0)) {
    case 0:
        run("1000x1000 RGB to the full page", 1000, {{612, 0, 0, 792, 0, 0}}, 612.0 * 792);
        break;
    case 1:
        run("1000x1000 RGB at 1:1", 1000, {{one, 0, 0, one, 50, 100}}, one * one);
        break;
    case 2:
        // The side of 480 points is 1000 pixels at 150 dpi, so each of the 250 samples spans 4
        // pixels.
        run("250x250 RGB magnified 4 times", 250, {{one, 0, 0, one, 50, 100}}, one * one);
        break;
    default:
        // Rotation keeps the side lengths, so the scale is still one sample per pixel and the area
        // still one * one.
        run("1000x1000 RGB rotated 30 degrees", 1000, {{one * c, one * s, -one * s, one * c, 300, 50}}, one * one);
        break;
    }
}

void BM_RgbImage(benchmark::State& state)
{
    RgbCases(state, false);
}
BENCHMARK(BM_RgbImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_KeyedRgbImage(benchmark::State& state)
{
    RgbCases(state, true);
}
BENCHMARK(BM_KeyedRgbImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_StencilScan(benchmark::State& state)
{
    state.SetLabel("2550x3300 1-bit stencil over the page");
    // 2550 samples over 8.5 inches are 300 per inch, twice the page's 150 dpi, so about four
    // samples fall on a pixel.
    Run(state, Stencil(2550, 3300, {{{612, 0, 0, 792, 0, 0}}}), 612.0 * 792);
}
BENCHMARK(BM_StencilScan)->Unit(benchmark::kMillisecond);

void BM_StencilGlyphs(benchmark::State& state)
{
    state.SetLabel("5000 8x8 stencil glyphs");
    std::vector<SPlacement> placements;
    // Rows of 100 glyphs, 6 points wide and touching, 14 points apart. The last one starts at
    // (604, 706) and ends at (610, 712), still on the page.
    for (int i = 0; i < 5000; ++i)
        placements.push_back({{6, 0, 0, 6, static_cast<float>(10 + (i % 100) * 6), static_cast<float>(20 + (i / 100) * 14)}});
    Run(state, Stencil(8, 8, placements), 5000 * 36.0);
}
BENCHMARK(BM_StencilGlyphs)->Unit(benchmark::kMillisecond);

void BM_SoftMaskedImages(benchmark::State& state)
{
    state.SetLabel("200 soft-masked 64x64 images");
    std::vector<SPlacement> placements;
    // 14 columns with a 2-point gap; image 199 falls in column 3 of row 14, at y = 720, and its
    // top at 760 stays on the page.
    for (int i = 0; i < 200; ++i)
        placements.push_back({{40, 0, 0, 40, static_cast<float>(20 + (i % 14) * 42), static_cast<float>(20 + (i / 14) * 50)}});
    SImageFixture f = Rgb(64, placements);
    // One byte per mask sample, at the same 64 x 64 size as the image. The area passed to Run is
    // 40 * 40 = 1600 square points for each image.
    f.maskSamples = NoiseBytes(64 * 64, 3);
    f.mask.reset(new STestImage("DeviceGray", 64, 64, 8, f.maskSamples));
    f.maskDictionary = ImageDictionary("DeviceGray", 64, 64, 8);
    Run(state, f, 200 * 1600.0);
}
BENCHMARK(BM_SoftMaskedImages)->Unit(benchmark::kMillisecond);

}  // namespace

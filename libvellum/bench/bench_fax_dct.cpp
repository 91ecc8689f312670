// Decode throughput (bytes of output per second) of the CCITT and DCT filters, next to libjpeg
// used directly on the same JPEG.

#include "../tests/filters/JpegReference.h"

#include "filters/PdfCDTFilter.h"
#include "filters/PdfFaxFilter.h"

#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A photo-like RGB picture: smooth shading, edges and fine noise.
Bytes MakePhoto(int width, int height)
{
    Bytes rgb;
    rgb.reserve((size_t)width * height * 3);
    unsigned seed = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            int noise = (int)((seed >> 16) % 24);
            double r = hypot(x - width / 2.0, y - height / 3.0);
            rgb.push_back((unsigned char)(128 + 100 * sin(r / 23.0) + noise / 2));
            rgb.push_back((unsigned char)((x * 200 / width + noise) & 0xFF));
            rgb.push_back((unsigned char)(((x / 40 + y / 40) % 2 ? 210 : 60) + noise / 3));
        }
    }
    return rgb;
}

Bytes EncodeJpeg(const Bytes& rgb, int width, int height, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[(size_t)cinfo.next_scanline * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(out, out + outSize);
    free(out);
    return jpeg;
}

const Bytes& Jpeg(bool progressive)
{
    static const Bytes baseline = EncodeJpeg(MakePhoto(1600, 1200), 1600, 1200, false);
    static const Bytes prog = EncodeJpeg(MakePhoto(1600, 1200), 1600, 1200, true);
    return progressive ? prog : baseline;
}

// Feeds everything in chunks, draining after each; the number of bytes handed out.
size_t Drain(CPdfFilter& filter, const Bytes& data, size_t chunk)
{
    size_t total = 0;
    for (size_t pos = 0; pos < data.size();) {
        size_t n = data.size() - pos < chunk ? data.size() - pos : chunk;
        if (filter.PutData(data.data() + pos, n, pos + n == data.size()) != 0)
            return 0;
        pos += n;
        const unsigned char* out = nullptr;
        size_t length = 0;
        while (filter.GetOutput(&out, &length) == 0 && length > 0)
            total += length;
    }
    return total;
}

void BM_DctFilter(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg(state.range(0) != 0);
    size_t chunk = state.range(1) ? (size_t)state.range(1) : jpeg.size();
    size_t produced = 0;
    for (auto _ : state) {
        CPdfCDTFilter filter;
        filter.Init(SPdfDctParams());
        produced = Drain(filter, jpeg, chunk);
        benchmark::DoNotOptimize(produced);
    }
    if (produced == 0)
        state.SkipWithError("decoding failed");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

// Each decode gets fresh storage for its rows, as the filter's own output buffer is.
void BM_LibjpegDirect(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg(state.range(0) != 0);
    size_t produced = 0;
    int components = 0;
    for (auto _ : state) {
        unsigned char* rows = nullptr;
        auto storage = [&rows, &produced](size_t bytes) {
            produced = bytes;
            return rows = (unsigned char*)malloc(bytes);
        };
        if (!faxdct::JpegReferenceDecode(jpeg, storage, &components))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(rows);
        free(rows);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

// A page of text-like marks at fax resolution: rows of glyph boxes with ragged strokes.
Bytes MakeTextPage(int columns, int rows)
{
    size_t rowBytes = ((size_t)columns + 7) / 8;
    Bytes page(rowBytes * rows, 0xFF);
    unsigned seed = 3;
    for (int line = 40; line + 30 < rows; line += 44) {
        for (int x = 80; x + 20 < columns - 80; x += 18) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 7 == 0)
                continue;  // a space
            unsigned shape = seed >> 8;
            for (int y = 0; y < 28; ++y)
                for (int dx = 0; dx < 14; ++dx)
                    if ((shape >> ((y / 4 + dx / 3) % 24)) & 1) {
                        int px = x + dx;
                        page[(size_t)(line + y) * rowBytes + px / 8] &= (unsigned char)~(0x80 >> (px % 8));
                    }
        }
    }
    return page;
}

// Group 4 data from Ghostscript's encoder; empty when it is not available.
Bytes EncodeGroup4(const Bytes& page, int columns, int rows)
{
    char dir[] = "/tmp/bench_fax_XXXXXX";
    if (!mkdtemp(dir))
        return Bytes();
    std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.bin";
    std::string ps = std::string(dir) + "/enc.ps";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f)
        return Bytes();
    fwrite(page.data(), 1, page.size(), f);
    fclose(f);
    f = fopen(ps.c_str(), "w");
    if (!f)
        return Bytes();
    fprintf(f,
            "/in (%s) (r) file def /out (%s) (w) file def\n"
            "/enc out << /K -1 /Columns %d /Rows %d >> /CCITTFaxEncode filter def\n"
            "/buf 4096 string def { in buf readstring exch enc exch writestring not { exit } if } loop\n"
            "enc closefile out closefile\n",
            in.c_str(), out.c_str(), columns, rows);
    fclose(f);
    Bytes encoded;
    std::string command = "gs -q -dNOSAFER -dBATCH -dNOPAUSE -dNODISPLAY " + ps + " >/dev/null 2>&1";
    if (system(command.c_str()) == 0 && (f = fopen(out.c_str(), "rb"))) {
        int c;
        while ((c = fgetc(f)) != EOF)
            encoded.push_back((unsigned char)c);
        fclose(f);
    }
    system(("rm -rf " + std::string(dir)).c_str());
    return encoded;
}

void BM_FaxGroup4(benchmark::State& state)
{
    const int columns = 1728, rows = 2200;
    static const Bytes encoded = EncodeGroup4(MakeTextPage(columns, rows), columns, rows);
    if (encoded.empty()) {
        state.SkipWithError("no Group 4 data (Ghostscript missing)");
        return;
    }
    size_t produced = 0;
    for (auto _ : state) {
        CPdfFaxFilter filter;
        SPdfFaxParams params;
        params.nK = -1;
        params.nColumns = columns;
        params.nRows = rows;
        filter.Init(params);
        produced = Drain(filter, encoded, 65536);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

}  // namespace

// Args: progressive (0/1), chunk size (0: whole stream).
BENCHMARK(BM_DctFilter)->Args({0, 0})->Args({0, 65536})->Args({1, 0})->Args({1, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxGroup4)->Unit(benchmark::kMillisecond);

// Decode throughput (bytes of output per second) of the Flate and LZW filters, with raw zlib
// inflate on the same data in the same run as the yardstick.
#include "../tests/filters/FilterHarness.h"
#include "core/PdfErrors.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfLZWFilter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdio.h>

namespace {

const size_t kChunk = 64 * 1024;
const size_t kWideRow = 1 << 20;

// About 8 MB shaped like page content: operators, coordinates and short strings.
const Bytes& ContentText()
{
    static const Bytes text = [] {
        Bytes out;
        unsigned seed = 12345;
        const char* ops[] = {"m", "l", "c", "re f", "Td", "Tf", "cm", "rg", "S", "q", "Q"};
        char line[128];
        while (out.size() < (8u << 20)) {
            seed = seed * 1103515245u + 12345u;
            unsigned a = (seed >> 8) % 60000, b = (seed >> 3) % 80000;
            int n = snprintf(line, sizeof(line), "%u.%02u %u.%02u %s (%c%c%c) Tj\n", a / 100, a % 100, b / 100,
                             b % 100, ops[(seed >> 20) % 11], 'a' + (seed >> 24) % 26, 'a' + (seed >> 12) % 26,
                             'a' + (seed >> 16) % 26);
            out.insert(out.end(), line, line + n);
        }
        return out;
    }();
    return text;
}

Bytes Compress(const Bytes& data)
{
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), 6);
    out.resize(size);
    return out;
}

const Bytes& Deflated()
{
    static const Bytes data = Compress(ContentText());
    return data;
}

// Eight PNG rows (type Up) of 1 MB each: rows far larger than one input chunk.
const Bytes& DeflatedWideRows()
{
    static const Bytes data = [] {
        const Bytes& text = ContentText();
        Bytes rows;
        for (size_t r = 0; r < 8; ++r) {
            rows.push_back(2);
            rows.insert(rows.end(), text.begin() + r * kWideRow, text.begin() + (r + 1) * kWideRow);
        }
        return Compress(rows);
    }();
    return data;
}

// Ghostscript's LZW encoding of content text, committed with the filter tests.
const Bytes& LZWData()
{
    static const Bytes data = ReadFile(VectorPath("lzw_gs_early1.in"));
    return data;
}

// Pushes `input` in stream-sized chunks and drains after each; returns the bytes handed out.
size_t RunFilter(CPdfFilter* filter, const Bytes& input)
{
    size_t total = 0;
    for (size_t pos = 0; pos <= input.size(); pos += kChunk) {
        size_t n = input.size() - pos < kChunk ? input.size() - pos : kChunk;
        if (filter->PutData(input.data() + pos, n, n < kChunk) != PDF_OK)
            return 0;
        const unsigned char* data;
        size_t length;
        while (filter->GetOutput(&data, &length) == PDF_OK && length > 0) {
            benchmark::DoNotOptimize(data);
            total += length;
        }
    }
    return total;
}

// Decodes `input()` again and again with a fresh filter of type TFilter.
template <class TFilter, const Bytes& (*input)()>
void BM_Filter(benchmark::State& state)
{
    const Bytes& data = input();
    if (data.empty()) {
        state.SkipWithError("input not found");
        return;
    }
    size_t total = 0;
    for (auto _ : state) {
        TFilter* filter = new TFilter;
        filter->Init(nullptr);
        total += RunFilter(filter, data);
        filter->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK_TEMPLATE(BM_Filter, CPdfFlateFilter, Deflated)->Name("BM_FlateFilter")->Unit(benchmark::kMillisecond);
void BM_FlateWidePngRows(benchmark::State& state)
{
    const Bytes& data = DeflatedWideRows();
    PdfPredictorParams params;
    params.Predictor = 12;
    params.Columns = static_cast<int>(kWideRow);
    size_t total = 0;
    for (auto _ : state) {
        CPdfFlateFilter* filter = new CPdfFlateFilter;
        filter->Init(&params);
        total += RunFilter(filter, data);
        filter->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_FlateWidePngRows)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Filter, CPdfLZWFilter, LZWData)->Name("BM_LZWFilter")->Unit(benchmark::kMicrosecond);

// What the filter layer is measured against: inflate into one reused window.
void BM_RawInflate(benchmark::State& state)
{
    const Bytes& input = Deflated();
    Bytes window(256 * 1024);
    size_t total = 0;
    for (auto _ : state) {
        z_stream zs = {};
        inflateInit(&zs);
        for (size_t pos = 0; pos < input.size(); pos += kChunk) {
            zs.next_in = const_cast<unsigned char*>(input.data() + pos);
            zs.avail_in = static_cast<uInt>(input.size() - pos < kChunk ? input.size() - pos : kChunk);
            int ret;
            do {
                zs.next_out = window.data();
                zs.avail_out = static_cast<uInt>(window.size());
                ret = inflate(&zs, Z_NO_FLUSH);
                benchmark::DoNotOptimize(window.data());
            } while (ret == Z_OK && zs.avail_out == 0);
        }
        total += zs.total_out;
        inflateEnd(&zs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

}  // namespace

// Decoding of A4 text-like pages at 300 and 600 dpi, coded MQ (template 0 with typical
// prediction) and MMR: our decoder next to libjbig2dec in-process on the same streams. The
// ratio of the two times is the figure to watch.

#include "Jbig2TestEncoder.h"
#include "jbig2/Decoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <jbig2.h>
}

#include <map>
#include <stdint.h>
#include <stdio.h>

namespace {

using jbig2test::Bytes;

// One embedded page stream per resolution and coding, made once.
const Bytes& PageStream(int dpi, bool mmr)
{
    static std::map<std::pair<int, bool>, Bytes> streams;
    auto key = std::make_pair(dpi, mmr);
    auto it = streams.find(key);
    if (it != streams.end())
        return it->second;
    const uint32_t w = dpi == 300 ? 2480 : 4960;
    const uint32_t h = dpi == 300 ? 3508 : 7016;
    jbig2test::Picture page = jbig2test::TextLikePicture(w, h, 42);
    jbig2test::SegmentSpec info;
    info.type = 48;
    Bytes data = jbig2test::Segment(info, jbig2test::PageInformation(w, h));
    jbig2test::SegmentSpec region;
    region.number = 1;
    region.type = 38;
    jbig2test::GenericOptions o;
    o.tpgdon = true;
    jbig2test::Append(&data, jbig2test::Segment(region, mmr ? jbig2test::MMRRegionData(page, 0, 0, 0, false)
                                                            : jbig2test::GenericRegionData(page, 0, 0, 0, o)));
    return streams[key] = data;
}

void BM_Ours(benchmark::State& state, int dpi, bool mmr)
{
    const Bytes& data = PageStream(dpi, mmr);
    for (auto _ : state) {
        jbig2::CDecoder decoder;
        decoder.SetMemoryLimit(256u << 20);
        decoder.Decode(data.data(), data.size());
        if (decoder.GetError() != 0)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoder.GetPageInformationSegment(1));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

void BM_Jbig2dec(benchmark::State& state, int dpi, bool mmr)
{
    const Bytes& data = PageStream(dpi, mmr);
    for (auto _ : state) {
        Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
        if (!ctx || jbig2_data_in(ctx, data.data(), data.size()) < 0) {
            state.SkipWithError("jbig2dec failed");
            break;
        }
        jbig2_complete_page(ctx);
        Jbig2Image* image = jbig2_page_out(ctx);
        if (!image)
            state.SkipWithError("jbig2dec gave no page");
        else
            jbig2_release_page(ctx, image);
        jbig2_ctx_free(ctx);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

BENCHMARK_CAPTURE(BM_Ours, mq_300dpi, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mq_300dpi, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mmr_300dpi, 300, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mmr_300dpi, 300, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mq_600dpi, 600, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mq_600dpi, 600, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mmr_600dpi, 600, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mmr_600dpi, 600, true)->Unit(benchmark::kMillisecond);

}  // namespace

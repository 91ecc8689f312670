// Decoding of A4 text-like pages at 300 and 600 dpi, coded MQ (template 0 with typical
// prediction) and MMR, of a symbol-coded A4 page and of an A4 halftone region: our decoder next
// to libjbig2dec in-process on the same streams. The ratio of the two times is the figure to
// watch; the BM_Compare cases report it as "ratio", both measured in the same iterations.

#include "Jbig2SymbolEncoder.h"
#include "Jbig2TestEncoder.h"
#include "jbig2/Decoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <jbig2.h>
}

#include <map>
#include <stdint.h>
#include <stdio.h>
#include <time.h>
#include <vector>

namespace {

using jbig2test::Bytes;

// One embedded page stream per resolution and coding, made once.
const Bytes& PageStream(int dpi, bool mmr)
{
    // Map nodes never move, so a reference returned for one key stays valid when streams for other
    // keys are added.
    static std::map<std::pair<int, bool>, Bytes> streams;
    auto key = std::make_pair(dpi, mmr);
    auto it = streams.find(key);
    if (it != streams.end())
        return it->second;
    // A resolution other than 300 gets the 600 dpi size, which doubles each side.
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
    // The options reach only GenericRegionData; the MMR branch takes none of them.
    o.tpgdon = true;
    jbig2test::Append(&data, jbig2test::Segment(region, mmr ? jbig2test::MMRRegionData(page, 0, 0, 0, false)
                                                            : jbig2test::GenericRegionData(page, 0, 0, 0, o)));
    // The assignment yields the element inside the map, so the reference returned outlives the
    // local data.
    return streams[key] = data;
}

// One decode; false when it fails.
bool DecodeOurs(const Bytes& data, const Bytes* globals)
{
    jbig2::CDecoder decoder;
    decoder.SetMemoryLimit(256u << 20);
    // The globals go in before the page data, whose text region refers to the dictionary held
    // there.
    if (globals)
        decoder.SetGlobals(globals->data(), globals->size());
    // The outcome is not read here; GetError reports it once the decode is over.
    decoder.Decode(data.data(), data.size());
    benchmark::DoNotOptimize(decoder.GetPageInformationSegment(1));
    return decoder.GetError() == 0;
}

// One decode by libjbig2dec; what failed, or nullptr.
const char* DecodeJbig2dec(const Bytes& data, const Bytes* globals)
{
    Jbig2GlobalCtx* global = nullptr;
    if (globals) {
        Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
        if (!g || jbig2_data_in(g, globals->data(), globals->size()) < 0)
            return "jbig2dec failed on the globals";
        // The context itself becomes the global one, so g is not freed separately;
        // jbig2_global_ctx_free releases it below.
        global = jbig2_make_global_ctx(g);
    }
    const char* failure = nullptr;
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, global, nullptr, nullptr);
    if (!ctx || jbig2_data_in(ctx, data.data(), data.size()) < 0) {
        failure = "jbig2dec failed";
    } else {
        // The streams built here end without an end-of-page segment, so the page has to be
        // declared complete before jbig2_page_out can hand it over.
        jbig2_complete_page(ctx);
        Jbig2Image* image = jbig2_page_out(ctx);
        if (!image)
            failure = "jbig2dec gave no page";
        else
            jbig2_release_page(ctx, image);
    }
    if (ctx)
        jbig2_ctx_free(ctx);
    // The globals go last because the page context refers to them until it is freed.
    if (global)
        jbig2_global_ctx_free(global);
    return failure;
}

// The caller builds the stream before this is entered, so encoding stays out of the timed loop. A
// new decoder is made for each decode, so setting it up and parsing the globals are timed.
void RunOurs(benchmark::State& state, const Bytes& data, const Bytes* globals)
{
    for (auto _ : state)
        if (!DecodeOurs(data, globals))
            state.SkipWithError("decoding failed");
    // The throughput counts coded bytes, not pixels, so it compares decoders on one stream but not
    // MQ with MMR, whose streams differ in size.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

void RunJbig2dec(benchmark::State& state, const Bytes& data, const Bytes* globals)
{
    for (auto _ : state)
        if (const char* failure = DecodeJbig2dec(data, globals)) {
            state.SkipWithError(failure);
            break;
        }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

// CPU time of the calling thread alone, so waiting while other processes run is not counted. 2 s
// and 500,000,000 ns give 2.5.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Ours and libjbig2dec alternately on the same stream, so that both see the same load; "ratio"
// is our thread CPU time over libjbig2dec's.
void BM_Compare(benchmark::State& state, int dpi, bool mmr)
{
    const Bytes& data = PageStream(dpi, mmr);
    double ours = 0, peer = 0;
    // The time the library reports for this case covers both decoders; only the counters tell them
    // apart.
    for (auto _ : state) {
        double start = ThreadSeconds();
        bool ok = DecodeOurs(data, nullptr);
        // One reading ends our span and starts the peer's, so nothing falls between the two.
        double middle = ThreadSeconds();
        const char* failure = DecodeJbig2dec(data, nullptr);
        ours += middle - start;
        peer += ThreadSeconds() - middle;
        if (!ok || failure) {
            state.SkipWithError(ok ? failure : "decoding failed");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["jbig2dec_ms"] = peer / n * 1e3;
    // Both sums cover the same iterations, so the count cancels out; below 1 means ours is faster.
    // The ratio is 0 when no peer time was measured.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

void BM_Ours(benchmark::State& state, int dpi, bool mmr)
{
    RunOurs(state, PageStream(dpi, mmr), nullptr);
}

void BM_Jbig2dec(benchmark::State& state, int dpi, bool mmr)
{
    RunJbig2dec(state, PageStream(dpi, mmr), nullptr);
}

// A symbol-coded A4 page at 300 dpi: about 3,000 instances of 80 symbols on text lines, the
// dictionary in the globals.
struct SymbolPage {
    Bytes globals;
    Bytes data;
};

const SymbolPage& SymbolStream()
{
    static SymbolPage page;
    // The data is filled after the globals, so finding it non-empty means both were made.
    if (!page.data.empty())
        return page;
    const uint32_t w = 2480, h = 3508;
    std::vector<jbig2test::Picture> glyphs;
    for (uint32_t i = 0; i < 80; ++i) {
        // Widths run from 14 to 24 and heights from 22 to 34 in steps of 3: glyph 79 is 14 + 2 =
        // 16 wide and 22 + 4 * 3 = 34 high.
        jbig2test::Picture g = jbig2test::TextLikePicture(14 + i % 11, 22 + i / 16 * 3, 500 + i);
        // A set left column in each row keeps every glyph from being blank.
        for (uint32_t y = 0; y < g.height; ++y)
            g.Set(0, y, 1);
        glyphs.push_back(g);
    }
    jbig2test::DictionarySpec d;
    d.symbols = jbig2test::DirectSymbols(glyphs);
    jbig2test::DictionaryResult r = jbig2test::SymbolDictionaryData(d);
    page.globals = jbig2test::Segment(jbig2test::Spec(0, 0), r.data);
    jbig2test::TextRegionSpec t;
    t.width = w;
    t.height = h;
    t.options.refCorner = 0;
    uint32_t seed = 9;
    // The cap of 3000 always ends the loops: at the widest step, 24 + 3 + 14 = 41, a line still
    // takes 54 glyphs, and the page has room for 59 lines.
    for (int64_t line = 60; line + 40 < h && t.instances.size() < 3000; line += 58)
        for (int64_t x = 120; x + 40 < w - 120 && t.instances.size() < 3000;) {
            // Unsigned wraparound is defined, so the fixed seed gives the same page in each run.
            // The low bits of such a generator repeat quickly, hence the shifts below.
            seed = seed * 1664525u + 1013904223u;
            const uint32_t id = (seed >> 8) % 80;
            t.instances.push_back(jbig2test::At(id, x, line));
            // A gap of 3 follows each glyph, and about one in nine gets 14 more, like a space
            // between words: a glyph 14 wide advances x by 17 or 31.
            x += glyphs[id].width + 3 + ((seed >> 20) % 9 == 0 ? 14 : 0);
        }
    page.data = jbig2test::Segment(jbig2test::Spec(1, 48), jbig2test::PageInformation(w, h));
    // The region refers to segment 0, which is only in the globals, so this data cannot be decoded
    // without them.
    jbig2test::Append(&page.data, jbig2test::Segment(jbig2test::Spec(2, 6, {0}),
                                                     jbig2test::TextRegionData(t, r.exports, nullptr)));
    return page;
}

// An A4 halftone region at 300 dpi: 8 x 8 patterns of 16 grays on a 310 x 439 grid.
const Bytes& HalftoneStream()
{
    static Bytes data;
    if (!data.empty())
        return data;
    const uint32_t w = 2480, h = 3508;
    std::vector<jbig2test::Picture> patterns;
    // The third argument climbs from 0 to 1000 over the 16 patterns; g = 7 gives 466.
    for (int g = 0; g < 16; ++g)
        patterns.push_back(jbig2test::RandomPicture(8, 8, g * 1000 / 15, 700 + (uint32_t)g));
    jbig2test::HalftoneSpec s;
    s.width = w;
    s.height = h;
    s.gridWidth = w / 8;
    // Integer division gives 438 rows, which cover 3504 of the 3508 pixel rows.
    s.gridHeight = h / 8;
    // Grid steps are in 1/256 pixel, so this is 8 pixels, the pattern size; column 3 starts 24
    // pixels along.
    s.rx = 8 * 256;
    for (uint32_t m = 0; m < s.gridHeight; ++m)
        for (uint32_t n = 0; n < s.gridWidth; ++n)
            s.gray.push_back((n * 16 / s.gridWidth + m * 7 / s.gridHeight) % 16);
    // The dictionary travels in the page stream ahead of the region that refers to it, so the
    // halftone cases pass no globals.
    data = jbig2test::Segment(jbig2test::Spec(0, 16), jbig2test::PatternDictionaryData(patterns, false, 0));
    jbig2test::Append(&data, jbig2test::Segment(jbig2test::Spec(1, 48), jbig2test::PageInformation(w, h)));
    jbig2test::Append(&data, jbig2test::Segment(jbig2test::Spec(2, 22, {0}), jbig2test::HalftoneRegionData(s, patterns, nullptr)));
    return data;
}

void BM_OursSymbols(benchmark::State& state)
{
    // Both calls return the same static object, so the globals pointer stays valid throughout the
    // run.
    RunOurs(state, SymbolStream().data, &SymbolStream().globals);
}

void BM_Jbig2decSymbols(benchmark::State& state)
{
    RunJbig2dec(state, SymbolStream().data, &SymbolStream().globals);
}

void BM_OursHalftone(benchmark::State& state)
{
    RunOurs(state, HalftoneStream(), nullptr);
}

void BM_Jbig2decHalftone(benchmark::State& state)
{
    RunJbig2dec(state, HalftoneStream(), nullptr);
}

// The last two arguments follow the state into the function: the resolution, then true for MMR or
// false for MQ.
BENCHMARK_CAPTURE(BM_Ours, mq_300dpi, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mq_300dpi, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mmr_300dpi, 300, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mmr_300dpi, 300, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mq_600dpi, 600, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mq_600dpi, 600, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, mmr_600dpi, 600, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jbig2dec, mmr_600dpi, 600, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compare, mq_300dpi, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compare, mq_600dpi, 600, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2decSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2decHalftone)->Unit(benchmark::kMillisecond);

}  // namespace

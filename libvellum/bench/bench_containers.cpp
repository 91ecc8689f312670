// Costs of the engine's containers on the paths parsing leans on: dictionary-style string-key
// inserts and lookups, and byte appends into a string buffer.
#include "core/PdfMap.h"
#include "core/PdfString.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <vector>

static void BM_MapInsertAndFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::vector<char>> keys(n);
    for (int i = 0; i < n; ++i) {
        keys[i].resize(16);
        // Since 7919 is odd and the registered sizes are powers of two, the products modulo n give
        // distinct keys out of rising order: for n = 16 they run 0, 15, 14 down to 1. The longest,
        // Key65535, fits in 16 bytes.
        snprintf(keys[i].data(), 16, "Key%d", (i * 7919) % n);
    }
    for (auto _ : state) {
        CPdfMap<const char*, int, CPdfStrOrder> map;
        // With a new map per iteration, the first loop's n lookups miss and lead to n inserts, and
        // the second loop's n lookups hit; together they count as n items.
        for (int i = 0; i < n; ++i)
            if (!map.Find(keys[i].data()))
                map.Insert(keys[i].data(), i);
        int found = 0;
        for (int i = 0; i < n; ++i)
            found += map.Find(keys[i].data()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapInsertAndFind)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_StringBufferAppendChar(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Starting from an empty buffer keeps its growth inside the measured time.
        CPdfAsciiStringBuffer text;
        for (int i = 0; i < n; ++i)
            text.AppendChar(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.Data());
    }
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringBufferAppendChar)->Arg(64)->Arg(4096);

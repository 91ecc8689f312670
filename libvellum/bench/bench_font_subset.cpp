// Embedding's font work: glyph lookups, subsetting and serialising for 2,000 Latin characters
// (DejaVuSans) and 3,000 CJK characters (DroidSansFallbackFull). Beside it, in the same run,
// fontTools' Subsetter (the engine of pyftsubset) loads, subsets and saves the same glyphs
// without hinting, timed inside its own process (it keeps a cmap, which it needs while
// subsetting): ours should be at least 10 times faster.
#include "core/PdfErrors.h"
#include "fonts/PdfEmbeddedFontFile.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct SCase {
    const char* path;
    unsigned first;
    unsigned count;
};
// Latin: the printable range of Latin-1 and Latin Extended-A/B, repeated to 2,000 characters.
const SCase kCases[] = {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0x20, 2000},
                        {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0x4E00, 3000}};

std::vector<unsigned short> Text(const SCase& c)
{
    std::vector<unsigned short> text;
    for (unsigned i = 0; i < c.count; ++i)
        text.push_back(static_cast<unsigned short>(c.first == 0x20 ? 0x20 + i % 0x230 : c.first + i));
    return text;
}

std::vector<uint8_t> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_EmbedSubset(benchmark::State& state)
{
    const SCase& c = kCases[state.range(0)];
    std::vector<uint8_t> bytes = ReadAll(c.path);
    if (bytes.empty()) {
        state.SkipWithError("font is not installed");
        return;
    }
    std::vector<unsigned short> text = Text(c);
    size_t nGlyphs = 0;
    for (auto _ : state) {
        CPdfEmbeddedFontFile* pFile = new CPdfEmbeddedFontFile;
        pFile->AddRef();
        pFile->LoadFromData(bytes, nullptr);
        for (unsigned short unit : text)
            benchmark::DoNotOptimize(pFile->GetGlyphId(unit));
        std::vector<uint8_t> program;
        if (pFile->WriteSubsetFont(&program) != PDF_OK)
            state.SkipWithError("subset failed");
        nGlyphs = pFile->UsedGlyphs().Size();
        pFile->Release();
    }
    state.counters["glyphs"] = static_cast<double>(nGlyphs);
}

// One python process subsets the glyphs of the same text a few times and prints the mean time.
const char kFontToolsScript[] = R"(
import io, sys, time
from fontTools.ttLib import TTFont
from fontTools import subset
path, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = [0x20 + i % 0x230 if first == 0x20 else first + i for i in range(count)]
runs = 3
start = time.perf_counter()
for _ in range(runs):
    font = TTFont(path)
    cmap = font.getBestCmap()
    gids = sorted({font.getGlyphID(cmap[c]) for c in text if c in cmap} | {0})
    options = subset.Options()
    options.hinting = False
    options.glyph_names = True
    options.notdef_outline = True
    options.drop_tables += ["GDEF", "GPOS", "GSUB", "kern", "hdmx", "vmtx", "vhea", "VDMX", "LTSH", "DSIG"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(gids=gids)
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
print((time.perf_counter() - start) / runs)
)";

void BM_FontToolsSubset(benchmark::State& state)
{
    const SCase& c = kCases[state.range(0)];
    std::string script = "/tmp/bench_font_subset_" + std::to_string(getpid()) + ".py";
    if (FILE* f = fopen(script.c_str(), "w")) {
        fputs(kFontToolsScript, f);
        fclose(f);
    }
    std::string command = "/usr/bin/python3 " + script + " " + c.path + " " + std::to_string(c.first) + " " +
                          std::to_string(c.count) + " 2>/dev/null";
    for (auto _ : state) {
        double seconds = -1;
        if (FILE* p = popen(command.c_str(), "r")) {
            if (fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        if (seconds <= 0) {
            state.SkipWithError("fontTools is missing or failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    remove(script.c_str());
}

}  // namespace

BENCHMARK(BM_EmbedSubset)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontToolsSubset)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Loading predefined CMaps through the host manager (UniJIS-UCS2-H, UniJIS-UCS2-V with its
// usecmap, Adobe-Japan1-UCS2 as a ToUnicode map) and reading 1 MB of codes through one; beside
// them, in the same run, `mutool draw -F txt` of a one-line page whose font uses UniJIS-UCS2-H
// (it loads the same CMap): our load should take no longer than that whole run.
#include "TestBenchFiles.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "fonts/PdfCMap.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct SCMapCase {
    const char* name;
    bool bToUnicode;
};
// The benchmark argument indexes this table, so a new entry also needs a wider DenseRange at the
// registration.
const SCMapCase kCases[] = {{"UniJIS-UCS2-H", false}, {"UniJIS-UCS2-V", false}, {"Adobe-Japan1-UCS2", true}};

void BM_LoadSystemCMap(benchmark::State& state)
{
    const SCMapCase& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    CTestResourceManager resources;
    // No file is opened in this document; it exists only to be passed to the loader.
    CPdfDocument document(&resources, nullptr, 0);
    for (auto _ : state) {
        // A new map for each pass, so every iteration pays for a full load.
        CPdfGenericCMap cmap(c.bToUnicode);
        if (resources.LoadSystemCMap(&document, c.name, &cmap) != 0) {
            state.SkipWithError("poppler-data's CMap did not load");
            return;
        }
        // The two bytes form the code 0x3042. The decoded value is not checked; the read is there
        // so that the merge it triggers falls inside the measured time.
        unsigned int value = 0;
        const unsigned char code[2] = {0x30, 0x42};
        cmap.ReadCode(code, 2, &value);  // merges what the program added
        benchmark::DoNotOptimize(value);
    }
}

void BM_ReadCode(benchmark::State& state)
{
    CTestResourceManager resources;
    CPdfDocument document(&resources, nullptr, 0);
    CPdfGenericCMap cmap(false);
    if (resources.LoadSystemCMap(&document, "UniJIS-UCS2-H", &cmap) != 0) {
        state.SkipWithError("poppler-data's CMap did not load");
        return;
    }
    // 1 MiB holds 524,288 two-byte codes. They are generated before the loop from a fixed seed, so
    // each run decodes the same sequence.
    std::vector<unsigned char> codes(1 << 20);
    unsigned seed = 1;
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        seed = seed * 1103515245 + 12345;
        // Gives codes from 0x3000 to 0x8FFF, stored high byte first, as the two-byte codes of this
        // CMap are read.
        unsigned code = 0x3000 + (seed >> 16) % 0x6000;  // kana and the CJK ideographs
        codes[i] = static_cast<unsigned char>(code >> 8);
        codes[i + 1] = static_cast<unsigned char>(code);
    }
    for (auto _ : state) {
        unsigned long long sum = 0;
        const unsigned char* p = codes.data();
        const unsigned char* end = p + codes.size();
        // ReadCode returns the position after the code it consumed, which drives the loop. A null
        // result ends the pass early instead of being compared with the end.
        while (p && p < end) {
            unsigned int value = 0;
            p = cmap.ReadCode(p, static_cast<unsigned>(end - p), &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes.size()));
}

const std::string& OneLinePage()
{
    // An empty path means that the file has not been written yet; later calls return the stored
    // path.
    static std::string path;
    if (!path.empty())
        return path;
    // The hex string holds five two-byte codes: 3042, 3044, 3046, 3048 and 3055.
    std::string content = "BT /F 24 Tf 72 700 Td <30423044304630483055> Tj ET";
    path = TempPath("unijis-line.pdf");
    // The order of the strings sets the object numbers that the references rely on: content 4,
    // font 5, descendant font 6 and descriptor 7. The descriptor names no embedded font file.
    std::string pdf = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-H "
        "/DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
    });
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(pdf.data(), 1, pdf.size(), f);
        fclose(f);
    }
    return path;
}

void BM_MutoolDrawText(benchmark::State& state)
{
    // The page is written while this string is built, before the loop, so only the command is
    // timed. That includes starting the shell and mutool.
    const std::string command = "mutool draw -q -F txt -o /dev/null " + ShellQuote(OneLinePage()) + " >/dev/null 2>&1";
    for (auto _ : state) {
        // A missing program also gives a nonzero status, because the shell itself then reports
        // failure.
        if (system(command.c_str()) != 0) {
            state.SkipWithError("mutool draw failed or is missing");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_LoadSystemCMap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCode)->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time the benchmark's own CPU clock does not see,
// so wall time is used.
BENCHMARK(BM_MutoolDrawText)->Unit(benchmark::kMillisecond)->UseRealTime();

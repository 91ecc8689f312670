// Variable text layout of 20,000 UTF-16 units of Latin, Hebrew and Arabic words, cold (a new
// variable text each time: every width asked of the font's faces) and warm (widths cached),
// beside the raw path in the same run: ICU's bidi runs and Arabic shaping per right-to-left
// run, and for the cold case FreeType advances of every code as well. Targets: warm at most
// 2 times ICU alone (ratio_icu), cold at most 1.5 times ICU plus FreeType (ratio_icu_ft).
#include "TestBenchFiles.h"
#include "TestResourceManager.h"

#include "annotations/PdfVariableText.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/ubidi.h>
#include <unicode/ushape.h>

#include <sys/stat.h>

#include <chrono>
#include <vector>

namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

std::vector<UChar> Text()
{
    const std::u16string words[] = {u"layout ", u"\u05E9\u05DC\u05D5\u05DD ", u"\u0628\u064A\u062A ", u"words, ",
                                    u"\u0644\u0627\u0645 ", u"2024 "};
    std::vector<UChar> text;
    for (unsigned i = 0; text.size() < 20000; ++i)
        for (char16_t c : words[i % 6])
            text.push_back(c);
    text.resize(20000);
    text.push_back(0);
    return text;
}

// ICU alone: the runs and the shaping of every right-to-left run.
void IcuRuns(const std::vector<UChar>& text, std::vector<UChar>* pShaped)
{
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* pBidi = ubidi_open();
    const int32_t n = static_cast<int32_t>(text.size() - 1);
    ubidi_setPara(pBidi, text.data(), n, UBIDI_DEFAULT_LTR, nullptr, &error);
    pShaped->resize(text.size());
    for (int32_t start = 0; start < n;) {
        int32_t limit = start;
        UBiDiLevel level = 0;
        ubidi_getLogicalRun(pBidi, start, &limit, &level);
        if (level & 1)
            u_shapeArabic(text.data() + start, limit - start, pShaped->data() + start, limit - start,
                          U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_FIXED_SPACES_NEAR, &error);
        start = limit;
    }
    ubidi_close(pBidi);
}

struct SLayoutFixture {
    CTestResourceManager resources;
    CPdfDocument document{&resources, nullptr, 0};
    CPdfRasterDevice device{nullptr, nullptr};
    bool ok = false;
    SLayoutFixture()
    {
        struct stat info;
        resources.SetFontCandidates("Helv", {kSans});
        ok = stat(kSans, &info) == 0 && device.Begin(kIdentity) == PDF_OK;
    }
};

double LayoutMs(SLayoutFixture& f, CPdfVariableText& text, const std::vector<UChar>& units)
{
    auto start = std::chrono::steady_clock::now();
    int status = text.Layout(&f.device, reinterpret_cast<const unsigned short*>(units.data()), 300);
    benchmark::DoNotOptimize(status);
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

double IcuMs(const std::vector<UChar>& text, std::vector<UChar>* pShaped)
{
    auto start = std::chrono::steady_clock::now();
    IcuRuns(text, pShaped);
    benchmark::DoNotOptimize(pShaped->data());
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

// FreeType advances of every code of the shaped text, the face opened afresh as a cold layout does.
double FreeTypeMs(const std::vector<UChar>& text, const std::vector<UChar>& shaped)
{
    auto start = std::chrono::steady_clock::now();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kSans, 0, &face);
    FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
    double fTotal = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        UChar c = shaped[i] ? shaped[i] : text[i];
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
            fTotal += static_cast<double>(face->glyph->advance.x);
    }
    benchmark::DoNotOptimize(fTotal);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

void BM_LayoutCold(benchmark::State& state)
{
    SLayoutFixture f;
    if (!f.ok) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    std::vector<UChar> units = Text(), shaped;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        CPdfVariableText text(&f.document);
        text.SetDefaultAppearance("/Helv 12 Tf");
        CPdfRasterDevice device(nullptr, nullptr);
        device.Begin(kIdentity);
        auto start = std::chrono::steady_clock::now();
        // A cold layout opens the /DA font's faces too.
        text.ApplyDefaultAppearance(&device, "/Helv 12 Tf", 20);
        int status = text.Layout(&device, reinterpret_cast<const unsigned short*>(units.data()), 300);
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        if (status != PDF_OK) {
            state.SkipWithError("layout failed");
            return;
        }
        peer += IcuMs(units, &shaped);
        peer += FreeTypeMs(units, shaped);
    }
    state.counters["ours_ms"] = ours / static_cast<double>(state.iterations());
    state.counters["icu_ft_ms"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio_icu_ft"] = ours / peer;
}
BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LayoutWarm(benchmark::State& state)
{
    SLayoutFixture f;
    if (!f.ok) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    std::vector<UChar> units = Text(), shaped;
    CPdfVariableText text(&f.document);
    text.SetDefaultAppearance("/Helv 12 Tf");
    text.ApplyDefaultAppearance(&f.device, "/Helv 12 Tf", 20);
    LayoutMs(f, text, units);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += LayoutMs(f, text, units);
        peer += IcuMs(units, &shaped);
    }
    state.counters["ours_ms"] = ours / static_cast<double>(state.iterations());
    state.counters["icu_ms"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio_icu"] = ours / peer;
}
BENCHMARK(BM_LayoutWarm)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

// Glyph drawing. glyphs/draw_*: a page of 12-point text (3,000 glyphs of an embedded font)
// drawn at 150 dpi through the font's GetGlyph onto a device, against raw FreeType loading and
// rendering the same glyphs at the same size in the same run (ratio_freetype, target at most
// 1.3). glyphs/page_*: page 1 of corpus 004 (Type 1) and 011 (CID TrueType) through the whole
// engine against `mutool draw -r 150` and `pdftoppm -r 150` (ratio_mutool, target below 1).
#include "PageRenderBench.h"
#include "TestCorpus.h"
#include "TestResourceManager.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <sstream>

namespace {

const char* const kFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"};
const float kSize = 12.0f;

std::string ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// 3,000 printable characters in lines of 100.
std::string PageText()
{
    const std::string words = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN jugs 0123456789. ";
    std::string text;
    while (text.size() < 3000)
        text += words;
    return text.substr(0, 3000);
}

// The font of a one-font file embedding the face (a TrueType face as /FontFile2, a .t1 as
// /FontFile with its three lengths).
struct SBenchFont {
    CTestResourceManager resources;
    STestDocument document;
    CPdfFont* font = nullptr;

    explicit SBenchFont(const char* path)
    {
        const std::string program = ReadBytes(path);
        if (program.empty())
            return;
        std::string stream;
        const bool bType1 = std::string(path).find(".t1") != std::string::npos;
        if (bType1) {
            const size_t n1 = program.find("eexec") + 6, n3 = program.rfind("cleartomark");
            size_t nZeros = n3;
            while (nZeros > n1 && (program[nZeros - 1] == '0' || program[nZeros - 1] == '\n' || program[nZeros - 1] == '\r'))
                --nZeros;
            stream = "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(n1) +
                     " /Length2 " + std::to_string(nZeros - n1) + " /Length3 " + std::to_string(program.size() - nZeros) +
                     " >>\nstream\n" + program + "\nendstream";
        } else {
            stream = StreamObject(program);
        }
        std::string widths = "[";
        for (int c = 32; c < 127; ++c)
            widths += "500 ";
        const std::string dict = std::string("<< /Type /Font /Subtype ") + (bType1 ? "/Type1" : "/TrueType") +
                                 " /BaseFont /Bench /FirstChar 32 /LastChar 126 /Widths " + widths +
                                 "] /FontDescriptor << /Flags 32 " + (bType1 ? "/FontFile" : "/FontFile2") +
                                 " 3 0 R >> >>";
        document = OpenPdfBytes(BuildPdf({"<< /Type /Catalog >>", dict, stream}), &resources);
        CPdfIndirectObject object(document.document.get());
        if (document.status == PDF_OK && document.document->LoadObject(2, 0, &object) == PDF_OK)
            CreateFontFromDictionary(document.document.get(), nullptr, static_cast<CPdfDictionary*>(object.GetObject()),
                                     &font);
    }
    ~SBenchFont()
    {
        if (font)
            font->Release();
    }
};

// The text drawn line by line onto a Letter page at 150 dpi through the engine's font.
void DrawWithEngine(CPdfFont* font, const std::string& text, std::vector<uint32_t>& pixels, int width, int height)
{
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfRasterDevice device(&bitmap, nullptr);
    const float s = kDpi / 72.0f;
    device.Begin(CPdfMatrix{s, 0, 0, -s, 0, 792 * s});
    device.BeginText();
    device.m_pState->SetFontSize(kSize);
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % 100 == 0)
            device.m_TextMatrix = CPdfMatrix{1, 0, 0, 1, 36, 750 - static_cast<float>(i / 100) * 14};
        float fAdvance = 0;
        font->GetGlyph(static_cast<unsigned char>(text[i]), &device, &fAdvance, nullptr);
        device.TranslateTextMatrix(fAdvance, 0);
    }
}

// The same glyphs through FreeType alone: each loaded at the device size and rendered into
// its own bitmap (no cache, no compositing).
void DrawWithFreeType(FT_Face face, const std::string& text)
{
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
}

void DrawGlyphs(benchmark::State& state, const char* path)
{
    SBenchFont engine(path);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (!engine.font || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0) {
        state.SkipWithError("the face is not installed");
        if (library)
            FT_Done_FreeType(library);
        return;
    }
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kSize * 64), kDpi, kDpi);
    const std::string text = PageText();
    const int width = 612 * kDpi / 72, height = 792 * kDpi / 72;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    double ours = 0, freetype = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DrawWithEngine(engine.font, text, pixels, width, height);
        ours += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        DrawWithFreeType(face, text);
        freetype += Milliseconds(std::chrono::steady_clock::now() - start);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["freetype_ms"] = freetype / n;
    state.counters["ratio_freetype"] = ours / freetype;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

int main(int argc, char** argv)
{
    UseSharedBesideCheckout();
    for (const char* path : kFaces) {
        std::string name = std::string("glyphs/draw_") + (std::string(path).find(".t1") != std::string::npos ? "type1" : "truetype");
        benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& s) { DrawGlyphs(s, path); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string& path : CorpusPdfPaths()) {
        const std::string file = path.substr(path.rfind('/') + 1);
        if (path.find("/004-") == std::string::npos && path.find("/011-") == std::string::npos)
            continue;
        benchmark::RegisterBenchmark(("glyphs/page_" + file).c_str(), [path](benchmark::State& s) { RenderPage(s, path); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

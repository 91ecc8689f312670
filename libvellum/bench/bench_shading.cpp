// Shadings at 150 dpi through the whole engine path, against `mutool draw -r 150` (and
// pdftoppm) rendering the same page in the same run: a full-page axial and radial sh, a
// full-page tensor-product mesh of 64 patches and a full-page tiling-pattern fill. Target:
// ratio_mutool below 1.
#include "PageRenderBench.h"
#include "TestCorpus.h"

#include <stdio.h>

namespace {

const char* const kRamp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0 0.3 1] /N 1 >>";

std::string ShadingPage(const std::string& shading)
{
    return OnePagePdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Shading << /Sh 5 0 R >> >>",
                      {StreamObject("/Sh sh"), shading});
}

// An 8 x 8 grid of bent patches over the page, 16-bit coordinates, 8-bit RGB corners.
std::string MeshPage()
{
    std::string hex;
    char text[16];
    auto word = [&](double unit) {
        snprintf(text, sizeof text, "%04X", static_cast<unsigned>(unit * 65535 + 0.5));
        hex += text;
    };
    static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                      {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            hex += "00";
            for (const auto& ij : kOrder) {
                const bool inner = ij[0] % 3 && ij[1] % 3;
                word((col + ij[0] / 3.0 + (inner ? 0.2 : 0)) / 8);
                word((row + ij[1] / 3.0) / 8);
            }
            for (int k = 0; k < 4; ++k) {
                snprintf(text, sizeof text, "%02X%02X%02X", (row * 32 + k * 60) & 0xFF, (col * 32) & 0xFF,
                         (k * 80) & 0xFF);
                hex += text;
            }
        }
    }
    return ShadingPage(StreamObject(hex + ">",
                                    "/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                    "/BitsPerComponent 8 /BitsPerFlag 8 /Filter /ASCIIHexDecode "
                                    "/Decode [0 612 0 792 0 1 0 1 0 1]"));
}

// A page filled with a pattern whose cell holds a triangle, a circle of curves and a stroke.
std::string TilingPage()
{
    const std::string cell = "1 0 0 rg 2 2 m 20 2 l 11 18 l h f 0 0 1 rg 30 20 m 30 25.5 25.5 30 20 30 c 14.5 30 10 "
                             "25.5 10 20 c 10 14.5 14.5 10 20 10 c 25.5 10 30 14.5 30 20 c f 0 0.5 0 RG 1.5 w 0 35 m "
                             "36 0 l S";
    return OnePagePdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Pattern << /P 5 0 R >> >>",
                      {StreamObject("/Pattern cs /P scn 0 0 612 792 re f"),
                       StreamObject(cell,
                                    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 36 36] /XStep 36 "
                                    "/YStep 36 /Resources << >>")});
}

} // namespace

int main(int argc, char** argv)
{
    struct SPage {
        const char* name;
        std::string pdf;
    };
    const std::vector<SPage> pages = {
        {"shading/axial_page",
         ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Extend [true true] " +
                     std::string(kRamp) + " >>")},
        {"shading/radial_page",
         ShadingPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [250 350 10 306 396 500] /Extend [true true] " +
                     std::string(kRamp) + " >>")},
        {"shading/tensor_mesh_page", MeshPage()},
        {"shading/tiling_pattern_page", TilingPage()},
    };
    std::vector<std::string> paths;
    for (const SPage& page : pages) {
        paths.push_back(TempPath("bench-shading.pdf"));
        WriteWholeFile(paths.back(), page.pdf);
        const std::string path = paths.back();
        benchmark::RegisterBenchmark(page.name, [path](benchmark::State& s) {
            RenderPage(s, path);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : paths)
        unlink(path.c_str());
    return 0;
}

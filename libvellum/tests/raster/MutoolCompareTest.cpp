// Fills drawn by our device against mutool's rendering of the same content as a PDF page.
#include "RasterScript.h"
#include "TestCorpus.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <math.h>
#include <sstream>
#include <stdlib.h>

namespace {

const int kWidthPt = 144, kHeightPt = 108;

std::string DataDir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/";
}

std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(DataDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "% dpi 72 ..." picks the resolutions; both 72 and 150 otherwise.
std::vector<int> Resolutions(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, 6, "% dpi ") == 0) {
            std::istringstream values(line.substr(6));
            std::vector<int> dpis;
            for (int dpi; values >> dpi;)
                dpis.push_back(dpi);
            return dpis;
        }
    return {72, 150};
}

// "% interior N" lets interior pixels differ by up to N (blend arithmetic); 1 otherwise.
int InteriorTolerance(const std::string& text)
{
    const size_t at = text.find("% interior ");
    return at == std::string::npos ? 1 : atoi(text.c_str() + at + 11);
}

struct SComparison {
    int interior = 0, interiorOff = 0, edge = 0, edgeOver32 = 0, edgeOver128 = 0, differing = 0;
    double inkOurs = 0, inkPeer = 0;
};

// Interior pixels are those whose 3x3 neighbourhood is uniform in the peer's picture.
SComparison Compare(const SRgbImage& ours, const SRgbImage& peer, int nInterior)
{
    SComparison c;
    for (int y = 0; y < peer.height; ++y)
        for (int x = 0; x < peer.width; ++x) {
            const uint8_t* p = peer.At(x, y);
            const uint8_t* o = ours.At(x, y);
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) {
                    int nx = std::min(std::max(x + dx, 0), peer.width - 1);
                    int ny = std::min(std::max(y + dy, 0), peer.height - 1);
                    const uint8_t* n = peer.At(nx, ny);
                    uniform = n[0] == p[0] && n[1] == p[1] && n[2] == p[2];
                }
            int diff = 0;
            for (int ch = 0; ch < 3; ++ch) {
                diff = std::max(diff, abs(o[ch] - p[ch]));
                c.inkOurs += 255 - o[ch];
                c.inkPeer += 255 - p[ch];
            }
            c.differing += diff != 0;
            if (uniform) {
                ++c.interior;
                c.interiorOff += diff > nInterior;
            } else {
                ++c.edge;
                c.edgeOver32 += diff > 32;
                c.edgeOver128 += diff > 128;
            }
        }
    return c;
}

}  // namespace

TEST(MutoolComparisonTest, FillsMatchThePeer)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> names = FixtureNames();
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        std::string text = ReadWholeFile(DataDir() + name);
        ASSERT_FALSE(text.empty()) << name;
        CRasterScript script(text);
        ASSERT_EQ(script.Status(), PDF_OK) << name;
        for (int dpi : Resolutions(text)) {
            SCOPED_TRACE(name + " at " + std::to_string(dpi) + " dpi");
            int status = -1, exitCode = -1;
            SRgbImage ours = RenderRasterScript(script, kWidthPt, kHeightPt, dpi, &status);
            ASSERT_EQ(status, PDF_OK);
            SRgbImage peer = RenderWithMutool(script, kWidthPt, kHeightPt, dpi, &exitCode);
            ASSERT_EQ(exitCode, 0) << "mutool failed";
            ASSERT_EQ(peer.width, ours.width);
            ASSERT_EQ(peer.height, ours.height);
            SComparison c = Compare(ours, peer, InteriorTolerance(text));
            if (name.compare(0, 13, "rects_aligned") == 0) {
                EXPECT_EQ(c.differing, 0);
                continue;
            }
            // Curves are flattened to chords within 1.5 pixels, which leaves convex outlines up to
            // a third of a pixel inside the peer's finer ones.
            const bool bFlattened = text.find("% flattened") != std::string::npos;
            EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior << " interior pixels";
            EXPECT_EQ(c.edgeOver128, 0) << "of " << c.edge << " edge pixels";
            EXPECT_LE(c.edgeOver32, c.edge / (bFlattened ? 10 : 20)) << "of " << c.edge << " edge pixels";
            EXPECT_GT(c.inkPeer, 0);
            // Beyond the share of the ink, one unit per channel of every edge pixel: coverage
            // becomes alpha truncated (1024 gives 127) and compositing truncates toward zero,
            // where the peer rounds.
            const double allowance = (bFlattened ? 0.015 : 0.005) * c.inkPeer + 3.0 * c.edge;
            EXPECT_LE(fabs(c.inkOurs - c.inkPeer), allowance) << c.inkOurs << " against " << c.inkPeer;
        }
    }
}

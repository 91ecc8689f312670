// Fills and strokes drawn by our device against mutool's rendering of the same content as a PDF page.
#include "RasterScript.h"
#include "TestCorpus.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <math.h>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>

namespace {

const int kWidthPt = 144, kHeightPt = 108;

std::string DataDir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/";
}

// The fixtures whose names start with "text_" (bText) or all the others.
std::vector<std::string> FixtureNames(bool bText)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(DataDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
                (name.compare(0, 5, "text_") == 0) == bText)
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

// The page drawn by our device and by the peer, of the same size.
void RenderBoth(const CRasterScript& script, int dpi, SRgbImage (*render)(const CRasterScript&, int, int, int, int*),
                SRgbImage* pOurs, SRgbImage* pPeer)
{
    int status = -1, exitCode = -1;
    *pOurs = RenderRasterScript(script, kWidthPt, kHeightPt, dpi, &status);
    ASSERT_EQ(status, PDF_OK);
    *pPeer = render(script, kWidthPt, kHeightPt, dpi, &exitCode);
    ASSERT_EQ(exitCode, 0) << "the peer failed";
    ASSERT_EQ(pPeer->width, pOurs->width);
    ASSERT_EQ(pPeer->height, pOurs->height);
}

// Interiors within their tolerance, no edge pixel more than 128 off, at most one edge pixel in
// nEdgeDivisor more than 32 off, ink within the share of the peer's.
void ExpectCloseToThePeer(const SRasterComparison& c, int nEdgeDivisor, double share)
{
    EXPECT_EQ(c.interiorOff, 0) << "of " << c.interior << " interior pixels";
    EXPECT_EQ(c.edgeOver128, 0) << "of " << c.edge << " edge pixels";
    EXPECT_LE(c.edgeOver32, c.edge / nEdgeDivisor) << "of " << c.edge << " edge pixels";
    EXPECT_GT(c.inkPeer, 0);
    // Beyond the share of the ink, one unit per channel of every edge pixel: coverage becomes
    // alpha truncated (1024 gives 127) and compositing truncates toward zero, where the peer
    // rounds.
    const double allowance = share * c.inkPeer + 3.0 * c.edge;
    EXPECT_LE(fabs(c.inkOurs - c.inkPeer), allowance) << c.inkOurs << " against " << c.inkPeer;
}

// A fixture drawn by our device against mutool at its resolutions: interiors within 1 (or the
// fixture's own tolerance), at most one edge pixel in 20 more than 32 off (one in 10 where
// curves are flattened).
void ExpectFixtureLikeMutool(const std::string& name)
{
    std::string text = ReadWholeFile(DataDir() + name);
    ASSERT_FALSE(text.empty()) << name;
    CRasterScript script(text);
    ASSERT_EQ(script.Status(), PDF_OK) << name;
    for (int dpi : Resolutions(text)) {
        SCOPED_TRACE(name + " at " + std::to_string(dpi) + " dpi");
        SRgbImage ours, peer;
        ASSERT_NO_FATAL_FAILURE(RenderBoth(script, dpi, RenderWithMutool, &ours, &peer));
        SRasterComparison c = CompareRasters(ours, peer, InteriorTolerance(text));
        if (name.compare(0, 13, "rects_aligned") == 0) {
            EXPECT_EQ(c.differing, 0);
            continue;
        }
        // Curves are flattened to chords within 1.5 pixels, which leaves convex outlines up to
        // a third of a pixel inside the peer's finer ones.
        const bool bFlattened = text.find("% flattened") != std::string::npos;
        const bool bStroked = text.find("% stroked") != std::string::npos;
        // Strokes: the pen's outline pieces are flattened and joined on their own, within 2%.
        ExpectCloseToThePeer(c, bFlattened ? 10 : 20, bStroked ? 0.02 : (bFlattened ? 0.015 : 0.005));
    }
}

}  // namespace

TEST(MutoolComparisonTest, FillsMatchThePeer)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> names = FixtureNames(false);
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names)
        ExpectFixtureLikeMutool(name);
}

// Text in every render mode and text clips (glyph unions, glyphs outside or cut by the clip
// box, under a circle clip, skewed), with standard fonts that both draw with the base fonts.
TEST(MutoolComparisonTest, TextAndTextClipsMatchThePeer)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    if (ReadWholeFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::vector<std::string> names = FixtureNames(true);
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names)
        ExpectFixtureLikeMutool(name);
}

namespace {

// The cubic from the current point p0 as n chords: "x y l" for each but the first point.
std::string Chords(const float* p, int n)
{
    std::string out;
    char text[64];
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        snprintf(text, sizeof text, "%.4f %.4f l ", a * p[0] + b * p[2] + c * p[4] + d * p[6],
                 a * p[1] + b * p[3] + c * p[5] + d * p[7]);
        out += text;
    }
    return out;
}

}  // namespace

// The stroked-curve fixture differs from the peer beyond one edge pixel in 20 only through the
// flattening of curves at 1.5 pixels: the same curves given as fine polylines, which neither
// side flattens, meet the bound with the same caps, joins and widths.
TEST(MutoolComparisonTest, FinePolylinesOfTheStrokedCurvesMatchThePeer)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    struct SCurve {
        const char* pen;
        float points[8];
    } const curves[] = {
        {"1 J 1 j 0.5 w", {10, 10, 30, 60, 50, -10, 70, 30}},
        {"1 J 1 j 2 w", {10, 30, 30, 80, 50, 10, 70, 50}},
        {"1 J 1 j 6 w", {10, 60, 30, 110, 50, 40, 70, 80}},
        {"0 J 0 j 1 w", {80, 100, 140, 100, 80, 10, 140, 10}},
        {"0 J 0 j 12 w", {129, 60, 129, 46.75f, 118.25f, 36, 105, 36}},
    };
    for (const SCurve& c : curves) {
        const float* p = c.points;
        const std::string text = std::string("0.6 0.1 0.5 RG ") + c.pen + " " + std::to_string(p[0]) + " " +
                                 std::to_string(p[1]) + " m " + Chords(p, 256) + "S";
        for (int dpi : {72, 150}) {
            SCOPED_TRACE(std::string(c.pen) + " at " + std::to_string(dpi) + " dpi");
            CRasterScript script(text);
            SRgbImage ours, peer;
            ASSERT_NO_FATAL_FAILURE(RenderBoth(script, dpi, RenderWithMutool, &ours, &peer));
            ExpectCloseToThePeer(CompareRasters(ours, peer, 1), 20, 0.02);
        }
    }
}

namespace {

// The ink of one cross-section of a line (a column, or a row for a vertical line) in rows or
// columns [lo, hi): its sum and its centre.
struct SSection {
    double ink = 0, centre = 0;
};

SSection Section(const SRgbImage& image, bool bVertical, int at, int lo, int hi)
{
    SSection s;
    double moment = 0;
    for (int i = lo; i < hi; ++i) {
        const uint8_t* p = bVertical ? image.At(i, at) : image.At(at, i);
        const double ink = 255 - p[0];
        s.ink += ink;
        moment += ink * (i + 0.5);
    }
    s.centre = s.ink > 0 ? moment / s.ink : 0;
    return s;
}

}  // namespace

TEST(PdftoppmComparisonTest, HairlinesAreOnePixelWide)
{
    if (!PdftoppmAvailable())
        GTEST_SKIP() << "pdftoppm is not installed";
    struct SCase {
        const char* path;
        bool vertical;
        float across;  // the line's position across, in points from the top (left)
    };
    const SCase cases[] = {
        {"10 60.3 m 134 60.3 l", false, 47.7f},
        {"10 40 m 134 40 l", false, 68},
        {"50.6 10 m 50.6 98 l", true, 50.6f},
        {"10 50 m 134 62 l", false, 52},  // shallow: about one pixel per column still
    };
    for (int dpi : {72, 150}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(dpi) + " dpi");
            CRasterScript script(std::string("0 0 0 RG 0 w ") + c.path + " S");
            SRgbImage ours, peer;
            ASSERT_NO_FATAL_FAILURE(RenderBoth(script, dpi, RenderWithPdftoppm, &ours, &peer));
            const double scale = dpi / 72.0;
            // Cross-sections away from the ends, over a band wide enough for the shallow line.
            const int along0 = static_cast<int>(20 * scale), along1 = static_cast<int>((c.vertical ? 88 : 124) * scale);
            const int centre = static_cast<int>(c.across * scale);
            const int lo = centre - static_cast<int>(12 * scale), hi = centre + static_cast<int>(12 * scale);
            for (int at = along0; at < along1; ++at) {
                SSection o = Section(ours, c.vertical, at, lo, hi), p = Section(peer, c.vertical, at, lo, hi);
                ASSERT_NEAR(p.ink, 255, 26) << "the peer's line at " << at;
                EXPECT_NEAR(o.ink, p.ink, 26) << "at " << at;
                EXPECT_NEAR(o.centre, p.centre, 1.0) << "at " << at;
            }
        }
    }
}

/*
 * Checks where a path's edges cross sub-scanlines, first entry by entry and then through filled
 * pictures. Coordinates are in 1/256 pixel with eight sub-scanlines to a pixel, and an entry is x
 * times 2, plus 1 when the edge runs towards smaller y. A table is begun with its rows and clip
 * columns, takes edges directly or from a device's path, and is then filled one band at a time;
 * rows are read from the band filled last. The later tests fill through SCanvas and look at the
 * pixels and at the size of the device's own table.
 */
#include "RasterTestUtil.h"

#include "core/PdfErrors.h"
#include "raster/PdfCrossingTable.h"

#include <random>

namespace {

std::vector<int32_t> RowEntries(const CPdfCrossingTable& table, int nSubScanline)
{
    // Rows are indexed from the start of the current band: after FillBand(8, 16), sub-scanline 13
    // is row 5. The sub-scanline must lie in that band.
    const CPdfCrossingTable::SRow& row = table.Row(nSubScanline - table.First());
    return std::vector<int32_t>(row.pEntries, row.pEntries + row.nCount);
}

// The crossings of the device's path over sub-scanlines [first, last) in one band.
void Crossings(const CPdfRasterDevice& device, CPdfCrossingTable& table, int first, int last, int clipX0 = 0,
               int clipX1 = 1 << 20)
{
    table.BeginPath(first, last, clipX0, clipX1);
    ASSERT_EQ(device.BuildCrossings(&table), PDF_OK);
    ASSERT_EQ(table.FillBand(first, last), PDF_OK);
}

// With y0 < y1 the right side runs down (low bit 0) and the left side runs up (low bit 1). Passing
// y0 > y1 swaps both, which is how a test reverses the winding.
void Square(CPdfRasterDevice& device, float x0, float y0, float x1, float y1)
{
    device.MoveTo(x0, y0);
    device.LineTo(x1, y0);
    device.LineTo(x1, y1);
    device.LineTo(x0, y1);
    device.ClosePath();
}

// The running winding sums after each crossing of a row, counted positive.
std::vector<int> Windings(const std::vector<int32_t>& entries)
{
    std::vector<int> out;
    int w = 0;
    for (int32_t e : entries)
        out.push_back(w += (e & 1) ? -1 : 1);
    // The sign depends on which way the outermost edge runs, so it is dropped: -1, -2, -1, 0
    // becomes 1, 2, 1, 0.
    for (int& v : out)
        v = v < 0 ? -v : v;
    return out;
}

// floor(xt + (32 i + 31 - yt) (xb - xt) / (yb - yt)) in 128 bits.
int64_t ExactCrossing(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int i)
{
    // Ordering the ends by y keeps the divisor positive, which the rounding below relies on. A
    // horizontal edge would divide by zero, so callers must pass one that crosses line i.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    __int128 n = static_cast<__int128>(32 * static_cast<int64_t>(i) + 31 - y0) * (x1 - x0);
    __int128 q = n / (y1 - y0);
    // Integer division truncates towards zero, so an inexact negative quotient is lowered by one:
    // -7 / 2 gives -3, the floor is -4.
    if (n % (y1 - y0) != 0 && n < 0)
        --q;
    return static_cast<int64_t>(x0 + q);
}

}  // namespace

TEST(CrossingTableTest, SquareCrossesItsSubScanlinesAtItsSides)
{
    CPdfRasterDevice device(nullptr, nullptr);
    ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
    // The sides fall at x = 64 and 448, and y from 64 to 448 covers sub-scanlines 64 / 32 = 2 up
    // to, but not including, 448 / 32 = 14.
    Square(device, 0.25f, 0.25f, 1.75f, 1.75f);
    CPdfCrossingTable table;
    Crossings(device, table, 0, 16);
    for (int s = 0; s < 16; ++s) {
        if (s >= 2 && s <= 13)
            EXPECT_EQ(RowEntries(table, s), (std::vector<int32_t>{64 * 2 + 1, 448 * 2})) << s;
        else
            EXPECT_TRUE(RowEntries(table, s).empty()) << s;
    }
    // Bands of one path give the same rows.
    ASSERT_EQ(table.FillBand(8, 16), PDF_OK);
    // The second band is filled from the edges already held, without another BeginPath or
    // BuildCrossings.
    EXPECT_EQ(table.First(), 8);
    EXPECT_EQ(RowEntries(table, 13), (std::vector<int32_t>{129, 896}));
    EXPECT_TRUE(RowEntries(table, 14).empty());
}

TEST(CrossingTableTest, NestedSquaresWind)
{
    for (bool bSameDirection : {true, false}) {
        CPdfRasterDevice device(nullptr, nullptr);
        ASSERT_EQ(device.Begin(kIdentityMatrix), PDF_OK);
        Square(device, 1, 1, 9, 9);
        if (bSameDirection)
            Square(device, 3, 3, 7, 7);
        else
            Square(device, 3, 7, 7, 3);
        CPdfCrossingTable table;
        Crossings(device, table, 0, 80);
        // Sub-scanline 40 is sampled at 40 * 32 + 31 = 1311, about y = 5.1, so it cuts both
        // squares.
        std::vector<int32_t> row = RowEntries(table, 40);
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0] >> 1, 256);
        EXPECT_EQ(row[1] >> 1, 768);
        EXPECT_EQ(row[2] >> 1, 1792);
        EXPECT_EQ(Windings(row), (bSameDirection ? std::vector<int>{1, 2, 1, 0} : std::vector<int>{1, 0, 1, 0}));
    }
}

TEST(CrossingTableTest, EdgesThatCrossNoSampleLine)
{
    CPdfCrossingTable table;
    table.BeginPath(0, 100, 0, 1 << 16);
    EXPECT_EQ(table.AddEdge(0, 40, 500, 40), PDF_OK);    // horizontal
    // Sub-scanline 1 is sampled at y = 63, and this edge stops at 62.
    EXPECT_EQ(table.AddEdge(0, 34, 500, 62), PDF_OK);    // within sub-scanline 1
    EXPECT_EQ(table.AddEdge(0, -900, 10, -2), PDF_OK);   // above the rows
    EXPECT_EQ(table.AddEdge(0, 3200, 10, 4000), PDF_OK); // below them
    EXPECT_EQ(table.EdgeCount(), 0u);
    // Above the band however large: nothing.
    const CPdfPoint above[4] = {{-1e30f, -5}, {-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, -5}};
    EXPECT_EQ(table.AddCurve(above), PDF_OK);
    EXPECT_EQ(table.EdgeCount(), 0u);
    // A vertex on a pixel boundary (sub-scanline boundary 32) gives one crossing per line.
    EXPECT_EQ(table.AddEdge(100, 0, 100, 32), PDF_OK);
    // The sample lines are at 31 and 63, so the shared vertex at 32 lies on neither and each edge
    // supplies exactly one crossing.
    EXPECT_EQ(table.AddEdge(100, 32, 100, 64), PDF_OK);
    ASSERT_EQ(table.FillBand(0, 4), PDF_OK);
    EXPECT_EQ(RowEntries(table, 0), std::vector<int32_t>{200});
    EXPECT_EQ(RowEntries(table, 1), std::vector<int32_t>{200});
    EXPECT_TRUE(RowEntries(table, 2).empty());
}

TEST(CrossingTableTest, CrossingsFollowTheExactFormula)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> coordinate(-(INT64_C(1) << 29), INT64_C(1) << 29);
    std::uniform_int_distribution<int64_t> small(-3000, 3000);
    for (int n = 0; n < 400; ++n) {
        int64_t x0 = coordinate(random) & ~1, y0 = small(random) & ~1, x1, y1;
        if (n % 2) {
            x1 = coordinate(random) & ~1;
            y1 = small(random) & ~1;
        } else {
            // Steep and shallow edges near the band.
            x1 = (x0 + small(random)) & ~1;
            // The factor 7 lets y run well past the 200 sub-scanlines on either side, so some
            // edges enter or leave beyond the table's rows.
            y1 = (y0 + small(random) * 7) & ~1;
        }
        CPdfCrossingTable table;
        table.BeginPath(-200, 200, -(1 << 30), 1 << 30);
        ASSERT_EQ(table.AddEdge(x0, y0, x1, y1), PDF_OK);
        // 37 does not divide the 400 rows, so the last band is a short one, from 170 to 200.
        for (int band = -200; band < 200; band += 37) {
            int last = band + 37 < 200 ? band + 37 : 200;
            ASSERT_EQ(table.FillBand(band, last), PDF_OK);
            for (int s = band; s < last; ++s) {
                std::vector<int32_t> row = RowEntries(table, s);
                int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
                bool crosses = s >= (top >> 5) && s < (bottom >> 5);
                ASSERT_EQ(row.size(), crosses ? 1u : 0u) << n << " " << s;
                if (crosses) {
                    int64_t x = ExactCrossing(x0, y0, x1, y1, s);
                    x = std::max<int64_t>(x, -(1 << 30) - 2);
                    x = std::min<int64_t>(x, (1 << 30) + 2);
                    // Here x stays within 2^29 + 3000 of zero, so doubling it and adding the
                    // direction bit fits 32 bits.
                    EXPECT_EQ(row[0], static_cast<int32_t>(x * 2 + (y1 < y0 ? 1 : 0))) << n << " " << s;
                }
            }
        }
    }
}

TEST(CrossingTableTest, CrossingsOutsideTheClipColumnsSitJustBesideThem)
{
    CPdfCrossingTable table;
    table.BeginPath(0, 8, 1024, 2048);
    ASSERT_EQ(table.AddEdge(10, 0, 10, 256), PDF_OK);
    // Both edges miss the clip columns but must keep their entries: without the left one, the
    // winding inside the columns would start from the wrong value. They land 2 units outside, at
    // 1024 - 2 and 2048 + 2, with their directions kept.
    ASSERT_EQ(table.AddEdge(99990, 256, 99990, 0), PDF_OK);
    ASSERT_EQ(table.FillBand(0, 8), PDF_OK);
    EXPECT_EQ(RowEntries(table, 3), (std::vector<int32_t>{1022 * 2, 2050 * 2 + 1}));
}

// Shapes far beyond the bitmap: the parts that reach it are drawn as an exact shape there
// would be, and the work stays bounded.
TEST(CrossingTableTest, HugeCoordinatesDrawTheirVisiblePart)
{
    struct {
        const char* name;
        bool curve;
    } const table[] = {{"triangle", false}, {"curve", true}};
    for (const auto& row : table) {
        SCanvas canvas(16, 16);
        CPdfRasterDevice& device = canvas.device;
        if (row.curve) {
            // The bump over the chord at y = 8 covers rows 0..7.
            device.MoveTo(-1e30f, 8);
            device.CurveTo(-1e30f, -1e30f, 1e30f, -1e30f, 1e30f, 8);
        } else {
            device.MoveTo(-1e30f, 8);
            // The sides slope by about one, so at y = 0 they are still near x = -1e30 and 1e30 and
            // the canvas is covered across its full width. The path is left open, and the fill
            // closes it along y = 8.
            device.LineTo(0, -1e30f);
            device.LineTo(1e30f, 8);
        }
        ASSERT_EQ(canvas.Fill(1, 0x123456), PDF_OK) << row.name;
        // The device's table still holds the edges of the last fill, so this bounds how finely the
        // huge curve was split.
        EXPECT_LT(device.m_pCrossings->EdgeCount(), 5000u) << row.name;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(canvas.At(x, y), y < 8 ? 0xFF123456u : 0u) << row.name << " " << x << "," << y;
    }
}

// Banding changes no crossing: one-row bands and the widest give the same pictures.
TEST(CrossingTableTest, BandHeightChangesNoPixel)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-20, 220);
    for (int n = 0; n < 40; ++n) {
        std::vector<float> values(40);
        for (float& v : values)
            v = coordinate(random);
        std::vector<uint32_t> pictures[2];
        for (int band : {1, 32}) {
            SCanvas canvas(200, 150, 0xFF808080u);
            CPdfRasterDevice& device = canvas.device;
            device.m_nBandRows = band;
            // With partial alpha, a pixel painted by two neighbouring bands would come out
            // different from one painted once.
            device.m_pState->m_nFillAlpha = 200;
            device.MoveTo(values[0], values[1]);
            for (size_t i = 2; i + 6 <= values.size(); i += 6) {
                // i takes the values 2, 8, 14, 20, 26 and 32, so lines and curves alternate, and
                // the move after i = 20 starts a second subpath.
                if (i % 4 == 0)
                    device.CurveTo(values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4], values[i + 5]);
                else
                    device.LineTo(values[i], values[i + 1]);
                if (i == 20)
                    device.MoveTo(values[i + 2], values[i + 3]);
            }
            ASSERT_EQ(canvas.Fill(n % 2, 0x2040F0), PDF_OK);
            pictures[band == 32] = canvas.pixels;
        }
        ASSERT_EQ(pictures[0], pictures[1]) << n;
    }
}

// Page-high edges hold only one band's crossings at a time, not the whole page's.
TEST(CrossingTableTest, MemoryStaysWithinOneBand)
{
    const int nEdges = 400, nRows = 1600;
    SCanvas canvas(16, nRows);
    CPdfRasterDevice& device = canvas.device;
    device.MoveTo(0, 0);
    // The zigzag runs the full height 400 times, so each sub-scanline has about 400 crossings.
    // Holding the whole page would take 1600 * 8 * 400 = 5120000 entries.
    for (int i = 1; i <= nEdges; ++i)
        device.LineTo(16.0f * i / nEdges, (i % 2) ? static_cast<float>(nRows) : 0);
    ASSERT_EQ(canvas.Fill(0, 0x808080), PDF_OK);
    const size_t nBand = CPdfRasterDevice::kBandRows * 8;
    // The upper bound leaves room for a buffer grown to twice its need; the lower one shows that
    // the band's crossings really went through this table.
    EXPECT_LE(device.m_pCrossings->EntryCapacity(), nBand * 2 * (nEdges + 1));
    EXPECT_GT(device.m_pCrossings->EntryCapacity(), nBand * nEdges / 2);
    EXPECT_NE(canvas.At(8, nRows / 2), 0u);
}

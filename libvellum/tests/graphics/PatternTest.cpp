/*
 * Builds small PDF documents from strings and checks how their tiling and shading patterns load,
 * which colours they give at device pixels, and what content painted with them leaves on a bitmap.
 * Some tests load object 5 directly as a pattern and read its tile; others run content operators,
 * so the pattern is reached by resource name through a Pattern colour space. The listed objects
 * are numbered from 5, which the references inside the strings depend on. The last test writes
 * whole pages to a file and compares the rendering with external renderers.
 */
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfPattern.h"
#include "graphics/PdfPatternColorSpace.h"
#include "graphics/PdfPatternObject.h"
#include "graphics/PdfTilingPattern.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives a loaded pattern's reference back through Release() rather than delete, since caches and
// colour spaces can hold the same pattern. unique_ptr does not call it for a null pointer, so a
// failed load needs no special handling.
struct PatternReleaser {
    void operator()(CPdfPattern* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfPattern, PatternReleaser> PatternPtr;

// With this as base matrix, one unit of pattern space is one device pixel, so BBox and step
// numbers can be read directly as tile sizes.
const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

// A tiling pattern dictionary (entries given) over the content.
std::string TilingObject(const std::string& entries, const std::string& content)
{
    // PaintType is not set here, so each caller has to put it in the entries, together with BBox,
    // the steps and Resources.
    return StreamObject(content, "/PatternType 1 /TilingType 1 " + entries);
}

// Object 5 of a document loaded as a pattern under the base matrix.
int LoadPattern(CTestResourceDocument& d, const CPdfMatrix& base, PatternPtr* pPattern)
{
    // Starts as null so that the smart pointer ends up empty when a failing Load stores nothing;
    // callers look at the status before they use the pattern.
    CPdfPattern* p = nullptr;
    int status = CPdfPatternObject::Load(d.Document(), base, 5, 0, &p);
    pPattern->reset(p);
    return status;
}

// A linear ramp from red at x = 0 to blue at x = 2000. The colour depends on x alone, which the
// row comparisons of the budget test rely on.
const char* const kRampShading =
    "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 2000 0] /Function << /FunctionType 2 "
    "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";

} // namespace

// Ties the document's memory budget to the resolution of the tile. At 4 bytes a pixel the full
// cell needs 16,000,000 bytes, and it is kept whole only under the 64 MB budget. In the rows with
// a budget, the expected tile takes at most a quarter of it: 1000 x 1000 x 4 is 4,000,000 of
// 16,000,000, and 250 x 250 x 4 is 250,000 of 1,000,000. A budget of 0 expects the same tile as
// 16,000,000.
TEST(PatternTest, LargeTilesAreReducedWithinTheBudget)
{
    struct SCase {
        uint32_t budget;
        // Width and height are the cell's 2000 pixels shifted right by shift: 2000 >> 3 is 250.
        int width, height, shift;
    };
    // A 2000 x 2000 cell whose content is a horizontal ramp.
    const std::vector<SCase> cases = {
        {16000000, 1000, 1000, 1},
        {0, 1000, 1000, 1},
        {64u << 20, 2000, 2000, 0},
        {1000000, 250, 250, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.budget);
        CTestResourceDocument d("<< >>",
                                {TilingObject("/PaintType 1 /BBox [0 0 2000 2000] /XStep 2000 /YStep 2000 "
                                              "/Resources << " +
                                                  std::string(kRampShading) + " >>",
                                              "/Sh sh")},
                                nullptr, c.budget);
        ASSERT_EQ(d.Status(), PDF_OK);
        PatternPtr pattern;
        ASSERT_EQ(LoadPattern(d, kIdentity, &pattern), PDF_OK);
        // The cast is unchecked; it holds because the object has PatternType 1 and the load has
        // just succeeded.
        const CPdfTilingPattern* pTiling = static_cast<CPdfTilingPattern*>(pattern.get());
        EXPECT_EQ(pTiling->GetTile().width, c.width);
        EXPECT_EQ(pTiling->GetTile().height, c.height);
        EXPECT_EQ(pTiling->GetReductionShift(), c.shift);
        // Each tile pixel covers 2^shift device pixels in each direction, and the tile repeats
        // every 2000 device pixels.
        const int n = 1 << c.shift;
        // A step of 97 is odd, so the samples fall at varying offsets within the blocks of 2, 4 or
        // 8 pixels that a reduced tile is made of.
        for (int x = 0; x < 2000; x += 97) {
            // x / n * n rounds down to the first device pixel of a block. With shift 3, x = 97
            // gives 96, and 96 to 103 all show tile column 12.
            const uint32_t first = pattern->GetColor(nullptr, x / n * n, 5);
            // The other end of the same block. The row may move into the next tile row (5 + 4 = 9
            // for n = 8), which is harmless because the ramp does not change with y.
            EXPECT_EQ(pattern->GetColor(nullptr, x / n * n + n - 1, 5 + n / 2), first) << x;
            // One period to the right and one up. Row 5 - 2000 is negative, so this also checks
            // that wrapping rounds towards minus infinity and not towards zero.
            EXPECT_EQ(pattern->GetColor(nullptr, x / n * n + 2000, 5 - 2000), first) << x;
            EXPECT_EQ(first >> 24, 0xFFu);
        }
        // The two ends of the ramp must differ; a tile of one flat colour would pass every
        // comparison above.
        EXPECT_NE(pattern->GetColor(nullptr, 0, 0), pattern->GetColor(nullptr, 1999, 0));
    }
}

// Checks the size and place of the tile that a BBox, the steps and the matrices lead to, then
// reads pixels just outside the tile to prove that it repeats.
TEST(PatternTest, TileGeometryAndWrapping)
{
    struct SCase {
        const char* name;
        std::string entries;
        CPdfMatrix base;
        int status;
        int width, height;
        // Device x of the tile's left column. It is compared only for tiles that have pixels, so
        // the 0 in error rows and in the flat row carries no meaning.
        int64_t originX;
    };
    // The pattern's Matrix and the base matrix together take the cell to the device. "moved and
    // scaled" turns 10 x 10 into 10 * 2 by 10 * 3 pixels starting at x = 5. "rotated" sends (x, y)
    // to (-y, x), so the box runs from x = -10 to 0 and the origin is -10. The reversed BBox must
    // give the same box, so its corners have to be put in order before use.
    const std::vector<SCase> cases = {
        {"step cell", "/BBox [0 0 10 10] /XStep 10 /YStep 10", kIdentity, PDF_OK, 10, 10, 0},
        // The tile is one step cell, whatever the BBox.
        {"steps unlike the BBox", "/BBox [0 0 10 10] /XStep 16 /YStep 12", kIdentity, PDF_OK, 16, 12, 0},
        {"moved and scaled", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [2 0 0 3 5 7]", kIdentity, PDF_OK, 20, 30,
         5},
        // Flipped like a page: the cell runs up from the pattern origin.
        {"flipped", "/BBox [0 0 10 10] /XStep 10 /YStep 10", CPdfMatrix{1, 0, 0, -1, 0, 100}, PDF_OK, 10, 10, 0},
        // Rotated patterns keep the device box of the BBox.
        {"rotated", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 1 -1 0 0 0]", kIdentity, PDF_OK, 10, 10, -10},
        {"BBox written right to left", "/BBox [10 0 0 10] /XStep 10 /YStep 10 /Matrix [0 1 -1 0 0 0]", kIdentity,
         PDF_OK, 10, 10, -10},
        // Without area, the pattern paints nothing.
        {"flat BBox", "/BBox [0 0 0 10] /XStep 10 /YStep 10 /Matrix [0 1 -1 0 0 0]", kIdentity, PDF_OK, 0, 0, 0},
        {"huge corners", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 1 1 1 1e30 0]", kIdentity, PDF_ERR_INVALID,
         0, 0, 0},
        // Steps too large for a tile of whole pixels fall back to the BBox's box.
        {"huge steps", "/BBox [0 0 10 10] /XStep 3000000000 /YStep 10", kIdentity, PDF_OK, 10, 10, 0},
        {"no XStep", "/BBox [0 0 10 10] /YStep 10", kIdentity, PDF_ERR_NOT_FOUND, 0, 0, 0},
        {"short BBox", "/BBox [0 0 10] /XStep 10 /YStep 10", kIdentity, PDF_ERR_INVALID, 0, 0, 0},
        {"short Matrix", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 0 0 1]", kIdentity, PDF_ERR_INVALID, 0, 0,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a quarter of the 10 x 10 cell is painted, so the first and last tile columns differ
        // in some rows and a wrap that is off by one column shows up.
        CTestResourceDocument d("<< >>",
                                {TilingObject("/PaintType 1 /Resources << >> " + c.entries, "0 0 1 rg 0 0 5 5 re f")});
        ASSERT_EQ(d.Status(), PDF_OK);
        PatternPtr pattern;
        EXPECT_EQ(LoadPattern(d, c.base, &pattern), c.status);
        // A failed load leaves no tile to look at.
        if (c.status != PDF_OK)
            continue;
        const CPdfTilingPattern* pTiling = static_cast<CPdfTilingPattern*>(pattern.get());
        const CPdfBitmap& tile = pTiling->GetTile();
        EXPECT_EQ(tile.width, c.width);
        EXPECT_EQ(tile.height, c.height);
        // An empty tile has no pixel to index and no period to wrap by, so the colour must come
        // back as clear without either being tried.
        if (tile.width == 0) {
            EXPECT_EQ(pattern->GetColor(nullptr, 3, 3), 0u);
            continue;
        }
        EXPECT_EQ(pTiling->GetOriginX(), c.originX);
        // One pixel left of the origin is the tile's last column.
        const int64_t oy = pTiling->GetOriginY();
        for (int row = 0; row < tile.height; ++row) {
            // For a tile 10 wide at origin -10, x = -11 has to wrap to column 9. Pixels are stored
            // row by row, hence row * width + column.
            EXPECT_EQ(pattern->GetColor(nullptr, static_cast<int>(c.originX - 1), static_cast<int>(oy + row)),
                      tile.pixels[static_cast<size_t>(row) * tile.width + tile.width - 1]);
            // The same wrap upwards: a row one tile height above the origin shows the tile's own
            // row, here in its first column.
            EXPECT_EQ(pattern->GetColor(nullptr, static_cast<int>(c.originX), static_cast<int>(oy + row - tile.height)),
                      tile.pixels[static_cast<size_t>(row) * tile.width]);
        }
    }
}

// Covers choosing a Pattern space and a pattern by operators, including the ways a selection
// fails, and then drives the colour space object directly to check what a clone keeps.
TEST(PatternTest, PatternSpacesAndSelection)
{
    const std::string coloured =
        TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "0 0 1 rg 0 0 4 4 re f");
    // The names map to objects 5 to 12 in list order, so inserting an object shifts every later
    // reference. /Num is the plain number 10, not a reference. /NoRes lacks Resources, /Singular
    // has a matrix without an inverse, /ShStream is a shading pattern written as a stream, and
    // /Bad has an unknown operator in its cell. /U paints 3 of its 4 columns, leaving column 3
    // clear.
    CTestResourceDocument d(
        "<< /ColorSpace << /P [/Pattern] /PR [/Pattern /DeviceRGB] /PP [/Pattern /Pattern] /P3 [/Pattern /DeviceRGB 1] "
        ">> /Pattern << /T 5 0 R /Direct << /PatternType 1 >> /Type3 6 0 R /NoRes 7 0 R /Singular 8 0 R /Mesh 9 0 R "
        "/Num 10 /U 10 0 R /ShStream 11 0 R /Bad 12 0 R >> >>",
        {coloured, "<< /PatternType 3 >>",
         TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4", "0 0 4 4 re f"),
         "<< /PatternType 2 /Matrix [0 0 0 0 0 0] /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
         "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>",
         "<< /PatternType 2 /Shading << /ShadingType 4 /ColorSpace /DeviceGray >> >>",
         TilingObject("/PaintType 2 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "0 0 3 4 re f"),
         StreamObject("",
                      "/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"),
         TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "zzz")});
    ASSERT_EQ(d.Status(), PDF_OK);
    struct SCase {
        const char* content;
        int status;
        int incomplete;
        uint32_t at; // pixel (2, 2)
    };
    const uint32_t kBlue = 0xFF0000FF;
    // Pixel (2, 2) tells how far the content got. The stroke is 4 wide around y = 2 and so covers
    // it. In the mesh row the large fill leaves it clear, and the 1 x 1 blue square drawn
    // afterwards lands exactly on it, which shows that the content went on. Rows that fail stop
    // before any fill, so the pixel stays 0.
    const std::vector<SCase> cases = {
        {"/Pattern cs /T scn 0 0 8 8 re f", PDF_OK, 0, kBlue},
        {"/P cs /T scn 0 0 8 8 re f", PDF_OK, 0, kBlue},
        {"/Pattern CS /T SCN 4 w 0 2 m 8 2 l S", PDF_OK, 0, kBlue},
        // A Pattern space paints nothing until a pattern is selected, and again after cs.
        {"/Pattern cs 0 0 8 8 re f", PDF_OK, 0, 0},
        {"/Pattern cs /T scn /Pattern cs 0 0 8 8 re f", PDF_OK, 0, 0},
        // An uncoloured pattern takes the underlying space's colour and the tile's alpha.
        {"/PR cs 1 0 0 /U scn 0 0 8 8 re f", PDF_OK, 0, 0xFFFF0000},
        {"/PR cs 1 0 0 /U scn 3 0 8 8 re f", PDF_OK, 0, 0},
        {"/PR cs 0 1 0 sc", PDF_OK, 0, 0},
        {"/P cs 1 sc", PDF_ERR_INVALID, 0, 0},
        {"/PP cs", PDF_ERR_INVALID, 0, 0},
        {"/P3 cs", PDF_ERR_WRONG_TYPE, 0, 0},
        {"/Pattern cs /Direct scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /Num scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /Type3 scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /NoRes scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /Singular scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /ShStream scn", PDF_ERR_INVALID, 0, 0},
        {"/Pattern cs /Missing scn", PDF_ERR_NOT_FOUND, 0, 0},
        // An error in the cell content fails the selection; the previous pattern stays.
        {"/Pattern cs /T scn /Bad scn", PDF_ERR_INVALID, 0, 0},
        // A shading pattern over a mesh paints nothing and says so; the content goes on.
        {"/Pattern cs /Mesh scn 0 0 8 8 re f 0 0 1 rg 2 2 1 1 re f", PDF_OK, 1, kBlue},
        // Not a Pattern space.
        {"/DeviceRGB cs /T scn", PDF_ERR_INVALID, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.content);
        SContentRun r = RunResourceContent(d, c.content, 8, 8);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.incomplete, c.incomplete);
        EXPECT_EQ(r.At(2, 2), c.at);
    }

    // Clones share the pattern and keep the underlying colour.
    CPdfColorSpace* pSpace = nullptr;
    // Receives the /ColorSpace dictionary of the resources; the /PR array is then looked up in it.
    CPdfObject* pArray = nullptr;
    ASSERT_EQ(d.Resources()->GetDictionary("ColorSpace", reinterpret_cast<CPdfDictionary**>(&pArray)), PDF_OK);
    ASSERT_EQ(CPdfColorSpace::Create(d.Document(), d.Resources(), &kIdentity,
                                     static_cast<CPdfDictionary*>(pArray)->Find("PR"), &pSpace),
              PDF_OK);
    std::unique_ptr<CPdfColorSpace> space(pSpace);
    EXPECT_EQ(space->IsPattern(), 1);
    // The three components belong to the underlying DeviceRGB, since the pattern itself has none.
    EXPECT_EQ(space->GetComponentCount(), 3);
    // No pattern is selected yet, so the colour is clear even though the underlying space already
    // has one.
    EXPECT_EQ(space->GetARGB(), 0u);
    // Sets red to 1 and leaves green and blue at their initial 0; the uncoloured /U is then
    // painted in pure red.
    EXPECT_EQ(space->SetComponent(0, 1), PDF_OK);
    EXPECT_EQ(space->SetPattern("U"), PDF_OK);
    std::unique_ptr<CPdfColorSpace> clone(space->Clone());
    // The original goes first, so the checks below pass only if the clone keeps the pattern alive
    // by itself.
    space.reset();
    EXPECT_EQ(clone->GetColor(1, 1), 0xFFFF0000u);
    // Column 3 is the part of the cell that /U leaves unpainted: the tile decides the alpha, the
    // underlying colour only the hue.
    EXPECT_EQ(clone->GetColor(3, 1) >> 24, 0u);
    int nMin = 0, nMax = 0;
    EXPECT_EQ(clone->HasComponentRange(0), 0);
    EXPECT_EQ(clone->GetComponentRange(0, 8, &nMin, &nMax), PDF_ERR_INVALID);
    // Has the effect of a new cs operator: the selected pattern is dropped and nothing is painted
    // until another is chosen.
    clone->SetInitialColor();
    EXPECT_EQ(clone->GetColor(1, 1), 0u);
}

TEST(PatternTest, PlainStatesPaintAsCompositingDoes)
{
    // Tiles with clear, half-transparent and opaque pixels, and a mesh, over a grey backdrop:
    // painted in a plain state they must give the pixels that a clip mask covering everything
    // (which sends each pixel through the compositing) gives.
    const std::string tile = TilingObject("/PaintType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6 /Resources << /ExtGState "
                                          "<< /H << /ca 0.5 >> >> >>",
                                          "1 0 0 rg 0 0 3 3 re f /H gs 0 0 1 rg 2 2 3 3 re f");
    // One patch over 0 .. 20 in both directions, 8-bit coordinates over -20 .. 60.
    const std::string kSquare = "40404055406A408055806A808080806A805580406A4055405555556A6A6A6A55";
    // In each 6 x 6 cell of /T, opaque red covers 0 to 3, half-transparent blue covers 2 to 5 and
    // overlaps it in one pixel, and the last row and column stay clear.
    CTestResourceDocument d("<< /Pattern << /T 5 0 R >> /Shading << /M 6 0 R >> >>",
                            {tile, StreamObject("00" + kSquare + "FF000000FF000000FFFFFFFF>",
                                                "/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                                "/BitsPerComponent 8 /BitsPerFlag 8 /Filter /ASCIIHexDecode "
                                                "/Decode [-20 60 -20 60 0 1 0 1 0 1]")});
    ASSERT_EQ(d.Status(), PDF_OK);
    // The grey covers only 16 x 8 of the 20 x 20 bitmap, so the paint falls on opaque pixels as
    // well as on clear ones.
    const std::string backdrop = "0.5 g 0 0 16 8 re f ";
    // A triangle whose long side is the line x + y = 50. The farthest bitmap corner, (20, 20), has
    // the sum 40, so nothing is cut away, yet the clip path is not a rectangle.
    const std::string everything = "-10 -10 m 60 -10 l -10 60 l h W n ";
    for (const char* paint : {"/Pattern cs /T scn 0 0 20 20 re f", "/Pattern CS /T SCN 6 w 0 4 m 20 4 l S", "/M sh"}) {
        SCOPED_TRACE(paint);
        SContentRun plain = RunResourceContent(d, backdrop + paint, 20, 20);
        SContentRun masked = RunResourceContent(d, backdrop + everything + paint, 20, 20);
        EXPECT_EQ(plain.status, PDF_OK);
        EXPECT_EQ(masked.status, PDF_OK);
        EXPECT_EQ(plain.pixels, masked.pixels);
        // Guards against both runs agreeing merely because neither painted anything.
        EXPECT_NE(plain.pixels, RunResourceContent(d, backdrop, 20, 20).pixels);
    }
}

// Selects the same name for filling, for stroking and once more after a change to DeviceGray and
// back; all of these must share one cached pattern.
TEST(PatternTest, PatternsAreBuiltOncePerExecutorAndName)
{
    CTestResourceDocument d(
        "<< /Pattern << /T 5 0 R >> >>",
        {TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "0 0 1 rg 0 0 4 4 re f")});
    ASSERT_EQ(d.Status(), PDF_OK);
    CPdfPattern* pFirst = nullptr;
    SContentRun r = RunResourceContent(d, "/Pattern cs /T scn 0 0 4 4 re f /Pattern CS /T SCN /DeviceGray cs /Pattern cs /T scn", 8, 8,
                        kIdentity, [&pFirst](CPdfOperatorExecutor& e) {
                            EXPECT_EQ(e.GetPatternCache()->Count(), 1u);
                            pFirst = e.GetPatternCache()->Find("T");
                            CPdfColorSpace* pFill = e.GetDevice()->m_pState->GetFillColorSpace();
                            // Must hold before the cast below, which does not check the type. A
                            // failed ASSERT leaves only this callback, not the whole test.
                            ASSERT_TRUE(pFill->IsPattern());
                            EXPECT_EQ(static_cast<CPdfPatternColorSpace*>(pFill)->GetPattern(), pFirst);
                        });
    EXPECT_EQ(r.status, PDF_OK);
    // Compared with null only, never dereferenced, as the executor that cached the pattern may be
    // gone by now. It also proves that the callback ran.
    EXPECT_NE(pFirst, nullptr);
}

// Building a tile runs the cell's content, and that content can select a further pattern, so
// nesting is recursion. It must end with a status whether the patterns form a long chain or a
// loop.
TEST(PatternTest, SelfReferenceAndDeepNestingEndWithAStatus)
{
    // Pattern i paints with pattern i + 1 (object 5 + i), the last one in blue.
    auto chain = [](int n) {
        std::vector<std::string> objects;
        for (int i = 0; i < n; ++i) {
            const std::string content =
                i + 1 < n ? "/Pattern cs /N scn 0 0 4 4 re f" : std::string("0 0 1 rg 0 0 4 4 re f");
            // With n = 5 the objects are 5 to 9. The last one names object 10, which does not
            // exist, but its content never selects /N, so the reference is not followed.
            objects.push_back(
                TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /Pattern << /N " +
                                 std::to_string(6 + i) + " 0 R >> >>",
                             content));
        }
        return objects;
    };
    struct SCase {
        const char* name;
        std::vector<std::string> objects;
        int status;
        uint32_t at;
    };
    // Five levels are within the accepted depth, and the blue of the innermost cell comes through
    // to the page. Thirty levels and the loop are refused deep inside; each enclosing selection
    // fails in turn, so the outermost scn reports the error and the fill after it never runs.
    const std::vector<SCase> cases = {
        {"chain of 5", chain(5), PDF_OK, 0xFF0000FF},
        {"chain of 30", chain(30), PDF_ERR_INVALID, 0},
        {"itself",
         {TilingObject("/PaintType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /Pattern << /N 5 0 R >> >>",
                       "/Pattern cs /N scn 0 0 4 4 re f")},
         PDF_ERR_INVALID,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestResourceDocument d("<< /Pattern << /N 5 0 R >> >>", c.objects);
        ASSERT_EQ(d.Status(), PDF_OK);
        SContentRun r = RunResourceContent(d, "/Pattern cs /N scn 0 0 8 8 re f", 8, 8);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.At(2, 2), c.at);
    }
}

// Pictures against the peers

TEST(PatternPeerTest, PatternFillsLookLikeMutoolAndGhostscript)
{
    // Comes first, so that on a machine without these programs no file is written.
    SKIP_WITHOUT_TOOLS("mutool", "gs");
    const std::string ramp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    struct SCase {
        const char* name;
        std::string content;
        std::string resources;
        std::vector<std::string> objects; // from 5 on
        bool gs; // Ghostscript places cells of fractional device size on whole pixels: not compared
    };
    // Gaps and overlaps follow from step minus BBox. Steps of 28.8 and 33.6 around a 20 unit cell
    // leave 8.8 and 13.6 units bare, while steps of 19.2 and 14.4 with a 30 unit cell make
    // neighbours overlap by 10.8 and 15.6. The scaled matrix turns a 10 unit cell into 14.4 units.
    // The axial pattern's matrix moves its axis to run from (20, 0) to (120, 50), and Extend
    // colours the parts of the rectangle beyond both ends.
    const std::vector<SCase> cases = {
        {"coloured tiles",
         "/Pattern cs /P scn 10 10 124 88 re f",
         "/Pattern << /P 5 0 R >>",
         {TilingObject("/PaintType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 /Resources << >>",
                       "1 0 0 rg 2 2 m 22 2 l 12 20 l h f 0 0 1 rg 12 12 m 24 24 l 0 24 l h f")},
         true},
        {"uncoloured under DeviceRGB",
         "/C cs 0 0.6 0 /P scn 10 10 124 88 re f 0.2 0.2 1 /P scn 40 30 60 40 re f",
         "/ColorSpace << /C [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >>",
         {TilingObject("/PaintType 2 /BBox [0 0 14.4 14.4] /XStep 14.4 /YStep 14.4 /Resources << >>",
                       "7 2 m 13 7 l 7 13 l 2 7 l h f")},
         true},
        // Steps unlike the BBox: cells with gaps, and cells that reach into their neighbours.
        {"steps with gaps",
         "/Pattern cs /P scn 10 10 124 88 re f",
         "/Pattern << /P 5 0 R >>",
         {TilingObject("/PaintType 1 /BBox [0 0 20 20] /XStep 28.8 /YStep 33.6 /Resources << >>",
                       "1 0.5 0 rg 0 0 m 20 0 l 10 20 l h f")},
         true},
        {"steps inside the BBox",
         "/Pattern cs /P scn 10 10 124 88 re f",
         "/Pattern << /P 5 0 R >>",
         {TilingObject("/PaintType 1 /BBox [0 0 30 30] /XStep 19.2 /YStep 14.4 /Resources << >>",
                       "0 0 1 rg 15 15 m 30 15 l 22 30 l h f")},
         false},
        {"scaled pattern matrix",
         "/Pattern cs /P scn 10 10 124 88 re f",
         "/Pattern << /P 5 0 R >>",
         {TilingObject(
             "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1.44 0 0 1.44 3 5] /Resources << >>",
             "0 0.5 1 rg 1 1 m 9 1 l 5 9 l h f")},
         false},
        {"axial shading pattern",
         "/Pattern cs /P scn 10 10 124 88 re f",
         "/Pattern << /P 5 0 R >>",
         {"<< /PatternType 2 /Matrix [1 0 0 1 20 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 "
          "50] /Extend [true true] " +
          ramp + " >> >>"},
         true},
        {"radial shading pattern stroked",
         "/Pattern CS /P SCN 12 w 20 20 m 124 88 l 124 20 l S",
         "/Pattern << /P 5 0 R >>",
         {"<< /PatternType 2 /Shading 6 0 R >>",
          "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [72 54 0 72 54 60] /Extend [false true] " + ramp + " >>"},
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The page content has to be first: it becomes object 4, which /Contents names, and the
        // case's own objects then start at 5, as their references expect.
        std::vector<std::string> objects = {StreamObject(c.content)};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        // The other renderers are separate programs, so the page must exist as a file until the
        // comparison is over.
        std::string pdf = WriteTempFile(
            "pattern.pdf",
            OnePagePdf("/MediaBox [0 0 144 108] /Contents 4 0 R /Resources << " + c.resources + " >>", objects));
        ExpectRenderLikePeers(pdf, 5, c.gs ? 20 : -1);
        unlink(pdf.c_str());
    }
}

#include "ObjectHelpers.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfRenderBudget.h"
#include "graphics/PdfShading.h"
#include "graphics/PdfShadingStream.h"
#include "graphics/PdfTensorProductShading.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <math.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Table entry i of a grey ramp from black to white over DeviceRGB.
uint32_t Entry(int i)
{
    return 0xFF000000u | static_cast<uint32_t>(i) * 0x10101u;
}

const char* const kRamp =
    "/ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";

std::unique_ptr<CPdfShading> ShadingOf(const std::string& dict, CPdfDocument* pDocument, int* pStatus)
{
    int status = PDF_ERR_INVALID;
    CPdfObject* pValue = LoadValue(dict, &status);
    CPdfShading* pShading = nullptr;
    if (pValue) {
        status = pValue->GetType() == PDF_TYPE_DICTIONARY
            ? CPdfShading::Create(pDocument, static_cast<CPdfDictionary*>(pValue), &pShading)
            : PDF_ERR_INVALID;
        pValue->Release();
    }
    *pStatus = status;
    return std::unique_ptr<CPdfShading>(pShading);
}

} // namespace

TEST(ShadingTest, AxialAndRadialColorTables)
{
    struct SCase {
        std::string dict; // the entries after the ramp
        float x, y;
        int entry; // -1: no colour
    };
    const std::string axial = "/ShadingType 2 /Coords [0 0 100 0]";
    const std::string concentric = "/ShadingType 3 /Coords [0 0 0 0 0 10]";
    const std::string apart = "/ShadingType 3 /Coords [0 0 0 5 0 10]";
    const std::vector<SCase> cases = {
        {axial, -1, 0, -1},
        {axial, 101, 0, -1},
        {axial, 0, 0, 0},
        {axial, 100, 0, 255},
        {axial, 50, 0, 127},
        {axial, 50, 77, 127},
        {axial + " /Extend [true false]", -50, 0, 0},
        {axial + " /Extend [true false]", 150, 0, -1},
        {axial + " /Extend [false true]", 150, 0, 255},
        {"/ShadingType 2 /Coords [10 10 10 10] /Extend [true true]", 10, 10, -1},
        {"/ShadingType 2 /Coords [10 10 10 10] /Extend [true true]", 50, 3, -1},
        // The Domain is sampled into the table; the parameter still runs over 0..1.
        {axial + " /Domain [0.5 1]", 0, 0, 128},
        {concentric, 5, 0, 127},
        {concentric, 0, 5, 127},
        {concentric, 20, 0, -1},
        {concentric + " /Extend [false true]", 20, 0, 255},
        // Circles with different centres: the circle through (10, 0) is the one at s = 2/3,
        // centre (3.33, 0) radius 6.67; (-2, 0) lies on the one at s = 0.4.
        {apart, 10, 0, 170},
        {apart, -2, 0, 102},
        // The start circle is a point: points beyond it on the far side are not reached.
        {apart, -20, 0, -1},
        // A = 0 (the radius grows as fast as the centre moves): s = C / 2B.
        {"/ShadingType 3 /Coords [0 0 0 10 0 10]", 5, 0, 63},
        // Two equal circles at the same place: no parameter at all.
        {"/ShadingType 3 /Coords [3 3 5 3 3 5] /Extend [true true]", 3, 3, -1},
        {"/ShadingType 3 /Coords [3 3 5 3 3 5] /Extend [true true]", 6, 3, -1},
        // Separate circles: the later one wins where both pass.
        {"/ShadingType 3 /Coords [20 50 10 80 50 10]", 50, 50, 170},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dict + " at " + std::to_string(c.x) + " " + std::to_string(c.y));
        int status = 0;
        std::unique_ptr<CPdfShading> shading =
            ShadingOf("<< " + std::string(kRamp) + " " + c.dict + " >>", nullptr, &status);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_EQ(shading->GetColor(c.x, c.y), c.entry < 0 ? 0u : Entry(c.entry));
    }
}

TEST(ShadingTest, NonFinitePointsGiveNoColour)
{
    for (const char* dict :
         {"/ShadingType 2 /Coords [0 0 100 0] /Extend [true true]",
          "/ShadingType 3 /Coords [0 0 0 5 0 10] /Extend [true true]",
          "/ShadingType 1 /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"}) {
        SCOPED_TRACE(dict);
        int status = 0;
        std::unique_ptr<CPdfShading> shading = ShadingOf(
            "<< /ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> " +
                std::string(dict) + " >>",
            nullptr, &status);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_EQ(shading->GetColor(NAN, 0), 0u);
        EXPECT_EQ(shading->GetColor(0, INFINITY), 0u);
        EXPECT_EQ(shading->GetColor(-1e38f, 1e38f), shading->GetColor(-1e38f, 1e38f));
    }
}

TEST(ShadingTest, FunctionBasedShadingMapsThroughItsMatrixAndDomain)
{
    // Red = x / 10, green = y / 10 over the Domain, from a calculator function by reference.
    CTestResourceDocument d(
        "<< >>",
        {StreamObject("{ 10 div exch 10 div exch 0 }", "/FunctionType 4 /Domain [0 10 0 10] /Range [0 1 0 1 0 1]")});
    ASSERT_EQ(d.Status(), PDF_OK);
    struct SCase {
        const char* entries;
        float x, y;
        uint32_t color;
    };
    const std::vector<SCase> cases = {
        {"", 5, 0, 0xFF800000},
        {"", 10, 10, 0xFFFFFF00},
        {"", 10.5f, 5, 0},
        {"/Domain [0 1 0 1]", 5, 0, 0},
        {"/Domain [0 1 0 1]", 1, 1, 0xFF1A1A00},
        {"/Domain [0 5 0 5]", 5, 5, 0xFF808000},
        {"/Domain [0 5 0 5]", 6, 5, 0},
        // The point is mapped through the inverse: (10, 4) becomes (5, 2).
        {"/Matrix [2 0 0 2 0 0]", 10, 4, 0xFF803300},
        {"/Matrix [1 0 0 1 -5 0]", 0, 0, 0xFF800000},
        // A singular matrix counts as the identity.
        {"/Matrix [0 0 0 0 0 0]", 5, 0, 0xFF800000},
        {"/Matrix [1 2 2 4 0 0]", 0, 5, 0xFF008000},
        // Function outputs beyond the space's components are not set.
        {"/ColorSpace /DeviceGray", 5, 7, 0xFF808080},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.entries) + " at " + std::to_string(c.x) + " " + std::to_string(c.y));
        int status = 0;
        std::string dict = std::string("<< /ShadingType 1 ") +
            (strstr(c.entries, "ColorSpace") ? "" : "/ColorSpace /DeviceRGB ") +
            (strstr(c.entries, "Domain") ? "" : "/Domain [0 10 0 10] ") + "/Function 5 0 R " + c.entries + " >>";
        std::unique_ptr<CPdfShading> shading = ShadingOf(dict, d.Document(), &status);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_EQ(shading->GetColor(c.x, c.y), c.color);
    }
}

TEST(ShadingTest, FactoryAndLoadStatuses)
{
    struct SCase {
        std::string dict;
        int status;
    };
    const std::string fn = " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::vector<SCase> cases = {
        {"/ShadingType 0 /ColorSpace /DeviceGray", PDF_ERR_INVALID},
        {"/ShadingType 9 /ColorSpace /DeviceGray", PDF_ERR_INVALID},
        {"/ShadingType -2 /ColorSpace /DeviceGray", PDF_ERR_INVALID},
        {"/ColorSpace /DeviceGray", PDF_ERR_INVALID},
        {"/ShadingType 4 /ColorSpace /DeviceGray", PDF_ERR_NOT_IMPLEMENTED},
        {"/ShadingType 5 /ColorSpace /DeviceGray", PDF_ERR_NOT_IMPLEMENTED},
        {"/ShadingType 6 /ColorSpace /DeviceGray", PDF_ERR_NOT_IMPLEMENTED},
        {"/ShadingType 2 /Coords [0 0 1 0]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]" + fn, PDF_OK},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]", PDF_ERR_WRONG_TYPE},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [1 2]", PDF_ERR_WRONG_TYPE},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 2 /ColorSpace /DeviceGray" + fn, PDF_ERR_NOT_FOUND},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Domain [0]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Extend [true]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0 0 2]" + fn, PDF_OK},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /BBox [0 0 1]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /BBox 7" + fn, PDF_ERR_INVALID},
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Background 1" + fn, PDF_ERR_INVALID},
        // More /Background components than the space has are not set.
        {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Background [0.5 1 1 1 1 1]" + fn, PDF_OK},
        {"/ShadingType 1 /ColorSpace /DeviceGray", PDF_ERR_WRONG_TYPE},
        {"/ShadingType 1 /ColorSpace /DeviceGray /Matrix [1 0 0]" + fn, PDF_ERR_INVALID},
        {"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         PDF_OK},
        {"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1]",
         PDF_ERR_INVALID},
        {"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
         PDF_ERR_NOT_FOUND},
        // A direct function is read as for the other types; with it, Decode has one pair of t.
        {"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]" +
             fn,
         PDF_OK},
        {"/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1 0 1]" +
             fn,
         PDF_ERR_INVALID},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dict);
        int status = 0;
        std::unique_ptr<CPdfShading> shading = ShadingOf("<< " + c.dict + " >>", nullptr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(shading != nullptr, c.status == PDF_OK);
    }
    // The bit widths a mesh may use.
    for (int coord : {1, 2, 3, 4, 8, 12, 16, 20, 24, 32, 33}) {
        for (int comp : {1, 2, 4, 8, 12, 16, 32}) {
            for (int flag : {1, 2, 4, 8, 16}) {
                char text[256];
                snprintf(text, sizeof text,
                         "<< /ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate %d /BitsPerComponent %d "
                         "/BitsPerFlag %d /Decode [0 1 0 1 0 1] >>",
                         coord, comp, flag);
                const bool good = (coord <= 2 || coord == 4 || coord == 8 || coord == 12 || coord == 16 ||
                                   coord == 24 || coord == 32) &&
                    comp != 32 && (flag == 2 || flag == 4 || flag == 8);
                int status = 0;
                ShadingOf(text, nullptr, &status);
                EXPECT_EQ(status, good ? PDF_OK : PDF_ERR_INVALID) << text;
            }
        }
    }
}

TEST(ShadingTest, BBoxIsNormalisedAndBackgroundReadInTheSpace)
{
    int status = 0;
    std::unique_ptr<CPdfShading> shading = ShadingOf(
        "<< /ShadingType 2 /Coords [0 0 1 0] /BBox [10 20 0 5] /Background [0 1 0 5] " + std::string(kRamp) + " >>",
        nullptr, &status);
    ASSERT_EQ(status, PDF_OK);
    EXPECT_TRUE(shading->IsInsideBBox(0, 5));
    EXPECT_TRUE(shading->IsInsideBBox(10, 20));
    EXPECT_TRUE(shading->IsInsideBBox(3, 7));
    EXPECT_FALSE(shading->IsInsideBBox(-0.01f, 7));
    EXPECT_FALSE(shading->IsInsideBBox(3, 20.5f));
    EXPECT_FALSE(shading->IsInsideBBox(NAN, 7));
    EXPECT_EQ(shading->GetBackground(), 0xFF00FF00u);
    std::unique_ptr<CPdfShading> plain =
        ShadingOf("<< /ShadingType 2 /Coords [0 0 1 0] " + std::string(kRamp) + " >>", nullptr, &status);
    EXPECT_TRUE(plain->IsInsideBBox(-1e30f, 1e30f));
    EXPECT_EQ(plain->GetBackground(), 0u);
}

TEST(ShadingTest, ShOperatorPaintsCachesAndReportsUndrawnMeshes)
{
    const std::string ramp = kRamp;
    CTestResourceDocument d(
        "<< /Shading << /Ax << /ShadingType 2 /Coords [0 0 10 0] " + ramp +
            " >> /Boxed 5 0 R /Tri << /ShadingType 4 /ColorSpace /DeviceGray >> /Coons 6 0 R /Bad << /ShadingType 9 "
            "/ColorSpace /DeviceGray >> /Arr [1 2] /Num 3 >> >>",
        {"<< /ShadingType 2 /Coords [0 0 10 0] /BBox [2 2 4 4] /Background [1 0 0] " + ramp + " >>",
         StreamObject("",
                      "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                      "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]")});
    ASSERT_EQ(d.Status(), PDF_OK);
    struct SCase {
        const char* content;
        int status;
        int incomplete;
        uint32_t at55, at35, at15; // pixels (5, 5), (3, 3), (1, 5)
    };
    const std::vector<SCase> cases = {
        {"/Ax sh", PDF_OK, 0, Entry(140), Entry(89), Entry(38)},
        {"q 0 0 4 10 re W n /Ax sh Q", PDF_OK, 0, 0, Entry(89), Entry(38)},
        // Only the BBox is painted, and sh never uses /Background.
        {"/Boxed sh", PDF_OK, 0, 0, Entry(89), 0},
        // Meshes that are not drawn leave the page incomplete; the content goes on.
        {"/Tri sh 0 0 1 rg 0 0 10 10 re f", PDF_OK, 1, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
        {"/Coons sh", PDF_OK, 1, 0, 0, 0},
        {"/Bad sh", PDF_ERR_INVALID, 0, 0, 0, 0},
        {"/Arr sh", PDF_ERR_INVALID, 0, 0, 0, 0},
        {"/Num sh", PDF_ERR_INVALID, 0, 0, 0, 0},
        {"/Missing sh", PDF_ERR_NOT_FOUND, 0, 0, 0, 0},
        {"sh", PDF_ERR_INVALID, 0, 0, 0, 0},
        {"(Ax) sh", PDF_ERR_INVALID, 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.content);
        SContentRun r = RunResourceContent(d, c.content, 10, 10);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.incomplete, c.incomplete);
        EXPECT_EQ(r.At(5, 5), c.at55);
        EXPECT_EQ(r.At(3, 3), c.at35);
        EXPECT_EQ(r.At(1, 5), c.at15);
    }

    // The second sh of a name paints the cached shading: the resource is not read again.
    SContentRun twice = RunResourceContent(d, "/Ax sh /Ax sh", 10, 10, CPdfMatrix{1, 0, 0, 1, 0, 0}, [](CPdfOperatorExecutor& e) {
        EXPECT_EQ(e.GetShadingCache()->Count(), 1u);
        CPdfShading* pCached = e.GetShadingCache()->Find("Ax");
        ASSERT_NE(pCached, nullptr);
        // Replacing the resource now would show if sh read it again.
        e.SetResources(nullptr);
        EXPECT_EQ(e.GetShadingCache()->Count(), 0u);
    });
    EXPECT_EQ(twice.status, PDF_OK);

    // A device without a bitmap returns at once, before looking the name up.
    CPdfRasterDevice bare(nullptr, nullptr);
    ASSERT_EQ(bare.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}), PDF_OK);
    CPdfOperatorExecutor executor(d.Document(), &bare);
    executor.SetResources(d.Resources());
    const std::string missing = "/Missing sh /Bad sh";
    EXPECT_EQ(executor.ProcessData(missing.data(), missing.size(), true), PDF_OK);
}

TEST(ShadingTest, SecondShOfANameDoesNotBuildAgain)
{
    CTestResourceDocument d("<< /Shading << /Ax 5 0 R >> >>",
                            {"<< /ShadingType 2 /Coords [0 0 10 0] " + std::string(kRamp) + " >>"});
    ASSERT_EQ(d.Status(), PDF_OK);
    std::vector<uint32_t> pixels(100, 0);
    CPdfBitmap bitmap = {pixels.data(), 10, 10};
    CPdfRasterDevice device(&bitmap, nullptr);
    ASSERT_EQ(device.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}), PDF_OK);
    CPdfOperatorExecutor executor(d.Document(), &device);
    executor.SetResources(d.Resources());
    ASSERT_EQ(executor.ProcessData("/Ax sh ", 7, false), PDF_OK);
    CPdfShading* pFirst = executor.GetShadingCache()->Find("Ax");
    ASSERT_NE(pFirst, nullptr);
    ASSERT_EQ(executor.ProcessData("1 0 0 1 3 0 cm /Ax sh", 21, true), PDF_OK);
    EXPECT_EQ(executor.GetShadingCache()->Find("Ax"), pFirst);
    EXPECT_EQ(executor.GetShadingCache()->Count(), 1u);
    // Painted twice, the second time moved right by 3.
    // Left of the moved axis the first painting stays.
    EXPECT_EQ(pixels[5 * 10 + 2], Entry(63));
    EXPECT_EQ(pixels[5 * 10 + 8], Entry(140));
}

TEST(ShadingTest, CalculatorFunctionsPerPixelSpendTheRenderBudget)
{
    CTestResourceDocument d("<< /Shading << /F << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 100 0 100] "
                            "/Function 5 0 R >> >> >>",
                            {StreamObject("{ add 200 div }", "/FunctionType 4 /Domain [0 100 0 100] /Range [0 1]")});
    ASSERT_EQ(d.Status(), PDF_OK);
    {
        SContentRun full = RunResourceContent(d, "/F sh", 100, 100);
        EXPECT_EQ(full.status, PDF_OK);
        EXPECT_EQ(full.incomplete, 0);
        EXPECT_EQ(full.At(99, 99) >> 24, 0xFFu);
    }
    // 4 operators a pixel: a budget of 20,000 ends after about 5,000 pixels.
    CPdfRenderScope::SLimits limits = CPdfRenderScope::kDefaultLimits;
    limits.nOperators = 20000;
    CPdfRenderScope scope(limits);
    SContentRun cut = RunResourceContent(d, "/F sh 0 0 1 rg 0 0 1 1 re f", 100, 100);
    EXPECT_EQ(cut.status, PDF_OK);
    EXPECT_EQ(cut.incomplete, 1);
    EXPECT_EQ(cut.At(10, 10) >> 24, 0xFFu);
    EXPECT_EQ(cut.At(99, 99), 0u);
    // The rest of the content was skipped as well: no blue square over the first pixel.
    EXPECT_EQ(cut.At(0, 0), Entry(1));
}

// Tensor-product meshes

namespace {

struct SPatchPoint {
    double x, y;
};

// Patch data with 8-bit flags, 16-bit coordinates over Decode [0 W 0 H] and 8-bit RGB colours,
// as hexadecimal text.
class CMeshData {
public:
    // nColorBytes: 3 for RGB colours, 1 for a single value (t, or grey) per corner.
    CMeshData(double w, double h, int nColorBytes = 3) : m_w(w), m_h(h), m_nColorBytes(nColorBytes) { }
    // Points in the stream's order (16 for flag 0, else 12), colours (4 or 2).
    CMeshData& Patch(int nFlag, const std::vector<SPatchPoint>& points, const std::vector<uint32_t>& colors)
    {
        Byte(nFlag);
        for (const SPatchPoint& p : points) {
            Word(p.x / m_w);
            Word(p.y / m_h);
        }
        for (uint32_t c : colors)
            for (int k = m_nColorBytes - 1; k >= 0; --k)
                Byte(c >> (8 * k) & 0xFF);
        return *this;
    }
    // Drops the last n bytes (data ending inside a patch).
    CMeshData& Cut(size_t n)
    {
        m_hex.resize(m_hex.size() - 2 * n);
        return *this;
    }
    const std::string& Hex() const { return m_hex; }

private:
    void Byte(unsigned v)
    {
        char t[3];
        snprintf(t, sizeof t, "%02X", v & 0xFF);
        m_hex += t;
    }
    void Word(double unit)
    {
        unsigned v = static_cast<unsigned>(lround(unit * 65535));
        Byte(v >> 8);
        Byte(v);
    }
    double m_w, m_h;
    int m_nColorBytes;
    std::string m_hex;
};

// The 16 points of a patch over the rectangle, p(i, j) at (x0 + i w / 3, y0 + j h / 3) bent by
// dx at the inner points, in the stream's order.
std::vector<SPatchPoint> RectPatch(double x0, double y0, double w, double h, double bend = 0)
{
    static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                      {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    std::vector<SPatchPoint> points;
    for (const auto& ij : kOrder) {
        const bool inner = ij[0] > 0 && ij[0] < 3 && ij[1] > 0 && ij[1] < 3;
        points.push_back({x0 + ij[0] * w / 3 + (inner ? bend : 0), y0 + ij[1] * h / 3});
    }
    return points;
}

// The 12 points that follow a shared edge: the stream's points from p13 on.
std::vector<SPatchPoint> EdgePatch(const std::vector<SPatchPoint>& full)
{
    return std::vector<SPatchPoint>(full.begin() + 4, full.end());
}

std::string MeshDict(const std::string& space, const std::string& decodeColors, const std::string& extra = "")
{
    return "/ShadingType 7 /ColorSpace " + space +
        " /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Filter /ASCIIHexDecode /Decode [0 " + "100 0 100 " +
        decodeColors + "] " + extra;
}

} // namespace

namespace {

// The dominant channel of a pixel: 'r', 'g', 'b', 'w' (white), 'k' (black) or '0' (nothing).
char Dominant(uint32_t c)
{
    if (c >> 24 == 0)
        return '0';
    const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    if (r > 0xC0 && g > 0xC0 && b > 0xC0)
        return 'w';
    if (r < 0x40 && g < 0x40 && b < 0x40)
        return 'k';
    return r >= g && r >= b ? 'r' : g >= b ? 'g' : 'b';
}

struct SMeshRun {
    int status = PDF_ERR_INVALID;
    unsigned patches = 0;
    uint64_t cells = 0;
    int incomplete = 0;
    int width = 0;
    std::vector<uint32_t> pixels;
    char At(int x, int y) const { return pixels.empty() ? '0' : Dominant(pixels[static_cast<size_t>(y) * width + x]); }
};

// A mesh stream (object 5, more objects after it) painted on a width x height bitmap in
// device space, optionally clipped to the rectangle clip = {x0, y0, x1, y1}.
SMeshRun PaintMesh(const std::string& hex, const std::string& dict, int nWidth, int nHeight,
                   const std::vector<std::string>& more = {}, const std::vector<float>& clip = {})
{
    SMeshRun r;
    std::vector<std::string> objects = {StreamObject(hex + ">", dict)};
    objects.insert(objects.end(), more.begin(), more.end());
    CTestResourceDocument d("<< >>", objects);
    EXPECT_EQ(d.Status(), PDF_OK);
    CPdfShading* pShading = nullptr;
    r.status = CPdfShadingStream::Load(d.Document(), 5, 0, &pShading);
    if (r.status != PDF_OK)
        return r;
    std::unique_ptr<CPdfShading> shading(pShading);
    r.width = nWidth;
    r.pixels.assign(static_cast<size_t>(nWidth) * nHeight, 0);
    CPdfBitmap bitmap = {r.pixels.data(), nWidth, nHeight};
    CPdfRasterDevice device(&bitmap, nullptr);
    EXPECT_EQ(device.Begin(CPdfMatrix{1, 0, 0, 1, 0, 0}), PDF_OK);
    if (!clip.empty()) {
        device.MoveTo(clip[0], clip[1]);
        device.LineTo(clip[2], clip[1]);
        device.LineTo(clip[2], clip[3]);
        device.LineTo(clip[0], clip[3]);
        device.ClosePath();
        EXPECT_EQ(device.Clip(1), PDF_OK);
        device.NewPath();
    }
    r.status = shading->Paint(&device);
    auto* pMesh = static_cast<CPdfTensorProductShading*>(shading.get());
    r.patches = pMesh->GetDrawnPatches();
    r.cells = pMesh->GetDrawnCells();
    r.incomplete = device.m_nIncomplete;
    return r;
}

const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

} // namespace

TEST(TensorProductShadingTest, PatchesDecodeFillAndComposite)
{
    struct SCase {
        const char* name;
        std::string hex;
        int status;
        unsigned patches;
        uint64_t cells;
        const char* row5; // dominant channels of pixels 0, 5, 9, 12, 15, 19 of row 5
    };
    // Control points spanning a 10 x 10 pixel box (0 .. 9.9 truncate to 0 .. 9).
    const std::vector<SPatchPoint> left = RectPatch(0, 0, 9.9, 9.9);
    const std::vector<SPatchPoint> right = RectPatch(10, 0, 9.9, 9.9);
    const std::vector<SCase> cases = {
        {"one patch, data end after it", CMeshData(100, 100).Patch(0, left, {kRed, kRed, kRed, kRed}).Hex(), PDF_OK, 1,
         4, "rrr000"},
        {"two patches",
         CMeshData(100, 100)
             .Patch(0, left, {kRed, kRed, kRed, kRed})
             .Patch(0, right, {kBlue, kBlue, kBlue, kBlue})
             .Hex(),
         PDF_OK, 2, 8, "rrrbbb"},
        // Nothing is composited when the data end inside a patch, also not what was filled.
        {"data end inside the second patch",
         CMeshData(100, 100)
             .Patch(0, left, {kRed, kRed, kRed, kRed})
             .Patch(0, right, {kBlue, kBlue, kBlue, kBlue})
             .Cut(3)
             .Hex(),
         PDF_ERR_INVALID, 1, 4, "000000"},
        {"data end inside a flag", CMeshData(100, 100).Patch(0, left, {kRed, kRed, kRed, kRed}).Hex() + "0",
         PDF_ERR_INVALID, 1, 4, "000000"},
        {"left of the bitmap", CMeshData(100, 100).Patch(0, RectPatch(-50, 0, 10, 10), {kRed, kRed, kRed, kRed}).Hex(),
         PDF_OK, 0, 0, "000000"},
        {"below the bitmap", CMeshData(100, 100).Patch(0, RectPatch(0, 40, 10, 10), {kRed, kRed, kRed, kRed}).Hex(),
         PDF_OK, 0, 0, "000000"},
        {"no data", "", PDF_OK, 0, 0, "000000"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMeshRun r = PaintMesh(c.hex, MeshDict("/DeviceRGB", "0 1 0 1 0 1"), 20, 10);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.patches, c.patches);
        EXPECT_EQ(r.cells, c.cells);
        std::string row;
        for (int x : {0, 5, 9, 12, 15, 19})
            row += r.At(x, 5);
        EXPECT_EQ(row, c.row5);
    }

    // Corner colours in the order c00, c03, c33, c30: c00 red at (0, 0), c03 blue at (0, 10),
    // c33 green at (10, 10), c30 white at (10, 0).
    SMeshRun corners = PaintMesh(CMeshData(100, 100).Patch(0, left, {kRed, kBlue, kGreen, kWhite}).Hex(),
                                 MeshDict("/DeviceRGB", "0 1 0 1 0 1"), 20, 10);
    EXPECT_EQ(corners.status, PDF_OK);
    EXPECT_EQ(std::string() + corners.At(0, 0) + corners.At(0, 9) + corners.At(9, 9) + corners.At(9, 0), "rbgw");
}

TEST(TensorProductShadingTest, EdgeFlagsContinueThePreviousPatch)
{
    static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                      {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    // The first patch over x, y 0 .. 10: c00 red (0, 0), c03 green (0, 10), c33 blue
    // (10, 10), c30 red (10, 0).
    const std::vector<SPatchPoint> first = RectPatch(0, 0, 10, 10);
    struct SCase {
        int flag;
        // New p(i, j) for the patch that continues the edge: i runs away from the edge.
        std::function<SPatchPoint(int, int)> point;
        int x, y; // a pixel next to the shared edge in the new patch
        char near; // its colour: the edge's
        int fx, fy; // a pixel at the far side
    };
    const std::vector<SCase> cases = {
        // Flag 1: p03 p13 p23 p33 (y = 10, x 0 .. 10) with c03 green and c33 blue.
        {1,
         [](int i, int j) {
             return SPatchPoint{j * 10.0 / 3, 10 + i * 10.0 / 3};
         },
         1, 10, 'g', 1, 19},
        // Flag 5 is flag 1.
        {5,
         [](int i, int j) {
             return SPatchPoint{j * 10.0 / 3, 10 + i * 10.0 / 3};
         },
         9, 10, 'b', 9, 19},
        // Flag 2: p33 p32 p31 p30 (x = 10, y 10 .. 0) with c33 blue and c30 red.
        {2,
         [](int i, int j) {
             return SPatchPoint{10 + i * 10.0 / 3, 10 - j * 10.0 / 3};
         },
         10, 9, 'b', 19, 9},
        {2,
         [](int i, int j) {
             return SPatchPoint{10 + i * 10.0 / 3, 10 - j * 10.0 / 3};
         },
         10, 0, 'r', 19, 0},
        // Flag 3: p30 p20 p10 p00 (y = 0, x 10 .. 0) with c30 red and c00 red; the patch
        // goes up, off the bitmap, so nothing of it shows but the first patch.
        {3,
         [](int i, int j) {
             return SPatchPoint{10 - j * 10.0 / 3, -i * 10.0 / 3};
         },
         5, 0, 'r', 15, 15},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.flag);
        std::vector<SPatchPoint> next;
        for (const auto& ij : kOrder)
            next.push_back(c.point(ij[0], ij[1]));
        SMeshRun r = PaintMesh(CMeshData(100, 100)
                                   .Patch(0, first, {kRed, kGreen, kBlue, kRed})
                                   .Patch(c.flag, EdgePatch(next), {kWhite, kWhite})
                                   .Hex(),
                               MeshDict("/DeviceRGB", "0 1 0 1 0 1"), 20, 20);
        EXPECT_EQ(r.status, PDF_OK);
        EXPECT_EQ(r.patches, 2u);
        EXPECT_EQ(r.At(c.x, c.y), c.near);
        EXPECT_EQ(r.At(c.fx, c.fy), c.flag == 3 ? '0' : 'w');
    }

    // A first patch with an edge flag continues the initial patch: all points and colours 0.
    SMeshRun initial =
        PaintMesh(CMeshData(100, 100).Patch(1, EdgePatch(RectPatch(0, 0, 10, 10)), {kWhite, kWhite}).Hex(),
                  MeshDict("/DeviceRGB", "0 1 0 1 0 1"), 20, 20);
    EXPECT_EQ(initial.status, PDF_OK);
    EXPECT_EQ(initial.patches, 1u);
    EXPECT_EQ(initial.At(0, 0), 'k');
    EXPECT_EQ(initial.At(9, 5), 'w');
}

TEST(TensorProductShadingTest, PatchesOfOtherCellsLeaveNoGapAlongTheirEdge)
{
    static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                      {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    // A wide patch whose right edge bulges into it, and a narrow one continuing that edge (flag 2):
    // each is cut into its own number of cells, so their cell corners along the shared curve
    // differ.
    auto edgeX = [](int j) { return 50.0 - (j == 1 || j == 2 ? 14 : 0); };
    std::vector<SPatchPoint> wide, narrow;
    for (const auto& ij : kOrder)
        wide.push_back({ij[0] == 3 ? edgeX(ij[1]) : 2 + ij[0] * 16.0, 2 + ij[1] * 20.0});
    // Flag 2: the new p00 .. p03 are the old p33 .. p30, so j runs upwards from y = 62.
    for (const auto& ij : kOrder)
        narrow.push_back({edgeX(3 - ij[1]) + ij[0] * 2.0, 62 - ij[1] * 20.0});
    SMeshRun r = PaintMesh(CMeshData(100, 100)
                               .Patch(0, wide, {kRed, kRed, kRed, kRed})
                               .Patch(2, EdgePatch(narrow), {kRed, kRed})
                               .Hex(),
                           MeshDict("/DeviceRGB", "0 1 0 1 0 1"), 80, 64);
    ASSERT_EQ(r.status, PDF_OK);
    // Every row is painted without a hole between its first and its last red pixel.
    int nHoles = 0;
    for (int y = 3; y < 61; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < 80; ++x)
            if (r.At(x, y) == 'r') {
                first = first < 0 ? x : first;
                last = x;
            }
        for (int x = first; first >= 0 && x <= last; ++x)
            nHoles += r.At(x, y) != 'r';
    }
    EXPECT_EQ(nHoles, 0);
}

TEST(TensorProductShadingTest, FunctionColoursAndBuffersWithinTheClip)
{
    // One value t per corner over Decode [0 1], through a function given by reference or
    // directly: t = 0 blue, t = 1 red.
    const std::string hex = CMeshData(100, 100, 1).Patch(0, RectPatch(0, 0, 9.9, 9.9), {0, 0, 0xFF, 0xFF}).Hex();
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>";
    for (const std::string& entry : {std::string("/Function 6 0 R"), "/Function " + fn, "/Function [" + fn + "]"}) {
        SCOPED_TRACE(entry);
        // Only the clip's 5 x 20 buffer is filled; the patch still has 2 x 2 cells.
        SMeshRun r = PaintMesh(hex, MeshDict("/DeviceRGB", "0 1", entry), 20, 20, {fn}, {0, 0, 5, 20});
        EXPECT_EQ(r.status, PDF_OK);
        EXPECT_EQ(r.cells, 4u);
        EXPECT_EQ(r.At(0, 5), 'b');
        EXPECT_EQ(r.At(2, 5), 'b');
        EXPECT_EQ(r.At(7, 5), '0');
    }
    // Colours from the components over their Decode ranges: grey 0 .. 255 read as 0 .. 0.5.
    SMeshRun grey =
        PaintMesh(CMeshData(100, 100, 1).Patch(0, RectPatch(0, 0, 9.9, 9.9), {0xFF, 0xFF, 0xFF, 0xFF}).Hex(),
                  MeshDict("/DeviceGray", "0 0.5"), 10, 10);
    EXPECT_EQ(grey.status, PDF_OK);
    EXPECT_EQ(grey.pixels[55], 0xFF808080u);
}

TEST(TensorProductShadingTest, HugePatchesAreBoundedAndCutWork)
{
    // A patch far larger than the page is cut into at most 1,024 x 1,024 cells; those pass the
    // cell budget of a 10 x 10 buffer (16 per pixel and 10^6), so the rest stays undrawn.
    CMeshData data(1e6, 1e6);
    for (int i = 0; i < 8; ++i)
        data.Patch(0, RectPatch(0, 0, 9e5, 9e5), {kRed, kRed, kBlue, kBlue});
    SMeshRun r = PaintMesh(data.Hex(),
                           "/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                           "/BitsPerFlag 8 /Filter /ASCIIHexDecode /Decode [0 1000000 0 1000000 0 1 0 1 0 1]",
                           10, 10);
    EXPECT_EQ(r.status, PDF_OK);
    EXPECT_EQ(r.patches, 1u);
    EXPECT_EQ(r.cells, 16u * 100 + CPdfTensorProductShading::kExtraCells);
    EXPECT_EQ(r.incomplete, 1);
    EXPECT_NE(r.At(5, 5), '0');
}

// Pictures against the peers

namespace {

std::string MeshPageHex()
{
    // Two bent patches sharing an edge, and a third on its own.
    const std::vector<SPatchPoint> first = RectPatch(10, 10, 60, 60, 15);
    std::vector<SPatchPoint> second;
    static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                      {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    // Flag 2: the new p00 .. p03 are the old p33, p32, p31, p30 (x = 70, y from 70 down to 10).
    for (const auto& ij : kOrder)
        second.push_back({70 + ij[0] * 20.0, 70 - ij[1] * 20.0 + (ij[0] == 3 ? 5 : 0)});
    return CMeshData(144, 108)
        .Patch(0, first, {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF})
        .Patch(2, EdgePatch(second), {0xFF00FF, 0x00FFFF})
        .Patch(0, RectPatch(90, 80, 50, 25, -10), {0x000000, 0xFFFFFF, 0x808080, 0xFF8000})
        .Hex();
}

} // namespace

TEST(ShadingPeerTest, ShLooksLikeMutoolAndGhostscript)
{
    SKIP_WITHOUT_TOOLS("mutool", "gs");
    const std::string fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    struct SCase {
        const char* name;
        std::string shading; // object 5
        std::vector<std::string> more; // from object 6 on
        int perMille = 5; // smooth pixels more than 3 off
    };
    const std::vector<SCase> cases = {
        {"axial", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 120 0] " + fn + " >>", {}},
        {"axial extended",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 120 90] /Extend [true true] " + fn + " >>",
         {}},
        {"radial nested", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [72 54 5 72 54 50] " + fn + " >>", {}},
        {"radial nested extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 50 5 72 54 40] /Extend [true true] " + fn + " >>",
         {}},
        {"radial apart", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [30 54 10 110 54 25] " + fn + " >>", {}},
        {"radial apart extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [30 54 10 110 54 25] /Extend [true true] " + fn + " >>",
         {}},
        {"function based, calculator",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [144 0 0 108 0 0] /Function 6 0 R >>",
         {StreamObject("{ 2 copy mul 3 1 roll }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]")}},
        {"tensor mesh",
         StreamObject(MeshPageHex() + ">",
                      "/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Filter /ASCIIHexDecode "
                      "/Decode [0 144 0 108 0 1 0 1 0 1]"),
         {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {StreamObject("/Sh sh"), c.shading};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        std::string pdf = WriteTempFile("shading.pdf",
                                        OnePagePdf("/MediaBox [0 0 144 108] /Contents 4 0 R "
                                                   "/Resources << /Shading << /Sh 5 0 R >> >>",
                                                   objects));
        ExpectRenderLikePeers(pdf, c.perMille, c.perMille);
        unlink(pdf.c_str());
    }
}

TEST(ShadingCorpusTest, GeotopoRendersToItsEndWithUndrawnMeshes)
{
    SKIP_WITHOUT_CORPUS();
    // Its figures paint triangle meshes (not drawn) through shading patterns inside forms:
    // the page reports undrawn content instead of stopping at the first one.
    const std::string path = CorpusPath("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf");
    STestDocument doc = OpenPdfPath(path);
    ASSERT_EQ(doc.status, PDF_OK);
    CTestHookPage* pPage = new CTestHookPage(true);
    PagePtr page(pPage);
    ASSERT_EQ(page->Open(doc.document.get(), 94), PDF_OK);
    std::vector<uint32_t> pixels(200 * 280, 0);
    CPdfBitmap bitmap = {pixels.data(), 200, 280};
    CPdfMatrix m;
    ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 200, 280), PDF_OK);
    EXPECT_EQ(page->LoadContent(m, &bitmap, nullptr, 1), PDF_OK);
    EXPECT_NE(std::find(pPage->warnings.begin(), pPage->warnings.end(), PDF_ERR_NOT_IMPLEMENTED), pPage->warnings.end());
    EXPECT_EQ(std::find(pPage->warnings.begin(), pPage->warnings.end(), PDF_ERR_UNSUPPORTED), pPage->warnings.end());
}

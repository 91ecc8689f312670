#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPeerRender.h"
#include "TestImage.h"
#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"
#include "raster/PdfRasterImage.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Groups on an 8 x 4 device (user space = device space): the content paints the left half
// white, the /BBox ends at x = 6, so columns 6 and 7 lie outside the group.
const char kWhiteLeft[] = "1 g 0 0 4 4 re f";
const char kHalfAlphaWhiteLeft[] = "/H gs 1 g 0 0 4 4 re f";

std::string Group(const char* content, const std::string& group)
{
    return StreamObject(content, "/Type /XObject /Subtype /Form /BBox [0 0 6 4] " + group +
                                     " /Resources << /ExtGState << /H << /ca 0.4 >> /Half << /ca 0.5 >> >> >>");
}

// Objects from 5 on, shared by the cases.
const std::vector<std::string>& Objects()
{
    static const std::vector<std::string> objects = {
        Group(kWhiteLeft, "/Group << /S /Transparency /CS /DeviceRGB >>"),                // 5
        Group(kWhiteLeft, ""),                                                            // 6: no /Group
        Group(kHalfAlphaWhiteLeft, "/Group << /CS /DeviceRGB >>"),                         // 7: alpha 102
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>",                   // 8: two outputs
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",                       // 9: inverts
        StreamObject("\xff", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray"), // 10
        StreamObject(kWhiteLeft, "/BBox [0 0 6 4]"),                                      // 11: no /Subtype
        "5",                                                                              // 12: no stream
        Group("/Half gs 1 g 0 0 4 4 re f", "/Group << /I true /CS /DeviceRGB >>"),        // 13: isolated, 127
        Group("/Half gs 1 g 0 0 4 4 re f", "/Group << /CS /DeviceRGB >>"),                // 14: 127
        "<< /S /Alpha /G 5 0 R >>",                                                       // 15
        "[1 0 0]",                                                                        // 16
        Group(kWhiteLeft, "/Group [/Transparency]"),                                      // 17
        Group("1 g 0 0 4 4 re f /Nope gs", "/Group << /CS /DeviceRGB >>"),               // 18
        Group("1 g 0 0 2 2 re f", "/Group << /CS /DeviceRGB >>"),                         // 19: quarter
        Group("/Half gs 0 1 0 rg 0 0 4 4 re f", "/Group << /CS /DeviceRGB >>"),           // 20: half green
        StreamObject("/M gs 1 g 0 0 4 4 re f", "/Subtype /Form /BBox [0 0 6 4]"),        // 21: uses itself
    };
    return objects;
}

struct SMaskRun {
    int status = 0;
    int incomplete = 0;
    // One byte per device pixel; empty without a mask.
    std::vector<int> mask;
    int At(int x, int y) const { return mask.empty() ? -1 : mask[static_cast<size_t>(y) * 8 + x]; }
};

// gs with /M (the soft-mask value given) after the content before it.
SMaskRun RunMask(const std::string& value, const std::string& before = "", const std::string& after = "")
{
    CTestResourceDocument d("<< /ExtGState << /M << /SMask " + value + " >> >> >>", Objects());
    EXPECT_EQ(d.Status(), PDF_OK);
    SMaskRun m;
    SContentRun r = RunResourceContent(d, before + " /M gs " + after, 8, 4, CPdfMatrix{1, 0, 0, 1, 0, 0},
                                       [&m](CPdfOperatorExecutor& e) {
                                           const unsigned char* p = e.GetDevice()->m_pState->GetSoftMask();
                                           if (p)
                                               m.mask.assign(p, p + 32);
                                       });
    m.status = r.status;
    m.incomplete = r.incomplete;
    return m;
}

} // namespace

TEST(SoftMaskTest, MaskDictionariesGiveTheseBytes)
{
    struct SCase {
        const char* value;
        int status;
        // Mask bytes at (1, 1) under the group's paint, (5, 1) inside its BBox but unpainted
        // and (7, 1) outside it; -1 for no mask.
        int painted, unpainted, outside;
        const char* before;
    };
    const std::vector<SCase> cases = {
        {"<< /S /Luminosity /G 5 0 R >>", 0, 255, 0, 0, ""},
        {"<< /S /Alpha /G 5 0 R >>", 0, 255, 0, 0, ""},
        // A form without /Group is a plain group.
        {"<< /S /Luminosity /G 6 0 R >>", 0, 255, 0, 0, ""},
        {"<< /S /Alpha /G 7 0 R >>", 0, 102, 0, 0, ""},
        {"<< /S /Luminosity /G 7 0 R >>", 0, 102, 0, 0, ""},
        // The backdrop colour: red's luminosity is 76, blue's 28. White at alpha 127 over blue
        // is (0.5, 0.5, 1): 141, isolated or not.
        {"<< /S /Luminosity /G 5 0 R /BC [1 0 0] >>", 0, 255, 76, 76, ""},
        {"<< /S /Luminosity /G 5 0 R /BC 16 0 R >>", 0, 255, 76, 76, ""},
        {"<< /S /Luminosity /G 14 0 R /BC [0 0 1] >>", 0, 141, 28, 28, ""},
        {"<< /S /Luminosity /G 13 0 R /BC [0 0 1] >>", 0, 141, 28, 28, ""},
        // Green at alpha 127 over white: (0.5, 1, 0.5) gives 202.
        {"<< /S /Luminosity /G 20 0 R /BC [1 1 1 5 5] >>", 0, 202, 255, 255, ""},
        {"<< /S /Alpha /G 5 0 R /BC [1 0 0] >>", 0, 255, 0, 0, ""},
        // Transfer functions: one that inverts, one with two outputs (everything masked).
        {"<< /S /Luminosity /G 5 0 R /TR 9 0 R >>", 0, 0, 255, 255, ""},
        {"<< /S /Alpha /G 5 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>", 0, 0, 255, 255, ""},
        {"<< /S /Luminosity /G 5 0 R /TR /Identity >>", 0, 255, 0, 0, ""},
        {"<< /S /Luminosity /G 5 0 R /TR 8 0 R >>", 0, 0, 0, 0, ""},
        // The mask is made under the CTM and clip in force at gs.
        {"<< /S /Luminosity /G 19 0 R >>", 0, 255, 0, 0, "2 0 0 2 0 0 cm"},
        {"<< /S /Luminosity /G 5 0 R >>", 0, 0, 0, 0, "2 0 8 4 re W n"},
        {"15 0 R", 0, 255, 0, 0, ""},
        // Failures stop the content; no mask is made.
        {"<< /S /Luminosity /G 6 0 R /BC [1 0 0] >>", PDF_ERR_INVALID, -1, -1, -1, ""},
        {"<< /S /Luminosity >>", PDF_ERR_NOT_FOUND, -1, -1, -1, ""},
        {"<< /S /Luminosity /G 5 >>", PDF_ERR_WRONG_TYPE, -1, -1, -1, ""},
        {"<< /G 5 0 R >>", PDF_ERR_NOT_FOUND, -1, -1, -1, ""},
        {"<< /S /Foo /G 5 0 R >>", PDF_ERR_INVALID, -1, -1, -1, ""},
        {"<< /S 3 /G 5 0 R >>", PDF_ERR_WRONG_TYPE, -1, -1, -1, ""},
        {"<< /S /Alpha /G 10 0 R >>", PDF_ERR_WRONG_TYPE, -1, -1, -1, ""},
        {"<< /S /Alpha /G 11 0 R >>", PDF_ERR_NOT_FOUND, -1, -1, -1, ""},
        {"<< /S /Alpha /G 12 0 R >>", PDF_ERR_INVALID, -1, -1, -1, ""},
        {"<< /S /Alpha /G 17 0 R >>", PDF_ERR_INVALID, -1, -1, -1, ""},
        {"<< /S /Alpha /G 99 0 R >>", PDF_ERR_NOT_FOUND, -1, -1, -1, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.value);
        SMaskRun m = RunMask(c.value, c.before);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.incomplete, 0);
        EXPECT_EQ(m.At(1, 1), c.painted);
        EXPECT_EQ(m.At(5, 1), c.unpainted);
        EXPECT_EQ(m.At(7, 1), c.outside);
    }
    // A failing group content ends the mask's gs with its status, after the mask is written.
    SMaskRun m = RunMask("<< /S /Luminosity /G 18 0 R >>");
    EXPECT_EQ(m.status, PDF_ERR_NOT_FOUND);
    // A mask whose group uses the mask again: the inner read of the group is refused, which
    // ends the group's content before its fill.
    m = RunMask("<< /S /Luminosity /G 21 0 R >>");
    EXPECT_EQ(m.status, PDF_ERR_INVALID);
    EXPECT_EQ(m.At(1, 1), 0);
}

TEST(SoftMaskTest, ChainsOfMasksAreBounded)
{
    // Group 5 + i uses a mask of group 6 + i, thirty deep: the private buffers run out, and
    // the masks beyond are left out with the page marked incomplete.
    std::vector<std::string> objects;
    for (int i = 0; i < 30; ++i)
        objects.push_back(StreamObject("/M gs 1 g 0 0 4 4 re f",
                                       "/Subtype /Form /BBox [0 0 6 4] /Resources << /ExtGState << /M << /SMask << /S "
                                       "/Alpha /G " +
                                           std::to_string(6 + i) + " 0 R >> >> >> >>"));
    objects.push_back(StreamObject(kWhiteLeft, "/Subtype /Form /BBox [0 0 6 4]"));
    CTestResourceDocument d("<< /ExtGState << /M << /SMask << /S /Alpha /G 5 0 R >> >> >> >>", objects);
    ASSERT_EQ(d.Status(), PDF_OK);
    SContentRun r = RunResourceContent(d, "/M gs 1 0 0 rg 0 0 8 4 re f", 8, 4);
    EXPECT_EQ(r.status, PDF_OK);
    EXPECT_EQ(r.incomplete, 1);
}

TEST(SoftMaskTest, MasksLiveInTheStateAndMaskWhatIsPainted)
{
    // Fills of red over the whole device after the mask (left half white, so visible) and
    // states around it; the value at (1, 1) and (5, 1).
    struct SCase {
        const char* content;
        uint32_t left, right;
    };
    const uint32_t kRed = 0xFFFF0000u;
    const std::string mask = "<< /S /Luminosity /G 5 0 R >>";
    const std::vector<SCase> cases = {
        {"/M gs 1 0 0 rg 0 0 8 4 re f", kRed, 0},
        {"q /M gs Q 1 0 0 rg 0 0 8 4 re f", kRed, kRed},
        {"/M gs q Q 1 0 0 rg 0 0 8 4 re f", kRed, 0},
        {"/M gs q 1 0 0 rg 0 0 8 4 re f Q", kRed, 0},
        // A saved state's mask comes back after a nested one.
        {"/M gs q /R gs Q 1 0 0 rg 0 0 8 4 re f", kRed, 0},
        {"/M gs q /R gs 1 0 0 rg 0 0 8 4 re f Q", 0, kRed},
        {"/M gs /N gs 1 0 0 rg 0 0 8 4 re f", kRed, kRed},
        {"q /M gs /N gs Q 1 0 0 rg 0 0 8 4 re f", kRed, kRed},
        // Strokes and shadings.
        {"/M gs 1 0 0 RG 8 w 0 2 m 8 2 l S", kRed, 0},
        {"/M gs /Sh sh", kRed, 0},
    };
    CTestResourceDocument d("<< /ExtGState << /M << /SMask " + mask +
                                " >> /N << /SMask /None >> /R << /SMask << /S /Alpha /G 22 0 R >> >> >>"
                                " /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 8 0]"
                                " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> >> >> >>",
                            [] {
                                std::vector<std::string> o = Objects();
                                // 22: the right half.
                                o.push_back(Group("1 g 4 0 2 4 re f", ""));
                                return o;
                            }());
    ASSERT_EQ(d.Status(), PDF_OK);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.content);
        SContentRun r = RunResourceContent(d, c.content, 8, 4);
        EXPECT_EQ(r.status, PDF_OK);
        EXPECT_EQ(r.At(1, 1), c.left);
        EXPECT_EQ(r.At(5, 1), c.right);
    }
    // Images: one red sample over the whole device.
    STestImage red("DeviceRGB", 1, 1, 8, {255, 0, 0});
    ASSERT_EQ(red.status, PDF_OK);
    SContentRun r = RunResourceContent(d, "/M gs 8 0 0 4 0 0 cm", 8, 4, CPdfMatrix{1, 0, 0, 1, 0, 0},
                                       [&red](CPdfOperatorExecutor& e) {
                                           EXPECT_EQ(e.GetDevice()->DrawImage(&red), PDF_OK);
                                       });
    EXPECT_EQ(r.At(1, 1), kRed);
    EXPECT_EQ(r.At(5, 1), 0u);
}

// Soft masks in pages against mutool (and Ghostscript), at 150 dpi.
TEST(SoftMaskPeerTest, MaskedPagesLookLikeThePeers)
{
    SKIP_WITHOUT_TOOLS("mutool", "gs");
    struct SCase {
        const char* name;
        const char* content;
        const char* mask;
        // mutool ignores a mask's transfer function; Ghostscript blends the partly transparent
        // shapes of a mask group over a backdrop colour or a nested group a few steps apart
        // from both (none more than 10).
        bool mutool, gs;
    };
    // Object 5 a group of a horizontal grey ramp (black to white) over the page, 6 a group of
    // shapes at partial alpha, 7 a group drawing group 6.
    const std::string ramp =
        StreamObject("/Sh sh", "/Type /XObject /Subtype /Form /BBox [0 0 144 108] /Group << /S /Transparency /CS "
                               "/DeviceRGB >> /Resources << /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray "
                               "/Coords [10 0 134 0] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] "
                               "/C0 [0] /C1 [1] /N 1 >> >> >> >>");
    const std::string shapes = StreamObject(
        "/A gs 0 0 1 rg 20 20 60 60 re f /B gs 1 0 0 rg 50 40 70 50 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 144 108] /Group << /S /Transparency /CS /DeviceRGB >> /Resources << "
        "/ExtGState << /A << /ca 0.6 >> /B << /ca 0.3 >> >> >>");
    const std::string nested = StreamObject("0.5 g 0 0 144 54 re f /S Do",
                                            "/Type /XObject /Subtype /Form /BBox [0 0 144 108] /Group << /S "
                                            "/Transparency /CS /DeviceRGB >> /Resources << /XObject << /S 6 0 R >> >>");
    const char* const kPaint = "0.9 0.8 0.2 rg 0 0 144 108 re f /M gs 0.1 0.3 0.8 rg 5 5 134 98 re f";
    const char* const kRampMask = "<< /S /Luminosity /G 5 0 R >>";
    // Object 8 a 75 x 50 RGB image of six colour columns, masked by 9, a 75 x 50 grey image of
    // four bands 255, 128, 64 and 0 from the top; magnified 4 times, so samples end on pixels.
    const char* const kImage = "0.9 0.8 0.2 rg 0 0 144 108 re f /M gs q 144 0 0 96 0 12 cm /Im Do Q";
    std::vector<uint8_t> rgb, steps;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 75; ++c) {
            rgb.insert(rgb.end(), {uint8_t(40 * (c * 6 / 75)), uint8_t(255 - 60 * (r * 4 / 50)), 90});
            steps.push_back(uint8_t(r < 13 ? 255 : (r < 25 ? 128 : (r < 38 ? 64 : 0))));
        }
    const std::string image = StreamObject(AsciiHexData(rgb), "/Type /XObject /Subtype /Image /Width 75 /Height 50 "
                                                              "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 9 0 R "
                                                              "/Filter /ASCIIHexDecode");
    const std::string smask = StreamObject(AsciiHexData(steps), "/Type /XObject /Subtype /Image /Width 75 /Height 50 "
                                                                "/BitsPerComponent 8 /ColorSpace /DeviceGray "
                                                                "/Filter /ASCIIHexDecode");
    const std::vector<SCase> cases = {
        {"luminosity ramp", kPaint, kRampMask, true, true},
        {"luminosity with backdrop", kPaint, "<< /S /Luminosity /G 6 0 R /BC [0.2 0.7 0.4] >>", true, false},
        {"alpha of shapes", kPaint, "<< /S /Alpha /G 6 0 R >>", true, true},
        {"mask of a group in a group", kPaint, "<< /S /Luminosity /G 7 0 R >>", true, false},
        {"transfer", kPaint, "<< /S /Luminosity /G 5 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> >>",
         false, true},
        {"text", "BT /F1 60 Tf 8 30 Td 0.6 0 0 rg /M gs (Mask) Tj ET", kRampMask, true, true},
        {"stroke and mask removed", "0 0 0 RG q /M gs 10 w 10 20 m 134 90 l S Q 0 0 1 RG 4 w 10 90 m 134 20 l S",
         kRampMask, true, true},
        {"group", "0.9 0.8 0.2 rg 0 0 144 108 re f /M gs /S Do", kRampMask, true, true},
        // An image's own /SMask stands in for the state's mask while it is drawn (as all three
        // peers draw it): its opaque top row shows fully where the ramp is nearly black.
        {"image with its own mask", kImage, kRampMask, true, true},
        {"image with its own mask under shapes", kImage, "<< /S /Alpha /G 6 0 R >>", true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> "
                                      "/XObject << /S 6 0 R /Im 8 0 R >> /ExtGState << /M << /SMask " +
                                      std::string(c.mask) + " >> >>";
        const std::string pdf = WriteTempFile(
            "softmask.pdf", OnePagePdf("/MediaBox [0 0 144 108] /Contents 4 0 R /Resources << " + resources + " >>",
                                       {StreamObject(c.content), ramp, shapes, nested, image, smask}));
        ExpectRenderLikePeers(pdf, c.mutool ? 5 : -1, c.gs ? 5 : -1);
        unlink(pdf.c_str());
    }
}

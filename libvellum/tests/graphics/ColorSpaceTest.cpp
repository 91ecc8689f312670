/*
 * Checks how colour spaces are built from PDF syntax, how components turn into ARGB, and how the
 * cache and clones share or separate state. Most tests put a space under a name in the /ColorSpace
 * resources of a small in-memory document, build it through the factory, set components and
 * compare the packed colour. The document has to outlive the spaces built from it, so it is
 * declared first in each scope. Tests that compare with an external tool or generator skip
 * themselves when the profile or program is absent.
 */
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfColorSpaceCache.h"
#include "graphics/PdfDeviceColorSpaces.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceDocument.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <math.h>
#include <stdio.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both the test device and the transicc command read this one path; a comparison of the two only
// means something while they use the same profile.
const char* kGhostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Tries a real open for reading, so a file that exists but cannot be read also counts as absent
// and the test that needs it is skipped.
bool FileExists(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

// The device's CMYK profile is Ghostscript's default one.
class CProfileResourceManager : public CTestResourceManager {
public:
    // lcms returns null when it cannot open the profile, and that becomes PDF_ERR_NOT_FOUND. On
    // success the open handle goes out through ppProfile and is not closed here.
    int LoadSystemCMYKProfile(void** ppProfile) override
    {
        *ppProfile = cmsOpenProfileFromFile(kGhostscriptCMYK, "r");
        return *ppProfile ? PDF_OK : PDF_ERR_NOT_FOUND;
    }
};

// Compares colours as text so that a failure prints AARRGGBB rather than a decimal number. The
// zero padding keeps a transparent colour at eight digits, which with the terminator fit well
// inside the buffer.
std::string Hex(uint32_t argb)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", argb);
    return text;
}

// The space of resource /CS, built by name as content operators do.
int CreateResourceSpace(const CTestResourceDocument& d, std::unique_ptr<CPdfColorSpace>* pSpace)
{
    // Starts as null because the pointer is handed to the caller whatever the status turns out to
    // be.
    CPdfColorSpace* p = nullptr;
    int status = CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "CS", &p);
    // Ownership moves before anyone looks at the status, so a failed creation shows up as an empty
    // pointer in the caller and an earlier space held there is deleted.
    pSpace->reset(p);
    return status;
}

// One row of the table: a space, the components to give it and the expected outcome. With no
// values the row checks creation alone and, if that succeeds, the initial colour.
struct SColorCase {
    const char* space;          // the value of /CS in PDF syntax
    // Held as double for both setters and cast at the call, to int for bytes and to float for
    // reals. The position in the list is the component index.
    std::vector<double> values; // components; NAN stands for a NaN real
    bool bBytes;                // SetComponentByte instead of SetComponent
    // A row with values does not tell the two sources apart: the same status passes whether the
    // factory or a setter returned it. Leave the values empty to pin a refusal on the factory.
    int nStatus;                // of creation, or of the first failing component
    uint32_t nARGB;             // when everything succeeded
};

// Each row gets a document of its own, so rows do not affect one another. Object 16 runs from 1
// down to 0: a tint of 0.25 gives grey 0.75, and 0.75 * 255 = 191.25 is BF; byte 64 is 64 / 255 =
// 0.251, which leaves 0.749 and BF again. In the palette of red and green, index 0.6 rounds to
// entry 1, 7 stops at the last entry and -3 at the first.
const SColorCase kColorCases[] = {
    // The grid conversion's worked values.
    {"/DeviceCMYK", {0, 0, 0, 255}, true, 0, 0xFF282526},
    {"/DeviceCMYK", {16, 0, 0, 0}, true, 0, 0xFFEFFFFF},
    {"/DeviceCMYK", {0, 0, 0, 0}, true, 0, 0xFFFFFFFF},
    {"/DeviceCMYK", {255, 255, 255, 255}, true, 0, 0xFF000000},
    {"/DeviceCMYK", {255, 0, 0, 0}, true, 0, 0xFF01B3EE},
    {"/DeviceCMYK", {64, 0, 0, 0}, true, 0, 0xFFC5E5F9},
    {"/DeviceCMYK", {96, 160, 224, 32}, true, 0, 0xFF8B653F},
    {"/DeviceCMYK", {0, 0, 0, 1}, false, 0, 0xFF282526},
    // Device components are clamped, never wrapped.
    {"/DeviceGray", {0.5}, false, 0, 0xFF808080},
    {"/DeviceGray", {1.5}, false, 0, 0xFFFFFFFF},
    {"/DeviceGray", {-0.25}, false, 0, 0xFF000000},
    {"/DeviceGray", {NAN}, false, 0, 0xFF000000},
    {"/DeviceGray", {300}, true, 0, 0xFFFFFFFF},
    {"/DeviceGray", {-5}, true, 0, 0xFF000000},
    {"/DeviceRGB", {1.5, 0, 0}, false, 0, 0xFFFF0000},
    {"/DeviceRGB", {1, 1, 1}, false, 0, 0xFFFFFFFF},
    {"/DeviceRGB", {0.2, 0.4, 0.6}, false, 0, 0xFF336699},
    {"/DeviceRGB", {511, 256, -1}, true, 0, 0xFFFFFF00},
    {"/DeviceCMYK", {0, 0, 0, 1e30}, false, 0, 0xFF282526},
    {"/DeviceCMYK", {0, 0, 0, 1000}, true, 0, 0xFF282526},
    // An array of one name is that name.
    {"[/DeviceRGB]", {0, 1, 0}, false, 0, 0xFF00FF00},
    {"[/DeviceGray]", {0.2}, false, 0, 0xFF333333},
    // Component indices beyond the space.
    {"/DeviceGray", {0.5, 0.5}, false, PDF_ERR_WRONG_TYPE, 0},
    {"/DeviceRGB", {0, 0, 0, 0}, false, PDF_ERR_WRONG_TYPE, 0},
    {"/DeviceCMYK", {0, 0, 0, 0, 0}, true, PDF_ERR_WRONG_TYPE, 0},
    // Refusals of the factory.
    {"[/Foo 1]", {}, false, PDF_ERR_UNSUPPORTED, 0},
    {"[1 /DeviceRGB]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"<< /DeviceRGB 1 >>", {}, false, PDF_ERR_INVALID, 0},
    {"(DeviceRGB)", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"12", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"/Missing", {}, false, PDF_ERR_NOT_FOUND, 0},
    // Pattern spaces give no colour until a pattern is selected; only an underlying space
    // takes components.
    {"/Pattern", {}, false, 0, 0},
    {"[/Pattern]", {0.5}, false, PDF_ERR_INVALID, 0},
    {"[/Pattern /DeviceRGB]", {1, 0, 0}, false, 0, 0},
    {"[/Pattern /DeviceRGB]", {1, 0, 0, 0}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Pattern /DeviceRGB /DeviceRGB]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Pattern /Foo]", {}, false, PDF_ERR_NOT_FOUND, 0},
    // Spaces that name themselves end with a status.
    {"/CS", {}, false, PDF_ERR_INVALID, 0},
    {"/Loop1", {}, false, PDF_ERR_INVALID, 0},
    {"5 0 R", {}, false, PDF_ERR_INVALID, 0},
    {"6 0 R", {0.5}, false, 0, 0xFF808080},
    // CalGray: each matrix row sums to 1, so grey stays neutral; green's row falls just short.
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {0.5}, false, 0, 0xFF7F7F7F},
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {1}, false, 0, 0xFFFFFEFF},
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {}, false, 0, 0xFF000000},
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {255}, true, 0, 0xFFFFFEFF},
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {2}, false, 0, 0xFFFFFEFF},
    {"[/CalGray << /WhitePoint [1 1 1] >>]", {0.5, 0.5}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/CalGray << /Gamma 2 >>]", {}, false, PDF_ERR_NOT_FOUND, 0},
    {"[/CalGray << /WhitePoint 6 0 R >>]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/CalGray << /WhitePoint [1 1] >>]", {}, false, PDF_ERR_NOT_FOUND, 0},
    {"[/CalGray << /WhitePoint [1 1 1] /BlackPoint [1 0 0] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/CalGray << /WhitePoint [1 1 1] >> 1]", {}, false, PDF_ERR_INVALID, 0},
    // CalRGB: the transfer curve gives 254 for a channel of 1.
    {"[/CalRGB << >>]", {1, 1, 1}, false, 0, 0xFFFEFEFE},
    {"[/CalRGB << >>]", {0, 0, 0}, false, 0, 0xFF000000},
    {"[/CalRGB << /WhitePoint [1 1 1] /Gamma [1 1 1] /Matrix [1 0 0 0 1 0 0 0 1] >>]", {1, 1, 1}, false, 0,
     0xFFFEFEFE},
    {"[/CalRGB << /Gamma [1 1] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/CalRGB << /Matrix [1 0 0 0 1 0 0 0] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/CalRGB << /WhitePoint [0.5 1 1] /BlackPoint [0.5 0 0] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/CalRGB << >>]", {0, 0, 0, 0}, false, PDF_ERR_WRONG_TYPE, 0},
    // 0 to a negative gamma is infinite: channels that are not numbers become 0.
    {"[/CalRGB << /Gamma [-1 -1 -1] >>]", {0, 0, 0}, false, 0, 0xFF000000},
    {"[/CalGray << /WhitePoint [1 1 1] /Gamma -1 >>]", {0}, false, 0, 0xFF000000},
    // Lab.
    {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {100, 0, 0}, false, 0, 0xFFFEFEFE},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {200, 0, 0}, true, 0, 0xFFFEFEFE},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0, 0, 0}, false, 0, 0xFF000000},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0, 0, 0, 0}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [10 -10 -100 100] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/Lab << /WhitePoint [0.9505 1] >>]", {}, false, PDF_ERR_INVALID, 0},
    {"[/Lab << >>]", {}, false, PDF_ERR_NOT_FOUND, 0},
    // ICCBased: the space of /N, or a matching /Alternate.
    {"[/ICCBased 7 0 R]", {0, 1, 0}, false, 0, 0xFF00FF00},
    {"[/ICCBased 10 0 R]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/ICCBased 11 0 R]", {}, false, PDF_ERR_INVALID, 0},
    {"[/ICCBased 12 0 R]", {0.5}, false, 0, 0xFF808080},
    {"[/ICCBased 12 0 R]", {0.5, 0.5}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/ICCBased 13 0 R]", {0, 0, 0, 1}, false, 0, 0xFF282526},
    {"[/ICCBased 14 0 R]", {0.2, 0.4, 0.6}, false, 0, 0xFF336699},
    {"[/ICCBased << /N 3 >>]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/ICCBased 7 0 R 1]", {}, false, PDF_ERR_INVALID, 0},
    {"[/ICCBased 17 0 R]", {}, false, PDF_ERR_INVALID, 0},
    // Indexed.
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {0}, true, 0, 0xFFFF0000},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {1}, true, 0, 0xFF00FF00},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {7}, true, 0, 0xFF00FF00},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {-3}, true, 0, 0xFFFF0000},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {0.6}, false, 0, 0xFF00FF00},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {NAN}, false, 0, 0xFFFF0000},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {1e30}, false, 0, 0xFF00FF00},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {0, 0}, true, PDF_ERR_WRONG_TYPE, 0},
    {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {}, false, 0, 0xFFFF0000},
    {"[/Indexed /DeviceRGB 0 <102030>]", {5}, true, 0, 0xFF102030},
    {"[/Indexed /DeviceRGB 1 <FF000000FF0000>]", {1}, true, 0, 0xFF00FF00},
    {"[/Indexed /DeviceRGB 1 <FF000000FF>]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Indexed /DeviceRGB 256 <00>]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Indexed /DeviceRGB -1 <00>]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Indexed /DeviceGray 2 8 0 R]", {1}, true, 0, 0xFF808080},
    {"[/Indexed /DeviceGray 2 8 0 R]", {2}, true, 0, 0xFFFFFFFF},
    {"[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 0 <640000>]", {0}, true, 0, 0xFFFEFEFE},
    {"[/Indexed /Named 1 <0080>]", {1}, true, 0, 0xFF808080},
    {"[/Indexed /DeviceRGB 1 99 0 R]", {}, false, PDF_ERR_NOT_FOUND, 0},
    {"[/Indexed /DeviceRGB 1 9 0 R]", {}, false, PDF_ERR_WRONG_TYPE, 0},
    {"15 0 R", {}, false, PDF_ERR_INVALID, 0},
    // Separation: initial tint 1.0, outputs the function lacks are 0.
    {"[/Separation /Spot /DeviceGray 16 0 R]", {}, false, 0, 0xFF000000},
    {"[/Separation /Spot /DeviceGray 16 0 R]", {0.25}, false, 0, 0xFFBFBFBF},
    {"[/Separation /Spot /DeviceGray 16 0 R]", {64}, true, 0, 0xFFBFBFBF},
    {"[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>]", {0.25}, false, 0,
     0xFFBFBFBF},
    {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]", {1}, false, 0, 0xFF01B3EE},
    {"[/Separation /None /DeviceCMYK 16 0 R]", {}, false, 0, 0x00000000},
    {"[/Separation /None /DeviceCMYK 16 0 R]", {0.5}, false, 0, 0x00000000},
    {"[/Separation /Spot /DeviceGray 16 0 R]", {0.5, 0.5}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/Separation /Spot /DeviceGray]", {}, false, PDF_ERR_INVALID, 0},
    {"[/Separation /Spot /DeviceGray 5]", {}, false, PDF_ERR_INVALID, 0},
    {"[/Separation /Spot /Foo 16 0 R]", {}, false, PDF_ERR_NOT_FOUND, 0},
    {"[/Separation /Spot [/Separation /S2 /CS 16 0 R] 16 0 R]", {}, false, PDF_ERR_INVALID, 0},
    // DeviceN.
    {"[/DeviceN [/C /M /Y] /DeviceRGB 9 0 R]", {0.2, 0.4, 0.6}, false, 0, 0xFF336699},
    {"[/DeviceN [/C /M /Y] /DeviceRGB 9 0 R]", {}, false, 0, 0xFFFFFFFF},
    {"[/DeviceN [/C /M /Y] /DeviceRGB 9 0 R << >>]", {0, 0, 0}, false, 0, 0xFF000000},
    {"[/DeviceN /Spot /DeviceGray 16 0 R]", {0.25}, false, 0, 0xFFBFBFBF},
    {"[/DeviceN [/C /M /Y] /DeviceRGB 9 0 R]", {0, 0, 0, 0}, false, PDF_ERR_WRONG_TYPE, 0},
    {"[/DeviceN [/A /B] /DeviceGray]", {}, false, PDF_ERR_INVALID, 0},
    {"[/DeviceN [] /DeviceGray 16 0 R]", {}, false, PDF_ERR_INVALID, 0},
    {"[/DeviceN 3 /DeviceGray 16 0 R]", {}, false, PDF_ERR_INVALID, 0},
    {"[/DeviceN [/A /B] /DeviceGray 16 0 R]", {}, false, PDF_ERR_INVALID, 0},
};

// Objects 5 on of the table's document.
const std::vector<std::string> kTableObjects = {
    "5 0 R",                                                                           // 5
    "/Named",                                                                          // 6
    "<< /N 3 /Length 3 >>\nstream\nabc\nendstream",                                     // 7
    "<< /Length 3 >>\nstream\n\x10\x80\xFF\nendstream",                                 // 8
    "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Length 2 >>\nstream\n{}\nendstream",  // 9
    "<< /N 2 /Length 0 >>\nstream\n\nendstream",                                         // 10
    "42",                                                                              // 11
    "<< /N 1 /Alternate /DeviceRGB /Length 0 >>\nstream\n\nendstream",                   // 12
    "<< /N 4 /Alternate /DeviceCMYK /Length 0 >>\nstream\n\nendstream",                  // 13
    // The profile data are never decoded, so a broken filter does not matter.
    "<< /N 3 /Filter /FlateDecode /Length 4 >>\nstream\njunk\nendstream",               // 14
    "[/Indexed 15 0 R 0 <00>]",                                                        // 15
    "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>",                        // 16
    "<< /N 3 /Alternate 17 0 R /Length 0 >>\nstream\n\nendstream",                        // 17
};

// Runs every row through the same steps: build the document, create the space, feed the components
// in order, then compare status and colour.
TEST(ColorSpaceTest, TableOfSpacesAndComponents)
{
    for (const SColorCase& c : kColorCases) {
        SCOPED_TRACE(c.space);
        // The row's text is pasted in as the value of /CS, next to names the rows can refer to.
        // /Loop1 and /Loop2 lead to each other, and /CS can name itself. For the row "6 0 R",
        // object 6 is the name /Named, which is /DeviceGray here, so 0.5 comes out as 808080.
        CTestResourceDocument d(std::string("<< /ColorSpace << /CS ") + c.space +
                                    " /Loop1 /Loop2 /Loop2 [/Loop1] /Named /DeviceGray >> >>",
                                kTableObjects);
        // A row whose document does not parse ends the whole test, while the EXPECT checks below
        // let the remaining rows run.
        ASSERT_EQ(0, d.Status());
        std::unique_ptr<CPdfColorSpace> space;
        int status = CreateResourceSpace(d, &space);
        // Stops at the first failure so that its status survives. For /DeviceGray with {0.5, 0.5},
        // index 0 succeeds, index 1 returns PDF_ERR_WRONG_TYPE, and that is what gets compared. If
        // creation failed, the loop never touches the null space.
        for (size_t i = 0; status == PDF_OK && i < c.values.size(); ++i)
            status = c.bBytes ? space->SetComponentByte(static_cast<int>(i), static_cast<int>(c.values[i]))
                              : space->SetComponent(static_cast<int>(i), static_cast<float>(c.values[i]));
        EXPECT_EQ(c.nStatus, status);
        // Both statuses are tested because a row that was expected to succeed but did not may have
        // no space to ask for a colour.
        if (c.nStatus == PDF_OK && status == PDF_OK) {
            EXPECT_EQ(Hex(c.nARGB), Hex(space->GetARGB()));
        }
        // Without values the failure can only come from the factory, which must then hand out
        // nothing. When a component fails instead, the space exists and stays valid, so rows with
        // values are left out.
        if (status != PDF_OK && c.values.empty()) {
            EXPECT_EQ(nullptr, space.get());
        }
    }
}

// Takes the three device spaces through their common contract: initial black, reset, default
// sample range, and refusal of patterns.
TEST(ColorSpaceTest, DeviceSpacesStartAndResetToBlack)
{
    const char* names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    const int counts[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        CPdfColorSpace* p = nullptr;
        // Device names resolve without a document or resources, so all three pointers can be null.
        ASSERT_EQ(0, CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, names[i], &p));
        std::unique_ptr<CPdfColorSpace> space(p);
        EXPECT_EQ(counts[i], space->GetComponentCount());
        // CMYK starts as full black ink, which the grid shows as 40, 37, 38.
        uint32_t initial = i == 2 ? 0xFF282526 : 0xFF000000;
        EXPECT_EQ(Hex(initial), Hex(space->GetARGB()));
        // Moves the colour away from the initial one so that the reset has something to undo. CMYK
        // starts with its black component at full, so it needs 0 to become white; the other two
        // start at 0 and go to 0.7.
        for (int k = 0; k < counts[i]; ++k)
            space->SetComponent(k, i == 2 ? 0.0f : 0.7f);
        EXPECT_NE(Hex(initial), Hex(space->GetARGB()));
        space->SetInitialColor();
        EXPECT_EQ(Hex(initial), Hex(space->GetARGB()));
        // A device space reports no range of its own, yet GetComponentRange still succeeds and
        // gives the plain sample range, 0 to 255 for 8 bits.
        EXPECT_EQ(0, space->HasComponentRange(0));
        // Starting at -1 makes an output that was never written show up in the checks.
        int nMin = -1, nMax = -1;
        EXPECT_EQ(0, space->GetComponentRange(0, 8, &nMin, &nMax));
        EXPECT_EQ(0, nMin);
        EXPECT_EQ(255, nMax);
        // The component count is the first index past the end.
        EXPECT_EQ(PDF_ERR_WRONG_TYPE, space->GetComponentRange(counts[i], 8, &nMin, &nMax));
        EXPECT_EQ(PDF_ERR_INVALID, space->SetPattern("P0"));
        EXPECT_EQ(0, space->IsPattern());
        // A device space has one flat colour, so GetColor has to agree with GetARGB whatever
        // arguments it gets.
        EXPECT_EQ(space->GetARGB(), space->GetColor(17, 4));
    }
}

// Checks both halves of cloning: the current components are copied, and a later change to the
// clone does not reach the source.
TEST(ColorSpaceTest, ClonesCarryTheColourAndAreIndependent)
{
    const char* names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CPdfColorSpace* p = nullptr;
        ASSERT_EQ(0, CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, name, &p));
        std::unique_ptr<CPdfColorSpace> space(p);
        // Only component 0 is set, the rest keep their initial values. For DeviceCMYK that is cyan
        // over full black ink, so the check further down also needs 90 and 200 to differ there.
        space->SetComponentByte(0, 90);
        uint32_t before = space->GetARGB();
        std::unique_ptr<CPdfColorSpace> clone(space->Clone());
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(before, clone->GetARGB());
        clone->SetComponentByte(0, 200);
        EXPECT_NE(before, clone->GetARGB());
        // The source is read again after the clone was changed; state shared between the two would
        // show here.
        EXPECT_EQ(before, space->GetARGB());
    }
}

// Separates the ways a name can fail: a non-device name without a document is PDF_ERR_INVALID,
// while with a document but no resources, or no matching entry, it is PDF_ERR_NOT_FOUND.
TEST(ColorSpaceTest, NamesWithoutDocumentOrResources)
{
    CPdfColorSpace* p = nullptr;
    EXPECT_EQ(PDF_ERR_INVALID, CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, "CS0", &p));
    EXPECT_EQ(nullptr, p);
    CTestResourceDocument d("<< /ColorSpace << /CS0 /DeviceRGB >> >>");
    ASSERT_EQ(0, d.Status());
    EXPECT_EQ(PDF_ERR_NOT_FOUND, CPdfColorSpace::CreateByName(d.Document(), nullptr, nullptr, "CS0", &p));
    ASSERT_EQ(0, CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "CS0", &p));
    // The space is owned from here on. The calls below reuse p only as an output argument and
    // nothing reads or deletes it afterwards.
    std::unique_ptr<CPdfColorSpace> space(p);
    EXPECT_EQ(3, space->GetComponentCount());
    // Names are compared whole.
    EXPECT_EQ(PDF_ERR_NOT_FOUND, CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "DeviceRG", &p));
    // A reference cannot be followed without a document.
    CPdfSimpleObject* pRef = CPdfSimpleObject::CreateReference(4, 0);
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, CPdfColorSpace::Create(nullptr, nullptr, nullptr, pRef, &p));
    // Gives up the test's own reference to the object; Create failed and the object is not used
    // again.
    pRef->Release();
    // A null object gets the same status as a value of an unusable type.
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, CPdfColorSpace::Create(nullptr, nullptr, nullptr, nullptr, &p));
}

// Pins the depth limit from both sides, then checks that the depth count is restored after a
// refusal.
TEST(ColorSpaceTest, NestingIsBoundedButEightLevelsWork)
{
    // /N0 -> /N1 -> ... -> /N6 -> /DeviceGray: the resource at depth 8 is still built.
    std::string chain = "<< /ColorSpace << ";
    // Writes /N0 /N1 up to /N6 /N7, so with /N7 standing for DeviceGray there are eight names to
    // follow from N0. /Deep points at /N0 and makes it nine, which is one too many.
    for (int i = 0; i < 7; ++i)
        chain += "/N" + std::to_string(i) + " /N" + std::to_string(i + 1) + " ";
    chain += "/N7 /DeviceGray /Deep /N0 >> >>";
    CTestResourceDocument d(chain);
    ASSERT_EQ(0, d.Status());
    CPdfColorSpace* p = nullptr;
    ASSERT_EQ(0, CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "N0", &p));
    delete p;
    // p still holds the address deleted just above, so the null check that follows proves that the
    // factory clears its output on failure. Code that deletes the result without looking at the
    // status depends on that.
    EXPECT_EQ(PDF_ERR_INVALID, CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "Deep", &p));
    EXPECT_EQ(nullptr, p);
    // The failed attempt left no depth behind.
    ASSERT_EQ(0, CPdfColorSpace::CreateByName(d.Document(), d.Resources(), nullptr, "N0", &p));
    delete p;
}

// A resource dictionary, the entry to look for and what the lookup should return. nType is -1 in
// failing rows, where it is not read.
struct SResourceCase {
    const char* resources;
    const char* name;
    int nStatus;
    int nType;  // of the value handed out
};

// Tests the document's lookup alone, without building a colour space, so the values need not be
// valid spaces.
TEST(ColorSpaceTest, ResourceLookUp)
{
    // The two levels treat references differently. A reference in place of the /ColorSpace
    // dictionary is followed, as in "6 0 R", whose /A is an array; a reference as the entry itself
    // is handed out unresolved, so "/A 5 0 R" has type PDF_TYPE_REFERENCE.
    const SResourceCase cases[] = {
        {"<< /ColorSpace << /A /DeviceRGB >> >>", "A", 0, PDF_TYPE_NAME},
        {"<< /ColorSpace << /A 5 0 R >> >>", "A", 0, PDF_TYPE_REFERENCE},
        {"<< /ColorSpace 6 0 R >>", "A", 0, PDF_TYPE_ARRAY},
        {"<< /ColorSpace 6 0 R >>", "B", PDF_ERR_NOT_FOUND, -1},
        {"<< /ColorSpace 5 0 R >>", "A", PDF_ERR_INVALID, -1},
        {"<< /ColorSpace [/A /DeviceRGB] >>", "A", PDF_ERR_INVALID, -1},
        {"<< /ColorSpace /A >>", "A", PDF_ERR_WRONG_TYPE, -1},
        {"<< /ColorSpace 9 0 R >>", "A", PDF_ERR_NOT_FOUND, -1},
        {"<< /Font << /A /DeviceRGB >> >>", "A", PDF_ERR_NOT_FOUND, -1},
        {"<< /ColorSpace << /B 1 >> >>", "A", PDF_ERR_NOT_FOUND, -1},
    };
    for (const SResourceCase& c : cases) {
        SCOPED_TRACE(std::string(c.resources) + " " + c.name);
        // The extra objects are numbered from 5: object 5 is an array, which cannot serve as the
        // dictionary, and object 6 is a dictionary with /A. There is no object 9, which gives the
        // row for a dangling reference.
        CTestResourceDocument d(c.resources, {"[/Indexed]", "<< /A [/DeviceGray] >>"});
        ASSERT_EQ(0, d.Status());
        CPdfObject* pValue = nullptr;
        EXPECT_EQ(c.nStatus, d.Document()->GetResource(d.Resources(), "ColorSpace", c.name, &pValue));
        if (c.nStatus == PDF_OK) {
            ASSERT_NE(nullptr, pValue);
            EXPECT_EQ(c.nType, pValue->GetType());
            // A successful lookup hands over a reference that the caller has to release; a failed
            // one leaves null and nothing to release.
            pValue->Release();
        } else {
            EXPECT_EQ(nullptr, pValue);
        }
    }
}

// The cache keeps one built space for a name and gives callers clones in the initial state, so one
// user's components never leak into the next user's space.
TEST(ColorSpaceTest, CacheBuildsANameOnceAndHandsOutInitialClones)
{
    CTestResourceDocument d("<< /ColorSpace << /CS0 /DeviceRGB /CS1 [/DeviceCMYK] >> >>");
    ASSERT_EQ(0, d.Status());
    CPdfColorSpaceCache cache;
    CPdfColorSpace* p = nullptr;
    ASSERT_EQ(0, cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, "CS0", &p));
    std::unique_ptr<CPdfColorSpace> first(p);
    // Find returns the cache's own space, not a clone; it must not be deleted here, and the
    // pointer is of no use after Clear.
    CPdfColorSpace* pCached = cache.Find("CS0");
    ASSERT_NE(nullptr, pCached);
    EXPECT_NE(pCached, first.get());
    // Turns the first clone red. If the change reached the cached space, or the second call
    // returned the same object, the second colour below would not be black.
    first->SetComponent(0, 1.0f);
    ASSERT_EQ(0, cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, "CS0", &p));
    std::unique_ptr<CPdfColorSpace> second(p);
    // The same pointer and a count of 1 show that the second request was served from the existing
    // entry.
    EXPECT_EQ(pCached, cache.Find("CS0"));
    EXPECT_EQ(1u, cache.Count());
    EXPECT_EQ(Hex(0xFFFF0000), Hex(first->GetARGB()));
    EXPECT_EQ(Hex(0xFF000000), Hex(second->GetARGB()));
    ASSERT_EQ(0, cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, "CS1", &p));
    delete p;
    // A name that cannot be built is not remembered: the count stays at the two names that worked
    // and Find gives null.
    EXPECT_EQ(PDF_ERR_NOT_FOUND, cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, "CS2", &p));
    EXPECT_EQ(2u, cache.Count());
    EXPECT_EQ(nullptr, cache.Find("CS2"));
    cache.Clear();
    EXPECT_EQ(0u, cache.Count());
    EXPECT_EQ(nullptr, cache.Find("CS0"));
    // Clones live on after the cache is cleared.
    EXPECT_EQ(Hex(0xFF000000), Hex(second->GetARGB()));
}

// Fills the cache with far more names than the other tests use and checks that each one still
// leads to its own space.
TEST(ColorSpaceTest, CacheKeepsManyNames)
{
    CPdfColorSpaceCache cache;
    for (int i = 0; i < 200; ++i) {
        CPdfColorSpace* p = nullptr;
        ASSERT_EQ(0, CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, "DeviceGray", &p));
        // The grey level serves as a tag for the entry. 200 entries stay within 0 to 255, so no
        // two are clamped to the same value.
        p->SetComponentByte(0, i);
        // The name is a temporary string that is gone after this statement, so the cache has to
        // keep its own copy for the second loop to find anything.
        ASSERT_EQ(0, cache.Insert(("G" + std::to_string(i)).c_str(), p));
    }
    for (int i = 0; i < 200; ++i) {
        CPdfColorSpace* p = cache.Find(("G" + std::to_string(i)).c_str());
        ASSERT_NE(nullptr, p);
        // All three channels of a grey are equal, so the lowest byte is enough to read the tag:
        // entry G37 must give 37.
        EXPECT_EQ(static_cast<uint32_t>(i), p->GetARGB() & 0xFF);
    }
}

// Without a profile from the resource manager, DeviceCMYK falls back to the built-in grid
// conversion instead of the calibrated class.
TEST(ColorSpaceTest, DeviceCMYKWithoutProfileIsTheGrid)
{
    // Declared before the document, which keeps a pointer to it, so that it is destroyed after the
    // document.
    CTestResourceManager manager;
    CTestResourceDocument d("<< >>", {}, &manager);
    ASSERT_EQ(0, d.Status());
    CPdfColorSpace* p = nullptr;
    ASSERT_EQ(0, CPdfColorSpace::CreateByName(d.Document(), nullptr, nullptr, "DeviceCMYK", &p));
    std::unique_ptr<CPdfColorSpace> space(p);
    EXPECT_EQ(nullptr, dynamic_cast<CPdfDeviceCMYK_Calibrated*>(space.get()));
    // Component 3 is black; the other three are still 0 from the initial colour.
    space->SetComponentByte(3, 255);
    EXPECT_EQ(Hex(0xFF282526), Hex(space->GetARGB()));
}

// transicc's conversion of the colours (bytes), unclipped: three channels per colour.
std::vector<double> TransiccColors(const std::vector<std::vector<int>>& samples)
{
    // transicc reads ink as percentages, so bytes are scaled by 100 / 255: 51 becomes 20 and 255
    // becomes 100. Each sample is one line of four numbers.
    std::ostringstream input;
    for (const auto& s : samples)
        input << s[0] * 100.0 / 255 << " " << s[1] * 100.0 / 255 << " " << s[2] * 100.0 / 255 << " "
              << s[3] * 100.0 / 255 << "\n";
    std::string path = WriteTempFile("cmyk.txt", input.str());
    // Intent 0 is perceptual and -n asks for terse output, which leaves bare numbers to parse.
    // Error output is dropped so that it cannot mix with them.
    std::string out = RunCommand(std::string("transicc -i ") + kGhostscriptCMYK + " -o '*sRGB' -t 0 -n < " + path +
                                 " 2>/dev/null");
    remove(path.c_str());
    std::istringstream numbers(out);
    std::vector<double> channels;
    double v;
    // Reading ends at the first thing that is not a number. A failed or cut-off run therefore
    // gives a short list, which the caller detects by its length.
    while (numbers >> v)
        channels.push_back(v);
    return channels;
}

// Compares the document's profile-based conversion with an independent run of transicc over a
// regular grid of ink values.
TEST(ColorSpaceTest, CalibratedCMYKMatchesTransicc)
{
    if (!FileExists(kGhostscriptCMYK))
        GTEST_SKIP() << "Ghostscript's CMYK profile is not installed";
    int nExit = -1;
    RunCommand("transicc -v0 -n </dev/null >/dev/null 2>&1", &nExit);
    // The shell reports 127 for a command it cannot find; -1 is the starting value and stands for
    // a command that gave no exit code.
    if (nExit == 127 || nExit == -1)
        GTEST_SKIP() << "transicc is not installed";
    CProfileResourceManager manager;
    CTestResourceDocument d("<< /ColorSpace << /CS /DeviceCMYK >> >>", {}, &manager);
    ASSERT_EQ(0, d.Status());
    std::unique_ptr<CPdfColorSpace> space;
    ASSERT_EQ(0, CreateResourceSpace(d, &space));
    // Makes sure the profile was really taken up. Otherwise the comparison below would measure the
    // fallback grid.
    ASSERT_NE(nullptr, dynamic_cast<CPdfDeviceCMYK_Calibrated*>(space.get()));
    std::vector<std::vector<int>> samples;
    // Six levels in steps of 51, that is 20 percent, give 6 * 6 * 6 * 6 = 1296 samples.
    // TransiccColors keeps their order, so sample i owns the expected values from 3 * i on.
    const int levels[] = {0, 51, 102, 153, 204, 255};
    for (int c : levels)
        for (int m : levels)
            for (int y : levels)
                for (int k : levels)
                    samples.push_back({c, m, y, k});
    std::vector<double> expected = TransiccColors(samples);
    // 1296 samples need 3888 numbers; with fewer, the indexing below would run past the end.
    ASSERT_EQ(samples.size() * 3, expected.size()) << "transicc gave no result";
    // transicc converts in floating point; the document's transform is the 8-bit one, whose
    // precalculated table differs from it by more than one step only close to the edge of
    // the sRGB gamut. Colours outside the gamut are clipped differently and are not compared.
    int nChannels = 0, nWithinOne = 0, nWorst = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // One channel outside 0 to 255 rules out the whole colour, since clipping may shift the
        // other channels too.
        bool bInGamut = true;
        for (int c = 0; c < 3; ++c)
            bInGamut = bInGamut && expected[3 * i + c] >= 0 && expected[3 * i + c] <= 255;
        if (!bInGamut)
            continue;
        for (int k = 0; k < 4; ++k)
            space->SetComponentByte(k, samples[i][k]);
        // Reads the colour from a fresh clone, so each sample also checks that a calibrated space
        // copies its components and can still convert.
        std::unique_ptr<CPdfColorSpace> clone(space->Clone());
        uint32_t argb = clone->GetARGB();
        ASSERT_EQ(0xFFu, argb >> 24);
        for (int c = 0; c < 3; ++c) {
            // The shift is 16, 8 and 0 for c = 0, 1 and 2, which picks red, green and blue out of
            // the packed colour. The expected value is rounded to the nearest step first.
            int nDiff = abs(static_cast<int>(argb >> (16 - 8 * c) & 0xFF) - static_cast<int>(lround(expected[3 * i + c])));
            ++nChannels;
            nWithinOne += nDiff <= 1;
            nWorst = nDiff > nWorst ? nDiff : nWorst;
        }
    }
    // Guards against an empty comparison: more than 800 of the 1296 colours have to be inside the
    // gamut, or the limits below would say little.
    EXPECT_GT(nChannels, 2400);
    // Integer arithmetic rounds the limit down: for 2403 channels it is 2403 * 98 / 100 = 2354.
    EXPECT_GE(nWithinOne, nChannels * 98 / 100) << nWithinOne << " of " << nChannels;
    EXPECT_LE(nWorst, 16);
}

// Runs the generator again and compares its output byte for byte with the source file that holds
// the grid, so neither can change without the other.
TEST(ColorSpaceTest, GridIsWhatTheGeneratorMakes)
{
#ifdef VELLUM_CMYKGRID
    if (!FileExists(kGhostscriptCMYK))
        GTEST_SKIP() << "Ghostscript's CMYK profile is not installed";
    std::string out = TempPath("grid.cpp");
    int nExit = -1;
    // The output path is the generator's only argument, and the exit code is checked before the
    // file is read.
    RunCommand(std::string(VELLUM_CMYKGRID) + " " + out, &nExit);
    ASSERT_EQ(0, nExit);
    std::string generated = ReadWholeFile(out);
    // Removed before the comparison, so a mismatch leaves no temporary file behind.
    remove(out.c_str());
    EXPECT_EQ(ReadWholeFile(VELLUM_CMYKGRID_DATA), generated);
#else
    // Reported as skipped rather than passed, so a build without the generator does not look as if
    // the grid had been checked.
    GTEST_SKIP() << "the grid generator is not built";
#endif
}

}  // namespace

namespace {

// The space of a colour-space array given in PDF syntax, with further objects from 5 on.
struct SSpace {
    // Creates the space only if the document opened; callers check nStatus before they use the
    // space.
    SSpace(const std::string& text, const std::vector<std::string>& objects = {})
        : d("<< /ColorSpace << /CS " + text + " >> >>", objects)
    {
        if (d.Status() == PDF_OK)
            nStatus = CreateResourceSpace(d, &space);
    }
    // Must stay ahead of space: members are destroyed in reverse order, so the space goes while
    // its document still exists.
    CTestResourceDocument d;
    std::unique_ptr<CPdfColorSpace> space;
    // Keeps this value if the document did not open, which sets that case apart from a status of
    // the factory.
    int nStatus = -999;
};

// Covers the ranges used to map image samples: Lab and Indexed have their own, the other spaces
// tried here have none.
TEST(ColorSpaceTest, ComponentRangesForImageSamples)
{
    SSpace lab("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-20.7 30.2 -5 5] >>]");
    ASSERT_EQ(0, lab.nStatus);
    int nMin = 0, nMax = 0;
    // Ranges are reported as integers cut towards zero: -20.7 becomes -20 and 30.2 becomes 30. The
    // first component, lightness, always runs from 0 to 100.
    const int expected[3][2] = {{0, 100}, {-20, 30}, {-5, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, lab.space->HasComponentRange(i));
        ASSERT_EQ(0, lab.space->GetComponentRange(i, 8, &nMin, &nMax));
        EXPECT_EQ(expected[i][0], nMin);
        EXPECT_EQ(expected[i][1], nMax);
    }
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, lab.space->GetComponentRange(3, 8, &nMin, &nMax));
    // A value beyond the range is stored as its end.
    lab.space->SetComponent(0, 50);
    lab.space->SetComponent(1, 150);
    uint32_t clamped = lab.space->GetARGB();
    // Clamping uses the exact end 30.2, not the 30 that GetComponentRange reports, so 150 and 30.2
    // have to give the same colour.
    lab.space->SetComponent(1, 30.2f);
    EXPECT_EQ(Hex(lab.space->GetARGB()), Hex(clamped));

    SSpace palette("[/Indexed /DeviceGray 3 <00405080>]");
    ASSERT_EQ(0, palette.nStatus);
    EXPECT_EQ(1, palette.space->HasComponentRange(0));
    // For a palette the range follows the sample size, not the number of entries: 4 bits give 0 to
    // 15 although the highest index is 3, and 1 bit gives 0 to 1.
    ASSERT_EQ(0, palette.space->GetComponentRange(0, 4, &nMin, &nMax));
    EXPECT_EQ(0, nMin);
    EXPECT_EQ(15, nMax);
    ASSERT_EQ(0, palette.space->GetComponentRange(0, 1, &nMin, &nMax));
    EXPECT_EQ(1, nMax);
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, palette.space->GetComponentRange(1, 4, &nMin, &nMax));

    for (const char* text : {"[/CalGray << /WhitePoint [1 1 1] >>]", "[/CalRGB << >>]",
                             "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"}) {
        SSpace other(text);
        ASSERT_EQ(0, other.nStatus) << text;
        EXPECT_EQ(0, other.space->HasComponentRange(0)) << text;
        // Unlike the device spaces, which answer with the plain sample range, these return an
        // error even for a valid index.
        EXPECT_EQ(PDF_ERR_INVALID, other.space->GetComponentRange(0, 8, &nMin, &nMax)) << text;
        EXPECT_EQ(PDF_ERR_INVALID, other.space->SetPattern("P")) << text;
    }
}

// The colour of a DeviceN space is recomputed only when all components of a new set are in; until
// then the previous colour stays.
TEST(ColorSpaceTest, DeviceNChangesOnceEveryComponentArrived)
{
    // The empty program returns its three inputs unchanged, so the RGB colour equals the
    // components. All of them start at 1, which gives white.
    SSpace three("[/DeviceN [/C /M /Y] /DeviceRGB 5 0 R]",
                 {"<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Length 2 >>\nstream\n{}\nendstream"});
    ASSERT_EQ(0, three.nStatus);
    EXPECT_EQ(3, three.space->GetComponentCount());
    EXPECT_EQ(Hex(0xFFFFFFFF), Hex(three.space->GetARGB()));
    three.space->SetComponent(0, 0);
    three.space->SetComponent(1, 0);
    EXPECT_EQ(Hex(0xFFFFFFFF), Hex(three.space->GetARGB()));
    // A component given twice still counts once.
    three.space->SetComponent(1, 0);
    EXPECT_EQ(Hex(0xFFFFFFFF), Hex(three.space->GetARGB()));
    // The last missing component completes the set and the colour turns black. Bytes and reals
    // count alike.
    three.space->SetComponentByte(2, 0);
    EXPECT_EQ(Hex(0xFF000000), Hex(three.space->GetARGB()));

    // 40 colorants: the function averages them into grey.
    std::string names, domain, program = "{";
    // Builds one name and one domain pair per colorant, and an "add" for each but the first: 39
    // additions reduce 40 values to their sum, which the program then divides by 40.
    for (int i = 0; i < 40; ++i) {
        names += "/C" + std::to_string(i) + " ";
        domain += "0 1 ";
        if (i)
            program += "add ";
    }
    program += "40 div}";
    SSpace forty("[/DeviceN [" + names + "] /DeviceGray 5 0 R]",
                 {"<< /FunctionType 4 /Domain [" + domain + "] /Range [0 1] /Length " + std::to_string(program.size()) +
                  " >>\nstream\n" + program + "\nendstream"});
    ASSERT_EQ(0, forty.nStatus);
    EXPECT_EQ(Hex(0xFFFFFFFF), Hex(forty.space->GetARGB()));
    // 39 of 40 components are not enough, so the colour stays white. With the last one the sum is
    // 40 * 0.5 = 20, the mean is 0.5, and the grey is 80.
    for (int i = 0; i < 39; ++i)
        ASSERT_EQ(0, forty.space->SetComponent(i, 0.5f));
    EXPECT_EQ(Hex(0xFFFFFFFF), Hex(forty.space->GetARGB()));
    ASSERT_EQ(0, forty.space->SetComponent(39, 0.5f));
    EXPECT_EQ(Hex(0xFF808080), Hex(forty.space->GetARGB()));
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, forty.space->SetComponent(40, 0.5f));
}

// Checks that a clone keeps whatever it needs alive, such as its palette, tint function or base
// space, after the cached original and then the first clone are gone.
TEST(ColorSpaceTest, ClonesOutliveAClearedCache)
{
    const char* spaces[] = {
        "[/Indexed /DeviceRGB 1 <FF000000FF00>]",
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [0 0 1] >>]",
        "[/DeviceN [/A /B] /DeviceRGB 5 0 R]",
        "[/ICCBased 6 0 R]",
    };
    for (const char* text : spaces) {
        SCOPED_TRACE(text);
        // Object 5 turns the inputs a and b into a, 0, b, so two full tints give magenta. Object 6
        // has /N 3 but an /Alternate that takes a single index.
        CTestResourceDocument d(std::string("<< /ColorSpace << /CS ") + text + " >> >>",
                                {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 8 >>\nstream\n{0 exch}"
                                 "\nendstream",
                                 "<< /N 3 /Alternate [/Indexed /DeviceRGB 1 <FF000000FF00>] /Length 0 >>\nstream\n\nendstream"});
        ASSERT_EQ(0, d.Status());
        CPdfColorSpaceCache cache;
        CPdfColorSpace* p = nullptr;
        ASSERT_EQ(0, cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, "CS", &p));
        std::unique_ptr<CPdfColorSpace> clone(p);
        // A clone of a clone, made while the cached original still exists; it is used last, when
        // both of its predecessors have been destroyed.
        std::unique_ptr<CPdfColorSpace> second(clone->Clone());
        ASSERT_NE(nullptr, second);
        cache.Clear();
        // Asking for the count lets the same loop serve spaces with different numbers of
        // components, and DeviceN needs all of them before its colour changes.
        for (int i = 0; i < clone->GetComponentCount(); ++i)
            ASSERT_EQ(0, clone->SetComponent(i, 1.0f));
        uint32_t argb = clone->GetARGB();
        EXPECT_EQ(0xFFu, argb >> 24);
        // The expected colour was read before this point; the second clone has to reach it without
        // the first.
        clone.reset();
        for (int i = 0; i < second->GetComponentCount(); ++i)
            ASSERT_EQ(0, second->SetComponent(i, 1.0f));
        EXPECT_EQ(Hex(argb), Hex(second->GetARGB()));
    }
}

}  // namespace

/*
 * Checks Type 3 fonts from the reading of their dictionary to glyphs on a page. Small PDF
 * documents are built from strings, a fixture makes the font out of object 2, and the tests look
 * at the status, ask the font for advances and Unicode values, or render a glyph and compare one
 * pixel. Object numbers tie the pieces together: the font refers by number to procedures placed
 * from object 3 on, so reordering the list given to the fixture changes what the font finds. The
 * last test renders whole pages instead, with the font as object 5.
 */
#include "fonts/PdfType3Font.h"

#include "CountingDocument.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestPageRender.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A Type 3 font whose glyph "sq" (code 65) fills a 750-unit square, over a 1000-unit em.
std::string SquareFont(const std::string& extra, const std::string& procedures = "<< /sq 3 0 R >>",
                       const std::string& matrix = "[0.001 0 0 0.001 0 0]")
{
    // The default procedures point at object 3, the first one a fixture adds after the font. Code
    // 66 is named /other, which those procedures do not define, so it has a width of 500 but
    // nothing to run.
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix " + matrix +
           " /CharProcs " + procedures +
           " /FirstChar 65 /LastChar 66 /Widths [1000 500] /Encoding << /Differences [65 /sq /other] >> " + extra +
           " >>";
}

// A document: catalog, the font (2), then the further objects from 3 on.
struct SType3Fixture {
    // The font is released in the destructor's body and members are destroyed after it, so the
    // document outlives the font.
    CCountingDocument document;
    CPdfFont* font = nullptr;
    // Stays -1 when object 2 gives no dictionary, as creation is then not tried.
    int status = -1;

    // nResources is the object number of the resources of the content the font is made for, 0 for
    // none. The parameter font, the text of the dictionary, hides the member of the same name,
    // hence this->font in the body.
    SType3Fixture(const std::string& font, const std::vector<std::string>& objects, int nResources = 0)
        : document(Objects(font, objects))
    {
        CPdfDictionary* pFont = document.Dictionary(2);
        CPdfDictionary* pResources = nResources ? document.Dictionary(nResources) : nullptr;
        if (!pFont)
            return;
        // The status is stored and not asserted, so that tests with bad dictionaries can compare
        // it.
        status = CreateFontFromDictionary(&document, pResources, pFont, &this->font);
        // Given back whether or not creation worked, so the fixture holds on to nothing but the
        // font itself.
        pFont->Release();
        // The font keeps what it needs of the resources.
        if (pResources)
            pResources->Release();
    }
    ~SType3Fixture()
    {
        if (font)
            font->Release();
    }
    // Static because it runs while the document member is being initialized. The place in the list
    // gives the object number: objects[0] becomes object 3, objects[1] object 4.
    static std::string Objects(const std::string& font, const std::vector<std::string> objects)
    {
        std::vector<std::string> all = {"<< /Type /Catalog >>", font};
        all.insert(all.end(), objects.begin(), objects.end());
        return BuildPdf(all);
    }
    CPdfType3Font* Type3() const { return static_cast<CPdfType3Font*>(font); }
};

// Code 65 shown at size 40 from (x, 20) on a 200 x 100 point page at 72 dpi, after the script.
SRgbImage ShowCode(CPdfFont* font, float x, int* pStatus, float* pAdvance = nullptr, int nMode = 0,
                   const std::string& before = "")
{
    // At 72 dpi a point is one pixel. Image rows count from the top, so the point (25, 35) is read
    // at row 100 - 35 = 65.
    return RenderOnDevice(
        200, 100, 72,
        [&](CPdfRasterDevice* d) {
            // The script runs first so that its colour is in force when the glyph is shown. If it
            // fails, its status is returned and no glyph is asked for, so a broken script cannot
            // pass for a blank glyph.
            int s = CRasterScript(before).Run(d);
            d->BeginText();
            d->m_pState->SetFontSize(40);
            d->m_pState->m_nRenderMode = nMode;
            // Set after BeginText, as a PDF text object starts with an identity matrix. It only
            // translates; the scale comes from the font size and the font matrix.
            d->m_TextMatrix = CPdfMatrix{1, 0, 0, 1, x, 20};
            return s == PDF_OK ? font->GetGlyph(65, d, pAdvance, nullptr) : s;
        },
        pStatus);
}

// One font dictionary, the objects it may refer to from number 3 on, and the status that creation
// must give.
struct SStatusCase {
    const char* name;
    std::string font;
    std::vector<std::string> objects;
    int status;
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it a
// failure would list the raw bytes of the struct.
void PrintTo(const SStatusCase& c, std::ostream* out)
{
    *out << c.name;
}

// "[1 1 ... 1]" with n ones.
std::string Ones(unsigned n)
{
    // For n of 0 this is an empty array. The space left after the last number is allowed in PDF.
    std::string text = "[";
    for (unsigned i = 0; i < n; ++i)
        text += "1 ";
    return text + "]";
}

// Adds only the type and subtype, so that a case can leave out any other entry.
std::string Font(const std::string& entries)
{
    return "<< /Type /Font /Subtype /Type3 " + entries + " >>";
}

// What a font needs besides its codes and widths. As a char array it must be wrapped in
// std::string before another literal can be added to it.
const char kValid[] = "/FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> ";

class Type3StatusCases : public ::testing::TestWithParam<SStatusCase> {};

TEST_P(Type3StatusCases, InitGivesItsStatus)
{
    const SStatusCase& c = GetParam();
    // Creation must not depend on the glyph procedures: "procedures by reference" names object 4,
    // which its document does not have, and still expects PDF_OK.
    SType3Fixture f(c.font, c.objects);
    EXPECT_EQ(f.status, c.status) << c.name;
    // A failed creation must leave the pointer null, never a partly made font.
    EXPECT_EQ(f.font != nullptr, c.status == PDF_OK) << c.name;
}

// Codes are reduced modulo 256 and the widths must match the reduced range: 300 becomes 44, so 0
// to 44 takes 45 widths and 301 are refused, while 260 becomes 4 and falls below 250. Names in
// /Differences count on from the last number: "60 /x /y /z" names 60 to 62, outside 65 to 66, and
// eleven names from 250 run to 260; neither is an error. A missing box and a box of three numbers
// have different statuses.
INSTANTIATE_TEST_SUITE_P(
    Entries, Type3StatusCases,
    ::testing::Values(
        SStatusCase{"valid", Font(std::string(kValid) + "/FirstChar 0 /LastChar 1 /Widths [1 2]"), {}, PDF_OK},
        SStatusCase{"codes kept modulo 256", Font(std::string(kValid) + "/FirstChar 0 /LastChar 300 /Widths " + Ones(45)),
                    {}, PDF_OK},
        SStatusCase{"codes not kept whole", Font(std::string(kValid) + "/FirstChar 0 /LastChar 300 /Widths " + Ones(301)),
                    {}, PDF_ERR_WRONG_TYPE},
        SStatusCase{"kept last below kept first", Font(std::string(kValid) + "/FirstChar 250 /LastChar 260 /Widths [1]"),
                    {}, PDF_ERR_WRONG_TYPE},
        SStatusCase{"last below first", Font(std::string(kValid) + "/FirstChar 20 /LastChar 10 /Widths [1]"), {},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{"negative first", Font(std::string(kValid) + "/FirstChar -1 /LastChar 0 /Widths [1 1]"), {},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{"widths too short", Font(std::string(kValid) + "/FirstChar 0 /LastChar 2 /Widths [1 2]"), {},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{"no first code", Font(std::string(kValid) + "/LastChar 0 /Widths [1]"), {}, PDF_ERR_NOT_FOUND},
        SStatusCase{"no widths", Font(std::string(kValid) + "/FirstChar 0 /LastChar 0"), {}, PDF_ERR_WRONG_TYPE},
        SStatusCase{"no box", Font("/FontMatrix [1 0 0 1 0 0] /CharProcs << >> /FirstChar 0 /LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_WRONG_TYPE},
        SStatusCase{"short box", Font("/FontBBox [0 0 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> /FirstChar 0 "
                                      "/LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_NOT_FOUND},
        SStatusCase{"name before a code",
                    Font(std::string(kValid) + "/FirstChar 0 /LastChar 255 /Widths " + Ones(256) +
                         " /Encoding << /Differences [/a 65 /A] >>"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"two names for a code",
                    Font(std::string(kValid) + "/FirstChar 65 /LastChar 66 /Widths [1 1] /Encoding << /Differences "
                                               "[65 /A 65 /B] >>"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"names outside the codes and past 255",
                    Font(std::string(kValid) + "/FirstChar 65 /LastChar 66 /Widths [1 1] /Encoding << /Differences "
                                               "[60 /x /y /z 66 /B 250 /a /b /c /d /e /f /g /h /i /j /k] >>"),
                    {}, PDF_OK},
        SStatusCase{"standard encoding", Font(std::string(kValid) + "/FirstChar 0 /LastChar 0 /Widths [1] /Encoding "
                                                                    "/StandardEncoding"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"expert encoding", Font(std::string(kValid) + "/FirstChar 0 /LastChar 0 /Widths [1] /Encoding "
                                                                  "/MacExpertEncoding"),
                    {}, PDF_ERR_UNSUPPORTED},
        SStatusCase{"no procedures", Font("/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 0 /LastChar 0 "
                                          "/Widths [1]"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"procedures an array", Font("/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs [] "
                                                "/FirstChar 0 /LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"procedures by reference", Font("/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs 3 0 R "
                                                    "/FirstChar 0 /LastChar 0 /Widths [1]"),
                    {"<< /a 4 0 R >>"}, PDF_OK},
        SStatusCase{"no matrix", Font("/FontBBox [0 0 1 1] /CharProcs << >> /FirstChar 0 /LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"five-element matrix", Font("/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0] /CharProcs << >> "
                                                "/FirstChar 0 /LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_INVALID},
        SStatusCase{"matrix a dictionary", Font("/FontBBox [0 0 1 1] /FontMatrix << >> /CharProcs << >> "
                                                "/FirstChar 0 /LastChar 0 /Widths [1]"),
                    {}, PDF_ERR_INVALID},
        // "3 0 obj 3 0 R": followed once, never recursed.
        SStatusCase{"matrix a reference to itself", Font("/FontBBox [0 0 1 1] /FontMatrix 3 0 R /CharProcs << >> "
                                                         "/FirstChar 0 /LastChar 0 /Widths [1]"),
                    {"3 0 R"}, PDF_ERR_INVALID},
        SStatusCase{"widths a reference to itself", Font("/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                                                         "<< >> /FirstChar 0 /LastChar 0 /Widths 3 0 R"),
                    {"3 0 R"}, PDF_ERR_INVALID},
        SStatusCase{"resources an array", Font(std::string(kValid) + "/FirstChar 0 /LastChar 0 /Widths [1] "
                                                                     "/Resources []"),
                    {}, PDF_ERR_INVALID}));

// d1 glyphs paint in the colour of the text; d0 glyphs in their own. The advance is the width
// through the font matrix's scale only; invisible text, culled glyphs and glyph procedures that
// break still advance.
TEST(Type3FontTest, GlyphsPaintAsTheirProcedureSays)
{
    // The translated case starts at -10 so that the pixel at x 25 can tell: moved by 0.2 x 40 = 8,
    // the square covers -2 to 28; unmoved it would end at 20.
    struct {
        const char* name;
        std::string procedure;
        std::string matrix;
        // Text render mode: 0 fills, 3 is invisible.
        int mode;
        float x;  // of the text origin, in points
        int red, green, blue;  // the centre pixel of the square's place, 255 255 255 when nothing
    } cases[] = {
        {"d1 keeps the text colour", "750 0 0 0 750 750 d1 0 0 1 rg 0 0 750 750 re f", "[0.001 0 0 0.001 0 0]", 0,
         10, 255, 0, 0},
        {"d0 colours itself", "750 0 d0 0 0 1 rg 0 0 750 750 re f", "[0.001 0 0 0.001 0 0]", 0, 10, 0, 0, 255},
        {"translated matrix", "750 0 d0 0 0 750 750 re f", "[0.001 0 0 0.001 0.2 0]", 0, -10, 255, 0, 0},
        {"invisible", "750 0 d0 0 0 750 750 re f", "[0.001 0 0 0.001 0 0]", 3, 10, 255, 255, 255},
        {"a procedure of a parser error", "750 0 d0 { 0 0 750 750 re f }", "[0.001 0 0 0.001 0 0]", 0, 10, 255, 255,
         255},
    };
    for (const auto& c : cases) {
        SType3Fixture f(SquareFont("", "<< /sq 3 0 R >>", c.matrix), {StreamObject(c.procedure)});
        // Must stop the test here, as the calls below go through the font pointer.
        ASSERT_EQ(f.status, PDF_OK) << c.name;
        float fAdvance = -1;
        int status = -1;
        // Red is set before the text, so a glyph that sets no colour comes out red, and the blue
        // of the d1 procedure must be ignored.
        SRgbImage image = ShowCode(f.font, c.x, &status, &fAdvance, c.mode, "1 0 0 rg");
        ASSERT_EQ(status, PDF_OK) << c.name;
        // Width 1000 x size 40 x 0.001, whatever the matrix's translation.
        EXPECT_FLOAT_EQ(fAdvance, 40) << c.name;
        // The square spans 30 points from the origin (moved 8 points by the 0.2 translation).
        const uint8_t* p = image.At(25, 100 - 35);
        // For an origin of (10, 20) the square runs to (40, 50), and the pixel read is its centre,
        // (25, 35).
        EXPECT_EQ(p[0], c.red) << c.name;
        EXPECT_EQ(p[1], c.green) << c.name;
        EXPECT_EQ(p[2], c.blue) << c.name;
    }
}

// A glyph whose box misses the clip box is not run (its procedure would cover the page);
// a box of four zeros runs every glyph.
TEST(Type3FontTest, GlyphsOutsideTheClipAreNotRun)
{
    // At a scale of 40 x 0.001 = 0.04 the rectangle reaches 4000 points from the origin on each
    // side, so even from x 500 it covers the whole page. The d0 width of 0 differs from the 1000
    // in /Widths on purpose of the check below: the advance of 40 can only come from /Widths.
    const std::string cover = StreamObject("0 0 d0 -100000 -100000 200000 200000 re f");
    for (const char* box : {"[0 0 750 750]", "[0 0 0 0]"}) {
        SType3Fixture f("<< /Type /Font /Subtype /Type3 /FontBBox " + std::string(box) +
                            " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /sq 3 0 R >> /FirstChar 65 "
                            "/LastChar 65 /Widths [1000] /Encoding << /Differences [65 /sq] >> >>",
                        {cover});
        ASSERT_EQ(f.status, PDF_OK);
        int status = -1;
        float fAdvance = -1;
        // With the 750-unit box the glyph takes up x 500 to 530, clear of the page, which is 200
        // points wide.
        SRgbImage image = ShowCode(f.font, 500, &status, &fAdvance);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_FLOAT_EQ(fAdvance, 40);
        const bool bRun = std::string(box) == "[0 0 0 0]";
        // No script sets a colour, so the fill is black: 0 means that the procedure ran, 255 that
        // it was skipped.
        EXPECT_EQ(image.At(100, 50)[0], bRun ? 0 : 255) << box;
    }
}

// The font's own resources come first, then those of the content the font was made for,
// which the font keeps alive.
TEST(Type3FontTest, ProceduresFallBackOnTheContentsResources)
{
    // A one-colour indexed space starts at its only colour.
    const std::string procedure = StreamObject("750 0 d0 /Cs1 cs 0 0 750 750 re f");
    // Both dictionaries define the same name, so the colour of the pixel tells which of them was
    // searched: green for the fallback, blue for the font's own.
    const std::string green = "<< /ColorSpace << /Cs1 [/Indexed /DeviceRGB 0 <00FF00>] >> >>";
    const std::string blue = "<< /ColorSpace << /Cs1 [/Indexed /DeviceRGB 0 <0000FF>] >> >>";
    struct {
        const char* name;
        std::string own;
        int nFallback;  // object of the fallback resources, 0 for none
        int red, green, blue;
    } cases[] = {
        {"fallback", "", 4, 0, 255, 0},
        {"own first", "/Resources " + blue, 4, 0, 0, 255},
        {"own", "/Resources " + blue, 0, 0, 0, 255},
        {"none: the procedure stops", "", 0, 255, 255, 255},
    };
    for (const auto& c : cases) {
        // The procedure becomes object 3 and the green resources object 4, the number used in
        // nFallback. The fixture has released that dictionary before the glyph is shown, so the
        // first case also relies on the font's own reference.
        SType3Fixture f(SquareFont(c.own), {procedure, green}, c.nFallback);
        ASSERT_EQ(f.status, PDF_OK) << c.name;
        int status = -1;
        SRgbImage image = ShowCode(f.font, 10, &status);
        // With no resources /Cs1 is unknown and the procedure ends before its fill, yet GetGlyph
        // still gives PDF_OK.
        ASSERT_EQ(status, PDF_OK) << c.name;
        const uint8_t* p = image.At(25, 65);
        EXPECT_EQ(p[0], c.red) << c.name;
        EXPECT_EQ(p[1], c.green) << c.name;
        EXPECT_EQ(p[2], c.blue) << c.name;
    }
}

// A procedure that decodes in one chunk is kept and not loaded again.
TEST(Type3FontTest, DecodedProceduresAreKept)
{
    SType3Fixture f(SquareFont(""), {StreamObject("750 0 d0 0 0 750 750 re f")});
    ASSERT_EQ(f.status, PDF_OK);
    for (int i = 0; i < 3; ++i) {
        int status = -1;
        SRgbImage image = ShowCode(f.font, 10, &status);
        ASSERT_EQ(status, PDF_OK);
        // Checked on each pass, since a kept procedure that the first run used up or altered would
        // no longer paint.
        EXPECT_EQ(image.At(25, 65)[0], 0) << i;
    }
    // Object 3 is the procedure; the count covers the font's creation as well as the three
    // showings.
    EXPECT_EQ(f.document.loads[3], 1);
}

// Codes without a glyph name fail without an advance.
TEST(Type3FontTest, CodesWithoutGlyphNamesFail)
{
    SType3Fixture f(SquareFont(""), {StreamObject("750 0 d0")});
    ASSERT_EQ(f.status, PDF_OK);
    // 64 and 67 lie just outside the range 65 to 66, and 255 is the highest one-byte code.
    for (unsigned nCode : {64u, 67u, 255u}) {
        float fAdvance = -1;
        // A null device is enough in this test, as no procedure is reached. The advance must keep
        // its starting value of -1.
        EXPECT_EQ(f.font->GetGlyph(nCode, nullptr, &fAdvance, nullptr), PDF_ERR_INVALID) << nCode;
        EXPECT_EQ(fAdvance, -1) << nCode;
    }
    float fAdvance = -1, fVertical = -1;
    // "other" has no procedure: nothing runs, the width still counts.
    EXPECT_EQ(f.font->GetGlyph(66, nullptr, &fAdvance, &fVertical), PDF_OK);
    // 500 x 0.001; without a device there is no font size to multiply by.
    EXPECT_FLOAT_EQ(fAdvance, 0.5f);
    EXPECT_EQ(fVertical, 0);
}

TEST(Type3FontTest, ToUnicodeTriesTheMapThenGlyphNamesThenTheBaseEncoding)
{
    // Code 41 maps to two code points, more than the single output value can hold, so that case
    // expects 0xFFFFFF in it.
    const std::string toUnicode =
        StreamObject("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> "
                     "<FFFF> endcodespacerange 1 beginbfchar <41> <0066 0066> endbfchar endcmap end end");
    struct {
        const char* name;
        std::string entries;
        unsigned char code;
        int status;
        unsigned unicode;  // 63 when left
    } cases[] = {
        {"named code", "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [233 /eacute] >>", 233, PDF_OK,
         0xE9},
        {"base encoding", "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [233 /eacute] >>", 234, PDF_OK,
         0xCD},
        {"no base encoding", "/Encoding << /Differences [233 /eacute] >>", 234, PDF_ERR_INVALID, 63},
        {"differences only", "/Encoding << /Differences [233 /eacute] >>", 233, PDF_OK, 0xE9},
        {"unknown name", "/Encoding << /Differences [233 /notaglyphname] >>", 233, PDF_ERR_INVALID, 63},
        // One byte is one code, though the map's codespace is two bytes wide.
        {"map", "/ToUnicode 3 0 R", 0x41, PDF_OK, 0xFFFFFF},
        {"map without the code", "/ToUnicode 3 0 R", 0x42, PDF_OK, 63},
    };
    // In MacRoman, code 233 is E grave (0xC8), so a result of 0xE9 shows that the /Differences
    // name goes before the base encoding. Code 234 has no name and falls through to 0xCD.
    for (const auto& c : cases) {
        SType3Fixture f("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                        "<< >> /FirstChar 0 /LastChar 255 /Widths " +
                            Ones(256) + " " + c.entries + " >>",
                        {toUnicode});
        ASSERT_EQ(f.status, PDF_OK) << c.name;
        // Differs from each mapped result, so it shows whether the value was written. A map that
        // lacks the code gives PDF_OK and still leaves it alone.
        unsigned int u = 63;
        CPdfCodePointList sequence;
        // The second byte is there to be ignored: taken together the two would form the code
        // 0x4142, not 0x41.
        unsigned char bytes[2] = {c.code, 0x42};
        EXPECT_EQ(f.font->ToUnicode(&f.document, bytes, 2, &u, &sequence), c.status) << c.name;
        EXPECT_EQ(u, c.unicode) << c.name;
    }
}

}  // namespace

// Through a page: a glyph that shows itself ends with the page incomplete, its outer levels
// drawn, whether the load guard stops the procedure loading itself or (a procedure given as a
// string never loads) the nesting bound stops it; a page of more glyph runs than any form
// fan-out a test would draw still draws whole within a rendering's own budget.
TEST(Type3FontTest, GlyphRunsThroughAPage)
{
    // Paints a unit square, then shows code 66, which is this same glyph. The parentheses around B
    // are balanced, so the text can also stand inside a PDF string without escapes.
    const std::string kSelf = "1 0 0 0 1 1 d1 0 0 1 1 re f BT /T 1 Tf (B) Tj ET";
    // The listed objects count from 4: the content, the font (5), /sq (6) and the self-showing
    // stream (7). The font's own resources name font 5 again, which closes the loop. The self
    // argument is the value written for /self, either a reference or a string.
    auto page = [&](const std::string& content, const std::string& self) {
        const std::string font =
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /sq 6 0 R "
            "/self " + self + " >> /FirstChar 65 /LastChar 66 /Widths [1 1] /Encoding << /Differences [65 /sq /self] "
            ">> /Resources << /Font << /T 5 0 R >> >> >>";
        return OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /Font << /T 5 0 R >> >>",
                          {StreamObject(content), font, StreamObject("1 0 0 0 1 1 d1 0 0 1 1 re f"),
                           StreamObject(kSelf)});
    };
    for (const std::string& self : {std::string("7 0 R"), "(" + kSelf + ")"}) {
        SCOPED_TRACE(self);
        SPageRender r = RenderTestPage(page("BT /T 1 Tf 2 2 Td (B) Tj ET", self), 1, true, 10, 0xFFFFFFFFu);
        // One warning in all: the stop is reported once, not again by each level that was open.
        EXPECT_EQ(r.warnings, std::vector<int>{PDF_ERR_NOT_IMPLEMENTED});
        // At size 1 with an identity font matrix, the outermost square covers 2 to 3 both ways,
        // which is row 10 - 3 = 7 from the top.
        EXPECT_EQ(r.At(2, 7), 0xFF000000u);
    }
    // 30,000 glyphs on one spot (-1 Tc cancels the width), one run each.
    SPageRender many =
        RenderTestPage(page("BT /T 1 Tf -1 Tc (" + std::string(30000, 'A') + ") Tj ET", "7 0 R"), 1, false, 10,
                       0xFFFFFFFFu);
    EXPECT_EQ(many.status, PDF_OK);
    // Each glyph moves the pen by 1 - 1 = 0, so all the squares land on the bottom left pixel; a
    // white neighbour shows that the pen stayed there.
    EXPECT_EQ(many.At(0, 9), 0xFF000000u);
    EXPECT_EQ(many.At(1, 9), 0xFFFFFFFFu);
}

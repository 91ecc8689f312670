/*
 * Builds small PDFs around one font dictionary, loads the font through CreateFontFromDictionary
 * and checks its status, widths, Unicode values and chosen face. SFontFixture does the loading for
 * all but the test that records candidate requests. The first string given to it becomes object 2,
 * the font, and later strings become objects 3, 4 and so on, which is why the dictionaries refer
 * to 3 0 R. Expected numbers are literals or come from fontTools reading the same font file. Tests
 * that need installed fonts skip themselves when those files can't be read.
 */
#include "fonts/PdfFreeTypeFont.h"
#include "fonts/PdfCMap.h"
#include "fonts/PdfType1Font.h"

#include "FontTestStreams.h"
#include "SfntTestFiles.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

const char kUrw[] = "/usr/share/fonts/type1/urw-base35/";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string AllText(const android_host::LogCapture& log)
{
    std::string text;
    for (const auto& record : log.Records())
        text += record.text;
    return text;
}

// A document whose object 2 is the font under test, over the host's system fonts.
struct SFontFixture {
    // Declared before the document, which is given a pointer to it, so that it is destroyed after
    // the document.
    CTestResourceManager resources;
    STestDocument document;
    // One reference owned by the fixture, or null when the font failed. The destructor's body runs
    // before the members are destroyed, so the font goes before the document it came from.
    CPdfFont* font = nullptr;
    // Stays -1 when the document itself didn't open, so a test expecting a particular status fails
    // instead of passing by accident.
    int status = -1;

    explicit SFontFixture(const std::vector<std::string>& objects)
    {
        // The catalog takes number 1, which puts the caller's first string at number 2.
        std::vector<std::string> all = {"<< /Type /Catalog >>"};
        all.insert(all.end(), objects.begin(), objects.end());
        document = OpenPdfBytes(BuildPdf(all), &resources);
        if (document.status != PDF_OK)
            return;
        // This object lives until the constructor ends, while the font made from its dictionary is
        // used by the tests long afterwards.
        CPdfIndirectObject object(document.document.get());
        status = document.document->LoadObject(2, 0, &object);
        // The type test guards the cast to CPdfDictionary below, and the null test guards the type
        // test.
        if (status == PDF_OK && object.GetObject() && object.GetObject()->GetType() == PDF_TYPE_DICTIONARY)
            status = CreateFontFromDictionary(document.document.get(), nullptr,
                                              static_cast<CPdfDictionary*>(object.GetObject()), &font);
    }
    ~SFontFixture()
    {
        if (font)
            font->Release();
    }
    // The cast is unchecked, so call this only after a successful load of a simple font, as the
    // Type1 and TrueType dictionaries here give.
    CPdfFreeTypeFont* FreeType() const { return static_cast<CPdfFreeTypeFont*>(font); }
    // The advance of a code at font size 1, in thousandths.
    float Advance(unsigned nCode) const
    {
        // A call that leaves the advance unset shows up as -1000, which no test expects as a
        // width.
        float fAdvance = -1.0f;
        EXPECT_EQ(font->GetGlyph(nCode, nullptr, &fAdvance, nullptr), PDF_OK) << nCode;
        return fAdvance * 1000.0f;
    }
    // The value starts at 63, and DifferencesAndToUnicode expects to find 63 for codes 80 and 82,
    // whose lookups fail. No list is passed, so a code that stands for several characters has
    // nowhere to put them; CodeText below passes one.
    int Unicode(unsigned char nCode, unsigned int* pValue) const
    {
        *pValue = 63;
        return font->ToUnicode(document.document.get(), &nCode, 1, pValue, nullptr);
    }
};

// The advance width of a glyph in thousandths of an em, as fontTools reads the file.
float FontToolsAdvance(const std::string& path, const std::string& glyph)
{
    // The result is scaled like SFontFixture::Advance: at 2048 units per em, an advance of 1024
    // gives 500.
    std::string out = RunCommand("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + path +
                                 "'); print(f['hmtx']['" + glyph + "'][0] * 1000.0 / f['head'].unitsPerEm)\" 2>/dev/null");
    // Standard error is dropped, so a missing module or glyph leaves the output empty. That
    // becomes -1, which tells the caller to skip.
    return out.empty() ? -1.0f : std::stof(out);
}

struct SStandardCase {
    const char* font;
    unsigned code;
    float width;         // the standard width (URW AFM), -1 for the face's own advance
    unsigned unicode;
    const char* file;    // the face the host chooses
};

class StandardFontCases : public ::testing::TestWithParam<SStandardCase> {};

TEST_P(StandardFontCases, UsesHostFaceAndStandardWidths)
{
    const SStandardCase& c = GetParam();
    if (ReadFile(std::string(kUrw) + c.file).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    SFontFixture f({c.font});
    ASSERT_EQ(f.status, PDF_OK) << c.font;
    EXPECT_EQ(f.font->GetFontType(), PDF_FONT_SIMPLE);
    // These dictionaries carry no font program, so the face must come from the host.
    EXPECT_FALSE(f.FreeType()->IsEmbedded());
    ASSERT_GE(f.FreeType()->GetFaceCount(), 1);
    std::string family = f.FreeType()->GetFace(0).face->family_name;
    // Five letters are compared because the family name may hold spaces that the file name lacks:
    // a family "Nimbus Sans" gives "Nimbu", which is found in "NimbusSans-Regular.t1".
    EXPECT_NE(std::string(c.file).find(family.substr(0, 5)), std::string::npos) << family;
    float fAdvance = f.Advance(c.code);
    // Widths from the standard tables or from /Widths are exact. The face's own advance depends on
    // the installed font, so that case has only a floor of 100.
    if (c.width >= 0)
        EXPECT_NEAR(fAdvance, c.width, 0.01) << c.font;
    else
        EXPECT_GT(fAdvance, 100.0f) << c.font;
    unsigned int u = 0;
    EXPECT_EQ(f.Unicode(static_cast<unsigned char>(c.code), &u), PDF_OK);
    EXPECT_EQ(u, c.unicode) << c.font;
}

// Symbol and ZapfDingbats have no /Encoding, so their codes go through the fonts' own encodings:
// 'a' in Symbol is alpha, U+03B1. In the last case the width 700 comes from /Widths, and /Flags 34
// is 2 + 32, the serif and nonsymbolic bits, which together with /FontWeight 700 lead to the bold
// roman face.
INSTANTIATE_TEST_SUITE_P(
    NonEmbedded, StandardFontCases,
    ::testing::Values(
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 'A', 667,
                      'A', "NimbusSans-Regular.t1"},
        // WinAnsi 128-159: the Euro and the quotes.
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x80, 556,
                      0x20AC, "NimbusSans-Regular.t1"},
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x93, 333,
                      0x201C, "NimbusSans-Regular.t1"},
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", 'a', 631, 0x03B1,
                      "StandardSymbolsPS.t1"},
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>", 0x21, 974, 0x2701,
                      "D050000L.t1"},
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /TimesNewRoman,Bold >>", 'A', 722, 'A',
                      "NimbusRoman-Bold.t1"},
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique >>", 'x', 600, 'x',
                      "NimbusMonoPS-Italic.t1"},
        // No standard widths for Arial: the face's own advance.
        SStandardCase{"<< /Type /Font /Subtype /Type1 /BaseFont /Arial >>", 'A', -1, 'A', "NimbusSans-Regular.t1"},
        // A descriptor's flags choose the family: serif.
        SStandardCase{"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Unknown /FirstChar 65 /LastChar 65 "
                      "/Widths [700] /FontDescriptor << /Flags 34 /FontWeight 700 >> /Encoding /WinAnsiEncoding >>",
                      'A', 700, 'A', "NimbusRoman-Bold.t1"}));

TEST(SimpleFontTest, HelveticaMetricsAndSymbolFlags)
{
    if (ReadFile(std::string(kUrw) + "NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // The descriptor's 900 and 300 are meant to lose: for a standard font the built-in metrics
    // win, 718 and -207 thousandths.
    SFontFixture helvetica({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor "
                            "<< /Flags 32 /Ascent 900 /Descent 300 >> >>"});
    ASSERT_EQ(helvetica.status, PDF_OK);
    EXPECT_FLOAT_EQ(helvetica.font->GetAscent(), 0.718f);
    EXPECT_FLOAT_EQ(helvetica.font->GetDescent(), -0.207f);
    // A font outside the standard set takes its metrics from the descriptor. The missing /Ascent
    // becomes 1.0, and /Descent 200, written as a positive number, comes back as -0.2.
    SFontFixture other({"<< /Type /Font /Subtype /Type1 /BaseFont /Other /FirstChar 32 /LastChar 32 /Widths [250] "
                        "/FontDescriptor << /Flags 32 /Descent 200 >> >>"});
    ASSERT_EQ(other.status, PDF_OK);
    EXPECT_FLOAT_EQ(other.font->GetAscent(), 1.0f);
    EXPECT_FLOAT_EQ(other.font->GetDescent(), -0.2f);
    // With no descriptor Symbol gets flags 4, the symbolic bit. The next font has a descriptor,
    // and its /Flags 32 stands even though the name is still Symbol.
    SFontFixture symbol({"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"});
    ASSERT_EQ(symbol.status, PDF_OK);
    EXPECT_EQ(symbol.FreeType()->GetFlags(), 4);
    SFontFixture described({"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /Flags 32 >> >>"});
    ASSERT_EQ(described.status, PDF_OK);
    EXPECT_EQ(described.FreeType()->GetFlags(), 32);
}

TEST(SimpleFontTest, WidthsCoverOnlyTheirCodes)
{
    if (ReadFile(std::string(kUrw) + "NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // /LastChar 126 promises 95 widths but the array holds 10, so only codes 32 to 41 are covered.
    // The array is also a separate object, which tests that the reference is followed.
    SFontFixture f({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
                    "/Widths 3 0 R >>",
                    "[100 101 102 103 104 105 106 107 108 109]"});
    ASSERT_EQ(f.status, PDF_OK);
    EXPECT_NEAR(f.Advance(32), 100, 0.01);
    // Index 41 - 32 = 9 is the last entry of the array.
    EXPECT_NEAR(f.Advance(41), 109, 0.01);
    // Past the array: the glyph's own advance (NimbusSans 'A').
    EXPECT_NEAR(f.Advance('A'), 667, 1.0);
    // A tab no face has: nothing drawn, no advance.
    EXPECT_EQ(f.Advance(9), 0.0f);
}

// The first string is the font itself, and any others are the objects it refers to from number 3
// on.
struct SStatusCase {
    std::vector<std::string> objects;
    int status;
};

class SimpleFontStatusCases : public ::testing::TestWithParam<SStatusCase> {};

TEST_P(SimpleFontStatusCases, FailsTheFont)
{
    if (ReadFile(std::string(kUrw) + "NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    SFontFixture f(GetParam().objects);
    EXPECT_EQ(f.status, GetParam().status) << GetParam().objects[0];
    // A failed creation must leave the pointer null, as the fixture's destructor releases whatever
    // it finds there.
    EXPECT_EQ(f.font, nullptr);
}

// Each dictionary names Helvetica and has one thing wrong, so the status points to that entry. In
// /Differences a name needs a code before it, and a string is not accepted. /Widths needs both
// /FirstChar and /LastChar, neither negative and in ascending order: -1 to 1 and 5 to 4 are both
// refused. A descriptor must be a dictionary and must have /Flags.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SimpleFontStatusCases,
    ::testing::Values(
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [/A] >> >>"}, PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 (x) /B] >> >>"},
                    PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding [/A] >>"}, PDF_ERR_WRONG_TYPE},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacExpertEncoding >>"}, PDF_ERR_UNSUPPORTED},
        SStatusCase{{"<< /Subtype /TrueType /BaseFont /Helvetica /Encoding /NoSuchEncoding >>"}, PDF_ERR_WRONG_TYPE},
        // A reference to a reference is refused rather than followed for ever.
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding 3 0 R >>", "3 0 R"}, PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding 3 0 R >>", "<< /Differences 4 0 R >>",
                     "4 0 R"},
                    PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Widths 3 0 R >>", "3 0 R"}, PDF_ERR_WRONG_TYPE},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Widths 3 0 R /FirstChar 0 /LastChar 1 >>", "5"},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Widths [1] /LastChar 1 >>"}, PDF_ERR_NOT_FOUND},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Widths [1] /FirstChar -1 /LastChar 1 >>"},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /Widths [1] /FirstChar 5 /LastChar 4 >>"},
                    PDF_ERR_WRONG_TYPE},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /Ascent 5 >> >>"}, PDF_ERR_NOT_FOUND},
        SStatusCase{{"<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor [1] >>"}, PDF_ERR_INVALID}));

TEST(SimpleFontTest, DifferencesAndToUnicode)
{
    if (ReadFile(std::string(kUrw) + "NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // A number in /Differences sets the current code and each name after it takes the next one. So
    // 65 is B and 66 is C, 70 is F, then 66 is set again to Aring, and 80 to 82 take the last
    // three names.
    SFontFixture f({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                    "/WinAnsiEncoding /Differences [65 /B /C 70 /F 66 /Aring 80 /dalethatafpatah /uni0041 /notinlist] "
                    ">> >>"});
    ASSERT_EQ(f.status, PDF_OK);
    // Code 66 shows that the later entry wins, while 67 and 0x80 keep their WinAnsi meaning. The
    // name at 80 stands for two characters in the Adobe Glyph List, which a lookup without a list
    // can't return. The name at 81 spells out its value, 0041, and the one at 82 is unknown.
    struct {
        unsigned char code;
        int status;
        unsigned unicode;
    } cases[] = {
        {65, PDF_OK, 'B'},  {66, PDF_OK, 0xC5},         {67, PDF_OK, 'C'}, {70, PDF_OK, 'F'},
        {0x80, PDF_OK, 0x20AC}, {80, PDF_ERR_UNSUPPORTED, 63}, {81, PDF_OK, 'A'},
        {82, PDF_ERR_NOT_FOUND, 63},
    };
    for (const auto& c : cases) {
        unsigned int u = 0;
        EXPECT_EQ(f.Unicode(c.code, &u), c.status) << int(c.code);
        EXPECT_EQ(u, c.unicode) << int(c.code);
    }
    // 65 draws B (Helvetica widths: B 667, A 667, so compare C at 66's place instead).
    EXPECT_NEAR(f.Advance(67), 722, 0.01);
}

TEST(SimpleFontTest, MissingGlyphWalksTheCandidatesOnce)
{
    if (ReadFile(std::string(kUrw) + "NimbusSans-Regular.t1").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // Records which candidate numbers the font asks for, then lets the ordinary test manager
    // answer.
    struct CRecording : public CTestResourceManager {
        std::vector<int> candidates;
        int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection, int nFlags,
                              int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace) override
        {
            // Recorded before the manager answers, so a refused request is counted too.
            candidates.push_back(nCandidate);
            return CTestResourceManager::GetSystemFontPath(pDocument, fontName, collection, nFlags, nWeight,
                                                           nCandidate, pLibrary, ppFace);
        }
    } recording;
    // Built by hand because SFontFixture holds a plain CTestResourceManager of its own. The
    // recording manager is declared first and so outlives this document.
    STestDocument document = OpenPdfBytes(
        BuildPdf({"<< /Type /Catalog >>",
                  "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /apple /arrowdblboth] >> >>"}),
        &recording);
    ASSERT_EQ(document.status, PDF_OK);
    CPdfIndirectObject object(document.document.get());
    ASSERT_EQ(document.document->LoadObject(2, 0, &object), PDF_OK);
    CPdfFont* pFont = nullptr;
    ASSERT_EQ(CreateFontFromDictionary(document.document.get(), nullptr,
                                       static_cast<CPdfDictionary*>(object.GetObject()), &pFont),
              PDF_OK);
    CPdfFreeTypeFont* pFreeType = static_cast<CPdfFreeTypeFont*>(pFont);
    // Creating the font asks for the first candidate only; the others wait until a glyph is
    // missing.
    EXPECT_EQ(recording.candidates, std::vector<int>({0}));
    // U+F8FF is in no host face: each unhelpful face is dropped, then the manager refuses.
    float fAdvance = -1;
    // A glyph that no face has is still PDF_OK, so one bad code doesn't stop the text around it.
    EXPECT_EQ(pFont->GetGlyph(1, nullptr, &fAdvance, nullptr), PDF_OK);
    EXPECT_EQ(recording.candidates, std::vector<int>({0, 1, 2, 3}));
    // Only the first face is kept, so failed searches don't pile up open faces.
    EXPECT_EQ(pFreeType->GetFaceCount(), 1);
    // No more requests after the refusal.
    EXPECT_EQ(pFont->GetGlyph(1, nullptr, &fAdvance, nullptr), PDF_OK);
    // Code 2 has another glyph name, yet it sends no request either: the refusal holds for the
    // whole font and not just for the glyph that met it.
    EXPECT_EQ(pFont->GetGlyph(2, nullptr, &fAdvance, nullptr), PDF_OK);
    EXPECT_EQ(recording.candidates, std::vector<int>({0, 1, 2, 3}));
    // Released by hand while the document and the loaded object are still alive.
    pFont->Release();
}

TEST(SimpleFontTest, EmbeddedType1WithDifferences)
{
    std::string stream = Type1Stream(std::string(kUrw) + "NimbusRoman-Regular.t1");
    if (stream.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // The font is object 2, its descriptor 3 and the program 4. /Differences gives 65 the glyph B
    // and 66 a name that the program doesn't have.
    SFontFixture f({"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 65 /LastChar 66 "
                    "/Widths [500 600] /Encoding << /Differences [65 /B /nosuchglyph] >> /FontDescriptor 3 0 R >>",
                    "<< /Type /FontDescriptor /Flags 34 /FontFile 4 0 R >>", stream});
    ASSERT_EQ(f.status, PDF_OK);
    EXPECT_TRUE(f.FreeType()->IsEmbedded());
    EXPECT_TRUE(f.FreeType()->GetFace(0).used);
    // The program in the document is marked by a special candidate value, which keeps it apart
    // from the faces the host numbers from 0.
    EXPECT_EQ(f.FreeType()->GetFace(0).candidate, CPdfFreeTypeFont::kEmbeddedCandidate);
    // Code 65 draws B but advances by its /Widths entry, 500, and not by the 667 of the glyph.
    EXPECT_NEAR(f.Advance(65), 500, 0.01);
    // Past /Widths: the program's own advance of 'B' (NimbusRoman: 667).
    EXPECT_NEAR(f.Advance(67), 667, 1.0);
    // A name the program lacks draws .notdef with a warning.
    android_host::LogCapture log;
    // The capture starts after loading, so the warning found below comes from this lookup. The
    // width still comes from /Widths although the glyph is missing.
    EXPECT_NEAR(f.Advance(66), 600, 0.01);
    EXPECT_NE(AllText(log).find("not found"), std::string::npos);
}

TEST(SimpleFontTest, BrokenProgramsFallBackToSystemFaces)
{
    // The false argument gives a stream without /Length3, which the first case below needs.
    std::string t1 = Type1Stream(std::string(kUrw) + "NimbusRoman-Regular.t1", false);
    if (t1.empty() || ReadFile(kDejaVu).empty())
        GTEST_SKIP() << "fonts-urw-base35 or fonts-dejavu is not installed";
    // Four ways for a program to be unusable: a missing length, a length that cuts the file off
    // after 100 bytes, a length of the wrong type, and ten bytes that are no font at all.
    struct {
        std::string key;
        std::string stream;
    } cases[] = {
        {"FontFile", t1},  // no /Length3
        {"FontFile2", TrueTypeStream(kDejaVu, " /Length1 100")},
        {"FontFile2", "<< /Length 10 /Length1 /Name >>\nstream\n0123456789\nendstream"},
        {"FontFile3", "<< /Length 10 >>\nstream\n0123456789\nendstream"},
    };
    for (const auto& c : cases) {
        // The capture must exist before the fixture, since the warning is logged while the font is
        // being created.
        android_host::LogCapture log;
        SFontFixture f({"<< /Type /Font /Subtype /TrueType /BaseFont /Times-Roman /FirstChar 65 /LastChar 65 "
                        "/Widths [500] /FontDescriptor << /Flags 34 /" +
                            c.key + " 3 0 R >> >>",
                        c.stream});
        // A broken program costs a warning and not the font: creation succeeds with a host face,
        // and /Widths still gives code 65 its 500.
        ASSERT_EQ(f.status, PDF_OK) << c.key;
        EXPECT_FALSE(f.FreeType()->IsEmbedded()) << c.key;
        EXPECT_NE(AllText(log).find("WARNING: Can't create embedded font"), std::string::npos) << c.key;
        EXPECT_NEAR(f.Advance(65), 500, 0.01);
    }
}

TEST(SimpleFontTest, EmbeddedTrueTypeAgainstFontTools)
{
    if (ReadFile(kDejaVu).empty())
        GTEST_SKIP() << "fonts-dejavu is not installed";
    // Read with fontTools, so the expected advances don't depend on the code under test.
    float fEuro = FontToolsAdvance(kDejaVu, "Euro");
    float fB = FontToolsAdvance(kDejaVu, "B");
    if (fEuro < 0 || fB < 0)
        GTEST_SKIP() << "fontTools is not available to /usr/bin/python3";
    std::string ttf = ReadFile(kDejaVu);
    struct {
        std::string length1;
    } cases[] = {
        {" /Length1 " + std::to_string(ttf.size())},
        {""},  // unknown length
        // A huge declared length caps; it is not allocated.
        {" /Length1 2147483647"},
    };
    for (const auto& c : cases) {
        // /Widths covers code 65 alone, so the other two show the program's own advances. Code
        // 0x80 reaches the Euro glyph through WinAnsiEncoding and 66 reaches B through
        // /Differences.
        SFontFixture f({"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 65 "
                        "/Widths [500] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /B] >> "
                        "/FontDescriptor << /Flags 32 /FontFile2 3 0 R >> >>",
                        TrueTypeStream(kDejaVu, c.length1)});
        ASSERT_EQ(f.status, PDF_OK) << c.length1;
        EXPECT_TRUE(f.FreeType()->IsEmbedded()) << c.length1;
        EXPECT_NEAR(f.Advance(65), 500, 0.01);
        EXPECT_NEAR(f.Advance(0x80), fEuro, 0.01);
        EXPECT_NEAR(f.Advance(66), fB, 0.01);
    }
}

// The sum is 2147483647 + 2147483647 + 4 = 4294967298, which in 32 bits is 2. A reader that
// trusted the wrapped sum would take two bytes of the program and fall back to a host face.
TEST(SimpleFontTest, Type1LengthsSumIn64Bits)
{
    std::string t1 = ReadFile(std::string(kUrw) + "NimbusRoman-Regular.t1");
    if (t1.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // Three lengths whose 32-bit sum wraps to a small number: the whole program is still read.
    std::string stream = "<< /Length " + std::to_string(t1.size()) +
                         " /Length1 2147483647 /Length2 2147483647 /Length3 4 >>\nstream\n" + t1 + "\nendstream";
    SFontFixture f({"<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 65 /LastChar 65 /Widths [500] "
                    "/FontDescriptor << /Flags 34 /FontFile 3 0 R >> >>",
                    stream});
    ASSERT_EQ(f.status, PDF_OK);
    EXPECT_TRUE(f.FreeType()->IsEmbedded());
}

}  // namespace

namespace {

// The text of one code: its characters, one or several.
std::u32string CodeText(const SFontFixture& f, unsigned char nCode)
{
    unsigned int u = 0;
    CPdfCodePointList sequence;
    // The word "error" equals none of the expected texts, so a failed lookup shows as a plain
    // mismatch.
    if (f.font->ToUnicode(f.document.document.get(), &nCode, 1, &u, &sequence) != PDF_OK)
        return U"error";
    // An ordinary value is the character itself. The special value means that the characters are
    // in the list, in reading order, as for a ligature.
    if (u != CPdfGenericCMap::kSeveralCharacters)
        return std::u32string(1, static_cast<char32_t>(u));
    std::u32string text;
    for (unsigned i = 0; i < sequence.Size(); ++i)
        text += static_cast<char32_t>(sequence[i]);
    return text;
}

// DejaVu Sans whose only cmap is a (3,0) one sending F041 to alpha and F042 to the fi
// ligature; "" without fontTools.
std::string SymbolicDejaVu()
{
    if (!FontToolsAvailable() || ReadFile(kDejaVu).empty())
        return "";
    const std::string out = TempPath("symbolic-names.ttf");
    int nExit = -1;
    // The script finds the glyph names by Unicode value in the font's best cmap, then replaces all
    // subtables with one of format 4. Besides the two glyphs named above, F043 leads to C.
    const std::string report = RunFontTools(R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
f = TTFont(sys.argv[1])
best = f.getBestCmap()
sub = CmapSubtable.newSubtable(4)
sub.platformID, sub.platEncID, sub.language = 3, 0, 0
sub.cmap = {0xF041: best[0x3B1], 0xF042: best[0xFB01], 0xF043: best[0x43]}
f["cmap"].tables = [sub]
f.save(sys.argv[2])
)",
                                            {kDejaVu, out}, &nExit);
    // A failing script fails the test, but the empty path lets the Type 1 cases run on.
    EXPECT_EQ(nExit, 0) << report;
    return nExit == 0 ? out : "";
}

}  // namespace

// Without /Encoding or /ToUnicode, a code of the program's own encoding reads as its glyph's
// name says, ligatures letter by letter, as pdftotext reads them; codes the program does not
// encode stay themselves.
TEST(SimpleFontTest, BuiltInEncodingsReadAsTheirGlyphNames)
{
    std::string t1 = ReadFile(std::string(kUrw) + "NimbusRoman-Regular.t1");
    // An unreadable font file gives an empty string, so the one search for this text covers both a
    // missing font and a font with another encoding.
    const std::string standard = "/Encoding StandardEncoding def";
    const size_t at = t1.find(standard);
    if (at == std::string::npos)
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // A TeX-like built-in encoding in the clear part of the program.
    t1.replace(at, standard.size(),
               "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 12 /fi put dup 13 /ffl put "
               "dup 14 /uni0394 put dup 15 /Euro put dup 16 /germandbls put dup 65 /A put readonly def");
    // Wrapped after the edit, because the new encoding changes the length of the program's clear
    // part.
    const std::string fontFile = Type1ProgramStream(t1);
    const std::string symbolic = SymbolicDejaVu();
    struct SCase {
        std::string font;
        std::string program;
        std::vector<std::pair<unsigned char, std::u32string>> codes;
    };
    // Code 20 is .notdef in the new encoding and so reads as U+0014, the code itself. In the
    // second case /Differences takes over 12 only, and 13 still reads as the program's ffl.
    std::vector<SCase> cases = {
        {"/Subtype /Type1 /BaseFont /CMR10 /FontDescriptor << /Flags 4 /FontFile 3 0 R >>",
         fontFile,
         {{12, U"fi"}, {13, U"ffl"}, {14, U"\u0394"}, {15, U"\u20AC"}, {16, U"\u00DF"}, {65, U"A"}, {20, U"\x14"}}},
        // /Differences still name their codes first.
        {"/Subtype /Type1 /BaseFont /CMR10 /Encoding << /Differences [12 /B] >> /FontDescriptor << /Flags 4 "
         "/FontFile 3 0 R >>",
         fontFile,
         {{12, U"B"}, {13, U"ffl"}}},
    };
    // Added only when the font could be made. Code 0x41 is found at F000 + 41 = F041, alpha, while
    // 0x44 has no entry at F044 and stays D.
    if (!symbolic.empty())
        cases.push_back({"/Subtype /TrueType /BaseFont /DejaVuSymbolic /FontDescriptor << /Flags 4 /FontFile2 3 0 R >>",
                         TrueTypeStream(symbolic, ""),
                         {{0x41, U"\u03B1"}, {0x42, U"fi"}, {0x43, U"C"}, {0x44, U"D"}}});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.font);
        SFontFixture f({"<< /Type /Font /FirstChar 65 /LastChar 65 /Widths [500] " + c.font + " >>", c.program});
        ASSERT_EQ(f.status, PDF_OK);
        // A host face in place of the program would have another encoding, and the comparisons
        // below would mean nothing.
        ASSERT_TRUE(f.FreeType()->IsEmbedded());
        for (const auto& code : c.codes)
            EXPECT_EQ(CodeText(f, code.first), code.second) << int(code.first);
    }
    if (!symbolic.empty())
        remove(symbolic.c_str());
}

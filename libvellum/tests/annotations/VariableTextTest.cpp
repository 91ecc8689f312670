// Variable text: /DA fonts and sizes, line breaking with bidi runs and Arabic shaping over fixed
// widths, the widths from the font's faces and /W, and the lines written into an appearance.
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "ObjectHelpers.h"
#include "TestTool.h"

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <math.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// With no scaling from the matrix, measured widths depend on the text state alone.
const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The committed test font whose descender is -200 of 1000 units.
std::string DescenderFont()
{
    // Located from this source file's own path and not from a directory fixed here.
    return (std::filesystem::path(__FILE__).parent_path() / ".." / "fonts" / "data" / "vt-base.ttf").string();
}

std::u16string Units(const CPdfVariableText& text)
{
    std::u16string units;
    // Codes are two bytes, high byte first: 05 D0 becomes U+05D0. The bound i + 1 keeps a stray
    // last byte from being read as half a code.
    for (unsigned i = 0; i + 1 < text.GetCodeLength(); i += 2)
        units.push_back(static_cast<char16_t>(text.GetCodes()[i] << 8 | text.GetCodes()[i + 1]));
    return units;
}

// A run in a form that can be compared and printed. The byte count is twice the number of codes
// and includes line ends, so "ab" and a line feed are 6 bytes with a width of 2.
struct SRunText {
    int bytes;
    int line;
    float width;
    bool rtl;
    bool rtlParagraph;
    bool operator==(const SRunText& o) const
    {
        // Widths are sums of floats and get a small tolerance; the other fields must match
        // exactly.
        return bytes == o.bytes && line == o.line && fabsf(width - o.width) < 1e-4f && rtl == o.rtl &&
               rtlParagraph == o.rtlParagraph;
    }
};

// Lets gtest print the runs when a comparison fails.
std::ostream& operator<<(std::ostream& out, const SRunText& r)
{
    return out << "{" << r.bytes << ", " << r.line << ", " << r.width << ", " << r.rtl << ", " << r.rtlParagraph << "}";
}

std::vector<SRunText> Runs(const CPdfVariableText& text)
{
    std::vector<SRunText> runs;
    for (unsigned i = 0; i < text.GetRuns().Size(); ++i) {
        const CPdfVariableText::SRun& r = text.GetRuns()[i];
        runs.push_back({r.nBytes, r.nLine, r.fWidth, r.bRightToLeft != 0, r.bRightToLeftParagraph != 0});
    }
    return runs;
}

std::vector<float> LineWidths(const CPdfVariableText& text)
{
    std::vector<float> widths;
    for (unsigned i = 0; i < text.GetLineCount(); ++i)
        widths.push_back(text.GetLineWidth(static_cast<int>(i)));
    return widths;
}

// Every code one unit wide times the state's font size (line ends 0), recording what it is asked.
class CFixedWidths : public CPdfVariableText::IWidthSource {
public:
    int GetWidth(CPdfRasterDevice* pDevice, unsigned short nCode, float* pWidth) override
    {
        // Recorded before the failure check, so a code that fails is listed as well. The list
        // grows until a test clears it.
        asked.push_back(static_cast<char16_t>(nCode));
        if (failing.count(nCode))
            return PDF_ERR_INVALID;
        // Without a device or a state the size counts as 1. An entry in widths is a factor of the
        // font size: 0.5 at size 10 gives 5.
        float fSize = pDevice && pDevice->m_pState ? pDevice->m_pState->m_fFontSize : 1.0f;
        *pWidth = nCode == 10 || nCode == 13 ? 0.0f : fSize * (widths.count(nCode) ? widths[nCode] : 1.0f);
        return PDF_OK;
    }
    std::u16string asked;
    std::map<unsigned short, float> widths;
    std::set<unsigned short> failing;
};

// A document, a measuring device at font size 1 and a variable text whose /DA names Helv.
class VariableTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document was opened while the members were initialised; this only checks the result,
        // before anything depends on it.
        ASSERT_EQ(m_nOpen, 0);
        ASSERT_EQ(m_device.Begin(kIdentity), 0);
        // At size 1 a code is one unit wide, so the widths in the tests can be read as numbers of
        // codes.
        m_device.m_pState->SetFontSize(1.0f);
        ASSERT_EQ(m_text.SetDefaultAppearance("/Helv 0 Tf 0 g"), 0);
        m_text.SetWidthSource(&m_widths);
    }

    int Layout(const std::u16string& text, float fMaxWidth)
    {
        // The text is passed as zero-terminated 16-bit units without a length, so a zero inside
        // the string would end it early.
        return m_text.Layout(&m_device, reinterpret_cast<const unsigned short*>(text.c_str()), fMaxWidth);
    }

    CTestEditSession m_session{BuildValuesPdf(1), "variable-text"};
    CPdfRasterDevice m_device{nullptr, nullptr};
    // The text belongs to the open document.
    int m_nOpen = m_session.Open();
    CPdfVariableText m_text{m_session.Document()};
    CFixedWidths m_widths;
};

struct SLayoutCase {
    const char* what;
    std::u16string text;
    // In codes, since a code is one unit wide; the halves keep a limit away from an exact fit.
    float maxWidth;
    std::vector<SRunText> runs;
    std::vector<float> lines;
};

TEST_F(VariableTextTest, LayoutCases)
{
    const SLayoutCase cases[] = {
        // Breaks after the blank that follows "two": line 0 keeps that blank, not "three".
        {"words", u"one two three", 8.5f, {{16, 0, 8, false, false}, {10, 1, 5, false, false}}, {8, 5}},
        {"long word", u"abcdefghij", 3.5f, {{6, 0, 3, false, false}, {6, 1, 3, false, false}, {6, 2, 3, false, false},
                                            {2, 3, 1, false, false}}, {3, 3, 3, 1}},
        // The first character of a line stays on it however narrow the width.
        {"narrower than a character", u"ab", 0.5f, {{2, 0, 1, false, false}, {2, 1, 1, false, false}}, {1, 1}},
        {"trailing line feed", u"ab\n", 10, {{6, 0, 2, false, false}, {0, 1, 0, false, false}}, {2, 0}},
        {"two paragraphs", u"ab\r\ncd", 10, {{8, 0, 2, false, false}, {4, 1, 2, false, false}}, {2, 2}},
        {"empty", u"", 10, {}, {0}},
        {"Hebrew word in a left-to-right paragraph", u"ab \u05E9\u05DC\u05D5\u05DD", 10,
         {{6, 0, 3, false, false}, {8, 0, 4, true, false}}, {7}},
        // The paragraph's level, not the first run's (a number at level 2), gives its direction.
        {"number before Hebrew", u"2024 \u05E9\u05DC\u05D5\u05DD", 20,
         {{8, 0, 4, false, true}, {10, 0, 5, true, true}}, {9}},
        // The space that stands in for the Alef of Lam-Alef is no break point.
        {"Lam-Alef space", u"\u0644\u0627\u0645\u0645", 3.5f, {{6, 0, 3, true, true}, {2, 1, 1, true, true}}, {3, 1}},
    };
    for (const SLayoutCase& c : cases) {
        ASSERT_EQ(Layout(c.text, c.maxWidth), 0) << c.what;
        EXPECT_EQ(Runs(m_text), c.runs) << c.what;
        EXPECT_EQ(LineWidths(m_text), c.lines) << c.what;
        // The runs together must cover all the codes, line ends included, with none lost or
        // counted twice.
        unsigned nBytes = 0;
        for (const SRunText& r : Runs(m_text))
            nBytes += static_cast<unsigned>(r.bytes);
        EXPECT_EQ(nBytes, m_text.GetCodeLength()) << c.what;
    }
}

TEST_F(VariableTextTest, ArabicIsShapedBeforeItIsMeasured)
{
    // Beh, Yeh and Teh turn into their initial, medial and final forms. Lam and Alef become one
    // ligature followed by a space, which keeps the number of codes at three, and the Meem after
    // them stands isolated because the ligature does not join onward.
    struct {
        std::u16string text;
        std::u16string shaped;
    } cases[] = {
        {u"\u0628\u064A\u062A", u"\uFE91\uFEF4\uFE96"},
        {u"\u0644\u0627\u0645", u"\uFEFB\u0020\uFEE1"},
    };
    for (const auto& c : cases) {
        // The two cases share no shaped code, so a width kept from the first cannot hide a request
        // in the second.
        m_widths.asked.clear();
        ASSERT_EQ(Layout(c.text, 100), 0);
        EXPECT_EQ(Units(m_text), c.shaped);
        // The widths were asked for the presentation forms, never for the letters as typed.
        EXPECT_EQ(m_widths.asked, c.shaped);
    }
}

TEST_F(VariableTextTest, MeasureCountsLinesAndTheWidest)
{
    // The lines are 7 and 11 codes wide. With a line height of 12, the two give a height of 24 and
    // a widest of 11.
    ASSERT_EQ(Layout(u"ab \u05E9\u05DC\u05D5\u05DD\nlonger line", 100), 0);
    float fWidest = 0, fHeight = 0;
    // Starts at a value no count can have, which shows that Measure writes it.
    int nLines = -1;
    m_text.Measure(12, &fWidest, &fHeight, &nLines);
    EXPECT_EQ(nLines, 2);
    EXPECT_FLOAT_EQ(fHeight, 24);
    EXPECT_FLOAT_EQ(fWidest, 11);
    // No runs: one line's height, no lines, the widest untouched.
    ASSERT_EQ(Layout(u"", 100), 0);
    // A marker: with no runs to compare, Measure must leave the caller's value as it is.
    fWidest = 5;
    m_text.Measure(12, &fWidest, &fHeight, &nLines);
    EXPECT_FLOAT_EQ(fHeight, 12);
    EXPECT_EQ(nLines, 0);
    EXPECT_FLOAT_EQ(fWidest, 5);
}

TEST_F(VariableTextTest, FailedLayoutLeavesNothingHalfBuilt)
{
    // A layout that succeeds comes first, so that anything left over from it would show after the
    // failure.
    ASSERT_EQ(Layout(u"ab cd", 100), 0);
    m_widths.failing.insert('x');
    EXPECT_EQ(Layout(u"ab x", 100), PDF_ERR_INVALID);
    EXPECT_EQ(m_text.GetRuns().Size(), 0u);
    EXPECT_EQ(m_text.GetLineCount(), 0u);
    EXPECT_EQ(m_text.GetCodeLength(), 0u);
    // A line index outside the layout, negative ones included, gives 0 instead of reading past the
    // list.
    EXPECT_EQ(m_text.GetLineWidth(0), 0.0f);
    EXPECT_EQ(m_text.GetLineWidth(-1), 0.0f);
}

TEST_F(VariableTextTest, WidthCacheBelongsToOneScale)
{
    ASSERT_EQ(Layout(u"ab", 100), 0);
    EXPECT_FLOAT_EQ(m_text.FindWidth('a'), 1);
    // A new size makes the old widths wrong: "a" must now measure 3 and the line of two codes 6.
    m_device.m_pState->SetFontSize(3.0f);
    ASSERT_EQ(Layout(u"ab", 100), 0);
    EXPECT_FLOAT_EQ(m_text.FindWidth('a'), 3);
    EXPECT_EQ(LineWidths(m_text), std::vector<float>({6}));
    m_device.m_pState->m_fHorizontalScaling = 0.5f;
    ASSERT_EQ(Layout(u"b", 100), 0);
    // 'a' was not laid out at the new scaling, so a 0 here means that its old width of 3 was
    // dropped. FindWidth gives 0 for a code it does not hold.
    EXPECT_EQ(m_text.FindWidth('a'), 0.0f);
    ASSERT_EQ(m_text.SetDefaultAppearance("/Helv 0 Tf"), 0);
    // 'b' was measured just above at this very scale; setting a new /DA is enough to forget it.
    EXPECT_EQ(m_text.FindWidth('b'), 0.0f);
}

// The CIDFont's /W as text.
std::string Widths(const CPdfVariableText& text)
{
    // Goes from the Type0 font to its first descendant and prints /W. A missing part gives a text
    // in parentheses, so a failed comparison tells which one it was.
    CPdfArray* pDescendants = nullptr;
    CPdfDictionary* pCIDFont = nullptr;
    if (text.GetFontDictionary()->GetArray("DescendantFonts", &pDescendants) != 0 ||
        pDescendants->GetDictionary(0, &pCIDFont) != 0)
        return "(no CIDFont)";
    CPdfArray* pWidths = nullptr;
    if (pCIDFont->GetArray("W", &pWidths) != 0)
        return "(no W)";
    std::string out;
    for (unsigned i = 0; i < pWidths->Size(); ++i) {
        float f = 0;
        // The cast holds for the flat form of /W, triples of first code, last code and width. The
        // other form the PDF format allows, with an array of widths, would not fit it.
        static_cast<CPdfSimpleObject*>(pWidths->GetValue(i))->GetReal(&f);
        char number[32];
        snprintf(number, sizeof(number), "%s%g", i ? " " : "", static_cast<double>(f));
        out += number;
    }
    return out;
}

TEST_F(VariableTextTest, WidthsGoBackToGlyphSpace)
{
    // At size 10 the 'a' measures 5 and the 'b' 10; divided by the size and times 1000 they are
    // 500 and 1000. /W is in code order although the text has the 'b' first.
    m_widths.widths['a'] = 0.5f;
    m_device.m_pState->SetFontSize(10.0f);
    ASSERT_EQ(Layout(u"ba", 100), 0);
    EXPECT_EQ(Widths(m_text), "97 97 500 98 98 1000");
    // A size of 0 (or one that is not finite) writes widths 0 instead of dividing by it.
    for (float fSize : {0.0f, NAN, INFINITY}) {
        m_device.m_pState->SetFontSize(fSize);
        ASSERT_EQ(Layout(u"a", 100), 0);
        EXPECT_EQ(Widths(m_text), "97 97 0") << fSize;
    }
}

std::string Content(const CPdfAppearanceStream& writer)
{
    // The length is passed because two-byte codes put zero bytes into the content, where a C
    // string would end.
    return std::string(writer.GetContent().Data(), writer.GetContent().Length());
}

struct SLinesCase {
    const char* what;
    std::u16string text;
    int alignment;
    // 0 turns cells off.
    float cellWidth;
    std::string content;
};

// Laid out with widths 1 per code and written at size 10: a code is 100 text-array units; 10
// wide, lines 12 apart.
TEST_F(VariableTextTest, WriteTextLinesCases)
{
    // The closing element is the code of a line feed, a zero byte and an escaped n. The s suffix
    // keeps the zero bytes that a plain literal would be cut at.
    const std::string end = "(\0\\n) ] TJ\n"s;
    // "ab c" is 4 wide in 10, so centring moves it by 3 and right alignment by 6. In a cell of 3 a
    // code of 1 has 1 free on either side: -100 before the first, -200 between two, -100 after the
    // last. Right to left, 100 steps back over a code, and 200 over the one just drawn and the
    // next. For the Hebrew after "a", the run's width of 2 to the right and one code back make
    // -100.
    const SLinesCase cases[] = {
        {"left", u"ab c", 0, 0, "[(\0a\0b\0 \0c) "s + end},
        {"centred", u"ab c", 1, 0, "3.00 0.00 Td\n[(\0a\0b\0 \0c) "s + end},
        {"right", u"ab c", 2, 0, "6.00 0.00 Td\n[(\0a\0b\0 \0c) "s + end},
        {"two lines", u"ab cd", 0, 0, "[(\0a\0b\0 ) ] TJ\n0.00 -12.00 Td\n[(\0c\0d) "s + end},
        {"cells", u"ab", 0, 3, "[-100.000 (\0a) -200.000 (\0b) -100.000 "s + end},
        // A right-to-left paragraph starts at the right edge, each code left of the one before.
        {"right-to-left paragraph", u"\u05D0\u05D1", 0, 0,
         "10.00 0.00 Td\n[100.000 (\x05\xD0) 200.000 (\x05\xD1) 100.000 "s + end},
        // A right-to-left run in a left-to-right paragraph: right by its width first and after.
        {"Hebrew in Latin", u"a\u05D0\u05D1", 0, 0,
         "[(\0a) -100.000 (\x05\xD0) 200.000 (\x05\xD1) -100.000 "s + end},
    };
    for (const SLinesCase& c : cases) {
        // A limit of 3.5 breaks "ab cd" after its blank; the other cases stay on one line.
        ASSERT_EQ(Layout(c.text, c.what == std::string("two lines") ? 3.5f : 100.0f), 0) << c.what;
        CPdfAppearanceStream writer;
        ASSERT_EQ(CPdfAnnotation::WriteTextLines(&m_text, &writer, c.alignment, 10, 12, "Helv", 400, 10, c.cellWidth,
                                                 nullptr),
                  0)
            << c.what;
        EXPECT_EQ(Content(writer), c.content) << c.what;
        // The writer keeps a status of its own, so the result of WriteTextLines is not the whole
        // answer.
        EXPECT_EQ(writer.TakeStatus(), 0) << c.what;
    }
}

TEST_F(VariableTextTest, WriteTextLinesWithoutAUsableSizeWritesNoAdjustments)
{
    // Adjustments are divided by the font size, so with 0 or NaN they are left out, those for the
    // cells of 3 too. The codes stay separate elements, and the Td to the right edge remains
    // because it does not depend on the size.
    ASSERT_EQ(Layout(u"\u05D0\u05D1", 100), 0);
    for (float fSize : {0.0f, NAN}) {
        CPdfAppearanceStream writer;
        ASSERT_EQ(CPdfAnnotation::WriteTextLines(&m_text, &writer, 0, 10, 12, "Helv", 400, fSize, 3, nullptr), 0);
        EXPECT_EQ(Content(writer), "10.00 0.00 Td\n[(\x05\xD0) (\x05\xD1) (\0\\n) ] TJ\n"s);
    }
}

TEST_F(VariableTextTest, WriteTextLinesThroughAFontsSet)
{
    if (!Exists(kSans))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    // The set embeds real glyphs, so the name Helv needs a font file behind it.
    m_session.Resources().SetFontCandidates("Helv", {kSans});
    ASSERT_EQ(Layout(u"ab\u05D0", 100), 0);
    CPdfAppearanceStream writer;
    CPdfEmbeddedFontsSet fonts;
    // The set writes its own Tf, which belongs between BT and ET, so the text object is opened
    // first.
    ASSERT_EQ(writer.BeginText(), 0);
    ASSERT_EQ(CPdfAnnotation::WriteTextLines(&m_text, &writer, 0, 10, 12, "Helv", 400, 10, 0, &fonts), 0);
    // Glyph codes of F0 in first-use order; the Hebrew run's moves cancel out around its one
    // code; no line-feed element at the end.
    EXPECT_EQ(Content(writer), "BT\n/F0 10.0 Tf\n[(\0\x01\0\x02) (\0\x03) ] TJ\n"s);
}

// ---- the /DA font through real faces ----

class VariableTextFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No width source is set here, unlike in the fixture above, so widths have to come from a
        // font on the device.
        ASSERT_EQ(m_nOpen, 0);
        ASSERT_EQ(m_device.Begin(kIdentity), 0);
    }

    CTestEditSession m_session{BuildValuesPdf(1), "variable-text-font"};
    int m_nOpen = m_session.Open();
    CPdfRasterDevice m_device{nullptr, nullptr};
    CPdfVariableText m_text{m_session.Document()};
};

TEST_F(VariableTextFontTest, FontResourceIsAType0IdentityFont)
{
    // Two Tf operators: the first names the font, and /Other must not turn up in the resources.
    ASSERT_EQ(m_text.SetDefaultAppearance("0.5 g /F1 12 Tf /Other 9 Tf"), 0);
    CPdfObject* pExpected = LoadValue(
        "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /F1 /Encoding /Identity-H /DescendantFonts [<< "
        "/Type /Font /Subtype /CIDFontType2 /BaseFont /F1 /QuiverdocsSkipNewlines true /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> >>] >> >> >>");
    ASSERT_NE(pExpected, nullptr);
    // Compares by value, so the whole tree of the font is checked, including that it has no /W
    // before a layout.
    EXPECT_TRUE(SameValue(m_text.GetFontResources(), pExpected)) << DumpText(m_text.GetFontResources());
    // The test owns the value it loaded and has to give it back.
    pExpected->Release();
    // A new /DA font replaces the font dictionary and joins the resources.
    ASSERT_EQ(m_text.SetDefaultAppearance("/F2 0 Tf"), 0);
    CPdfDictionary* pFonts = nullptr;
    ASSERT_EQ(m_text.GetFontResources()->GetDictionary("Font", &pFonts), 0);
    EXPECT_NE(pFonts->Find("F1"), nullptr);
    // The same object and not a copy, so entries added to the font dictionary later show in the
    // resources as well.
    EXPECT_EQ(pFonts->Find("F2"), m_text.GetFontDictionary());
}

TEST_F(VariableTextFontTest, DefaultAppearanceStatusCases)
{
    // No Tf at all is fine and gives no font. A Tf must have a name before the size: a missing
    // operand, a string, or a name wrapped in an array is refused.
    struct {
        const char* da;
        int status;
        bool font;
    } cases[] = {
        {"0 g", 0, false},
        {"", 0, false},
        {"12 Tf", PDF_ERR_INVALID, false},
        {"(Helv) 12 Tf", PDF_ERR_INVALID, false},
        {"/Helv 12 Tf", 0, true},
        {"[/Helv] 12 Tf", PDF_ERR_INVALID, false},
    };
    for (const auto& c : cases) {
        // A new text per case, so that a font from an earlier case cannot answer for this one.
        CPdfVariableText text(m_session.Document());
        EXPECT_EQ(text.SetDefaultAppearance(c.da), c.status) << c.da;
        EXPECT_EQ(text.GetFontDictionary() != nullptr, c.font) << c.da;
    }
}

TEST_F(VariableTextFontTest, SizeZeroComesFromTheHeightAndTheDescent)
{
    std::string font = DescenderFont();
    if (!Exists(font))
        GTEST_SKIP() << "the committed test fonts are missing";
    m_session.Resources().SetFontCandidates("Helv", {font});
    struct {
        const char* da;
        float size;
    } cases[] = {
        {"/Helv 0 Tf 0 g", 13.3f},  // floor(10 x 16 / 1.2 + 0.5) / 10
        {"/Helv 9 Tf", 9.0f},
        {"0 g", 16.0f},             // no font: the height itself
        {"/Nope 0 Tf", 16.0f},      // a font the resources do not have
    };
    for (const auto& c : cases) {
        // A new device per case, so the size read below was set by this case's string.
        CPdfRasterDevice device(nullptr, nullptr);
        ASSERT_EQ(device.Begin(kIdentity), 0);
        // Puts Helv, and no other name, into this text's resources, which is what makes /Nope an
        // unknown font.
        ASSERT_EQ(m_text.SetDefaultAppearance("/Helv 0 Tf"), 0);
        EXPECT_EQ(m_text.ApplyDefaultAppearance(&device, c.da, 16), 0) << c.da;
        EXPECT_FLOAT_EQ(device.m_pState->m_fFontSize, c.size) << c.da;
    }
}

TEST_F(VariableTextFontTest, DefaultAppearanceRunsOnlyStateOperators)
{
    ASSERT_EQ(m_text.SetDefaultAppearance("/Helv 12 Tf"), 0);
    // Mixes operators for the matrix, path, clip, text and state stack with ones that set the
    // font, colour, line width and render mode. Only the latter may take effect.
    const char* da = "2 0 0 2 5 5 cm 0 0 10 10 re W n BT 1 0 0 1 7 7 Tm (x) Tj ET /Helv 12 Tf 1 0 0 rg 3 w 2 Tr q";
    ASSERT_EQ(m_text.ApplyDefaultAppearance(&m_device, da, 16), 0);
    const CPdfGraphicsState* s = m_device.m_pState;
    // Had cm run, a would be 2 and e 5; had Tm run, the text matrix would have an e of 7.
    EXPECT_EQ(s->m_CTM.a, 1.0f);
    EXPECT_EQ(s->m_CTM.e, 0.0f);
    EXPECT_EQ(m_device.m_TextMatrix.e, 0.0f);
    // The q at the end must not have pushed a state.
    EXPECT_EQ(s->m_pPrevious, nullptr);
    EXPECT_FLOAT_EQ(s->m_fFontSize, 12.0f);
    EXPECT_FLOAT_EQ(s->m_fLineWidth, 3.0f);
    EXPECT_EQ(s->m_nRenderMode, 2);
    // Opaque red in ARGB order, from 1 0 0 rg.
    EXPECT_EQ(s->GetFillColorSpace()->GetARGB(), 0xFFFF0000u);
    float x = 0, y = 0;
    // A status other than 0 means there is no current point, so re added nothing to the path.
    EXPECT_NE(m_device.GetCurrentPoint(&x, &y), 0);
}

TEST_F(VariableTextFontTest, NoUsableFontGivesAStatus)
{
    const unsigned short text[] = {'a', 0};
    float fWidth = 0;
    // No Tf: no font resource and no font on the device.
    ASSERT_EQ(m_text.SetDefaultAppearance("0 g"), 0);
    EXPECT_EQ(m_text.GetFontResources(), nullptr);
    // Without a font, measuring a glyph, laying out and building widths all report the same error,
    // and the layout keeps no runs.
    EXPECT_EQ(m_text.GetGlyphWidth(&m_device, 'a', &fWidth), PDF_ERR_INVALID);
    EXPECT_EQ(m_text.Layout(&m_device, text, 100), PDF_ERR_INVALID);
    EXPECT_EQ(m_text.BuildWidths(&m_device), PDF_ERR_INVALID);
    EXPECT_EQ(m_text.GetRuns().Size(), 0u);
}

// Prints a code twice and then its advance scaled to 1000 units per em, the same triples as in the
// flat form of /W, so the two lists can be compared number by number.
const char kAdvancesScript[] = R"(import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
print(' '.join('%d %d %.6f' % (c, c, font['hmtx'][cmap[c]][0] * 1000 / font['head'].unitsPerEm)
               for c in map(int, sys.argv[2:])))
)";

// Widths come from the face (the layout font has no /W yet) and /W carries them back in
// glyph space: both against fontTools' advances.
TEST_F(VariableTextFontTest, FaceWidthsAndTheirWAgreeWithFontTools)
{
    if (!Exists(kSans))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    std::string script = WriteTempFile("variable-text-advances.py", kAdvancesScript);
    int nExit = -1;
    std::string expected =
        RunCommand("/usr/bin/python3 -c 'import fontTools' 2>/dev/null && /usr/bin/python3 " + script + " " + kSans +
                       " 32 65 86 97 1513 65275",
                   &nExit);
    // The import runs first in the && chain, so a missing fontTools gives a skip and not a
    // failure.
    if (nExit != 0)
        GTEST_SKIP() << "fontTools is not available";
    m_session.Resources().SetFontCandidates("Helv", {kSans});
    ASSERT_EQ(m_text.SetDefaultAppearance("/Helv 12 Tf"), 0);
    ASSERT_EQ(m_text.ApplyDefaultAppearance(&m_device, "/Helv 12 Tf", 20), 0);
    // These are the codes given to the script: 1513 is U+05E9, and 65275 is U+FEFB, the ligature
    // that the Lam and Alef at the end are shaped into. The space it brings along is already in
    // the text.
    const unsigned short text[] = {'V', 'a', ' ', 'A', 0x05E9, 0x0644, 0x0627, 0};
    ASSERT_EQ(m_text.Layout(&m_device, text, 1000), 0);
    std::vector<float> values;
    for (size_t at = 0; at < expected.size();) {
        size_t next = 0;
        values.push_back(std::stof(expected.substr(at), &next));
        at += next;
        // The script's output ends with a line feed. It has to be skipped, because std::stof
        // throws when no number is left to read.
        while (at < expected.size() && isspace(static_cast<unsigned char>(expected[at])))
            ++at;
    }
    // Six codes with three numbers each.
    ASSERT_EQ(values.size(), 18u) << expected;
    std::string ours = Widths(m_text);
    std::vector<float> got;
    for (size_t at = 0; at < ours.size();) {
        size_t next = 0;
        got.push_back(std::stof(ours.substr(at), &next));
        // No blanks to skip here: the text from Widths ends with its last number, and std::stof
        // passes over the leading ones.
        at += next;
    }
    ASSERT_EQ(got.size(), values.size()) << ours;
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(got[i], values[i], 1e-3) << i;
    // The cached widths are in text space at 12 points.
    EXPECT_NEAR(m_text.FindWidth('V'), values[5] * 12 / 1000, 1e-4);
}

} // namespace

#include "fonts/PdfFreeTypeFont.h"

#include "FontTestStreams.h"
#include "SfntTestFiles.h"
#include "RasterScript.h"
#include "TestPeerRender.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPageRender.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestStext.h"
#include "TestTool.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <unistd.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kNimbusSans[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Whole pixels at 72 and 150 dpi.
const int kPageWidth = 216, kPageHeight = 108;

// The font dictionary and program of an embedded font, "" for the program when the file is
// not installed.
struct SEmbedded {
    std::string font;
    std::string program;
};

// "/FirstChar 32 /LastChar 126 /Widths [...]" with the face's own advances of the ASCII
// characters, so that both renderers place the glyphs alike; "" when FreeType cannot read it.
std::string AsciiWidths(const char* path)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string widths;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0) {
        widths = "/FirstChar 32 /LastChar 126 /Widths [";
        for (unsigned c = 32; c <= 126; ++c) {
            FT_UInt nGlyph = FT_Get_Char_Index(face, c);
            long nAdvance = FT_Load_Glyph(face, nGlyph, FT_LOAD_NO_SCALE) == 0 ? face->glyph->advance.x : 0;
            widths += std::to_string(nAdvance * 1000 / face->units_per_EM) + " ";
        }
        widths += "]";
    }
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    return widths;
}

SEmbedded Type1Font()
{
    return {"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular " + AsciiWidths(kNimbusSans) +
                " /FontDescriptor << /Flags 32 /FontName /NimbusSans-Regular /FontFile 6 0 R >> >>",
            Type1Stream(kNimbusSans)};
}

SEmbedded TrueTypeFont()
{
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " +
                AsciiWidths(kDejaVu) + " /FontDescriptor << /Flags 32 /FontName /DejaVuSans /FontFile2 6 0 R >> >>",
            TrueTypeStream(kDejaVu, "")};
}

// Text shown with one font: what the content sets before BT (a raster script), the text state,
// and what it draws after ET.
struct SText {
    std::string before;
    std::string codes;
    float size = 48;
    int mode = 0;
    float scaling = 1;
    float rise = 0;
    CPdfMatrix tm = {1, 0, 0, 1, 10.08f, 30.24f};
    std::string after;
};

std::string Number(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string Content(const SText& t)
{
    std::string m = Number(t.tm.a) + " " + Number(t.tm.b) + " " + Number(t.tm.c) + " " + Number(t.tm.d) + " " +
                    Number(t.tm.e) + " " + Number(t.tm.f);
    return t.before + "\nBT /F1 " + Number(t.size) + " Tf " + std::to_string(t.mode) + " Tr " +
           Number(t.scaling * 100) + " Tz " + Number(t.rise) + " Ts " + m + " Tm (" + t.codes + ") Tj ET\n" + t.after;
}

// A one-page file showing the text with the font as F1 (object 5, its program object 6).
std::string TextPdf(const SEmbedded& font, const SText& text)
{
    return OnePagePdf("/MediaBox [0 0 " + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
                          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>",
                      {StreamObject(Content(text)), font.font, font.program});
}

// The engine's font F1 of such a file.
struct SPageFont {
    CTestResourceManager resources;
    STestDocument document;
    CPdfFont* font = nullptr;

    explicit SPageFont(const std::string& pdf)
    {
        document = OpenPdfBytes(pdf, &resources);
        if (document.status != PDF_OK)
            return;
        CPdfIndirectObject object(document.document.get());
        if (document.document->LoadObject(5, 0, &object) == PDF_OK && object.GetObject() &&
            object.GetObject()->GetType() == PDF_TYPE_DICTIONARY)
            CreateFontFromDictionary(document.document.get(), nullptr,
                                     static_cast<CPdfDictionary*>(object.GetObject()), &font);
    }
    ~SPageFont()
    {
        if (font)
            font->Release();
    }
    CPdfFreeTypeFont* FreeType() const { return static_cast<CPdfFreeTypeFont*>(font); }
};

// Shows the text's codes one by one as text showing does (no character spacing), moving the
// text matrix by each advance; the first failing status. The advances go to pAdvances.
int ShowOnDevice(CPdfRasterDevice* d, CPdfFont* font, const SText& t, std::vector<float>* pAdvances = nullptr)
{
    int status = CRasterScript(t.before).Run(d);
    if (status != PDF_OK)
        return status;
    d->BeginText();
    CPdfGraphicsState* s = d->m_pState;
    s->SetFontSize(t.size);
    s->m_nRenderMode = t.mode;
    s->m_fHorizontalScaling = t.scaling;
    s->m_fRise = t.rise;
    d->m_TextMatrix = t.tm;
    for (unsigned char c : t.codes) {
        float fAdvance = -1;
        status = font->GetGlyph(c, d, &fAdvance, nullptr);
        if (pAdvances)
            pAdvances->push_back(fAdvance);
        if (status != PDF_OK)
            return status;
        d->TranslateTextMatrix(fAdvance, 0);
    }
    status = d->EndText();
    return status == PDF_OK ? CRasterScript(t.after).Run(d) : status;
}

SRgbImage RenderText(CPdfFont* font, const SText& t, int nDpi, int* pStatus, std::vector<float>* pAdvances = nullptr)
{
    return RenderOnDevice(
        kPageWidth, kPageHeight, nDpi, [&](CPdfRasterDevice* d) { return ShowOnDevice(d, font, t, pAdvances); },
        pStatus);
}

size_t InkedPixels(const SRgbImage& image)
{
    size_t n = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        n += image.rgb[i] != 255 || image.rgb[i + 1] != 255 || image.rgb[i + 2] != 255;
    return n;
}

// Pixels whose colour is near the given one.
size_t PixelsNear(const SRgbImage& image, int r, int g, int b)
{
    size_t n = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        n += abs(image.rgb[i] - r) < 40 && abs(image.rgb[i + 1] - g) < 40 && abs(image.rgb[i + 2] - b) < 40;
    return n;
}

// Interiors equal, at most one edge pixel in nEdgeDivisor more than 128 off and one in 8 more
// than 64 off, ink within 2%.
void ExpectLikeMutool(const SRgbImage& ours, const SRgbImage& peer, const char* name, int nEdgeDivisor)
{
    ASSERT_GT(peer.width, 0) << "mutool failed";
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    SRasterComparison r = CompareRasters(ours, peer, 2);
    ASSERT_GT(r.inkPeer, 0);
    std::ostringstream stats;
    stats << name << ": interior " << r.interior << " off " << r.interiorOff << ", edge " << r.edge << " >64 "
          << r.edgeOver64 << " >128 " << r.edgeOver128 << ", ink " << r.inkOurs / r.inkPeer;
    EXPECT_LE(r.interiorOff, r.interior / 1000) << stats.str();
    EXPECT_LE(r.edgeOver128, r.edge / nEdgeDivisor) << stats.str();
    EXPECT_LE(r.edgeOver64, r.edge / 8) << stats.str();
    EXPECT_NEAR(r.inkOurs / r.inkPeer, 1.0, 0.02) << stats.str();
}

struct SPeerCase {
    const char* name;
    bool trueType;
    SText text;
};

void PrintTo(const SPeerCase& c, std::ostream* out)
{
    *out << c.name;
}

class GlyphPeerCases : public ::testing::TestWithParam<SPeerCase> {};

// Glyphs drawn through the font straight onto the device look like mutool's rendering of the
// same text at 150 dpi: interiors equal, edges within anti-aliasing differences. Origins sit on
// whole pixels, since mutool moves glyphs to its own sub-pixel grid.
TEST_P(GlyphPeerCases, LooksLikeMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    const SPeerCase& c = GetParam();
    SEmbedded font = c.trueType ? TrueTypeFont() : Type1Font();
    if (font.program.empty())
        GTEST_SKIP() << (c.trueType ? "fonts-dejavu" : "fonts-urw-base35") << " is not installed";
    std::string pdf = TextPdf(font, c.text);
    SPageFont f(pdf);
    ASSERT_NE(f.font, nullptr);
    ASSERT_TRUE(f.FreeType()->IsEmbedded());
    int status = -1;
    SRgbImage ours = RenderText(f.font, c.text, 150, &status);
    ASSERT_EQ(status, PDF_OK);
    const std::string path = WriteTempFile("glyphs.pdf", pdf);
    SRgbImage peer = RenderPdfWithMutool(path, 150);
    unlink(path.c_str());
    ExpectLikeMutool(ours, peer, c.name, 40);
}

SText Text(std::string codes, int mode, std::string before = "", std::string after = "")
{
    SText t;
    t.codes = std::move(codes);
    t.mode = mode;
    t.before = std::move(before);
    t.after = std::move(after);
    return t;
}

SText Transformed(SText t, float size, float scaling, float rise, CPdfMatrix tm)
{
    t.size = size;
    t.scaling = scaling;
    t.rise = rise;
    t.tm = tm;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GlyphPeerCases,
    ::testing::Values(
        SPeerCase{"type1-fill", false, Text("Rag&Q", 0, "0.8 0 0 rg")},
        SPeerCase{"type1-stroke", false, Text("Rag&Q", 1, "1.5 w 0 0 1 RG 1 j")},
        SPeerCase{"type1-fill-stroke-scaled-risen", false,
                  Transformed(Text("Rag", 2, "1 0 0 rg 0 0 1 RG 2 w"), 40, 1.5f, 6.24f, CPdfMatrix{1, 0, 0, 1, 8.16f, 20.16f})},
        SPeerCase{"type1-rotated-skewed", false,
                  Transformed(Text("Whoa", 0), 36, 1, 0, CPdfMatrix{0.9f, 0.35f, -0.1f, 0.95f, 20.16f, 10.08f})},
        SPeerCase{"type1-clip-then-fill", false, Text("OHM", 7, "", "0 0.6 0 rg 0 0 216 108 re f")},
        SPeerCase{"truetype-fill", true, Text("Rag&Q", 0)},
        SPeerCase{"truetype-fill-stroke-clip", true,
                  Text("Bu", 6, "0.2 0.2 0.9 rg 1 0 0 RG 3 w 0 J", "0 0 0 rg 0 40 216 8 re f")},
        // 12 points over 2048 units per em: stroked at a scaled-up outline.
        SPeerCase{"truetype-small-stroke", true,
                  Transformed(Text("stroked text", 1, "0.5 w"), 12, 1, 0, CPdfMatrix{1, 0, 0, 1, 10.08f, 40.32f})}),
    [](const ::testing::TestParamInfo<SPeerCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

class GlyphDrawTest : public ::testing::Test {
protected:
    // The engine's embedded DejaVu (TrueType) or Nimbus Sans (Type 1); skips without the face.
    void OpenFont(bool bTrueType)
    {
        SEmbedded font = bTrueType ? TrueTypeFont() : Type1Font();
        if (font.program.empty())
            GTEST_SKIP() << (bTrueType ? "fonts-dejavu" : "fonts-urw-base35") << " is not installed";
        m_font.reset(new SPageFont(TextPdf(font, SText())));
        ASSERT_NE(m_font->font, nullptr);
    }

    std::unique_ptr<SPageFont> m_font;
};

// What the device was left with after a text object.
struct SClipTrace {
    bool textClip = false;
    std::vector<unsigned char> mask;  // the text-clip mask before ET
};

// The modes paint the fill colour, the stroke colour and the text clip as their table says;
// the clip of modes 5 and 6 is the filled shape, not the stroke.
TEST_F(GlyphDrawTest, RenderModesPaintAndClipAsTheirTable)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    const std::string colours = "1 0 0 rg 0 0 1 RG 2 w";
    struct {
        int mode;
        bool fill, stroke, clip;
    } cases[] = {
        {0, true, false, false}, {1, false, true, false}, {2, true, true, false}, {3, false, false, false},
        {4, true, false, true},  {5, false, true, true},  {6, true, true, true},  {7, false, false, true},
    };
    std::vector<unsigned char> filledShape;
    for (const auto& c : cases) {
        SText t = Text("HO", c.mode, colours);
        SClipTrace trace;
        std::vector<float> advances;
        int status = -1;
        SRgbImage image = RenderOnDevice(
            kPageWidth, kPageHeight, 72,
            [&](CPdfRasterDevice* d) {
                // Everything up to ET: the clip mask is still the glyphs' coverage then.
                int s = CRasterScript(t.before).Run(d);
                d->BeginText();
                d->m_pState->SetFontSize(t.size);
                d->m_pState->m_nRenderMode = t.mode;
                d->m_TextMatrix = t.tm;
                for (unsigned char code : t.codes) {
                    float a = -1;
                    if (s == PDF_OK)
                        s = f.font->GetGlyph(code, d, &a, nullptr);
                    advances.push_back(a);
                    d->TranslateTextMatrix(a, 0);
                }
                trace.textClip = d->m_bTextClip;
                if (d->m_pTextClipMask)
                    trace.mask.assign(d->m_pTextClipMask, d->m_pTextClipMask + kPageWidth * kPageHeight);
                if (s == PDF_OK)
                    s = d->EndText();
                return s;
            },
            &status);
        ASSERT_EQ(status, PDF_OK) << c.mode;
        EXPECT_EQ(PixelsNear(image, 255, 0, 0) > 200, c.fill) << c.mode;
        EXPECT_EQ(PixelsNear(image, 0, 0, 255) > 200, c.stroke) << c.mode;
        if (!c.fill && !c.stroke) {
            EXPECT_EQ(InkedPixels(image), 0u) << c.mode;
        }
        EXPECT_EQ(trace.textClip, c.clip) << c.mode;
        ASSERT_EQ(advances.size(), 2u);
        EXPECT_GT(advances[0], 20.0f) << c.mode;
        if (c.mode == 4)
            filledShape = trace.mask;
        if (c.clip) {
            ASSERT_FALSE(filledShape.empty());
            EXPECT_EQ(trace.mask, filledShape) << c.mode;
        }
    }
}

// A space (an outline without points) calls nothing on the device, not even the clip
// marking, whatever the mode; a mode outside 0-7 fails a real glyph and writes no advance.
TEST_F(GlyphDrawTest, SpacesDrawNothingAndBadModesFail)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    for (int mode : {0, 7, 8, -1}) {
        int status = -1;
        bool bClip = true;
        float fSpace = -1, fLetter = 0;
        int nLetter = 0;
        RenderOnDevice(
            kPageWidth, kPageHeight, 72,
            [&](CPdfRasterDevice* d) {
                d->BeginText();
                d->m_pState->SetFontSize(10);
                d->m_pState->m_nRenderMode = mode;
                int s = f.font->GetGlyph(' ', d, &fSpace, nullptr);
                bClip = d->m_bTextClip;
                nLetter = f.font->GetGlyph('A', d, &fLetter, nullptr);
                return s;
            },
            &status);
        EXPECT_EQ(status, PDF_OK) << mode;
        EXPECT_FALSE(bClip) << mode;
        // The /Widths value.
        EXPECT_NEAR(fSpace, 3.17, 1e-4) << mode;
        EXPECT_EQ(nLetter, mode >= 0 && mode <= 7 ? PDF_OK : PDF_ERR_INVALID) << mode;
    }
}

// Each glyph is loaded once per face; the cached outline draws the same pixels again.
TEST_F(GlyphDrawTest, GlyphsAreLoadedOnceAndDrawnAlike)
{
    OpenFont(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    int status = -1;
    SText t = Text("aa", 0);
    t.tm = CPdfMatrix{1, 0, 0, 1, 10, 30};
    SRgbImage image = RenderText(f.font, t, 72, &status);
    ASSERT_EQ(status, PDF_OK);
    EXPECT_EQ(f.FreeType()->GetCachedGlyphCount(), 1u);
    // The second 'a', one advance (26.7 points) to the right, is drawn from the cached outline
    // with as much ink as the first.
    size_t nLeft = 0, nRight = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            (x < 10 + 26 ? nLeft : nRight) += image.At(x, y)[0] < 128;
    EXPECT_GT(nLeft, 100u);
    EXPECT_NEAR(static_cast<double>(nRight), static_cast<double>(nLeft), nLeft * 0.1);
    RenderText(f.font, Text("ab", 0), 72, &status);
    EXPECT_EQ(f.FreeType()->GetCachedGlyphCount(), 2u);
}

// Whether the picture equals the other shifted by dx columns (pixels shifted in from outside
// count as white), within columns x0..x1.
bool EqualShifted(const SRgbImage& a, const SRgbImage& b, int dx, int x0, int x1)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = a.At(x, y);
            static const unsigned char kWhite[3] = {255, 255, 255};
            const unsigned char* q = x - dx >= 0 && x - dx < b.width ? b.At(x - dx, y) : kWhite;
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                return false;
        }
    return true;
}

// A glyph drawn again at one size is painted from its rendered coverage: whole pixels apart it
// is the same picture moved, positions are kept to a quarter pixel, a clip box cuts the cached
// picture, and the cache stays bounded however many sizes are drawn.
TEST_F(GlyphDrawTest, RepeatedGlyphsComeFromTheCoverageCache)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    auto draw = [&](float x, const char* before = "") {
        int status = -1;
        SText t = Transformed(Text("O", 0, before), 40, 1, 0, CPdfMatrix{1, 0, 0, 1, x, 30});
        SRgbImage image = RenderText(f.font, t, 72, &status);
        EXPECT_EQ(status, PDF_OK);
        return image;
    };
    const SRgbImage first = draw(20);
    ASSERT_GT(InkedPixels(first), 100u);
    ASSERT_EQ(f.FreeType()->GetCachedCoverageCount(), 1u);
    EXPECT_TRUE(EqualShifted(draw(23), first, 3, 0, kPageWidth));
    EXPECT_TRUE(EqualShifted(draw(20.05f), first, 0, 0, kPageWidth));
    EXPECT_EQ(f.FreeType()->GetCachedCoverageCount(), 1u);
    const SRgbImage quarter = draw(20.25f);
    EXPECT_EQ(f.FreeType()->GetCachedCoverageCount(), 2u);
    EXPECT_FALSE(EqualShifted(quarter, first, 0, 0, kPageWidth));
    // The O spans about x 22-50: clipped at 36, the left part is the cached picture's.
    const SRgbImage clipped = draw(20, "0 0 36 108 re W n");
    EXPECT_TRUE(EqualShifted(clipped, first, 0, 0, 36));
    EXPECT_TRUE(EqualShifted(clipped, first, 1000, 36, kPageWidth)) << "white right of the clip";
    // About 1.7 MB of coverage over these sizes: the cache is emptied on the way.
    unsigned nMost = 0;
    for (int size = 20; size <= 220; ++size) {
        int status = -1;
        SRgbImage image = RenderText(f.font, Transformed(Text("W", 0), static_cast<float>(size), 1, 0,
                                                         CPdfMatrix{1, 0, 0, 1, 0, 0}),
                                     72, &status);
        ASSERT_EQ(status, PDF_OK);
        ASSERT_GT(InkedPixels(image), 0u) << size;
        nMost = std::max(nMost, f.FreeType()->GetCachedCoverageCount());
    }
    EXPECT_LT(f.FreeType()->GetCachedCoverageCount(), nMost);
}

// Glyphs painted in a plain state give the pixels that a clip mask covering everything (which
// sends each pixel through the whole compositing) gives: fill and stroke, opaque and at half
// alpha, over a grey backdrop.
TEST_F(GlyphDrawTest, PlainStatesPaintGlyphsAsCompositingDoes)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    const std::string backdrop = "0.5 g 0 0 216 54 re f 0.8 0.1 0.1 rg 0.1 0.1 0.8 RG 2 w ";
    const std::string everything = "-10 -10 m 400 -10 l -10 400 l h W n ";
    for (const char* state : {"", "/H gs "}) {
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(state) + " mode " + std::to_string(mode));
            int status = -1;
            const std::string script = std::string("% gs /H << /ca 0.5 /CA 0.5 >>\n") + backdrop + state;
            SRgbImage plain = RenderText(f.font, Text("Ag&W", mode, script), 72, &status);
            ASSERT_EQ(status, PDF_OK);
            SRgbImage masked = RenderText(f.font, Text("Ag&W", mode, script + everything), 72, &status);
            ASSERT_EQ(status, PDF_OK);
            EXPECT_GT(InkedPixels(plain), 1000u);
            EXPECT_EQ(plain.rgb, masked.rgb);
        }
    }
}

// What FreeType cannot be handed draws nothing and still advances: matrices outside its fixed
// point, a text matrix that squeezes the glyph to a line before stroking. Pens and miter limits
// far beyond any page are clamped and draw.
TEST_F(GlyphDrawTest, OutOfRangeMatricesAndPensDrawNothingButAdvance)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    const float kA = 0.684f;  // the /Widths value of A
    const int kAny = -1;
    struct {
        const char* name;
        SText text;
        float advance;  // of the A
        int inked;      // 0, 1 or kAny
    } cases[] = {
        {"size 1e9", Transformed(Text("A", 2), 1e9f, 1, 0, CPdfMatrix{1, 0, 0, 1, 10, 30}), 1e9f * kA, false},
        {"text matrix 1e30", Transformed(Text("A", 0), 10, 1, 0, CPdfMatrix{1e30f, 0, 0, 1e30f, 10, 30}), 10 * kA,
         false},
        {"position 1e12", Transformed(Text("A", 0), 10, 1, 0, CPdfMatrix{1, 0, 0, 1, 1e12f, 30}), 10 * kA, false},
        {"NaN rise", Transformed(Text("A", 2), 10, 1, NAN, CPdfMatrix{1, 0, 0, 1, 10, 30}), 10 * kA, false},
        {"zero scaling stroked", Transformed(Text("A", 1), 10, 0, 0, CPdfMatrix{1, 0, 0, 1, 10, 30}), 0, false},
        {"flat text matrix stroked", Transformed(Text("A", 1), 40, 1, 0, CPdfMatrix{1, 0, 0, 0, 10, 30}), 40 * kA,
         false},
        // The pen is clamped far beyond the page; what FreeType's stroker makes of a pen a
        // hundred times the glyph is its own.
        {"pen 1e9", Transformed(Text("A", 1, "1000000000 w"), 40, 1, 0, CPdfMatrix{1, 0, 0, 1, 10, 30}), 40 * kA,
         kAny},
        {"miter limit 1e8, odd cap and join", Transformed(Text("A", 1, "100000000 M 9 J 9 j 3 w"), 40, 1, 0,
                                                          CPdfMatrix{1, 0, 0, 1, 10, 30}),
         40 * kA, true},
    };
    for (const auto& c : cases) {
        int status = -1;
        std::vector<float> advances;
        SRgbImage image = RenderText(f.font, c.text, 72, &status, &advances);
        ASSERT_EQ(status, PDF_OK) << c.name;
        ASSERT_EQ(advances.size(), 1u);
        EXPECT_NEAR(advances[0], c.advance, fabs(c.advance) * 1e-5) << c.name;
        if (c.inked != kAny) {
            EXPECT_EQ(InkedPixels(image) > 0, c.inked == 1) << c.name;
        }
    }
}

// Text far larger than the page is rendered only inside the clip box: a 100000-point period
// covering the page paints every pixel without a glyph-sized bitmap.
TEST_F(GlyphDrawTest, HugeTextRendersOnlyInsideTheClip)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    // DejaVu's period spans x 219-430 and y 0-254 of 2048 units: at 100000 points the square
    // from (10693, 0) to (20996, 12402), shifted by -11693, -1000, covers the page.
    for (int mode : {0, 2, 6}) {
        int status = -1;
        SText t = Transformed(Text(".", mode, "0 w"), 100000, 1, 0, CPdfMatrix{1, 0, 0, 1, -11693, -1000});
        SRgbImage image = RenderText(f.font, t, 150, &status);
        ASSERT_EQ(status, PDF_OK) << mode;
        EXPECT_EQ(InkedPixels(image), static_cast<size_t>(image.width) * image.height) << mode;
        EXPECT_EQ(image.At(0, 0)[0], 0) << mode;
    }
}

// A line width of 0 strokes with a pen one device pixel wide, as that width does (up to the
// rounding of the pen radius to 1/64 unit).
TEST_F(GlyphDrawTest, HairlineIsOneDevicePixelWide)
{
    OpenFont(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    SPageFont& f = *m_font;
    auto ink = [&](float fWidth) {
        int status = -1;
        SRgbImage image = RenderText(f.font, Text("Og", 1, Number(fWidth) + " w"), 150, &status);
        EXPECT_EQ(status, PDF_OK) << fWidth;
        double fInk = 0;
        for (uint8_t v : image.rgb)
            fInk += 255 - v;
        return fInk;
    };
    const double fHairline = ink(0), fOnePixel = ink(72.0f / 150.0f);
    EXPECT_GT(fHairline, 0);
    EXPECT_NEAR(fHairline / fOnePixel, 1.0, 0.01);
    EXPECT_GT(ink(2 * 72.0f / 150.0f) / fHairline, 1.6);
}

// DejaVu rewritten by fontTools: "symbol" keeps only a (3,0) cmap with the printable ASCII
// characters at F020-F07E; "upem0" sets units per em to 0. "" when fontTools is missing.
std::string DerivedDejaVu(const std::string& mode)
{
    if (!FontToolsAvailable() || ReadFile(kDejaVu).empty())
        return "";
    const std::string out = TempPath("derived-" + mode + ".ttf");
    int nExit = -1;
    std::string report = RunFontTools(R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
f = TTFont(sys.argv[1])
if sys.argv[3] == "symbol":
    best = f.getBestCmap()
    sub = CmapSubtable.newSubtable(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF000 + c: best[c] for c in range(0x20, 0x7F) if c in best}
    f["cmap"].tables = [sub]
else:
    f["head"].unitsPerEm = 0
f.save(sys.argv[2])
)",
                                      {kDejaVu, out, mode}, &nExit);
    EXPECT_EQ(nExit, 0) << report;
    return nExit == 0 ? out : "";
}

// A symbolic TrueType font whose only cmap is (3,0) finds its glyphs at F000 + code and draws
// them as the Unicode face draws the same characters.
TEST_F(GlyphDrawTest, SymbolicCmapDrawsTheSameGlyphs)
{
    OpenFont(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string path = DerivedDejaVu("symbol");
    if (path.empty())
        GTEST_SKIP() << "fontTools is not available to /usr/bin/python3";
    const SEmbedded symbolic = {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSymbolic " + AsciiWidths(kDejaVu) +
                                    " /FontDescriptor << /Flags 4 /FontName /DejaVuSymbolic /FontFile2 6 0 R >> >>",
                                TrueTypeStream(path, "")};
    SPageFont f(TextPdf(symbolic, SText()));
    ASSERT_NE(f.font, nullptr);
    ASSERT_TRUE(f.FreeType()->IsEmbedded());
    // One character at a time: a symbolic font keeps its glyphs' own advances.
    for (const char* c : {"R", "a", "g", "&", "Q"}) {
        int status = -1;
        SRgbImage expected = RenderText(m_font->font, Text(c, 0), 72, &status);
        ASSERT_EQ(status, PDF_OK);
        SRgbImage drawn = RenderText(f.font, Text(c, 0), 72, &status);
        ASSERT_EQ(status, PDF_OK);
        EXPECT_GT(InkedPixels(drawn), 50u) << c;
        EXPECT_EQ(drawn.rgb, expected.rgb) << c;
    }
    unlink(path.c_str());
}

// A face claiming 0 units per em draws and measures as if it had 1000 (FreeType may refuse
// it, and then a system face draws): nothing divides by it.
TEST_F(GlyphDrawTest, ZeroUnitsPerEmDividesByNothing)
{
    const std::string path = DerivedDejaVu("upem0");
    if (path.empty())
        GTEST_SKIP() << "fontTools or fonts-dejavu is not available";
    const SEmbedded font = {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                            "/FirstChar 65 /LastChar 65 /Widths [700] /FontDescriptor << /Flags 32 /FontName "
                            "/DejaVuSans /FontFile2 6 0 R >> >>",
                            TrueTypeStream(path, "")};
    SPageFont f(TextPdf(font, SText()));
    ASSERT_NE(f.font, nullptr);
    for (int mode : {0, 1, 2}) {
        int status = -1;
        std::vector<float> advances;
        SRgbImage image = RenderText(f.font, Text("AB", mode, "1 w"), 72, &status, &advances);
        ASSERT_EQ(status, PDF_OK) << mode;
        ASSERT_EQ(advances.size(), 2u);
        EXPECT_FLOAT_EQ(advances[0], 48 * 0.7f) << mode;
        EXPECT_TRUE(advances[1] > 0 && advances[1] < 48 * 2) << advances[1];
        EXPECT_GT(InkedPixels(image), 100u) << mode;
    }
    unlink(path.c_str());
}


// Pages showing text in each kind of font, drawn by vellum-tool render and by mutool at 150
// dpi: interiors equal, edges within anti-aliasing differences. Origins sit on whole pixels.
struct SPagePeerCase {
    const char* name;
    std::string font;     // object 5
    std::string program;  // object 6, "" when the face is missing
    std::string content;
};

// A Type 3 font of two glyphs of one square procedure (d1: drawn in the text colour) and two
// widths, over a translated font matrix.
SEmbedded Type3Font()
{
    return {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0.05 0] "
            "/CharProcs << /sq 6 0 R /wide 6 0 R >> /FirstChar 65 /LastChar 66 "
            "/Widths [800 1000] /Encoding << /Differences [65 /sq /wide] >> >>",
            StreamObject("800 0 0 0 700 700 d1 1 0 0 rg 0 0 700 700 re f")};
}

SEmbedded IdentityFont()
{
    return {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [<< /Type "
            "/Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(Identity) /Supplement 0 >> /DW 1000 /W [36 [700 650] 68 72 600] /FontDescriptor << /Flags 32 /FontName "
            "/DejaVuSans /FontFile2 6 0 R >> >>] >>",
            TrueTypeStream(kDejaVu, "")};
}

class FontPagePeerCases : public ::testing::TestWithParam<int> {};

std::vector<SPagePeerCase> PagePeerCases()
{
    SEmbedded type1 = Type1Font(), trueType = TrueTypeFont(), type3 = Type3Font(), cid = IdentityFont();
    return {
        {"type1", type1.font, type1.program, "BT /F1 40 Tf 10.08 30.24 Td (Rag&Q) Tj 0 1 0 rg 2 Tr 1.44 w 0 40 Td (Wo) Tj ET"},
        {"truetype", trueType.font, trueType.program,
         "BT /F1 36 Tf 120 Tz 2 Tc 10.08 30.24 Td (Bug?) Tj 0 0 1 rg 100 Tz 0 Tc 0 40.32 Td [(A) -300 (V) 200 (a)] TJ ET"},
        // 48 points: square sides, advances and the matrix shift are whole pixels at 150 dpi.
        {"type3", type3.font, type3.program, "0 0 1 rg BT /F1 48 Tf 10.08 30.24 Td (ABAB) Tj ET"},
        // Glyph ids of DejaVu: 36 A, 37 B, 68 a, 69 b, 70 c.
        {"cid-identity", cid.font, cid.program, "BT /F1 36 Tf 10.08 30.24 Td <0024002500440045> Tj ET"},
    };
}

TEST_P(FontPagePeerCases, RendersLikeMutool)
{
    SKIP_WITHOUT_TOOLS("mutool");
    const SPagePeerCase c = PagePeerCases()[static_cast<size_t>(GetParam())];
    if (c.program.empty())
        GTEST_SKIP() << "the face of " << c.name << " is not installed";
    const std::string pdf = WriteTempFile(std::string(c.name) + ".pdf",
                                          OnePagePdf("/MediaBox [0 0 216 108] /Contents 4 0 R /Resources << /Font << "
                                                     "/F1 5 0 R >> >>",
                                                     {StreamObject(c.content), c.font, c.program}));
    SToolRun run;
    SRgbImage ours = RenderPdfWithTool(pdf, "--dpi 150 --no-annots", &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    SRgbImage peer = RenderPdfWithMutool(pdf, 150);
    unlink(pdf.c_str());
    // A square edge at an exact pixel boundary may round to either side: one column.
    ExpectLikeMutool(ours, peer, c.name, 25);
}

// Where each character starts, as `vellum-tool chars` and mutool's structured text place it:
// the advances (widths, Tc, Tz, TJ, the font matrix) add up alike. Spaces are left out, as
// mutool makes up its own.
void ExpectOriginsLikeMutool(const std::string& path)
{
    bool bOk = false;
    std::vector<SStextChar> peer = MutoolStextChars(path, 1, &bOk);
    ASSERT_TRUE(bOk);
    SToolRun run = RunVellumTool("chars " + QuoteArgument(path) + " 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<float> ours, theirs;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        unsigned u = 0;
        float x = 0;
        ASSERT_EQ(sscanf(line.c_str(), "U+%X %f", &u, &x), 2) << line;
        if (u != ' ')
            ours.push_back(x);
    }
    for (const SStextChar& c : peer)
        if (c.c != ' ')
            theirs.push_back(c.x);
    ASSERT_EQ(ours.size(), theirs.size()) << run.out;
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 0.05) << "character " << i;
}

TEST_P(FontPagePeerCases, AdvancesFollowMutool)
{
    SKIP_WITHOUT_TOOLS("mutool");
    const SPagePeerCase c = PagePeerCases()[static_cast<size_t>(GetParam())];
    if (c.program.empty())
        GTEST_SKIP() << "the face of " << c.name << " is not installed";
    const std::string pdf = WriteTempFile(std::string(c.name) + "-chars.pdf",
                                          OnePagePdf("/MediaBox [0 0 216 108] /Contents 4 0 R /Resources << /Font << "
                                                     "/F1 5 0 R >> >>",
                                                     {StreamObject(c.content), c.font, c.program}));
    ExpectOriginsLikeMutool(pdf);
    unlink(pdf.c_str());
}

// Type 1C subsets as ghostscript writes them draw and advance as mutool draws them.
TEST(GlyphDrawPageTest, GhostscriptType1CLikeMutool)
{
    SKIP_WITHOUT_TOOLS("mutool", "ps2pdf");
    const std::string pdf = GhostscriptType1CPdf();
    ASSERT_FALSE(pdf.empty()) << "ps2pdf failed";
    SToolRun run;
    SRgbImage ours = RenderPdfWithTool(pdf, "--dpi 150 --no-annots", &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectLikeMutool(ours, RenderPdfWithMutool(pdf, 150), "type1c", 25);
    ExpectOriginsLikeMutool(pdf);
    unlink(pdf.c_str());
}

// A non-embedded Helvetica (a producer's page: no descriptor, no /Widths) draws with the base
// fonts' sans face as mutool draws it; without any system face its text is left out and the
// rest of the page still drawn.
TEST(GlyphDrawPageTest, NonEmbeddedStandardFontOfTheCorpus)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("mutool");
    if (ReadWholeFile(kNimbusSans).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    const std::string path = CorpusPath("008-reportlab-inline-image/inline-image.pdf");
    SToolRun run;
    SRgbImage ours = RenderPdfWithTool(path, "--dpi 150 --no-annots", &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const SRgbImage peer = RenderPdfWithMutool(path, 150);
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    // The 12-point "Test" from (200, 100) at 150 dpi, right of the image (whose sample edges
    // the two place differently).
    // Its origin is not on a whole pixel, and mutool moves glyphs to its own sub-pixel grid:
    // edges may be half a pixel apart, interiors and ink not.
    auto text = [](const SRgbImage& page) { return CropImage(page, 419, page.height - 240, 80, 40); };
    const SRasterComparison cmp = CompareRasters(text(ours), text(peer), 2);
    ASSERT_GT(cmp.inkPeer, 0);
    EXPECT_LE(cmp.interiorOff, cmp.interior / 1000);
    EXPECT_LE(cmp.edgeOver128, cmp.edge / 20);
    EXPECT_NEAR(cmp.inkOurs / cmp.inkPeer, 1.0, 0.02);
    ExpectOriginsLikeMutool(path);

    STestDocument doc = OpenPdfPath(path);
    ASSERT_EQ(doc.status, PDF_OK);
    // 200 x 200 pixels over 595 x 842 points: the image's 100 points from (100, 100) are
    // columns 34-67 and rows 153-176; it is black but for a few white samples.
    SPageRender r = RenderTestPage(doc.document.get(), 0, 1, true, 200, 0xFFFFFFFF);
    EXPECT_EQ(r.status, PDF_OK);
    EXPECT_EQ(r.warnings, std::vector<int>{PDF_ERR_NOT_IMPLEMENTED});
    int nDark = 0;
    for (int y = 155; y < 175; ++y)
        for (int x = 36; x < 66; ++x)
            nDark += (r.At(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(nDark, 30 * 20 / 2);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontPagePeerCases, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = PagePeerCases()[static_cast<size_t>(info.param)].name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

}  // namespace

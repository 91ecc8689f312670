// Free text annotations: /DA font, size and colour, callouts, borders, the text's size, what
// saving keeps, and the saved box read back by poppler, mutool and qpdf.
#include "AnnotationTestSupport.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestPeerText.h"
#include "TestTool.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfFreeTextAnnotation.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <math.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

CPdfFreeTextAnnotation* FreeText(const AnnotationPtr& a)
{
    return static_cast<CPdfFreeTextAnnotation*>(a.get());
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string DefaultAppearance(const AnnotationPtr& a)
{
    const CPdfAsciiStringBuffer& da = FreeText(a)->GetDefaultAppearance();
    return std::string(da.CStr(), da.Length());
}

// The appearance as drawing writes it (codes of the /DA font, no embedded fonts).
std::string DrawnContent(const AnnotationPtr& a, int nRotation = 0)
{
    CPdfAppearanceStream stream;
    EXPECT_EQ(FreeText(a)->WriteAppearance(&stream, nRotation, nullptr), PDF_OK);
    return std::string(stream.GetContent().Data(), stream.GetContent().Length());
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The box's border is stroked when its clip rectangle is followed by a width, not by "n".
bool StrokesBorder(const std::string& content)
{
    const size_t at = content.find("W*\n");
    return at != std::string::npos && content.compare(at + 3, 2, "n\n") != 0;
}

std::string FreeTextDictionary(const std::string& entries)
{
    return "<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 200] " + entries + " >>";
}

// A resource manager without system fonts: no /DA font can be loaded.
class CNoFonts : public CTestResourceManager {
public:
    int GetSystemFontPath(CPdfDocument*, const char*, const char*, int, int, int, FT_LibraryRec_*,
                          FT_FaceRec_**) override
    {
        return PDF_ERR_NOT_FOUND;
    }
};

}  // namespace

// A new box is Helvetica 20 in black without the Print flag, and saves /Q 0 and no /RD.
TEST(FreeTextAnnotationTest, NewBoxesAreHelvetica20InBlack)
{
    SEdited edited("<< /Subtype /Square /Rect [0 0 10 10] >>", "freetext-new");
    CPdfAnnotation* pNew = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateNewInRect(PDF_ANNOT_FREETEXT, edited.session.Document(), {300, 200}, {100, 100},
                                              &pNew),
              PDF_OK);
    AnnotationPtr a(pNew);
    EXPECT_EQ(DefaultAppearance(a), "/Helvetica 20 Tf 0.00 0.00 0.00 rg");
    EXPECT_EQ(a->GetFlags() & PDF_ANNOT_FLAG_PRINT, 0);
    CPdfAsciiStringBuffer name;
    int nSize = 0;
    ASSERT_EQ(FreeText(a)->GetFontTypeface(&name), PDF_OK);
    ASSERT_EQ(FreeText(a)->GetFontSize(&nSize), PDF_OK);
    EXPECT_STREQ(name.CStr(), "Helvetica");
    EXPECT_EQ(nSize, 20);
    EXPECT_EQ(FreeText(a)->GetFontColorRGB() & 0xFFFFFF, 0);
    ASSERT_EQ(a->SetContents(Units(u"Hi")), PDF_OK);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    CPdfDictionary* pStored = edited.Stored(a->GetObjectNumber());
    ASSERT_TRUE(pStored);
    CPdfDocument* pDocument = edited.session.Document();
    EXPECT_EQ(Dump(pDocument, pStored->Find("DA")), "(/Helvetica 20 Tf 0.00 0.00 0.00 rg)");
    EXPECT_EQ(Dump(pDocument, pStored->Find("Q")), "0");
    EXPECT_EQ(Dump(pDocument, pStored->Find("RD")), "absent");
    EXPECT_EQ(Dump(pDocument, pStored->Find("CL")), "absent");
    EXPECT_NE(Dump(pDocument, pStored->Find("AP")), "absent");
}

// Font, size and colour as the /DA gives them; sizes saturate, a /DA without a font falls
// back to Helvetica 20.
TEST(FreeTextAnnotationTest, DefaultAppearancesGiveFontSizeAndColour)
{
    struct SCase {
        std::string da;
        std::string font;
        int minSize, maxSize;
        uint32_t color;
        std::string rebuilt;  // /DA after the load, when it is rewritten
    };
    const std::vector<SCase> cases = {
        // Size 0: derived from the reference height 16 less the font's descent.
        {"/Helv 0 Tf 1 0 0 rg", "Helv", 12, 15, 0xFFFF0000u, ""},
        {"/Helvetica 12 Tf 0 0 1 rg", "Helvetica", 12, 12, 0xFF0000FFu, ""},
        {"/Helvetica 12.9 Tf 0 g", "Helvetica", 12, 12, 0xFF000000u, ""},
        {"/Helvetica 20000 Tf 0 g", "Helvetica", 10000, 10000, 0xFF000000u, ""},
        {"/Helvetica 1000000000 Tf 0 g", "Helvetica", 10000, 10000, 0xFF000000u, ""},
        {"/Helvetica -4 Tf 0 g", "Helvetica", 0, 0, 0xFF000000u, ""},
        {"0 0 1 rg", "Helvetica", 20, 20, 0xFF0000FFu, "/Helvetica 20 Tf 0.00 0.00 1.00 rg"},
        {"", "Helvetica", 20, 20, 0xFF000000u, "/Helvetica 20 Tf 0.00 0.00 0.00 rg"},
    };
    for (const SCase& c : cases) {
        SEdited edited(FreeTextDictionary("/DA (" + c.da + ")"), "freetext-da");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.da;
        ASSERT_TRUE(a->GetVariableText()) << "no stored appearance: edited at once";
        CPdfAsciiStringBuffer name;
        int nSize = -1;
        ASSERT_EQ(FreeText(a)->GetFontTypeface(&name), PDF_OK);
        ASSERT_EQ(FreeText(a)->GetFontSize(&nSize), PDF_OK);
        EXPECT_STREQ(name.CStr(), c.font.c_str()) << c.da;
        EXPECT_GE(nSize, c.minSize) << c.da;
        EXPECT_LE(nSize, c.maxSize) << c.da;
        EXPECT_EQ(static_cast<uint32_t>(FreeText(a)->GetFontColorRGB()), c.color) << c.da;
        EXPECT_EQ(DefaultAppearance(a), c.rebuilt.empty() ? c.da : c.rebuilt) << c.da;
        EXPECT_FALSE(a->IsModified()) << c.da;
    }

    // Setting the size rebuilds /DA with the font's name and the colour.
    SEdited edited(FreeTextDictionary("/DA (/Helv 0 Tf 1 0 0 rg)"), "freetext-size");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(FreeText(a)->SetFontSize(-1), PDF_ERR_WRONG_TYPE);
    EXPECT_FALSE(a->IsModified());
    int nDerived = 0;
    ASSERT_EQ(FreeText(a)->GetFontSize(&nDerived), PDF_OK);
    ASSERT_EQ(FreeText(a)->SetFontSize(nDerived), PDF_OK);
    EXPECT_FALSE(a->IsModified()) << "the same size";
    ASSERT_EQ(FreeText(a)->SetFontSize(nDerived + 3), PDF_OK);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(DefaultAppearance(a), "/Helv " + std::to_string(nDerived + 3) + " Tf 1.00 0.00 0.00 rg");
    ASSERT_EQ(FreeText(a)->SetFontColor(0, 128, 255), PDF_OK);
    EXPECT_EQ(DefaultAppearance(a), "/Helv " + std::to_string(nDerived + 3) + " Tf 0.00 0.50 1.00 rg");
    EXPECT_EQ(FreeText(a)->GetFontColorRGB() & 0xFFFFFF, 0x0080FF);
    ASSERT_EQ(FreeText(a)->SetFontTypeface("Times Roman"), PDF_OK);
    EXPECT_EQ(DefaultAppearance(a), "/Times#20Roman " + std::to_string(nDerived + 3) + " Tf 0.00 0.50 1.00 rg");
    CPdfAsciiStringBuffer name;
    ASSERT_EQ(FreeText(a)->GetFontTypeface(&name), PDF_OK);
    EXPECT_STREQ(name.CStr(), "Times Roman");
    EXPECT_EQ(FreeText(a)->SetFontTypeface(""), PDF_ERR_WRONG_TYPE);
}

// When not even the fallback font can be had, loading still ends: Helvetica 20 without lines,
// and saving writes /DA but no appearance.
TEST(FreeTextAnnotationTest, WithoutAnyFontTheFallbackEnds)
{
    CNoFonts noFonts;
    STestDocument doc = OpenPdfBytes(
        OnePagePdf("/MediaBox [0 0 612 792] /Annots [4 0 R]",
                   {FreeTextDictionary("/Contents (Hello) /DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >>"),
                    StreamObject("0 0 1 rg 0 0 200 100 re f", "/BBox [0 0 200 100]")}),
        &noFonts);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfAnnotation* p = nullptr;
    ASSERT_EQ(CPdfAnnotation::CreateFromObject(doc.document.get(), 4, 0, &p), PDF_OK);
    AnnotationPtr a(p);
    EXPECT_TRUE(a->UsesOriginalAppearance());
    ASSERT_EQ(FreeText(a)->StartEditing(), PDF_OK);
    EXPECT_EQ(DefaultAppearance(a), "/Helvetica 20 Tf 0.00 0.00 0.00 rg");
    int nSize = 0;
    ASSERT_EQ(FreeText(a)->GetFontSize(&nSize), PDF_OK);
    EXPECT_EQ(nSize, 20);
    ASSERT_TRUE(a->GetVariableText());
    EXPECT_EQ(a->GetVariableText()->GetLineCount(), 0u);
    // Drawing shows no text and does not fail.
    int status = -1;
    RenderOnDevice(50, 50, 72, [&](CPdfRasterDevice* d) { return a->DrawAppearance(d, 0, 0); }, &status);
    EXPECT_EQ(status, PDF_OK);
    CPdfDictionaryHolder saved;
    saved.Reset(CPdfDictionary::Create());
    CPdfOwned<CPdfDictionary> stale(CPdfDictionary::Create());
    ASSERT_EQ(saved.Get()->SetValue("AP", stale.p), PDF_OK);
    ASSERT_EQ(a->OnSerialize(saved.Get()), PDF_OK);
    EXPECT_EQ(Dump(doc.document.get(), saved.Get()->Find("DA")), "(/Helvetica 20 Tf 0.00 0.00 0.00 rg)");
    EXPECT_EQ(Dump(doc.document.get(), saved.Get()->Find("AP")), "absent");
}

// Intents, callout lines and their endings; a malformed callout fails the load.
TEST(FreeTextAnnotationTest, CalloutLinesAndIntents)
{
    struct SCase {
        std::string entries;
        int status;
        unsigned points;
        int segments;
        bool ending;
        bool typewriter;
    };
    const std::vector<SCase> cases = {
        {"/IT /freetextcallout /CL [10 10 50 50]", PDF_OK, 2, 1, true, false},
        {"/IT /FreeTextCallout /CL [10 10 50 50 90 20] /LE /OpenArrow", PDF_OK, 3, 2, true, false},
        {"/IT /FreeTextCallout /CL [10 10 50 50 90]", PDF_ERR_NOT_FOUND, 0, 0, false, false},
        {"/IT /FreeTextCallout /CL [10 10 50 (x)]", PDF_ERR_WRONG_TYPE, 0, 0, false, false},
        {"/IT /FreeTextCallout", PDF_ERR_NOT_FOUND, 0, 0, false, false},
        // Coinciding points give the ending no direction: no "cm" with NaN.
        {"/IT /FreeTextCallout /CL [10 10 10 10]", PDF_OK, 2, 1, false, false},
        {"/IT /FreeTextTypeWriter /CL [10 10 50 50]", PDF_OK, 0, 0, false, true},
        {"/IT /SomethingElse", PDF_OK, 0, 0, false, false},
    };
    for (const SCase& c : cases) {
        SEdited edited(FreeTextDictionary("/DA (/Helvetica 12 Tf 0 g) " + c.entries), "freetext-callout");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        if (c.status != PDF_OK)
            continue;
        EXPECT_EQ(FreeText(a)->GetCalloutPoints().Size(), c.points) << c.entries;
        EXPECT_EQ(FreeText(a)->IsTypeWriter(), c.typewriter) << c.entries;
        const std::string content = DrawnContent(a);
        const std::string beforeText = content.substr(0, content.find("BT"));
        EXPECT_EQ(Count(beforeText, "h\nS\n"), c.segments) << content;
        EXPECT_EQ(Count(beforeText, "cm\n"), c.ending ? 1 : 0) << content;
        EXPECT_EQ(content.find("nan"), std::string::npos) << content;
    }
    // The ending's frame: origin 2 back from (10, 10) along the line, x pointing to (10, 10).
    SEdited edited(FreeTextDictionary("/IT /FreeTextCallout /CL [10 10 50 50] /LE /Square"), "freetext-ending");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(FreeText(a)->GetCalloutEnding(), 1);
    EXPECT_NE(DrawnContent(a).find("-0.707107 -0.707107 0.707107 -0.707107 11.414213 11.414213 cm\n"), std::string::npos)
        << DrawnContent(a);
    // Points that are not finite are refused.
    EXPECT_EQ(FreeText(a)->SetCalloutLine({NAN, 0}, {1, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(FreeText(a)->SetCalloutLine({0, 0}, {1, 1}, {INFINITY, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(FreeText(a)->GetCalloutPoints().Size(), 2u);
}

// A border of width 1 is drawn around a callout box, not around a plain one.
TEST(FreeTextAnnotationTest, BordersFollowWidthAndCallout)
{
    struct SCase {
        std::string entries;
        bool stroked;
    };
    const std::vector<SCase> cases = {
        {"", false},
        {"/Border [0 0 2]", true},
        {"/IT /FreeTextCallout /CL [10 10 50 50]", true},
        {"/IT /FreeTextCallout /CL [10 10 50 50] /Border [0 0 0]", false},
    };
    for (const SCase& c : cases) {
        SEdited edited(FreeTextDictionary("/DA (/Helvetica 12 Tf 0 g) " + c.entries), "freetext-border");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << c.entries;
        EXPECT_EQ(StrokesBorder(DrawnContent(a)), c.stroked) << DrawnContent(a);
    }
}

// /Q, /RD and /LE as loaded; /Q above 2, a short /RD and a broken /DA font fail.
TEST(FreeTextAnnotationTest, QuaddingAndDifferences)
{
    struct SCase {
        std::string entries;
        int status;
        int quadding;
        std::vector<float> diffs;
    };
    const std::vector<SCase> cases = {
        {"/Q 2 /RD [1 2 3 4]", PDF_OK, 2, {1, 2, 3, 4}},
        {"/Q -1", PDF_OK, -1, {0, 0, 0, 0}},
        {"/Q 3", PDF_ERR_WRONG_TYPE, 0, {}},
        {"/RD [1 2]", PDF_ERR_NOT_FOUND, 0, {}},
        {"/RD [1 2 (x) 4]", PDF_ERR_WRONG_TYPE, 0, {}},
        {"/RD 5 /LE /Bogus", PDF_OK, 0, {0, 0, 0, 0}},
        // A /DA whose font operator does not parse fails a box that has to be laid out.
        {"/DA (\\(F\\) 12 Tf)", PDF_ERR_INVALID, 0, {}},
    };
    for (const SCase& c : cases) {
        SEdited edited(FreeTextDictionary(c.entries), "freetext-q");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, c.status) << c.entries;
        if (c.status != PDF_OK)
            continue;
        EXPECT_EQ(FreeText(a)->GetQuadding(), c.quadding);
        float d[4];
        FreeText(a)->GetDiffs(&d[0], &d[1], &d[2], &d[3]);
        EXPECT_EQ(std::vector<float>(d, d + 4), c.diffs) << c.entries;
        EXPECT_EQ(FreeText(a)->GetCalloutEnding(), 0);
    }
    // The inner box: the text is clipped to the rectangle less /RD.
    SEdited edited(FreeTextDictionary("/RD [1 2 3 4]"), "freetext-rd");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_NE(DrawnContent(a).find("101.000 104.000 196.000 94.000 re\nW*\n"), std::string::npos) << DrawnContent(a);
}

// The text's size follows the page: on a page turned by 90 width and height change places.
// Without a page (or one that does not load) the layout is for rotation 0.
TEST(FreeTextAnnotationTest, TextDimensionsTurnWithThePage)
{
    const std::string entries = "/Rect [100 100 300 300] /Contents (Hello) /DA (/Helvetica 20 Tf 0 g)";
    std::vector<std::pair<float, float>> sizes;
    for (const std::string page : {"/Annots [4 0 R]", "/Annots [4 0 R] /Rotate 90"}) {
        SEdited edited("<< /Type /Annot /Subtype /FreeText /P 3 0 R " + entries + " >>", "freetext-dims", {}, page);
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << page;
        float w = 0, h = 0;
        ASSERT_EQ(FreeText(a)->GetTextDimensions(&w, &h), PDF_OK);
        sizes.push_back({w, h});
    }
    // One line of 20: 20 and the descent's share below the baseline, and a fifth.
    EXPECT_GT(sizes[0].first, 40.0f);
    EXPECT_GT(sizes[0].second, 24.0f);
    EXPECT_LT(sizes[0].second, 30.0f);
    EXPECT_FLOAT_EQ(sizes[1].first, sizes[0].second);
    EXPECT_FLOAT_EQ(sizes[1].second, sizes[0].first);
    for (const std::string pageEntry : {"", "/P 99 0 R"}) {
        SEdited edited("<< /Type /Annot /Subtype /FreeText " + pageEntry + " " + entries + " >>", "freetext-nopage");
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << pageEntry;
        ASSERT_TRUE(a->GetVariableText());
        EXPECT_EQ(a->GetVariableText()->GetLineCount(), 1u);
        float w = 0, h = 0;
        ASSERT_EQ(FreeText(a)->GetTextDimensions(&w, &h), PDF_OK);
        EXPECT_FLOAT_EQ(w, sizes[0].first) << pageEntry;
    }
}

// Saving an edited callout writes the new appearance, /DA, /Q and /RD, and keeps the intent,
// line, ending and default style; a new callout line is saved too.
TEST(FreeTextAnnotationTest, SavedCalloutsKeepTheirEntries)
{
    SEdited edited(FreeTextDictionary("/Contents (Note) /DA (/Helvetica 12 Tf 0 0 1 rg) /IT /FreeTextCallout "
                                      "/CL [50 50 100 150] /LE /OpenArrow /DS (font: 12pt Helvetica) /RD [1 2 3 4] "
                                      "/AP << /N 5 0 R >>"),
                   "freetext-save", {StreamObject("0 0 1 rg 0 0 200 100 re f", "/BBox [0 0 200 100]")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_TRUE(a->UsesOriginalAppearance());
    EXPECT_FALSE(a->GetVariableText());
    // Recoloured only: the stored appearance is still what is drawn and saved.
    ASSERT_EQ(a->SetColorRGB(0, 255, 0), PDF_OK);
    EXPECT_TRUE(a->UsesOriginalAppearance());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    CPdfDocument* pDocument = edited.session.Document();
    EXPECT_EQ(Dump(pDocument, edited.Stored(4)->Find("AP")), "<< /N 5 0 R >>");

    ASSERT_EQ(FreeText(a)->SetFontColor(255, 0, 0), PDF_OK);
    EXPECT_FALSE(a->UsesOriginalAppearance());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    CPdfDictionary* pStored = edited.Stored(4);
    EXPECT_NE(Dump(pDocument, pStored->Find("AP")), "<< /N 5 0 R >>");
    EXPECT_EQ(Dump(pDocument, pStored->Find("DA")), "(/Helvetica 12 Tf 1.00 0.00 0.00 rg)");
    EXPECT_EQ(Dump(pDocument, pStored->Find("Q")), "0");
    EXPECT_EQ(Dump(pDocument, pStored->Find("RD")), "[1 2 3 4]");
    EXPECT_EQ(Dump(pDocument, pStored->Find("IT")), "/FreeTextCallout");
    EXPECT_EQ(Dump(pDocument, pStored->Find("CL")), "[50 50 100 150]");
    EXPECT_EQ(Dump(pDocument, pStored->Find("LE")), "/OpenArrow");
    EXPECT_EQ(Dump(pDocument, pStored->Find("DS")), "(font: 12pt Helvetica)");
    std::string form;
    const std::string content = SavedAppearance(edited, 4, &form);
    EXPECT_NE(content.find("1.000 0.000 0.000 rg"), std::string::npos) << content;
    EXPECT_NE(form.find("/Font"), std::string::npos) << form;

    ASSERT_EQ(FreeText(a)->SetCalloutLine({40, 40}, {80, 120}, {100, 150}), PDF_OK);
    EXPECT_TRUE(a->IsModified());
    ASSERT_EQ(a->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(pDocument, edited.Stored(4)->Find("CL")), "[40 40 80 120 100 150]");

    // A plain box given a callout line becomes a callout.
    SEdited plain(FreeTextDictionary("/Contents (Note)"), "freetext-newline");
    AnnotationPtr b = plain.Load();
    ASSERT_EQ(plain.status, PDF_OK);
    ASSERT_EQ(FreeText(b)->SetCalloutLine({10, 10}, {100, 150}), PDF_OK);
    ASSERT_EQ(b->Serialize(), PDF_OK);
    EXPECT_EQ(Dump(plain.session.Document(), plain.Stored(4)->Find("IT")), "/FreeTextCallout");
    EXPECT_EQ(Dump(plain.session.Document(), plain.Stored(4)->Find("CL")), "[10 10 100 150]");
}

// /RC stands in for a missing /Contents as its source text; it is not saved as /Contents, and
// goes once the text is replaced.
TEST(FreeTextAnnotationTest, RichTextStandsInForContents)
{
    const std::string rich = "<body><p>Rich</p></body>";
    for (const std::string& entry : {"/RC (" + rich + ")", std::string("/RC 5 0 R")}) {
        SEdited edited(FreeTextDictionary("/DA (/Helvetica 12 Tf 0 g) " + entry), "freetext-rc",
                       {StreamObject(rich, "")});
        AnnotationPtr a = edited.Load();
        ASSERT_EQ(edited.status, PDF_OK) << entry;
        EXPECT_EQ(Ascii(a->GetContents()), rich) << entry;
        a->SetModified(true);
        ASSERT_EQ(a->Serialize(), PDF_OK);
        CPdfDocument* pDocument = edited.session.Document();
        EXPECT_EQ(Dump(pDocument, edited.Stored(4)->Find("Contents")), "absent") << entry;
        EXPECT_NE(Dump(pDocument, edited.Stored(4)->Find("RC")), "absent") << entry;
        ASSERT_EQ(a->SetContents(Units(u"Plain")), PDF_OK);
        ASSERT_EQ(a->Serialize(), PDF_OK);
        EXPECT_EQ(Dump(pDocument, edited.Stored(4)->Find("Contents")), std::string("(\xFE\xFF\0P\0l\0a\0i\0n)", 14))
            << entry;
        EXPECT_EQ(Dump(pDocument, edited.Stored(4)->Find("RC")), "absent") << entry;
    }
    // /Contents wins over /RC.
    SEdited edited(FreeTextDictionary("/Contents (Plain) /RC (" + rich + ")"), "freetext-both");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    EXPECT_EQ(Ascii(a->GetContents()), "Plain");
}

// A saved edited box with Latin, Hebrew and Arabic: the text reads back in logical order in
// pdftotext and mutool, its fonts are embedded CID TrueType subsets with ToUnicode, qpdf finds
// the file sound, and mutool and pdftoppm draw it as we do.
TEST(FreeTextAnnotationTest, SavedBoxesReadBackInPeers)
{
    if (!Exists(kSans))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    SKIP_WITHOUT_TOOLS("pdftotext", "pdffonts", "qpdf", "mutool", "pdftoppm");
    // "Hello", Hebrew "shalom", Arabic "marhaba".
    const std::string utf8 = "Hello \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(utf8);
    std::u16string text(reinterpret_cast<const char16_t*>(units.getBuffer()), static_cast<size_t>(units.length()));
    SEdited edited(FreeTextDictionary("/DA (/Helvetica 18 Tf 0 0 1 rg) /F 4"), "freetext-peers");
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    ASSERT_EQ(a->SetContents(Units(text)), PDF_OK);
    int status = -1;
    const SRgbImage ours =
        RenderOnDevice(612, 792, 72, [&](CPdfRasterDevice* d) { return a->DrawAppearance(d, 0, 0); }, &status);
    ASSERT_EQ(status, PDF_OK);
    ASSERT_EQ(a->Serialize(), PDF_OK);
    const std::string out = TempPath("freetext-peers.pdf");
    ASSERT_EQ(edited.session.SaveTo(out), PDF_OK);
    EXPECT_EQ(QpdfCheck(out), 0);

    const std::vector<std::vector<std::string>> rows = PdffontsRows(out);
    ASSERT_GE(rows.size(), 1u);
    for (const std::vector<std::string>& w : rows) {
        ASSERT_GE(w.size(), 8u);
        const size_t n = w.size();
        EXPECT_EQ(w[n - 8] + " " + w[n - 7], "CID TrueType");
        EXPECT_EQ(w[n - 5], "yes") << "embedded";
        EXPECT_EQ(w[n - 3], "yes") << "ToUnicode";
    }
    // Each word in logical order; the peers may order a line's words by its direction.
    auto words = [](const std::string& utf8) {
        std::vector<std::string> w = Words(Nfkc(WithoutBidiControls(utf8)));
        std::sort(w.begin(), w.end());
        return w;
    };
    EXPECT_EQ(words(RunCommand("pdftotext -enc UTF-8 " + QuoteArgument(out) + " -")), words(utf8));
    EXPECT_EQ(words(RunCommand("mutool draw -q -F txt -o - " + QuoteArgument(out) + " 1")), words(utf8));

    const SRgbImage byMutool = RenderPdfWithMutool(out, 72);
    const SRgbImage byPoppler = RenderPdfWithPdftoppm(out, 72, true);
    remove(out.c_str());
    for (const SRgbImage* peer : {&byMutool, &byPoppler}) {
        ASSERT_EQ(peer->width, ours.width);
        ASSERT_EQ(peer->height, ours.height);
        const SRasterComparison c = CompareRasters(ours, *peer, 8);
        EXPECT_GT(c.inkOurs, 0.0);
        EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer / 10);
        EXPECT_LE(c.interiorOff, c.interior / 200) << "of " << c.interior << " interior pixels";
    }
}

// annot-add makes a free text box with its font, size, colour and callout, annots lists its
// fields from the saved file, and the options are refused on other types.
TEST(FreeTextAnnotationTest, ToolAddsFreeTextAndListsItsFields)
{
    SKIP_WITHOUT_TOOLS("qpdf");
    const std::string path = WriteTempFile("freetext-add.pdf", OnePagePdf("/MediaBox [0 0 612 792]", {}));
    struct SCase {
        std::string args;
        int exitCode;
        std::string fields;
    };
    const std::vector<SCase> cases = {
        {"freetext 100 100 300 200 --contents Hello --font Helv --size 14 --font-color FF0000 --callout 10,10,50,50",
         0, "\tDA=/Helv 14 Tf 1.00 0.00 0.00 rg\tQ=0\tFont=Helv\tSize=14\tIT=FreeTextCallout"
            "\tCL=10.000,10.000,50.000,50.000\n"},
        {"freetext 100 100 300 200 --contents Hi --callout 10,10,50,50,60,70", 0,
         "\tDA=/Helvetica 20 Tf 0.00 0.00 0.00 rg\tQ=0\tFont=Helvetica\tSize=20\tIT=FreeTextCallout"
         "\tCL=10.000,10.000,50.000,50.000,60.000,70.000\n"},
        {"freetext 100 100 300 200", 0, "\tDA=/Helvetica 20 Tf 0.00 0.00 0.00 rg\tQ=0\tFont=Helvetica\tSize=20\tIT=-\tCL=-\n"},
        {"freetext 100 100 300 200 --size -2", 2, ""},
        {"freetext 100 100 300 200 --callout 1,2,3", 2, ""},
        {"square 10 10 30 30 --font Helv", 1, ""},
        {"text 10 10 30 30 --callout 1,2,3,4", 1, ""},
    };
    for (const SCase& c : cases) {
        const std::string out = TempPath("freetext-add-out.pdf");
        SToolRun run = RunVellumTool("annot-add " + QuoteArgument(path) + " " + QuoteArgument(out) + " 0 " + c.args);
        ASSERT_EQ(run.exitCode, c.exitCode) << c.args << ": " << run.err;
        if (c.exitCode != 0) {
            const std::string expected = c.exitCode == 2 ? "usage:" : "vellum-tool: annot-add: PDF_ERR_WRONG_TYPE\n";
            EXPECT_EQ(run.err.substr(0, expected.size()), expected) << c.args;
            continue;
        }
        std::string output;
        EXPECT_EQ(QpdfCheck(out, "", &output), 0) << c.args << ": " << output;
        run = RunVellumTool("annots " + QuoteArgument(out) + " 0");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_GE(run.out.size(), c.fields.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - c.fields.size()), c.fields) << c.args << ": " << run.out;
        remove(out.c_str());
    }
    remove(path.c_str());
}

// On pages turned by 0, 90, 180 and 270 a free text box (laid out for the turn) and a note
// (NoRotate, turned about its upper-left corner) drawn by us before saving look as mutool and
// pdftoppm draw the saved file.
TEST(FreeTextAnnotationTest, BoxesAndNotesOnTurnedPagesLookAsThePeersDrawThem)
{
    if (!Exists(kSans))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    SKIP_WITHOUT_TOOLS("mutool", "pdftoppm");
    const std::vector<std::string> annotations = {
        "<< /Type /Annot /Subtype /FreeText /P 3 0 R /Rect [60 20 180 110] /Contents (Turned text) "
        "/DA (/Helvetica 14 Tf 0 0 1 rg) /Border [0 0 2] >>",
        "<< /Type /Annot /Subtype /Text /P 3 0 R /Rect [20 100 38 118] /C [1 0 0] >>",
    };
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const std::string page = "/MediaBox [0 0 200 160] /Rotate " + std::to_string(rotation) + " /Annots [4 0 R 5 0 R]";
        const std::string original = WriteTempFile("freetext-turned.pdf", OnePagePdf(page, annotations));
        SToolRun run;
        const SRgbImage generated = RenderPdfWithTool(original, "--dpi 72", &run);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string saved = TempPath("freetext-turned-saved.pdf");
        {
            CTestEditSession session(OnePagePdf(page, annotations), "freetext-turned-session");
            ASSERT_EQ(session.Open(), PDF_OK);
            for (int nNumber : {4, 5}) {
                CPdfAnnotation* p = nullptr;
                ASSERT_EQ(CPdfAnnotation::CreateFromObject(session.Document(), nNumber, 0, &p), PDF_OK);
                AnnotationPtr a(p);
                a->SetModified(true);
                ASSERT_EQ(a->Serialize(), PDF_OK);
            }
            ASSERT_EQ(session.SaveTo(saved), PDF_OK);
        }
        for (const auto& peer : {std::make_pair(RenderPdfWithMutool(saved, 72), "mutool"),
                                 std::make_pair(RenderPdfWithPdftoppm(saved, 72, true), "pdftoppm")}) {
            SCOPED_TRACE(peer.second);
            ASSERT_EQ(generated.width, peer.first.width);
            ASSERT_EQ(generated.height, peer.first.height);
            const SRasterComparison c = CompareRasters(generated, peer.first, 8);
            EXPECT_GT(c.inkOurs, 0.0);
            EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer / 10);
            EXPECT_LE(c.interiorOff, c.interior / 200) << "of " << c.interior << " interior pixels";
        }
        remove(original.c_str());
        remove(saved.c_str());
    }
}

// Undo: reloading an edited box forgets the edits and draws the stored appearance again.
TEST(FreeTextAnnotationTest, ReloadForgetsTheEdits)
{
    SEdited edited(FreeTextDictionary("/Contents (Note) /DA (/Helvetica 12 Tf 0 0 1 rg) /RD [1 1 1 1] "
                                      "/IT /FreeTextCallout /CL [10 10 50 50] /AP << /N 5 0 R >>"),
                   "freetext-reload", {StreamObject("0 0 1 rg 0 0 200 100 re f", "/BBox [0 0 200 100]")});
    AnnotationPtr a = edited.Load();
    ASSERT_EQ(edited.status, PDF_OK);
    ASSERT_EQ(FreeText(a)->SetFontSize(30), PDF_OK);
    ASSERT_EQ(FreeText(a)->SetCalloutLine({1, 2}, {3, 4}, {5, 6}), PDF_OK);
    ASSERT_EQ(a->SetContents(Units(u"Changed")), PDF_OK);
    EXPECT_FALSE(a->UsesOriginalAppearance());
    ASSERT_EQ(a->Reload(), PDF_OK);
    EXPECT_FALSE(a->IsModified());
    EXPECT_TRUE(a->UsesOriginalAppearance());
    EXPECT_FALSE(a->GetVariableText());
    EXPECT_EQ(DefaultAppearance(a), "/Helvetica 12 Tf 0 0 1 rg");
    EXPECT_EQ(Ascii(a->GetContents()), "Note");
    EXPECT_EQ(FreeText(a)->GetCalloutPoints().Size(), 2u);
    float d[4];
    FreeText(a)->GetDiffs(&d[0], &d[1], &d[2], &d[3]);
    EXPECT_EQ(std::vector<float>(d, d + 4), std::vector<float>({1, 1, 1, 1}));
    int nSize = 0;
    ASSERT_EQ(FreeText(a)->GetFontSize(&nSize), PDF_OK);
    EXPECT_EQ(nSize, 12);
}

// Widget text layout, on-screen drawing and generated appearances.
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"
#include "TestTool.h"

#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfTextFormField.h"
#include "annotations/PdfVariableText.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "annotations/PdfWidgetScrollableContent.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

const char kDA[] = "/DA (/Helv 10 Tf 0 0 1 rg)";

// Catalog 1 with a form of field 5, pages 2, page 3 (200 x 200) listing widget 6 (and any
// other widgets named), then objects 4 on (4 is free: an empty dictionary).
std::string FieldPdf(const std::string& field, const std::string& widget, const std::vector<std::string>& more = {},
                     const std::string& annots = "[6 0 R]")
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] " +
                                            std::string(kDA) + " >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>",
                                        "<< >>",
                                        "<< /T (f) /Kids [6 0 R] " + field + " >>",
                                        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R " + widget + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return BuildPdf(objects);
}

struct SOpened {
    SOpened(const std::string& bytes, const std::string& name) : session(bytes, name)
    {
        status = session.Open();
        if (status == PDF_OK) {
            page.reset(new CPdfPage());
            status = page->Open(session.Document(), 0);
        }
    }
    CPdfWidgetAnnotation* Widget(int n = 6) const
    {
        CPdfAnnotation* p = page ? page->FindAnnotation(n, 0) : nullptr;
        return p && p->GetType() == PDF_ANNOT_WIDGET ? static_cast<CPdfWidgetAnnotation*>(p) : nullptr;
    }
    CTestEditSession session;
    PagePtr page;
    int status = PDF_ERR_INVALID;
};

void ExpectMatrix(const CPdfMatrix& m, const CPdfMatrix& e)
{
    const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f}, want[6] = {e.a, e.b, e.c, e.d, e.e, e.f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4) << i;
}

}  // namespace

// The automatic size bound and the comb cells: whole-number border allowance for the width.
TEST(WidgetAppearanceTest, SizesFollowTheRectangleAndBorder)
{
    struct SCase {
        const char* rect;
        const char* border;
        float autoSize;
        float cell;
    } cases[] = {
        {"[0 0 100 20]", "1", 16, 19.6f},   // min(98, 18, 16)
        {"[0 0 100 20]", "1.5", 16, 19.4f},  // 100 - 3
        {"[0 0 100 20]", "0.75", 16, 19.8f}, // 100 - 1
        {"[0 0 30 10]", "1", 8, 5.6f},
        {"[0 0 2 2]", "3", 1, 0},            // smaller than its borders: size 1, width 0
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.rect) + " border " + c.border);
        SOpened o(FieldPdf("/FT /Tx /Ff 16777216 /MaxLen 5 /V (abc)",
                           std::string("/Rect ") + c.rect + " /BS << /W " + c.border + " >>"),
                  "widgetsizes");
        ASSERT_EQ(o.status, PDF_OK);
        CPdfWidgetAnnotation* w = o.Widget();
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->GetAutoFontSize(), c.autoSize);
        EXPECT_NEAR(w->GetCombCellWidth(), c.cell, 1e-4);
        EXPECT_FLOAT_EQ(w->GetFontSize(), 10);
        EXPECT_GT(w->GetLineHeight(), 10);
        EXPECT_LT(w->GetLineHeight(), 13);
    }
}

// Top-aligned text starts one size below the turned top edge; centred text puts its first
// line box on the middle. Line n lies n line heights in from the turned top.
TEST(WidgetAppearanceTest, TextMatrixAndLinesTurnWithTheWidget)
{
    const CPdfRect r = {10, 20, 110, 40};
    const CPdfPoint corner = {110, 40};
    struct SCase {
        int degrees;
        CPdfMatrix top;
        // Line 1 as offsets of the line height h: x1, y1, x2, y2 = base + k * h.
        float line[4][2];
    } cases[] = {
        {0, {1, 0, 0, 1, 10, 30}, {{10, 0}, {40, -2}, {110, 0}, {40, -1}}},
        {90, {0, 1, -1, 0, 20, 20}, {{10, 1}, {20, 0}, {10, 2}, {40, 0}}},
        {180, {-1, 0, 0, -1, 110, 30}, {{10, 0}, {20, 1}, {110, 0}, {20, 2}}},
        {270, {0, -1, 1, 0, 100, 40}, {{110, -2}, {20, 0}, {110, -1}, {40, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        SOpened o(FieldPdf("/FT /Tx /V (x)", "/Rect [0 0 100 20] /MK << /R " + std::to_string(c.degrees) + " >>"),
                  "widgetmatrix");
        ASSERT_EQ(o.status, PDF_OK);
        CPdfWidgetAnnotation* w = o.Widget();
        ASSERT_NE(w, nullptr);
        ASSERT_FLOAT_EQ(w->GetFontSize(), 10);
        const float h = w->GetLineHeight();
        CPdfMatrix m;
        w->GetTextMatrix(&m, true, r, corner);
        ExpectMatrix(m, c.top);
        CPdfRect line;
        w->GetLineRect(r, 1, &line);
        const float got[4] = {line.x1, line.y1, line.x2, line.y2};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.line[i][0] + c.line[i][1] * h, 1e-4) << i;
        if (c.degrees == 0) {
            // Centred: the middle of the line box on the middle of the rectangle.
            w->GetTextMatrix(&m, false, r, corner);
            EXPECT_NEAR(m.f + 10 - h / 2, 30, 1e-4);
            EXPECT_NEAR(m.e, 10, 1e-4);
        }
    }
}

// The scrolling view: unset sizes, values from Java that are not finite, and bringing an
// option into view as far as the list allows.
TEST(WidgetAppearanceTest, ScrollableContentKeepsItsViewInBounds)
{
    std::string options = "/Opt [";
    for (int i = 0; i < 10; ++i)
        options += "(Option " + std::to_string(i) + ") ";
    SOpened o(FieldPdf("/FT /Ch " + options + "] /V (Option 1)", "/Rect [0 0 100 40] /Border [0 0 0]"),
              "widgetscroll");
    ASSERT_EQ(o.status, PDF_OK);
    CPdfWidgetAnnotation* w = o.Widget();
    ASSERT_NE(w, nullptr);
    CPdfWidgetScrollableContent fresh(w);
    EXPECT_EQ(fresh.GetContentWidth(), 0);
    EXPECT_EQ(fresh.GetContentHeight(), 0);
    EXPECT_EQ(fresh.GetVisibleWidth(), -1);
    EXPECT_EQ(fresh.GetVisibleHeight(), -1);

    CPdfWidgetScrollableContent* s = w->GetScrollableContent();
    ASSERT_NE(s, nullptr);
    const float h = w->GetLineHeight();
    // Ten options and the empty line after the last line feed.
    EXPECT_NEAR(s->GetContentHeight(), 11 * h, 1e-3);
    EXPECT_GT(s->GetContentWidth(), 0);
    EXPECT_EQ(s->GetVisibleHeight(), s->GetContentHeight());
    EXPECT_EQ(s->GetVisibleWidth(), s->GetContentWidth());
    EXPECT_EQ(w->GetFirstSelectedChoice(), 1);

    s->SetVisibleWidth(-5);
    EXPECT_EQ(s->GetVisibleWidth(), 0);
    s->SetVisibleWidth(NAN);
    EXPECT_EQ(s->GetVisibleWidth(), 0);
    s->SetScrollX(INFINITY);
    EXPECT_EQ(s->GetScrollX(), 0);
    s->SetScrollY(NAN);
    EXPECT_EQ(s->GetScrollY(), 0);
    s->SetVisibleWidth(s->GetContentWidth());
    s->SetVisibleHeight(3 * h);
    EXPECT_EQ(s->ShowChoiceOption(-1), -1);
    EXPECT_EQ(s->GetScrollY(), 0);
    EXPECT_EQ(s->ShowChoiceOption(1), 1);
    EXPECT_EQ(s->ShowChoiceOption(5), 0);
    EXPECT_NEAR(s->GetScrollY(), 5 * h, 1e-3);
    EXPECT_EQ(s->ShowChoiceOption(5), 1);
    // As far as the list goes: 11 lines less 3 shown.
    EXPECT_EQ(s->ShowChoiceOption(9), 0);
    EXPECT_NEAR(s->GetScrollY(), 8 * h, 1e-3);
    EXPECT_EQ(s->GetScrollX(), 0);
}

namespace {

bool IsBluish(uint32_t argb)
{
    return (argb & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) < 0x90 && ((argb >> 16) & 0xFF) < 0x70;
}

}  // namespace

// A list box's scrollable content drawn on its own: the fill colour around it, the selected
// option's highlight where the origin and the scroll put it, the option list for the text sink.
TEST(WidgetAppearanceTest, ScrollableContentDrawsOnItsOwnBitmap)
{
    std::string options = "/Opt [";
    for (int i = 0; i < 10; ++i)
        options += "(Option " + std::to_string(i) + ") ";
    // The page's crop box starts at (20, 30); 7 is no widget, 8 a push button.
    SOpened o(FieldPdf("/FT /Ch " + options + "] /V (Option 1)", "/Rect [0 0 100 40] /Border [0 0 0]",
                       {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
                        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /Rect [0 0 10 10] >>"},
                       "[6 0 R 7 0 R 8 0 R] /CropBox [20 30 200 200]"),
              "widgetscrolldraw");
    ASSERT_EQ(o.status, PDF_OK);
    CPdfWidgetAnnotation* w = o.Widget();
    ASSERT_NE(w, nullptr);
    CPdfWidgetScrollableContent* s = w->GetScrollableContent();
    ASSERT_NE(s, nullptr);
    const float h = w->GetLineHeight();
    ASSERT_GT(h, 5);
    s->SetVisibleWidth(100);
    s->SetVisibleHeight(3 * h);
    const CPdfMatrix identity = {1, 0, 0, 1, 0, 0};
    const uint32_t kFill = 0xFF00FF00u;
    const CPdfPoint kZero = {0, 0};
    struct SCase {
        const char* what;
        const CPdfPoint* origin;
        int nShow;  // the option scrolled into view first, -1 for none
        CPdfPoint corner;
        float fScroll;  // in lines
    } cases[] = {
        {"at the origin given", &kZero, -1, {0, 0}, 0},
        {"scrolled to option 5", &kZero, 5, {0, 0}, 5},
        {"at the crop box's corner", nullptr, -1, {20, 30}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        s->SetScrollY(0);
        if (c.nShow >= 0) {
            ASSERT_EQ(s->ShowChoiceOption(c.nShow), 0);
        }
        std::vector<uint32_t> pixels(200 * 200, 0);
        CPdfBitmap bitmap = {pixels.data(), 200, 200};
        ASSERT_EQ(o.page->LoadWidgetScrollableContent(w, identity, &bitmap, kFill, c.origin, nullptr), PDF_OK);
        // Option 1's line, from the view's top (3 lines above the corner) down, moved up by the scroll.
        const float fTop = c.corner.y + (3 + c.fScroll - 1) * h;
        const int nRow = static_cast<int>(fTop - h / 2);
        const int x = static_cast<int>(c.corner.x);
        EXPECT_EQ(pixels[nRow * 200 + x + 95], 0xFF99C1DAu) << std::hex << pixels[nRow * 200 + x + 95];
        int nInk = 0;
        for (int row = static_cast<int>(fTop - h) + 1; row < static_cast<int>(fTop); ++row)
            for (int col = x; col < x + 60; ++col)
                nInk += IsBluish(pixels[row * 200 + col]);
        EXPECT_GT(nInk, 10) << "option 1's text";
        // Beside the content and above the list: the fill colour.
        EXPECT_EQ(pixels[nRow * 200 + x + 120], kFill);
        EXPECT_EQ(pixels[199 * 200 + 199], kFill);
    }

    CPdfText text;
    {
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(o.page->LoadWidgetScrollableContent(w, identity, nullptr, kFill, &kZero, &builder), PDF_OK);
    }
    ASSERT_GE(text.GetLineCount(), 10u);
    const CPdfTextLine& line = text.GetLine(1);
    // The runs hand over each option with its line feed.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(line.m_pUnits), line.m_nCount), u"Option 1\n");
    EXPECT_EQ(text.GetRangeCount(), s->GetVariableText()->GetRuns().Size());

    // What has no scrollable content, and a page that is not open.
    CPdfWidgetAnnotation* pButton = o.Widget(8);
    ASSERT_NE(pButton, nullptr);
    ASSERT_EQ(pButton->GetScrollableContent(), nullptr);
    std::vector<uint32_t> pixels(4, 0);
    CPdfBitmap bitmap = {pixels.data(), 2, 2};
    const struct {
        const char* what;
        CPdfAnnotation* annotation;
    } failures[] = {{"no annotation", nullptr}, {"no widget", o.page->FindAnnotation(7, 0)}, {"a push button", pButton}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(o.page->LoadWidgetScrollableContent(f.annotation, identity, &bitmap, kFill, nullptr, nullptr),
                  PDF_ERR_WRONG_TYPE);
    }
    PagePtr closed(new CPdfPage());
    EXPECT_EQ(closed->LoadWidgetScrollableContent(w, identity, &bitmap, kFill, nullptr, nullptr), PDF_ERR_INVALID);
}

// A widget that fails while it draws leaves the device as it found it.
TEST(WidgetAppearanceTest, AFailedDrawingRestoresTheDevice)
{
    SOpened o(FieldPdf("/FT /Tx /V (x)", "/Rect [0 0 100 20] /MK << /BC [1 0 0] >> /Border [0 0 -2]"),
              "widgetfail");
    ASSERT_EQ(o.status, PDF_OK);
    CPdfWidgetAnnotation* w = o.Widget();
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> pixels(50 * 50, 0);
    CPdfBitmap bitmap = {pixels.data(), 50, 50};
    CPdfRasterDevice device(&bitmap, nullptr);
    ASSERT_EQ(device.Begin({1, 0, 0, 1, 0, 0}), PDF_OK);
    CPdfGraphicsState* pBefore = device.m_pState;
    w->SetModified(true);
    EXPECT_EQ(w->DrawAppearance(&device, 0, 0), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(device.m_pState, pBefore);
}

// Pressed push buttons: /H /I inverts the normal appearance, /O its outline, /P draws /D, /N
// the normal appearance as it is.
TEST(WidgetAppearanceTest, PushButtonsShowTheirHighlightWhenDown)
{
    const std::string white = StreamObject("1 1 1 rg 0 0 20 20 re f", "/BBox [0 0 20 20] /Subtype /Form");
    const std::string red = StreamObject("1 0 0 rg 0 0 20 20 re f", "/BBox [0 0 20 20] /Subtype /Form");
    struct SCase {
        const char* highlight;
        uint32_t centre;
        uint32_t rim;
    } cases[] = {
        {"/I", 0xFF000000u, 0xFF000000u},
        {"/O", 0xFFFFFFFFu, 0xFF000000u},
        {"/P", 0xFFFF0000u, 0xFFFF0000u},
        {"/N", 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.highlight);
        SOpened o(FieldPdf("/FT /Btn /Ff 65536", std::string("/Rect [0 0 20 20] /Border [0 0 1] /H ") + c.highlight +
                                                     " /AP << /N 7 0 R /D 8 0 R >>",
                           {white, red}),
                  "widgetpush");
        ASSERT_EQ(o.status, PDF_OK);
        CPdfWidgetAnnotation* w = o.Widget();
        ASSERT_NE(w, nullptr);
        std::vector<uint32_t> pixels(200 * 200, 0);
        CPdfBitmap bitmap = {pixels.data(), 200, 200};
        CPdfMatrix m;
        ASSERT_EQ(o.page->MakeTransformMappingContentToRect(&m, 0, 0, 200, 200), PDF_OK);
        ASSERT_EQ(o.page->LoadAnnotationContent(w, m, &bitmap, 2, nullptr), PDF_OK);
        EXPECT_EQ(pixels[190 * 200 + 10], c.centre) << std::hex << pixels[190 * 200 + 10];
        EXPECT_EQ(pixels[190 * 200 + 0], c.rim) << std::hex << pixels[190 * 200 + 0];
        ASSERT_EQ(o.page->LoadAnnotationContent(w, m, &bitmap, 0, nullptr), PDF_OK);
        EXPECT_EQ(pixels[190 * 200 + 10], 0xFFFFFFFFu) << std::hex << pixels[190 * 200 + 10];
    }
}

namespace {

// The content of the stream widget n's stored /AP /N names; "" without one.
std::string NormalAppearance(CPdfDocument* pDocument, int nWidget, std::string* pForm = nullptr)
{
    CPdfDictionaryHolder widget;
    if (PdfLoadDictionary(pDocument, nWidget, 0, widget.Out()) != PDF_OK)
        return "";
    CPdfDictionary* pAP = nullptr;
    int n = 0, g = 0;
    if (widget.Get()->GetDictionary("AP", &pAP) != PDF_OK || pAP->GetReference("N", &n, &g) != PDF_OK)
        return "";
    return StreamText(pDocument, n, g, pForm);
}

// Each piece in order, from where the last one ended.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "'" << piece << "' after " << at << " in:\n" << text;
        at = found + piece.size();
    }
}

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

}  // namespace

// A list box's new /N: background, border, the one selected line highlighted in the selection
// colour, then the options clipped to the content box; the stored keys survive.
TEST(WidgetAppearanceTest, ListBoxAppearanceShowsItsSelection)
{
    SOpened o(FieldPdf("/FT /Ch /Opt [(A) (B) (C)] /V (B)",
                       "/Rect [10 10 110 70] /MK << /BG [1 1 1] /BC [0 0 1] >> /AA << /Fo << /S /JavaScript /JS (1) >> "
                       ">> /Foo 42"),
              "widgetlistbox");
    ASSERT_EQ(o.status, PDF_OK);
    CPdfWidgetAnnotation* w = o.Widget();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(o.page->SyncWidgets(true), PDF_OK);
    std::string form;
    const std::string content = NormalAppearance(o.session.Document(), 6, &form);
    ExpectInOrder(content, {"q", "1.000 1.000 1.000 rg", "0.000 0.000 100.000 60.000 re", "f", "1.000 w",
                            "0.000 0.000 1.000 RG", "0.000 0.000 100.000 60.000 re", "S", "Q", "q",
                            "0.000 0.000 100.000 60.000 re", "W", "n", "0.600 0.757 0.855 rg", "re", "f", "n", "Q",
                            "/Tx BMC", "q", "1.000 1.000 98.000 58.000 re", "W", "n", "BT", "0.000 0.000 1.000 rg",
                            "cm", "0.00 0.00 Td", "ET", "Q", "EMC"});
    EXPECT_EQ(Count(content, " re"), 5u) << content;
    EXPECT_NE(form.find("/BBox [0 0 100 60]"), std::string::npos) << form;
    CPdfDictionaryHolder stored;
    ASSERT_EQ(PdfLoadDictionary(o.session.Document(), 6, 0, stored.Out()), PDF_OK);
    for (const char* key : {"MK", "AA", "Foo", "Parent", "AP"})
        EXPECT_NE(stored.Get()->Find(key), nullptr) << key;
}

// No border is written for a width of 0, and none for a widget without /BC.
TEST(WidgetAppearanceTest, BordersNeedAColourAndAWidth)
{
    for (const char* widget : {"/Rect [0 0 100 20] /MK << /BC [1 0 0] >> /Border [0 0 0]", "/Rect [0 0 100 20]"}) {
        SCOPED_TRACE(widget);
        SOpened o(FieldPdf("/FT /Tx /V (x)", widget), "widgetnoborder");
        ASSERT_EQ(o.status, PDF_OK);
        ASSERT_NE(o.Widget(), nullptr);
        o.Widget()->SetModified(true);
        ASSERT_EQ(o.page->SyncWidgets(true), PDF_OK);
        const std::string content = NormalAppearance(o.session.Document(), 6);
        ASSERT_NE(content, "");
        EXPECT_EQ(content.find(" S\n"), std::string::npos) << content;
        EXPECT_EQ(content.find("RG"), std::string::npos) << content;
        EXPECT_NE(content.find("/Tx BMC"), std::string::npos) << content;
    }
}

namespace {

// A page of text, combo and list fields of every kind the widgets draw, each field its own
// top-level field with one widget (objects 5 + 2i and 6 + 2i).
struct SFormCase {
    const char* name;
    std::string field;
    std::string widget;
    const char* value;
};

std::vector<SFormCase> FormCases()
{
    return {
        {"single", "/FT /Tx", "/Rect [10 170 110 190] /MK << /BC [0 0 0] >>", "Hello"},
        {"multi", "/FT /Tx /Ff 4096", "/Rect [120 140 190 190] /MK << /BG [0.9 0.9 1] /BC [0 0 1] >> /Border [0 0 3]",
         "one two three four five"},
        {"comb", "/FT /Tx /Ff 16777216 /MaxLen 5", "/Rect [10 140 110 160] /MK << /BC [1 0 0] >>", "12345"},
        {"turned", "/FT /Tx", "/Rect [10 40 30 130] /MK << /R 90 /BC [0 0 0] >>", "Up"},
        {"upside", "/FT /Tx /Q 1", "/Rect [40 110 110 130] /MK << /R 180 >> /Border [0 0 0]", "Down"},
        {"down", "/FT /Tx", "/Rect [40 40 60 100] /MK << /R 270 /BC [0 0.5 0] >> /Border [0 0 1 [3 2]]", "Side"},
        {"combo", "/FT /Ch /Ff 393216 /Opt [(Red) (Green)]", "/Rect [70 80 150 100] /MK << /BG [1 1 0.8] >>",
         "Purple"},
        {"list", "/FT /Ch /Opt [(Alpha) (Beta) (Gamma)] /V (Beta)",
         "/Rect [70 20 150 70] /MK << /BC [0 0 0] >>", nullptr},
    };
}

std::string FormPdf(const std::vector<SFormCase>& cases)
{
    std::string fields, annots;
    std::vector<std::string> objects;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int n = static_cast<int>(5 + 2 * i);
        fields += std::to_string(n) + " 0 R ";
        annots += std::to_string(n + 1) + " 0 R ";
        objects.push_back("<< /T (" + std::string(cases[i].name) + ") /Kids [" + std::to_string(n + 1) + " 0 R] " +
                          cases[i].field + " >>");
        objects.push_back("<< /Type /Annot /Subtype /Widget /F 4 /Parent " + std::to_string(n) + " 0 R " +
                          cases[i].widget + " >>");
    }
    objects.insert(objects.begin(), {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] " +
                                         std::string(kDA) + " >> >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>",
                                     "<< >>"});
    return BuildPdf(objects);
}

void ExpectLikePeer(const SRgbImage& ours, const SRgbImage& peer, const char* pWhat)
{
    SCOPED_TRACE(pWhat);
    ASSERT_GT(peer.width, 0);
    ASSERT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    const SRasterComparison c = CompareRasters(ours, peer, 8);
    // Glyph edges are where renderers differ; the boxes, borders and fills agree.
    EXPECT_LE(c.interiorOff, c.interior / 100) << "of " << c.interior << " interior pixels";
    EXPECT_NEAR(c.inkOurs, c.inkPeer, c.inkPeer * 0.15);
}

}  // namespace

// vellum-tool field-set writes each field's widgets with their generated appearances: the file
// passes qpdf, poppler and mupdf draw it as we do, its text reads back and its fonts are
// embedded subsets.
TEST(WidgetAppearanceTest, FieldSetWritesAppearancesThePeersDraw)
{
    SKIP_WITHOUT_TOOLS("qpdf", "mutool", "pdftoppm", "pdftotext", "pdffonts");
    const std::vector<SFormCase> cases = FormCases();
    std::string path = WriteTempFile("widget-form-0.pdf", FormPdf(cases));
    std::vector<std::string> files = {path};
    for (const SFormCase& c : cases) {
        const std::string out = TempPath(std::string("widget-form-") + c.name + ".pdf");
        const std::string value = c.value ? c.value : "Beta";
        SToolRun run = RunVellumTool("field-set " + QuoteArgument(path) + " " + QuoteArgument(out) + " " +
                                     QuoteArgument(c.name) + " " + QuoteArgument(value));
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        path = out;
        files.push_back(out);
    }
    std::string report;
    EXPECT_EQ(QpdfCheck(path, "", &report), 0) << report;
    // Comb cells stand apart: the text is compared without its blanks.
    std::string text;
    for (char ch : PdfText(path))
        if (!isspace(static_cast<unsigned char>(ch)))
            text += ch;
    for (const char* word : {"Hello", "onetwo", "12345", "Purple", "Alpha", "Beta", "Gamma", "Down", "Side"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    // One embedded font of glyphs a written appearance, as the fonts set writes it.
    const std::string fonts = RunCommand("pdffonts " + QuoteArgument(path));
    EXPECT_EQ(Count(fonts, "CID TrueType      Identity-H       yes"), cases.size()) << fonts;
    {
        STestDocument saved = OpenPdfPath(path);
        ASSERT_EQ(saved.status, PDF_OK);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_NE(NormalAppearance(saved.document.get(), static_cast<int>(6 + 2 * i)), "") << cases[i].name;
    }
    SToolRun run;
    const SRgbImage ours = RenderPdfWithTool(path, "--dpi 150", &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectLikePeer(ours, RenderPdfWithPdftoppm(path, 150, true), "pdftoppm");
    ExpectLikePeer(ours, RenderPdfWithMutool(path, 150), "mutool");
    for (const std::string& f : files)
        remove(f.c_str());
}

// Text with ( ) \ and a line feed is written and read back as typed.
TEST(WidgetAppearanceTest, ValuesAreWrittenAsTyped)
{
    SKIP_WITHOUT_TOOLS("pdftotext");
    const std::string in = WriteTempFile("widget-typed.pdf", FieldPdf("/FT /Tx /Ff 4096", "/Rect [10 100 190 190]"));
    const std::string out = TempPath("widget-typed-out.pdf");
    SToolRun run = RunVellumTool("field-set " + QuoteArgument(in) + " " + QuoteArgument(out) + " f " +
                                 QuoteArgument("a(b)c\\d\nnext"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = PdfText(out);
    EXPECT_NE(text.find("a(b)c\\d"), std::string::npos) << text;
    EXPECT_NE(text.find("next"), std::string::npos) << text;
    remove(in.c_str());
    remove(out.c_str());
}

// A password is laid out as one star a character and never copied into the widget.
TEST(WidgetAppearanceTest, PasswordsShowAsStars)
{
    SOpened o(FieldPdf("/FT /Tx /Ff 8192 /V <FEFF0073006500630072D83DDE0065>", "/Rect [0 0 100 20]"),
              "widgetpassword");
    ASSERT_EQ(o.status, PDF_OK);
    CPdfWidgetAnnotation* w = o.Widget();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetVariableText(), nullptr);
    const CPdfVariableText* t = w->GetVariableText();
    // s e c r (a pair) e: five characters.
    ASSERT_EQ(t->GetCodeLength(), 10u);
    for (unsigned i = 0; i < t->GetCodeLength(); i += 2)
        EXPECT_EQ(t->GetCodes()[i] << 8 | t->GetCodes()[i + 1], '*') << i;
    EXPECT_EQ(w->GetContents(), nullptr);
    w->SetModified(true);
    ASSERT_EQ(o.page->SyncWidgets(true), PDF_OK);
    CPdfDictionaryHolder stored;
    ASSERT_EQ(PdfLoadDictionary(o.session.Document(), 6, 0, stored.Out()), PDF_OK);
    EXPECT_EQ(stored.Get()->Find("Contents"), nullptr);
    EXPECT_NE(stored.Get()->Find("AP"), nullptr);
}

#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"
#include "raster/PdfBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A page showing the content with DejaVu Sans embedded as /F1 (object 5), every width 600, and
// the further objects from 8 on, named in the page's /XObject entries; "" without the font file.
std::string TextPdf(const std::string& content, const std::string& xobjects = "",
                    const std::vector<std::string>& more = {})
{
    const std::string ttf = ReadWholeFile(kDejaVu);
    if (ttf.empty())
        return "";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 600";
    std::vector<std::string> objects = {
        StreamObject(content),
                       "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                       "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
                       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                       "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
                       StreamObject(ttf, "/Length1 " + std::to_string(ttf.size()))};
    objects.insert(objects.end(), more.begin(), more.end());
    return OnePagePdf("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << " +
                          xobjects + " >> >>",
                      objects);
}

// The lines the page's text gives, drawn into a bitmap or (null) without one.
std::vector<CPdfTextLine> PageLines(CPdfDocument* pDocument, CPdfBitmap* pBitmap, CPdfText* pText)
{
    CTestHookPage* pPage = new CTestHookPage(false);
    PagePtr page(pPage);
    EXPECT_EQ(page->Open(pDocument, 0), PDF_OK);
    CPdfTextBuilder builder(pText);
    CPdfMatrix m;
    EXPECT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 200, 100), PDF_OK);
    EXPECT_EQ(page->LoadContent(m, pBitmap, &builder, 1), PDF_OK);
    EXPECT_TRUE(pPage->warnings.empty());
    std::vector<CPdfTextLine> lines;
    for (unsigned i = 0; i < pText->GetLineCount(); ++i)
        lines.push_back(pText->GetLine(i));
    return lines;
}

std::u16string Units(const CPdfTextLine& l)
{
    return std::u16string(reinterpret_cast<const char16_t*>(l.m_pUnits), l.m_nCount);
}

// The words of a text, sorted: the reading order of the lines is the layout's matter.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    std::sort(words.begin(), words.end());
    return words;
}

// The lines' characters, one line of text each.
std::string LinesText(const CPdfText& text)
{
    std::string s;
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& l = text.GetLine(i);
        for (unsigned k = 0; k < l.m_nCount; ++k)
            s += static_cast<char>(l.m_pUnits[k]);
        s += '\n';
    }
    return s;
}

}  // namespace

// Rendering with a text sink collects the shown strings into lines, the last one flushed when
// the content has run; the words are those pdftotext reads from the same file.
TEST(TextRenderTest, PageTextMatchesPdftotext)
{
    const std::string pdf = TextPdf(
        "BT /F1 12 Tf 10 70 Td (Hello world) Tj 0 -20 Td [(Ke) 80 (rned) -3000 (far)] TJ "
        "1 0 0 1 10 20 Tm 2 Tc (spaced) Tj ET");
    if (pdf.empty())
        GTEST_SKIP() << "no " << kDejaVu;
    SKIP_WITHOUT_TOOLS("pdftotext");
    const std::string path = TempPath("text.pdf");
    ASSERT_TRUE(WriteWholeFile(path, pdf));
    STestDocument doc = OpenPdfBytes(pdf);
    ASSERT_EQ(doc.status, PDF_OK);
    CTestHookPage* pPage = new CTestHookPage(false);
    PagePtr page(pPage);
    ASSERT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    CPdfText text;
    CPdfTextBuilder builder(&text);
    CPdfMatrix m;
    ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 200, 100), PDF_OK);
    EXPECT_EQ(page->LoadContent(m, nullptr, &builder, 1), PDF_OK);
    EXPECT_TRUE(pPage->warnings.empty());
    const std::string ours = LinesText(text);
    EXPECT_EQ(text.GetLineCount(), 4u) << ours;
    EXPECT_EQ(Words(ours), Words(PdfText(path)));
    remove(path.c_str());
}

// Text inside transparency groups (nested, moved by their matrices, isolated and knockout) is
// the page's text: drawn into a bitmap the sink gets the lines it gets without pixels, at the
// same places, and the words pdftotext reads.
TEST(TextRenderTest, TextInsideGroupsReachesTheSink)
{
    const std::string group = "/Type /XObject /Subtype /Form /BBox [0 0 150 80] /Resources << /Font << /F1 5 0 R >> "
                              "/XObject << /G2 9 0 R >> >> /Group << /S /Transparency";
    const std::string pdf =
        TextPdf("BT /F1 12 Tf 10 85 Td (outside) Tj ET 1 0 0 1 30 10 cm /G1 Do", "/G1 8 0 R",
                {StreamObject("BT /F1 12 Tf 10 50 Td (grouped words) Tj ET 0.5 0 0 0.5 40 0 cm /G2 Do",
                              group + " >> /Matrix [1 0 0 1 5 5]"),
                 StreamObject("0 0 1 rg 0 0 100 40 re f BT /F1 10 Tf 20 10 Td (nested inside) Tj ET",
                              group + " /I true /K true >>")});
    if (pdf.empty())
        GTEST_SKIP() << "no " << kDejaVu;
    SKIP_WITHOUT_TOOLS("pdftotext");
    STestDocument doc = OpenPdfBytes(pdf);
    ASSERT_EQ(doc.status, PDF_OK);
    std::vector<uint32_t> pixels(200 * 100);
    CPdfBitmap bitmap{pixels.data(), 200, 100};
    CPdfText drawn, extracted;
    const std::vector<CPdfTextLine> withPixels = PageLines(doc.document.get(), &bitmap, &drawn);
    const std::vector<CPdfTextLine> without = PageLines(doc.document.get(), nullptr, &extracted);
    ASSERT_EQ(withPixels.size(), 3u) << LinesText(drawn);
    ASSERT_EQ(without.size(), withPixels.size());
    for (size_t i = 0; i < without.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Units(withPixels[i]), Units(without[i]));
        const float a[] = {withPixels[i].m_matrix.a, withPixels[i].m_matrix.d, withPixels[i].m_matrix.e,
                           withPixels[i].m_matrix.f, withPixels[i].m_fHeight};
        const float b[] = {without[i].m_matrix.a, without[i].m_matrix.d, without[i].m_matrix.e, without[i].m_matrix.f,
                           without[i].m_fHeight};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-3f) << k;
    }
    const std::string path = TempPath("group-text.pdf");
    ASSERT_TRUE(WriteWholeFile(path, pdf));
    EXPECT_EQ(Words(LinesText(drawn)), Words(PdfText(path)));
    remove(path.c_str());
}

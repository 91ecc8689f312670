#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A page showing the content with DejaVu Sans embedded as /F1, every width 600; "" without
// the font file.
std::string TextPdf(const std::string& content)
{
    const std::string ttf = ReadWholeFile(kDejaVu);
    if (ttf.empty())
        return "";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 600";
    return OnePagePdf("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>",
                      {StreamObject(content),
                       "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                       "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
                       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                       "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
                       StreamObject(ttf, "/Length1 " + std::to_string(ttf.size()))});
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
    std::string ours;
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& l = text.GetLine(i);
        for (unsigned k = 0; k < l.m_nCount; ++k)
            ours += static_cast<char>(l.m_pUnits[k]);
        ours += '\n';
    }
    EXPECT_EQ(text.GetLineCount(), 4u) << ours;
    EXPECT_EQ(Words(ours), Words(PdfText(path)));
    remove(path.c_str());
}

// vellum-tool add-text: text shown in an embedded subset, checked with poppler, qpdf and mutool.
#include "SfntTestFiles.h"

#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

const char kDejaVu[] = "dejavu/DejaVuSans.ttf";
// "Hello, Wörld ÁÉ" with a composite-accent capital.
const char kText[] = "Hello, W\xC3\xB6rld \xC3\x81\xC3\x89";
// The same 15 characters as kText, as hexadecimal code points; the UTF-8 pair C3 B6 is F6 here.
// The two have to change together, since the subset made from this list is compared with the
// embedded one.
const char kCodePoints[] = "48 65 6C 6C 6F 2C 20 57 F6 72 6C 64 20 C1 C9";

// The chain stops at the first tool that is not found, so the exit code is 0 only when all four
// exist.
bool HaveTools()
{
    int nExit = -1;
    RunCommand("command -v pdffonts && command -v mutool && command -v pdftotext && command -v qpdf", &nExit);
    return nExit == 0;
}

// The page is object 3, the highest number in use, and its box is 612 by 792 points. The tests
// below count on both.
std::string OnePagePdf()
{
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

TEST(AddTextTest, TextInAnEmbeddedSubset)
{
    std::string font = SystemFontPath(kDejaVu);
    if (font.empty())
        GTEST_SKIP() << kDejaVu << " is not installed";
    if (!HaveTools())
        GTEST_SKIP() << "pdffonts, pdftotext, qpdf or mutool is missing";
    std::string in = WriteTempFile("add-text-in.pdf", OnePagePdf());
    std::string out = TempPath("add-text-out.pdf");
    SToolRun run = RunVellumTool("add-text " + QuoteArgument(in) + " " + QuoteArgument(out) + " 1 " + QuoteArgument(font) +
                                 " " + QuoteArgument(kText) + " --size 24 --at 72 700");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int nFont = 0, nGeneration = -1;
    ASSERT_EQ(sscanf(run.out.c_str(), "font %d %d", &nFont, &nGeneration), 2) << run.out;
    // Objects 1 to 3 are taken by the input, so a new font needs a higher number.
    EXPECT_GT(nFont, 3);
    EXPECT_EQ(nGeneration, 0);

    // The saved file appends to the original.
    std::vector<uint8_t> original = ReadFileBytes(in), saved = ReadFileBytes(out);
    ASSERT_GT(saved.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), saved.begin()));
    EXPECT_EQ(QpdfCheck(out), 0);
    // Only the start is compared, because pdftotext adds line and page ends after the text.
    EXPECT_EQ(PdfText(out).substr(0, strlen(kText)), kText);

    // pdffonts: name, "CID TrueType", encoding, emb, sub, uni, object, generation.
    std::istringstream fonts(RunCommand("pdffonts " + QuoteArgument(out)));
    std::string line, last;
    // The document has one font, so the last line that is not empty is its row, below the table's
    // heading.
    while (std::getline(fonts, line))
        if (!line.empty())
            last = line;
    std::vector<std::string> words;
    std::istringstream split(last);
    for (std::string w; split >> w;)
        words.push_back(w);
    ASSERT_GE(words.size(), 8u) << last;
    // Columns are counted from the end, which makes the font name's form irrelevant. A one-word
    // name gives nine words, so the type "CID TrueType" sits at indexes 1 and 2, which are n - 8
    // and n - 7.
    size_t n = words.size();
    EXPECT_EQ(words[n - 8] + " " + words[n - 7], "CID TrueType") << last;
    EXPECT_EQ(words[n - 6], "Identity-H") << last;
    EXPECT_EQ(words[n - 5], "yes") << "embedded: " << last;
    EXPECT_EQ(words[n - 3], "yes") << "ToUnicode: " << last;
    EXPECT_EQ(words[n - 2], std::to_string(nFont)) << last;

    // The font program mutool extracts is the subset that `subset` writes for the same text.
    std::string subset = TempPath("add-text-subset.ttf");
    // The code points go in unquoted so that the shell passes each as a separate argument.
    SToolRun sub = RunVellumTool("subset " + QuoteArgument(font) + " " + QuoteArgument(subset) + " " + kCodePoints);
    ASSERT_EQ(sub.exitCode, 0) << sub.err;
    std::string dir = TempPath("add-text-extract");
    std::filesystem::create_directories(dir);
    int nExit = -1;
    // mutool extract writes into the current directory, hence the change of directory first.
    RunCommand("cd " + QuoteArgument(dir) + " && mutool extract " + QuoteArgument(out) + " >/dev/null 2>&1", &nExit);
    ASSERT_EQ(nExit, 0);
    std::vector<std::string> extracted;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".ttf")
            extracted.push_back(entry.path().string());
    ASSERT_EQ(extracted.size(), 1u);
    EXPECT_TRUE(ReadFileBytes(extracted[0]) == ReadFileBytes(subset));

    // mutool draws the glyphs: dark pixels where the line stands, none elsewhere, no warnings.
    std::string pgm = TempPath("add-text.pgm");
    // At 72 dpi one pixel is one point, and gray output has one byte per pixel. The image goes to
    // a file, so the captured text holds nothing but messages.
    std::string log = RunCommand("mutool draw -q -r 72 -c gray -o " + QuoteArgument(pgm) + " " + QuoteArgument(out) + " 1 2>&1", &nExit);
    ASSERT_EQ(nExit, 0) << log;
    // A mutool built without colour management says so; nothing else may be reported.
    std::string icc = "warning: ICC support is not available\n";
    if (log.compare(0, icc.size(), icc) == 0)
        log.erase(0, icc.size());
    EXPECT_EQ(log, "");
    std::vector<uint8_t> image = ReadFileBytes(pgm);
    int nWidth = 0, nHeight = 0, nMax = 0, nHeader = 0;
    // The %n stores the length of the header read so far and does not count as a converted field,
    // so the result is 3. One whitespace byte then separates the header from the pixels.
    ASSERT_EQ(sscanf(reinterpret_cast<const char*>(image.data()), "P5 %d %d %d%n", &nWidth, &nHeight, &nMax, &nHeader), 3);
    const uint8_t* pixels = image.data() + nHeader + 1;
    ASSERT_GE(image.size(), static_cast<size_t>(nHeader + 1 + nWidth * nHeight));
    int nInside = 0, nOutside = 0;
    // Image rows run down from the top while PDF heights run up, so the baseline at 700 lies on
    // row 792 - 700 = 92. Rows 62 to 100 leave room for capitals with accents and for the comma
    // below the line; columns 70 to 299 hold its width.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            if (pixels[y * nWidth + x] < 128)
                ++(y >= 792 - 700 - 30 && y <= 792 - 700 + 8 && x >= 70 && x < 300 ? nInside : nOutside);
    EXPECT_GT(nInside, 300);
    EXPECT_EQ(nOutside, 0);
}

TEST(AddTextTest, Failures)
{
    std::string in = WriteTempFile("add-text-fail.pdf", OnePagePdf());
    std::string out = TempPath("add-text-fail-out.pdf");
    struct {
        std::string font;
        std::string page;
        int exit;
        std::string err;
    } cases[] = {
        {TestFontPath("vt-fstype2.ttf"), "1", 1, "vellum-tool: embed: PDF_ERR_ACCESS_DENIED\n"},
        {TestFontPath("vt-base.ttf"), "2", 1, "vellum-tool: page: PDF_ERR_NOT_FOUND\n"},
        {TestFontPath("make_fonts.py"), "1", 1, "vellum-tool: load: PDF_ERR_FORMAT\n"},
        {TestFontPath("vt-base.ttf"), "0", 2, ""},
    };
    // Page 0 is rejected as a usage error with exit code 2, and its empty text means the message
    // is not compared. The other rows fail while working, with exit code 1 and the exact step and
    // error named.
    for (const auto& c : cases) {
        SToolRun run = RunVellumTool("add-text " + QuoteArgument(in) + " " + QuoteArgument(out) + " " + c.page + " " +
                                     QuoteArgument(c.font) + " AB");
        EXPECT_EQ(run.exitCode, c.exit) << c.font << " " << c.page;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << c.font << " " << c.page;
        }
        // A failed run must not leave an output file; all rows share this path.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace

/*
 * Compares the tool's "fonts" listing with that of pdffonts, on generated files and on corpus
 * folders. Both outputs are parsed into sets of FontRow, which ExpectSameAsPdffonts turns into
 * text and compares. What a set loses, such as order, page and resource name, is checked against
 * literal output where it matters. Tests skip when an outside program, a font or the corpus they
 * need is absent.
 */
#include "FontTestStreams.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctype.h>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One font as both tools describe it: base font, type, embedded, ToUnicode.
typedef std::tuple<std::string, std::string, std::string, std::string> FontRow;

// Strips spaces only. Text of nothing but spaces has no first character to find and gives "".
std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// pdffonts' table.
std::set<FontRow> PdffontsRows(const std::string& path)
{
    std::set<FontRow> rows;
    std::istringstream in(RunCommand("pdffonts " + QuoteArgument(path) + " 2>/dev/null"));
    std::string header, dashes, line;
    std::getline(in, header);
    std::getline(in, dashes);
    std::vector<size_t> starts = {0};
    // The line of dashes under the header gives the column starts: a dash after a space opens a
    // column, so "--- ----" yields 0 and 4. Names and types may contain spaces, so rows cannot be
    // split at them.
    for (size_t i = 1; i < dashes.size(); ++i)
        if (dashes[i] == '-' && dashes[i - 1] == ' ')
            starts.push_back(i);
    // Column 5 is read below. Fewer columns, as when pdffonts printed nothing, give an empty set.
    if (starts.size() < 6)
        return rows;
    auto column = [&](const std::string& row, size_t k) {
        // A column runs up to the next start, the last one to the end of the row. A row too short
        // to reach the column gives "".
        size_t end = k + 1 < starts.size() ? starts[k + 1] : row.size();
        return row.size() > starts[k] ? Trim(row.substr(starts[k], end - starts[k])) : std::string();
    };
    while (std::getline(in, line)) {
        std::string name = column(line, 0);
        std::string type = column(line, 1);
        // pdffonts prints "[none]" for a font without a name where the tool leaves the field
        // empty. Columns 3 and 5 are its "emb" and "uni".
        rows.insert(FontRow{name == "[none]" ? "" : name, type, column(line, 3), column(line, 5)});
    }
    return rows;
}

std::set<FontRow> VellumRows(const std::string& path, std::string* pErrors)
{
    std::set<FontRow> rows;
    SToolRun run = RunVellumTool("fonts " + QuoteArgument(path));
    // Not fatal, as this function returns a value: rows printed before a failure are still parsed.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        // getline yields no field after a final tab, so a line whose last field is empty arrives
        // with five and is filled up to six.
        if (fields.size() == 5)
            fields.push_back("");
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() != 6)
            continue;
        // A font the tool could not read has its status in the type field. The line is collected
        // for the caller and also stays among the rows.
        if (fields[2].compare(0, 6, "error:") == 0)
            *pErrors += line + "\n";
        // The page and resource name, fields 0 and 1, are left out, as pdffonts lists neither. A
        // font used under two names thus becomes one row.
        rows.insert(FontRow{fields[3], fields[2], fields[4], fields[5]});
    }
    return rows;
}

std::string Describe(const std::set<FontRow>& rows)
{
    std::string text;
    // A set is sorted, so equal sets give equal text, and a mismatch shows up as readable lines.
    for (const FontRow& r : rows)
        text += std::get<0>(r) + " | " + std::get<1>(r) + " | " + std::get<2>(r) + " | " + std::get<3>(r) + "\n";
    return text;
}

void ExpectSameAsPdffonts(const std::string& path)
{
    std::string errors;
    std::set<FontRow> ours = VellumRows(path, &errors);
    EXPECT_EQ(errors, "") << path;
    EXPECT_EQ(Describe(ours), Describe(PdffontsRows(path))) << path;
}

TEST(FontsToolTest, GeneratedFixturesMatchPdffonts)
{
    SKIP_WITHOUT_TOOLS("pdffonts");
    const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // A missing face makes the length 0 and the program "", and the test then skips.
    std::string program = TrueTypeStream(kDejaVu, " /Length1 " + std::to_string(ReadFile(kDejaVu).size()));
    if (program.empty())
        GTEST_SKIP() << "fonts-dejavu is not installed";
    // F2 and the CID font under F3 share descriptor 8 and so the program in object 11. F5 is
    // reachable only through form X1, which lists itself as /Self, so the walk over resources must
    // end despite the cycle. F2's ToUnicode is an empty stream and still counts as present.
    std::string pdf = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << "
        "/F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 9 0 R >> /XObject << /X1 12 0 R >> >> >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 32 /Widths [500] "
        "/FontDescriptor 8 0 R /ToUnicode 13 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [10 0 R] >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 11 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong /Encoding /UniGB-UCS2-H /DescendantFonts [14 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>",
        program,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F5 15 0 R >> /XObject << /Self 12 "
        "0 R >> >> /Length 0 >>\nstream\n\nendstream",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) "
        "/Supplement 2 >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    });
    std::string path = WriteTempFile("fonts-fixture.pdf", pdf);
    ExpectSameAsPdffonts(path);
    SToolRun run = RunVellumTool("fonts " + QuoteArgument(path));
    // The exact text checks what the sets drop: page number, resource name and order.
    EXPECT_EQ(run.out, "1\tF1\tType 1\tHelvetica\tno\tno\n"
                       "1\tF2\tTrueType\tDejaVuSans\tyes\tyes\n"
                       "1\tF3\tCID TrueType\tDejaVuSans\tyes\tno\n"
                       "1\tF4\tCID Type 0\tSTSong\tno\tno\n"
                       "1\tF5\tType 1\tCourier\tno\tno\n");
}

// Fonts ghostscript embeds as Type 1C subsets: listed as pdffonts lists them, their text read
// as pdftotext reads it in content order.
TEST(FontsToolTest, GhostscriptType1CMatchesPdffontsAndPdftotext)
{
    SKIP_WITHOUT_TOOLS("pdffonts", "pdftotext", "ps2pdf");
    const std::string path = GhostscriptType1CPdf();
    ASSERT_FALSE(path.empty()) << "ps2pdf failed";
    ExpectSameAsPdffonts(path);
    std::string errors;
    // Agreement with pdffonts alone would not show that the file really holds Type 1C fonts.
    for (const FontRow& row : VellumRows(path, &errors))
        EXPECT_EQ(std::get<1>(row), "Type 1C") << std::get<0>(row);
    SToolRun run = RunVellumTool("text " + QuoteArgument(path) + " 0");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Content order on both sides; the text store joins its lines without separators.
    auto visible = [](std::string text) {
        // The cast is needed because isspace is undefined for negative values, which UTF-8 bytes
        // above 7F are where char is signed.
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return isspace(static_cast<unsigned char>(c)); }),
                   text.end());
        return text;
    };
    EXPECT_EQ(visible(run.out),
              visible(RunCommand("pdftotext -raw -enc UTF-8 -nopgbrk " + QuoteArgument(path) + " - 2>/dev/null")));
    remove(path.c_str());
}

TEST(FontsToolTest, BrokenFontsAreNamedByTheirStatus)
{
    // F1 has no descendant font and no /BaseFont, hence the empty name in its line. F2 has an
    // array as its /Encoding, but its base font can still be named.
    std::string pdf = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding [1] >>",
    });
    SToolRun run = RunVellumTool("fonts " + QuoteArgument(WriteTempFile("fonts-broken.pdf", pdf)));
    // A broken font does not fail the run: it is reported in its own line and the listing goes on
    // to the next.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "1\tF1\terror:PDF_ERR_INVALID\t\tno\tno\n"
                       "1\tF2\terror:PDF_ERR_WRONG_TYPE\tHelvetica\tno\tno\n");
}

// The parameter is a folder of the corpus, and each PDF directly in it is compared.
class FontsToolCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(FontsToolCorpus, MatchesPdffonts)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdffonts");
    std::string folder = CorpusPath(GetParam());
    DIR* pDir = opendir(folder.c_str());
    ASSERT_NE(pDir, nullptr) << folder;
    std::vector<std::string> files;
    while (const dirent* pEntry = readdir(pDir)) {
        // Copied at once, as the next readdir may overwrite the entry.
        std::string name = pEntry->d_name;
        // The size check keeps substr from starting before the name and leaves out a file called
        // just ".pdf".
        if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf")
            files.push_back(folder + "/" + name);
    }
    closedir(pDir);
    // Without this, a folder with no PDF would pass with nothing compared.
    ASSERT_FALSE(files.empty()) << folder;
    for (const std::string& file : files)
        ExpectSameAsPdffonts(file);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FontsToolCorpus,
                         ::testing::Values("001-trivial", "002-trivial-libre-office-writer", "003-pdflatex-image",
                                           "004-pdflatex-4-pages", "009-pdflatex-geotopo", "011-google-doc-document",
                                           "012-libreoffice-form", "015-arabic", "021-pdfa", "022-pdfkit"));

}  // namespace

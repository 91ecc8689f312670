// CCITT fax decoding against an independent encoder (Ghostscript's CCITTFaxEncode), the corpus
// file's images against pdfimages, and the decoder's failure paths.

#include "FaxDctTestUtil.h"
#include "TestCorpus.h"

#include "core/PdfErrors.h"
#include "filters/PdfFaxFilter.h"

#include <android_host/log_capture.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>

using faxdct::Bytes;
using faxdct::Decoded;

namespace {

int CountFaxErrors(const android_host::LogCapture& log)
{
    int n = 0;
    for (const std::string& t : log.Texts("PdfTrace"))
        n += t.find("ICCTT Fax decoding error") != std::string::npos;
    return n;
}

// A bilevel test picture (1 = white): shapes that drift from row to row, so both vertical and
// horizontal modes occur, with all-white, all-black and single-pixel rows among them.
Bytes MakePicture(int columns, int rows)
{
    size_t rowBytes = ((size_t)columns + 7) / 8;
    Bytes picture(rowBytes * (size_t)rows, 0xFF);
    unsigned seed = 12345u + (unsigned)columns;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<int> edges;
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = &picture[rowBytes * (size_t)y];
        if (y % 7 == 3) {
            edges.clear();
            int x = 0;
            while ((x += 1 + (int)next((unsigned)columns / 3 + 1)) < columns)
                edges.push_back(x);
        } else {
            for (int& e : edges)
                e += (int)next(7) - 3;
        }
        bool black = false;
        int from = 0;
        auto paint = [&](int to) {
            for (int x = from; x < to && x < columns; ++x)
                if (black)
                    row[x >> 3] &= (unsigned char)~(0x80 >> (x & 7));
            from = to > from ? to : from;
            black = !black;
        };
        if (y % 11 == 5) {
            black = true;
            paint(columns);
            continue;
        }
        if (y % 13 == 8) {
            from = columns / 2;
            black = true;
            paint(columns / 2 + 1);
            continue;
        }
        for (int e : edges)
            paint(e < 0 ? 0 : e);
        paint(columns);
    }
    return picture;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// Encodes the picture with Ghostscript; empty when that fails.
Bytes Encode(const Bytes& picture, const SPdfFaxParams& p, bool writeRows)
{
    faxdct::TempDir dir;
    faxdct::WriteFile(dir.Path("in.raw"), picture);
    std::ostringstream ps;
    ps << "/in (" << dir.Path("in.raw") << ") (r) file def\n"
       << "/out (" << dir.Path("out.bin") << ") (w) file def\n"
       << "/enc out << /K " << p.nK << " /Columns " << p.nColumns
       << (writeRows ? " /Rows " + std::to_string(p.nRows) : std::string())
       << " /EndOfLine " << Bool(p.bEndOfLine) << " /EncodedByteAlign " << Bool(p.bEncodedByteAlign)
       << " /EndOfBlock " << Bool(p.bEndOfBlock) << " /BlackIs1 " << Bool(p.bBlackIs1)
       << " >> /CCITTFaxEncode filter def\n"
       << "/buf 4096 string def\n"
       << "{ in buf readstring exch enc exch writestring not { exit } if } loop\n"
       << "enc closefile out closefile\n";
    std::string program = ps.str();
    faxdct::WriteFile(dir.Path("enc.ps"), Bytes(program.begin(), program.end()));
    if (faxdct::Run("gs -q -dNOSAFER -dBATCH -dNOPAUSE -dNODISPLAY '" + dir.Path("enc.ps") + "'") != 0)
        return Bytes();
    return faxdct::ReadFile(dir.Path("out.bin"));
}

// Bits past the last column carry no meaning; they are cleared on both sides.
Bytes MaskPadding(Bytes rows, int columns)
{
    size_t rowBytes = ((size_t)columns + 7) / 8;
    unsigned char mask = (unsigned char)(0xFF00u >> (((columns - 1) & 7) + 1));
    for (size_t i = rowBytes - 1; i < rows.size(); i += rowBytes)
        rows[i] &= mask;
    return rows;
}

Decoded DecodeFax(const SPdfFaxParams& params, const Bytes& data, size_t chunk)
{
    CPdfFaxFilter filter;
    Decoded out;
    out.status = filter.Init(params);
    if (out.status == PDF_OK)
        out = faxdct::Feed(filter, data, chunk);
    return out;
}

struct VectorCase {
    const char* name;
    int k;
    int columns;
    int rows;
    bool endOfLine;
    bool byteAlign;
    bool endOfBlock;
    bool blackIs1;
    bool rowsKnown;  // /Rows given to the decoder (the encoder always gets it)
};

class FaxVectorTest : public ::testing::TestWithParam<VectorCase> {};

TEST_P(FaxVectorTest, DecodesWhatGhostscriptEncodedInAnyChunking)
{
    const VectorCase& c = GetParam();
    SPdfFaxParams params;
    params.nK = c.k;
    params.nColumns = c.columns;
    params.nRows = c.rows;
    params.bEndOfLine = c.endOfLine;
    params.bEncodedByteAlign = c.byteAlign;
    params.bEndOfBlock = c.endOfBlock;
    params.bBlackIs1 = c.blackIs1;
    Bytes picture = MakePicture(c.columns, c.rows);
    Bytes encoded = Encode(picture, params, true);
    ASSERT_FALSE(encoded.empty()) << "Ghostscript could not encode";
    if (!c.rowsKnown)
        params.nRows = 0;

    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)1000, (size_t)0}) {
        android_host::LogCapture log;
        Decoded out = DecodeFax(params, encoded, chunk);
        ASSERT_EQ(PDF_OK, out.status) << "chunk " << chunk;
        ASSERT_EQ(picture.size(), out.bytes.size()) << "chunk " << chunk;
        EXPECT_EQ(MaskPadding(picture, c.columns), MaskPadding(out.bytes, c.columns)) << "chunk " << chunk;
        // Every row is a piece of its own.
        EXPECT_EQ((size_t)c.rows, out.pieces.size());
        // The data ends with its end marker (or is cut off by /Rows): nothing is left to fail.
        if (c.endOfBlock || c.rowsKnown) {
            EXPECT_EQ(0, CountFaxErrors(log)) << "chunk " << chunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ghostscript, FaxVectorTest,
    ::testing::Values(
        // name, K, Columns, Rows, EndOfLine, EncodedByteAlign, EndOfBlock, BlackIs1, Rows known
        VectorCase{"G4", -1, 37, 40, false, false, true, false, true},
        VectorCase{"G4RowsUnknown", -1, 1728, 60, false, false, true, false, false},
        VectorCase{"G4ByteAlign", -1, 101, 45, false, true, true, false, false},
        VectorCase{"G4NoEndOfBlock", -1, 203, 30, false, false, false, false, true},
        VectorCase{"G4WideBlackIs1", -1, 3001, 20, false, false, true, true, true},
        // Reference rows are read 64 pixels at a time: widths at and around those steps.
        VectorCase{"G4OneColumn", -1, 1, 30, false, false, true, false, true},
        VectorCase{"G4OneWord", -1, 64, 40, false, false, true, false, true},
        VectorCase{"G4WordAndOne", -1, 65, 40, false, false, true, true, true},
        VectorCase{"G4TwoWordsLessOne", -1, 127, 40, false, true, true, false, true},
        VectorCase{"G4Letter300Dpi", -1, 2550, 60, false, false, true, false, true},
        VectorCase{"G3", 0, 37, 40, false, false, true, false, true},
        VectorCase{"G3RowsUnknown", 0, 1728, 50, false, false, true, false, false},
        VectorCase{"G3EndOfLine", 0, 77, 33, true, false, true, false, true},
        VectorCase{"G3EndOfLineByteAlign", 0, 131, 33, true, true, true, false, false},
        VectorCase{"G3ByteAlign", 0, 53, 29, false, true, false, false, true},
        VectorCase{"G3NoEndOfBlock", 0, 99, 31, false, false, false, false, true},
        VectorCase{"G3WideBlackIs1", 0, 2900, 20, true, false, true, true, true},
        // Rows that start with codes of many leading 0 bits after padding.
        VectorCase{"G3WideByteAlign", 0, 2900, 20, false, true, true, false, true},
        VectorCase{"G3ByteAlignLongCodes", 0, 1806, 25, false, true, true, false, false}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.name); });

// Group 4 rows of 8 white pixels under an all-white reference are one V0 code (1) each: nine
// rows, then zero bits, which start no mode code.
const Bytes kNineRowsThenCorrupt = {0xFF, 0x80, 0x00, 0x00};

SPdfFaxParams NarrowGroup4()
{
    SPdfFaxParams params;
    params.nK = -1;
    params.nColumns = 8;
    return params;
}

TEST(FaxFilter, CorruptRowEndsTheImageQuietlyAfterTheGoodRows)
{
    android_host::LogCapture log;
    Decoded out = DecodeFax(NarrowGroup4(), kNineRowsThenCorrupt, 0);
    EXPECT_EQ(PDF_OK, out.status);
    EXPECT_EQ(Bytes(9, 0xFF), out.bytes);
    EXPECT_EQ(1, CountFaxErrors(log));
    std::vector<std::string> texts = log.Texts("PdfTrace");
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(),
                                     "ICCTT Fax decoding error: m_nCurrentBitOffset= 1, m_pCurrent= [800000...] \n"));
}

TEST(FaxFilter, RowsLimitsTheRowsHandedOut)
{
    SPdfFaxParams params = NarrowGroup4();
    params.nRows = 5;
    android_host::LogCapture log;
    Decoded out = DecodeFax(params, kNineRowsThenCorrupt, 0);
    EXPECT_EQ(Bytes(5, 0xFF), out.bytes);
    EXPECT_EQ(0, CountFaxErrors(log));
}

TEST(FaxFilter, EndOfLineRequiredButMissingGivesNoRow)
{
    SPdfFaxParams params;
    params.nColumns = 64;
    params.nRows = 10;
    Bytes encoded = Encode(MakePicture(64, 10), params, true);
    ASSERT_FALSE(encoded.empty());
    params.bEndOfLine = true;
    android_host::LogCapture log;
    Decoded out = DecodeFax(params, encoded, 0);
    EXPECT_EQ(PDF_OK, out.status);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(1, CountFaxErrors(log));
}

// With /EndOfBlock and /Rows, Group 3 data must end in the return-to-control sequence: without
// it the last row counts as damaged.
TEST(FaxFilter, Group3LastRowNeedsReturnToControl)
{
    SPdfFaxParams params;
    params.nColumns = 40;
    params.nRows = 10;
    params.bEndOfBlock = false;
    Bytes picture = MakePicture(40, 10);
    Bytes encoded = Encode(picture, params, true);
    ASSERT_FALSE(encoded.empty());
    params.bEndOfBlock = true;
    android_host::LogCapture log;
    Decoded out = DecodeFax(params, encoded, 0);
    EXPECT_EQ(PDF_OK, out.status);
    EXPECT_EQ(MaskPadding(Bytes(picture.begin(), picture.end() - 5), 40), MaskPadding(out.bytes, 40));
    EXPECT_EQ(1, CountFaxErrors(log));
}

TEST(FaxFilter, MixedTwoDimensionalCodingIsRefused)
{
    SPdfFaxParams params;
    params.nK = 1;
    android_host::LogCapture log;
    Decoded out = DecodeFax(params, kNineRowsThenCorrupt, 0);
    EXPECT_EQ(PDF_ERR_UNSUPPORTED, out.status);
    EXPECT_TRUE(out.bytes.empty());
    std::vector<std::string> texts = log.Texts("PdfTrace");
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Fax Group 3 2D encoding is not implemented"));
}

TEST(FaxFilter, ColumnsOutsideTheRangeAreDefaultedOrRefused)
{
    struct {
        int columns;
        int status;
        int kept;
    } cases[] = {
        {0, PDF_OK, 1728},
        {-5, PDF_OK, 1728},
        {1, PDF_OK, 1},
        {CPdfFaxFilter::kMaxColumns, PDF_OK, CPdfFaxFilter::kMaxColumns},
        {CPdfFaxFilter::kMaxColumns + 1, PDF_ERR_INVALID, 0},
        {0x7FFFFFFF, PDF_ERR_INVALID, 0},
    };
    for (const auto& c : cases) {
        SPdfFaxParams params;
        params.nColumns = c.columns;
        CPdfFaxFilter filter;
        EXPECT_EQ(c.status, filter.Init(params)) << c.columns;
        if (c.status == PDF_OK) {
            EXPECT_EQ(c.kept, filter.Params().nColumns);
        }
    }
}

TEST(FaxFilter, EmptyInputGivesNoOutput)
{
    for (int k : {0, -1}) {
        SPdfFaxParams params;
        params.nK = k;
        android_host::LogCapture log;
        Decoded out = DecodeFax(params, Bytes(), 0);
        EXPECT_EQ(PDF_OK, out.status);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(0, CountFaxErrors(log));
    }
}

// Group 4 rows that copy an all-white reference cost one bit each: a few bytes would decode to
// gigabytes of wide rows without the output limit.
TEST(FaxFilter, OutputLimitStopsAnExpandingStream)
{
    SPdfFaxParams params;
    params.nK = -1;
    params.nColumns = CPdfFaxFilter::kMaxColumns;
    CPdfFaxFilter filter;
    ASSERT_EQ(PDF_OK, filter.Init(params));
    filter.SetOutputLimit(1u << 20);
    Decoded out = faxdct::Feed(filter, Bytes(4096, 0xFF), 0);
    EXPECT_EQ(PDF_ERR_NO_MEMORY, out.status);
    EXPECT_LE(out.bytes.size(), (size_t)1 << 20);
    EXPECT_EQ((size_t)8, out.pieces.size());
}

// The single strip of a TIFF file (offset and byte count tags); empty when there is none.
Bytes TiffStrip(const Bytes& tiff)
{
    if (tiff.size() < 8 || (tiff[0] != 'I' && tiff[0] != 'M'))
        return Bytes();
    const bool little = tiff[0] == 'I';
    auto u16 = [&](size_t at) {
        return at + 2 > tiff.size() ? 0u : little ? (unsigned)(tiff[at] | tiff[at + 1] << 8) : (unsigned)(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    size_t ifd = u32(4);
    size_t offset = 0, count = 0;
    for (unsigned i = 0, n = u16(ifd); i < n; ++i) {
        size_t entry = ifd + 2 + 12 * i;
        unsigned type = u16(entry + 2);
        size_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        if (u16(entry) == 273)
            offset = value;
        else if (u16(entry) == 279)
            count = value;
    }
    if (count == 0 || offset + count > tiff.size())
        return Bytes();
    return Bytes(tiff.begin() + (long)offset, tiff.begin() + (long)(offset + count));
}

// A rendered page of text and shapes, as Ghostscript's TIFF fax devices (through libtiff) code
// it, against the same page as a bitmap.
TEST(FaxFilter, GhostscriptTiffPagesMatchTheirBitmap)
{
    const int width = 401, height = 301;
    faxdct::TempDir dir;
    const std::string page =
        "/Helvetica findfont 30 scalefont setfont 20 200 moveto (Fax test page 123) show\n"
        "/Times-Roman findfont 14 scalefont setfont 20 150 moveto (The quick brown fox jumps over the lazy dog.) show\n"
        "newpath 30 30 moveto 370 120 lineto 4 setlinewidth stroke 300 250 40 0 360 arc fill showpage\n";
    faxdct::WriteFile(dir.Path("page.ps"), Bytes(page.begin(), page.end()));
    auto render = [&](const std::string& device) {
        std::string out = dir.Path("page." + device);
        faxdct::Run("gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " -g" + std::to_string(width) + "x" +
                    std::to_string(height) + " -r72 -dMaxStripSize=0 -sOutputFile='" + out + "' '" +
                    dir.Path("page.ps") + "'");
        return faxdct::ReadFile(out);
    };
    faxdct::Pnm pbm;
    ASSERT_TRUE(faxdct::ParsePnm(render("pbmraw"), &pbm));
    ASSERT_EQ(width, pbm.width);
    for (unsigned char& b : pbm.pixels)
        b = (unsigned char)~b;  // PBM has 1 for black

    struct {
        const char* device;
        int k;
        bool endOfLine;
        bool byteAlign;
    } cases[] = {
        {"tiffg4", -1, false, false},
        {"tiffg3", 0, true, true},     // an EOL before every row, padded to end on a byte boundary
        {"tiffg3", 0, false, true},    // the same EOLs, not required
        {"tiffcrle", 0, false, true},  // byte-aligned rows without EOLs
    };
    for (const auto& c : cases) {
        Bytes strip = TiffStrip(render(c.device));
        ASSERT_FALSE(strip.empty()) << c.device;
        SPdfFaxParams params;
        params.nK = c.k;
        params.nColumns = width;
        params.nRows = height;
        params.bEndOfLine = c.endOfLine;
        params.bEncodedByteAlign = c.byteAlign;
        params.bEndOfBlock = false;
        for (size_t chunk : {(size_t)1, (size_t)0}) {
            Decoded out = DecodeFax(params, strip, chunk);
            ASSERT_EQ(PDF_OK, out.status) << c.device;
            EXPECT_EQ(MaskPadding(pbm.pixels, width), MaskPadding(out.bytes, width)) << c.device;
        }
    }
}

// The corpus file's two CCITT images against pdfimages' bitmaps of the same objects.
TEST(FaxFilter, CorpusImagesMatchPdfimages)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "pdfimages");
    std::string pdf = CorpusPath("007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf");
    faxdct::TempDir dir;
    ASSERT_EQ(0, faxdct::Run("pdfimages -list '" + pdf + "' > '" + dir.Path("list") + "'"));
    ASSERT_EQ(0, faxdct::Run("pdfimages '" + pdf + "' '" + dir.Path("img") + "'"));
    // Both image objects carry << /BlackIs1 false /Columns 16 /K -1 /Rows 16 >>.
    int objects[] = {8, 11};
    Bytes first;
    for (int index = 0; index < 2; ++index) {
        std::string raw = dir.Path("raw" + std::to_string(objects[index]));
        ASSERT_EQ(0, faxdct::Run("qpdf --show-object=" + std::to_string(objects[index]) +
                                 " --raw-stream-data '" + pdf + "' > '" + raw + "'"));
        SPdfFaxParams params;
        params.nK = -1;
        params.nColumns = 16;
        params.nRows = 16;
        Decoded out = DecodeFax(params, faxdct::ReadFile(raw), 1);
        ASSERT_EQ(PDF_OK, out.status);
        if (index == 0)
            first = out.bytes;
        else
            EXPECT_EQ(first, out.bytes);
    }
    // pdfimages extracts the page's image (object 8); PBM has 1 for black.
    faxdct::Pnm pbm;
    ASSERT_TRUE(faxdct::ParsePnm(faxdct::ReadFile(dir.Path("img-000.pbm")), &pbm));
    ASSERT_EQ(16, pbm.width);
    ASSERT_EQ(16, pbm.height);
    for (unsigned char& b : pbm.pixels)
        b = (unsigned char)~b;
    EXPECT_EQ(pbm.pixels, first);
    // Not a blank picture: the comparison means something.
    EXPECT_NE(Bytes(first.size(), 0xFF), first);
}

}  // namespace

// The JBIG2Decode filter and the jbig2 command of vellum-tool: PDFs with JBIG2 images, with and
// without globals and behind FlateDecode, against pdfimages and jbig2dec.
#include "../filters/FilterHarness.h"
#include "Jbig2SymbolEncoder.h"
#include "Jbig2TestEncoder.h"
#include "MemoryObjectSource.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using jbig2test::Picture;
using jbig2test::SegmentSpec;
using jbig2test::Spec;

// An embedded stream in two parts, globals and page data: the page information and two regions
// (generic MQ and MMR). Peers take globals of dictionaries only, so for them the globals hold
// an extension segment; for our own decoder the page information may stand in the globals.
struct Embedded {
    Picture page;
    Bytes globals;  // the page information
    Bytes data;     // page data that needs the globals
    Bytes whole;    // the same page without globals
    Bytes extension;  // globals of a single extension segment, for page data that is whole
    // Taken before the segment headers are added; the tool test compares them with the lengths in
    // the tool's listing.
    size_t lengths[2] = {0, 0};  // data lengths of the two region segments
};

Embedded MakeEmbedded(uint32_t w, uint32_t h)
{
    // Composes the expected page from two halves and codes each half as its own region. The lower
    // one takes h - h / 2 lines, so an odd height loses none: 61 splits into 30 and 31.
    Embedded e;
    Picture top = jbig2test::TextLikePicture(w, h / 2, 31);
    Picture bottom = jbig2test::RandomPicture(w, h - h / 2, 200, 32);
    e.page = Picture(w, h);
    jbig2test::ComposePicture(&e.page, top, 0, 0, 0);
    jbig2test::ComposePicture(&e.page, bottom, 0, h / 2, 0);
    e.globals = jbig2test::Segment(Spec(0, 48), jbig2test::PageInformation(w, h));
    jbig2test::GenericOptions o;
    o.tpgdon = true;
    Bytes first = jbig2test::GenericRegionData(top, 0, 0, 0, o);
    Bytes second = jbig2test::MMRRegionData(bottom, 0, h / 2, 0, false);
    // Sizes of the bare region data, as a segment header states them.
    e.lengths[0] = first.size();
    e.lengths[1] = second.size();
    e.data = jbig2test::Segment(Spec(1, 38), first);
    jbig2test::Append(&e.data, jbig2test::Segment(Spec(2, 38), second));
    // The page information has to precede the regions, so the whole stream is the globals followed
    // by the data.
    e.whole = e.globals;
    jbig2test::Append(&e.whole, e.data);
    // Number 9 keeps clear of segments 0 to 2, as the peers read these globals together with the
    // whole stream.
    e.extension = jbig2test::Segment(Spec(9, 62), Bytes(6, 0x31));
    return e;
}

// A symbol-coded page: the dictionary in the globals (in place of the extension), the page and
// its text region in the stream.
Embedded MakeSymbolEmbedded(uint32_t w, uint32_t h)
{
    // Fills only page, whole and extension; globals, data and lengths stay empty. Unlike in
    // MakeEmbedded, whole cannot be decoded alone, because its text region refers to the
    // dictionary in extension.
    Embedded e;
    std::vector<Picture> glyphs;
    // Twelve glyphs, 3 to 7 pixels wide, in three groups of four with heights 6, 9 and 12.
    for (uint32_t i = 0; i < 12; ++i)
        glyphs.push_back(jbig2test::RandomPicture(3 + i % 5, 6 + i / 4 * 3, 450, 40 + i));
    jbig2test::DictionarySpec d;
    d.symbols = jbig2test::DirectSymbols(glyphs);
    jbig2test::DictionaryResult r = jbig2test::SymbolDictionaryData(d);
    e.extension = jbig2test::Segment(Spec(0, 0), r.data);
    jbig2test::TextRegionSpec t;
    t.width = w;
    t.height = h;
    // The multipliers scatter the 80 instances while the modulo bounds them: for w = 203, x stays
    // within 0 to 194. Both w and h must exceed 8, or the modulo would divide by zero or wrap.
    for (uint32_t i = 0; i < 80; ++i)
        t.instances.push_back(jbig2test::At(i % 12, (int64_t)(i * 37 % (w - 8)), 4 + (int64_t)(i * 13 % (h - 8))));
    Picture region;
    e.whole = jbig2test::Segment(Spec(1, 48), jbig2test::PageInformation(w, h));
    // The region names segment 0, the dictionary, and its instances index the symbols that
    // dictionary exports.
    jbig2test::Append(&e.whole, jbig2test::Segment(Spec(2, 6, {0}), jbig2test::TextRegionData(t, r.exports, &region)));
    e.page = Picture(w, h);
    jbig2test::ComposePicture(&e.page, region, 0, 0, 0);
    return e;
}

// Rows of 1-bit pixels, most significant bit first, 1 = white: what the filter hands out.
Bytes PdfRows(const Picture& p)
{
    // Starts with all bits white and clears one bit for each black pixel, so the padding stays 1.
    // Pixel 10 of a row is mask 0x20 in its byte 1.
    size_t rowBytes = (p.width + 7) / 8;
    Bytes rows(rowBytes * p.height, 0xFF);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (p.Get(x, y))
                rows[y * rowBytes + x / 8] &= (uint8_t)~(0x80 >> (x % 8));
    return rows;
}

// The filter output with pixels past the width cleared, as the picture's rows have them white.
Bytes MaskPadding(Bytes rows, uint32_t width)
{
    // Sets the unused low bits in the last byte of each row, so padding cannot decide a comparison
    // with PdfRows. Width 203 has 3 pixels in that byte and gives the mask 0x1F; a multiple of 8
    // shifts by 8, which gives 0 and changes nothing.
    size_t rowBytes = (width + 7) / 8;
    uint8_t pad = (uint8_t)(0xFFu >> (width % 8 ? width % 8 : 8));
    for (size_t i = rowBytes - 1; i < rows.size(); i += rowBytes)
        rows[i] |= pad;
    return rows;
}

std::string AsString(const Bytes& b)
{
    // Built from a range, so zero bytes in the coded data do not end the string.
    return std::string(b.begin(), b.end());
}

// A one-page PDF drawing the image object 4, coded as given; object 6 holds globals.
std::string ImagePdf(const Embedded& e, bool withGlobals, bool flate)
{
    // The stream's /Length below is taken from these bytes, after any deflating.
    const Bytes coded = flate ? Deflate(e.whole) : e.whole;
    std::string params = withGlobals ? "<< /JBIG2Globals 6 0 R >>" : "null";
    // The parameters stand parallel to the filters, so FlateDecode needs a null in front of the
    // JBIG2 entry.
    std::string filter = flate ? "[/FlateDecode /JBIG2Decode] /DecodeParms [null " + params + "]"
                               : "/JBIG2Decode" + (withGlobals ? " /DecodeParms " + params : std::string());
    std::string w = std::to_string(e.page.width), h = std::to_string(e.page.height);
    // Scales the unit square of the image to the size of the page box, one point per pixel.
    std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    // The references 2 0 R to 6 0 R are written out by hand, so the order of this list matters:
    // the image is fourth, its globals sixth. Object 6 is present even when nothing refers to it.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                         "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
                     "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                         " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter " + filter + " /Length " +
                         std::to_string(coded.size()) + " >>\nstream\n" + AsString(coded) + "\nendstream",
                     "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                     "<< /Length " + std::to_string(e.extension.size()) + " >>\nstream\n" + AsString(e.extension) +
                         "\nendstream"});
}

// One way of wrapping the image. symbols requires globals, since the dictionary is stored nowhere
// else; the list of cases below keeps to that.
struct PdfCase {
    const char* name;
    bool globals;
    bool flate;
    bool symbols;  // a symbol dictionary in the globals, a text region in the stream
};

class Jbig2PdfTest : public ::testing::TestWithParam<PdfCase> {};

TEST_P(Jbig2PdfTest, StreamOutputMatchesPdfimagesAndJbig2dec)
{
    const PdfCase& c = GetParam();
    // 203 is no multiple of 8 and 61 is odd, so row padding and the uneven split into halves are
    // both exercised.
    Embedded e = c.symbols ? MakeSymbolEmbedded(203, 61) : MakeEmbedded(203, 61);
    std::string path = WriteTempFile("jbig2.pdf", ImagePdf(e, c.globals, c.flate));
    SToolRun run = RunVellumTool("stream " + QuoteArgument(path) + " 4");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Checked before looking for the peer programs, so a machine without them still tests our own
    // output and skips only the comparisons.
    EXPECT_EQ(MaskPadding(Bytes(run.out.begin(), run.out.end()), 203), PdfRows(e.page));

    // Starts as a failure, so a command that never sets it does not count as success.
    int status = -1;
    RunCommand("command -v pdfimages >/dev/null && command -v pngtopnm >/dev/null", &status);
    if (status != 0 || !jbig2test::Jbig2decAvailable())
        GTEST_SKIP() << "pdfimages, pngtopnm or jbig2dec is not installed";
    std::string prefix = TempPath("img");
    RunCommand("pdfimages -png " + QuoteArgument(path) + " " + QuoteArgument(prefix), &status);
    ASSERT_EQ(status, 0);
    std::string pbmPath = TempPath("img.pbm");
    // pdfimages numbers its files from 000, and the PNG is converted to PBM because that is what
    // FromPbm reads.
    RunCommand("pngtopnm " + QuoteArgument(prefix + "-000.png") + " > " + QuoteArgument(pbmPath), &status);
    ASSERT_EQ(status, 0);
    std::string pbm = ReadWholeFile(pbmPath);
    Picture theirs;
    ASSERT_TRUE(jbig2test::FromPbm(Bytes(pbm.begin(), pbm.end()), &theirs));
    EXPECT_TRUE(theirs == e.page) << "pdfimages";
    Picture peer;
    // jbig2dec gets the bare segments, never the PDF or the deflated form, so this checks the
    // generated stream itself.
    ASSERT_TRUE(jbig2test::Jbig2decDecode(e.whole, c.globals ? &e.extension : nullptr, &peer));
    EXPECT_TRUE(peer == e.page) << "jbig2dec";
}

INSTANTIATE_TEST_SUITE_P(Images, Jbig2PdfTest,
                         ::testing::Values(PdfCase{"plain", false, false, false}, PdfCase{"globals", true, false, false},
                                           PdfCase{"flate", false, true, false}, PdfCase{"flate_globals", true, true, false},
                                           PdfCase{"symbols_with_globals", true, false, true},
                                           PdfCase{"flate_symbols_with_globals", true, true, true}),
                         [](const ::testing::TestParamInfo<PdfCase>& info) { return std::string(info.param.name); });

// Lets unique_ptr end an object's life through Release instead of delete.
struct FilterReleaser {
    void operator()(CPdfFilter* f) const
    {
        if (f)
            f->Release();
    }
};
struct DictReleaser {
    // Needs no null check, because unique_ptr does not call its deleter for a null pointer.
    void operator()(CPdfDictionary* d) const { d->Release(); }
};

std::string StreamObject(int n, const std::string& dict, const Bytes& data)
{
    // Writes the complete object text, with /Length computed from the data; dict holds any further
    // entries.
    return std::to_string(n) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           AsString(data) + "\nendstream\nendobj\n";
}

// The filter made by the factory with /JBIG2Globals 6 0 R, fed in chunks.
FilterResult RunJbig2Filter(CMemoryObjectSource* source, const Bytes& data, size_t chunk, bool withGlobals = true)
{
    // Declared before the filter and so destroyed after it, which keeps the parameters alive as
    // long as the filter.
    std::unique_ptr<CPdfDictionary, DictReleaser> params(CPdfDictionary::Create());
    if (withGlobals)
        params->SetReference("JBIG2Globals", 6, 0);
    CPdfFilter* raw = nullptr;
    FilterResult r;
    r.status = CPdfFilter::Create("JBIG2Decode", source, params.get(), &raw);
    // Takes ownership before the status is looked at, so the early return leaks nothing the
    // factory has stored.
    std::unique_ptr<CPdfFilter, FilterReleaser> filter(raw);
    if (r.status != PDF_OK)
        return r;
    r = RunFilter(filter.get(), data, chunk);
    // Handed out once only.
    const unsigned char* more = nullptr;
    // Starts at 1 so that the check proves GetOutput wrote the 0.
    size_t length = 1;
    filter->GetOutput(&more, &length);
    EXPECT_EQ(length, 0u);
    return r;
}

TEST(Jbig2FilterTest, ChunkSizesGiveTheSameRows)
{
    Embedded e = MakeEmbedded(75, 40);
    CMemoryObjectSource source;
    source.Add(6, 0, StreamObject(6, "", e.globals));
    // Sizes 1 and 7 cut through segment headers, so the filter must join its input across calls.
    // The page data cannot be decoded alone, so a good result also shows that object 6 was used.
    for (size_t chunk : {1, 7, 0}) {
        FilterResult r = RunJbig2Filter(&source, e.data, chunk);
        EXPECT_EQ(r.status, PDF_OK) << chunk;
        EXPECT_EQ(MaskPadding(r.output, 75), PdfRows(e.page)) << chunk;
    }
}

TEST(Jbig2FilterTest, GlobalsThatAreNoStreamOrMissingAreLeftOut)
{
    Embedded e = MakeEmbedded(20, 10);
    CMemoryObjectSource source;
    // Object 6 exists but is a plain number. The whole stream carries its own page information, so
    // its rows must come out right regardless.
    source.Add(6, 0, "6 0 obj\n42\nendobj\n");
    EXPECT_EQ(MaskPadding(RunJbig2Filter(&source, e.whole, 0).output, 20), PdfRows(e.page));
    CMemoryObjectSource empty;
    EXPECT_EQ(MaskPadding(RunJbig2Filter(&empty, e.whole, 0).output, 20), PdfRows(e.page));
    // Without the JBIG2Globals entry the result must be the same as with a reference that leads
    // nowhere.
    EXPECT_EQ(MaskPadding(RunJbig2Filter(&empty, e.whole, 0, false).output, 20), PdfRows(e.page));
    // Without the globals the page data has no page.
    FilterResult r = RunJbig2Filter(&empty, e.data, 0);
    EXPECT_EQ(r.status, PDF_ERR_FORMAT);
    EXPECT_TRUE(r.output.empty());
}

TEST(Jbig2FilterTest, GlobalsCodedAsJBIG2AreNotDecoded)
{
    Embedded e = MakeEmbedded(20, 10);
    CMemoryObjectSource source;
    // The globals name themselves as their own globals.
    source.Add(6, 0, StreamObject(6, "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 6 0 R >>", e.globals));
    // The page information is only in the globals, so the format error shows that they were left
    // out and not decoded through a second JBIG2 filter, which here would ask for the same object
    // again.
    FilterResult r = RunJbig2Filter(&source, e.data, 0);
    EXPECT_EQ(r.status, PDF_ERR_FORMAT);
    // The JBIG2 filter is also noticed when it comes second, behind a filter that could be undone.
    source.Add(6, 0, StreamObject(6, "/Filter [/FlateDecode /JBIG2Decode]", Deflate(e.globals)));
    EXPECT_EQ(RunJbig2Filter(&source, e.data, 0).status, PDF_ERR_FORMAT);
}

TEST(Jbig2FilterTest, DecoderErrorsBecomeStatuses)
{
    CMemoryObjectSource source;
    // A valid page to start from, so that the errors below come from the segment appended to it.
    Bytes page = jbig2test::Segment(Spec(0, 48), jbig2test::PageInformation(8, 8));
    Bytes text = page;
    // Type 53 must be reported as unsupported, whereas type 44 below counts as malformed input.
    jbig2test::Append(&text, jbig2test::Segment(Spec(1, 53), Bytes(30, 0)));
    EXPECT_EQ(RunJbig2Filter(&source, text, 0).status, PDF_ERR_UNSUPPORTED);
    Bytes unknown = page;
    jbig2test::Append(&unknown, jbig2test::Segment(Spec(1, 44), Bytes()));
    EXPECT_EQ(RunJbig2Filter(&source, unknown, 0).status, PDF_ERR_FORMAT);
    // A small budget still lets one stream decode to its floor of 64 MiB; this page needs more.
    source.SetMemoryBudget(1 << 16);
    // 30000 pixels take 3750 bytes a row, and 30000 rows make 112.5 million bytes, about 107 MiB.
    Bytes huge = jbig2test::Segment(Spec(0, 48), jbig2test::PageInformation(30000, 30000));
    FilterResult r = RunJbig2Filter(&source, huge, 0);
    EXPECT_EQ(r.status, PDF_ERR_NO_MEMORY);
    EXPECT_TRUE(r.output.empty());
}

TEST(Jbig2ToolTest, WritesThePageAsJbig2decDoes)
{
    Embedded e = MakeEmbedded(70, 33);
    std::string in = WriteTempFile("page.jb2", AsString(e.whole));
    std::string globals = WriteTempFile("globals.jb2", AsString(e.extension));
    std::string out = TempPath("ours.pbm");
    SToolRun run = RunVellumTool("jbig2 " + QuoteArgument(in) + " " + QuoteArgument(out) + " --globals " +
                                 QuoteArgument(globals) + " --segments");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each line gives a segment's number, type, page and data length. The globals come first,
    // which puts segment 9 ahead of 0, and the page information always has 19 bytes.
    EXPECT_EQ(run.out, "9 62 1 6\n0 48 1 19\n1 38 1 " + std::to_string(e.lengths[0]) + "\n2 38 1 " + std::to_string(e.lengths[1]) + "\n");
    std::string pbm = ReadWholeFile(out);
    Picture ours;
    ASSERT_TRUE(jbig2test::FromPbm(Bytes(pbm.begin(), pbm.end()), &ours));
    // Compared with the source picture first, so the test still says something when jbig2dec is
    // not installed.
    EXPECT_TRUE(ours == e.page);
    if (!jbig2test::Jbig2decAvailable())
        GTEST_SKIP() << "jbig2dec is not installed";
    std::string ref = TempPath("ref.pbm");
    int status = -1;
    RunCommand("jbig2dec -e -t pbm -o " + QuoteArgument(ref) + " " + QuoteArgument(globals) + " " + QuoteArgument(in), &status);
    ASSERT_EQ(status, 0);
    // Compares bytes and not only pixels, so the PBM header and the row padding must agree with
    // jbig2dec too.
    RunCommand("cmp -s " + QuoteArgument(ref) + " " + QuoteArgument(out), &status);
    EXPECT_EQ(status, 0) << "the PBM files differ";
}

TEST(Jbig2ToolTest, FailuresNameTheStatus)
{
    // A single segment of type 44, the type the filter test above also expects to end in a format
    // error.
    std::string in = WriteTempFile("bad.jb2", AsString(jbig2test::Segment(Spec(0, 44), Bytes())));
    SToolRun run = RunVellumTool("jbig2 " + QuoteArgument(in) + " " + QuoteArgument(TempPath("x.pbm")));
    EXPECT_EQ(run.exitCode, 1);
    // The whole text is compared, so the wording of the message and its line end are part of what
    // the tool promises.
    EXPECT_EQ(run.err, "vellum-tool: decode: PDF_ERR_FORMAT\n");
    Bytes page = jbig2test::Segment(Spec(0, 48), jbig2test::PageInformation(8, 8));
    std::string one = WriteTempFile("one.jb2", AsString(page));
    // The stream holds only page 1. Asking for page 2 must fail with the same status as malformed
    // data and not write an empty picture.
    run = RunVellumTool("jbig2 " + QuoteArgument(one) + " " + QuoteArgument(TempPath("y.pbm")) + " --page 2");
    EXPECT_EQ(run.err, "vellum-tool: decode: PDF_ERR_FORMAT\n");
}

}  // namespace

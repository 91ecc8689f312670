/*
 * Checks what CPdfFilter::Create makes of a filter name, a parameter dictionary and an object
 * source. The tests go from the names it takes, through parameters read by the Flate and fax
 * filters, to the output limit derived from the source's memory budget. Where decoding matters,
 * the created filter is driven by RunFilter over data packed with zlib. The last test leaves the
 * factory and loads streams through a whole CPdfDocument built in memory, so that the same limit
 * is seen at work behind LoadObject.
 */
#include "FilterHarness.h"

#include "core/PdfObject.h"
#include "filters/PdfFaxFilter.h"
#include "filters/PdfFlateFilter.h"

#include "AnyObjectReader.h"
#include "MemoryObjectSource.h"
#include "TestBufferFile.h"
#include "TestSectionWriter.h"
#include "core/PdfDocument.h"
#include "core/PdfIndirectObject.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

namespace {

// Dictionaries are given back through Release() rather than delete. No null check is needed, as
// unique_ptr does not call its deleter for a null pointer.
struct DictReleaser {
    void operator()(CPdfDictionary* d) const { d->Release(); }
};
typedef std::unique_ptr<CPdfDictionary, DictReleaser> DictPtr;

struct FilterReleaser {
    void operator()(CPdfFilter* f) const
    {
        if (f)
            f->Release();
    }
};
typedef std::unique_ptr<CPdfFilter, FilterReleaser> FilterPtr;

TEST(FilterFactoryTest, NamesAreMatchedExactlyWithTheirShortForms)
{
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {
        {"FlateDecode", PDF_OK}, {"Fl", PDF_OK}, {"LZWDecode", PDF_OK}, {"DCTDecode", PDF_OK}, {"DCT", PDF_OK},
        {"CCITTFaxDecode", PDF_OK}, {"CCF", PDF_OK}, {"ASCII85Decode", PDF_OK}, {"A85", PDF_OK},
        {"RunLengthDecode", PDF_OK}, {"RL", PDF_OK}, {"ASCIIHexDecode", PDF_OK}, {"JBIG2Decode", PDF_OK},
        {"JPXDecode", PDF_OK},
        // Short forms the factory does not take, case differences, and filters without a decoder.
        {"AHx", PDF_ERR_UNSUPPORTED}, {"LZW", PDF_ERR_UNSUPPORTED}, {"flatedecode", PDF_ERR_UNSUPPORTED},
        {"Crypt", PDF_ERR_UNSUPPORTED}, {"JPX", PDF_ERR_UNSUPPORTED},
        {"FlateDecodeX", PDF_ERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the second check below proves that Create writes null on
        // failure; a pointer left untouched would still read as non-null.
        CPdfFilter* filter = reinterpret_cast<CPdfFilter*>(1);
        EXPECT_EQ(CPdfFilter::Create(c.name, nullptr, nullptr, &filter), c.status) << c.name;
        EXPECT_EQ(filter != nullptr, c.status == PDF_OK) << c.name;
        FilterPtr owned(filter);
    }
}

// PNG-predicted rows (Up, then Sub) with parameters that are partly references.
TEST(FilterFactoryTest, DecodeParmsReachTheFlatePredictorThroughReferences)
{
    // Columns is given as a reference to object 9, which holds 3, so Create needs the source to
    // resolve it. Without it the rows would be cut at the wrong width.
    CMemoryObjectSource source;
    source.Add(9, 0, "9 0 obj 3 endobj");
    DictPtr params(CPdfDictionary::Create());
    params->SetInteger("Predictor", 12);
    params->SetReference("Columns", 9, 0);
    // With 3 columns a row is a type byte and 3 data bytes. Row one has type 2 (Up) over an
    // imagined row of zeros and gives 1, 2, 3. Row two has type 1 (Sub), where a byte adds its
    // left neighbour: 10, 10+1=11, 11+1=12. The type byte decides per row, although Predictor 12
    // names Up.
    Bytes encoded = {2, 1, 2, 3, 1, 10, 1, 1};
    FilterPtr filter;
    CPdfFilter* created = nullptr;
    ASSERT_EQ(CPdfFilter::Create("FlateDecode", &source, params.get(), &created), PDF_OK);
    filter.reset(created);
    FilterResult result = RunFilter(filter.get(), Deflate(encoded), 0);
    EXPECT_EQ(result.status, PDF_OK);
    EXPECT_EQ(result.output, (Bytes{1, 2, 3, 10, 11, 12}));
}

TEST(FilterFactoryTest, BadPredictorParametersFailInTheFactory)
{
    for (const char* key : {"Colors", "BitsPerComponent"}) {
        DictPtr params(CPdfDictionary::Create());
        // A predictor other than 1 is needed for this test, because with 1 the filter ignores the
        // remaining entries and a zero would pass.
        params->SetInteger("Predictor", 2);
        params->SetInteger(key, 0);
        CPdfFilter* filter = nullptr;
        EXPECT_EQ(CPdfFilter::Create("FlateDecode", nullptr, params.get(), &filter), PDF_ERR_INVALID) << key;
        EXPECT_EQ(filter, nullptr);
    }
}

TEST(FilterFactoryTest, FaxParametersAreRead)
{
    // The values differ from the defaults of the PDF standard (K 0, Columns 1728, Rows 0, BlackIs1
    // false, EndOfBlock true), so an entry that was not read shows up as a mismatch.
    DictPtr params(CPdfDictionary::Create());
    params->SetInteger("K", -1);
    params->SetInteger("Columns", 16);
    params->SetInteger("Rows", 4);
    params->SetBoolean("BlackIs1", true);
    params->SetBoolean("EndOfBlock", false);
    CPdfFilter* filter = nullptr;
    ASSERT_EQ(CPdfFilter::Create("CCITTFaxDecode", nullptr, params.get(), &filter), PDF_OK);
    FilterPtr owned(filter);
    // The downcast relies on the name passed above: CCITTFaxDecode yields a CPdfFaxFilter.
    const SPdfFaxParams& read = static_cast<CPdfFaxFilter*>(filter)->Params();
    EXPECT_EQ(read.nK, -1);
    EXPECT_EQ(read.nColumns, 16);
    EXPECT_EQ(read.nRows, 4);
    EXPECT_TRUE(read.bBlackIs1);
    EXPECT_FALSE(read.bEndOfBlock);
}

// One stream may decode to the document's memory budget, but never to less than a floor: a
// small budget (the Java side's XObject cache) must not fail every larger stream.
TEST(FilterFactoryTest, TheMemoryBudgetBoundsTheDecodedSize)
{
    // kBomb is one byte over the floor, the smallest size that a small budget has to refuse.
    const size_t kSmall = 2u << 20, kBomb = CPdfFilter::kMinimumOutputLimit + 1;
    const Bytes small = Deflate(Bytes(kSmall, 'c')), bomb = Deflate(Bytes(kBomb, 0));
    // With a 1 MiB budget the 2 MiB stream still decodes, because the floor applies, while floor +
    // 1 bytes fail. With 128 MiB the same floor + 1 bytes pass, so the larger of budget and floor
    // decides. A budget of 0 must not refuse the 2 MiB stream either.
    struct {
        uint32_t budget;
        size_t decoded;
        int status;
    } const table[] = {
        {0, kSmall, PDF_OK},
        {1u << 20, kSmall, PDF_OK},
        {1u << 20, kBomb, PDF_ERR_NO_MEMORY},
        {128u << 20, kBomb, PDF_OK},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.budget);
        CMemoryObjectSource source;
        source.SetMemoryBudget(row.budget);
        CPdfFilter* filter = nullptr;
        ASSERT_EQ(CPdfFilter::Create("FlateDecode", &source, nullptr, &filter), PDF_OK);
        FilterPtr owned(filter);
        FilterResult result = RunFilter(filter, row.decoded == kBomb ? bomb : small, 1u << 16);
        EXPECT_EQ(result.status, row.status);
        if (row.status == PDF_OK) {
            EXPECT_EQ(result.output.size(), row.decoded);
        } else {
            // RunFilter also collects what the filter holds after a failure, so this bounds
            // everything delivered, not just the output before the error.
            EXPECT_LE(result.output.size(), CPdfFilter::kMinimumOutputLimit);
        }
    }
}

// The same floor for a document with a small budget: a 2 MiB content stream and a 2 MiB
// object stream load.
TEST(FilterFactoryTest, ASmallDocumentBudgetStillLoadsLargerStreams)
{
    const std::string text(2u << 20, 'x');
    // The compressed bytes go into a std::string by iterators, which keeps embedded zero bytes
    // that a C string would cut off.
    auto packed = [](const std::string& data) {
        Bytes deflated = Deflate(ToBytes(data));
        return std::string(deflated.begin(), deflated.end());
    };
    std::string content = packed(text);
    // The object stream's index: object 6 at offset 0, counted from /First. The header is 4 bytes
    // long, so /First becomes 4 and points at the opening parenthesis of the string.
    std::string header = "6 0 ";
    std::string objstm = packed(header + "(" + text + ")");
    CTestSectionWriter w;
    uint32_t o1 = w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    uint32_t o2 = w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    uint32_t o3 = w.Object(3, "<< /Length " + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" +
                                  content + "\nendstream");
    uint32_t o4 = w.Object(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
                                  std::to_string(objstm.size()) + " /Filter /FlateDecode >>\nstream\n" + objstm +
                                  "\nendstream");
    // The cross-reference stream lists itself as object 5, so its offset must be taken before it
    // is written.
    uint32_t oX = static_cast<uint32_t>(w.Size());
    // An entry is object number, type, and two fields. Type 1 gives a file offset and a
    // generation; {6, 2, 4, 0} says that object 6 lies in object stream 4 at index 0. /Size is the
    // highest number plus one, 7.
    w.Stream(5, {{1, 1, o1, 0}, {2, 1, o2, 0}, {3, 1, o3, 0}, {4, 1, o4, 0}, {5, 1, oX, 0}, {6, 2, 4, 0}},
             "/Size 7 /Root 1 0 R");
    w.End(oX);
    CPdfFile* file = CTestBufferFile::Create(w.Bytes());
    ASSERT_NE(file, nullptr);
    {
        // The budget is 1 MiB, half of what either stream decodes to. The inner block ends the
        // document and the objects made from it before the file is released below.
        CPdfDocument document(nullptr, nullptr, 1u << 20);
        ASSERT_EQ(document.Open(file, 0), PDF_OK);
        CAnyObjectReader stream(&document, CAnyObjectReader::kKeep);
        ASSERT_EQ(document.LoadObject(3, 0, &stream), PDF_OK);
        EXPECT_EQ(stream.Data().size(), text.size());
        CPdfIndirectObject object(&document);
        // Object 6 exists only inside object stream 4, so loading it forces that 2 MiB stream to
        // be decoded too.
        ASSERT_EQ(document.LoadObject(6, 0, &object), PDF_OK);
        const char* data = nullptr;
        unsigned length = 0;
        // The cast holds because object 6 was written as a literal string. Its length excludes the
        // parentheses, hence the comparison with the bare text.
        ASSERT_EQ(static_cast<CPdfSimpleObject*>(object.GetObject())->GetString(&data, &length), PDF_OK);
        EXPECT_EQ(length, text.size());
    }
    file->Release();
}

}  // namespace

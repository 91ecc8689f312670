#include "FilterHarness.h"

#include "core/PdfObject.h"
#include "filters/PdfFaxFilter.h"
#include "filters/PdfFlateFilter.h"

#include "MemoryObjectSource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

namespace {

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
        {"RunLengthDecode", PDF_OK}, {"RL", PDF_OK}, {"ASCIIHexDecode", PDF_OK},
        // Short forms the factory does not take, case differences, and filters without a decoder.
        {"AHx", PDF_ERR_UNSUPPORTED}, {"LZW", PDF_ERR_UNSUPPORTED}, {"flatedecode", PDF_ERR_UNSUPPORTED},
        {"Crypt", PDF_ERR_UNSUPPORTED}, {"JBIG2Decode", PDF_ERR_UNSUPPORTED}, {"JPXDecode", PDF_ERR_UNSUPPORTED},
        {"FlateDecodeX", PDF_ERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        CPdfFilter* filter = reinterpret_cast<CPdfFilter*>(1);
        EXPECT_EQ(CPdfFilter::Create(c.name, nullptr, nullptr, &filter), c.status) << c.name;
        EXPECT_EQ(filter != nullptr, c.status == PDF_OK) << c.name;
        FilterPtr owned(filter);
    }
}

// PNG-predicted rows (Up, then Sub) with parameters that are partly references.
TEST(FilterFactoryTest, DecodeParmsReachTheFlatePredictorThroughReferences)
{
    CMemoryObjectSource source;
    source.Add(9, 0, "9 0 obj 3 endobj");
    DictPtr params(CPdfDictionary::Create());
    params->SetInteger("Predictor", 12);
    params->SetReference("Columns", 9, 0);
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
        params->SetInteger("Predictor", 2);
        params->SetInteger(key, 0);
        CPdfFilter* filter = nullptr;
        EXPECT_EQ(CPdfFilter::Create("FlateDecode", nullptr, params.get(), &filter), PDF_ERR_INVALID) << key;
        EXPECT_EQ(filter, nullptr);
    }
}

TEST(FilterFactoryTest, FaxParametersAreRead)
{
    DictPtr params(CPdfDictionary::Create());
    params->SetInteger("K", -1);
    params->SetInteger("Columns", 16);
    params->SetInteger("Rows", 4);
    params->SetBoolean("BlackIs1", true);
    params->SetBoolean("EndOfBlock", false);
    CPdfFilter* filter = nullptr;
    ASSERT_EQ(CPdfFilter::Create("CCITTFaxDecode", nullptr, params.get(), &filter), PDF_OK);
    FilterPtr owned(filter);
    const SPdfFaxParams& read = static_cast<CPdfFaxFilter*>(filter)->Params();
    EXPECT_EQ(read.nK, -1);
    EXPECT_EQ(read.nColumns, 16);
    EXPECT_EQ(read.nRows, 4);
    EXPECT_TRUE(read.bBlackIs1);
    EXPECT_FALSE(read.bEndOfBlock);
}

// A small stream that inflates beyond the document's budget fails instead of growing.
TEST(FilterFactoryTest, TheMemoryBudgetBoundsTheDecodedSize)
{
    Bytes bomb = Deflate(Bytes(1 << 20, 0));
    for (uint32_t budget : {0u, 4096u}) {
        CMemoryObjectSource source;
        source.SetMemoryBudget(budget);
        CPdfFilter* filter = nullptr;
        ASSERT_EQ(CPdfFilter::Create("FlateDecode", &source, nullptr, &filter), PDF_OK);
        FilterPtr owned(filter);
        FilterResult result = RunFilter(filter, bomb, 1000);
        if (budget == 0) {
            EXPECT_EQ(result.status, PDF_OK);
            EXPECT_EQ(result.output.size(), 1u << 20);
        } else {
            EXPECT_EQ(result.status, PDF_ERR_NO_MEMORY);
            EXPECT_LE(result.output.size(), budget);
        }
    }
}

}  // namespace

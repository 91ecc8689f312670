// Every stream of the shared corpus PDFs whose filters are ours decodes to what qpdf decodes it
// to. qpdf also does the PDF parsing and the decryption here, so only the filters are compared.
#include "FilterHarness.h"

#include "filters/PdfASCII85Filter.h"
#include "filters/PdfASCIIHexFilter.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfLZWFilter.h"
#include "filters/PdfRunLengthFilter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path SourceDir()
{
    return fs::path(__FILE__).parent_path();
}

fs::path CorpusDir()
{
    const char* shared = getenv("SHARED_DIR");
    fs::path root = shared ? fs::path(shared) : SourceDir() / "../../../../shared";
    return root / "corpus" / "pdf-samples";
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(CorpusDir(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

CPdfFilter* MakeFilter(const std::string& name, const PdfPredictorParams& params)
{
    if (name == "FlateDecode" || name == "Fl") {
        CPdfFlateFilter* f = new CPdfFlateFilter;
        EXPECT_EQ(f->Init(&params), PDF_OK);
        return f;
    }
    if (name == "LZWDecode") {
        CPdfLZWFilter* f = new CPdfLZWFilter;
        EXPECT_EQ(f->Init(&params), PDF_OK);
        return f;
    }
    if (name == "ASCII85Decode" || name == "A85")
        return new CPdfASCII85Filter;
    if (name == "ASCIIHexDecode")
        return new CPdfASCIIHexFilter;
    return new CPdfRunLengthFilter;
}

class CorpusStreamTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vellum_corpus_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_P(CorpusStreamTest, StreamsDecodeAsQpdfDecodesThem)
{
    std::string command = "python3 '" + (SourceDir() / "data/corpus_streams.py").string() + "' '" + GetParam() +
                          "' '" + m_dir.string() + "'";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "qpdf or python3 is not available";
    std::ifstream manifest(m_dir / "manifest.txt");
    std::string line;
    int streams = 0;
    while (std::getline(manifest, line)) {
        ++streams;
        std::istringstream fields(line);
        std::string rawPath, decodedPath;
        int count = 0;
        fields >> rawPath >> decodedPath >> count;
        Bytes data = ReadFile(rawPath);
        for (size_t chunk : {size_t(0), size_t(7)}) {
            std::istringstream chain(fields.str());
            std::string skip;
            chain >> skip >> skip >> skip;
            Bytes stage = data;
            for (int i = 0; i < count; ++i) {
                std::string name;
                PdfPredictorParams p;
                chain >> name >> p.Predictor >> p.Colors >> p.BitsPerComponent >> p.Columns >> p.EarlyChange;
                CPdfFilter* filter = MakeFilter(name, p);
                FilterResult result = RunFilter(filter, stage, chunk);
                filter->Release();
                EXPECT_EQ(result.status, PDF_OK) << line << " chunk " << chunk;
                stage = result.output;
            }
            EXPECT_TRUE(stage == ReadFile(decodedPath)) << line << " chunk " << chunk;
        }
    }
    RecordProperty("streams", streams);
    if (streams == 0)
        GTEST_SKIP() << "no stream that only our filters encode";
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusStreamTest);
INSTANTIATE_TEST_SUITE_P(Shared, CorpusStreamTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name + "_" + std::to_string(info.index);
                         });

}  // namespace

// Every stream of the shared corpus PDFs whose filters are ours decodes to what qpdf decodes it
// to. qpdf also does the PDF parsing and the decryption here, so only the filters are compared.
#include "FilterHarness.h"

#include "filters/PdfASCII85Filter.h"
#include "filters/PdfASCIIHexFilter.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfLZWFilter.h"
#include "filters/PdfRunLengthFilter.h"
#include "TestCorpus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path SourceDir()
{
    return fs::path(__FILE__).parent_path();
}

// The corpus files that need a password to be read at all.
const std::map<std::string, std::string> kPasswords = {
    {"libreoffice-writer-password.pdf", "openpassword"},
};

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

// The streams of one manifest line decoded by our filters, whole and in chunks of 7 bytes.
void ExpectDecodesAsQpdf(const std::string& line)
{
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

// Files whose streams use none of our filters (only CCITT fax, which qpdf does not decode, or
// no filter at all) compare nothing and pass; the corpus as a whole must compare some.
TEST(CorpusStreamTest, StreamsDecodeAsQpdfDecodesThem)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("qpdf", "python3");
    int total = 0;
    for (const std::string& path : CorpusPdfPaths()) {
        SCOPED_TRACE(path);
        char pattern[] = "/tmp/vellum_corpus_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fs::path dir = pattern;
        auto password = kPasswords.find(fs::path(path).filename().string());
        std::string command = "python3 '" + (SourceDir() / "data/corpus_streams.py").string() + "' '" + path + "' '" +
                              dir.string() + "' '" + (password == kPasswords.end() ? "" : password->second) + "'";
        // The tools are there: a failing helper is a failure.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream manifest(dir / "manifest.txt");
        std::string line;
        while (std::getline(manifest, line)) {
            ++total;
            ExpectDecodesAsQpdf(line);
        }
        fs::remove_all(dir);
    }
    RecordProperty("streams", total);
    EXPECT_GT(total, 0);
}

}  // namespace

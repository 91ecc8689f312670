// Every committed vector (encoded by independent tools, see data/make_vectors.py) decodes to its
// expected bytes, whatever the chunk size.
#include "FilterHarness.h"

#include "filters/PdfASCII85Filter.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfLZWFilter.h"
#include "filters/PdfRunLengthFilter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// One line of the manifest. The name serves both as the stem of the .in and .out files and as the
// test's name.
struct Vector {
    std::string name;
    std::string filter;
    PdfPredictorParams params;
};

// Found by googletest through the argument's namespace, so that a failing case is reported by name
// instead of as a dump of the struct's bytes.
void PrintTo(const Vector& v, std::ostream* os)
{
    *os << v.name;
}

std::vector<Vector> LoadVectors()
{
    // Runs while the parameterized tests are being set up, before a test body executes. If the
    // manifest can't be opened, the list is simply empty.
    std::vector<Vector> vectors;
    std::ifstream manifest(VectorPath("vectors.txt"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        Vector v;
        // The columns are read in this fixed order. A blank or short line, or a non-numeric
        // parameter, sets the stream's fail state and the line is dropped below.
        fields >> v.name >> v.filter >> v.params.Predictor >> v.params.Colors >> v.params.BitsPerComponent >>
            v.params.Columns >> v.params.EarlyChange;
        // Vectors without an expected output (the bomb) have tests of their own.
        FILE* expected = fopen(VectorPath(v.name + ".out").c_str(), "rb");
        if (fields && expected)
            vectors.push_back(v);
        if (expected)
            fclose(expected);
    }
    return vectors;
}

struct FilterDeleter {
    void operator()(CPdfFilter* f) const { f->Release(); }
};
using FilterPtr = std::unique_ptr<CPdfFilter, FilterDeleter>;

// The filter a /Filter name stands for, initialised from the vector's parameters.
FilterPtr MakeFilter(const Vector& v)
{
    // Init must succeed before the filter is used; a failure is recorded here but the filter is
    // still returned, so the decoding checks run as well.
    if (v.filter == "FlateDecode") {
        CPdfFlateFilter* f = new CPdfFlateFilter;
        EXPECT_EQ(f->Init(&v.params), PDF_OK);
        return FilterPtr(f);
    }
    if (v.filter == "LZWDecode") {
        CPdfLZWFilter* f = new CPdfLZWFilter;
        EXPECT_EQ(f->Init(&v.params), PDF_OK);
        return FilterPtr(f);
    }
    if (v.filter == "RunLengthDecode")
        return FilterPtr(new CPdfRunLengthFilter);
    // The remaining case: an unexpected name in the manifest fails here and then gets the ASCII85
    // filter, so the caller never receives null.
    EXPECT_EQ(v.filter, "ASCII85Decode");
    return FilterPtr(new CPdfASCII85Filter);
}

class FilterVectorTest : public ::testing::TestWithParam<Vector> {};

TEST_P(FilterVectorTest, DecodesToTheEncodersInputInEveryChunkSize)
{
    const Vector& v = GetParam();
    Bytes input = ReadFile(VectorPath(v.name + ".in"));
    Bytes expected = ReadFile(VectorPath(v.name + ".out"));
    // Size 1 splits the input at every byte boundary, 7 and 1000 cut at uneven places, and 0
    // pushes everything in one last call. A new filter is made per size, as a decoder keeps state
    // from the previous run.
    for (size_t chunk : {size_t(1), size_t(7), size_t(1000), size_t(0)}) {
        FilterPtr filter = MakeFilter(v);
        FilterResult result = RunFilter(filter.get(), input, chunk);
        EXPECT_EQ(result.status, PDF_OK) << "chunk " << chunk;
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes rather than both
        // buffers.
        EXPECT_TRUE(result.output == expected)
            << "chunk " << chunk << ": " << result.output.size() << " bytes, expected " << expected.size();
    }
}

// The vector's name becomes part of the test name, so names in the manifest must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Committed, FilterVectorTest, ::testing::ValuesIn(LoadVectors()),
                         [](const ::testing::TestParamInfo<Vector>& info) { return info.param.name; });

}  // namespace

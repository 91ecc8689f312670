/*
 * Checks a stream that gathers decoded data into one block of memory. Data reaches it in two ways:
 * through a load from an in-memory source, which passes it through any filter, or by direct calls
 * to OnDecodedData, which let the tests choose the size of each piece. The tests follow length and
 * capacity from piece to piece, up to the point where the memory limit refuses more.
 */
#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "graphics/PdfBufferedStream.h"

#include "MemoryObjectSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string StreamObject(int nNumber, const std::string& dict, const std::string& data)
{
    // The caller puts /Length in dict; it must not count the newline before endstream.
    return std::to_string(nNumber) + " 0 obj\n" + dict + "\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string Pattern(size_t n)
{
    // Repeats every 26 bytes, so most lost or shifted bytes show up in a comparison.
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(BufferedStreamTest, CollectsTheDecodedDataOfALoadedStream)
{
    CMemoryObjectSource source;
    std::string data = Pattern(1200);
    source.Add(5, 0, StreamObject(5, "<< /Length 1200 >>", data));
    // The same bytes in ASCIIHex: the filter hands them on in its own pieces.
    std::string hex;
    for (unsigned char c : data) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    hex += ">";
    // 1200 bytes become 2400 digits plus the closing mark, a /Length of 2401.
    source.Add(6, 0, StreamObject(6, "<< /Length " + std::to_string(hex.size()) + " /Filter /ASCIIHexDecode >>", hex));
    for (int n : {5, 6}) {
        SCOPED_TRACE(n);
        CPdfBufferedStream stream(&source);
        ASSERT_EQ(0, source.LoadObject(n, 0, &stream));
        ASSERT_EQ(data.size(), stream.Length());
        EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length()));
        // A reload starts over.
        ASSERT_EQ(0, source.LoadObject(n, 0, &stream));
        // The same object is loaded twice, so appending would give 2400 here.
        EXPECT_EQ(data.size(), stream.Length());
    }
}

TEST(BufferedStreamTest, GrowsToOnePieceExactlyAndGeometricallyForMany)
{
    CMemoryObjectSource source;
    std::string data = Pattern(100);
    CPdfBufferedStream whole(&source);
    std::string big = Pattern(1200);
    ASSERT_EQ(0, whole.OnDecodedData(reinterpret_cast<const unsigned char*>(big.data()), big.size(), true));
    EXPECT_EQ(1200u, whole.Capacity());

    CPdfBufferedStream pieces(&source);
    std::vector<size_t> capacities;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(0, pieces.OnDecodedData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), false));
        if (capacities.empty() || capacities.back() != pieces.Capacity())
            capacities.push_back(pieces.Capacity());
    }
    // The first 100 bytes already get 500, then the capacity doubles when full: 80 pieces fill
    // 8000, and the 81st brings 16000.
    EXPECT_EQ((std::vector<size_t>{500, 1000, 2000, 4000, 8000, 16000}), capacities);
    EXPECT_EQ(10000u, pieces.Length());
    // The end may come with no data at all, and a null pointer is then accepted.
    EXPECT_EQ(0, pieces.OnDecodedData(nullptr, 0, true));
}

// A budget below the filters' floor still lets one stream hold the floor, and no more.
TEST(BufferedStreamTest, StaysWithinTheMemoryBudget)
{
    CMemoryObjectSource source;
    source.SetMemoryBudget(1000);
    const size_t limit = CPdfFilter::kMinimumOutputLimit;
    CPdfBufferedStream stream(&source);
    // The sums below need a limit divisible by 64: 63 pieces then leave room for exactly one more.
    std::string data = Pattern(limit / 64);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(0, stream.OnDecodedData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), false));
    EXPECT_LE(stream.Capacity(), limit);
    // A piece one byte too long is refused whole. The length stays as it was, so the piece that
    // fits exactly is still taken afterwards.
    EXPECT_EQ(PDF_ERR_NO_MEMORY,
              stream.OnDecodedData(reinterpret_cast<const unsigned char*>(data.data()), data.size() + 1, false));
    EXPECT_EQ(limit - data.size(), stream.Length());
    ASSERT_EQ(0, stream.OnDecodedData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), true));
    EXPECT_EQ(limit, stream.Length());
    // Growth has to stop at the limit even where doubling would pass it.
    EXPECT_LE(stream.Capacity(), limit);

    // Through a load: the stream stops with the status.
    source.Add(5, 0, StreamObject(5, "<< /Length " + std::to_string(limit + 1) + " >>", Pattern(limit + 1)));
    CPdfBufferedStream loaded(&source);
    EXPECT_EQ(PDF_ERR_NO_MEMORY, source.LoadObject(5, 0, &loaded));
}

}  // namespace

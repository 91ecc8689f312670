/*
 * Checks a file kept in memory: how it grows, what it refuses and what a refusal leaves behind.
 * Each test gets a new, empty file from the fixture, with one position shared by reading and
 * writing. The helpers that read back the content move that position to the end, so a write
 * straight after them appends.
 */
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfVersion.h"

#include <gtest/gtest.h>

#include <set>
#include <stdint.h>
#include <string>

namespace {

class FileMemTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown, which therefore has to cope with
    // a null file.
    void SetUp() override { ASSERT_NE(m_file, nullptr); }
    void TearDown() override
    {
        if (m_file)
            m_file->Release();
    }

    // The whole content, read through the file; the position is left at the end.
    std::string Content()
    {
        // The buffer has exactly the size of the file, so the read succeeds; asking for one byte
        // more would give PDF_ERR_NOT_FOUND.
        std::string out(Size(), '\0');
        size_t count = 0;
        EXPECT_EQ(m_file->Seek(0), PDF_OK);
        EXPECT_EQ(m_file->Read(&out[0], out.size(), &count), PDF_OK);
        out.resize(count);
        return out;
    }

    uint64_t Size()
    {
        uint64_t size = 0;
        EXPECT_EQ(m_file->GetSize(&size), PDF_OK);
        return size;
    }

    uint64_t Position()
    {
        uint64_t position = 0;
        EXPECT_EQ(m_file->Tell(&position), PDF_OK);
        return position;
    }

    // Set again for each test, as the framework builds a new fixture object every time. The
    // reference is given back through Release, not delete.
    CPdfFileMem* m_file = CPdfFileMem::Create();
};

}  // namespace

TEST_F(FileMemTest, WritesReadsAndOverwrites)
{
    // No buffer exists before the first write; a single byte then brings a capacity of 1000.
    EXPECT_EQ(m_file->Capacity(), 0u);
    ASSERT_EQ(m_file->Write("x", 1), PDF_OK);
    EXPECT_EQ(m_file->Capacity(), 1000u);
    ASSERT_EQ(m_file->Write("yz", 2), PDF_OK);
    ASSERT_EQ(m_file->Write(nullptr, 0), PDF_OK);
    EXPECT_EQ(Content(), "xyz");

    // Overwriting inside the data keeps the size; writing on from there extends it.
    ASSERT_EQ(m_file->Seek(1), PDF_OK);
    ASSERT_EQ(m_file->Write("Y", 1), PDF_OK);
    EXPECT_EQ(Position(), 2u);
    EXPECT_EQ(Content(), "xYz");
    // The write starts on the last byte: Z replaces z and W is added, so the size goes from 3 to
    // 4.
    ASSERT_EQ(m_file->Seek(2), PDF_OK);
    ASSERT_EQ(m_file->Write("ZW", 2), PDF_OK);
    EXPECT_EQ(Content(), "xYZW");
}

TEST_F(FileMemTest, ShortReadsAndSeeksBeyondTheEnd)
{
    ASSERT_EQ(m_file->Write("abcdef", 6), PDF_OK);
    ASSERT_EQ(m_file->Seek(4), PDF_OK);
    char buffer[10] = {};
    // Starts at a value no read here could give, so the checks show that the count is set even
    // when the read falls short.
    size_t count = 99;
    // A short read reports PDF_ERR_NOT_FOUND, yet the two bytes it got are valid and the position
    // moves past them. Callers must look at the count as well as the status.
    EXPECT_EQ(m_file->Read(buffer, sizeof(buffer), &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, count), "ef");
    EXPECT_EQ(Position(), 6u);
    EXPECT_EQ(m_file->Read(buffer, 0, &count), PDF_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_file->Read(buffer, 1, &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 0u);

    // Seeking past the data is refused and leaves the position; the end itself is fine.
    ASSERT_EQ(m_file->Seek(3), PDF_OK);
    EXPECT_EQ(m_file->Seek(7), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(m_file->Seek(UINT64_MAX), PDF_ERR_NOT_FOUND);
    // Cut to 32 bits this would be 0, a valid position.
    EXPECT_EQ(m_file->Seek(1ull << 32), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(Position(), 3u);
    EXPECT_EQ(m_file->Seek(6), PDF_OK);
    ASSERT_EQ(m_file->Seek(0), PDF_OK);
    ASSERT_EQ(m_file->SeekToEnd(), PDF_OK);
    EXPECT_EQ(Position(), 6u);
}

TEST_F(FileMemTest, OverflowingWritesFailAndLeaveTheFileUsable)
{
    // Leaves the position at 10, so a length of SIZE_MAX ends at 9 after wrapping and SIZE_MAX - 9
    // ends at 0. With SIZE_MAX - 500 the end still fits, but with a 64-bit size_t the next
    // multiple of 1000 does not. Only one byte stands behind the pointer, so each refusal must
    // come before any copying.
    ASSERT_EQ(m_file->Write("0123456789", 10), PDF_OK);
    size_t capacity = m_file->Capacity();
    const char byte = '!';
    // Lengths whose end wraps, or whose rounded capacity would: nothing is written, nothing
    // is allocated.
    EXPECT_EQ(m_file->Write(&byte, SIZE_MAX), PDF_ERR_NO_MEMORY);
    EXPECT_EQ(m_file->Write(&byte, SIZE_MAX - 9), PDF_ERR_NO_MEMORY);
    EXPECT_EQ(m_file->Write(&byte, SIZE_MAX - 500), PDF_ERR_NO_MEMORY);
    ASSERT_EQ(m_file->Seek(0), PDF_OK);
    // From position 0 the end is SIZE_MAX itself and does not wrap; here it is the capacity that
    // cannot be formed.
    EXPECT_EQ(m_file->Write(&byte, SIZE_MAX), PDF_ERR_NO_MEMORY);
    EXPECT_EQ(m_file->Capacity(), capacity);
    EXPECT_EQ(Position(), 0u);
    EXPECT_EQ(Content(), "0123456789");
    ASSERT_EQ(m_file->Write("ab", 2), PDF_OK);
    EXPECT_EQ(Content(), "0123456789ab");
}

TEST_F(FileMemTest, GrowsGeometrically)
{
    // A megabyte in 100-byte writes: steps of a fixed size would reallocate ten thousand
    // times and copy the data each time.
    std::set<size_t> capacities;
    std::string chunk(100, 'c');
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(m_file->Write(chunk.data(), chunk.size()), PDF_OK);
        capacities.insert(m_file->Capacity());
        ASSERT_GE(m_file->Capacity(), (i + 1) * chunk.size());
    }
    // Doubling from 1000 passes a million after ten steps, so 40 leaves room for a smaller growth
    // factor. The next check bounds the waste: less than twice the data.
    EXPECT_LT(capacities.size(), 40u);
    EXPECT_LT(m_file->Capacity(), 2u * 1000000u);
    EXPECT_EQ(Size(), 1000000u);
}

TEST_F(FileMemTest, PrintfFormatsShortAndLongText)
{
    // The lengths surround 1000, the first capacity: with its terminating zero a text of 999
    // characters just fits there, and one of 1000 does not.
    for (size_t length : {0u, 1u, 998u, 999u, 1000u, 1001u, 5000u}) {
        CPdfFileMem* file = CPdfFileMem::Create();
        ASSERT_NE(file, nullptr);
        std::string text(length, 'p');
        ASSERT_EQ(file->Printf("%s", text.c_str()), PDF_OK) << length;
        ASSERT_EQ(file->Printf("%d %u %s\r\n", -5, 7u, "obj"), PDF_OK) << length;
        std::string expected = text + "-5 7 obj\r\n";
        // One byte more than expected, so the read has to end short. That proves nothing follows
        // the text, not even a terminating zero.
        std::string got(expected.size() + 1, '\0');
        size_t count = 0;
        ASSERT_EQ(file->Seek(0), PDF_OK);
        EXPECT_EQ(file->Read(&got[0], got.size(), &count), PDF_ERR_NOT_FOUND);
        got.resize(count);
        EXPECT_EQ(got, expected) << length;
        file->Release();
    }
}

TEST_F(FileMemTest, PrintfFormattingFailureIsInvalid)
{
    // A wide character that the C locale cannot convert makes the formatting fail.
    EXPECT_EQ(m_file->Printf("%ls", L"\u00e9"), PDF_ERR_INVALID);
    EXPECT_EQ(Size(), 0u);
}

TEST_F(FileMemTest, CannotBeClonedButServesTheHeaderHelpers)
{
    // A non-null start value, so the check below shows that a failed Clone sets the pointer to
    // null.
    CPdfFile* clone = reinterpret_cast<CPdfFile*>(1);
    EXPECT_EQ(m_file->Clone(&clone), PDF_ERR_UNSUPPORTED);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(m_file->Flush(), PDF_OK);

    // In a format %% prints one percent sign. The header line takes 8 bytes and its line end 2, so
    // "xref" stands at 10, the number printed after "startxref".
    ASSERT_EQ(m_file->Printf("%%PDF-1.6\r\nxref\r\nstartxref\r\n%d\r\n%%%%EOF\r\n", 10), PDF_OK);
    CPdfVersion version;
    ASSERT_EQ(m_file->ReadHeader(&version), PDF_OK);
    EXPECT_EQ(version.GetValue(), 106u);
    ASSERT_EQ(m_file->FindStartXRef(0), PDF_OK);
    EXPECT_EQ(m_file->GetXRefPosition(), 10u);
    EXPECT_TRUE(m_file->IsClassicXRef());
}

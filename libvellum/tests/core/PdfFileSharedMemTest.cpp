/*
 * Checks memory files whose clones share one content while each keeps its own position. A write or
 * truncate through one object is seen at once through the others, so an object can find its
 * position beyond the end. The smart pointer releases each object separately.
 */
#include "core/PdfErrors.h"
#include "core/PdfFileSharedMem.h"

#include "TestFileChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <string>

namespace {

struct FileDeleter {
    void operator()(CPdfFile* file) const { file->Release(); }
};
typedef std::unique_ptr<CPdfFile, FileDeleter> FilePtr;

// If cloning fails the result may be empty, so callers check it before use.
FilePtr CloneOf(CPdfFile* file)
{
    CPdfFile* clone = nullptr;
    EXPECT_EQ(file->Clone(&clone), PDF_OK);
    return FilePtr(clone);
}

}  // namespace

TEST(FileSharedMemTest, ClonesAreIndependentAndOutliveTheOriginal)
{
    CPdfFileSharedMem* file = CPdfFileSharedMem::Create();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write(kJunkPrefixedDocument, strlen(kJunkPrefixedDocument)), PDF_OK);
    ExpectIndependentClones(file);
}

TEST(FileSharedMemTest, WritesOfEveryCloneAreSeenByTheOthers)
{
    FilePtr file(CPdfFileSharedMem::Create());
    ASSERT_NE(file, nullptr);
    // Writes "hello 42", 8 bytes. The clone later writes 11 bytes from position 6, over the 42,
    // which makes 17 for both objects.
    ASSERT_EQ(file->Printf("%s %d", "hello", 42), PDF_OK);
    FilePtr clone = CloneOf(file.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Position(clone.get()), 0u) << "a clone starts at the beginning";
    EXPECT_EQ(Position(file.get()), 8u) << "cloning moves no position";
    ASSERT_EQ(clone->Seek(6), PDF_OK);
    ASSERT_EQ(clone->Write("43 and more", 11), PDF_OK);
    EXPECT_EQ(ReadAt(file.get(), 0, 100), "hello 43 and more");
    ASSERT_EQ(file->SeekToEnd(), PDF_OK);
    EXPECT_EQ(Position(file.get()), 17u);
    EXPECT_EQ(Position(clone.get()), 17u);
}

TEST(FileSharedMemTest, APositionLeftBeyondAnotherClonesTruncateNeitherReadsNorWrites)
{
    FilePtr file(CPdfFileSharedMem::Create());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("0123456789", 10), PDF_OK);
    FilePtr clone = CloneOf(file.get());
    ASSERT_NE(clone, nullptr);
    // The original still stands at 10 while the data now ends at 4. Reading finds nothing, and
    // writing is refused instead of leaving a gap. The clone stays at 0, within the data.
    ASSERT_EQ(clone->Truncate(4), PDF_OK);
    EXPECT_EQ(Position(clone.get()), 0u);
    char buffer[4];
    size_t count = 7;
    EXPECT_EQ(file->Read(buffer, 1, &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->Write("x", 1), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(file->Seek(5), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(ReadAt(clone.get(), 0, 100), "0123");
    // Truncate can also lengthen: bytes 4 and 5 come back as zeros, not as the old "45".
    ASSERT_EQ(clone->Truncate(6), PDF_OK);
    EXPECT_EQ(ReadAt(file.get(), 0, 100), std::string("0123\0\0", 6)) << "growth fills with zero bytes";
}

/*
 * Checks the two file classes that other tests build on, one over a disk file and one over bytes
 * in memory. Behaviour common to both goes through shared checks, which for the disk class get
 * OpenDiskFile as a function pointer. The remaining disk tests count this process's descriptors
 * and open one path several times to see what readers notice of other opens. Files are reference
 * counted, so each open or clone is paired with a Release.
 */
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfVersion.h"

#include "TestBufferFile.h"
#include "TestDiskFile.h"
#include "TestFileChecks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives the typed Open the signature the shared checks expect.
int OpenDiskFile(const std::string& path, const char* mode, CPdfFile** ppFile)
{
    // A pointer to a derived pointer does not convert to CPdfFile**, hence the local. It starts
    // null, so a failed open that leaves it alone hands out null.
    CTestDiskFile* file = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), mode, &file);
    *ppFile = file;
    return status;
}

class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array.
        char dir[] = "/tmp/vellum-file-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    // This removes the directory only if it is empty, so a test has to unlink its files before it
    // ends.
    void TearDown() override { rmdir(m_dir.c_str()); }

    // The document at a path of the directory, which the test unlinks.
    std::string WriteDocument()
    {
        std::string path = m_dir + "/doc.pdf";
        CPdfFile* writer = nullptr;
        // The ASSERT macros need a function returning void; here EXPECT is used, and the null
        // check guards the write.
        EXPECT_EQ(OpenDiskFile(path, "wb", &writer), PDF_OK);
        if (writer) {
            EXPECT_EQ(writer->Write(kJunkPrefixedDocument, strlen(kJunkPrefixedDocument)), PDF_OK);
            writer->Release();
        }
        return path;
    }

    std::string m_dir;
};

// Descriptors open in this process.
int OpenDescriptors()
{
    // The count includes the entries for "." and ".." and the descriptor opendir itself uses, so
    // only differences between two calls mean anything.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}

}  // namespace

TEST_F(DiskFileTest, ClonesHaveTheirOwnPositions)
{
    ExpectClonesHaveTheirOwnPositions(m_dir, &OpenDiskFile);
}

TEST_F(DiskFileTest, WritesAreSeenByClonesAndCloningNeverTruncates)
{
    ExpectWritesSeenByClonesAndCloningNeverTruncates(m_dir, &OpenDiskFile);
}

TEST_F(DiskFileTest, ReadsPastTheEndAndOpenFailures)
{
    ExpectReadsPastTheEndAndOpenFailures(m_dir, &OpenDiskFile);
}

// A document reads each object through a clone of its own: cloning must not open the file again.
TEST_F(DiskFileTest, ClonesShareOneDescriptorThatClosesWithTheLast)
{
    const std::string path = WriteDocument();
    const int before = OpenDescriptors();
    // This also catches the -1 returned when /proc cannot be read.
    ASSERT_GT(before, 0);
    CPdfFile* file = nullptr;
    ASSERT_EQ(OpenDiskFile(path, "rb", &file), PDF_OK);
    const int opened = OpenDescriptors();
    EXPECT_EQ(opened, before + 1);
    // With the path gone, only the descriptor already open can serve the clones.
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::vector<CPdfFile*> clones(64, nullptr);
    for (CPdfFile*& clone : clones)
        ASSERT_EQ(file->Clone(&clone), PDF_OK);
    EXPECT_EQ(OpenDescriptors(), opened);
    // The file the clones came from is released first; they must keep the shared descriptor alive
    // without it.
    file->Release();

    // Two clones reading in turn each continue where they stopped.
    CPdfFile* a = clones[0];
    CPdfFile* b = clones[63];
    // The document begins with "junk%PDF-1.5". Four rounds of one byte from offset 0 give "junk",
    // and four of two bytes from offset 4 give "%PDF-1.5". A shared position would mix the two.
    ASSERT_EQ(a->Seek(0), PDF_OK);
    ASSERT_EQ(b->Seek(4), PDF_OK);
    std::string readA, readB;
    for (int i = 0; i < 4; ++i) {
        char c[2];
        size_t count = 0;
        ASSERT_EQ(a->Read(c, 1, &count), PDF_OK);
        readA.append(c, count);
        ASSERT_EQ(b->Read(c, 2, &count), PDF_OK);
        readB.append(c, count);
    }
    EXPECT_EQ(readA, "junk");
    EXPECT_EQ(readB, "%PDF-1.5");
    for (CPdfFile* clone : clones)
        clone->Release();
    // Only the release of the last clone closes the descriptor.
    EXPECT_EQ(OpenDescriptors(), before);
}

// A read-only open may serve reads from memory; what other opens write or cut must still show.
TEST_F(DiskFileTest, ReadOnlyOpenSeesWritesAndCutsOfOtherOpens)
{
    const std::string path = WriteDocument();
    const size_t size = strlen(kJunkPrefixedDocument);
    CPdfFile* reader = nullptr;
    CPdfFile* editor = nullptr;
    ASSERT_EQ(OpenDiskFile(path, "rb", &reader), PDF_OK);
    ASSERT_EQ(OpenDiskFile(path, "r+b", &editor), PDF_OK);
    ASSERT_EQ(editor->Seek(0), PDF_OK);
    ASSERT_EQ(editor->Write("JUNK", 4), PDF_OK);
    // The reader was opened before this write and is not reopened, so it must not answer from an
    // old copy.
    EXPECT_EQ(ReadAt(reader, 0, 8), "JUNK%PDF");
    ASSERT_EQ(editor->SeekToEnd(), PDF_OK);
    ASSERT_EQ(editor->Write("tail", 4), PDF_OK);
    // Starting two bytes before the old end returns those two and the four new ones; asking for
    // 100 is cut at the new end.
    EXPECT_EQ(ReadAt(reader, size - 2, 100), "F\ntail");
    ASSERT_EQ(editor->Truncate(6), PDF_OK);
    EXPECT_EQ(ReadAt(reader, 0, 100), "JUNK%P");
    // Offset 20 was inside the file until it was cut to 6 bytes, and now yields nothing.
    EXPECT_EQ(ReadAt(reader, 20, 100), "");
    editor->Release();

    CPdfFile* emptied = nullptr;
    // Opening with "wb" empties the file at once, before anything is written.
    ASSERT_EQ(OpenDiskFile(path, "wb", &emptied), PDF_OK);
    EXPECT_EQ(ReadAt(reader, 0, 100), "");
    emptied->Release();
    reader->Release();
    unlink(path.c_str());
}

TEST(BufferFileTest, ClonesShareTheBytesWithTheirOwnPositions)
{
    CTestBufferFile* file = CTestBufferFile::Create(std::string(kJunkPrefixedDocument));
    ASSERT_NE(file, nullptr);
    ExpectIndependentClones(file);
}

TEST(BufferFileTest, IsReadOnly)
{
    CTestBufferFile* file = CTestBufferFile::Create(std::string("abc"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("x", 1), PDF_ERR_WRITE);
    EXPECT_EQ(file->Printf("%d", 1), PDF_ERR_WRITE);
    // The content has 3 bytes, so offset 4 lies past the end. The read after it shows that the
    // refused writes changed nothing.
    EXPECT_EQ(file->Seek(4), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(ReadAt(file, 0, 10), "abc");
    file->Release();
}

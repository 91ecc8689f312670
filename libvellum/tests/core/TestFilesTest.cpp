#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfVersion.h"

#include "TestBufferFile.h"
#include "TestDiskFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string ReadAt(CPdfFile* file, uint64_t position, size_t length)
{
    std::string out(length, '\0');
    size_t count = 0;
    EXPECT_EQ(file->Seek(position), PDF_OK);
    int status = file->Read(&out[0], length, &count);
    EXPECT_TRUE(status == PDF_OK || status == PDF_ERR_NOT_FOUND);
    out.resize(count);
    return out;
}

uint64_t Position(CPdfFile* file)
{
    uint64_t position = 0;
    EXPECT_EQ(file->Tell(&position), PDF_OK);
    return position;
}

// Descriptors open in this process.
int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}

const char kDocument[] = "junk%PDF-1.5\nxref\n0 1\ntrailer<<>>\nstartxref\n9\n%%EOF\n";

// Clones keep the original's document values, and reading through one moves no other.
void ExpectIndependentClones(CPdfFile* file)
{
    CPdfVersion version;
    ASSERT_EQ(file->ReadHeader(&version), PDF_OK);
    ASSERT_EQ(file->FindStartXRef(0), PDF_OK);
    ASSERT_EQ(file->GetXRefPosition(), 13u);
    CPdfFile* clone = nullptr;
    ASSERT_EQ(file->Clone(&clone), PDF_OK);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetHeaderOffset(), 4u);
    EXPECT_EQ(clone->GetEndLimit(), sizeof(kDocument) - 1);
    EXPECT_EQ(clone->GetXRefPosition(), 13u);
    EXPECT_TRUE(clone->IsClassicXRef());

    ASSERT_EQ(file->Seek(13), PDF_OK);
    EXPECT_EQ(ReadAt(clone, 4, 8), "%PDF-1.5");
    EXPECT_EQ(Position(file), 13u);
    EXPECT_EQ(Position(clone), 12u);
    char word[4];
    size_t count = 0;
    ASSERT_EQ(file->Read(word, 4, &count), PDF_OK);
    EXPECT_EQ(std::string(word, 4), "xref");
    EXPECT_EQ(Position(clone), 12u);

    CPdfFile* second = nullptr;
    ASSERT_EQ(clone->Clone(&second), PDF_OK);
    // The original goes first: what the clones read must not depend on it.
    file->Release();
    EXPECT_EQ(ReadAt(second, 0, 4), "junk");
    EXPECT_EQ(ReadAt(clone, sizeof(kDocument) - 7, 100), "%%EOF\n");
    second->Release();
    clone->Release();
}

class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/vellum-file-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/doc.pdf";
    }
    void TearDown() override
    {
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }

    // The path holds kDocument.
    void WriteDocument()
    {
        CTestDiskFile* writer = OpenFile("wb");
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->Write(kDocument, sizeof(kDocument) - 1), PDF_OK);
        writer->Release();
    }

    CTestDiskFile* OpenFile(const char* mode)
    {
        CTestDiskFile* file = nullptr;
        EXPECT_EQ(CTestDiskFile::Open(m_path.c_str(), mode, &file), PDF_OK) << mode;
        return file;
    }

    std::string m_dir;
    std::string m_path;
};

}  // namespace

TEST_F(DiskFileTest, ClonesHaveTheirOwnPositions)
{
    ASSERT_NO_FATAL_FAILURE(WriteDocument());
    CTestDiskFile* file = OpenFile("rb");
    ASSERT_NE(file, nullptr);
    ExpectIndependentClones(file);
}

// A document reads each object through a clone of its own: cloning must not open the file again.
TEST_F(DiskFileTest, ClonesShareOneDescriptorThatClosesWithTheLast)
{
    ASSERT_NO_FATAL_FAILURE(WriteDocument());
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    CTestDiskFile* file = OpenFile("rb");
    ASSERT_NE(file, nullptr);
    const int opened = OpenDescriptors();
    EXPECT_EQ(opened, before + 1);
    // With the path gone, only the descriptor already open can serve the clones.
    ASSERT_EQ(unlink(m_path.c_str()), 0);
    std::vector<CPdfFile*> clones(64, nullptr);
    for (CPdfFile*& clone : clones)
        ASSERT_EQ(file->Clone(&clone), PDF_OK);
    EXPECT_EQ(OpenDescriptors(), opened);
    file->Release();

    // Two clones reading in turn each continue where they stopped.
    CPdfFile* a = clones[0];
    CPdfFile* b = clones[63];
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
    EXPECT_EQ(OpenDescriptors(), before);
}

// A read-only open may serve reads from memory; what other opens write or cut must still show.
TEST_F(DiskFileTest, ReadOnlyOpenSeesWritesAndCutsOfOtherOpens)
{
    ASSERT_NO_FATAL_FAILURE(WriteDocument());
    CTestDiskFile* reader = OpenFile("rb");
    ASSERT_NE(reader, nullptr);
    CTestDiskFile* editor = OpenFile("r+b");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->Seek(0), PDF_OK);
    ASSERT_EQ(editor->Write("JUNK", 4), PDF_OK);
    EXPECT_EQ(ReadAt(reader, 0, 8), "JUNK%PDF");
    ASSERT_EQ(editor->SeekToEnd(), PDF_OK);
    ASSERT_EQ(editor->Write("tail", 4), PDF_OK);
    EXPECT_EQ(ReadAt(reader, sizeof(kDocument) - 3, 100), "F\ntail");
    ASSERT_EQ(editor->Truncate(6), PDF_OK);
    EXPECT_EQ(ReadAt(reader, 0, 100), "JUNK%P");
    EXPECT_EQ(ReadAt(reader, 20, 100), "");
    editor->Release();

    CTestDiskFile* emptied = OpenFile("wb");
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(ReadAt(reader, 0, 100), "");
    emptied->Release();
    reader->Release();
}

TEST_F(DiskFileTest, WritesAreSeenByClonesAndCloningNeverTruncates)
{
    CTestDiskFile* file = OpenFile("w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Printf("%s %d", "hello", 42), PDF_OK);
    CPdfFile* clone = nullptr;
    ASSERT_EQ(file->Clone(&clone), PDF_OK);
    EXPECT_EQ(ReadAt(clone, 0, 100), "hello 42");
    ASSERT_EQ(clone->Seek(6), PDF_OK);
    ASSERT_EQ(clone->Write("43", 2), PDF_OK);
    EXPECT_EQ(ReadAt(file, 0, 100), "hello 43");
    EXPECT_EQ(file->Flush(), PDF_OK);
    clone->Release();
    file->Release();

    CTestDiskFile* reader = OpenFile("rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Write("x", 1), PDF_ERR_WRITE);
    EXPECT_EQ(reader->Printf("x"), PDF_ERR_WRITE);
    EXPECT_EQ(ReadAt(reader, 0, 100), "hello 43");
    reader->Release();
}

TEST_F(DiskFileTest, ReadsPastTheEndAndOpenFailures)
{
    CTestDiskFile* file = OpenFile("w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("abc", 3), PDF_OK);
    char buffer[8];
    size_t count = 7;
    ASSERT_EQ(file->Seek(1), PDF_OK);
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Position(file), 3u);
    ASSERT_EQ(file->Seek(100), PDF_OK);
    EXPECT_EQ(file->Read(buffer, 1, &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->Read(buffer, 0, &count), PDF_OK);
    EXPECT_EQ(file->Seek(UINT64_MAX), PDF_ERR_FORMAT);
    file->Release();

    CTestDiskFile* missing = nullptr;
    EXPECT_EQ(CTestDiskFile::Open((m_dir + "/none.pdf").c_str(), "rb", &missing), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(CTestDiskFile::Open(m_path.c_str(), "a+", &missing), PDF_ERR_INVALID);
    EXPECT_EQ(missing, nullptr);
}

TEST(BufferFileTest, ClonesShareTheBytesWithTheirOwnPositions)
{
    CTestBufferFile* file = CTestBufferFile::Create(std::string(kDocument));
    ASSERT_NE(file, nullptr);
    ExpectIndependentClones(file);
}

TEST(BufferFileTest, IsReadOnly)
{
    CTestBufferFile* file = CTestBufferFile::Create(std::string("abc"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("x", 1), PDF_ERR_WRITE);
    EXPECT_EQ(file->Printf("%d", 1), PDF_ERR_WRITE);
    EXPECT_EQ(file->Seek(4), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(ReadAt(file, 0, 10), "abc");
    file->Release();
}

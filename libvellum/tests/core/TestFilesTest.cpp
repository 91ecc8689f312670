#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfVersion.h"

#include "TestBufferFile.h"
#include "TestDiskFile.h"
#include "TestFileChecks.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

int OpenDiskFile(const std::string& path, const char* mode, CPdfFile** ppFile)
{
    CTestDiskFile* file = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), mode, &file);
    *ppFile = file;
    return status;
}

class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/vellum-file-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override { rmdir(m_dir.c_str()); }

    std::string m_dir;
};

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
    EXPECT_EQ(file->Seek(4), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(ReadAt(file, 0, 10), "abc");
    file->Release();
}

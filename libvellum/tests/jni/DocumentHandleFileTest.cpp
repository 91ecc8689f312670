/*
 * Checks CDocumentHandle::CFile, the file class behind a document: its open modes, positions,
 * buffering, clones and error codes. A set of shared disk-file checks runs through an opener
 * function, and the other tests drive CFile objects directly. Several of them hold two or three
 * objects on one path, because what one object has written must be visible to the others even
 * before a flush. Each fixture test works in its own temporary directory, and the mapping of error
 * numbers is tested without a file.
 */
#include "jni/DocumentHandleFile.h"

#include "core/PdfErrors.h"

#include "TestFileChecks.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

typedef CDocumentHandle::CFile CFile;

// Translates the mode strings handed to the opener into CFile modes. Any other string gives 7,
// which Open refuses with PDF_ERR_INVALID, as OpenRulesAndShortReads shows.
int ModeNumber(const char* mode)
{
    if (strcmp(mode, "rb") == 0)
        return CFile::kModeRead;
    if (strcmp(mode, "r+b") == 0)
        return CFile::kModeUpdate;
    if (strcmp(mode, "w+b") == 0)
        return CFile::kModeCreate;
    return 7;
}

// The opener passed to the shared checks. On success the caller owns the file; on failure *ppFile
// is null and the unique_ptr deletes the object.
int OpenStdioFile(const std::string& path, const char* mode, CPdfFile** ppFile)
{
    *ppFile = nullptr;
    std::unique_ptr<CFile> file(new CFile);
    int status = file->Open(path.c_str(), ModeNumber(mode));
    if (status == PDF_OK)
        *ppFile = file.release();
    return status;
}

// The directory is new for each test, but m_path does not exist until the test writes it or opens
// it in a creating mode.
class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/vellum-cfile-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/doc.pdf";
    }
    void TearDown() override
    {
        // rmdir removes empty directories only, so both file names go first; unlinking a missing
        // one just fails. A test that makes anything else here has to remove it itself.
        unlink(m_path.c_str());
        unlink((m_dir + "/other.pdf").c_str());
        rmdir(m_dir.c_str());
    }

    // A failing ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    void WriteDocument(const std::string& bytes)
    {
        FILE* f = fopen(m_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(fclose(f), 0);
    }

    uint64_t Size(CPdfFile* file)
    {
        // EXPECT is used because ASSERT returns without a value, which a function returning a size
        // does not allow.
        uint64_t size = 0;
        EXPECT_EQ(file->GetSize(&size), PDF_OK);
        return size;
    }

    std::string m_dir;
    std::string m_path;
};

}  // namespace

TEST_F(DocumentFileTest, PassesTheDiskFileChecks)
{
    ExpectClonesHaveTheirOwnPositions(m_dir, &OpenStdioFile);
    ExpectWritesSeenByClonesAndCloningNeverTruncates(m_dir, &OpenStdioFile);
    ExpectReadsPastTheEndAndOpenFailures(m_dir, &OpenStdioFile);
}

TEST_F(DocumentFileTest, OpenRulesAndShortReads)
{
    WriteDocument("0123456789abcdef");
    CFile file;
    // The three refused opens leave the object closed, so the valid open after them still
    // succeeds.
    EXPECT_EQ(file.Open(m_path.c_str(), 7), PDF_ERR_INVALID);
    EXPECT_EQ(file.Open(m_path.c_str(), 0), PDF_ERR_INVALID);
    EXPECT_EQ(file.Open(nullptr, CFile::kModeRead), PDF_ERR_INVALID);
    ASSERT_EQ(file.Open(m_path.c_str(), CFile::kModeRead), PDF_OK);
    EXPECT_STREQ(file.GetPath(), m_path.c_str());
    // A second open leaves the first stream as it was.
    EXPECT_EQ(file.Open((m_dir + "/none.pdf").c_str(), CFile::kModeRead), PDF_ERR_BUSY);
    EXPECT_EQ(ReadAt(&file, 0, 4), "0123");

    char buffer[10];
    // A read of zero bytes succeeds without touching the count, so 77 must survive.
    size_t count = 77;
    EXPECT_EQ(file.Read(buffer, 0, &count), PDF_OK);
    EXPECT_EQ(count, 77u);
    ASSERT_EQ(file.Seek(12), PDF_OK);
    // The file has 16 bytes, so a read of 10 from offset 12 gets 4. The status is
    // PDF_ERR_NOT_FOUND, but the count and the bytes are valid, so a caller must look at the count
    // as well.
    EXPECT_EQ(file.Read(buffer, 10, &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(file.Close(), PDF_OK);
    EXPECT_EQ(file.GetPath(), nullptr);
}

// The object was never opened. Close is the exception and succeeds, so it can be called whatever
// the state.
TEST_F(DocumentFileTest, EveryCallOnAClosedFileIsInvalid)
{
    CFile file;
    char buffer[4];
    size_t count = 0;
    uint64_t position = 0;
    CPdfFile* clone = nullptr;
    EXPECT_EQ(file.Read(buffer, 4, &count), PDF_ERR_INVALID);
    EXPECT_EQ(file.Write("ab", 2), PDF_ERR_INVALID);
    EXPECT_EQ(file.Printf("%d", 1), PDF_ERR_INVALID);
    EXPECT_EQ(file.Seek(0), PDF_ERR_INVALID);
    EXPECT_EQ(file.SeekToEnd(), PDF_ERR_INVALID);
    EXPECT_EQ(file.Tell(&position), PDF_ERR_INVALID);
    EXPECT_EQ(file.Flush(), PDF_ERR_INVALID);
    EXPECT_EQ(file.Truncate(0), PDF_ERR_INVALID);
    EXPECT_EQ(file.Clone(&clone), PDF_ERR_INVALID);
    EXPECT_EQ(file.Close(), PDF_OK);
}

TEST_F(DocumentFileTest, ClonesOfWritableFilesKeepTheContent)
{
    // Both modes start from an empty file. The second pass finds the 12 bytes left by the first;
    // were they kept, the clone would read "0123456789ab" instead of ten digits.
    for (int mode : {CFile::kModeCreate, CFile::kModeEditNew}) {
        CFile file;
        ASSERT_EQ(file.Open(m_path.c_str(), mode), PDF_OK);
        ASSERT_EQ(file.Write("0123456789", 10), PDF_OK);
        CPdfFile* clone = nullptr;
        ASSERT_EQ(file.Clone(&clone), PDF_OK) << mode;
        // There was no flush before the clone, which must still see all ten bytes and must not
        // truncate the file by opening it. Asking for 100 bytes gives whatever there is.
        EXPECT_EQ(ReadAt(clone, 0, 100), "0123456789") << mode;
        // The clone writes too: it is opened for update, not for reading only.
        ASSERT_EQ(clone->Seek(10), PDF_OK);
        EXPECT_EQ(clone->Write("ab", 2), PDF_OK);
        // The clone appended at offset 10, so the file holds "0123456789ab" and offset 8 onwards
        // is "89ab".
        EXPECT_EQ(ReadAt(&file, 8, 100), "89ab") << mode;
        clone->Release();
        EXPECT_EQ(file.Close(), PDF_OK);
    }
    CFile edit;
    // Unlike the two modes above, this one keeps the existing content: 10 bytes plus the clone's
    // 2.
    ASSERT_EQ(edit.Open(m_path.c_str(), CFile::kModeEditOpen), PDF_OK);
    EXPECT_EQ(Size(&edit), 12u);
}

TEST_F(DocumentFileTest, ReadersSeeWritesNotYetFlushed)
{
    CFile writer;
    ASSERT_EQ(writer.Open(m_path.c_str(), CFile::kModeCreate), PDF_OK);
    ASSERT_EQ(writer.Write("first version", 13), PDF_OK);
    CFile reader;
    // The writer has neither flushed nor closed, yet the reader must find all 13 bytes.
    ASSERT_EQ(reader.Open(m_path.c_str(), CFile::kModeRead), PDF_OK);
    EXPECT_EQ(Size(&reader), 13u);
    EXPECT_EQ(ReadAt(&reader, 0, 5), "first");

    // The reader's read-ahead holds the old bytes; the next read must not serve them.
    ASSERT_EQ(writer.Seek(0), PDF_OK);
    ASSERT_EQ(writer.Write("FIRST", 5), PDF_OK);
    ASSERT_EQ(writer.Printf(" and %s", "more"), PDF_OK);
    char buffer[20];
    size_t count = 0;
    // The reader stands at 5. The writer made the file "FIRST and more", 14 bytes, so 9 are left
    // and the request for 20 comes back short. Stale read-ahead would give " version" instead.
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(std::string(buffer, count), " and more");
    EXPECT_EQ(Size(&reader), 14u);
    EXPECT_EQ(writer.Close(), PDF_OK);
}

TEST_F(DocumentFileTest, ReadingAndWritingOneStreamInTurns)
{
    // A plain C stream needs a seek or flush between reading and writing; here the class must see
    // to that itself. The position runs from 1 to 2 after 'b', to 4 after "XY" and to 5 after 'e'.
    CFile file;
    ASSERT_EQ(file.Open(m_path.c_str(), CFile::kModeCreate), PDF_OK);
    ASSERT_EQ(file.Write("abcdef", 6), PDF_OK);
    ASSERT_EQ(file.Seek(1), PDF_OK);
    char c = 0;
    size_t count = 0;
    ASSERT_EQ(file.Read(&c, 1, &count), PDF_OK);
    EXPECT_EQ(c, 'b');
    // Straight from reading to writing and back, with no seek between.
    ASSERT_EQ(file.Write("XY", 2), PDF_OK);
    ASSERT_EQ(file.Read(&c, 1, &count), PDF_OK);
    EXPECT_EQ(c, 'e');
    EXPECT_EQ(ReadAt(&file, 0, 100), "abXYef");
    EXPECT_EQ(Position(&file), 6u);
}

TEST_F(DocumentFileTest, TruncateCutsWhatOthersBufferedToo)
{
    CFile file;
    ASSERT_EQ(file.Open(m_path.c_str(), CFile::kModeCreate), PDF_OK);
    ASSERT_EQ(file.Write("0123456789", 10), PDF_OK);
    CPdfFile* clone = nullptr;
    ASSERT_EQ(file.Clone(&clone), PDF_OK);
    // The file is now 14 bytes long for its writer, and "tail" may still be buffered. If it went
    // out after the cut, the file would grow past 6 again.
    ASSERT_EQ(file.Write("tail", 4), PDF_OK);
    ASSERT_EQ(clone->Truncate(6), PDF_OK);
    EXPECT_EQ(Size(&file), 6u);
    EXPECT_EQ(ReadAt(clone, 0, 100), "012345");
    clone->Release();

    CFile reader;
    ASSERT_EQ(reader.Open(m_path.c_str(), CFile::kModeRead), PDF_OK);
    // An open file that cannot be written answers PDF_ERR_UNSUPPORTED, not the PDF_ERR_INVALID of
    // a closed one.
    EXPECT_EQ(reader.Truncate(0), PDF_ERR_UNSUPPORTED);
}

TEST_F(DocumentFileTest, ClonesRefusedWithoutTheSameFile)
{
    WriteDocument("the document");
    CFile file;
    ASSERT_EQ(file.Open(m_path.c_str(), CFile::kModeRead), PDF_OK);
    // Another file renamed over the path: its bytes are not the document's.
    std::string other = m_dir + "/other.pdf";
    FILE* f = fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("another file", f);
    fclose(f);
    // The open stream keeps the old file although the name now leads to the new one. A clone made
    // by name would therefore read other bytes, so it is refused, while the original goes on
    // reading "the document".
    ASSERT_EQ(rename(other.c_str(), m_path.c_str()), 0);
    CPdfFile* clone = nullptr;
    EXPECT_EQ(file.Clone(&clone), PDF_ERR_FORMAT);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(ReadAt(&file, 0, 100), "the document");

    // Descriptor files have no path to open again; write-only targets are never cloned.
    for (int mode : {CFile::kModeRead, CFile::kModeWriteFd}) {
        // The descriptor's access has to suit the mode: read-only for reading, write-only for the
        // target.
        int fd = open(m_path.c_str(), mode == CFile::kModeRead ? O_RDONLY : O_WRONLY);
        ASSERT_GE(fd, 0);
        CFile target;
        ASSERT_EQ(target.OpenFd(fd, mode), PDF_OK);
        EXPECT_EQ(target.GetPath(), nullptr);
        EXPECT_EQ(target.Clone(&clone), PDF_ERR_UNSUPPORTED) << mode;
    }
    // This one does have a path, so the refusal comes from the write-only mode.
    CFile named;
    ASSERT_EQ(named.Open(m_path.c_str(), CFile::kModeWriteFd), PDF_OK);
    EXPECT_EQ(named.Clone(&clone), PDF_ERR_UNSUPPORTED);
}

TEST_F(DocumentFileTest, FullDeviceFailsFlushAndClose)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable here";
    CFile file;
    ASSERT_EQ(file.Open("/dev/full", CFile::kModeCreate), PDF_OK);
    // The bytes wait in the stream's buffer; the device refuses them when they go out.
    ASSERT_EQ(file.Write("abc", 3), PDF_OK);
    // Write only filled the buffer and reported success. Once the flush has failed, the error
    // stays: the next write and the close report it too.
    EXPECT_EQ(file.Flush(), PDF_ERR_NO_SPACE);
    EXPECT_EQ(file.Write("d", 1), PDF_ERR_NO_SPACE);
    EXPECT_EQ(file.Close(), PDF_ERR_NO_SPACE);

    // With no flush in between, Close is the first call to meet the error, so a caller that
    // ignores its result would take a lost file for a saved one.
    CFile unflushed;
    ASSERT_EQ(unflushed.Open("/dev/full", CFile::kModeCreate), PDF_OK);
    ASSERT_EQ(unflushed.Write("abc", 3), PDF_OK);
    EXPECT_EQ(unflushed.Close(), PDF_ERR_NO_SPACE);
}

TEST_F(DocumentFileTest, OpenInAReadOnlyDirectoryIsDenied)
{
    // Root is not bound by the permission bits, so the open would succeed and the test would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    std::string dir = m_dir + "/locked";
    // Mode 0555 has no write bit, so creating a file inside fails.
    ASSERT_EQ(mkdir(dir.c_str(), 0555), 0);
    CFile file;
    EXPECT_EQ(file.Open((dir + "/new.pdf").c_str(), CFile::kModeCreate), PDF_ERR_ACCESS_DENIED);
    rmdir(dir.c_str());
}

TEST(DocumentFileErrnoTest, MapsTheErrorNumbers)
{
    // The second argument of MapErrno is the fallback for numbers without a status of their own.
    // EIO and 0 therefore give PDF_ERR_WRITE here, and EBADF below gives the PDF_ERR_FORMAT passed
    // with it.
    const struct {
        int nErrno;
        int nStatus;
    } kCases[] = {
        {EACCES, PDF_ERR_ACCESS_DENIED}, {EROFS, PDF_ERR_ACCESS_DENIED}, {ENOMEM, PDF_ERR_NO_MEMORY},
        {ENOSPC, PDF_ERR_NO_SPACE},      {EIO, PDF_ERR_WRITE},           {0, PDF_ERR_WRITE},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CFile::MapErrno(c.nErrno, PDF_ERR_WRITE), c.nStatus) << c.nErrno;
    EXPECT_EQ(CFile::MapErrno(EBADF, PDF_ERR_FORMAT), PDF_ERR_FORMAT);
}

/*
 * Holds file implementations to one contract, whatever class the opener returns: clones with
 * positions of their own, writes visible across clones, and fixed statuses at the end of the file
 * and for failed opens. The directory checks create doc.pdf, reopen it where the mode matters and
 * unlink it last. ReadAt and Position report unexpected statuses as test failures and still return
 * what they got. An ASSERT leaves its function at once, so the cleanup after it is then skipped.
 */
#include "TestFileChecks.h"

#include "core/PdfErrors.h"
#include "core/PdfVersion.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <unistd.h>

std::string ReadAt(CPdfFile* file, uint64_t position, size_t length)
{
    // The buffer starts at full length and is cut to the bytes that came. A short read answers
    // PDF_ERR_NOT_FOUND, which counts as success here. The file's position ends up just after
    // those bytes.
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

// "xref" starts at byte 13, while startxref says 9: offsets count from the header, which sits at
// byte 4, and 4 + 9 = 13.
const char kJunkPrefixedDocument[] = "junk%PDF-1.5\nxref\n0 1\ntrailer<<>>\nstartxref\n9\n%%EOF\n";

void ExpectIndependentClones(CPdfFile* file)
{
    // The file must hold kJunkPrefixedDocument, and this function releases it. Header and xref
    // position are read before cloning so that there are values for the clone to carry over.
    CPdfVersion version;
    ASSERT_EQ(file->ReadHeader(&version), PDF_OK);
    ASSERT_EQ(file->FindStartXRef(0), PDF_OK);
    ASSERT_EQ(file->GetXRefPosition(), 13u);
    CPdfFile* clone = nullptr;
    ASSERT_EQ(file->Clone(&clone), PDF_OK);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetHeaderOffset(), 4u);
    // sizeof counts the terminating null, which is not in the file.
    EXPECT_EQ(clone->GetEndLimit(), sizeof(kJunkPrefixedDocument) - 1);
    EXPECT_EQ(clone->GetXRefPosition(), 13u);
    EXPECT_TRUE(clone->IsClassicXRef());

    // The clone reads bytes 4 to 11 and stops at 12 while the original waits at 13. With a shared
    // position the original would next read "\nxre" instead of "xref".
    ASSERT_EQ(file->Seek(13), PDF_OK);
    EXPECT_EQ(ReadAt(clone, 4, 8), "%PDF-1.5");
    EXPECT_EQ(Position(file), 13u);
    EXPECT_EQ(Position(clone), 12u);
    char word[4];
    size_t count = 0;
    ASSERT_EQ(file->Read(word, 4, &count), PDF_OK);
    EXPECT_EQ(std::string(word, 4), "xref");
    EXPECT_EQ(Position(clone), 12u);

    // A clone of a clone has to work as well, also after the first file is gone.
    CPdfFile* second = nullptr;
    ASSERT_EQ(clone->Clone(&second), PDF_OK);
    // The original goes first: what the clones read must not depend on it.
    file->Release();
    EXPECT_EQ(ReadAt(second, 0, 4), "junk");
    // The start is six bytes before the end, so asking for 100 yields just the last line.
    EXPECT_EQ(ReadAt(clone, sizeof(kJunkPrefixedDocument) - 7, 100), "%%EOF\n");
    second->Release();
    clone->Release();
}

namespace {

// Opens the test's document path; null (with a failure) when it does not open.
CPdfFile* OpenDocument(const std::string& dir, const FileOpener& open, const char* mode)
{
    CPdfFile* file = nullptr;
    EXPECT_EQ(open(dir + "/doc.pdf", mode, &file), PDF_OK) << mode;
    return file;
}

}  // namespace

void ExpectClonesHaveTheirOwnPositions(const std::string& dir, const FileOpener& open)
{
    // Written through one file and checked through a fresh one, so the document values come from
    // reading the disk.
    CPdfFile* writer = OpenDocument(dir, open, "w+b");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->Write(kJunkPrefixedDocument, strlen(kJunkPrefixedDocument)), PDF_OK);
    EXPECT_EQ(writer->Flush(), PDF_OK);
    writer->Release();
    CPdfFile* file = OpenDocument(dir, open, "rb");
    ASSERT_NE(file, nullptr);
    // Takes over the file, hence no Release here.
    ExpectIndependentClones(file);
    unlink((dir + "/doc.pdf").c_str());
}

void ExpectWritesSeenByClonesAndCloningNeverTruncates(const std::string& dir, const FileOpener& open)
{
    CPdfFile* file = OpenDocument(dir, open, "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Printf("%s %d", "hello", 42), PDF_OK);
    // Repeating the "w+b" open for the clone would empty the file, and the next read would not
    // find "hello 42". That read also comes before any Flush.
    CPdfFile* clone = nullptr;
    ASSERT_EQ(file->Clone(&clone), PDF_OK);
    EXPECT_EQ(ReadAt(clone, 0, 100), "hello 42");
    // Offset 6 is where "42" begins.
    ASSERT_EQ(clone->Seek(6), PDF_OK);
    ASSERT_EQ(clone->Write("43", 2), PDF_OK);
    EXPECT_EQ(ReadAt(file, 0, 100), "hello 43");
    EXPECT_EQ(file->Flush(), PDF_OK);
    clone->Release();
    file->Release();

    CPdfFile* reader = OpenDocument(dir, open, "rb");
    ASSERT_NE(reader, nullptr);
    // A file opened for reading must refuse at the call itself, and its content must stay as it
    // was.
    EXPECT_EQ(reader->Write("x", 1), PDF_ERR_WRITE);
    EXPECT_EQ(reader->Printf("x"), PDF_ERR_WRITE);
    EXPECT_EQ(ReadAt(reader, 0, 100), "hello 43");
    reader->Release();
    unlink((dir + "/doc.pdf").c_str());
}

void ExpectReadsPastTheEndAndOpenFailures(const std::string& dir, const FileOpener& open)
{
    CPdfFile* file = OpenDocument(dir, open, "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("abc", 3), PDF_OK);
    char buffer[8];
    // Starts at a wrong value to show that Read sets it. From offset 1 of "abc" two bytes remain,
    // so the count is 2 and the position 3.
    size_t count = 7;
    ASSERT_EQ(file->Seek(1), PDF_OK);
    EXPECT_EQ(file->Read(buffer, sizeof(buffer), &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Position(file), 3u);
    // Seeking beyond the end is allowed; the read there reports the end with a count of 0, while a
    // read of zero bytes succeeds.
    ASSERT_EQ(file->Seek(100), PDF_OK);
    EXPECT_EQ(file->Read(buffer, 1, &count), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->Read(buffer, 0, &count), PDF_OK);
    EXPECT_EQ(file->Seek(UINT64_MAX), PDF_ERR_FORMAT);
    file->Release();

    CPdfFile* missing = nullptr;
    EXPECT_EQ(open(dir + "/none.pdf", "rb", &missing), PDF_ERR_ACCESS_DENIED);
    EXPECT_EQ(missing, nullptr);
    // doc.pdf exists at this point, so the refusal comes from the mode and not from a missing
    // file.
    EXPECT_EQ(open(dir + "/doc.pdf", "a+", &missing), PDF_ERR_INVALID);
    EXPECT_EQ(missing, nullptr);
    unlink((dir + "/doc.pdf").c_str());
}

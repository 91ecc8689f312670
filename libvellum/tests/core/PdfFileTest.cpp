/*
 * Checks how a PDF file is opened: the header is found, then the last "startxref" or "trailer" is
 * searched from the end backwards, and the number read there leads to the cross-reference section.
 * Stored offsets count from the header, so ReadHeader has to run before FindStartXRef when
 * anything precedes it. Most tests use small texts held in a buffer with positions worked out by
 * hand. The corpus tests take real files, whole and damaged, and compare the result with a plain
 * search through the full text.
 */
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfVersion.h"

#include "TestBufferFile.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <memory>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

namespace {

struct FileReleaser {
    void operator()(CPdfFile* file) const { file->Release(); }
};
typedef std::unique_ptr<CPdfFile, FileReleaser> FilePtr;

FilePtr BufferFile(const std::string& bytes)
{
    CPdfFile* file = CTestBufferFile::Create(bytes);
    EXPECT_NE(file, nullptr);
    return FilePtr(file);
}

uint64_t Position(CPdfFile& file)
{
    uint64_t position = 0;
    EXPECT_EQ(file.Tell(&position), PDF_OK);
    return position;
}

// What FindStartXRef should find, worked out from the whole text: the last "startxref", the
// digits after its white space, the section's first bytes.
struct StartXRef {
    // Position and classic mean something only when the status is PDF_OK.
    int status;
    uint64_t position;
    bool classic;
};

StartXRef ExpectedStartXRef(const std::string& data, uint64_t headerOffset)
{
    size_t keyword = data.rfind("startxref");
    if (keyword == std::string::npos)
        return {PDF_ERR_NOT_FOUND, 0, false};
    // Steps over the nine letters of the keyword.
    size_t i = keyword + 9;
    while (i < data.size() && strchr(" \t\r\n\f", data[i]))  // the terminator matches NUL
        ++i;
    size_t digits = i;
    while (i < data.size() && isdigit(static_cast<unsigned char>(data[i])))
        ++i;
    if (i == digits)
        return {PDF_ERR_NOT_FOUND, 0, false};
    // The number counts from the header; the result counts from the start of the file.
    uint64_t position = headerOffset + strtoull(data.substr(digits, i - digits).c_str(), nullptr, 10);
    // All four bytes that tell "xref" from another kind of section must lie inside the file.
    if (position + 4 > data.size())
        return {PDF_ERR_NOT_FOUND, 0, false};
    return {PDF_OK, position, data.compare(position, 4, "xref") == 0};
}

// The data needs a valid header, as ReadHeader must succeed first. A failed ASSERT leaves only
// this helper, so the calling loop goes on with its next variant.
void ExpectStartXRef(const std::string& data, const std::string& what)
{
    FilePtr file = BufferFile(data);
    CPdfVersion version;
    ASSERT_EQ(file->ReadHeader(&version), PDF_OK) << what;
    StartXRef expected = ExpectedStartXRef(data, file->GetHeaderOffset());
    ASSERT_EQ(file->FindStartXRef(0), expected.status) << what;
    // Checked before the early return: the end limit is set even when no usable keyword is found.
    EXPECT_EQ(file->GetEndLimit(), data.size()) << what;
    if (expected.status != PDF_OK)
        return;
    EXPECT_EQ(file->GetXRefPosition(), expected.position) << what;
    EXPECT_EQ(Position(*file), expected.position) << what;
    EXPECT_EQ(file->IsClassicXRef(), expected.classic) << what;
}

// A minimal file: header, filler, a classic section at a known place, then the tail.
std::string SmallPdf(const std::string& before, const std::string& tail)
{
    // The text before the header does not change the number to put into the tail, as that number
    // counts from "%PDF-".
    return before + "%PDF-1.4\n1 0 obj\n<<>>\nendobj\nxref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\n" + tail;
}

// The sum of the lines before it: 9 for the header, 8 for "1 0 obj", 5 for "<<>>" and 7 for
// "endobj".
const size_t kXRefInSmallPdf = 29;  // offset of "xref" from "%PDF-"

}  // namespace

TEST(FileHeaderTest, FindsTheHeaderAndVersion)
{
    // A version is major times 100 plus minor, so 1.4 is 104. After 1015 bytes of filler the eight
    // bytes of "%PDF-1.5" end at 1023 and are found; one byte further they are not. Too few bytes
    // for a version count as no header, PDF_ERR_FORMAT, while a header with a malformed version
    // gives PDF_ERR_INVALID. The search minds case: "%pdf-" is passed over and the real header is
    // found at 9.
    static const struct {
        std::string bytes;
        int status;
        uint64_t offset;
        unsigned version;
    } kCases[] = {
        {"%PDF-1.4\n%\xe2\xe3\n", PDF_OK, 0, 104},
        {"%PDF-2.0\r\n", PDF_OK, 0, 200},
        {"%PDF-1.7", PDF_OK, 0, 107},  // the three version bytes end the data
        {"junk\r\n%PDF-1.3\n", PDF_OK, 6, 103},
        {std::string(1015, 'x') + "%PDF-1.5\n", PDF_OK, 1015, 105},
        {std::string(1016, 'x') + "%PDF-1.5\n", PDF_ERR_FORMAT, 0, 0},
        {std::string(1017, 'x') + "%PDF-1.5\n", PDF_ERR_FORMAT, 0, 0},
        {std::string(1018, 'x') + "%PDF-1.5\n", PDF_ERR_FORMAT, 0, 0},
        {"%PDF-1.", PDF_ERR_FORMAT, 0, 0},
        {"", PDF_ERR_FORMAT, 0, 0},
        {"%!PS-Adobe-3.0\n%%EOF\n", PDF_ERR_FORMAT, 0, 0},
        {"%PDF-1.a\n", PDF_ERR_INVALID, 0, 0},
        {"%PDF-.17\n", PDF_ERR_INVALID, 0, 0},
        {"%pdf-1.4\n%PDF-1.6\n", PDF_OK, 9, 106},
    };
    for (const auto& c : kCases) {
        FilePtr file = BufferFile(c.bytes);
        CPdfVersion version;
        EXPECT_EQ(file->ReadHeader(&version), c.status) << c.bytes.substr(0, 40);
        // Without a header there is no offset to compare. With PDF_ERR_INVALID the checks go on,
        // and the version must still read 0.
        if (c.status == PDF_ERR_FORMAT)
            continue;
        EXPECT_EQ(file->GetHeaderOffset(), c.offset) << c.bytes.substr(0, 40);
        EXPECT_EQ(version.GetValue(), c.version) << c.bytes.substr(0, 40);
    }
}

TEST(FileHeaderTest, OffsetsAreRelativeToTheHeader)
{
    std::string junk(300, '#');
    std::string data = SmallPdf(junk, "startxref\n" + std::to_string(kXRefInSmallPdf) + "\n%%EOF\n");
    FilePtr file = BufferFile(data);
    CPdfVersion version;
    // This call stores the header offset, 300, which both FindStartXRef and GetFilePosition add.
    ASSERT_EQ(file->ReadHeader(&version), PDF_OK);
    ASSERT_EQ(file->FindStartXRef(0), PDF_OK);
    // The file says 29, and the section stands at 329.
    EXPECT_EQ(file->GetXRefPosition(), junk.size() + kXRefInSmallPdf);
    EXPECT_TRUE(file->IsClassicXRef());

    uint64_t position = 0;
    EXPECT_EQ(file->GetFilePosition(10, &position), PDF_OK);
    EXPECT_EQ(position, 310u);
    // The sum is exactly kMaxSize, which is still allowed; the next check asks for one more.
    EXPECT_EQ(file->GetFilePosition(CPdfFile::kMaxSize - 300, &position), PDF_OK);
    EXPECT_EQ(position, CPdfFile::kMaxSize);
    EXPECT_EQ(file->GetFilePosition(CPdfFile::kMaxSize - 299, &position), PDF_ERR_NOT_FOUND);
    // Adding 300 would wrap to 299, a position that looks valid.
    EXPECT_EQ(file->GetFilePosition(UINT64_MAX, &position), PDF_ERR_NOT_FOUND);
}

TEST(StartXRefTest, FindsTheKeywordAtEveryPlaceAcrossBlocks)
{
    // Each position, so the keyword straddles every block boundary of the backward search.
    const std::string tail = "startxref\n0\n%%EOF";
    for (size_t at = 0; at <= 9000; ++at) {
        // The total length stays the same while the keyword moves through it. No header is read,
        // so the stored 0 means the start of the file, where "xref" stands.
        std::string data = "xref" + std::string(at, 'a') + tail + std::string(9000 - at, 'z');
        FilePtr file = BufferFile(data);
        ASSERT_EQ(file->FindStartXRef(0), PDF_OK) << at;
        ASSERT_EQ(file->GetXRefPosition(), 0u) << at;
        ASSERT_TRUE(file->IsClassicXRef()) << at;
    }
}

TEST(StartXRefTest, LastKeywordBeforeTheEndWins)
{
    std::string first = "startxref\n" + std::to_string(kXRefInSmallPdf) + "\n%%EOF\n";
    // The two keywords hold different numbers, 29 and 0, so the position shows which one was used.
    // At 0 stands "%PDF", hence no classic section.
    std::string data = SmallPdf("", first + std::string(5000, ' ') + "startxref\n0\n%%EOF\n");
    FilePtr file = BufferFile(data);
    ASSERT_EQ(file->FindStartXRef(0), PDF_OK);
    EXPECT_EQ(file->GetXRefPosition(), 0u);
    EXPECT_FALSE(file->IsClassicXRef());

    // An earlier revision: the end given is the end searched from and the new end limit.
    uint64_t end = data.find("startxref", data.find("startxref") + 1);
    ASSERT_EQ(file->FindStartXRef(end), PDF_OK);
    EXPECT_EQ(file->GetXRefPosition(), kXRefInSmallPdf);
    EXPECT_TRUE(file->IsClassicXRef());
    EXPECT_EQ(file->GetEndLimit(), end);

    // A keyword that the end cuts in two is not seen.
    ASSERT_EQ(file->FindStartXRef(end + 8), PDF_OK);
    EXPECT_EQ(file->GetXRefPosition(), kXRefInSmallPdf);
    // An end past the data is the data's end.
    ASSERT_EQ(file->FindStartXRef(data.size() + 100), PDF_OK);
    EXPECT_EQ(file->GetXRefPosition(), 0u);
    EXPECT_EQ(file->GetEndLimit(), data.size());
}

TEST(StartXRefTest, ReadsTheNumberWithBounds)
{
    const std::string xref = std::to_string(kXRefInSmallPdf);
    // The text that follows the keyword, and the status it should give. White space before the
    // number may be of any length, but a minus sign is no digit and ends the attempt. The rows
    // with 2^32 + 29 and 2^64 + 29 would land on the real section if the sum wrapped.
    static const struct {
        const char* after;
        int status;
    } kCases[] = {
        {"\r\n29\r\n%%EOF\r\n", PDF_OK},
        {"\r29\r%%EOF", PDF_OK},
        {"\n\n\r\n  29 \n%%EOF", PDF_OK},
        {" 29\n%%EOF", PDF_OK},
        {"\n29", PDF_OK},  // the number ends the file
        {"\r\n", PDF_ERR_NOT_FOUND},
        {"\r\n\r\n\r\n", PDF_ERR_NOT_FOUND},
        {"", PDF_ERR_NOT_FOUND},
        {"\n%%EOF\n", PDF_ERR_NOT_FOUND},
        {"\n-29\n%%EOF\n", PDF_ERR_NOT_FOUND},
        {"\n999\n%%EOF\n", PDF_ERR_NOT_FOUND},                // beyond the file
        {"\n4294967295\n%%EOF\n", PDF_ERR_NOT_FOUND},         // the largest size, beyond the file
        {"\n4294967325\n%%EOF\n", PDF_ERR_NOT_FOUND},         // 2^32 + 29: no 32-bit wrap
        {"\n18446744073709551645\n%%EOF\n", PDF_ERR_NOT_FOUND},  // 2^64 + 29: no 64-bit wrap
        {"\n00000000000000000000000000000000000000000029\n", PDF_OK},  // long, but small
        {"\n99999999999999999999999999999999999999999999999999\n%%EOF\n", PDF_ERR_NOT_FOUND},
    };
    for (const auto& c : kCases) {
        std::string data = SmallPdf("", std::string("startxref") + c.after);
        FilePtr file = BufferFile(data);
        EXPECT_EQ(file->FindStartXRef(0), c.status) << c.after;
        if (c.status == PDF_OK) {
            EXPECT_EQ(file->GetXRefPosition(), kXRefInSmallPdf) << c.after;
        }
    }

    // Digits that fill the whole 100-byte read may go on: they are no usable number.
    std::string data = SmallPdf("", "startxref\n" + std::string(98, '0') + xref + "\n%%EOF\n");
    // A line end, 98 zeros and 29 make 101 bytes, so the last digit falls outside the read. Digits
    // that stop because the file ends are accepted, as in the "\n29" row; digits that stop because
    // the read is full are not.
    EXPECT_EQ(BufferFile(data)->FindStartXRef(0), PDF_ERR_NOT_FOUND);
    // Now the number and the line end after it fit into one read, which shows that leading zeros
    // alone do no harm.
    data = SmallPdf("", "startxref\n" + std::string(80, '0') + xref + "\n%%EOF\n");
    EXPECT_EQ(BufferFile(data)->FindStartXRef(0), PDF_OK);
}

TEST(StartXRefTest, TheSectionStartMustHoldFourBytes)
{
    // This text has 181 bytes, and the number with its line end adds 4, making 185.
    std::string data = SmallPdf("", std::string(100, ' ') + "startxref\n");
    // Three digits and a line end follow; the number names the last two bytes of the file.
    std::string number = std::to_string(data.size() + 2);
    // The sums hold only for a number of three digits.
    ASSERT_EQ(number.size(), 3u);
    EXPECT_EQ(BufferFile(data + number + "\n")->FindStartXRef(0), PDF_ERR_NOT_FOUND);
    // Names 181, which leaves exactly four bytes. They are not "xref", but the search still
    // succeeds: it only asks that they can be read.
    number = std::to_string(data.size() + 0);
    EXPECT_EQ(BufferFile(data + number + "\n")->FindStartXRef(0), PDF_OK);
}

TEST(StartXRefTest, EmptyAndKeywordlessFiles)
{
    FilePtr empty = BufferFile("");
    bool bEmpty = false;
    ASSERT_EQ(empty->IsEmpty(&bEmpty), PDF_OK);
    EXPECT_TRUE(bEmpty);
    EXPECT_EQ(empty->FindStartXRef(0), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(empty->FindTrailer(0), PDF_ERR_NOT_FOUND);

    // Two near misses, one without the last letter and one with a capital in the middle. The
    // search has to go back through the whole file before it gives up.
    FilePtr file = BufferFile("%PDF-1.4\n" + std::string(20000, 'q') + "startxre\nstartXref 0\n");
    ASSERT_EQ(file->IsEmpty(&bEmpty), PDF_OK);
    EXPECT_FALSE(bEmpty);
    EXPECT_EQ(file->FindStartXRef(0), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(file->FindTrailer(0), PDF_ERR_NOT_FOUND);
}

TEST(TrailerTest, LeavesTheFileAtTheLastTrailer)
{
    std::string data = SmallPdf("", "startxref\n29\n%%EOF\n");
    data += std::string(4090, '-') + "trailer\n<< /Size 2 >>\n" + std::string(300, '.');
    FilePtr file = BufferFile(data);
    // On success the file stands at the first letter of the keyword, not after it.
    ASSERT_EQ(file->FindTrailer(0), PDF_OK);
    EXPECT_EQ(Position(*file), data.rfind("trailer"));
    // One byte short of the seven letters, so the last trailer is cut and the one before it is
    // found. In the next step that one is cut too, and none is left.
    ASSERT_EQ(file->FindTrailer(data.rfind("trailer") + 6), PDF_OK);
    EXPECT_EQ(Position(*file), data.find("trailer"));
    EXPECT_EQ(file->FindTrailer(data.find("trailer") + 3), PDF_ERR_NOT_FOUND);
}

TEST(FileSizeTest, MeasuresWithoutMoving)
{
    FilePtr file = BufferFile(std::string(12345, 'x'));
    // Measuring the size may involve seeking, so the position is put somewhere that is neither the
    // start nor the end.
    ASSERT_EQ(file->Seek(77), PDF_OK);
    uint64_t size = 0;
    ASSERT_EQ(file->GetSize(&size), PDF_OK);
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(Position(*file), 77u);
}

TEST(FileSizeTest, FilesAbove4GiBAreRefusedNotWrapped)
{
    // An array and not a pointer to a literal, because mkstemp writes the real name over the X
    // characters.
    char path[] = "/tmp/vellum-big-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Sparse: 4 GiB + 29 bytes, so a 32-bit size would read as 29.
    int resized = ftruncate(fd, static_cast<off_t>(CPdfFile::kMaxSize) + 30);
    close(fd);
    if (resized != 0) {
        // The file has to go before the skip, which leaves the test at once.
        unlink(path);
        GTEST_SKIP() << "no room for a sparse file";
    }
    CTestDiskFile* disk = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path, "rb", &disk), PDF_OK);
    FilePtr file(disk);
    uint64_t size = 0;
    // Every call that needs the size passes the overflow on, so no search starts on a wrong
    // length.
    EXPECT_EQ(file->GetSize(&size), PDF_ERR_OVERFLOW);
    bool bEmpty = true;
    EXPECT_EQ(file->IsEmpty(&bEmpty), PDF_ERR_OVERFLOW);
    EXPECT_EQ(file->FindStartXRef(0), PDF_ERR_OVERFLOW);
    EXPECT_EQ(file->FindTrailer(0), PDF_ERR_OVERFLOW);
    // On POSIX this removes only the name; the data goes when the FilePtr closes the file at the
    // end of the test.
    unlink(path);
}

TEST(CorpusFileTest, HeaderAndStartXRefOfRealFiles)
{
    SKIP_WITHOUT_CORPUS();
    std::vector<std::string> paths = CorpusPdfPaths();
    for (const std::string& path : paths) {
        std::string data = ReadWholeFile(path);
        CTestDiskFile* disk = nullptr;
        ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "rb", &disk), PDF_OK) << path;
        FilePtr file(disk);
        CPdfVersion version;
        ASSERT_EQ(file->ReadHeader(&version), PDF_OK) << path;
        size_t header = data.find("%PDF-");
        EXPECT_EQ(file->GetHeaderOffset(), header) << path;
        // Takes one digit on each side of the point, so 1.7 becomes 107.
        unsigned expectedVersion = (data[header + 5] - '0') * 100 + (data[header + 7] - '0');
        EXPECT_EQ(version.GetValue(), expectedVersion) << path;

        StartXRef expected = ExpectedStartXRef(data, header);
        // Each corpus file must have a usable number, or the comparisons below would mean nothing.
        ASSERT_EQ(expected.status, PDF_OK) << path;
        ASSERT_EQ(file->FindStartXRef(0), PDF_OK) << path;
        EXPECT_EQ(file->GetXRefPosition(), expected.position) << path;
        EXPECT_EQ(Position(*file), expected.position) << path;
        EXPECT_EQ(file->IsClassicXRef(), expected.classic) << path;
        EXPECT_EQ(file->GetEndLimit(), data.size()) << path;
    }
}

// Each real file is altered in memory and searched again. Where the outcome depends on the file,
// ExpectedStartXRef works it out from the altered text; where it is certain, the test names it.
TEST(CorpusFileTest, DamagedVariantsOfRealFiles)
{
    SKIP_WITHOUT_CORPUS();
    for (const std::string& path : CorpusPdfPaths()) {
        const std::string data = ReadWholeFile(path);
        const size_t last = data.rfind("startxref");
        ASSERT_NE(last, std::string::npos) << path;

        // Truncated at several points: through the body, at and inside the last keyword, in
        // its number, and just the end-of-file marker off.
        std::vector<size_t> cuts = {last, last + 4, last + 10, last + 11, data.size() - 1, data.size() - 6};
        // The smallest piece is an eighth of the file, and the header must lie within it, as
        // ExpectStartXRef insists on finding one.
        for (size_t eighth = 1; eighth < 8; ++eighth)
            cuts.push_back(data.size() * eighth / 8);
        for (size_t cut : cuts)
            ExpectStartXRef(data.substr(0, cut), path + " cut at " + std::to_string(cut));

        // The last keyword damaged: an earlier one (incremental or linearised files) or none.
        std::string broken = data;
        // Replaces the last of the nine letters, so the length and all other offsets stay the
        // same.
        broken[last + 8] = 'X';
        ExpectStartXRef(broken, path + " keyword damaged");

        // Numbers that overflow, or would wrap onto the real section.
        size_t digits = data.find_first_of("0123456789", last + 9);
        size_t digitsEnd = data.find_first_not_of("0123456789", digits);
        uint64_t real = strtoull(data.substr(digits, digitsEnd - digits).c_str(), nullptr, 10);
        // Cut to 32 bits the first would be the real offset again, and 2^64 would wrap to 0. The
        // last lies just past the original data.
        for (const std::string& number : {std::to_string((1ull << 32) + real), std::string("18446744073709551616"),
                                          std::string(60, '9'), std::to_string(data.size() + 1)}) {
            std::string huge = data.substr(0, digits) + number + data.substr(digitsEnd);
            FilePtr file = BufferFile(huge);
            CPdfVersion version;
            ASSERT_EQ(file->ReadHeader(&version), PDF_OK) << path;
            EXPECT_EQ(file->FindStartXRef(0), PDF_ERR_NOT_FOUND) << path << " number " << number;
        }

        // Junk before the header: every stored offset moves with it.
        {
            // The 700 bytes and any junk the file already had must leave the header within the
            // first 1023 bytes, or it would not be found.
            std::string shifted = std::string(700, 'J') + data;
            FilePtr file = BufferFile(shifted);
            CPdfVersion version;
            ASSERT_EQ(file->ReadHeader(&version), PDF_OK) << path;
            EXPECT_EQ(file->GetHeaderOffset(), 700u + data.find("%PDF-")) << path;
            // Worked out on the unshifted text, so the position found in the shifted file must be
            // 700 greater, while the number stored in it is unchanged.
            StartXRef expected = ExpectedStartXRef(data, data.find("%PDF-"));
            ASSERT_EQ(file->FindStartXRef(0), PDF_OK) << path;
            EXPECT_EQ(file->GetXRefPosition(), 700u + expected.position) << path;
            EXPECT_EQ(file->IsClassicXRef(), expected.classic) << path;
        }

        // Garbage appended after the end-of-file marker still leaves the real offset in reach.
        ExpectStartXRef(data + std::string(50000, '\x7f'), path + " garbage appended");
    }
}

/*
 * Checks the digest over a PDF signature's byte ranges, which are pairs of offset and length,
 * against values reached by other means: openssl with dd, a direct SHA-256 call and the known
 * SHA-1 of "abc". An in-memory file stands in for the document and logs the size of each read. The
 * tests use that log to pin the piece size, the points where cancellation is polled and the cases
 * where nothing may be read at all. A helper runs the engine's digest chain from creation to hex
 * text and frees it, so most tests see only a status and a string.
 */
#include "TestCancellation.h"
#include "TestHex.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "signatures/PdfByteRangeDigest.h"

#include <openssl/objects.h>
#include <openssl/sha.h>

#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A read-only file over bytes that records the size of every read; with a stall point it
// answers "nothing read, no error" from there on, as a broken medium might.
class CRecordingFile : public CPdfFile {
public:
    // The default stall point lies beyond any content, so the file then ends only at its real end.
    explicit CRecordingFile(const std::string& bytes, size_t nStallAt = SIZE_MAX) : m_bytes(bytes), m_nStallAt(nStallAt) {}
    CRecordingFile(const CRecordingFile&) = delete;
    ~CRecordingFile() override = default;

    // The tests keep these files on the stack, so releasing one must not delete it.
    void Release() override {}
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override
    {
        // Logs the length asked for, not the bytes delivered, so reads cut short or giving nothing
        // count as well.
        m_reads.push_back(nLength);
        size_t nEnd = m_bytes.size() < m_nStallAt ? m_bytes.size() : m_nStallAt;
        size_t nCount = m_nPosition >= nEnd ? 0 : std::min(nLength, nEnd - m_nPosition);
        memcpy(pBuffer, m_bytes.data() + m_nPosition, nCount);
        m_nPosition += nCount;
        *pCount = nCount;
        // Only a short read that reaches the real end reports "not found". With 3000 bytes and a
        // stall at 1500, a read of 1000 from 1000 returns 500 and PDF_OK, and the next returns 0
        // and PDF_OK.
        return nCount < nLength && m_nPosition >= m_bytes.size() ? PDF_ERR_NOT_FOUND : PDF_OK;
    }
    int Write(const void*, size_t) override { return PDF_ERR_WRITE; }
    int Seek(uint64_t nPosition) override
    {
        // Seeking to the very end is allowed; a zero-length range there depends on it.
        if (nPosition > m_bytes.size())
            return PDF_ERR_NOT_FOUND;
        m_nPosition = static_cast<size_t>(nPosition);
        return PDF_OK;
    }
    int SeekToEnd() override { return Seek(m_bytes.size()); }
    int Tell(uint64_t* pPosition) override
    {
        *pPosition = m_nPosition;
        return PDF_OK;
    }
    int Flush() override { return PDF_OK; }
    int Clone(CPdfFile**) override { return PDF_ERR_UNSUPPORTED; }

    const std::vector<size_t>& Reads() const { return m_reads; }

private:
    std::string m_bytes;
    size_t m_nStallAt;
    size_t m_nPosition = 0;
    std::vector<size_t> m_reads;
};

// Gives the same bytes on each run, varied enough that hashing from a wrong offset changes the
// digest. The output comes from bits 16 to 23, because the low bits of such a generator repeat
// after a short cycle; the unsigned overflow simply wraps.
std::string PatternBytes(size_t n)
{
    std::string bytes(n, '\0');
    unsigned v = 12345;
    for (size_t i = 0; i < n; ++i) {
        v = v * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(v >> 16);
    }
    return bytes;
}

// The ranges hashed into a new chain, finished: lower-case hex, or "" with *pStatus set.
std::string DigestHex(CPdfFile* pFile, const std::vector<int>& ranges, int nNid, int* pStatus,
                      CPdfCancellationSignal* pCancel = nullptr)
{
    // Starts as a non-null dummy, so the check after a failure proves that the engine reset it to
    // null.
    BIO* pBio = reinterpret_cast<BIO*>(1);
    *pStatus = DigestByteRanges(pFile, ranges.data(), static_cast<unsigned>(ranges.size()), nNid, &pBio, pCancel);
    if (*pStatus != PDF_OK) {
        EXPECT_EQ(pBio, nullptr);
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nLength = 0;
    *pStatus = ReadBioDigest(pBio, digest, &nLength);
    BIO_free_all(pBio);
    return *pStatus == PDF_OK ? LowerHex(digest, nLength) : std::string();
}

// openssl dgst of the ranges cut out of the file with dd.
std::string PeerDigest(const std::string& path, const std::vector<int>& ranges, const std::string& alg)
{
    std::string cuts = "(";
    // The loop takes whole pairs and passes over an unpaired last number. A block size of 1 makes
    // skip and count plain bytes.
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
        cuts += "dd if=" + QuoteArgument(path) + " bs=1 skip=" + std::to_string(ranges[i]) +
                " count=" + std::to_string(ranges[i + 1]) + " 2>/dev/null; ";
    int nExit = -1;
    // With -r the digest comes first on the line, followed by a space, so the cut at the first
    // space leaves the hex alone.
    std::string out = RunCommand(cuts + ") | openssl dgst -" + alg + " -r", &nExit);
    return nExit == 0 ? out.substr(0, out.find(' ')) : std::string();
}

TEST(ByteRangeDigestTest, EveryAvailableDigestMatchesOpenssl)
{
    int nExit = -1;
    RunCommand("openssl version >/dev/null 2>&1 && dd --version >/dev/null 2>&1", &nExit);
    if (nExit != 0)
        GTEST_SKIP() << "no openssl or dd command";
    const std::string bytes = PatternBytes(5000);
    const std::string path = WriteTempFile("ranges.bin", bytes);
    CRecordingFile file(bytes);
    // The trailing 17 has no partner and is ignored, so 1234 + 3000 = 4234 bytes are hashed.
    const std::vector<int> ranges = {0, 1234, 2000, 3000, 17};
    const struct {
        int nNid;
        const char* alg;
    } kDigests[] = {{NID_sha1, "sha1"},     {NID_sha256, "sha256"},       {NID_sha384, "sha384"},
                    {NID_sha512, "sha512"}, {NID_ripemd160, "ripemd160"}, {NID_md5, "md5"}};
    for (const auto& d : kDigests) {
        int status = -1;
        std::string ours = DigestHex(&file, ranges, d.nNid, &status);
        EXPECT_EQ(status, PDF_OK) << d.alg;
        EXPECT_EQ(ours, PeerDigest(path, ranges, d.alg)) << d.alg;
        // Without this, two empty strings from two failures would pass as a match.
        EXPECT_FALSE(ours.empty());
    }
    unlink(path.c_str());
}

TEST(ByteRangeDigestTest, DigestsTheLibraryCannotRun)
{
    CRecordingFile file(PatternBytes(100));
    const std::vector<int> ranges = {0, 100};
    // MD4 is only in the legacy provider, which the engine does not load; the others are gone.
    for (int nNid : {NID_md4, NID_md2, NID_mdc2, NID_sha, NID_id_GostR3411_94, NID_undef, NID_rsaEncryption}) {
        int status = 0;
        DigestHex(&file, ranges, nNid, &status);
        EXPECT_EQ(status, PDF_ERR_INVALID) << nNid;
    }
    // The digest is chosen before the file is touched, so a refused one costs no read.
    EXPECT_TRUE(file.Reads().empty());
}

TEST(ByteRangeDigestTest, RangesAroundAGap)
{
    const std::string bytes = PatternBytes(250);
    CRecordingFile whole(bytes);
    int status = -1;
    std::string ours = DigestHex(&whole, {0, 100, 200, 50}, NID_sha256, &status);
    ASSERT_EQ(status, PDF_OK);
    unsigned char expected[32];
    // The expected value joins bytes 0 to 99 and 200 to 249; the hundred between them must not
    // reach the digest.
    std::string signedBytes = bytes.substr(0, 100) + bytes.substr(200, 50);
    SHA256(reinterpret_cast<const unsigned char*>(signedBytes.data()), signedBytes.size(), expected);
    EXPECT_EQ(ours, LowerHex(expected, 32));

    // The second range ends at 250 but the file at 240, so the read comes up ten bytes short.
    CRecordingFile shorter(bytes.substr(0, 240));
    DigestHex(&shorter, {0, 100, 200, 50}, NID_sha256, &status);
    EXPECT_EQ(status, PDF_ERR_NOT_FOUND);
}

TEST(ByteRangeDigestTest, BadRanges)
{
    const std::string bytes = PatternBytes(300);
    // 250 + 51 is one byte past the 300 there are. Two times 0x7FFFFFFF exceeds a signed int, so
    // the end has to be computed in a wider type. An empty list and a zero-length range at the
    // very end are no errors.
    const struct {
        const char* what;
        std::vector<int> ranges;
        int nStatus;
    } kCases[] = {
        {"negative offset", {-1, 10}, PDF_ERR_NOT_FOUND},
        {"negative length", {0, -10}, PDF_ERR_NOT_FOUND},
        {"past the end", {250, 51}, PDF_ERR_NOT_FOUND},
        {"end beyond 4 GiB", {0x7FFFFFFF, 0x7FFFFFFF}, PDF_ERR_NOT_FOUND},
        {"huge offset", {0x7FFFFFFF, 1}, PDF_ERR_NOT_FOUND},
        {"empty list", {}, PDF_OK},
        {"unpaired last number", {0, 300, 5}, PDF_OK},
        {"zero length at the end", {300, 0}, PDF_OK},
    };
    for (const auto& c : kCases) {
        CRecordingFile file(bytes);
        int status = -1;
        DigestHex(&file, c.ranges, NID_sha1, &status);
        EXPECT_EQ(status, c.nStatus) << c.what;
        // Even a huge claimed length must not be asked for in one read, or the file's own numbers
        // would set the buffer size.
        for (size_t nRead : file.Reads())
            EXPECT_LE(nRead, 1000u) << c.what;
    }
}

TEST(ByteRangeDigestTest, ReadsInPiecesAndPollsAroundEachRead)
{
    const std::string bytes = PatternBytes(2600);
    {
        CRecordingFile file(bytes);
        CTestCancellation never;
        int status = -1;
        DigestHex(&file, {50, 2500}, NID_sha256, &status, &never);
        EXPECT_EQ(status, PDF_OK);
        EXPECT_EQ(file.Reads(), (std::vector<size_t>{1000, 1000, 500}));
        // One poll before the first read and one after each of the three makes four.
        EXPECT_EQ(never.Polls(), 4);
    }
    // Cancelled before the first read, or after the first, second or last.
    for (long nPolls = 0; nPolls < 4; ++nPolls) {
        CRecordingFile file(bytes);
        CTestCancellation cancel(nPolls);
        int status = -1;
        DigestHex(&file, {50, 2500}, NID_sha256, &status, &cancel);
        // Cancelling at the fourth poll still counts, although all 2500 bytes have been read by
        // then.
        EXPECT_EQ(status, PDF_ERR_CANCELLED) << nPolls;
        EXPECT_EQ(file.Reads().size(), static_cast<size_t>(nPolls)) << nPolls;
    }
}

// A medium that stops giving bytes without an error must not make the digest spin.
TEST(ByteRangeDigestTest, ReadOfNothingBeforeTheRangeEnds)
{
    CRecordingFile file(PatternBytes(3000), 1500);
    int status = -1;
    DigestHex(&file, {0, 2500}, NID_sha256, &status);
    EXPECT_EQ(status, PDF_ERR_NOT_FOUND);
    // The reads bring 1000, 500 and 0 bytes, and the empty third one must end the loop with an
    // error.
    EXPECT_EQ(file.Reads().size(), 3u);
}

TEST(ByteRangeDigestTest, WritesAndFinishing)
{
    BIO* pBio = nullptr;
    ASSERT_EQ(CreateDigestBio(NID_sha1, &pBio), PDF_OK);
    EXPECT_EQ(BioWriteAll(pBio, "abc", 3), PDF_OK);
    // The refused write must add nothing: the digest checked below is still that of "abc" alone.
    EXPECT_EQ(BioWriteAll(pBio, "x", -1), PDF_ERR_INVALID);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned nLength = 0;
    ASSERT_EQ(ReadBioDigest(pBio, digest, &nLength), PDF_OK);
    EXPECT_EQ(LowerHex(digest, nLength), "a9993e364706816aba3e25717850c26c9cd0d89d");
    BIO_free_all(pBio);

    // A chain without a digest BIO has nothing to finish.
    BIO* pNull = BIO_new(BIO_s_null());
    EXPECT_EQ(ReadBioDigest(pNull, digest, &nLength), PDF_ERR_INVALID);
    // The length was 20 from the SHA-1 above, so the zero shows that a failure resets it.
    EXPECT_EQ(nLength, 0u);
    BIO_free(pNull);
}

}  // namespace

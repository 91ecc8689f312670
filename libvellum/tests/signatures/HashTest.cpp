/*
 * Exercises CPdfHash both as a byte buffer filled through SetData and as the holder of a digest
 * written by Compute. Each test builds its own hashes, so no state passes between tests. Compute
 * works with the algorithm set beforehand through SetDigestAlgorithm, so that call has to come
 * first, while Equals looks at the bytes alone.
 */
#include "TestHex.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfHash.h"

#include <string>

namespace {

std::string Bytes(const CPdfHash& hash) { return std::string(reinterpret_cast<const char*>(hash.Data()), hash.Size()); }

TEST(HashTest, ComputeWithTheHashsOwnDigest)
{
    const struct {
        int nFlag;
        const char* hex;
    } kCases[] = {
        {PDF_DIGEST_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {PDF_DIGEST_SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {PDF_DIGEST_MD5, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : kCases) {
        // A new hash for each case, so the 32 bytes of SHA-256 cannot linger and hide a wrong size
        // for the 16 of MD5.
        CPdfHash hash;
        hash.SetDigestAlgorithm(c.nFlag);
        ASSERT_EQ(hash.Compute("abc", 3), PDF_OK) << c.nFlag;
        EXPECT_EQ(LowerHex(hash.Data(), hash.Size()), c.hex);
        EXPECT_EQ(hash.GetDigestAlgorithm(), c.nFlag);
    }
}

TEST(HashTest, ComputeWithoutARunnableDigestKeepsTheContents)
{
    for (int nFlag : {0, 64, 32, 3}) {
        CPdfHash hash;
        // Filled first, so that a failing Compute which cleared or resized the buffer would be
        // noticed.
        ASSERT_EQ(hash.SetData("kept", 4), PDF_OK);
        hash.SetDigestAlgorithm(nFlag);
        EXPECT_EQ(hash.Compute("abc", 3), PDF_ERR_INVALID) << nFlag;
        EXPECT_EQ(Bytes(hash), "kept") << nFlag;
    }
    CPdfHash hash;
    hash.SetDigestAlgorithm(PDF_DIGEST_SHA1);
    // A negative length is refused even with a usable algorithm, and the empty hash stays empty.
    EXPECT_EQ(hash.Compute("abc", -1), PDF_ERR_INVALID);
    EXPECT_EQ(hash.Size(), 0u);
}

TEST(HashTest, SetDataGrowsInTens)
{
    CPdfHash hash;
    const std::string bytes(40, 'x');
    EXPECT_EQ(hash.SetData(bytes.data(), 25), PDF_OK);
    // Capacity goes up in steps of ten: 25 bytes take 30, exactly 30 still fit, and 31 take 40.
    EXPECT_EQ(hash.Capacity(), 30u);
    EXPECT_EQ(hash.Size(), 25u);
    // A null source with a positive length is accepted and still sets the size.
    EXPECT_EQ(hash.SetData(nullptr, 30), PDF_OK);
    EXPECT_EQ(hash.Capacity(), 30u);
    EXPECT_EQ(hash.Size(), 30u);
    EXPECT_EQ(hash.SetData("ab", 2), PDF_OK);
    EXPECT_EQ(Bytes(hash), "ab");
    EXPECT_EQ(hash.Capacity(), 30u);
    EXPECT_EQ(hash.SetData(bytes.data(), 31), PDF_OK);
    EXPECT_EQ(hash.Capacity(), 40u);

    EXPECT_EQ(hash.SetData("zz", -1), PDF_ERR_INVALID);
    EXPECT_EQ(Bytes(hash), bytes.substr(0, 31));
}

TEST(HashTest, EqualsComparesBytesOnly)
{
    CPdfHash sha1, sha256, other, empty1, empty2;
    sha1.SetDigestAlgorithm(PDF_DIGEST_SHA1);
    sha256.SetDigestAlgorithm(PDF_DIGEST_SHA256);
    ASSERT_EQ(sha1.Compute("data", 4), PDF_OK);
    ASSERT_EQ(sha256.Compute("data", 4), PDF_OK);
    EXPECT_FALSE(CPdfHash::Equals(sha1, sha256));
    ASSERT_EQ(other.SetData(sha1.Data(), static_cast<int>(sha1.Size())), PDF_OK);
    other.SetDigestAlgorithm(PDF_DIGEST_SHA256);
    other.SetEncryptAlgorithm(PDF_ENCRYPT_RSA);
    EXPECT_TRUE(CPdfHash::Equals(sha1, other));
    // One flipped bit is enough to make the two differ.
    other[0] ^= 1;
    EXPECT_FALSE(CPdfHash::Equals(sha1, other));
    EXPECT_TRUE(CPdfHash::Equals(empty1, empty2));
    EXPECT_FALSE(CPdfHash::Equals(empty1, sha1));
}

}  // namespace

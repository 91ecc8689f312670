/*
 * Checks the translation between single-bit algorithm flags and OpenSSL NIDs, and the reading of
 * algorithms from decoded PKCS7 signatures. The signatures are made at run time by the test PKI,
 * so the tests that need them are skipped when the openssl command is absent. DER bytes go through
 * Decode into an owning pointer, and GetPKCS7Algorithms then reports one signer's algorithms as
 * the same flags the translation tests cover. Failure cases check that outputs are reset as well
 * as that an error is returned.
 */
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"

#include <openssl/objects.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include <string>

namespace {

TEST(AlgorithmFlagsTest, DigestFlagsTranslateBothWays)
{
    const struct {
        int nFlag;
        int nNid;
    } kRows[] = {{1, 64}, {2, 672}, {4, 673}, {8, 674}, {16, 117}, {32, 3}, {64, 257}, {128, 4}, {256, 95}, {512, 41},
                 {1024, 809}};
    for (const auto& row : kRows) {
        EXPECT_EQ(DigestFlagToNid(row.nFlag), row.nNid) << row.nFlag;
        EXPECT_EQ(NidToDigestFlag(row.nNid), row.nFlag) << row.nNid;
    }
    // A flag must be exactly one known bit: 3 combines two of them, and 2048 lies just above the
    // highest, 1024.
    for (int nFlag : {0, 3, 2048, -1})
        EXPECT_EQ(DigestFlagToNid(nFlag), 0) << nFlag;
    for (int nNid : {0, 6, 999999})
        EXPECT_EQ(NidToDigestFlag(nNid), 0) << nNid;
}

TEST(AlgorithmFlagsTest, EncryptFlagsTranslateBothWays)
{
    const struct {
        int nFlag;
        int nNid;
    } kRows[] = {{1, 6}, {2, 116}, {4, 28}, {8, 408}, {16, 67}, {32, 812}, {64, 811}, {128, 850}, {256, 851}};
    for (const auto& row : kRows) {
        EXPECT_EQ(EncryptFlagToNid(row.nFlag), row.nNid) << row.nFlag;
        EXPECT_EQ(NidToEncryptFlag(row.nNid), row.nFlag) << row.nNid;
    }
    // NID 19 shares flag 1 with NID 6, but the flag translates back only to 6, so this pair does
    // not round-trip.
    EXPECT_EQ(NidToEncryptFlag(19), 1);
    EXPECT_EQ(EncryptFlagToNid(3), 0);
    EXPECT_EQ(EncryptFlagToNid(0), 0);
    EXPECT_EQ(NidToEncryptFlag(0), 0);
    // 64 is in the digest table above, and the encryption lookup must not accept it.
    EXPECT_EQ(NidToEncryptFlag(64), 0);
}

// The signer info's rsaEncryption identifier (its last occurrence: certificates come first)
// becomes sha256WithRSAEncryption, which has the same length.
std::string PatchSignatureAlgorithm(std::string der)
{
    const std::string rsaEncryption("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 11);
    size_t at = der.rfind(rsaEncryption);
    // The empty result makes the caller's check for an empty signature fail, instead of testing an
    // unpatched one.
    if (at == std::string::npos)
        return std::string();
    // Offset 10 is the last of the 11 matched bytes. Overwriting it in place keeps the enclosing
    // DER lengths correct.
    der[at + 10] = 0x0B;
    return der;
}

struct SPkcs7Deleter {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
typedef std::unique_ptr<PKCS7, SPkcs7Deleter> Pkcs7Ptr;

// The status is dropped because a failed decode leaves the pointer null, which callers test for.
// On success the returned pointer owns the structure.
Pkcs7Ptr Decode(const std::string& der, long* pConsumed = nullptr)
{
    PKCS7* pPkcs7 = nullptr;
    DecodePKCS7Contents(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()), &pPkcs7,
                        pConsumed);
    return Pkcs7Ptr(pPkcs7);
}

TEST(PKCS7AlgorithmsTest, SignerAlgorithmsOfCmsSignatures)
{
    if (!CTestPki::OpensslAvailable())
        GTEST_SKIP() << "no openssl command";
    const CTestPki* pPki = CTestPki::Get();
    ASSERT_TRUE(pPki);
    const std::string data = "the signed bytes of a document";
    // The expected values are flags, not NIDs. A plain rsaEncryption identifier names no digest,
    // so the signing digest expected there equals the signer's digest. RSA-PSS still succeeds,
    // with only the digest reported and the other two 0.
    const struct {
        const char* what;
        std::string der;
        int nDigest, nSigningDigest, nEncrypt;
    } kCases[] = {
        {"RSA SHA-1", pPki->SignCms(data, "signer", "sha1"), 1, 1, 1},
        {"RSA SHA-256 sha256WithRSAEncryption", PatchSignatureAlgorithm(pPki->SignCms(data, "signer", "sha256")), 2, 2,
         1},
        {"RSA SHA-256 rsaEncryption", pPki->SignCms(data, "signer", "sha256"), 2, 2, 1},
        {"EC SHA-384", pPki->SignCms(data, "ec-signer", "sha384"), 4, 4, 8},
        {"RSA-PSS", pPki->SignCms(data, "signer", "sha256", "-keyopt rsa_padding_mode:pss"), 2, 0, 0},
    };
    for (const auto& c : kCases) {
        ASSERT_FALSE(c.der.empty()) << c.what;
        Pkcs7Ptr pkcs7 = Decode(c.der);
        ASSERT_TRUE(pkcs7) << c.what;
        // Starting at -1 exposes an output that was never written, since 0 is a valid result here.
        int nDigest = -1, nSigningDigest = -1, nEncrypt = -1;
        EXPECT_EQ(GetPKCS7Algorithms(pkcs7.get(), 0, &nDigest, &nSigningDigest, &nEncrypt), PDF_OK) << c.what;
        EXPECT_EQ(nDigest, c.nDigest) << c.what;
        EXPECT_EQ(nSigningDigest, c.nSigningDigest) << c.what;
        EXPECT_EQ(nEncrypt, c.nEncrypt) << c.what;
        // Each signature has one signer, so index 1 is just past the end.
        for (int nBad : {1, -1}) {
            EXPECT_EQ(GetPKCS7Algorithms(pkcs7.get(), nBad, &nDigest, &nSigningDigest, &nEncrypt), PDF_ERR_INVALID);
            // The OR is 0 only if all three are 0, so a bad index must clear the values left by
            // the successful call.
            EXPECT_EQ(nDigest | nSigningDigest | nEncrypt, 0);
        }
    }
}

TEST(PKCS7AlgorithmsTest, NoSignerInfos)
{
    int nDigest = -1, nSigningDigest = -1, nEncrypt = -1;
    EXPECT_EQ(GetPKCS7Algorithms(nullptr, 0, &nDigest, &nSigningDigest, &nEncrypt), PDF_ERR_INVALID);
    PKCS7* pData = PKCS7_new();
    ASSERT_TRUE(pData);
    // Plain data content carries no signer infos, so even index 0 is out of range.
    ASSERT_TRUE(PKCS7_set_type(pData, NID_pkcs7_data));
    EXPECT_EQ(GetPKCS7Algorithms(pData, 0, &nDigest, &nSigningDigest, &nEncrypt), PDF_ERR_INVALID);
    PKCS7_free(pData);
}

// The signed value in /Contents is padded with zero bytes; the decoder says where it ended.
TEST(PKCS7AlgorithmsTest, ConsumedLengthAsAsn1ParseSeesIt)
{
    if (!CTestPki::OpensslAvailable())
        GTEST_SKIP() << "no openssl command";
    const CTestPki* pPki = CTestPki::Get();
    ASSERT_TRUE(pPki);
    std::string der = pPki->SignCms("padded", "signer", "sha256");
    ASSERT_FALSE(der.empty());
    std::string path = WriteTempFile("padded.p7s", der + std::string(3000, '\0'));
    int nExit = -1;
    // "    0:d=0  hl=4 l=1234 cons: SEQUENCE"
    std::string line = RunCommand("openssl asn1parse -inform DER -in " + QuoteArgument(path) + " | head -1", &nExit);
    // Removed before the assertions, which may leave the test early.
    unlink(path.c_str());
    size_t hl = line.find("hl="), l = line.find(" l=");
    ASSERT_TRUE(hl != std::string::npos && l != std::string::npos) << line;
    // The total is header length plus content length, 4 + 1234 = 1238 for the sample line. Each +
    // 3 skips the label, and the space in " l=" keeps the search from matching inside "hl=".
    long nExpected = atol(line.c_str() + hl + 3) + atol(line.c_str() + l + 3);

    std::string padded = der + std::string(3000, '\0');
    long nConsumed = -1;
    Pkcs7Ptr pkcs7 = Decode(padded, &nConsumed);
    ASSERT_TRUE(pkcs7);
    EXPECT_EQ(nConsumed, nExpected);
    EXPECT_EQ(nConsumed, static_cast<long>(der.size()));
}

TEST(PKCS7AlgorithmsTest, UndecodableContents)
{
    const std::string kInputs[] = {std::string(), std::string(64, '\0'), "\x30\x82\x10\x00garbage"};
    for (const std::string& input : kInputs) {
        // A non-null marker that is never dereferenced; it shows that a failed decode stores null
        // itself.
        PKCS7* pPkcs7 = reinterpret_cast<PKCS7*>(1);
        long nConsumed = -1;
        EXPECT_EQ(DecodePKCS7Contents(reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<long>(input.size()), &pPkcs7, &nConsumed),
                  PDF_ERR_FORMAT);
        EXPECT_EQ(pPkcs7, nullptr);
        EXPECT_EQ(nConsumed, 0);
    }
}

}  // namespace

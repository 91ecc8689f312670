/*
 * Checks the MD5 functions against published digests and against OpenSSL, and that the context is
 * cleared at the end. A helper runs the sequence of init, updates and final with the message cut
 * into chosen pieces, since the digest must not depend on how the data arrives.
 */
#include "filters/PdfMD5.h"

#include "CipherTestSupport.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

Bytes Digest(const Bytes& data, const std::vector<size_t>& pieces)
{
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    size_t done = 0;
    for (size_t n = 0; done < data.size(); ++n) {
        // The last entry of pieces repeats until the data is used up: 26 bytes with {3, 7} go in
        // as 3, 7, 7, 7 and 2. The list must not be empty, and its last entry must not be 0 or the
        // loop would not end. Empty data makes no update call at all.
        size_t piece = std::min(pieces[std::min(n, pieces.size() - 1)], data.size() - done);
        PdfMD5Update(&ctx, data.data() + done, piece);
        done += piece;
    }
    Bytes digest(16);
    PdfMD5Final(digest.data(), &ctx);
    return digest;
}

// The test suite of RFC 1321, appendix A.5.
const struct {
    const char* message;
    const char* digest;
} kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5Test, Rfc1321SuiteInOneCallAndInPieces)
{
    // Chosen around the 64-byte block: 63 and then 1 fills a block exactly, 64 leaves nothing
    // buffered, and 65 spills one byte over. 1000 is longer than any message here, so it is a
    // single call.
    const std::vector<std::vector<size_t>> splits = {{1000}, {1}, {3, 7}, {63, 1}, {64, 5}, {65}};
    for (const auto& v : kRfc1321) {
        SCOPED_TRACE(v.message);
        const Bytes data(v.message, v.message + strlen(v.message));
        for (const auto& pieces : splits)
            EXPECT_EQ(ToHex(Digest(data, pieces)), v.digest);
    }
}

// Every length around the padding boundaries (55, 56, 63, 64, 119, 120 ...) against OpenSSL.
TEST(MD5Test, EveryLengthUpTo300AgreesWithOpenSsl)
{
    std::mt19937 rng(3);
    const Bytes data = RandomBytes(rng, 300);
    for (size_t length = 0; length <= data.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes part(data.begin(), data.begin() + length);
        unsigned char expected[16];
        unsigned int expectedLength = 0;
        ASSERT_EQ(EVP_Digest(part.data(), part.size(), expected, &expectedLength, EVP_md5(), nullptr), 1);
        EXPECT_EQ(Digest(part, {length + 1}), Bytes(expected, expected + expectedLength));
        // The first piece varies from 1 to 17 bytes, which shifts where the pieces of 29 meet the
        // block borders. Length 300 starts with 12, takes nine pieces of 29 and ends with 27.
        EXPECT_EQ(Digest(part, {1 + length % 17, 29}), Bytes(expected, expected + expectedLength));
    }
}

TEST(MD5Test, FinalWipesTheContext)
{
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    const unsigned char secret[] = "owner password";
    PdfMD5Update(&ctx, secret, sizeof secret - 1);
    unsigned char digest[16];
    PdfMD5Final(digest, &ctx);
    PdfMD5Context zero;
    memset(&zero, 0, sizeof zero);
    // Compares the whole struct, so the buffered message bytes, the counters and any padding must
    // be zero too, not only the hash state.
    EXPECT_EQ(memcmp(&ctx, &zero, sizeof ctx), 0);
}

}  // namespace

/*
 * Checks the RC4 and AES crypt filters: how they derive object keys, what bytes they produce and
 * which input they refuse. Expected results come from an object key computed with OpenSSL's MD5,
 * from the engine's own RC4 and AES primitives and from the openssl command. Filters are created
 * for a file key and an object number, and RunNew then feeds them in chunks of a chosen size and
 * releases them. AES output starts with the 16-byte IV, followed by CBC blocks with padding, and
 * decryption expects the same layout.
 */
#include "CipherTestSupport.h"
#include "FilterHarness.h"
#include "SecurityTestSupport.h"
#include "TestResourceManager.h"
#include "filters/PdfAESFilter.h"
#include "filters/PdfRC4Filter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

// The object key as ISO 32000-1 algorithm 1 defines it, through OpenSSL's MD5.
Bytes ReferenceObjectKey(const Bytes& fileKey, int number, int generation, bool aes)
{
    // The file key is followed by the low three bytes of the object number and the low two of the
    // generation, lowest byte first; object 12, generation 0 adds 0c 00 00 00 00.
    Bytes input = fileKey;
    const unsigned char tail[] = {(unsigned char)number, (unsigned char)(number >> 8), (unsigned char)(number >> 16),
                                  (unsigned char)generation, (unsigned char)(generation >> 8), 's', 'A', 'l', 'T'};
    // All 9 bytes for AES, only the first 5 for RC4, which does without the "sAlT" suffix.
    input.insert(input.end(), tail, tail + (aes ? 9 : 5));
    unsigned char digest[16];
    unsigned n = 0;
    EVP_Digest(input.data(), input.size(), digest, &n, EVP_md5(), nullptr);
    // The key is five bytes longer than the file key but at most the 16 bytes of the digest: 5
    // gives 10, while 11 and 16 both give 16.
    return Bytes(digest, digest + std::min<size_t>(fileKey.size() + 5, 16));
}

// Runs a filter once and releases it, so the caller must not use the pointer afterwards. Without
// pStatus any result but PDF_OK fails the test; callers that expect an error pass pStatus and
// check it themselves.
Bytes RunNew(CPdfFilter* pFilter, const Bytes& input, size_t chunk, int* pStatus = nullptr)
{
    FilterResult result = RunFilter(pFilter, input, chunk);
    pFilter->Release();
    if (pStatus)
        *pStatus = result.status;
    else
        EXPECT_EQ(result.status, PDF_OK);
    return result.output;
}

// The default object number 7 and the generation 0 must match the ones given to ReferenceObjectKey
// in AesFiltersMatchOpensslEnc.
CPdfFilter* Aes(IPdfResourceManager* pResources, const Bytes& key, bool encrypt, int number = 7)
{
    CPdfFilter* pFilter = nullptr;
    EXPECT_EQ(CPdfAESFilter::Create(pResources, key.data(), (unsigned)key.size(), number, 0, encrypt, &pFilter),
              PDF_OK);
    return pFilter;
}

// `openssl enc` over a file: the command-line tool as an independent AES-CBC with padding.
Bytes OpensslEnc(const char* cipher, const Bytes& key, const Bytes& iv, const Bytes& in, bool decrypt)
{
    char path[] = "/tmp/vellum-enc-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_EQ(write(fd, in.data(), in.size()), (ssize_t)in.size());
    close(fd);
    // Without -nopad the tool adds padding when encrypting and checks and strips it when
    // decrypting.
    std::string out = RunCommand(std::string("openssl enc -") + cipher + (decrypt ? " -d" : "") + " -K " +
                                 ToHex(key) + " -iv " + ToHex(iv) + " -in " + path);
    unlink(path);
    return Bytes(out.begin(), out.end());
}

TEST(CryptFilterTest, ObjectKeysFollowTheFileKeyLength)
{
    std::mt19937 rng(3);
    // Object keys of 10, 15, 16 and 16 bytes, so both sides of the 16-byte limit are covered.
    for (size_t length : {size_t(5), size_t(10), size_t(11), size_t(16)}) {
        const Bytes fileKey = RandomBytes(rng, length);
        for (bool aes : {false, true}) {
            // MakeObjectKey works in place: the buffer goes in with the file key and comes back
            // with the object key, which can be longer. It therefore has room for 16 bytes
            // whatever the file key's length.
            unsigned char key[16] = {};
            std::copy(fileKey.begin(), fileKey.end(), key);
            unsigned n = aes ? CPdfAESFilter::MakeObjectKey(key, (unsigned)length, 12, 0)
                             : CPdfRC4Filter::MakeObjectKey(key, (unsigned)length, 12, 0);
            EXPECT_EQ(Bytes(key, key + n), ReferenceObjectKey(fileKey, 12, 0, aes)) << length;
        }
    }
    // A fixed expected length, independent of ReferenceObjectKey.
    unsigned char key[16] = {1, 2, 3, 4, 5};
    EXPECT_EQ(CPdfRC4Filter::MakeObjectKey(key, 5, 12, 0), 10u);
}

TEST(CryptFilterTest, RC4FilterIsRC4UnderTheObjectKey)
{
    std::mt19937 rng(4);
    const Bytes fileKey = RandomBytes(rng, 16);
    const Bytes plain = RandomBytes(rng, 1000);
    // The cipher itself is checked against RFC 6229 elsewhere; here the key and the plumbing.
    const Bytes objectKey = ReferenceObjectKey(fileKey, 0x123456, 3, false);
    Bytes expected(plain.size());
    PdfRC4State state;
    PdfRC4Init(&state, objectKey.data(), objectKey.size());
    PdfRC4Crypt(&state, plain.data(), expected.data(), plain.size());
    // RC4 is one continuous keystream, so the result must not depend on where the chunks are cut.
    for (size_t chunk : {size_t(0), size_t(1), size_t(13)}) {
        CPdfFilter* pFilter = nullptr;
        ASSERT_EQ(CPdfRC4Filter::Create(fileKey.data(), 16, 0x123456, 3, &pFilter), PDF_OK);
        EXPECT_EQ(RunNew(pFilter, plain, chunk), expected);
    }
    CPdfFilter* pFilter = nullptr;
    // One byte over the longest file key accepted; the refusal must also leave the output pointer
    // null.
    unsigned char longKey[17] = {};
    EXPECT_EQ(CPdfRC4Filter::Create(longKey, 17, 1, 0, &pFilter), PDF_ERR_INVALID);
    EXPECT_EQ(pFilter, nullptr);
}

TEST(CryptFilterTest, AesFiltersMatchOpensslEnc)
{
    std::mt19937 rng(5);
    CTestResourceManager resources;
    for (size_t keyLength : {size_t(16), size_t(32)}) {
        const Bytes fileKey = RandomBytes(rng, keyLength);
        // A 16-byte file key is turned into an object key, while a 32-byte one is used directly
        // for every object.
        const Bytes key = keyLength == 16 ? ReferenceObjectKey(fileKey, 7, 0, true) : fileKey;
        const char* cipher = keyLength == 16 ? "aes-128-cbc" : "aes-256-cbc";
        for (size_t size : {size_t(0), size_t(5), size_t(16), size_t(100), size_t(4099)}) {
            SCOPED_TRACE(std::to_string(keyLength) + " bytes of key, " + std::to_string(size) + " of data");
            const Bytes plain = RandomBytes(rng, size);
            // Ours encrypts, openssl decrypts with the IV we wrote.
            for (size_t chunk : {size_t(0), size_t(1), size_t(15), size_t(64)}) {
                const Bytes sealed = RunNew(Aes(&resources, fileKey, true), plain, chunk);
                // The IV plus the padded data. Padding always adds 1 to 16 bytes, so 0 and 5 bytes
                // give 32, 16 gives 48 and 100 gives 128.
                ASSERT_EQ(sealed.size(), 16 + (size / 16 + 1) * 16);
                const Bytes iv(sealed.begin(), sealed.begin() + 16);
                EXPECT_EQ(OpensslEnc(cipher, key, iv, Bytes(sealed.begin() + 16, sealed.end()), true), plain);
                // With the IV taken from our output, the tool must produce identical ciphertext.
                // One chunking per size is enough, since the others are already checked by
                // decrypting.
                if (chunk == 0) {
                    EXPECT_EQ(Bytes(sealed.begin() + 16, sealed.end()), OpensslEnc(cipher, key, iv, plain, false));
                }
            }
            // openssl encrypts, ours decrypts in any chunking.
            Bytes iv = RandomBytes(rng, 16);
            // The filter reads the IV from the front of the data, so it is placed before the
            // tool's ciphertext.
            Bytes data = iv;
            const Bytes sealed = OpensslEnc(cipher, key, iv, plain, false);
            data.insert(data.end(), sealed.begin(), sealed.end());
            for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(16), size_t(17), size_t(32)})
                EXPECT_EQ(RunNew(Aes(&resources, fileKey, false), data, chunk), plain) << "chunk " << chunk;
        }
    }
}

TEST(CryptFilterTest, AesEncryptionSizes)
{
    CTestResourceManager resources;
    const Bytes key(16, 9);
    EXPECT_EQ(RunNew(Aes(&resources, key, true), Bytes(5, 1), 0).size(), 32u);
    EXPECT_EQ(RunNew(Aes(&resources, key, true), Bytes(16, 1), 0).size(), 48u);
    // 100 bytes in one chunk, 5 in the last.
    CPdfFilter* pFilter = Aes(&resources, key, true);
    Bytes out;
    // 100 bytes are six blocks and 4 bytes over. Those 4 must wait inside the filter and join the
    // 5 of the next call, with padding added only once the last call is flagged.
    ASSERT_EQ(pFilter->PutData(Bytes(100, 2).data(), 100, false), PDF_OK);
    Drain(pFilter, &out);
    ASSERT_EQ(pFilter->PutData(Bytes(5, 2).data(), 5, true), PDF_OK);
    Drain(pFilter, &out);
    pFilter->Release();
    // 105 bytes pad to 112, which is 7 blocks, plus the IV.
    EXPECT_EQ(out.size(), 16u + 7 * 16);
    EXPECT_EQ(RunNew(Aes(&resources, key, false), out, 3), Bytes(105, 2));
}

TEST(CryptFilterTest, AesDecryptionFailuresAndEdges)
{
    CTestResourceManager resources;
    const Bytes key(32, 4);
    AesContext ctx;
    ASSERT_EQ(AesSetEncryptKey(key.data(), 32, &ctx), 0);
    // Encrypts whole blocks without adding padding, so each case can choose the final plaintext
    // bytes itself. The 32-byte key is used as it is, which lets this context match the filter's.
    auto seal = [&](const Bytes& plainBlocks) {
        // data takes its copy of the IV before AesCbcEncrypt overwrites iv.
        Bytes iv(16, 0x33), data = iv, out(plainBlocks.size());
        AesCbcEncrypt(plainBlocks.data(), out.data(), plainBlocks.size(), iv.data(), &ctx);
        data.insert(data.end(), out.begin(), out.end());
        return data;
    };
    int status = 0;
    // Only an IV, a short IV, a partial block, bad padding.
    RunNew(Aes(&resources, key, false), Bytes(16, 1), 0, &status);
    EXPECT_EQ(status, PDF_ERR_INVALID);
    RunNew(Aes(&resources, key, false), Bytes(9, 1), 0, &status);
    EXPECT_EQ(status, PDF_ERR_INVALID);
    Bytes bad(32, 3);
    // The last byte announces two bytes of padding, but the byte before it is 3 instead of 2.
    bad[31] = 2;
    RunNew(Aes(&resources, key, false), seal(bad), 0, &status);
    EXPECT_EQ(status, PDF_ERR_INVALID);
    // A final byte of 0 (or above 16) is no padding: the block is handed out whole.
    Bytes zero(32, 5);
    zero[31] = 0;
    EXPECT_EQ(RunNew(Aes(&resources, key, false), seal(zero), 5), zero);
    // An empty encrypted string is stored empty.
    EXPECT_EQ(RunNew(Aes(&resources, key, false), Bytes(), 0), Bytes());
    // The chunk that ends a block does not end the data: the padding comes with the last call.
    Bytes padded(32, 16);
    // One block of sevens and then a full block of padding, sixteen bytes of value 16, so just the
    // first block is left after decryption.
    std::fill(padded.begin(), padded.begin() + 16, 7);
    EXPECT_EQ(RunNew(Aes(&resources, key, false), seal(padded), 16), Bytes(16, 7));
}

TEST(CryptFilterTest, AesKeyLengths)
{
    CTestResourceManager resources;
    CPdfFilter* pFilter = nullptr;
    // Longer than any length tried below, so each call has enough bytes to read.
    const Bytes key(40, 1);
    // An AES-128 filter over a 5-byte file key has a 10-byte object key.
    EXPECT_EQ(CPdfAESFilter::Create(&resources, key.data(), 5, 1, 0, false, &pFilter), PDF_ERR_WRONG_TYPE);
    // 24 bytes would be a valid AES key size, yet the filter does not take it.
    EXPECT_EQ(CPdfAESFilter::Create(&resources, key.data(), 24, 1, 0, false, &pFilter), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(CPdfAESFilter::Create(&resources, key.data(), 33, 1, 0, false, &pFilter), PDF_ERR_INVALID);
    EXPECT_EQ(pFilter, nullptr);
    // 11 is the shortest file key whose object key reaches the 16 bytes that AES-128 needs.
    ASSERT_EQ(CPdfAESFilter::Create(&resources, key.data(), 11, 1, 0, false, &pFilter), PDF_OK);
    pFilter->Release();
}

}  // namespace

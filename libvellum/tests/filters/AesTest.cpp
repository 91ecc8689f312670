/*
 * Checks the engine's AES, single blocks and the ECB, CBC, CFB, OFB and CTR modes, against
 * published vectors, OpenSSL's EVP interface and the openssl command. A bool parameter selects the
 * portable rounds or the CPU's instructions in SetUp, and TearDown resets that choice because it
 * is not tied to any one context. Block tests call the AES functions on contexts of their own; the
 * mode tests, except the one using the command-line tool, go through AesModeStream, which carries
 * context and IV from call to call. Status 0 means done and 1 means refused, and refused calls
 * must leave output and IV as they were.
 */
#include "filters/Aes.h"
#include "filters/PdfWipe.h"

#include "CipherTestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Every case runs on both paths: the portable rounds everywhere, the CPU's AES instructions
// where it has them.
class AesPathTest : public ::testing::TestWithParam<bool> {
protected:
    // A skip or a fatal failure in here keeps the test body from running, but gtest still calls
    // TearDown, so the switch is reset in those cases too.
    void SetUp() override
    {
        const bool bPortable = GetParam();
        AesForcePortable(bPortable);
        if (!bPortable && !AesUsesHardware())
            GTEST_SKIP() << "this CPU has no AES instructions";
        // Confirms that the switch took effect. Without this check both instances could run the
        // same code and one path would go untested unnoticed.
        ASSERT_EQ(AesUsesHardware(), !bPortable);
    }
    // The switch is shared by the whole process, so a portable run must not leave it set for the
    // tests that follow.
    void TearDown() override { AesForcePortable(false); }
};

// Two empty fixtures split the cases into a block suite and a mode suite. Each needs its own
// INSTANTIATE_TEST_SUITE_P at the end, or its cases do not run on either path.
class AesBlockTest : public AesPathTest {};
class AesModeTest : public AesPathTest {};

// Gives each instance a readable suffix, so a failure reads .../Portable or .../Hardware instead
// of /0 or /1. gtest requires these names to be unique and alphanumeric.
std::string PathName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Portable" : "Hardware";
}

// Sets the key by its length in bytes and hands the context back by value. The check is EXPECT
// because gtest's fatal ASSERT macros only work in functions returning void; after a refusal the
// caller still gets the context and its next call shows the failure.
AesContext EncryptContext(const Bytes& key)
{
    AesContext ctx;
    EXPECT_EQ(AesSetEncryptKey(key.data(), (int)key.size(), &ctx), 0);
    return ctx;
}

// The counterpart for the inverse cipher. Only block decryption, ECB decryption and CBC decryption
// take such a context; the other modes run on an encryption key in both directions.
AesContext DecryptContext(const Bytes& key)
{
    AesContext ctx;
    EXPECT_EQ(AesSetDecryptKey(key.data(), (int)key.size(), &ctx), 0);
    return ctx;
}

// ---- the block cipher: FIPS-197 appendix C ----

struct BlockVector {
    const char* key;
    const char* cipher;
};

// One entry per key size in the order 16, 24, 32 bytes, all for the same plaintext block. Other
// tests pick keys from here by index, so the order matters.
const BlockVector kFips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST_P(AesBlockTest, Fips197VectorsEncryptAndDecryptInPlaceToo)
{
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    for (const BlockVector& v : kFips197) {
        SCOPED_TRACE(v.key);
        const Bytes key = Hex(v.key);
        const Bytes cipher = Hex(v.cipher);
        AesContext enc = EncryptContext(key);
        AesContext dec = DecryptContext(key);
        unsigned char out[kAesBlockSize];
        ASSERT_EQ(AesEncryptBlock(plain.data(), out, &enc), 0);
        EXPECT_EQ(Bytes(out, out + kAesBlockSize), cipher);
        ASSERT_EQ(AesDecryptBlock(cipher.data(), out, &dec), 0);
        EXPECT_EQ(Bytes(out, out + kAesBlockSize), plain);

        // The same buffer as input and output: the block must be fully read before the result is
        // stored. The second call decrypts what the first one left there, so the plaintext has to
        // come back.
        Bytes block = plain;
        ASSERT_EQ(AesEncryptBlock(block.data(), block.data(), &enc), 0);
        EXPECT_EQ(block, cipher);
        ASSERT_EQ(AesDecryptBlock(block.data(), block.data(), &dec), 0);
        EXPECT_EQ(block, plain);
    }
}

TEST_P(AesBlockTest, KeyLengthInBytesOrBitsGivesTheSameScheduleAndOthersAreRefused)
{
    // The 32-byte key serves all three sizes; the shorter ones just use its first 16 or 24 bytes.
    const Bytes key = Hex(kFips197[2].key);
    const struct {
        int bytes;
        int bits;
    } sizes[] = {{16, 128}, {24, 192}, {32, 256}};
    // The length argument is accepted in either unit, so 16 and 128 name the same key size.
    // Comparing the whole contexts, not just a ciphertext, shows that nothing in them depends on
    // the unit used.
    for (const auto& size : sizes) {
        AesContext byBytes;
        AesContext byBits;
        ASSERT_EQ(AesSetEncryptKey(key.data(), size.bytes, &byBytes), 0);
        ASSERT_EQ(AesSetEncryptKey(key.data(), size.bits, &byBits), 0);
        EXPECT_EQ(memcmp(&byBytes, &byBits, sizeof byBytes), 0);
        ASSERT_EQ(AesSetDecryptKey(key.data(), size.bytes, &byBytes), 0);
        ASSERT_EQ(AesSetDecryptKey(key.data(), size.bits, &byBits), 0);
        EXPECT_EQ(memcmp(&byBytes, &byBits, sizeof byBytes), 0);
    }
    // None of these is 16, 24, 32, 128, 192 or 256. They sit just beside valid values (15, 33,
    // 127, 129), between them (20, 64), beyond them (512), or are zero or negative.
    for (int bad : {0, 15, 20, 33, 64, 127, 129, 512, -16}) {
        SCOPED_TRACE(bad);
        // The context starts with a valid key, so that the refused call has a usable schedule to
        // invalidate.
        AesContext ctx = EncryptContext(key);
        EXPECT_EQ(AesSetEncryptKey(key.data(), bad, &ctx), 1);
        // A refused key must not leave the previous key usable.
        unsigned char block[kAesBlockSize] = {};
        EXPECT_EQ(AesEncryptBlock(block, block, &ctx), 1);
        EXPECT_EQ(AesSetDecryptKey(key.data(), bad, &ctx), 1);
        EXPECT_EQ(AesDecryptBlock(block, block, &ctx), 1);
    }
}

TEST_P(AesBlockTest, ContextWithoutKeyFailsEveryOperationAndWritesNothing)
{
    AesContext zero;
    memset(&zero, 0, sizeof zero);
    // A context that held a key and was then wiped has to behave like one that never had a key.
    AesContext wiped = EncryptContext(Hex(kFips197[0].key));
    PdfWipe(&wiped, sizeof wiped);
    for (AesContext* ctx : {&zero, &wiped}) {
        // 32 bytes are two whole blocks, so the block modes cannot refuse because of the length;
        // the missing key is the only reason left.
        unsigned char in[32] = {1, 2, 3};
        unsigned char out[32];
        // The fill pattern makes a stray write visible, since the output must still hold 0xa5 in
        // every byte after all ten calls.
        memset(out, 0xa5, sizeof out);
        unsigned char iv[kAesBlockSize] = {9};
        const Bytes ivBefore(iv, iv + kAesBlockSize);
        EXPECT_EQ(AesEncryptBlock(in, out, ctx), 1);
        EXPECT_EQ(AesDecryptBlock(in, out, ctx), 1);
        EXPECT_EQ(AesEcbEncrypt(in, out, 32, ctx), 1);
        EXPECT_EQ(AesEcbDecrypt(in, out, 32, ctx), 1);
        EXPECT_EQ(AesCbcEncrypt(in, out, 32, iv, ctx), 1);
        EXPECT_EQ(AesCbcDecrypt(in, out, 32, iv, ctx), 1);
        EXPECT_EQ(AesCfbEncrypt(in, out, 5, iv, ctx), 1);
        EXPECT_EQ(AesCfbDecrypt(in, out, 5, iv, ctx), 1);
        EXPECT_EQ(AesOfbCrypt(in, out, 5, iv, ctx), 1);
        EXPECT_EQ(AesCtrCrypt(in, out, 5, iv, IncrementBigEndian, ctx), 1);
        for (unsigned char b : out)
            EXPECT_EQ(b, 0xa5);
        EXPECT_EQ(Bytes(iv, iv + kAesBlockSize), ivBefore);
    }
}

TEST_P(AesBlockTest, BlockModesRefuseLengthsThatAreNotWholeBlocksAndWriteNothing)
{
    const Bytes key = Hex(kFips197[0].key);
    AesContext enc = EncryptContext(key);
    AesContext dec = DecryptContext(key);
    unsigned char in[48] = {};
    // 17 and 47 begin with whole blocks. An implementation that processed those first and noticed
    // the remainder afterwards would change the output, so the length has to be checked before any
    // work.
    for (size_t length : {1, 15, 17, 47}) {
        SCOPED_TRACE(length);
        unsigned char out[48];
        memset(out, 0xa5, sizeof out);
        unsigned char iv[kAesBlockSize] = {7};
        EXPECT_EQ(AesEcbEncrypt(in, out, length, &enc), 1);
        EXPECT_EQ(AesEcbDecrypt(in, out, length, &dec), 1);
        EXPECT_EQ(AesCbcEncrypt(in, out, length, iv, &enc), 1);
        EXPECT_EQ(AesCbcDecrypt(in, out, length, iv, &dec), 1);
        for (unsigned char b : out)
            EXPECT_EQ(b, 0xa5);
        EXPECT_EQ(iv[0], 7);
        // The initialiser sets only the first byte and zeroes the others, hence 7 followed by
        // fifteen zeros if the IV was left alone.
        for (int n = 1; n < kAesBlockSize; ++n)
            EXPECT_EQ(iv[n], 0);
    }
}

// ---- the modes: NIST SP 800-38A appendix F, every key size ----

const char* const kSpPlain = "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                             "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
// Keys of 16, 24 and 32 bytes; ModeVector::keyIndex selects one of them.
const char* const kSpKeys[] = {
    "2b7e151628aed2a6abf7158809cf4f3c",
    "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
    "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
};

// The IV of the vectors, or the initial counter block for CTR.
Bytes SpIv(AesMode mode)
{
    // ECB gets the ordinary IV as well, which does no harm because AesModeStream::Run does not
    // pass it on for that mode.
    return Hex(mode == kCtr ? "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff" : "000102030405060708090a0b0c0d0e0f");
}

// One mode with one key size; the ciphertext covers the four blocks of kSpPlain.
struct ModeVector {
    AesMode mode;
    int keyIndex;
    const char* cipher;
};

// Five modes by three keys. For a given key the CFB and OFB entries agree in their first 16 bytes,
// because both begin by XORing the plaintext with the encrypted IV; they part from the second
// block on, where CFB feeds back ciphertext and OFB keystream.
const ModeVector kSp80038a[] = {
    {kEcb, 0, "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
              "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {kEcb, 1, "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef"
              "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e"},
    {kEcb, 2, "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
              "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {kCbc, 0, "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
              "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {kCbc, 1, "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
              "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {kCbc, 2, "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
              "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {kCfb, 0, "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
              "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {kCfb, 1, "cdc80d6fddf18cab34c25909c99a4174 67ce7f7f81173621961a2b70171d3d7a"
              "2e1e8a1dd59b88b1c8e60fed1efac4c9 c05f9f9ca9834fa042ae8fba584b09ff"},
    {kCfb, 2, "dc7e84bfda79164b7ecd8486985d3860 39ffed143b28b1c832113c6331e5407b"
              "df10132415e54b92a13ed0a8267ae2f9 75a385741ab9cef82031623d55b1e471"},
    {kOfb, 0, "3b3fd92eb72dad20333449f8e83cfb4a 7789508d16918f03f53c52dac54ed825"
              "9740051e9c5fecf64344f7a82260edcc 304c6528f659c77866a510d9c1d6ae5e"},
    {kOfb, 1, "cdc80d6fddf18cab34c25909c99a4174 fcc28b8d4c63837c09e81700c1100401"
              "8d9a9aeac0f6596f559c6d4daf59a5f2 6d9f200857ca6c3e9cac524bd9acc92a"},
    {kOfb, 2, "dc7e84bfda79164b7ecd8486985d3860 4febdc6740d20b3ac88f6ad82a4fb08d"
              "71ab47a086e86eedf39d1c5bba97c408 0126141d67f37be8538f5a8be740e484"},
    {kCtr, 0, "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
              "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"},
    {kCtr, 1, "1abc932417521ca24f2b0459fe7e6e0b 090339ec0aa6faefd5ccc2c6f4ce8e94"
              "1e36b26bd1ebc670d1bd1d665620abf7 4f78a7f6d29809585a97daec58c6b050"},
    {kCtr, 2, "601ec313775789a5b7a7f504bbf3d228 f443e3ca4d62b59aca84e990cacaf5c5"
              "2b0930daa23de94ce87017ba2d84988d dfc9c58db67aada613c2dd08457941a6"},
};

TEST_P(AesModeTest, Sp80038aVectorsInOneCallAndInPlace)
{
    const Bytes plain = Hex(kSpPlain);
    for (const ModeVector& v : kSp80038a) {
        SCOPED_TRACE(std::string(ModeName(v.mode)) + " key " + kSpKeys[v.keyIndex]);
        const Bytes key = Hex(kSpKeys[v.keyIndex]);
        const Bytes cipher = Hex(v.cipher);
        Bytes out(plain.size());
        // Each run builds a new stream, since Run moves the stream's IV forward and a reused one
        // would not start at the vector's IV.
        ASSERT_EQ(AesModeStream(v.mode, key, true, SpIv(v.mode)).Run(plain.data(), out.data(), out.size()), 0);
        EXPECT_EQ(out, cipher);
        ASSERT_EQ(AesModeStream(v.mode, key, false, SpIv(v.mode)).Run(cipher.data(), out.data(), out.size()), 0);
        EXPECT_EQ(out, plain);

        // In place is the harder case for CBC and CFB decryption: each ciphertext block is still
        // needed for the next block after its own place has been overwritten with plaintext.
        Bytes buffer = plain;
        ASSERT_EQ(AesModeStream(v.mode, key, true, SpIv(v.mode)).Run(buffer.data(), buffer.data(), buffer.size()), 0);
        EXPECT_EQ(buffer, cipher);
        ASSERT_EQ(AesModeStream(v.mode, key, false, SpIv(v.mode)).Run(buffer.data(), buffer.data(), buffer.size()), 0);
        EXPECT_EQ(buffer, plain);
    }
}

TEST_P(AesModeTest, Sp80038aVectorsSplitIntoCallsCarryIvAndPosition)
{
    const Bytes plain = Hex(kSpPlain);
    // Block modes take whole blocks; the byte-stream modes also stop inside blocks.
    const std::vector<std::vector<size_t>> blockSplits = {{16}, {32, 16}, {16, 48}};
    // The last size repeats until the 64 bytes are used up. {1} makes 64 calls, {15, 1, 16} stops
    // one byte short of a block and then completes it, and {31} runs as 31, 31 and 2.
    const std::vector<std::vector<size_t>> streamSplits = {{1}, {15, 1, 16}, {17, 3, 29}, {5, 11, 16, 40}, {31}};
    for (const ModeVector& v : kSp80038a) {
        SCOPED_TRACE(std::string(ModeName(v.mode)) + " key " + kSpKeys[v.keyIndex]);
        const Bytes key = Hex(kSpKeys[v.keyIndex]);
        const Bytes cipher = Hex(v.cipher);
        // Block modes refuse partial blocks, so the stream splits must not reach them.
        for (const std::vector<size_t>& sizes : IsBlockMode(v.mode) ? blockSplits : streamSplits) {
            SCOPED_TRACE("first piece " + std::to_string(sizes[0]));
            EXPECT_EQ(AesModeStream(v.mode, key, true, SpIv(v.mode)).RunInPieces(plain, sizes), cipher);
            EXPECT_EQ(AesModeStream(v.mode, key, false, SpIv(v.mode)).RunInPieces(cipher, sizes), plain);
        }
    }
}

TEST_P(AesModeTest, IvEndsAsLastCipherBlockForCbcAndCfbAndAsKeystreamForOfb)
{
    const Bytes plain = Hex(kSpPlain);
    for (const ModeVector& v : kSp80038a) {
        // ECB has no IV and the CTR counter has a test of its own. One key size is enough here, as
        // the chaining does not depend on it.
        if (v.mode == kEcb || v.mode == kCtr || v.keyIndex != 0)
            continue;
        SCOPED_TRACE(ModeName(v.mode));
        const Bytes cipher = Hex(v.cipher);
        AesModeStream stream(v.mode, Hex(kSpKeys[0]), true, SpIv(v.mode));
        Bytes out(plain.size());
        ASSERT_EQ(stream.Run(plain.data(), out.data(), out.size()), 0);
        Bytes expected(cipher.end() - kAesBlockSize, cipher.end());
        if (v.mode == kOfb) {  // the last output block is plaintext ^ feedback
            // Ciphertext is plaintext ^ keystream, so XORing the last plaintext block back in
            // leaves the keystream block that OFB feeds into its next step.
            for (int n = 0; n < kAesBlockSize; ++n)
                expected[n] ^= plain[plain.size() - kAesBlockSize + n];
        }
        EXPECT_EQ(stream.Iv(), expected);
    }
}

TEST_P(AesModeTest, CtrCounterAdvancesOncePerUsedBlock)
{
    const Bytes plain = Hex(kSpPlain);
    AesModeStream stream(kCtr, Hex(kSpKeys[0]), true, SpIv(kCtr));
    Bytes out(plain.size());
    // 20 bytes take all 16 of the first block and 4 of the second. The counter must have moved by
    // one, not two: it advances when a block is used up, not when one is begun.
    ASSERT_EQ(stream.Run(plain.data(), out.data(), 20), 0);  // one block used up, one started
    Bytes expected = SpIv(kCtr);
    // The initial counter ends in fe ff, so this first step already carries and gives ff 00.
    IncrementBigEndian(expected.data());
    EXPECT_EQ(stream.Iv(), expected);
    // The remaining 12 bytes of the second block plus 32 more finish blocks two to four, which
    // accounts for the three further increments below.
    ASSERT_EQ(stream.Run(plain.data() + 20, out.data() + 20, 44), 0);
    IncrementBigEndian(expected.data());
    IncrementBigEndian(expected.data());
    IncrementBigEndian(expected.data());
    EXPECT_EQ(stream.Iv(), expected);
}

TEST_P(AesModeTest, AlignedAndUnalignedBuffersAgree)
{
    std::mt19937 rng(42);
    // 160 bytes are ten whole blocks, a length that all five modes accept.
    const Bytes plain = RandomBytes(rng, 160);
    for (AesMode mode : {kEcb, kCbc, kCfb, kOfb, kCtr}) {
        SCOPED_TRACE(ModeName(mode));
        const Bytes key = Hex(kSpKeys[2]);
        Bytes reference(plain.size());
        ASSERT_EQ(AesModeStream(mode, key, true, SpIv(mode)).Run(plain.data(), reference.data(), plain.size()), 0);
        for (size_t inOffset : {1, 2, 3}) {
            for (size_t outOffset : {0, 1, 3}) {
                // The 8 spare bytes leave room for the largest offset, 3. Input and output are
                // shifted independently, so the two can be misaligned by different amounts.
                Bytes in(plain.size() + 8);
                Bytes out(plain.size() + 8);
                memcpy(in.data() + inOffset, plain.data(), plain.size());
                AesModeStream stream(mode, key, true, SpIv(mode));
                ASSERT_EQ(stream.Run(in.data() + inOffset, out.data() + outOffset, plain.size()), 0);
                EXPECT_EQ(Bytes(out.begin() + outOffset, out.begin() + outOffset + plain.size()), reference);
            }
        }
    }
}

// ---- against independent implementations ----

TEST_P(AesModeTest, RandomKeysLengthsAndSplitsAgreeWithOpenSslEvp)
{
    // A fixed seed makes every run draw the same cases, so the round number in a failure message
    // is enough to reproduce it. Adding or removing a draw changes all later rounds.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Relies on the five enumerators being numbered 0 to 4.
        AesMode mode = AesMode(rng() % 5);
        size_t keyLength = 16 + 8 * (rng() % 3);
        Bytes key = RandomBytes(rng, keyLength);
        Bytes iv = RandomBytes(rng, kAesBlockSize);
        // 0 to 299 bytes, with block modes rounded down to whole blocks: 299 becomes 288. Empty
        // input can occur too.
        size_t length = rng() % 300;
        if (IsBlockMode(mode))
            length -= length % kAesBlockSize;
        Bytes plain = RandomBytes(rng, length);
        std::vector<size_t> sizes;
        // Block modes get pieces of 16 to 64 bytes, stream modes pieces of 1 to 40 bytes.
        for (int n = 0; n < 4; ++n)
            sizes.push_back(IsBlockMode(mode) ? kAesBlockSize * (1 + rng() % 4) : 1 + rng() % 40);
        SCOPED_TRACE("round " + std::to_string(round));

        const Bytes expected = EvpCrypt(EvpAesCipher(mode, keyLength), key, mode == kEcb ? Bytes() : iv, plain, true);
        // EvpCrypt reports failure as an empty result, so a wrong size stops the test before the
        // reference is used.
        ASSERT_EQ(expected.size(), plain.size());
        for (bool encrypt : {true, false}) {
            AesModeStream stream(mode, key, encrypt, iv);
            EXPECT_EQ(stream.RunInPieces(encrypt ? plain : expected, sizes), encrypt ? expected : plain);
            // RunInPieces does not return the status of its calls; a refusal of the key or of any
            // piece shows up here.
            EXPECT_FALSE(stream.Failed());
        }
    }
}

// The command-line tool as a black box: AES-CBC files without padding at every key size.
TEST_P(AesModeTest, CbcAgreesWithOpensslEncCommand)
{
    if (system("openssl version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command";
    std::mt19937 rng(11);
    // mkdtemp writes the final name over the Xs, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/aes_cbc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string plainPath = std::string(dir) + "/plain";
    const std::string cipherPath = std::string(dir) + "/cipher";
    for (size_t keyLength : {16, 24, 32}) {
        SCOPED_TRACE(keyLength);
        const Bytes key = RandomBytes(rng, keyLength);
        const Bytes iv = RandomBytes(rng, kAesBlockSize);
        // Whole blocks, as -nopad demands: 4352, 4480 and 4608 bytes for the three key sizes.
        const Bytes plain = RandomBytes(rng, 4096 + kAesBlockSize * keyLength);
        FILE* f = fopen(plainPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(plain.data(), 1, plain.size(), f), plain.size());
        // Closing flushes the data to disk before the command opens the file.
        fclose(f);
        const std::string command = "openssl enc -aes-" + std::to_string(keyLength * 8) + "-cbc -nopad -K " +
                                    ToHex(key) + " -iv " + ToHex(iv) + " -in " + plainPath + " -out " + cipherPath;
        ASSERT_EQ(system(command.c_str()), 0) << command;
        // One byte more than expected, so that output that is too long shows up as a size
        // difference instead of being cut off unnoticed.
        Bytes fromTool(plain.size() + 1);
        f = fopen(cipherPath.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        fromTool.resize(fread(fromTool.data(), 1, fromTool.size(), f));
        fclose(f);

        AesContext enc = EncryptContext(key);
        // AesCbcEncrypt advances the IV it is given, so it works on a copy, which is reset from iv
        // before decrypting.
        Bytes ivVar = iv;
        Bytes ours(plain.size());
        ASSERT_EQ(AesCbcEncrypt(plain.data(), ours.data(), plain.size(), ivVar.data(), &enc), 0);
        EXPECT_EQ(ours, fromTool);
        AesContext dec = DecryptContext(key);
        ivVar = iv;
        ASSERT_EQ(AesCbcDecrypt(fromTool.data(), fromTool.data(), fromTool.size(), ivVar.data(), &dec), 0);
        EXPECT_EQ(fromTool, plain);
    }
    // rmdir removes only an empty directory, so both files go first.
    unlink(plainPath.c_str());
    unlink(cipherPath.c_str());
    rmdir(dir);
}

}  // namespace

// Long runs, as stream data is decrypted: whole groups of blocks and the rest, in place and
// not, in one call and split, against OpenSSL's EVP at every key size.
TEST_P(AesModeTest, LongCbcAndEcbRunsAgreeWithOpenSslEvp)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        // Mode and key size cycle with periods 2 and 3, so six rounds cover every pairing and 24
        // rounds cover each one four times.
        AesMode mode = round % 2 ? kCbc : kEcb;
        size_t keyLength = 16 + 8 * (round % 3);
        Bytes key = RandomBytes(rng, keyLength);
        Bytes iv = RandomBytes(rng, kAesBlockSize);
        // 1 to 300 blocks, that is 16 to 4800 bytes.
        Bytes plain = RandomBytes(rng, kAesBlockSize * (1 + rng() % 300));
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(plain.size()) + " bytes");
        const Bytes expected = EvpCrypt(EvpAesCipher(mode, keyLength), key, mode == kEcb ? Bytes() : iv, plain, true);
        ASSERT_EQ(expected.size(), plain.size());
        for (bool encrypt : {true, false}) {
            const Bytes& in = encrypt ? plain : expected;
            const Bytes& want = encrypt ? expected : plain;
            Bytes out(in.size());
            ASSERT_EQ(AesModeStream(mode, key, encrypt, iv).Run(in.data(), out.data(), out.size()), 0);
            EXPECT_EQ(out, want);
            Bytes buffer = in;
            ASSERT_EQ(AesModeStream(mode, key, encrypt, iv).Run(buffer.data(), buffer.data(), buffer.size()), 0);
            EXPECT_EQ(buffer, want);
            // Pieces of 1 to 20, 8 to 47 and then repeated runs of 1 to 3 blocks, so long and
            // short calls follow each other on one IV. The braces fix the order of the draws from
            // left to right, which keeps the sequence reproducible.
            std::vector<size_t> sizes = {kAesBlockSize * (1 + rng() % 20), kAesBlockSize * (8 + rng() % 40),
                                         kAesBlockSize * (1 + rng() % 3)};
            EXPECT_EQ(AesModeStream(mode, key, encrypt, iv).RunInPieces(in, sizes), want);
        }
    }
}

// true selects the portable path and false the CPU's instructions, matching GetParam in SetUp and
// the names from PathName.
INSTANTIATE_TEST_SUITE_P(Paths, AesBlockTest, ::testing::Values(true, false), PathName);
INSTANTIATE_TEST_SUITE_P(Paths, AesModeTest, ::testing::Values(true, false), PathName);

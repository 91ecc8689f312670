// Built with the CPU's AES instructions enabled (see CMakeLists.txt); nothing here runs unless
// AesHardwareSupported() said the CPU has them. Compilers emit those instructions only for the
// intrinsics below, so the rest of the file stays baseline code.

#include "filters/AesHardware.h"

#if defined(__x86_64__) && defined(__AES__)
#include <cpuid.h>
#include <immintrin.h>
#define VELLUM_AES_HARDWARE 1
#elif defined(__aarch64__) && defined(__ARM_FEATURE_CRYPTO)
#include <arm_neon.h>
#include <sys/auxv.h>
#define VELLUM_AES_HARDWARE 1
#endif

#ifdef VELLUM_AES_HARDWARE

namespace {

// One instruction family behind the same steps: the first step of a block, the middle rounds
// 1 .. rounds - 1 and the last. The round keys are loaded once per call.
#if defined(__x86_64__)

typedef __m128i Block;

inline Block Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(unsigned char* p, Block b) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b); }
inline Block Xor(Block a, Block b) { return _mm_xor_si128(a, b); }

// AES-NI adds the round key last: the first step is the whitening key.
inline Block EncryptFirst(Block b, const Block* k) { return _mm_xor_si128(b, k[0]); }
inline Block EncryptRound(Block b, const Block* k, int r) { return _mm_aesenc_si128(b, k[r]); }
inline Block EncryptLast(Block b, const Block* k, int rounds) { return _mm_aesenclast_si128(b, k[rounds]); }
inline Block DecryptFirst(Block b, const Block* k) { return _mm_xor_si128(b, k[0]); }
inline Block DecryptRound(Block b, const Block* k, int r) { return _mm_aesdec_si128(b, k[r]); }
inline Block DecryptLast(Block b, const Block* k, int rounds) { return _mm_aesdeclast_si128(b, k[rounds]); }

bool Supported()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES);
}

#else

typedef uint8x16_t Block;

inline Block Load(const unsigned char* p) { return vld1q_u8(p); }
inline void Store(unsigned char* p, Block b) { vst1q_u8(p, b); }
inline Block Xor(Block a, Block b) { return veorq_u8(a, b); }

// The arm64 instructions add the round key first: each step uses the key before it.
inline Block EncryptFirst(Block b, const Block*) { return b; }
inline Block EncryptRound(Block b, const Block* k, int r) { return vaesmcq_u8(vaeseq_u8(b, k[r - 1])); }
inline Block EncryptLast(Block b, const Block* k, int rounds) { return veorq_u8(vaeseq_u8(b, k[rounds - 1]), k[rounds]); }
inline Block DecryptFirst(Block b, const Block*) { return b; }
inline Block DecryptRound(Block b, const Block* k, int r) { return vaesimcq_u8(vaesdq_u8(b, k[r - 1])); }
inline Block DecryptLast(Block b, const Block* k, int rounds) { return veorq_u8(vaesdq_u8(b, k[rounds - 1]), k[rounds]); }

bool Supported()
{
    return (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
}

#endif

// The schedule's words hold the key bytes in order on these little-endian hosts.
struct SKeys {
    SKeys(const uint32_t* roundKeys, int nRounds) : rounds(nRounds)
    {
        for (int r = 0; r <= rounds; ++r)
            k[r] = Load(reinterpret_cast<const unsigned char*>(roundKeys + 4 * r));
    }
    Block k[15];
    int rounds;
};

inline Block Encrypt(Block b, const SKeys& keys)
{
    b = EncryptFirst(b, keys.k);
    for (int r = 1; r < keys.rounds; ++r)
        b = EncryptRound(b, keys.k, r);
    return EncryptLast(b, keys.k, keys.rounds);
}

inline Block Decrypt(Block b, const SKeys& keys)
{
    b = DecryptFirst(b, keys.k);
    for (int r = 1; r < keys.rounds; ++r)
        b = DecryptRound(b, keys.k, r);
    return DecryptLast(b, keys.k, keys.rounds);
}

// Independent blocks go through the rounds side by side, so that each instruction's latency is
// hidden behind the others'.
const size_t kLanes = 8;

inline void DecryptLanes(Block* b, const SKeys& keys)
{
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; ++i)
        b[i] = DecryptFirst(b[i], keys.k);
    for (int r = 1; r < keys.rounds; ++r) {
#pragma GCC unroll 8
        for (size_t i = 0; i < kLanes; ++i)
            b[i] = DecryptRound(b[i], keys.k, r);
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; ++i)
        b[i] = DecryptLast(b[i], keys.k, keys.rounds);
}

}  // namespace

bool AesHardwareSupported()
{
    static const bool s_bSupported = Supported();
    return s_bSupported;
}

void AesHardwareEncryptBlocks(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                              size_t nBlocks)
{
    const SKeys keys(roundKeys, rounds);
    for (size_t n = 0; n < nBlocks; ++n)
        Store(out + 16 * n, Encrypt(Load(in + 16 * n), keys));
}

void AesHardwareDecryptBlocks(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                              size_t nBlocks)
{
    const SKeys keys(roundKeys, rounds);
    for (size_t n = 0; n < nBlocks; ++n)
        Store(out + 16 * n, Decrypt(Load(in + 16 * n), keys));
}

void AesHardwareCbcEncrypt(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                           size_t nBlocks, unsigned char iv[16])
{
    const SKeys keys(roundKeys, rounds);
    Block chain = Load(iv);
    for (size_t n = 0; n < nBlocks; ++n) {
        chain = Encrypt(Xor(chain, Load(in + 16 * n)), keys);
        Store(out + 16 * n, chain);
    }
    Store(iv, chain);
}

void AesHardwareCbcDecrypt(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                           size_t nBlocks, unsigned char iv[16])
{
    const SKeys keys(roundKeys, rounds);
    Block previous = Load(iv);
    size_t n = 0;
    // Every ciphertext block of a group is loaded before any output is stored: in place is safe.
    for (; n + kLanes <= nBlocks; n += kLanes) {
        Block cipher[kLanes];
        Block plain[kLanes];
#pragma GCC unroll 8
        for (size_t i = 0; i < kLanes; ++i)
            plain[i] = cipher[i] = Load(in + 16 * (n + i));
        DecryptLanes(plain, keys);
        Store(out + 16 * n, Xor(plain[0], previous));
#pragma GCC unroll 8
        for (size_t i = 1; i < kLanes; ++i)
            Store(out + 16 * (n + i), Xor(plain[i], cipher[i - 1]));
        previous = cipher[kLanes - 1];
    }
    for (; n < nBlocks; ++n) {
        Block cipher = Load(in + 16 * n);
        Store(out + 16 * n, Xor(Decrypt(cipher, keys), previous));
        previous = cipher;
    }
    Store(iv, previous);
}

#else

// No AES instructions on this target: the portable rounds do everything.
bool AesHardwareSupported()
{
    return false;
}

void AesHardwareEncryptBlocks(const uint32_t*, int, const unsigned char*, unsigned char*, size_t) {}
void AesHardwareDecryptBlocks(const uint32_t*, int, const unsigned char*, unsigned char*, size_t) {}
void AesHardwareCbcEncrypt(const uint32_t*, int, const unsigned char*, unsigned char*, size_t, unsigned char*) {}
void AesHardwareCbcDecrypt(const uint32_t*, int, const unsigned char*, unsigned char*, size_t, unsigned char*) {}

#endif

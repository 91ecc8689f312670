#include "filters/Aes.h"

#include "filters/AesHardware.h"
#include "filters/PdfWipe.h"

#include <atomic>
#include <string.h>

namespace {

std::atomic<bool> g_bPortableForced{false};

// The round tables are computed by the compiler from the field arithmetic, so they are constant
// data and no transcription error can hide in sixteen kilobytes of hex.

constexpr uint8_t XTime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

constexpr uint8_t Multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    for (; b; b >>= 1, a = XTime(a)) {
        if (b & 1)
            product ^= a;
    }
    return product;
}

constexpr uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

constexpr uint32_t RotateLeft8(uint32_t w)
{
    return w << 8 | w >> 24;
}

// State columns are words with the first byte lowest; table r serves the byte of row r.
struct AesTables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    uint32_t forward[4][256];      // SubBytes then MixColumns
    uint32_t inverse[4][256];      // InvSubBytes then InvMixColumns
    uint32_t forwardLast[4][256];  // SubBytes only
    uint32_t inverseLast[4][256];  // InvSubBytes only
};

constexpr AesTables MakeTables()
{
    AesTables t{};
    uint8_t power[256] = {};
    uint8_t logarithm[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {  // 3 generates the multiplicative group
        power[i] = x;
        logarithm[x] = uint8_t(i);
        x = uint8_t(x ^ XTime(x));
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t inv = i ? power[(255 - logarithm[i]) % 255] : 0;
        uint8_t s = inv ^ 0x63;
        for (int k = 1; k < 5; ++k)
            s ^= uint8_t(inv << k | inv >> (8 - k));
        t.sbox[i] = s;
        t.inverseSbox[s] = uint8_t(i);
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t s = t.sbox[i];
        uint8_t v = t.inverseSbox[i];
        uint32_t f = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
        uint32_t d = Pack(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
        uint32_t fl = s;
        uint32_t dl = v;
        for (int r = 0; r < 4; ++r) {
            t.forward[r][i] = f;
            t.inverse[r][i] = d;
            t.forwardLast[r][i] = fl;
            t.inverseLast[r][i] = dl;
            f = RotateLeft8(f);
            d = RotateLeft8(d);
            fl <<= 8;
            dl <<= 8;
        }
    }
    return t;
}

constexpr AesTables kTables = MakeTables();

typedef uint32_t RoundTable[4][256];

uint32_t LoadWord(const unsigned char* p)
{
    return Pack(p[0], p[1], p[2], p[3]);
}

void StoreWord(unsigned char* p, uint32_t w)
{
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// Two blocks XORed word-wise; memcpy keeps it free of alignment and aliasing assumptions, and
// any of the three may be the same buffer.
void XorBlock(unsigned char* out, const unsigned char* a, const unsigned char* b)
{
    uint64_t x[2];
    uint64_t y[2];
    memcpy(x, a, sizeof x);
    memcpy(y, b, sizeof y);
    x[0] ^= y[0];
    x[1] ^= y[1];
    memcpy(out, x, sizeof x);
}

int RoundsForKeyLength(int keyLength)
{
    switch (keyLength) {
    case 16:
    case 128:
        return 10;
    case 24:
    case 192:
        return 12;
    case 32:
    case 256:
        return 14;
    default:
        return 0;
    }
}

// The round count of a context, 0 when no key was set.
int Rounds(const AesContext* ctx)
{
    unsigned info = ctx->info[0];
    return (info == 160 || info == 192 || info == 224) ? int(info / 16) : 0;
}

uint32_t SubWord(uint32_t w)
{
    const uint8_t* s = kTables.sbox;
    return Pack(s[w & 0xff], s[(w >> 8) & 0xff], s[(w >> 16) & 0xff], s[w >> 24]);
}

// The cipher's key expansion; a refused length leaves the context without a key.
int ExpandKey(const unsigned char* key, int keyLength, AesContext* ctx)
{
    PdfWipe(ctx, sizeof *ctx);
    int rounds = RoundsForKeyLength(keyLength);
    if (!rounds || !key)
        return 0;
    int nk = rounds - 6;
    uint32_t* w = ctx->roundKeys;
    for (int i = 0; i < nk; ++i)
        w[i] = LoadWord(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < 4 * (rounds + 1); ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = SubWord(t >> 8 | t << 24) ^ rcon;
            rcon = XTime(rcon);
        } else if (nk == 8 && i % nk == 4) {
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    ctx->info[0] = uint8_t(16 * rounds);
    return rounds;
}

// One round on the state s0..s3; the inverse cipher takes rows from the other side.
template <bool Inverse>
inline void Round(const RoundTable& T, const uint32_t* rk, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                  uint32_t& s3)
{
    auto column = [&T](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return T[0][a & 0xff] ^ T[1][(b >> 8) & 0xff] ^ T[2][(c >> 16) & 0xff] ^ T[3][d >> 24];
    };
    uint32_t t0, t1, t2, t3;
    if (Inverse) {
        t0 = column(s0, s3, s2, s1);
        t1 = column(s1, s0, s3, s2);
        t2 = column(s2, s1, s0, s3);
        t3 = column(s3, s2, s1, s0);
    } else {
        t0 = column(s0, s1, s2, s3);
        t1 = column(s1, s2, s3, s0);
        t2 = column(s2, s3, s0, s1);
        t3 = column(s3, s0, s1, s2);
    }
    s0 = t0 ^ rk[0];
    s1 = t1 ^ rk[1];
    s2 = t2 ^ rk[2];
    s3 = t3 ^ rk[3];
}

// in and out may be the same block.
template <bool Inverse>
void CipherBlock(const unsigned char* in, unsigned char* out, const AesContext* ctx, int rounds)
{
    if (AesUsesHardware()) {
        (Inverse ? AesHardwareDecryptBlocks : AesHardwareEncryptBlocks)(ctx->roundKeys, rounds, in, out, 1);
        return;
    }
    const RoundTable& T = Inverse ? kTables.inverse : kTables.forward;
    const RoundTable& L = Inverse ? kTables.inverseLast : kTables.forwardLast;
    const uint32_t* rk = ctx->roundKeys;
    uint32_t s0 = LoadWord(in) ^ rk[0];
    uint32_t s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2];
    uint32_t s3 = LoadWord(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        Round<Inverse>(T, rk, s0, s1, s2, s3);
    }
    Round<Inverse>(L, rk + 4, s0, s1, s2, s3);
    StoreWord(out, s0);
    StoreWord(out + 4, s1);
    StoreWord(out + 8, s2);
    StoreWord(out + 12, s3);
}

template <bool Inverse>
int EcbCrypt(const unsigned char* in, unsigned char* out, size_t length, const AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds || length % kAesBlockSize)
        return 1;
    if (AesUsesHardware()) {
        (Inverse ? AesHardwareDecryptBlocks : AesHardwareEncryptBlocks)(ctx->roundKeys, rounds, in, out,
                                                                        length / kAesBlockSize);
        return 0;
    }
    for (; length; length -= kAesBlockSize, in += kAesBlockSize, out += kAesBlockSize)
        CipherBlock<Inverse>(in, out, ctx, rounds);
    return 0;
}

// The byte-stream modes share one walk over the data: at each block start `refill` makes the
// keystream block; whole blocks then go through `block`, the rest byte by byte through `byte`;
// `finish` runs whenever a block is used up. The position carries over in the context.
template <class Refill, class Block, class Byte, class Finish>
void StreamCrypt(const unsigned char* in, unsigned char* out, size_t length, AesContext* ctx,
                 Refill refill, Block block, Byte byte, Finish finish)
{
    unsigned pos = ctx->info[1] & 15u;
    while (length) {
        if (pos == 0) {
            refill();
            if (length >= kAesBlockSize) {
                block(in, out);
                finish();
                in += kAesBlockSize;
                out += kAesBlockSize;
                length -= kAesBlockSize;
                continue;
            }
        }
        byte(*in++, out++, pos);
        --length;
        pos = (pos + 1) & 15u;
        if (pos == 0)
            finish();
    }
    ctx->info[1] = uint8_t(pos);
}

// CFB: the keystream block lives in the IV, and each ciphertext byte replaces the keystream byte
// it was made with, so the IV ends as the next feedback block.
template <bool Decrypt>
int CfbCrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char* iv, AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds)
        return 1;
    StreamCrypt(
        in, out, length, ctx, [&] { CipherBlock<false>(iv, iv, ctx, rounds); },
        [&](const unsigned char* src, unsigned char* dst) {
            unsigned char cipher[kAesBlockSize];
            if (Decrypt)
                memcpy(cipher, src, kAesBlockSize);
            else
                XorBlock(cipher, src, iv);
            XorBlock(dst, src, iv);
            memcpy(iv, cipher, kAesBlockSize);
        },
        [&](unsigned char src, unsigned char* dst, unsigned pos) {
            unsigned char result = src ^ iv[pos];
            *dst = result;
            iv[pos] = Decrypt ? src : result;
        },
        [] {});
    return 0;
}

}  // namespace

bool AesUsesHardware()
{
    return AesHardwareSupported() && !g_bPortableForced.load(std::memory_order_relaxed);
}

void AesForcePortable(bool bForce)
{
    g_bPortableForced.store(bForce, std::memory_order_relaxed);
}

int AesSetEncryptKey(const unsigned char* key, int keyLength, AesContext* ctx)
{
    return ExpandKey(key, keyLength, ctx) ? 0 : 1;
}

// The decryption schedule of the equivalent inverse cipher: round keys in reverse order, the
// inner ones passed through InvMixColumns.
int AesSetDecryptKey(const unsigned char* key, int keyLength, AesContext* ctx)
{
    int rounds = ExpandKey(key, keyLength, ctx);
    if (!rounds)
        return 1;
    uint32_t* w = ctx->roundKeys;
    for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
        for (int k = 0; k < 4; ++k) {
            uint32_t t = w[i + k];
            w[i + k] = w[j + k];
            w[j + k] = t;
        }
    }
    const uint8_t* s = kTables.sbox;
    const RoundTable& T = kTables.inverse;
    for (int i = 4; i < 4 * rounds; ++i) {
        uint32_t k = w[i];
        w[i] = T[0][s[k & 0xff]] ^ T[1][s[(k >> 8) & 0xff]] ^ T[2][s[(k >> 16) & 0xff]] ^ T[3][s[k >> 24]];
    }
    return 0;
}

int AesEncryptBlock(const unsigned char in[kAesBlockSize], unsigned char out[kAesBlockSize], const AesContext* ctx)
{
    return EcbCrypt<false>(in, out, kAesBlockSize, ctx);
}

int AesDecryptBlock(const unsigned char in[kAesBlockSize], unsigned char out[kAesBlockSize], const AesContext* ctx)
{
    return EcbCrypt<true>(in, out, kAesBlockSize, ctx);
}

int AesEcbEncrypt(const unsigned char* in, unsigned char* out, size_t length, const AesContext* ctx)
{
    return EcbCrypt<false>(in, out, length, ctx);
}

int AesEcbDecrypt(const unsigned char* in, unsigned char* out, size_t length, const AesContext* ctx)
{
    return EcbCrypt<true>(in, out, length, ctx);
}

int AesCbcEncrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char iv[kAesBlockSize],
                  const AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds || length % kAesBlockSize)
        return 1;
    if (AesUsesHardware()) {
        AesHardwareCbcEncrypt(ctx->roundKeys, rounds, in, out, length / kAesBlockSize, iv);
        return 0;
    }
    for (; length; length -= kAesBlockSize, in += kAesBlockSize, out += kAesBlockSize) {
        XorBlock(iv, iv, in);
        CipherBlock<false>(iv, iv, ctx, rounds);
        memcpy(out, iv, kAesBlockSize);
    }
    return 0;
}

int AesCbcDecrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char iv[kAesBlockSize],
                  const AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds || length % kAesBlockSize)
        return 1;
    if (AesUsesHardware()) {
        AesHardwareCbcDecrypt(ctx->roundKeys, rounds, in, out, length / kAesBlockSize, iv);
        return 0;
    }
    unsigned char cipher[kAesBlockSize];  // kept before an in-place output overwrites it
    for (; length; length -= kAesBlockSize, in += kAesBlockSize, out += kAesBlockSize) {
        memcpy(cipher, in, kAesBlockSize);
        CipherBlock<true>(cipher, out, ctx, rounds);
        XorBlock(out, out, iv);
        memcpy(iv, cipher, kAesBlockSize);
    }
    return 0;
}

int AesCfbEncrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char iv[kAesBlockSize],
                  AesContext* ctx)
{
    return CfbCrypt<false>(in, out, length, iv, ctx);
}

int AesCfbDecrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char iv[kAesBlockSize],
                  AesContext* ctx)
{
    return CfbCrypt<true>(in, out, length, iv, ctx);
}

int AesOfbCrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char iv[kAesBlockSize],
                AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds)
        return 1;
    StreamCrypt(
        in, out, length, ctx, [&] { CipherBlock<false>(iv, iv, ctx, rounds); },
        [&](const unsigned char* src, unsigned char* dst) { XorBlock(dst, src, iv); },
        [&](unsigned char src, unsigned char* dst, unsigned pos) { *dst = src ^ iv[pos]; }, [] {});
    return 0;
}

// The counter advances only once its keystream block is used up, so a call that stops inside a
// block leaves the counter on it and the next call makes the same keystream block again.
int AesCtrCrypt(const unsigned char* in, unsigned char* out, size_t length, unsigned char counter[kAesBlockSize],
                AesCounterIncrement increment, AesContext* ctx)
{
    int rounds = Rounds(ctx);
    if (!rounds || !increment)
        return 1;
    unsigned char keystream[kAesBlockSize];
    if (ctx->info[1] & 15u)
        CipherBlock<false>(counter, keystream, ctx, rounds);
    StreamCrypt(
        in, out, length, ctx, [&] { CipherBlock<false>(counter, keystream, ctx, rounds); },
        [&](const unsigned char* src, unsigned char* dst) { XorBlock(dst, src, keystream); },
        [&](unsigned char src, unsigned char* dst, unsigned pos) { *dst = src ^ keystream[pos]; },
        [&] { increment(counter); });
    PdfWipe(keystream, sizeof keystream);
    return 0;
}

/*
 * Computes MD5 digests over data that arrives in pieces of any length. Init sets the starting
 * state, Update hashes whole 64-byte blocks and keeps the remainder in the context, and Final
 * pads, writes the digest and wipes the context. The bit count in the context also tells how full
 * the buffer is, so the two must change together. A context needs a new Init after Final.
 */
#include "filters/PdfMD5.h"

#include "filters/PdfWipe.h"

#include <string.h>

namespace {

// floor(|sin(n + 1)| * 2^32) for step n.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations, four per round.
const unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Needs n from 1 to 31, as a shift by 32 is undefined; kShift stays within 4 to 23.
uint32_t RotateLeft(uint32_t x, unsigned n)
{
    return x << n | x >> (32 - n);
}

// Shifts instead of a memory copy keep the result independent of the machine's byte order:
// 0x67452301 is stored as 01 23 45 67.
void StoreLittleEndian(unsigned char* out, const uint32_t* words, size_t count)
{
    for (size_t n = 0; n < count; ++n) {
        for (unsigned k = 0; k < 4; ++k)
            out[4 * n + k] = (unsigned char)(words[n] >> (8 * k));
    }
}

}  // namespace

void PdfMD5Init(PdfMD5Context* ctx)
{
    memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void PdfMD5Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (unsigned n = 0; n < 16; ++n) {
        const unsigned char* p = block + 4 * n;
        x[n] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned n = 0; n < 64; ++n) {
        uint32_t f;
        unsigned g;
        // Each round reads all 16 words in its own order; g is reduced modulo 16 below. Step 16
        // gives 5 * 16 + 1 = 81, so word 1.
        switch (n / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = n;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = 5 * n + 1;
            break;
        case 2:
            f = b ^ c ^ d;
            g = 3 * n + 5;
            break;
        default:
            f = c ^ (b | ~d);
            g = 7 * n;
            break;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[n] + x[g & 15], kShift[n / 16][n % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the old state chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // The words are a copy of the input, which may be key material.
    PdfWipe(x, sizeof x);
}

void PdfMD5Update(PdfMD5Context* ctx, const unsigned char* data, size_t length)
{
    if (!length)
        return;
    // Bytes waiting in the buffer, taken before the count grows. A count of 536 bits is 67 bytes,
    // so 3 are waiting.
    size_t used = (ctx->count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + (uint64_t(length) << 3);
    ctx->count[0] = uint32_t(bits);
    ctx->count[1] = uint32_t(bits >> 32);
    // A partial block is completed first, because blocks must be hashed in input order.
    if (used) {
        size_t take = 64 - used < length ? 64 - used : length;
        memcpy(ctx->buffer + used, data, take);
        data += take;
        length -= take;
        if (used + take < 64)
            return;
        PdfMD5Transform(ctx->state, ctx->buffer);
    }
    for (; length >= 64; length -= 64, data += 64)
        PdfMD5Transform(ctx->state, data);
    if (length)
        memcpy(ctx->buffer, data, length);
}

void PdfMD5Final(unsigned char digest[16], PdfMD5Context* ctx)
{
    unsigned char lengthBytes[8];
    // The length is saved before padding, since Update counts the padding bytes too.
    StoreLittleEndian(lengthBytes, ctx->count, 2);
    static const unsigned char kPadding[64] = {0x80};
    size_t used = (ctx->count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used it adds 53; with 56
    // used it adds 64 and spills into another block.
    PdfMD5Update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
    PdfMD5Update(ctx, lengthBytes, sizeof lengthBytes);
    StoreLittleEndian(digest, ctx->state, 4);
    PdfWipe(ctx, sizeof *ctx);
}

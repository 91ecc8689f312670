#ifndef VELLUM_FILTERS_AES_H
#define VELLUM_FILTERS_AES_H

#include <stddef.h>
#include <stdint.h>

// The engine's own AES (128-, 192- and 256-bit keys) and its block-cipher modes. Every function
// returns 0 on success and 1 on failure. Blocks are 16 bytes.
//
// IVs and counter blocks belong to the caller and are updated in place, so consecutive calls
// continue one stream: after CBC the IV holds the last ciphertext block, after CFB and OFB the
// current feedback block. CFB, OFB and CTR keep their position within the current keystream
// block in the context; setting a key resets it. Output may be the same buffer as input.
//
// A context holds key material: wipe it with PdfWipe(&ctx, sizeof ctx) when done, which also
// returns it to the state of no key set.

enum { kAesBlockSize = 16 };

struct AesContext {
    uint32_t roundKeys[60];
    // info[0]: 16 x the number of rounds once a key is set, 0 before.
    // info[1]: position (0 to 15) within the current CFB, OFB or CTR keystream block.
    unsigned char info[4];
};

// Whether whole blocks go through the CPU's AES instructions (AES-NI on x86-64, the
// cryptography extensions on arm64) rather than the portable table-driven rounds. Both give
// the same output and use the same contexts; tests and benchmarks force the portable rounds to
// check and measure them on any host.
bool AesUsesHardware();
void AesForcePortable(bool bForce);

// Advances a CTR counter block in place.
typedef void (*AesCounterIncrement)(unsigned char counter[kAesBlockSize]);

// keyLength: 16, 24 or 32 (bytes) or 128, 192 or 256 (bits). A context is set up for one
// direction; CFB, OFB and CTR use an encryption context for both directions.
int AesSetEncryptKey(const unsigned char* key, int keyLength, AesContext* ctx);
int AesSetDecryptKey(const unsigned char* key, int keyLength, AesContext* ctx);

// Fail on a context without a key.
int AesEncryptBlock(const unsigned char in[kAesBlockSize], unsigned char out[kAesBlockSize],
                    const AesContext* ctx);
int AesDecryptBlock(const unsigned char in[kAesBlockSize], unsigned char out[kAesBlockSize],
                    const AesContext* ctx);

// Fail, writing nothing, when length is not a multiple of 16.
int AesEcbEncrypt(const unsigned char* in, unsigned char* out, size_t length, const AesContext* ctx);
int AesEcbDecrypt(const unsigned char* in, unsigned char* out, size_t length, const AesContext* ctx);
int AesCbcEncrypt(const unsigned char* in, unsigned char* out, size_t length,
                  unsigned char iv[kAesBlockSize], const AesContext* ctx);
int AesCbcDecrypt(const unsigned char* in, unsigned char* out, size_t length,
                  unsigned char iv[kAesBlockSize], const AesContext* ctx);

// Byte-stream modes: any length.
int AesCfbEncrypt(const unsigned char* in, unsigned char* out, size_t length,
                  unsigned char iv[kAesBlockSize], AesContext* ctx);
int AesCfbDecrypt(const unsigned char* in, unsigned char* out, size_t length,
                  unsigned char iv[kAesBlockSize], AesContext* ctx);
int AesOfbCrypt(const unsigned char* in, unsigned char* out, size_t length,
                unsigned char iv[kAesBlockSize], AesContext* ctx);
int AesCtrCrypt(const unsigned char* in, unsigned char* out, size_t length,
                unsigned char counter[kAesBlockSize], AesCounterIncrement increment, AesContext* ctx);

#endif

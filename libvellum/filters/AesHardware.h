#ifndef VELLUM_FILTERS_AESHARDWARE_H
#define VELLUM_FILTERS_AESHARDWARE_H

#include <stddef.h>
#include <stdint.h>

// The AES rounds on the CPU's own instructions: AES-NI on x86-64, the cryptography extensions
// on arm64. They take the schedules of Aes.cpp as they are (round key words with the first byte
// lowest; the decryption schedule of the equivalent inverse cipher), so a context works with
// either path. Only called when AesHardwareSupported() says the CPU has the instructions.

// Whether this CPU has the instructions (asked once).
bool AesHardwareSupported();

// nBlocks whole blocks; in and out may be the same buffer.
void AesHardwareEncryptBlocks(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                              size_t nBlocks);
void AesHardwareDecryptBlocks(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                              size_t nBlocks);
// CBC over nBlocks blocks, the IV updated to the last ciphertext block.
void AesHardwareCbcEncrypt(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                           size_t nBlocks, unsigned char iv[16]);
void AesHardwareCbcDecrypt(const uint32_t* roundKeys, int rounds, const unsigned char* in, unsigned char* out,
                           size_t nBlocks, unsigned char iv[16]);

#endif

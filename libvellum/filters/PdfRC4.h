#ifndef VELLUM_FILTERS_PDFRC4_H
#define VELLUM_FILTERS_PDFRC4_H

#include <stddef.h>

// The RC4 stream cipher: the 256-byte permutation and its two indices. Encryption and
// decryption are the same operation; the keystream continues across calls. The state is key
// material: wipe it with PdfWipe(&state, sizeof state) when done.
struct PdfRC4State {
    unsigned char s[256];
    unsigned char i;
    unsigned char j;
};

// Runs the key schedule (i = j = 0 afterwards). A key of 0 or more than 256 bytes gives
// PDF_ERR_INVALID and leaves the state wiped.
int PdfRC4Init(PdfRC4State* state, const unsigned char* key, size_t keyLength);

// XORs length bytes with the keystream; out may be in.
void PdfRC4Crypt(PdfRC4State* state, const unsigned char* in, unsigned char* out, size_t length);

#endif

/*
 * Implements RC4: PdfRC4Init mixes the key into a permutation of 0 to 255, and PdfRC4Crypt draws
 * keystream bytes from it and XORs them with the data. Both indices live in the state, so data may
 * be split across calls at any point.
 */
#include "filters/PdfRC4.h"

#include "core/PdfErrors.h"
#include "filters/PdfWipe.h"

#include <stdint.h>
#include <string.h>

int PdfRC4Init(PdfRC4State* state, const unsigned char* key, size_t keyLength)
{
    PdfWipe(state, sizeof *state);
    if (!key || keyLength == 0 || keyLength > 256)
        return PDF_ERR_INVALID;
    for (int n = 0; n < 256; ++n)
        state->s[n] = uint8_t(n);
    uint8_t j = 0;
    // The key repeats over the 256 steps: a 5-byte key is used as bytes 0 to 4, then 0 again.
    for (size_t n = 0, k = 0; n < 256; ++n, k = (k + 1 == keyLength) ? 0 : k + 1) {
        uint8_t t = state->s[n];
        j = uint8_t(j + t + key[k]);
        state->s[n] = state->s[j];
        state->s[j] = t;
    }
    return PDF_OK;
}

namespace {

uint8_t NextKeyByte(uint8_t* s, uint8_t& i, uint8_t& j)
{
    // The 8-bit casts wrap the indices at 256, which keeps them inside the permutation.
    i = uint8_t(i + 1);
    uint8_t a = s[i];
    j = uint8_t(j + a);
    uint8_t b = s[j];
    s[i] = b;
    s[j] = a;
    return s[uint8_t(a + b)];
}

}  // namespace

void PdfRC4Crypt(PdfRC4State* state, const unsigned char* in, unsigned char* out, size_t length)
{
    uint8_t* s = state->s;
    uint8_t i = state->i;
    uint8_t j = state->j;
    // Eight keystream bytes at a time, XORed as one word.
    unsigned char keys[8];
    for (; length >= 8; length -= 8, in += 8, out += 8) {
        for (unsigned char& k : keys)
            k = NextKeyByte(s, i, j);
        // All eight input bytes are read before any is written, so working in place gives the same
        // result.
        uint64_t data;
        uint64_t mask;
        memcpy(&data, in, 8);
        memcpy(&mask, keys, 8);
        data ^= mask;
        memcpy(out, &data, 8);
    }
    for (; length; --length)
        *out++ = *in++ ^ NextKeyByte(s, i, j);
    state->i = i;
    state->j = j;
    PdfWipe(keys, sizeof keys);
}

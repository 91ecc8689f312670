/*
 * Derives an object's key by hashing the file key, the object and generation numbers and, for AES,
 * four more bytes, then overwrites the file key with the result.
 */
#include "filters/PdfObjectKey.h"

#include "filters/PdfMD5.h"
#include "filters/PdfWipe.h"

unsigned PdfMakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration, bool bAes)
{
    if (nKeyLength > 16)
        nKeyLength = 16;
    const unsigned char suffix[9] = {
        static_cast<unsigned char>(nNumber),      static_cast<unsigned char>(nNumber >> 8),
        static_cast<unsigned char>(nNumber >> 16), static_cast<unsigned char>(nGeneration),
        static_cast<unsigned char>(nGeneration >> 8), 's', 'A', 'l', 'T'};
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    PdfMD5Update(&ctx, key, nKeyLength);
    PdfMD5Update(&ctx, suffix, bAes ? 9 : 5);
    unsigned char digest[16];
    PdfMD5Final(digest, &ctx);
    // A 5-byte file key gives 10 bytes; from 11 bytes on the result is 16.
    unsigned nLength = nKeyLength + 5 < 16 ? nKeyLength + 5 : 16;
    // Zeroing the tail leaves nothing of the file key behind the shorter object key.
    for (unsigned i = 0; i < 16; ++i)
        key[i] = i < nLength ? digest[i] : 0;
    PdfWipe(digest, sizeof digest);
    return nLength;
}

#ifndef VELLUM_FILTERS_PDFMD5_H
#define VELLUM_FILTERS_PDFMD5_H

#include <stddef.h>
#include <stdint.h>

// MD5 as RFC 1321 defines it. The context may hold key material (object keys and password
// hashes are MD5 digests of secrets): PdfMD5Final wipes it, and a context abandoned before
// Final is wiped with PdfWipe(&ctx, sizeof ctx).
struct PdfMD5Context {
    uint32_t count[2];  // bits hashed so far, low word first
    uint32_t state[4];
    unsigned char buffer[64];
};

void PdfMD5Init(PdfMD5Context* ctx);
// Buffers a partial block in the context until more data completes it.
void PdfMD5Update(PdfMD5Context* ctx, const unsigned char* data, size_t length);
void PdfMD5Final(unsigned char digest[16], PdfMD5Context* ctx);
// The compression step over one 64-byte block.
void PdfMD5Transform(uint32_t state[4], const unsigned char block[64]);

#endif

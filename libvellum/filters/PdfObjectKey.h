#ifndef VELLUM_FILTERS_PDFOBJECTKEY_H
#define VELLUM_FILTERS_PDFOBJECTKEY_H

// The key of one object: MD5 over the first nKeyLength (at most 16) bytes of the file key held
// in `key`, the object number's three low bytes and the generation's two (low byte first) and,
// for AES, "sAlT". Writes the object key over `key` and returns its length, min(n + 5, 16).
// Only the digest's 16 bytes are ever read, whatever the file key's length.
unsigned PdfMakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration, bool bAes);

#endif

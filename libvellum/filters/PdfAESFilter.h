#ifndef VELLUM_FILTERS_PDFAESFILTER_H
#define VELLUM_FILTERS_PDFAESFILTER_H

#include "filters/Aes.h"
#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

class IPdfResourceManager;

// AES-CBC over one object's data: a 16-byte IV, then the ciphertext, whose last block carries
// the padding. Holds the key schedule, the chaining value and a partly filled block between
// chunks; all are wiped with the filter.
class CPdfAESFilter : public CPdfFilter {
public:
    // Keys of up to 16 bytes become the object key (with "sAlT"); a 32-byte key is used as it
    // is. The encrypting form takes its IV from the resource manager.
    static int Create(IPdfResourceManager* pResources, const unsigned char* pFileKey, unsigned nKeyLength,
                      int nNumber, int nGeneration, bool bEncrypt, CPdfFilter** ppFilter);
    static unsigned MakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration);

    ~CPdfAESFilter() override;
    int GetOutput(const unsigned char** data, size_t* length) override;

protected:
    CPdfAESFilter() = default;
    // Takes bytes into the pending block; true when it is full.
    bool FillBlock(const unsigned char** data, size_t* length);

    CPdfFilterBuffer m_output;
    bool m_bIv = false;
    unsigned char m_chain[kAesBlockSize] = {};
    unsigned m_nChain = 0;  // IV bytes read so far (decryption)
    unsigned char m_block[kAesBlockSize] = {};
    unsigned m_nBlock = 0;
    AesContext m_ctx;
};

class CPdfAESDecryptFilter : public CPdfAESFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;

private:
    friend class CPdfAESFilter;
    CPdfAESDecryptFilter() = default;
    // Decrypts nBlocks blocks to End() + nOffset, uncommitted.
    int DecryptTo(size_t nOffset, const unsigned char* data, size_t nBlocks);

    bool m_bAnyBlock = false;
};

class CPdfAESEncryptFilter : public CPdfAESFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;

private:
    friend class CPdfAESFilter;
    CPdfAESEncryptFilter() = default;
    int Encrypt(const unsigned char* data, size_t nBlocks);
};

#endif

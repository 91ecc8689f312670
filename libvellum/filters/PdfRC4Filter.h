#ifndef VELLUM_FILTERS_PDFRC4FILTER_H
#define VELLUM_FILTERS_PDFRC4FILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"
#include "filters/PdfRC4.h"

// RC4 with the key of one object: decrypts and encrypts alike, the keystream running on
// across chunks.
class CPdfRC4Filter : public CPdfFilter {
public:
    // A file key above 16 bytes gives -999.
    static int Create(const unsigned char* pFileKey, unsigned nKeyLength, int nNumber, int nGeneration,
                      CPdfFilter** ppFilter);
    // The object key over the file key held in `key`; returns its length.
    static unsigned MakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration);

    ~CPdfRC4Filter() override;
    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

private:
    CPdfRC4Filter() = default;

    PdfRC4State m_state;
    CPdfFilterBuffer m_output;
};

#endif

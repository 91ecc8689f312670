#ifndef VELLUM_FILTERS_PDFIDENTITYFILTER_H
#define VELLUM_FILTERS_PDFIDENTITYFILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

// Passes data through unchanged: the decryptor of data that is not encrypted.
class CPdfIdentityFilter : public CPdfFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

private:
    CPdfFilterBuffer m_output;
};

#endif

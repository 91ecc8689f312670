#ifndef VELLUM_FILTERS_PDFASCII85FILTER_H
#define VELLUM_FILTERS_PDFASCII85FILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

// ASCII85Decode: groups of five digits '!' to 'u' give four bytes, 'z' four zero bytes, "~>"
// ends the data.
class CPdfASCII85Filter : public CPdfFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;
    bool IsEndOfData() override { return m_bEndOfData; }

private:
    int PutByte(unsigned char c);
    int FinishGroup();
    int WriteGroup();

    unsigned m_nValue = 0;
    int m_nDigits = 0;
    bool m_bTilde = false;
    bool m_bEndOfData = false;
    CPdfFilterBuffer m_output;
};

#endif

/*
 * Declares a decoder that turns hexadecimal text into bytes chunk by chunk, keeping a half-read
 * pair between calls.
 */
#ifndef VELLUM_FILTERS_PDFASCIIHEXFILTER_H
#define VELLUM_FILTERS_PDFASCIIHEXFILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

// ASCIIHexDecode: pairs of hexadecimal digits, '>' ends the data.
class CPdfASCIIHexFilter : public CPdfFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;
    bool IsEndOfData() override { return m_bEndOfData; }

private:
    int PutByte(unsigned char c);

    unsigned m_nValue = 0;
    // True while the next digit starts a pair; m_nValue matters only when this is false.
    bool m_bHigh = true;
    bool m_bEndOfData = false;
    bool m_bHadInput = false;
    CPdfFilterBuffer m_output;
};

#endif

#ifndef VELLUM_FILTERS_PDFRUNLENGTHFILTER_H
#define VELLUM_FILTERS_PDFRUNLENGTHFILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

// RunLengthDecode: a length byte, then a literal run (0 to 127) or a repeated byte (129 to
// 255); 128 ends the data.
class CPdfRunLengthFilter : public CPdfFilter {
public:
    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

private:
    enum { kExpectLength = 256, kEnded = 128 };

    // 256: a length byte comes next; 128: ended; else the length byte of the run in progress.
    int m_nState = kExpectLength;
    CPdfFilterBuffer m_output;
};

#endif

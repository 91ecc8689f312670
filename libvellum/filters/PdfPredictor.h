#ifndef VELLUM_FILTERS_PDFPREDICTOR_H
#define VELLUM_FILTERS_PDFPREDICTOR_H

#include <stddef.h>

class CPdfFilterBuffer;

// Decode parameters of the Flate and LZW filters, as read from /DecodeParms; an entry that is
// absent keeps its default. EarlyChange is used by LZW only.
struct PdfPredictorParams {
    int Predictor = 1;
    int Colors = 1;
    int BitsPerComponent = 8;
    int Columns = 1;
    int EarlyChange = 1;
};

// Undoes PNG row type `type` (0 None .. 4 Paeth) in place; `prev` is null for the first row.
// Other types give PDF_ERR_INVALID.
int PdfApplyPngPredictor(unsigned char type, unsigned char* row, const unsigned char* prev,
                         size_t rowSize, size_t pixelSize);

// Undoes TIFF predictor 2 in place over one row of `columns` pixels.
int PdfApplyTiffPredictor(unsigned char* row, int columns, int colors, int bitsPerComponent);

// Hands out decoded bytes row by row, undoing the predictor on the way. Rows are restored in
// place in the filter's buffer; a PNG row stays there as the previous row of the next one.
class CPdfPredictor {
public:
    // Validates the parameters; with Predictor at most 1 the others are ignored.
    int Init(const PdfPredictorParams& params);
    // The next piece of output from `buffer`; length 0 while a whole row is not there yet.
    int TakeOutput(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length);

private:
    int TakeTiffRow(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length);
    int TakePngRow(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length);

    PdfPredictorParams m_params;
    size_t m_nRowSize = 1;
    size_t m_nPixelSize = 1;
    bool m_bFirstRow = true;
};

#endif

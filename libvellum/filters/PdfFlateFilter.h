#ifndef VELLUM_FILTERS_PDFFLATEFILTER_H
#define VELLUM_FILTERS_PDFFLATEFILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"
#include "filters/PdfPredictor.h"

#include <zlib.h>

// FlateDecode: zlib inflate, then the optional PNG or TIFF predictor. Damaged data is skipped
// up to the next full-flush point; data that ends early yields what was inflated.
class CPdfFlateFilter : public CPdfFilter {
public:
    CPdfFlateFilter();
    ~CPdfFlateFilter() override;

    // Opens the inflate stream; `params` is null when the stream has no /DecodeParms.
    int Init(const PdfPredictorParams* params);

    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

private:
    int Inflate();
    // Searches for the next full-flush point; *found stays false while more input is needed.
    int Resync(bool* found);
    // Ends the inflate stream; every later PutData answers `status`.
    int Fail(int status);
    int End();

    z_stream m_stream;
    bool m_bOpen = false;
    bool m_bStreamEnd = false;
    bool m_bSyncing = false;
    int m_nFailure = 0;
    CPdfFilterBuffer m_output;
    CPdfPredictor m_predictor;
};

#endif

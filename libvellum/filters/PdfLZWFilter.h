#ifndef VELLUM_FILTERS_PDFLZWFILTER_H
#define VELLUM_FILTERS_PDFLZWFILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfLZWExpander.h"
#include "filters/PdfPredictor.h"

// LZWDecode: the code expander, then the optional PNG or TIFF predictor.
class CPdfLZWFilter : public CPdfFilter, public CPdfLZWExpander {
public:
    // `params` is null when the stream has no /DecodeParms.
    int Init(const PdfPredictorParams* params);

    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

private:
    CPdfPredictor m_predictor;
    bool m_bEndOfData = false;
    int m_nFailure = 0;
};

#endif

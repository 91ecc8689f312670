#ifndef VELLUM_FILTERS_PDFJBIG2FILTER_H
#define VELLUM_FILTERS_PDFJBIG2FILTER_H

#include "filters/PdfFilter.h"
#include "filters/PdfFilterBuffer.h"

#include <stddef.h>

class CPdfBufferedStream;
class CPdfDictionary;
class IPdfObjectSource;

namespace jbig2 {
class CDecoder;
}

// JBIG2Decode: collects the whole embedded stream, decodes it with its /JBIG2Globals at the
// last chunk and hands out page 1 once, as rows of 1-bit pixels (most significant bit first,
// 1 = white). The decode's memory is bounded by the filter's output limit.
class CPdfJBIG2Filter : public CPdfFilter {
public:
    CPdfJBIG2Filter() = default;
    ~CPdfJBIG2Filter() override;

    // Reads /JBIG2Globals of the decode parameters (null: none); globals that cannot be
    // loaded are left out.
    int Init(CPdfDictionary* pParams, IPdfObjectSource* pDocument);

    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

    // The engine status of a decoder error: -1000 stays, 2 (unsupported) is -997, anything
    // else nonzero -995.
    static int StatusOf(int decoderError);

private:
    int Decode();
    void ReleaseGlobals();

    CPdfFilterBuffer m_collected;
    CPdfBufferedStream* m_pGlobals = nullptr;
    jbig2::CDecoder* m_pDecoder = nullptr;
    const unsigned char* m_pOutput = nullptr;
    size_t m_nOutput = 0;
    bool m_bDecoded = false;
    bool m_bEmitted = false;
};

#endif

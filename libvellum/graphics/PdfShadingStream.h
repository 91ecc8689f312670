#ifndef VELLUM_GRAPHICS_PDFSHADINGSTREAM_H
#define VELLUM_GRAPHICS_PDFSHADINGSTREAM_H

#include "core/PdfStream.h"

class CPdfDocument;
class CPdfShading;

// Loads a shading object, a dictionary or a stream: the shading is made when the dictionary
// is complete and a stream's decoded data go to it.
class CPdfShadingStream : public CPdfStream {
public:
    explicit CPdfShadingStream(CPdfDocument* pDocument);
    ~CPdfShadingStream() override;

    // Loads object (number, generation) and hands the shading over: the load's failure, the
    // factory's, or -999 for a value that is no dictionary.
    static int Load(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfShading** ppShading);

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

protected:
    void OnClear() override;

private:
    CPdfDocument* m_pShadingDocument;
    CPdfShading* m_pShading = nullptr;
    // The factory's answer; -999 until the dictionary has been seen.
    int m_nCreateStatus;
};

#endif

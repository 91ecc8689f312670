#ifndef VELLUM_FONTS_PDFCHARPROCSTREAM_H
#define VELLUM_FONTS_PDFCHARPROCSTREAM_H

#include "core/PdfContentStream.h"

class CPdfDictionary;

// A Type 3 glyph procedure stream. One that decodes in a single chunk is kept, as a string
// under its glyph name in the font's own procedure dictionary, so the next use of the glyph
// neither loads nor decodes it again.
class CPdfCharProcStream : public CPdfContentStream {
public:
    // The dictionary and name stay the caller's and must outlive the stream.
    CPdfCharProcStream(IPdfObjectSource* pDocument, CPdfOperatorExecutor* pExecutor, CPdfDictionary* pProcedures,
                       const char* name);

    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

private:
    CPdfDictionary* m_pProcedures;
    const char* m_name;
    bool m_bFirstChunk = true;
};

#endif

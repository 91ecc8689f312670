#ifndef VELLUM_FONTS_PDFCMAPSTREAM_H
#define VELLUM_FONTS_PDFCMAPSTREAM_H

#include "core/PdfStream.h"
#include "fonts/PdfCMapParser.h"

class CPdfDocument;
class CPdfGenericCMap;

// An embedded CMap or ToUnicode stream: its decoded data runs as a CMap program into the
// target. Load it with CPdfDocument::LoadObject, which returns the run's status.
class CPdfCMapStream : public CPdfStream {
public:
    CPdfCMapStream(CPdfDocument* pDocument, CPdfGenericCMap* pTarget);
    ~CPdfCMapStream() override = default;

    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

private:
    CPdfCMapParser m_parser;
};

#endif

#ifndef VELLUM_GRAPHICS_PDFPATTERNOBJECT_H
#define VELLUM_GRAPHICS_PDFPATTERNOBJECT_H

#include "core/PdfGeometry.h"
#include "core/PdfStream.h"

class CPdfDocument;
class CPdfPattern;

// Loads a pattern object: the pattern is made by /PatternType when the dictionary is complete,
// and a tiling pattern's content goes to it as it is decoded.
class CPdfPatternObject : public CPdfStream {
public:
    CPdfPatternObject(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix);
    ~CPdfPatternObject() override;

    // Loads object (number, generation) and hands the pattern over (retained for the caller):
    // the load's failure, or -999 for a value that made no pattern.
    static int Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, int nNumber, int nGeneration,
                    CPdfPattern** ppPattern);

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

protected:
    void OnClear() override;

private:
    CPdfDocument* m_pPatternDocument;
    CPdfMatrix m_baseMatrix;
    CPdfPattern* m_pPattern = nullptr;
};

#endif

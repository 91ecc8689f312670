#ifndef VELLUM_FILTERS_PDFFAXFILTER_H
#define VELLUM_FILTERS_PDFFAXFILTER_H

#include "filters/PdfFilter.h"

#include <stddef.h>

// The CCITTFaxDecode parameters, as read from a /DecodeParms dictionary.
struct SPdfFaxParams {
    int nK = 0;  // below 0 Group 4, 0 Group 3 one-dimensional, above 0 refused
    bool bEndOfLine = false;
    bool bEncodedByteAlign = false;
    int nColumns = 1728;  // a value of 0 or less keeps the default
    int nRows = 0;        // 0: unknown
    bool bEndOfBlock = true;
    bool bBlackIs1 = false;
    int nDamagedRowsBeforeError = 0;  // kept; decoding does not use it
};

// Decodes Group 3 one-dimensional and Group 4 fax data into rows of 1-bit pixels. The whole
// encoded stream is collected first; each GetOutput decodes and hands out one row. A decoding
// error ends the image quietly after the rows decoded so far.
class CPdfFaxFilter : public CPdfFilter {
public:
    CPdfFaxFilter() = default;
    ~CPdfFaxFilter() override;

    // Widest row accepted: keeps row sizes small and far from overflow.
    static const int kMaxColumns = 1 << 20;

    // -999 when Columns exceeds kMaxColumns.
    int Init(const SPdfFaxParams& params);

    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;

    const SPdfFaxParams& Params() const { return m_params; }

private:
    int DecodeGroup4Row();
    // The reference row's changing elements are the first n entries; the ends follow them.
    void SetReferenceChanges(int n);
    int DecodeGroup3Row();
    int ReadRun(bool white, int* run);
    int ReadCode(const void* table, int bits, int* value, int* kind);
    int ConsumeEol();
    int CountFollowingEols();
    bool IsPaddingBeforeCode() const;
    bool OnlyPaddingLeft() const;
    bool IsEndOfBlockNext() const;
    void TraceDecodingError() const;

    size_t BitsLeft() const;
    unsigned Peek(int n) const;
    void Skip(int n);

    SPdfFaxParams m_params;
    unsigned char* m_pData = nullptr;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
    bool m_bComplete = false;  // the last chunk has arrived

    const unsigned char* m_pCurrent = nullptr;
    const unsigned char* m_pEnd = nullptr;
    int m_nCurrentBitOffset = 0;

    size_t m_nRowBytes = 0;
    unsigned char* m_pRow = nullptr;
    // The reference row of two-dimensional coding as its changing elements, in order: the
    // pixels whose colour differs from the one before (the row starts after a white pixel), so
    // even entries turn black and odd ones white. Three entries of the row's width follow them.
    int* m_pReferenceChanges = nullptr;
    int m_nReferenceChanges = 0;
    int m_nRowsDecoded = 0;
    bool m_bEolSeen = false;
    size_t m_nOutputTotal = 0;
};

#endif

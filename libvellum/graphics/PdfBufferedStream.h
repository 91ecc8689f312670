#ifndef VELLUM_GRAPHICS_PDFBUFFEREDSTREAM_H
#define VELLUM_GRAPHICS_PDFBUFFEREDSTREAM_H

#include "core/PdfStream.h"

#include <stddef.h>

// A stream whose whole decoded data is collected in memory, for users that need all of its
// bytes at once. The buffer grows geometrically, and never beyond the stream output limit (the
// document's memory budget, else the filters' default limit): -1000 instead.
class CPdfBufferedStream : public CPdfStream {
public:
    explicit CPdfBufferedStream(IPdfObjectSource* pDocument);
    ~CPdfBufferedStream() override;

    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

    const unsigned char* Data() const { return m_pData; }
    size_t Length() const { return m_nLength; }
    size_t Capacity() const { return m_nCapacity; }

    // The smallest growth step.
    static const size_t kMinimumGrowth = 500;

protected:
    void OnClear() override;

private:
    unsigned char* m_pData = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nLength = 0;
};

// The decoded bytes one stream may produce: what the filters allow one stream of the
// document (CPdfFilter::StreamLimit of its memory budget).
size_t PdfStreamOutputLimit(IPdfObjectSource* pDocument);

#endif

#ifndef VELLUM_FILTERS_PDFJPXFILTER_H
#define VELLUM_FILTERS_PDFJPXFILTER_H

#include "core/PdfGeometry.h"
#include "filters/PdfFilter.h"

#include <stddef.h>
#include <stdint.h>

class CPdfColorSpace;
struct opj_image;

// JPXDecode data: the JPEG 2000 file (or bare codestream) is collected and handed to the
// image code as a pixel source instead of bytes. The image is decoded once, at the lowest
// resolution the drawing needs, and pixels are read straight from the decoded components.
class CPdfJPXFilter : public CPdfFilter {
public:
    CPdfJPXFilter() = default;
    ~CPdfJPXFilter() override;

    int Init();
    int PutData(const unsigned char* data, size_t length, bool last) override;
    // Never hands out bytes: -999.
    int GetOutput(const unsigned char** data, size_t* length) override;
    CPdfJPXFilter* AsJPXFilter() override { return this; }

    // The image's colour space (not owned; null for none) and the mask mode.
    int SetColorSpace(CPdfColorSpace* pColorSpace, bool bMask, bool bInvert);
    // /Mask ranges, minimum and maximum per component (not owned); null clears them. -999
    // before a header was read or with fewer than 2 per component.
    int SetColorKeyMask(const int32_t* pRanges, int nCount);
    // Decodes at the reduce factor the image matrix needs and chooses the colour space.
    int PrepareImage(const CPdfMatrix& imageMatrix);
    // No decoded components held, or the matrix needs a finer resolution than held.
    bool NeedsRedecode(const CPdfMatrix& imageMatrix) const;
    // ARGB at sample (x, y) of the full-resolution image; 0 for a colour-keyed sample.
    uint32_t GetPixel(int x, int y);
    // The first component at (x, y) on 0..255 (a mask's output values for a mask).
    int GetSample(int x, int y) const;
    uint64_t GetMemorySize() const;

    // Halvings of the resolution that still draw the image at the matrix's size.
    int GetReduceFactor(const CPdfMatrix& imageMatrix) const;
    int ReadHeader();
    int Decode(int nFactor);

    // The decoded image for readers that want it whole; null before decoding.
    const opj_image* GetImage() const { return m_pImage; }
    int GetDecodedFactor() const { return m_nFactor; }
    int GetResolutionCount() const { return m_nResolutions; }
    CPdfColorSpace* GetColorSpaceInUse() const { return m_pUsed; }
    // Width and height on the reference grid; 0 without a header.
    int GetWidth() const;
    int GetHeight() const;

    // JPX filters initialised since the library was loaded (for trace lines).
    static unsigned InitCount();

private:
    void FreeImage();
    void FreeCodestream();
    // Starts a decoder over the codestream; null without memory (*pStatus -1000) or when set-up
    // fails (-999).
    struct SDecoder;
    int OpenDecoder(int nFactor, SDecoder* pDecoder);
    int CreateDefaultColorSpace();
    // sYCC and e-YCC samples become RGB, every component at the luma's size.
    int ConvertYCCToRGB();
    // Colour channels: components that are not alpha.
    int ColorComponentCount() const;
    // Component c's sample at full-resolution (x, y), unscaled and unsigned.
    int64_t RawSample(int c, int x, int y) const;
    int ScaleToByte(int c, int64_t v) const;

    unsigned char* m_pCodestream = nullptr;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
    opj_image* m_pImage = nullptr;
    bool m_bDecoded = false;
    int m_nResolutions = 33;
    int m_nFactor = 0;
    CPdfColorSpace* m_pUsed = nullptr;
    CPdfColorSpace* m_pDefault = nullptr;
    CPdfColorSpace* m_pGiven = nullptr;
    bool m_bMask = false;
    bool m_bInvert = false;
    unsigned char m_maskValues[2] = {0, 255};
    const int32_t* m_pKeys = nullptr;
    int m_nKeys = 0;
    // Every component at full scale without subsampling, offsets or sign: plain shifts.
    bool m_bFast = false;
};

#endif

#ifndef VELLUM_TESTS_SUPPORT_TESTIMAGE_H
#define VELLUM_TESTS_SUPPORT_TESTIMAGE_H

#include "RasterScript.h"

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

class CPdfColorSpace;

// A decoder that holds its pixels itself, standing in for a JPX decoder: GetPixel and
// GetSample clamp to its grid.
struct STestPixelSource {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int reads = 0;

    uint32_t GetPixel(int x, int y);
    int GetSample(int x, int y) const;
};

// An image record as the image drawing reads it, made from a colour space name (DeviceGray,
// DeviceRGB, DeviceCMYK, or "Indexed N" for a palette of N grey steps), the samples and an
// optional /Decode array, with the decode ranges and table an image dictionary gives.
struct STestImage {
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitsPerComponent = 0;
    CPdfColorSpace* m_pColorSpace = nullptr;
    unsigned char* m_pData = nullptr;
    size_t m_nDataSize = 0;
    size_t m_nReceived = 0;
    bool m_bImageMask = false;
    int m_nComponents = 0;
    size_t m_nRowSize = 0;
    int32_t (*m_pDecodeRanges)[2] = nullptr;
    int32_t* m_pDecodeTable = nullptr;
    STestPixelSource* m_pJPXFilter = nullptr;
    int32_t (*m_pColorKeyRanges)[2] = nullptr;

    // A mask image when space is empty. Status 0, or the colour space's failure.
    STestImage(const std::string& space, int w, int h, int bpc, const std::vector<uint8_t>& samples,
               const std::vector<float>& decode = {});
    STestImage(const STestImage&) = delete;
    STestImage& operator=(const STestImage&) = delete;
    ~STestImage();
    int status = 0;

private:
    std::vector<uint8_t> m_samples;
    std::vector<int32_t> m_table;
    std::vector<int32_t> m_ranges;
};

// n deterministic bytes that look random, for sample data.
std::vector<uint8_t> NoiseBytes(size_t n, unsigned seed);

// The image's dictionary entries for a PDF file (without /Length and the data).
std::string ImageDictionary(const std::string& space, int w, int h, int bpc, const std::vector<float>& decode = {});

// Bytes as ASCIIHexDecode data, with the end marker.
std::string AsciiHexData(const std::vector<uint8_t>& bytes);
// A page of w x h points, half of it blue-grey, showing the image XObject (the dictionary, its
// data in ASCIIHex decoded by the filters, an /SMask object when given) under the matrix.
std::string ImagePagePdf(int w, int h, const std::string& matrix, const std::string& dictionary,
                         const std::vector<uint8_t>& samples, const std::string& smask = "",
                         const std::string& filters = "/ASCIIHexDecode");
// The largest difference of any channel of two pictures.
int MaxChannelDifference(const SRgbImage& a, const SRgbImage& b);

#endif

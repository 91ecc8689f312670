#ifndef VELLUM_FUZZ_FUZZIMAGE_H
#define VELLUM_FUZZ_FUZZIMAGE_H

#include "FuzzRaster.h"
#include "TestImage.h"

#include <memory>
#include <string>
#include <vector>

// An image record from the bytes (a stencil or a colour image of any depth up to 32); its data
// may be short or absent, its decode pairs hostile.
inline std::unique_ptr<STestImage> MakeFuzzImage(CFuzzReader& in)
{
    static const char* const kSpaces[] = {"", "DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed 4"};
    const std::string space = kSpaces[in.Byte() % 5];
    const int w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 64, bpc = in.Byte() % 33;
    std::vector<float> decode;
    if (in.Byte() & 1)
        for (int i = in.Byte() % 9; i > 0; --i)
            decode.push_back(in.Float());
    std::vector<uint8_t> data(in.Byte() * 16u + in.Byte());
    for (uint8_t& b : data)
        b = in.Byte();
    std::unique_ptr<STestImage> image(new STestImage(space, w, h, space.empty() ? 1 : bpc, data, decode));
    if (in.Byte() % 8 == 0) {
        image->m_pData = nullptr;
        image->m_nDataSize = 0;
    }
    return image;
}

#endif

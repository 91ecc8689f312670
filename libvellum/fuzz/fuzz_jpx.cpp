// Mutated JPEG 2000 files and codestreams through the JPX filter: the header, a decode at
// a reduce factor taken from the input, both pixel readers, the sample reader and colour
// keys. Every input ends with a status and bounded memory.
#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "filters/PdfJPXFilter.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CPdfFilter* pFilter = nullptr;
    if (CPdfFilter::Create("JPXDecode", nullptr, nullptr, &pFilter) != PDF_OK)
        abort();
    pFilter->SetOutputLimit(16u << 20);
    CPdfJPXFilter* pJPX = pFilter->AsJPXFilter();
    // The first byte picks the drawn size; the rest is the file, in two pieces.
    const float fScale = 1.0f / static_cast<float>(1 + (data[0] & 31));
    const size_t cut = (size - 1) / 2;
    int status = pFilter->PutData(data + 1, cut, false);
    if (status == PDF_OK)
        status = pFilter->PutData(data + 1 + cut, size - 1 - cut, true);
    if (status == PDF_OK) {
        const float w = static_cast<float>(pJPX->GetWidth()), h = static_cast<float>(pJPX->GetHeight());
        const bool bTurned = data[0] & 32;
        const CPdfMatrix m = bTurned ? CPdfMatrix{0, w * fScale, -h * fScale, 0, 0, 0}
                                     : CPdfMatrix{w * fScale, 0, 0, h * fScale, 0, 0};
        status = pJPX->PrepareImage(m);
        if (status == PDF_OK) {
            const int32_t keys[8] = {0, 128, 0, 128, 0, 128, 0, 128};
            if (data[0] & 64)
                pJPX->SetColorKeyMask(keys, 8);
            for (int y = -1; y <= 16; ++y)
                for (int x = -1; x <= 16; ++x) {
                    const int px = x * pJPX->GetWidth() / 16, py = y * pJPX->GetHeight() / 16;
                    pJPX->GetPixel(px, py);
                    pJPX->GetSample(px, py);
                }
            pJPX->NeedsRedecode(m);
        }
    }
    if (status > 0)
        abort();
    pJPX->GetMemorySize();
    pFilter->Release();
    return 0;
}

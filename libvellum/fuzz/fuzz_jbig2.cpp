// JBIG2 decoding of arbitrary streams: the first byte splits globals from page data.
#include "jbig2/Decoder.h"

#include <stddef.h>
#include <stdint.h>

// Decodes the two parts of the input and, if page 1 comes out without error, converts its bitmap
// and reads the first and last byte of the reported length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* body = data + 1;
    size_t length = size - 1;
    // Scales the byte to the body: 128 with 100 bytes gives 50. The split stays below any non-zero
    // length.
    size_t split = (size_t)data[0] * length / 256;
    jbig2::CDecoder decoder;
    decoder.SetMemoryLimit(16u << 20);
    if (split)
        decoder.SetGlobals(body, split);
    decoder.Decode(body + split, length - split);
    jbig2::CSharedRef<jbig2::CPageInformationSegment> page = decoder.GetPageInformationSegment(1);
    if (decoder.GetError() == 0 && page && page->GetBitmap() && page->GetBitmap()->IsValid()) {
        page->GetBitmap()->ConvertForOutput();
        uint64_t bytes = 0;
        const uint8_t* pixels = page->GetBitmap()->GetData(&bytes);
        volatile uint8_t sink = bytes ? pixels[0] ^ pixels[bytes - 1] : 0;
        (void)sink;
    }
    return 0;
}

// The JBIG2Decode filter over arbitrary data in random chunks, with globals from a stream of
// the document. Header: chunk size, globals split.
#include "FuzzFeed.h"
#include "MemoryObjectSource.h"

#include "core/PdfObject.h"
#include "filters/PdfJBIG2Filter.h"

#include <string>

// Silences the log before any input runs, then turns each input into a one-object source holding
// the globals stream and feeds the remaining bytes to a JBIG2 filter built on that source.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t chunk = data[0];
    const uint8_t* body = data + 2;
    size_t length = size - 2;
    // Scaling by 256 keeps the split below the length of any nonempty body: with 100 body bytes,
    // 128 gives 50 and 255 gives 99.
    size_t split = (size_t)data[1] * length / 256;
    CMemoryObjectSource source;
    source.SetMemoryBudget(16u << 20);
    source.Add(6, 0, "6 0 obj\n<< /Length " + std::to_string(split) + " >>\nstream\n" +
                         std::string(reinterpret_cast<const char*>(body), split) + "\nendstream\nendobj\n");
    CPdfDictionary* params = CPdfDictionary::Create();
    if (!params)
        return 0;
    // A zero split leaves the params without JBIG2Globals, covering decoding without globals.
    if (split)
        params->SetReference("JBIG2Globals", 6, 0);
    CPdfFilter* filter = nullptr;
    if (CPdfFilter::Create("JBIG2Decode", &source, params, &filter) == 0) {
        FuzzFeed(*filter, body + split, length - split, chunk);
        filter->Release();
    }
    params->Release();
    return 0;
}

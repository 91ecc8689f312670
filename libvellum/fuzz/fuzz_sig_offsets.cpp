// Random bytes as a written signature dictionary, fed one byte at a time: the loader ends with
// a status, and every span it reports lies inside the input with its delimiters at both ends,
// since the signer overwrites exactly those bytes.
#include "FuzzFeed.h"
#include "TestBufferFile.h"

#include "core/PdfObject.h"
#include "signatures/PdfSignatureDictionaryLoaderOffsets.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

void CheckSpan(const uint8_t* data, size_t size, int64_t nStart, int64_t nEnd, char open, char close)
{
    if (nStart == 0 && nEnd == 0)
        return;
    if (nStart < 0 || nEnd <= nStart + 1 || static_cast<uint64_t>(nEnd) > size || data[nStart] != open ||
        data[nEnd - 1] != close)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    CTestBufferFile* pFile = CTestBufferFile::Create(data, size);
    if (!pFile)
        return 0;
    {
        CPdfSignatureDictionaryLoaderOffsets loader(pFile);
        ParseFromFile(pFile, &loader);
        int64_t nStart = 0, nEnd = 0;
        loader.GetContentsOffsets(&nStart, &nEnd);
        CheckSpan(data, size, nStart, nEnd, '<', '>');
        loader.GetByteRangeOffsets(&nStart, &nEnd);
        CheckSpan(data, size, nStart, nEnd, '[', ']');
        CPdfObject* pObject = loader.TakeObject();
        if (pObject)
            pObject->Release();
    }
    pFile->Release();
    return 0;
}

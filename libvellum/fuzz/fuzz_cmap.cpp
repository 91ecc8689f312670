// Random CMap programs into an encoding or a ToUnicode map, every usecmap answered with the
// same program, then codes read from the input's bytes. The first byte chooses the map kind
// and the chunk size the program is fed in.
#include "FuzzFeed.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "fonts/PdfCMap.h"
#include "fonts/PdfCMapParser.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// The program is parsed into a map in chunks, and the same bytes are then decoded as codes with
// that map. The resource manager keeps its own copy of this struct and answers a system CMap
// request by calling Run again on the map it is given, so parsing can nest. The entry point
// ignores the status of the parse, so maps left half built by an error are looked up as well.
struct SProgram {
    const uint8_t* data;
    size_t size;
    size_t chunk;
};

int Run(CPdfDocument* pDocument, const SProgram& program, CPdfGenericCMap* pCMap)
{
    CPdfCMapParser parser(pDocument, pCMap);
    size_t pos = 0;
    for (;;) {
        // Ten bytes in chunks of 7 go in as 7 and 3, the second marked last. An empty program
        // still gets one call, with no bytes and bLast set. The chunk must not be 0, or pos would
        // never advance.
        size_t n = program.size - pos < program.chunk ? program.size - pos : program.chunk;
        bool bLast = pos + n == program.size;
        int status = parser.Feed(program.data + pos, n, bLast);
        if (status != 0 || bLast)
            return status;
        pos += n;
    }
}

class CSameProgramResources : public CTestResourceManager {
public:
    explicit CSameProgramResources(const SProgram& program) : m_program(program) {}
    int LoadSystemCMap(CPdfDocument* pDocument, const char*, CPdfGenericCMap* pCMap) override
    {
        return Run(pDocument, m_program, pCMap);
    }

private:
    SProgram m_program;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    if (size < 1)
        return 0;
    bool bToUnicode = data[0] & 1;
    static const size_t kChunks[] = {1, 7, 1000, 1 << 20};
    // Bits 1 and 2 pick the chunk: a first byte of 5 means a ToUnicode map fed 1000 bytes at a
    // time.
    SProgram program = {data + 1, size - 1, kChunks[(data[0] >> 1) & 3]};
    CSameProgramResources resources(program);
    CPdfDocument document(&resources, nullptr, 0);
    CPdfGenericCMap cmap(bToUnicode);
    Run(&document, program, &cmap);

    // Volatile, so the compiler cannot drop the use of the results.
    volatile unsigned int sink = 0;
    CPdfCodePointList sequence;
    const unsigned char* p = program.data;
    const unsigned char* end = program.data + program.size;
    while (p < end) {
        unsigned int value = 0;
        const unsigned char* next = cmap.ReadCode(p, static_cast<unsigned>(end - p), &value, &sequence);
        sink = sink ^ value ^ sequence.Size();
        // A null result moves on by one byte, so the scan still reaches the end.
        p = next ? next : p + 1;
    }
    unsigned nCount = 0;
    const CPdfGenericCMap::SRange* pRanges = cmap.GetRanges(false, &nCount);
    for (unsigned i = 0; i < nCount; ++i)
        if (pRanges[i].seq)
            cmap.GetSequence(pRanges[i], pRanges[i].last, &sequence);
    return 0;
}

// Random bytes as a PostScript program, fed in two chunks, with one operator registered the
// way the CMap reader registers its own.
#include "core/PdfPSInterpreter.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Pops an integer and as many operands as it names, like a begin...range operator.
int PopCounted(CPdfPSInterpreter* pInterpreter, void*)
{
    int n = 0;
    int status = pInterpreter->PopInteger(&n);
    if (status != PDF_OK)
        return status;
    pInterpreter->Pop();
    for (int i = 0; i < n && i < 300; ++i)
        if ((status = pInterpreter->Pop()) != PDF_OK)
            return status;
    return PDF_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPdfPSInterpreter ps;
    if (ps.Init() != PDF_OK || ps.RegisterOperator("popn", PopCounted, nullptr) != PDF_OK)
        return 0;
    size_t half = size / 2;
    if (ps.GetParser()->Parse(data, half, false))
        ps.GetParser()->Parse(data + half, size - half, true);
    return 0;
}

// Random PostScript calculator programs: the first two bytes choose the input and output
// counts, the rest is the program, compiled in two chunks and run on inputs taken from the
// program's own bytes.
#include "core/PdfErrors.h"
#include "graphics/PdfCalculatorFunction.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int m = data[0] % 8, n = data[1] % 8;
    CPdfCalculatorFunction function(m, n);
    const uint8_t* program = data + 2;
    size_t length = size - 2, half = length / 2;
    if (function.PutData(program, half, false) != PDF_OK || function.PutData(program + half, length - half, true) != PDF_OK)
        return 0;
    float inputs[8], outputs[8];
    const float domain[16] = {};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < m; ++i)
            inputs[i] = length ? (static_cast<int>(program[(i + round) % length]) - 64) / 16.0f : 0.0f;
        int status = function.Evaluate(inputs, domain, outputs);
        if (status > 0)
            abort();
    }
    return 0;
}

// Random functions: the input's fields (split at zero bytes) are object 5, the function, and
// the objects after it; the last field's bytes are inputs. The function is built from its
// reference (and, when object 5 is a direct dictionary, from that too), evaluated at the
// inputs, and its outputs read, including indices beyond them.
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfFunction.h"

#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestResourceDocument.h"

#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void Evaluate(CPdfFunction* pFunction, const std::string& inputs)
{
    int m = pFunction->GetInputCount();
    int n = pFunction->GetOutputCount();
    Check(m >= 0 && n >= 0);
    for (size_t i = 0; i < inputs.size() || i == 0; i += 4) {
        for (int j = 0; j < m; ++j) {
            unsigned char byte = inputs.empty() ? 0 : static_cast<unsigned char>(inputs[(i + j) % inputs.size()]);
            Check(pFunction->SetInput(j, FuzzReal(byte)) == PDF_OK);
        }
        Check(pFunction->SetInput(m, 0) != PDF_OK);
        if (pFunction->Evaluate() != PDF_OK)
            continue;
        volatile float sink = 0;
        for (int j = -1; j <= n; ++j)
            sink = sink + pFunction->GetOutput(j);
        Check(pFunction->GetOutput(n) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    std::vector<std::string> fields = FuzzFields(data, size);
    std::string inputs = FuzzTakeLast(&fields);
    CTestResourceDocument d("<< >>", fields);
    if (d.Status() != PDF_OK)
        return 0;
    CPdfFunction* p = nullptr;
    if (CPdfFunction::CreateFromReference(d.Document(), 5, 0, &p) == PDF_OK) {
        std::unique_ptr<CPdfFunction> function(p);
        Evaluate(function.get(), inputs);
    }
    // The same object as a direct value, as a tint transform inside an array would be.
    CPdfIndirectObject object(d.Document());
    if (d.Document()->LoadObject(5, 0, &object) == PDF_OK &&
        CPdfFunction::CreateFromValue(d.Document(), object.GetObject(), &p) == PDF_OK) {
        std::unique_ptr<CPdfFunction> function(p);
        Evaluate(function.get(), inputs);
    }
    return 0;
}

// Random graphics-state parameter dictionaries: the input's fields (split at zero bytes) are
// the resource dictionary, the objects from number 5 on (dictionaries, blend-mode arrays,
// soft masks and their groups), and last the content, run on a small bitmap; then every name
// of /ExtGState is applied by gs before a fill and a stroke, also inside q and Q.
#include "FuzzResourceContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CTestResourceDocument> document = FuzzOpenAndRun(data, size);
    if (!document)
        return 0;
    CTestResourceDocument& d = *document;
    const CPdfMatrix& page = kFuzzPageMatrix;
    const std::string all =
        FuzzForEachName(d, "ExtGState", "q /%s gs 1 0 0 rg 0 0 60 60 re f 0 0 1 RG 0 0 m 100 80 l S Q /%s gs ");
    FuzzRunContent(d, all + "0 1 0 rg 20 20 70 70 re f", page);
    return 0;
}

// Random shadings: the input's fields (split at zero bytes) are the resource dictionary, the
// objects from number 5 on (shading dictionaries and mesh streams), and last the content,
// run on a small bitmap under a page-like matrix; then every name of /Shading is painted by
// sh, and as a shading pattern's shading (object 5 a pattern over the first).
#include "FuzzResourceContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CTestResourceDocument> document = FuzzOpenAndRun(data, size);
    if (!document)
        return 0;
    CTestResourceDocument& d = *document;
    const CPdfMatrix& page = kFuzzPageMatrix;
    const std::string all = FuzzForEachName(d, "Shading", "/%s sh ");
    FuzzRunContent(d, all, page);
    FuzzRunContent(d, "q 0.5 0.2 -0.3 1 5 5 cm " + all + "Q", CPdfMatrix{1, 0, 0, 1, 0, 0});
    FuzzRunContent(d, FuzzForEachName(d, "Pattern", "/Pattern cs /%s scn 0 0 100 100 re f "), page);
    return 0;
}

// Random patterns: the input's fields (split at zero bytes) are the resource dictionary, the
// objects from number 5 on (tiling patterns with their matrices, steps and cell content,
// patterns inside patterns, shading patterns), and last the content, run on a small bitmap;
// then every name of /Pattern fills and strokes through the Pattern space, and through the
// space /PR when the resources name one (uncoloured patterns take its colour), under two
// matrices.
#include "FuzzResourceContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CTestResourceDocument> document = FuzzOpenAndRun(data, size);
    if (!document)
        return 0;
    CTestResourceDocument& d = *document;
    const CPdfMatrix& page = kFuzzPageMatrix;
    const std::string fills =
        FuzzForEachName(d, "Pattern", "/Pattern cs /%s scn 0 0 100 100 re f /Pattern CS /%s SCN 9 w 0 0 m 100 90 l S ");
    const std::string uncoloured = FuzzForEachName(d, "Pattern", "/PR cs 1 0.5 0 /%s scn 10 10 50 50 re f ");
    FuzzRunContent(d, fills, page);
    FuzzRunContent(d, uncoloured, page);
    FuzzRunContent(d, "q 0.7 0.7 -0.7 0.7 12 0 cm " + fills + "Q", CPdfMatrix{1, 0, 0, 1, 0, 0});
    return 0;
}

// Random shadings: the input's fields (split at zero bytes) are the resource dictionary, the
// objects from number 5 on (shading dictionaries and mesh streams), and last the content,
// run on a small bitmap under a page-like matrix and again with every name of /Shading
// painted by sh. Each painted pixel must be a valid colour over the opaque paper.
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestResourceDocument.h"

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void Run(CTestResourceDocument& d, const std::string& content, const CPdfMatrix& m)
{
    std::vector<uint32_t> pixels(24 * 20, 0xFFFFFFFFu);
    CPdfBitmap bitmap = {pixels.data(), 24, 20};
    CPdfRasterDevice device(&bitmap, nullptr);
    Check(device.Begin(m) == PDF_OK);
    {
        CPdfOperatorExecutor executor(d.Document(), &device);
        executor.SetResources(d.Resources());
        executor.ProcessData(content.data(), content.size(), true);
    }
    for (uint32_t p : pixels)
        Check(p >> 24 == 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    std::vector<std::string> fields = FuzzFields(data, size);
    std::string content = FuzzTakeLast(&fields);
    std::vector<std::string> objects(fields.begin() + 1, fields.end());
    CTestResourceDocument d(fields[0], objects);
    if (d.Status() != PDF_OK)
        return 0;
    const CPdfMatrix page = {0.2f, 0, 0, -0.2f, 0, 20};
    Run(d, content, page);
    CPdfObject* pShadings = d.Resources()->Find("Shading");
    if (!pShadings || pShadings->GetType() != PDF_TYPE_DICTIONARY)
        return 0;
    std::string all;
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(pShadings);
    for (CPdfDictionary::Entry* entry = pDict->First(); entry; entry = CPdfDictionary::Next(entry))
        all += "/" + std::string(entry->key) + " sh ";
    Run(d, all, page);
    Run(d, "q 0.5 0.2 -0.3 1 5 5 cm " + all + "Q", CPdfMatrix{1, 0, 0, 1, 0, 0});
    return 0;
}

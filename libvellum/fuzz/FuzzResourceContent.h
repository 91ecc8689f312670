#ifndef VELLUM_FUZZ_FUZZRESOURCECONTENT_H
#define VELLUM_FUZZ_FUZZRESOURCECONTENT_H

// Content run against random resources on a small bitmap over opaque paper: whatever the
// resources hold, the run must end, and every pixel must stay opaque.
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestResourceDocument.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

// The input's fields (split at zero bytes): the resource dictionary, the objects from number 5
// on, and last the content. The document is null when it does not open.
struct SFuzzResourceInput {
    std::unique_ptr<CTestResourceDocument> document;
    std::string content;
};

inline SFuzzResourceInput FuzzResourceInput(const uint8_t* data, size_t size)
{
    SFuzzResourceInput input;
    std::vector<std::string> fields = FuzzFields(data, size);
    input.content = FuzzTakeLast(&fields);
    std::vector<std::string> objects(fields.begin() + 1, fields.end());
    input.document.reset(new CTestResourceDocument(fields[0], objects));
    if (input.document->Status() != PDF_OK)
        input.document.reset();
    return input;
}

inline void FuzzRunContent(CTestResourceDocument& d, const std::string& content, const CPdfMatrix& m)
{
    std::vector<uint32_t> pixels(24 * 20, 0xFFFFFFFFu);
    CPdfBitmap bitmap = {pixels.data(), 24, 20};
    CPdfRasterDevice device(&bitmap, nullptr);
    if (device.Begin(m) != PDF_OK)
        abort();
    {
        CPdfOperatorExecutor executor(d.Document(), &device);
        executor.SetResources(d.Resources());
        executor.ProcessData(content.data(), content.size(), true);
    }
    for (uint32_t p : pixels)
        if (p >> 24 != 0xFF)
            abort();
}

// Small page space flipped onto the bitmap.
const CPdfMatrix kFuzzPageMatrix = {0.2f, 0, 0, -0.2f, 0, 20};

// The input opened and its own content run (silently) on page space; null when the document
// does not open.
inline std::unique_ptr<CTestResourceDocument> FuzzOpenAndRun(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    SFuzzResourceInput input = FuzzResourceInput(data, size);
    if (input.document)
        FuzzRunContent(*input.document, input.content, kFuzzPageMatrix);
    return std::move(input.document);
}

// The text of pattern (with %s standing for each name of the resources' category dictionary),
// once per name.
inline std::string FuzzForEachName(CTestResourceDocument& d, const char* pCategory, const std::string& pattern)
{
    std::string all;
    CPdfObject* pCategoryValue = d.Resources()->Find(pCategory);
    if (!pCategoryValue || pCategoryValue->GetType() != PDF_TYPE_DICTIONARY)
        return all;
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(pCategoryValue);
    for (CPdfDictionary::Entry* entry = pDict->First(); entry; entry = CPdfDictionary::Next(entry)) {
        std::string text = pattern;
        for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 1))
            text.replace(at, 2, entry->key);
        all += text;
    }
    return all;
}

#endif

// Random colour-space resources: the input's fields (split at zero bytes) are the resource
// dictionary and the objects from number 5 on; the last field's bytes are components. Every
// /ColorSpace name is built through the cache, cloned, given components and converted, and
// the cache is cleared while clones still live.
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfColorSpaceCache.h"

#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestResourceDocument.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each named colour space is taken from the cache twice, so the second request meets a cache that
// already knows the name. Exercise drives the setters of every clone and checks what must hold
// whatever the input: the component count, the order of range limits, the alpha and the agreement
// of the two colour getters. A second round, after the cache is cleared, works on copies whose
// source is already gone, so a copy still leaning on either would show.
void Check(bool ok)
{
    if (!ok)
        abort();
}

void Exercise(CPdfColorSpace* pSpace, const std::string& bytes)
{
    int n = pSpace->GetComponentCount();
    Check(n >= 0 && n < 100000);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Runs from -1 to n, one step outside at both ends: for n = 3 the byte 4 gives 3. With n =
        // 0 both possible indices, -1 and 0, are out of range.
        int nIndex = static_cast<unsigned char>(bytes[i]) % (n + 2) - 1;
        unsigned char value = static_cast<unsigned char>(bytes[i + 1]);
        // i grows by 2, so the pairs alternate between the two setters. The byte value runs from
        // -128 to 637, past both ends of 0 to 255.
        int status = i % 4 ? pSpace->SetComponentByte(nIndex, value * 3 - 128) : pSpace->SetComponent(nIndex, FuzzReal(value));
        if (nIndex < 0 || nIndex >= n)
            Check(status != PDF_OK);
        int nMin = 0, nMax = 0;
        if (pSpace->HasComponentRange(nIndex) && pSpace->GetComponentRange(nIndex, value % 17, &nMin, &nMax) == PDF_OK)
            Check(nMin <= nMax);
    }
    uint32_t argb = pSpace->GetARGB();
    // Colours are either opaque or fully transparent; only a pattern may have an alpha in between.
    Check(argb >> 24 == 0xFF || argb >> 24 == 0 || pSpace->IsPattern());
    // Asking for the colour at a point must agree with the plain getter, for patterns too.
    Check(pSpace->GetColor(3, 4) == pSpace->GetARGB());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    std::vector<std::string> fields = FuzzFields(data, size);
    std::string components = FuzzTakeLast(&fields);
    // The components must already be off the list, or they would become an object. Field 0 is the
    // resource dictionary.
    std::vector<std::string> objects(fields.begin() + 1, fields.end());
    CTestResourceDocument d(fields[0], objects);
    if (d.Status() != PDF_OK)
        return 0;
    CPdfObject* pSpaces = d.Resources()->Find("ColorSpace");
    if (!pSpaces || pSpaces->GetType() != PDF_TYPE_DICTIONARY)
        return 0;
    CPdfColorSpaceCache cache;
    std::vector<std::unique_ptr<CPdfColorSpace>> clones;
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(pSpaces);
    for (CPdfDictionary::Entry* entry = pDict->First(); entry; entry = CPdfDictionary::Next(entry)) {
        for (int k = 0; k < 2; ++k) {
            CPdfColorSpace* p = nullptr;
            // A space that cannot be built ends this name only; the loop goes on to the next
            // entry.
            if (cache.CreateInitialClone(d.Document(), d.Resources(), nullptr, entry->key, &p) != PDF_OK)
                break;
            Check(cache.Find(entry->key) != nullptr);
            clones.emplace_back(p);
            Exercise(p, components);
        }
    }
    cache.Clear();
    for (auto& clone : clones) {
        std::unique_ptr<CPdfColorSpace> copy(clone->Clone());
        // The source goes before its copy is used, so the copy has to own or share all it needs.
        clone.reset();
        if (copy)
            Exercise(copy.get(), components);
    }
    return 0;
}

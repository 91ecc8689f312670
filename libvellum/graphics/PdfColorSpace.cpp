/*
 * Builds a colour space from a PDF value by functions that call each other. Create follows
 * references and separates arrays from names, CreateFamily picks a loader by the array's first
 * element, and CreateByName makes a device or Pattern space or looks up a resource and returns to
 * Create. Each pass through Create counts against the nesting limit, which is what ends a cycle.
 */
#include "graphics/PdfColorSpace.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfCIEColorSpaces.h"
#include "graphics/PdfDeviceColorSpaces.h"
#include "graphics/PdfICCBasedColorSpace.h"
#include "graphics/PdfIndexedColorSpace.h"
#include "graphics/PdfNestingGuard.h"
#include "graphics/PdfPatternColorSpace.h"
#include "graphics/PdfTintColorSpaces.h"

#include <math.h>
#include <new>
#include <string.h>

namespace {

// The colour spaces being built on this thread, one inside another.
thread_local unsigned t_nNesting = 0;

typedef int (*LoadFamily)(CPdfDocument*, CPdfDictionary*, const CPdfMatrix*, CPdfArray*, CPdfColorSpace**);

struct SFamily {
    const char* name;
    LoadFamily load;
};

// Device names are absent here, so an array such as [/DeviceRGB 1] ends as unsupported.
const SFamily kFamilies[] = {
    {"CalRGB", CPdfCalRGBColorSpace::Load},        {"CalGray", CPdfCalGrayColorSpace::Load},
    {"Lab", CPdfLabColorSpace::Load},              {"Indexed", CPdfIndexedColorSpace::Load},
    {"Separation", CPdfSeparationColorSpace::Load}, {"DeviceN", CPdfDeviceNColorSpace::Load},
    {"Pattern", CPdfPatternColorSpace::Load},      {"ICCBased", CPdfICCBasedColorSpace::Load},
};

int CreateFamily(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                 CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    const char* name = nullptr;
    int status = pArray->GetName(0, &name);
    if (status != PDF_OK)
        return status;
    // An array of one name means the same as the bare name: [/DeviceRGB] works this way, and
    // [/Pattern] gets a space without reaching the family's loader.
    if (pArray->Size() == 1)
        return CPdfColorSpace::CreateByName(pDocument, pResources, pBaseMatrix, name, ppSpace);
    for (const SFamily& family : kFamilies)
        if (strcmp(family.name, name) == 0)
            return family.load(pDocument, pResources, pBaseMatrix, pArray, ppSpace);
    return PDF_ERR_UNSUPPORTED;
}

template <typename T>
int Make(CPdfColorSpace** ppSpace)
{
    *ppSpace = new (std::nothrow) T();
    return *ppSpace ? PDF_OK : PDF_ERR_NO_MEMORY;
}

}  // namespace

int CPdfColorSpace::SetPattern(const char*)
{
    return PDF_ERR_INVALID;
}

int CPdfColorSpace::HasComponentRange(int)
{
    return 0;
}

int CPdfColorSpace::GetComponentRange(int nIndex, int, int* pMin, int* pMax)
{
    if (nIndex < 0 || nIndex >= GetComponentCount())
        return PDF_ERR_WRONG_TYPE;
    *pMin = 0;
    *pMax = 255;
    return PDF_OK;
}

int CPdfColorSpace::Create(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                           CPdfObject* pObject, CPdfColorSpace** ppSpace)
{
    *ppSpace = nullptr;
    // A resource CS0 whose value is the name CS0 would bounce between Create and CreateByName
    // until this guard refuses to enter. The counter is per thread, so loads on other threads do
    // not use up the limit.
    CPdfNestingGuard guard(t_nNesting, CPdfColorSpace::kMaxNesting);
    if (!guard.Entered())
        return PDF_ERR_INVALID;
    if (!pObject)
        return PDF_ERR_WRONG_TYPE;
    switch (pObject->GetType()) {
    case PDF_TYPE_DICTIONARY:
        return PDF_ERR_INVALID;
    case PDF_TYPE_ARRAY:
        return CreateFamily(pDocument, pResources, pBaseMatrix, static_cast<CPdfArray*>(pObject), ppSpace);
    case PDF_TYPE_REFERENCE:
        // Without a document the reference is not followed and goes on to the name test below.
        if (pDocument) {
            int nNumber = 0, nGeneration = 0;
            static_cast<CPdfSimpleObject*>(pObject)->GetReference(&nNumber, &nGeneration);
            CPdfIndirectObject resolver(pDocument);
            int status = pDocument->LoadObject(nNumber, nGeneration, &resolver);
            if (status != PDF_OK)
                return status;
            // The recursion runs inside the resolver's scope, because the object it reads comes
            // from the resolver. It takes another nesting level, so a chain of references is
            // bounded as well.
            return Create(pDocument, pResources, pBaseMatrix, resolver.GetObject(), ppSpace);
        }
        break;
    default:
        break;
    }
    const char* name = nullptr;
    // IsContainer must be tested first: the cast to a simple object is valid only when it is
    // false.
    if (pObject->IsContainer() || static_cast<CPdfSimpleObject*>(pObject)->GetName(&name) != PDF_OK)
        return PDF_ERR_WRONG_TYPE;
    return CreateByName(pDocument, pResources, pBaseMatrix, name, ppSpace);
}

int CPdfColorSpace::CreateByName(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                                 const char* name, CPdfColorSpace** ppSpace)
{
    *ppSpace = nullptr;
    // Built-in names are compared before the resources, so a resource called DeviceRGB cannot
    // replace the device space.
    if (strcmp(name, "DeviceGray") == 0)
        return Make<CPdfDeviceGray>(ppSpace);
    if (strcmp(name, "DeviceRGB") == 0)
        return Make<CPdfDeviceRGB>(ppSpace);
    if (strcmp(name, "DeviceCMYK") == 0) {
        void* pTransform = pDocument ? pDocument->GetCMYKTransform() : nullptr;
        if (!pTransform)
            return Make<CPdfDeviceCMYK>(ppSpace);
        *ppSpace = new (std::nothrow) CPdfDeviceCMYK_Calibrated(pTransform);
        return *ppSpace ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    if (strcmp(name, "Pattern") == 0) {
        *ppSpace = new (std::nothrow) CPdfPatternColorSpace(pDocument, pResources, pBaseMatrix, nullptr);
        return *ppSpace ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    if (!pDocument)
        return PDF_ERR_INVALID;
    if (!pResources)
        return PDF_ERR_NOT_FOUND;
    CPdfObject* pValue = nullptr;
    int status = pDocument->GetResource(pResources, "ColorSpace", name, &pValue);
    if (status != PDF_OK)
        return status;
    status = Create(pDocument, pResources, pBaseMatrix, pValue, ppSpace);
    // The value is released whether or not Create succeeded, so the status is returned only
    // afterwards.
    pValue->Release();
    return status;
}

float PdfClampUnit(float fValue)
{
    // The negated test catches NaN. With fValue <= 0 it would pass on to the last line, fail that
    // comparison too and come out as 1.
    if (!(fValue > 0.0f))
        return 0.0f;
    return fValue < 1.0f ? fValue : 1.0f;
}

int PdfUnitToByte(float fValue)
{
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128, and 1 gives 255.5, cut to 255, so 256
    // cannot occur.
    return static_cast<int>(255.0f * PdfClampUnit(fValue) + 0.5f);
}

/*
 * A colour-space name is looked up, built and inserted on a miss, then cloned, so that setting the
 * initial colour touches the clone and not the cached original.
 */
#include "graphics/PdfColorSpaceCache.h"

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"

int CPdfColorSpaceCache::CreateInitialClone(CPdfDocument* pDocument, CPdfDictionary* pResources,
                                            const CPdfMatrix* pBaseMatrix, const char* name,
                                            CPdfColorSpace** ppSpace)
{
    *ppSpace = nullptr;
    CPdfColorSpace* pCached = Find(name);
    if (!pCached) {
        int status = CPdfColorSpace::CreateByName(pDocument, pResources, pBaseMatrix, name, &pCached);
        if (status != PDF_OK)
            return status;
        status = Insert(name, pCached);
        // Until Insert succeeds the new space belongs to this function.
        if (status != PDF_OK) {
            delete pCached;
            return status;
        }
    }
    CPdfColorSpace* pClone = pCached->Clone();
    // The original stays cached for the next request.
    if (!pClone)
        return PDF_ERR_NO_MEMORY;
    pClone->SetInitialColor();
    *ppSpace = pClone;
    return PDF_OK;
}

#include "graphics/PdfColorSpaceCache.h"

#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"

#include <stdlib.h>
#include <string.h>

CPdfColorSpace* CPdfColorSpaceCache::Find(const char* name) const
{
    auto* node = m_map.Find(name);
    return node ? node->value : nullptr;
}

int CPdfColorSpaceCache::Insert(const char* name, CPdfColorSpace* pSpace)
{
    char* copy = strdup(name);
    if (!copy)
        return PDF_ERR_NO_MEMORY;
    int status = m_map.Insert(copy, pSpace);
    if (status != PDF_OK)
        free(copy);
    return status;
}

void CPdfColorSpaceCache::Clear()
{
    m_map.Clear([](CPdfMap<const char*, CPdfColorSpace*, CPdfStrOrder>::Node* node) {
        delete node->value;
        free(const_cast<char*>(node->key));
    });
}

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
        if (status != PDF_OK) {
            delete pCached;
            return status;
        }
    }
    CPdfColorSpace* pClone = pCached->Clone();
    if (!pClone)
        return PDF_ERR_NO_MEMORY;
    pClone->SetInitialColor();
    *ppSpace = pClone;
    return PDF_OK;
}

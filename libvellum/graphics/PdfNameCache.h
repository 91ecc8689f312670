#ifndef VELLUM_GRAPHICS_PDFNAMECACHE_H
#define VELLUM_GRAPHICS_PDFNAMECACHE_H

#include "core/PdfErrors.h"
#include "core/PdfMap.h"

#include <stdlib.h>
#include <string.h>

// Deletes a cached value.
template <typename T>
struct CPdfDeleteValue {
    void operator()(T* p) const { delete p; }
};

// Resources of one resource dictionary by resource name, so that a name used again is not
// built again. The cache owns its values (Free gives each one up) and copies of the names.
template <typename T, typename Free = CPdfDeleteValue<T>>
class CPdfNameCache {
public:
    CPdfNameCache() = default;
    CPdfNameCache(const CPdfNameCache&) = delete;
    CPdfNameCache& operator=(const CPdfNameCache&) = delete;
    ~CPdfNameCache() { Clear(); }

    // The cached value (still owned by the cache), or null.
    T* Find(const char* name) const
    {
        auto* node = m_map.Find(name);
        return node ? node->value : nullptr;
    }
    // Takes the value over under a copy of the name; -1000 leaves it with the caller.
    int Insert(const char* name, T* pValue)
    {
        char* copy = strdup(name);
        if (!copy)
            return PDF_ERR_NO_MEMORY;
        int status = m_map.Insert(copy, pValue);
        if (status != PDF_OK)
            free(copy);
        return status;
    }
    // Gives up every cached value.
    void Clear()
    {
        m_map.Clear([](typename CPdfMap<const char*, T*, CPdfStrOrder>::Node* node) {
            Free()(node->value);
            free(const_cast<char*>(node->key));
        });
    }
    unsigned Count() const { return m_map.Count(); }

private:
    CPdfMap<const char*, T*, CPdfStrOrder> m_map;
};

#endif

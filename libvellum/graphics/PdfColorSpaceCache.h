#ifndef VELLUM_GRAPHICS_PDFCOLORSPACECACHE_H
#define VELLUM_GRAPHICS_PDFCOLORSPACECACHE_H

#include "core/PdfMap.h"

class CPdfColorSpace;
class CPdfDictionary;
class CPdfDocument;
struct CPdfMatrix;

// The colour spaces of one resource dictionary by resource name, so that a name used again
// is not built again. The cache owns its spaces; users take clones.
class CPdfColorSpaceCache {
public:
    CPdfColorSpaceCache() = default;
    CPdfColorSpaceCache(const CPdfColorSpaceCache&) = delete;
    CPdfColorSpaceCache& operator=(const CPdfColorSpaceCache&) = delete;
    ~CPdfColorSpaceCache() { Clear(); }

    // The cached space (still owned by the cache), or null.
    CPdfColorSpace* Find(const char* name) const;
    // Takes the space over under a copy of the name; -1000 leaves it with the caller.
    int Insert(const char* name, CPdfColorSpace* pSpace);
    // Deletes every cached space.
    void Clear();
    unsigned Count() const { return m_map.Count(); }

    // What a graphics state gets for a colour-space name: the cached space (built and cached
    // on first use) cloned and set to its initial colour, owned by the caller.
    int CreateInitialClone(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                           const char* name, CPdfColorSpace** ppSpace);

private:
    CPdfMap<const char*, CPdfColorSpace*, CPdfStrOrder> m_map;
};

#endif
